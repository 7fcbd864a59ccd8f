#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/number.h"
#include "cli/output.h"
#include "cli/replace_file.h"
#include "cli/where.h"
#include "testkit/testkit.h"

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

// Long text is read sixteen or eight digits at a time until a separator or a bad
// character comes: these land at every place within such a block, and must
// read as the text read a character at a time does.
TEST(Hex, LongTextAsReadOneCharacterAtATime) {
  std::string digits;
  for (int i = 0; i < 72; ++i) digits += "0123456789abcdefABCDEF"[i % 22];
  auto slow = [](const std::string& t, std::vector<std::uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : t) {
      if (c == ' ' || c == ':' || c == '-') continue;
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      if (high < 0) {
        high = d;
      } else {
        out.push_back(std::uint8_t(high << 4 | d));
        high = -1;
      }
    }
    return high < 0;
  };
  // Octets one separator apart are read three characters at a time.
  std::string spaced;
  for (int i = 0; i < 30; ++i) {
    spaced += digits.substr(std::size_t(i) * 2 % 70, 2);
    spaced += " :- "[i % 4];
  }
  // Octets one blank apart, as the tools' inputs mostly are, are read
  // fifteen characters at a time.
  std::string blankSpaced;
  for (int i = 0; i < 30; ++i) blankSpaced += digits.substr(std::size_t(i) * 2 % 70, 2) + " ";
  for (const std::string& base : {digits, spaced, blankSpaced}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      // A bad character comes with a digit, so that taking it for one would
      // leave the number of digits even.
      for (const char* put : {" ", ":", "g0", "0\xff", "0/", "@0", "", "5", "0g ", "g0-"}) {
        std::string text = base;
        text.insert(at, put);
        std::vector<std::uint8_t> want, got{9};
        const bool ok = slow(text, want);
        EXPECT_EQ(cli::ParseHexInto(text, got), ok) << text;
        EXPECT_EQ(got, ok ? want : std::vector<std::uint8_t>{}) << text;
      }
    }
  }
  // A long message, past the room kept on the stack, and then a short one
  // into the same vector.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += blankSpaced;
  std::vector<std::uint8_t> want, got;
  ASSERT_TRUE(slow(longText, want));
  EXPECT_TRUE(cli::ParseHexInto(longText, got));
  EXPECT_EQ(got, want);
  ASSERT_TRUE(slow(spaced, want));
  EXPECT_TRUE(cli::ParseHexInto(spaced, got));
  EXPECT_EQ(got, want);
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

// Lines are taken from what the stream holds: a stream buffer of a few
// bytes makes lines span several fills, with the newline or the limit at
// every place within one.
TEST(Lines, LinesAcrossStreamBuffers) {
  const std::string text =
      std::string("abcdefg\n\nhijklmnopq\nr") + '\0' + "s\n" + "tuvwxyz\n12345678\nlast";
  for (std::size_t bufSize = 1; bufSize <= 9; ++bufSize) {
    Memory in(text);
    ASSERT_EQ(setvbuf(in.f, nullptr, _IOFBF, bufSize), 0);
    cli::LineReader lines(in.f, 9);
    std::string_view line;
    std::vector<std::string> got;
    while (lines.Next(line)) got.emplace_back(line);
    // "hijklmnopq" is one past the limit of 9: it ends the lines.
    EXPECT_EQ(got, (std::vector<std::string>{"abcdefg", ""})) << bufSize;
    EXPECT_EQ(lines.Error(), EMSGSIZE) << bufSize;
    EXPECT_EQ(lines.Number(), 3) << bufSize;
  }
  for (std::size_t bufSize = 1; bufSize <= 9; ++bufSize) {
    Memory in(text);
    ASSERT_EQ(setvbuf(in.f, nullptr, _IOFBF, bufSize), 0);
    cli::LineReader lines(in.f, 10);
    std::string_view line;
    std::vector<std::string> got;
    while (lines.Next(line)) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"abcdefg", "", "hijklmnopq", std::string("r\0s", 3),
                                             "tuvwxyz", "12345678", "last"}))
        << bufSize;
    EXPECT_EQ(lines.Error(), 0) << bufSize;
  }
}

