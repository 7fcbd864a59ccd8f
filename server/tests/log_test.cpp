#include "server/base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "test_env.h"

// The overload the program exports for outside callers; the header leaves it
// out (see there), so it is named here, where only it is seen.
using ExportedFormatStr = std::string (*)(std::string, ...);
static ExportedFormatStr ExportedFormatStrOverload() {
  std::string format_str(std::string format, ...);
  return &format_str;
}

namespace server {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

TEST(Log, FileNamesAndLineFormat) {
  test::TempEnv env;
  env.EnableLog();
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(log::GeneralLogPath(), env.logs + "/Tovan_Server_v22_0_0_0[ProcessID_" + pid + "].log");
  EXPECT_EQ(log::UsageLogPath(),
            env.logs + "/Tovan_Server_Cpu_Memory_v22_0_0_0[ProcessID_" + pid + "].log");
  EXPECT_EQ(log::LatencyLogPath(),
            env.logs + "/Tovan_Server_v22_0_0_0[ProcessID_" + pid + "]_Latency.log");

  EXPECT_TRUE(WriteLog("first line"));
  EXPECT_TRUE(WriteLog(format_str("%s%d", "second ", 2)));
  EXPECT_TRUE(WriteUsageLog("cpu"));
  EXPECT_TRUE(WriteLog_TimeDiff("latency"));
  const auto lines = Lines(test::ReadFile(log::GeneralLogPath()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(test::MatchesDigits(lines[0].substr(0, 26), "[9999-99-99 99:99:99.999]\t"))
      << lines[0];
  EXPECT_EQ(lines[0].substr(26), "first line");
  EXPECT_EQ(lines[1].substr(26), "second 2");
  EXPECT_EQ(test::ReadFile(log::UsageLogPath()).substr(26), "cpu\n");
  EXPECT_EQ(test::ReadFile(log::LatencyLogPath()).substr(26), "latency\n");

  // append false empties the file first.
  EXPECT_TRUE(WriteLog("fresh", false));
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).substr(26), "fresh\n");
  // An empty text is refused.
  EXPECT_FALSE(WriteLog(""));
  EXPECT_EQ(Lines(test::ReadFile(log::GeneralLogPath())).size(), 1u);
}

TEST(Log, NothingWithoutMarker) {
  test::TempEnv env;
  EXPECT_FALSE(WriteLog("x"));
  EXPECT_FALSE(WriteUsageLog("x"));
  EXPECT_FALSE(WriteLog_TimeDiff("x"));
  EXPECT_FALSE(std::filesystem::exists(env.logs));  // not even the folder
  env.EnableLog();
  EXPECT_TRUE(WriteLog("x"));
  env.DisableLog();
  EXPECT_FALSE(WriteLog("y"));
  EXPECT_EQ(Lines(test::ReadFile(log::GeneralLogPath())).size(), 1u);
}

TEST(Log, ConcurrentLinesNeverInterleave) {
  test::TempEnv env;
  env.EnableLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 40; ++i)
        WriteLog(format_str("thread %d line %d %s", t, i, std::string(300, 'a' + t).c_str()));
    });
  }
  for (auto& t : threads) t.join();
  const auto lines = Lines(test::ReadFile(log::GeneralLogPath()));
  ASSERT_EQ(lines.size(), 320u);
  std::map<int, int> perThread;
  for (const auto& l : lines) {
    ASSERT_TRUE(test::MatchesDigits(l.substr(0, 34), "[9999-99-99 99:99:99.999]\tthread 9")) << l;
    const int t = l[33] - '0';
    const auto tail = l.substr(l.size() - 301);
    ASSERT_EQ(tail, " " + std::string(300, static_cast<char>('a' + t))) << l;
    const std::string mid = l.substr(34, l.size() - 301 - 34);
    EXPECT_EQ(mid, " line " + std::to_string(perThread[t]++));
  }
}

// Outside text in a log line: controls of every set and bytes that are no
// part of well-formed UTF-8 are written as numbers, one per byte; text of
// other scripts stays readable.
TEST(Log, OutsideTextIsEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text 1-2", "plain text 1-2"},
      {"a\x1b[31mred", "a\\x1B[31mred"},
      {"over\rwrite", "over\\x0Dwrite"},
      {"two\nlines\t", "two\\x0Alines\\x09"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7F"},
      {"high \xff\xfe", "high \\xFF\\xFE"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\xC2\\x9B31m"},
      {"cut \xec\xb4", "cut \\xEC\\xB4"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"\xec\xb4\x88\xea\xb3\xbc \xc3\xa9 \xf0\x9f\x98\x80",
       "\xec\xb4\x88\xea\xb3\xbc \xc3\xa9 \xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogText(c.in), c.out) << c.out;
  }
}

TEST(Log, FormatStr) {
  // An empty format from a variable: GCC warns about an empty literal, clang
  // about a format that is not one.
  const char* empty = "";
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
  EXPECT_EQ(format_str(empty), "");
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  EXPECT_EQ(format_str(std::string()), "");
  EXPECT_EQ(format_str(std::string("%d-%s"), 5, "x"), "5-x");
  EXPECT_EQ(format_str(std::string("100%")), "100%");  // no values: taken as it is
  EXPECT_EQ(format_str("%s", std::string(10000, 'q').c_str()), std::string(8191, 'q'));

  // The exported overload with the format as a standard string.
  const ExportedFormatStr exported = ExportedFormatStrOverload();
  EXPECT_EQ(exported(std::string()), "");
  EXPECT_EQ(exported(std::string("no values")), "no values");
  EXPECT_EQ(exported(std::string("%d-%s"), 5, "x"), "5-x");
  EXPECT_EQ(exported(std::string("%s"), std::string(10000, 'q').c_str()), std::string(8191, 'q'));

  // A text longer than 8164 characters loses the end of its line.
  test::TempEnv env;
  env.EnableLog();
  EXPECT_TRUE(WriteLog(std::string(9000, 'w')));
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).size(), 8191u);
}

}  // namespace
}  // namespace server
