/*
 * Runs a table of split, join and text-helper cases against CStringManager inside one GoogleTest
 * test. Each case pairs a lambda, which does the work and returns strings, with the strings it
 * must produce; the loop at the end calls the lambdas in table order and compares whole lists, so
 * both the number and the order of entries matter. Counts and return codes are turned into text so
 * that every case shares one result type.
 */
#include "hoststub/string_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Result = std::vector<std::string>;

// Each piece, with its separator count in brackets when `counts` is set.
Result Pieces(const CStringManager& m, bool counts = false) {
  Result out;
  for (int i = 0; i < m.GetCount(); ++i) {
    std::string piece = m.GetAt(i).GetString();
    // The count is one more than the separators left inside the piece: "x" gives "x (1)", and the
    // quoted field b,c, which keeps its comma, gives "b,c (2)".
    if (counts) piece += " (" + std::to_string(m.GetSeparatorCount(i)) + ")";
    out.push_back(piece);
  }
  return out;
}

TEST(StringManager, Cases) {
  struct Case {
    const char* name;
    // The work is deferred to the loop, so a failure in it is reported under its own case name.
    std::function<Result()> run;
    // An empty list means no piece at all, which differs from a list holding one empty string.
    Result expected;
  };
  const Case cases[] = {
      {"empty text", [] { return Pieces(CStringManager(CString(""), ';')); }, {}},
      {"empty text, separator text", [] { return Pieces(CStringManager(CString(""), "::")); }, {}},
      {"no separator", [] { return Pieces(CStringManager(CString("x"), ';'), true); }, {"x (1)"}},
      {"empty piece inside",
       [] { return Pieces(CStringManager(CString("a;b;;c"), ';')); },
       {"a", "b", "", "c"}},
      {"empty last piece",
       [] { return Pieces(CStringManager(CString("a;b;"), ';')); },
       {"a", "b", ""}},
      {"separator text",
       [] {
         CStringManager m(CString("a::b"), "::");
         return Result{std::to_string(m.GetCount()), m.GetSourceString().GetString()};
       },
       {"2", "a::b"}},
      {"empty separator text keeps the whole text",
       [] { return Pieces(CStringManager(CString("a::b"), "")); },
       {"a::b"}},
      {"standard-string form",
       [] {
         std::string text = "p|q";
         return Pieces(CStringManager(text, '|'));
       },
       {"p", "q"}},
      {"a character split joins without a separator",
       [] {
         // The joined text is rebuilt from the pieces, so a;b comes back as ab, not as it was
         // given.
         CStringManager m(CString("a;b"), ';');
         return Result{m.GetSourceString().GetString()};
       },
       {"ab"}},
      {"leading empty pieces add no separator",
       [] {
         CStringManager m(CString("::a::b"), "::");
         return Result{m.GetSourceString().GetString()};
       },
       {"a::b"}},
      {"replace a piece, then join",
       [] {
         CStringManager m(CString("a,b,c"), ",");
         const int inside = m.SetSplitString(CString("B"), 1);
         // Three pieces make 2 the last index, so 3 is refused with 0 instead of appending; the
         // join a,B,c confirms that neither D nor Z was stored.
         const int atCount = m.SetSplitString(CString("D"), 3);
         const int negative = m.SetSplitString(CString("Z"), -1);
         return Result{std::to_string(inside), std::to_string(atCount), std::to_string(negative),
                       m.GetSourceString().GetString()};
       },
       {"1", "0", "0", "a,B,c"}},
      {"quoted field",
       [] { return Pieces(CStringManager(CString("a,\"b,c\",d"), ',', '"'), true); },
       {"a (1)", "b,c (2)", "d (1)"}},
      {"quoted field at the end",
       [] { return Pieces(CStringManager(CString("a,\"b,c\""), ',', '"'), true); },
       {"a (1)", "b,c (2)"}},
      {"quoted split, separator at the end",
       [] { return Pieces(CStringManager(CString("a,b,"), ',', '"'), true); },
       {"a (1)", "b (1)", " (1)"}},
      {"quoted split, line break ends the last field",
       [] { return Pieces(CStringManager(CString("a,b\n"), ',', '"')); },
       {"a", "b", ""}},
      {"quoted split of an empty text",
       [] { return Pieces(CStringManager(CString(""), ',', '"')); },
       {}},
      {"DeleteString",
       [] {
         // Cutting ab out of aabb once would leave ab; the expected empty text rules out a single
         // pass. An empty search text leaves the input as it is.
         return Result{CStringManager::DeleteString("aXbXc", "X").GetString(),
                       CStringManager::DeleteString("aabb", "ab").GetString(),
                       CStringManager::DeleteString("abc", "").GetString()};
       },
       {"abc", "", "abc"}},
      {"InsertString",
       [] {
         return Result{CStringManager::InsertString("id=?", "?", "42").GetString(),
                       CStringManager::InsertString("id=1", "?", "42").GetString(),
                       // Only the first character of a longer find text is replaced.
                       CStringManager::InsertString("id=?", "=?", "42").GetString()};
       },
       {"id=42", "id=1", "id42?"}},
      {"FloatString",
       [] {
         Result r;
         // 0.1234567 is rounded to six decimals. Trailing zeros go together with a bare point, so
         // 2.0 gives 2, but zeros before the point stay, as in 100.
         for (double v : {1.5, 2.0, 100.0, 0.0, -2.25, 0.1234567})
           r.push_back(CStringManager::FloatString(v).GetString());
         return r;
       },
       {"1.5", "2", "100", "0", "-2.25", "0.123457"}},
      {"CharCount",
       [] {
         // Adjacent separators count one by one, so a;b;;c has three; a null pointer counts as 0,
         // like an empty text.
         return Result{std::to_string(CStringManager::CharCount("a;b;;c", ';')),
                       std::to_string(CStringManager::CharCount("", ';')),
                       std::to_string(CStringManager::CharCount(nullptr, ';'))};
       },
       {"3", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_EQ, unlike ASSERT_EQ, lets the remaining cases run after a mismatch.
    EXPECT_EQ(c.run(), c.expected);
  }
}

}  // namespace
