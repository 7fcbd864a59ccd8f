#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/number.h"
#include "cli/output.h"

namespace {

TEST(Hex, FormsEveryToolTakes) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::uint8_t> octets;
  } cases[] = {
      {"052211", true, {0x05, 0x22, 0x11}},
      {"05 22\t11", true, {0x05, 0x22, 0x11}},
      {"05:22-11", true, {0x05, 0x22, 0x11}},
      {"0x0522", true, {0x05, 0x22}},
      {"  0X0522", true, {0x05, 0x22}},
      {"aBcD", true, {0xAB, 0xCD}},
      {"", true, {}},
      {"0x", true, {}},
      {"052", false, {}},
      {"05zz", false, {}},
      {"05 0x22", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_EQ(cli::ParseHexInto(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.octets) << c.text;
  }
  EXPECT_FALSE(
      cli::ParseHex(std::string("05\0"
                                "22",
                                5)));
  EXPECT_EQ(cli::FormatHex({0x05, 0xAB}), "05 AB");
}

TEST(Hex, QuoteShowsOnlyTheStart) {
  EXPECT_EQ(cli::Quote("05zz"), "05zz");
  EXPECT_EQ(cli::Quote(std::string("0\0\xff\\", 4)), "0\\x00\\xFF\\x5C");
  EXPECT_EQ(cli::Quote(std::string(100, 'a'), 5), "aaaaa...");
}

TEST(Number, DecimalOnlyAndInRange) {
  struct Case {
    const char* text;
    bool ok;
    long value;
  } cases[] = {
      {"8", true, 8},   {"08", true, 8},    {"010", true, 10},  {"-1", true, -1},
      {"+7", true, 7},  {"0x10", false, 0}, {"", false, 0},     {"-", false, 0},
      {"1 ", false, 0}, {"100", false, 0},  {"-100", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    long v = 12345;
    EXPECT_EQ(cli::ParseDecimal(c.text, -99, 99, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

struct Memory {
  explicit Memory(const std::string& text) : data(text) {
    f = fmemopen(data.data(), data.size(), "r");
  }
  ~Memory() { fclose(f); }
  std::string data;
  FILE* f;
};

TEST(Lines, EachLineEndsAtItsNewlineAndTheLastNeedsNone) {
  Memory in(std::string("one\ntw\0o\n\nlast", 14));
  cli::LineReader lines(in.f);
  std::string_view line;
  std::vector<std::string> got;
  while (lines.Next(line)) got.emplace_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"one", std::string("tw\0o", 4), "", "last"}));
  EXPECT_EQ(lines.Number(), 4);
  EXPECT_EQ(lines.Error(), 0);
}

// A line over the limit is never kept: it is refused by its number and ends
// the lines, and what follows it is not read.
TEST(Lines, ALineTooLongEndsTheLines) {
  Memory in(std::string("12345\n") + std::string(100000, '0') + "\n123\n");
  cli::LineReader lines(in.f, 5);
  std::string_view line;
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line, "12345");
  EXPECT_FALSE(lines.Next(line));
  EXPECT_EQ(lines.Error(), EMSGSIZE);
  EXPECT_EQ(lines.Number(), 2);
  EXPECT_FALSE(lines.Next(line));
  EXPECT_LT(ftell(in.f), 100);
}

TEST(Lines, EachLineSkipsCommentsAndSaysWhatItRefuses) {
  Memory in(std::string("# note\n  \n  ab\n") + std::string(10, 'x') + "\n" +
            std::string("c\0d\nef\n", 7));
  char* errText = nullptr;
  size_t errSize = 0;
  FILE* err = open_memstream(&errText, &errSize);
  std::vector<std::pair<std::string, long>> seen;
  // EachLine's reader keeps the tool's limit; a line this short passes.
  const bool good = cli::EachLine(in.f, err, "tool", [&](std::string_view l, long n) {
    seen.emplace_back(std::string(l), n);
    return l == "ef" ? cli::Step::kFailed : cli::Step::kDone;
  });
  fclose(err);
  EXPECT_FALSE(good);
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, long>>{{"ab", 3}, {"xxxxxxxxxx", 4}, {"ef", 6}}));
  EXPECT_EQ(std::string(errText, errSize), "tool: line 5: NUL byte in the line\n");
  free(errText);
}

TEST(Output, LostOutputIsSaid) {
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  char* errText = nullptr;
  size_t errSize = 0;
  FILE* err = open_memstream(&errText, &errSize);
  fputs("text\n", full);
  EXPECT_FALSE(cli::Flushed(full, "tool", err));
  EXPECT_TRUE(cli::Lost(full));
  fclose(err);
  EXPECT_EQ(std::string(errText, errSize),
            "tool: cannot write standard output: No space left on device\n");
  free(errText);
  fclose(full);
}

}  // namespace
