// The token reader, quoted strings and keyword scripts.
#include "baselib/reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// A memory source over exactly the given bytes (no terminator behind them).
struct Mem {
  // An empty text still has one byte to point at. (Sized first: growing an
  // empty vector here trips a false -Wfree-nonheap-object of GCC 12 at -O2.)
  explicit Mem(const std::string& s) : bytes(std::max<size_t>(s.size(), 1), '\0') {
    std::copy(s.begin(), s.end(), bytes.begin());
    init_miobuf(&src, &m, bytes.data(), 1);
    // Set from the string and not from the vector: an empty text gets length 0 although one byte
    // is stored, and zero bytes inside a text count like others.
    m.length = static_cast<int32_t>(s.size());
  }
  std::vector<char> bytes;
  mem_text m{};
  text_source src{};
};

// The descriptor and source are throwaways needed for the call; just the filled state is kept, and
// the tests combine it with a Mem source of their own.
text_state Defaults() {
  iodesc d{};
  text_source unused{};
  text_state st{};
  iout_init_text_io(&d, &unused, &st);
  return st;
}

struct Token {
  int32_t result;
  std::string text;
};

// size is the whole buffer with its terminator, so at most size - 1 characters come back. The
// vector starts zeroed, which makes text empty if nothing was written. A null set leaves the
// choice of delimiters to read_text.
Token Read(text_source* src, text_state* st, const char* set = nullptr, int32_t flags = 0,
           int32_t size = 64) {
  std::vector<char> buf(static_cast<size_t>(size));
  const int32_t r = read_text(src, set, buf.data(), size, flags, st);
  return {r, std::string(buf.data())};
}

TEST(Reader, TokensThenEndOfInput) {
  Mem in("a b c");
  EXPECT_EQ(Read(&in.src, nullptr).result, 1);
  const Token b = Read(&in.src, nullptr);
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(b.text, "b");
  // The last token arrives together with result 0, because the input ended while it was read. A
  // caller must therefore use the text before it stops on 0; the following read gives 0 with an
  // empty text.
  const Token c = Read(&in.src, nullptr);
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.text, "c");
  const Token end = Read(&in.src, nullptr);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(end.text, "");
}

TEST(Reader, DefaultStateAndLineCounts) {
  text_state st = Defaults();
  EXPECT_EQ(st.line, 1);
  EXPECT_STREQ(st.line_comment, "//");
  EXPECT_STREQ(st.block_end, "*/");

  Mem in("a // rest of line\nb");
  EXPECT_EQ(Read(&in.src, &st).text, "a");
  const Token b = Read(&in.src, &st);
  EXPECT_EQ(b.text, "b");
  EXPECT_EQ(st.line, 2);
  EXPECT_EQ(st.comment_line, 1);

  // CR-LF counts once; the column before it becomes the previous line length.
  text_state st2 = Defaults();
  // The input holds both pairs, CR-LF and LF-CR, and each counts as one line end, so the line goes
  // from 1 to 2 to 3.
  Mem crlf("abc\r\nd\n\re");
  EXPECT_EQ(Read(&crlf.src, &st2).text, "abc");
  EXPECT_EQ(st2.line, 2);
  EXPECT_EQ(st2.prev_line_len, 3);
  EXPECT_EQ(Read(&crlf.src, &st2).text, "d");
  EXPECT_EQ(Read(&crlf.src, &st2).text, "e");
  EXPECT_EQ(st2.line, 3);

  // Without a state comments are text.
  Mem plain("a//b");
  EXPECT_EQ(Read(&plain.src, nullptr).text, "a//b");
}

TEST(Reader, Comments) {
  struct Case {
    const char* input;
    int32_t first;  // result of the first read
    const char* token;
  };
  const Case cases[] = {
      {"/* x\ny */ b", 0, "b"},                          // block comment skipped, then b at the end
      {"ab/*c*/d", 2, "ab"},                             // a comment cuts a token
      {"/* never closed", -2049, ""}, {"a */", 1, "a"},  // the closer comes with the next read
      {"// only a comment", 0, ""},
  };
  for (const auto& c : cases) {
    text_state st = Defaults();
    Mem in(c.input);
    const Token t = Read(&in.src, &st);
    EXPECT_EQ(t.result, c.first) << c.input;
    EXPECT_EQ(t.text, c.token) << c.input;
  }
  text_state st = Defaults();
  Mem in("a */");
  Read(&in.src, &st);
  // A closer without an opener gives the same code as a block comment that never ends.
  EXPECT_EQ(Read(&in.src, &st).result, -2049);
}

