// Locale answers, assertions, bitmap sizes and starting programs.
#include "baselib/app.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "baselib/ol.h"

namespace fs = std::filesystem;

namespace {

// Exercises the locale, assertion, bitmap and launch calls with a replaceable locale, real files
// and child processes. The provider Fake hands out g_fake, so a test changes the locale by writing
// g_fake and installing Fake again. The Files fixture gives each of its tests a fresh temporary
// directory and removes it afterwards. The failing assertion and the read from a pipe run in
// children, so neither can end or hang the test run itself.
bl_locale_info g_fake{1, 1033};
void Fake(bl_locale_info* out) {
  *out = g_fake;
}

TEST(Locale, CharsetFollowsCountryAndUiLanguage) {
  struct Case {
    int32_t country, ui_language, charset, japanese, chinese, english;
  };
  // The two rows for country 82 differ only in UI language, which alone moves the charset from 1
  // to 129.
  const Case cases[] = {
      {82, 1042, 1, 0, 0, 0},   {82, 1033, 129, 0, 0, 0}, {81, 1041, 128, 1, 0, 0},
      {86, 2052, 134, 0, 1, 0}, {1, 1033, 1, 0, 0, 1},    {49, 1031, 1, 0, 0, 0},
  };
  set_locale_provider(Fake);
  for (const auto& c : cases) {
    g_fake = {c.country, c.ui_language};
    set_locale_provider(Fake);  // forgets the kept answers
    EXPECT_EQ(get_default_charset(), c.charset) << c.country << " " << c.ui_language;
    EXPECT_EQ(is_japanese(), c.japanese);
    EXPECT_EQ(is_chinese(), c.chinese);
    EXPECT_EQ(is_english(), c.english);
  }
  // Answers are kept until the provider changes.
  g_fake = {81, 1041};
  // The record kept from the last row, country 49, still answers although g_fake now says 81.
  EXPECT_EQ(is_japanese(), 0);
  // Later tests get the process locale back.
  set_locale_provider(nullptr);
}

TEST(Assert, ReportsAndExits) {
  pwx_assert(1, "never", __FILE__, __LINE__);
  // The statement runs in a child process; the empty pattern accepts any text on standard error.
  EXPECT_EXIT(
      {
        olInitialize();
        pwx_assert(0, "No memory.", "/src/ui/mfcut", 1544);
      },
      ::testing::ExitedWithCode(1), "");
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name into its argument, so this must be an array and not a literal.
    char tmpl[] = "/tmp/apptestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Files, BitmapSize) {
  // 26 bytes just reach the end of the height field at offset 22.
  std::string header(26, '\0');
  header[18] = static_cast<char>(0x40);  // width 320
  // Little-endian: 0x40 + 1 * 256 = 320.
  header[19] = 1;
  header[22] = static_cast<char>(0xC8);  // height 200
  std::ofstream(dir_ / "a.bmp", std::ios::binary) << header;
  // Only two of the eight size bytes are left, so the read comes up short.
  std::ofstream(dir_ / "short.bmp", std::ios::binary) << header.substr(0, 20);
  int32_t w = -1, h = -1;
  get_bitmap_size((dir_ / "a.bmp").c_str(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  get_bitmap_size((dir_ / "short.bmp").c_str(), &w, &h);
  // w and h still held 320 and 200, so zeros show that a failed read overwrites them.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  w = h = -1;
  get_bitmap_size((dir_ / "none.bmp").c_str(), &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // A pipe in a bitmap's place, nobody writing to it: no size, no wait.
  const std::string pipe = (dir_ / "pipe.bmp").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If opening the pipe blocked, SIGALRM would kill the child and WIFEXITED below would be
    // false.
    alarm(5);
    int32_t cw = -1, ch = -1;
    get_bitmap_size(pipe.c_str(), &cw, &ch);
    // _exit keeps the child from running the parent's exit handlers or flushing its copied
    // buffers.
    _exit(cw == 0 && ch == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(Files, LaunchCommandRunsOnlyTheNamedProgram) {
  EXPECT_EQ(launch_command("/bin/sh -c \"exit 7\"", 3), 7);
  EXPECT_EQ(launch_command("/nonexistent/program", 2), 0);
  EXPECT_EQ(launch_command("", 2), 0);
  // Shell syntax reaches the program as plain arguments.
  const std::string a = (dir_ / "a").string(), b = (dir_ / "b").string(), c = (dir_ / "c").string();
  const std::string line =
      "/bin/true ; touch " + a + " | touch " + b + " $(touch " + c + ") `touch " + c + "`";
  // /bin/true ignores its arguments; a shell in between would have created the files.
  EXPECT_EQ(launch_command(line.c_str(), 2), 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_FALSE(fs::exists(c));
  // The words reach the program as they stand, quotes grouping.
  const std::string out = (dir_ / "out").string();
  // The first sh runs the quoted script, the second becomes its $0, and "x y" and ";" are its two
  // arguments.
  const std::string echo = "/bin/sh -c \"printf '%s|' \\\"$@\\\" > " + out + "\" sh \"x y\" ;";
  EXPECT_EQ(launch_command(echo.c_str(), 2), 0);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "x y|;|");
}

}  // namespace