// The NUL flag is found while the line's end is searched for: it must tell
// the line's own NULs, wherever they fall among the search's 16-octet steps
// and the stream's refills, and never one of the next line's.
TEST(Lines, HeldNulTellsTheLinesOwnNulBytes) {
  using namespace std::string_literals;
  const std::vector<std::string> lines = {
      "\0"s,
      std::string(15, 'a') + "\0"s,
      std::string(16, 'b') + "\0"s + "c",
      std::string(40, 'd') + "\0"s,
      std::string(47, 'e'),
      "",
      "\0"s + std::string(20, 'f') + "\0"s,
      std::string(15, 'g'),
      "\0tail"s,
      std::string(33, 'h'),
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += "\0last"s;  // no newline at the end
  for (std::size_t bufSize : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16},
                              std::size_t{17}, std::size_t{50}}) {
    Memory in(text);
    if (bufSize != 0) {
      ASSERT_EQ(setvbuf(in.f, nullptr, _IOFBF, bufSize), 0);
    }
    cli::LineReader reader(in.f);
    std::string_view line;
    std::size_t count = 0;
    while (reader.Next(line)) {
      EXPECT_EQ(reader.HeldNul(), line.find('\0') != std::string_view::npos)
          << "line " << reader.Number() << ", buffer " << bufSize;
      ++count;
    }
    EXPECT_EQ(count, lines.size() + 1) << bufSize;
    EXPECT_EQ(reader.Error(), 0) << bufSize;
  }
}

TEST(Lines, EachLineSkipsCommentsAndSaysWhatItRefuses) {
  Memory in(std::string("# note\n  \n  ab\n") + std::string(10, 'x') + "\n" +
            std::string("c\0d\nef\n", 7) + "\t\v\f\r# indented note\n \t\r\n\f\tgh\r\n");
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
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, long>>{
                      {"ab", 3}, {"xxxxxxxxxx", 4}, {"ef", 6}, {"gh\r", 9}}));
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

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ReplaceFile run in a child that may write no more than `limit` bytes to a
// file, as on a full disk: its answer, or -1 when the child did not end so.
int ReplaceUnderLimit(const std::string& path, const std::string& text, rlim_t limit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit l{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &l);
    std::string why;
    ::_exit(cli::ReplaceFile(path, text.data(), text.size(), &why) ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A link to a regular file stays a link and its file is replaced beside
// itself, whole or not at all; a pipe is written in place.
TEST(ReplaceFile, ThroughALinkTheFileIsReplacedAndALinkStays) {
  namespace fs = std::filesystem;
  const testkit::TempDir temp("cli-replace-");
  const std::string dir = temp.Path();
  fs::create_directory(dir + "/keep");
  std::ofstream(dir + "/keep/out.txt") << "before";
  ::chmod((dir + "/keep/out.txt").c_str(), 0640);
  fs::create_symlink("keep/out.txt", dir + "/link");
  fs::create_symlink("link", dir + "/chain");
  const std::string text(4000, 'x');
  auto entries = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
  };
  for (const char* name : {"/link", "/chain"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    // Cut short on the way: the earlier contents stay whole, nothing beside.
    EXPECT_EQ(ReplaceUnderLimit(path, text, 512), 1);
    EXPECT_EQ(Contents(dir + "/keep/out.txt"), "before");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(entries(dir + "/keep"), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(entries(dir).size(), 3u);
  }
  std::string why;
  ASSERT_TRUE(cli::ReplaceFile(dir + "/chain", text.data(), text.size(), &why)) << why;
  EXPECT_TRUE(fs::is_symlink(dir + "/chain"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(Contents(dir + "/keep/out.txt"), text);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/keep/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir + "/keep"), std::vector<std::string>{"out.txt"});

  // A link that names nothing is refused and left as it is.
  fs::create_symlink("keep/none", dir + "/dangling");
  EXPECT_FALSE(cli::ReplaceFile(dir + "/dangling", "x", 1, &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_FALSE(fs::exists(dir + "/keep/none"));

  // A pipe, named directly or through a link, is written in place.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir + "/to-pipe");
  const int reader = ::open((dir + "/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char* name : {"/pipe", "/to-pipe"}) {
    ASSERT_TRUE(cli::ReplaceFile(dir + name, "abc", 3, &why)) << name << ": " << why;
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 3) << name;
    EXPECT_STREQ(got, "abc");
  }
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
  EXPECT_TRUE(fs::is_symlink(dir + "/to-pipe"));
}

TEST(Where, NamesTheLineOrPacketAndNothingForTheCommandLine) {
  EXPECT_STREQ(cli::Where("line", 12).c_str(), "line 12: ");
  EXPECT_STREQ(cli::Where("packet", 9223372036854775807L).c_str(), "packet 9223372036854775807: ");
  EXPECT_STREQ(cli::Where("line", 0).c_str(), "");
}

}  // namespace