TEST(Reader, TokenTooLong) {
  Mem in("abcdefghij xyz");
  text_state st = Defaults();
  // Five bytes hold four characters and the terminator. The fifth character, e, no longer fits,
  // ends the call with -4 and is left in delimiter.
  const Token t = Read(&in.src, &st, nullptr, 0, 5);
  EXPECT_EQ(t.result, -4);
  EXPECT_EQ(t.text, "abcd");
  EXPECT_EQ(st.delimiter, 'e');

  Mem in2("abcdefghij xyz");
  // With the flag the surplus efghij is read and thrown away up to the blank, so the call succeeds
  // and the next read starts at xyz.
  const Token dropped = Read(&in2.src, &st, nullptr, TX_DROP_OVERFLOW, 5);
  EXPECT_EQ(dropped.result, 1);
  EXPECT_EQ(dropped.text, "abcd");
  EXPECT_EQ(st.delimiter, ' ');
  EXPECT_EQ(Read(&in2.src, &st).text, "xyz");

  // A buffer of one byte still gets its terminator; of none, nothing is written.
  Mem in3("ab");
  char one = 'x';
  EXPECT_EQ(read_text(&in3.src, nullptr, &one, 1, 0, nullptr), -4);
  EXPECT_EQ(one, '\0');
}

TEST(Reader, SetsFlagsAndLookAhead) {
  // Trailing blanks are cut unless asked for.
  Mem a("key  =v");
  EXPECT_EQ(Read(&a.src, nullptr, "=").text, "key");
  Mem b("key  =v");
  EXPECT_EQ(Read(&b.src, nullptr, "=", TX_KEEP_TRAILING).text, "key  ");

  // The look-ahead finds the '=' behind the blanks and leaves it unread.
  text_state st = Defaults();
  Mem c("name  = v");
  const Token t = Read(&c.src, &st, "= ", TX_LOOK_AHEAD);
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(t.text, "name");
  EXPECT_EQ(st.delimiter, '=');
  EXPECT_EQ(wait_text(&c.src, "=", &st), 1);
  EXPECT_EQ(Read(&c.src, &st).text, "v");

  // Behind the blanks comes v, which is not in the set, so the blank that ended the token stays
  // the delimiter.
  Mem d("name  v");
  Read(&d.src, &st, "= ", TX_LOOK_AHEAD);
  EXPECT_EQ(st.delimiter, ' ');

  // Raw line ends, and a double-byte character never taken for a delimiter.
  Mem e("a\r\nb");
  EXPECT_EQ(Read(&e.src, nullptr, "\r", TX_RAW_LINE_ENDS).text, "a");
  // 0x81 and the blank after it are taken as one character, so the token goes on until the second
  // blank.
  Mem f("\x81 x y");
  EXPECT_EQ(Read(&f.src, nullptr, nullptr, TX_DOUBLE_BYTE).text, "\x81 x");
}

// Shows the answers an event function can give for a character: 0 keeps it, including a change
// made through at, 2 drops it, and a negative value ends the read with that code. The cast matters
// because toupper is undefined for negative char values.
int32_t Shout(text_source*, text_state*, int32_t ev, char* at) {
  if (ev != TX_EV_CHAR) return 0;
  if (*at == '-') return 2;
  if (*at == '!') return -2051;
  *at = static_cast<char>(toupper(static_cast<unsigned char>(*at)));
  return 0;
}

std::string g_events;
int32_t Record(text_source*, text_state*, int32_t ev, char*) {
  g_events += static_cast<char>('0' + ev);
  return 0;
}

