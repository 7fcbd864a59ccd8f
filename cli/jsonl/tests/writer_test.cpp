/*
 * Checks the JSON Lines helpers by comparing whole output strings, so a misplaced comma, quote or
 * escape fails a test. String escaping is tested first, then the nesting writer, then the line
 * functions that build on the same escaping. Each test appends to a string of its own, so the
 * tests share no state and run in any order.
 */
#include "jsonl/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Escaped(std::string_view s) {
  std::string out;
  jsonl::AppendString(out, s);
  return out;
}

TEST(JsonlEscape, EveryByteGivesValidJson) {
  struct Case {
    // A std::string rather than a C string, so that the input with a leading NUL keeps all four of
    // its bytes. A sequence that fails is escaped one byte at a time: E2 82 is refused at E2, then
    // 82 is tried alone and refused too.
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Not UTF-8: a lone continuation byte, a cut sequence, overlong forms,
      // a surrogate half, past U+10FFFF, bytes never used.
      {"\x80", "\"\\u0080\""},
      {"a\xC3", "\"a\\u00C3\""},
      {"\xE2\x82", "\"\\u00E2\\u0082\""},
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},
      {"\xE0\x80\xAF", "\"\\u00E0\\u0080\\u00AF\""},
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
      {"\xFE\xFF", "\"\\u00FE\\u00FF\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

TEST(JsonlWriter, PlacesCommasInObjectsAndArrays) {
  std::string out;
  jsonl::Writer w(out);
  w.BeginObject();
  w.Key("a");
  w.Int(-5);
  w.Key("b");
  w.BeginArray();
  // The largest uint64_t; passed through Int() it would print as -1.
  w.Uint(18446744073709551615u);
  w.Bool(true);
  w.Null();
  // An empty object opens and closes its own comma level, and the array's level is then current
  // again.
  w.BeginObject();
  w.EndObject();
  w.EndArray();
  w.Key("h");
  const uint8_t d[] = {0x0A, 0xFF};
  w.Hex(d, 2);
  w.Key("s");
  w.String("x\"");
  w.EndObject();
  EXPECT_TRUE(w.Complete());
  EXPECT_EQ(out, R"({"a":-5,"b":[18446744073709551615,true,null,{}],"h":"0AFF","s":"x\""})");
}

TEST(JsonlWriter, ErrorLinesCarryTheirNumberAndEscapedReason) {
  struct Case {
    const char* unit;
    long number;
    const char* time;
    // The view carries its length, so the NUL inside "a\0b" reaches the escaping.
    std::string_view why;
    const char* line;
  } cases[] = {
      {"line", 3, nullptr, "not a hexadecimal message",
       "{\"line\":3,\"error\":\"not a hexadecimal message\"}\n"},
      {"packet", 2, "1700000000.250000000", "tag \"x\"",
       "{\"packet\":2,\"time\":1700000000.250000000,\"error\":\"tag \\\"x\\\"\"}\n"},
      {"line", 0, nullptr, std::string_view("a\0b", 3), "{\"error\":\"a\\u0000b\"}\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    jsonl::AppendErrorLine(out, c.unit, c.number, c.time, c.why);
    EXPECT_EQ(out, c.line);
  }
}

// Members are written with their comma in front, whoever writes them; the
// line drops the one that would follow the bare brace of a command line's
// message, and only that one.
TEST(JsonlWriter, LinesPlaceTheCommaAfterTheirHead) {
  struct Case {
    const char* unit;
    long number;
    const char* time;
    const char* members;
    const char* line;
  } cases[] = {
      {"line", 4, nullptr, ",\"set\":\"x\",\"v\":1", "{\"line\":4,\"set\":\"x\",\"v\":1}\n"},
      {"packet", 7, "1.000000005", ",\"v\":[]", "{\"packet\":7,\"time\":1.000000005,\"v\":[]}\n"},
      {"line", 0, nullptr, ",\"set\":\",\",\"v\":{}", "{\"set\":\",\",\"v\":{}}\n"},
      {"line", 0, nullptr, "", "{}\n"},
      {"line", 2, nullptr, "", "{\"line\":2}\n"},
  };
  for (const Case& c : cases) {
    std::string out = "kept\n";  // a line before it stays as it is
    // The offset counts from the start of the whole string. For number 0 the brace is at 5, after
    // "kept\n", and 6 is returned; EndLine then erases a comma found at 6.
    const size_t members = jsonl::BeginLine(out, c.unit, c.number, c.time);
    out += c.members;
    jsonl::EndLine(out, members);
    EXPECT_EQ(out, std::string("kept\n") + c.line) << c.members;
  }
}

}  // namespace