TEST(Reader, EventFunction) {
  text_state st = Defaults();
  st.event = Shout;
  st.event_mask = 0x01;
  Mem in("a-b-c d!e");
  EXPECT_EQ(Read(&in.src, &st).text, "ABC");
  EXPECT_EQ(Read(&in.src, &st).result, -2051);

  text_state rec = Defaults();
  rec.event = Record;
  // The 0x01 bit that Shout relied on is left out, so the plain characters x and y add nothing to
  // g_events.
  rec.event_mask = 0x3C | 0x02;
  g_events.clear();
  Mem c("x/*ab*/ //c\ny");
  while (Read(&c.src, &rec).result > 0) {
  }
  // Delimiters (1), the block comment (5, 7, 7, 6), the line comment (2, 4, 3).
  EXPECT_EQ(g_events, "1577612431");
}

TEST(Reader, ObserveWaitProbeSkip) {
  text_state st = Defaults();
  Mem in("  /* c */ = x; abc abd");
  // Blanks and the comment are passed over, but the '=' is merely reported and stays in the input
  // for the wait_text that follows.
  EXPECT_EQ(observe_text(&in.src, nullptr, &st), 1);
  EXPECT_EQ(st.delimiter, '=');
  EXPECT_EQ(wait_text(&in.src, "=", &st), 1);
  // The unexpected x is consumed by the failing call, which is why the same call succeeds right
  // after it.
  EXPECT_EQ(wait_text(&in.src, ";", &st), -100);  // x is not expected
  EXPECT_EQ(wait_text(&in.src, ";", &st), 1);
  EXPECT_EQ(probe_string(&in.src, "abc", 0, 0, &st), 1);
  EXPECT_EQ(probe_string(&in.src, "abx", 0, 0, &st), 2);  // only the a is taken
  EXPECT_EQ(Read(&in.src, &st).text, "bd");
  EXPECT_EQ(probe_string(&in.src, "q", 0, 0, &st), 0);

  Mem shortIn("ab");
  // Input that ends in the middle of a match gives -7, while a first character that does not match
  // gives -100.
  EXPECT_EQ(probe_string(&shortIn.src, "abc", 0, 0, nullptr), -7);
  Mem other("zz");
  EXPECT_EQ(probe_string(&other.src, "abc", 0, 0, nullptr), -100);

  Mem lines("one\ntwo two\nthree");
  EXPECT_EQ(skip_line(&lines.src, 0, nullptr), -1);
  EXPECT_EQ(skip_line(&lines.src, 2, nullptr), 1);
  EXPECT_EQ(Read(&lines.src, nullptr).text, "three");
  EXPECT_EQ(skip_line(&lines.src, 1, nullptr), 0);

  Mem bytes("abcdef");
  EXPECT_EQ(skip_stream(&bytes.src, 4), 1);
  EXPECT_EQ(Read(&bytes.src, nullptr).text, "ef");
  EXPECT_EQ(skip_stream(&bytes.src, 1), 0);

  Mem sleepy("junk; kept");
  // Everything up to and including the semicolon is passed over, whatever it is, so the next token
  // is kept.
  EXPECT_EQ(sleep_text(&sleepy.src, ";", nullptr), 1);
  EXPECT_EQ(Read(&sleepy.src, nullptr).text, "kept");
}

TEST(Reader, QuotedStrings) {
  struct Case {
    const char* input;
    int32_t flags;
    int32_t result;
    std::string value;
  };
  const Case cases[] = {
      {R"("\n")", 0, 1, "\n"},
      {R"("\n")", TX_KEEP_ESCAPES, 1, "\\n"},
      {R"("a\tb\\c\qd")", 0, 1, "a\tb\\cqd"},
      {R"("x\0y")", 0, 1, std::string("x\0y", 3)},
      {R"("say \"hi\"")", 0, 1, "say \"hi\""},
      {R"("say \"hi\"")", TX_KEEP_ESCAPES, 1, R"(say \"hi\")"},
      {"\"ab\\\r\ncd\"", 0, 1, "abcd"},  // a line end after a backslash joins the lines
      {"  \"pad  \"", 0, 1, "pad  "},
      {"\"pad \t\"", TX_CUT_TRAILING, 1, "pad"},
      {"\"abc", 0, -2052, "abc"},
      {"\"ab\ncd\"", 0, -2052, "ab"},
      {"\"ab\ncd\"", TX_ALLOW_LINE_END, 1, "ab\ncd"},
      {"\"ab\\", 0, -2052, "ab"},
      {"x\"ab\"", 0, -100, ""},
  };
  for (const auto& c : cases) {
    Mem in(c.input);
    text_state st = Defaults();
    char buf[32];
    const int32_t r = read_text_string(&in.src, buf, sizeof buf, '"', '"', 0, c.flags, &st);
    EXPECT_EQ(r, c.result) << c.input;
    // The length comes from token_len because a value may contain a zero byte: x\0y has to come
    // back as three characters. After a failure it still covers what was read, such as ab for a
    // string cut by a line end.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(st.token_len)), c.value) << c.input;
    EXPECT_EQ(buf[st.token_len], '\0') << c.input;
  }

  // A closing text of several characters; a partial one is text.
  Mem multi("ab]]c]]]");
  char buf[16];
  // The two brackets after ab start to match the closing text but are followed by c, so they have
  // to be put back into the value.
  EXPECT_EQ(read_text_string_ext(&multi.src, buf, sizeof buf, "]]]", 3, 0, nullptr), 1);
  EXPECT_STREQ(buf, "ab]]c");

  // Too long: -4 with the buffer full and terminated, or dropped with flag 2.
  Mem longIn("\"abcdefghij\" rest");
  char small[5];
  EXPECT_EQ(tscript_rdstr(&longIn.src, small, sizeof small, 0, nullptr, nullptr), -4);
  EXPECT_STREQ(small, "abcd");
  Mem longIn2("\"abcdefghij\" rest");
  EXPECT_EQ(
      read_text_string(&longIn2.src, small, sizeof small, '"', '"', 0, TX_DROP_OVERFLOW, nullptr),
      1);
  EXPECT_STREQ(small, "abcd");
  // Reading rest proves that the dropped characters and the closing quote were consumed too.
  EXPECT_EQ(Read(&longIn2.src, nullptr).text, "rest");
}

struct Calls {
  std::vector<std::string> seen;
};

// Logs the name from the table, not from the script, so DEPTH is recorded as depth. The value is
// used as a terminated string.
int32_t Remember(const tscript_cmd* cmd, text_source*, text_state* st, char* value, int32_t, char*,
                 int32_t, void* user) {
  static_cast<Calls*>(user)->seen.push_back(std::string(cmd->name) + ":" + value);
  return 1;
}

// The calls below pass the length 3 separately, so it has to change along with the table.
const tscript_cmd kTable[] = {{"depth", Remember}, {"speed", Remember}, {"width", Remember}};

TEST(Reader, KeywordScript) {
  text_state st = Defaults();
  Mem in("speed = \"12\"\n// a note\nDEPTH \"a\\nb\"  width=\"\"");
  Calls calls;
  char name[32];
  // Commands are appended to out, so it must hold a terminated string before the first call. The
  // second call passes no output, which is why depth is missing from the text checked later.
  char out[64] = "";
  EXPECT_EQ(tscript_exec_cmd(&in.src, &st, kTable, 3, name, sizeof name, out, sizeof out, &calls),
            1);
  EXPECT_STREQ(out, "speed=\"12\"");
  ASSERT_EQ(calls.seen.size(), 1u);
  EXPECT_EQ(calls.seen[0], "speed:12");
  // The name is found without case and the '=' may be missing.
  EXPECT_EQ(tscript_exec_cmd(&in.src, &st, kTable, 3, name, sizeof name, nullptr, 0, &calls), 1);
  EXPECT_EQ(calls.seen[1], "depth:a\nb");
  EXPECT_EQ(tscript_exec_cmd(&in.src, &st, kTable, 3, name, sizeof name, out, sizeof out, &calls),
            1);
  EXPECT_STREQ(out, "speed=\"12\"width=\"\"");
  EXPECT_EQ(tscript_exec_cmd(&in.src, &st, kTable, 3, name, sizeof name, out, sizeof out, &calls),
            0);

  Mem unknown("colour=\"red\"");
  EXPECT_EQ(tscript_exec_cmd(&unknown.src, &st, kTable, 3, name, sizeof name, nullptr, 0, &calls),
            -1);
  Mem noValue("speed = 12");
  EXPECT_EQ(tscript_exec_cmd(&noValue.src, &st, kTable, 3, name, sizeof name, nullptr, 0, &calls),
            -1);

  // Output that does not fit is refused and left as it was.
  Mem fits("speed=\"123456\"");
  // speed="123456" has 14 characters; with the 2 already there and the terminator 17 bytes would
  // be needed, and 12 are available.
  char tiny[12] = "ab";
  EXPECT_EQ(
      tscript_exec_cmd(&fits.src, &st, kTable, 3, name, sizeof name, tiny, sizeof tiny, &calls),
      -4);
  EXPECT_STREQ(tiny, "ab");
}

TEST(Reader, DescriptorSourceAcrossBufferEdges) {
  bltest::TempDir dir;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string tok = "tok" + std::to_string(i);
    expected.push_back(tok);
    text += tok;
    // A block comment with its blanks and CR-LF is 10 bytes long, so with the 7-byte buffer it
    // cannot lie within one fill.
    text += (i % 7 == 0) ? " /* c */\r\n" : (i % 5 == 0) ? " // note\n" : " ";
  }
  const std::string path = dir.File("in.txt");
  bltest::WriteAll(path, std::vector<unsigned char>(text.begin(), text.end()));
  for (int32_t cap : {7, 16, 512}) {
    bltest::File f(path, IO_MODE_READ, cap);
    ASSERT_EQ(f.result, 0);
    text_source src;
    text_state st;
    ASSERT_EQ(iout_init_text_io(&f.d, &src, &st), 0);
    std::vector<std::string> got;
    for (;;) {
      const Token t = Read(&src, &st);
      // The text is stored before the result is tested, because a token that ends the input comes
      // with result 0.
      if (!t.text.empty()) got.push_back(t.text);
      if (t.result <= 0) {
        EXPECT_EQ(t.result, 0);
        break;
      }
    }
    EXPECT_EQ(got, expected) << cap;
    EXPECT_EQ(st.line, 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')));
  }
}

// A keyword script cut at every byte and mutated gives only result codes, and
// every text stays inside its buffer.
TEST(Reader, CutAndMutatedScripts) {
  const std::string script =
      "speed = \"12\" /* block\n comment */ depth=\"a\\\"b\\\\c\\n\"\r\n"
      "// line\nwidth \"x\\\ny\"  speed=\"\\t\\0\" DEPTH=\"unterminated";
  // The fixed seed repeats the same mutations in each run.
  std::mt19937 rng(57);
  auto run = [&](const std::string& text) {
    Mem in(text);
    text_state st = Defaults();
    Calls calls;
    // Both buffers are small on purpose of the limits checked here: out is not cleared between
    // commands, so appended text can reach its 24 bytes and -4 is a regular end.
    std::vector<char> name(8), out(24, '\0');
    for (int i = 0; i < 64; ++i) {
      const int32_t r =
          tscript_exec_cmd(&in.src, &st, kTable, 3, name.data(), static_cast<int32_t>(name.size()),
                           out.data(), static_cast<int32_t>(out.size()), &calls);
      // Codes of the string reader such as -2052 must not come through here; a broken script has
      // to end in -1 or -4.
      EXPECT_TRUE(r == 1 || r == 0 || r == -1 || r == -4) << r;
      EXPECT_LT(strnlen(out.data(), out.size()), out.size());
      EXPECT_LT(strnlen(name.data(), name.size()), name.size());
      if (r <= 0) break;
    }
  };
  // Includes the empty text at n = 0 and the whole script at the last n.
  for (size_t n = 0; n <= script.size(); ++n) run(script.substr(0, n));
  for (int round = 0; round < 2000; ++round) {
    std::string m = script;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      const char pool[] = "\"\\/*=\r\n \x81\0az";
      // The pool contains a zero byte, so its length comes from sizeof; the - 1 leaves out the
      // terminator of the literal.
      m[rng() % m.size()] = pool[rng() % (sizeof pool - 1)];
    }
    run(m.substr(0, rng() % (m.size() + 1)));
  }
}

}  // namespace
