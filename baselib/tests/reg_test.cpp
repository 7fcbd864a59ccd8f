// Settings files one value per file, and the folder walk.
#include "baselib/reg.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/ds.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Text(const std::string& path) {
  const Bytes b = bltest::ReadAll(path);
  return std::string(b.begin(), b.end());
}

TEST(Settings, IntegersTextAndBinary) {
  bltest::TempDir dir;
  const std::string root = dir.File("reg");
  // Both separators name folders in keys and names.
  ASSERT_EQ(reg_write_int(root.c_str(), "\\prog\\sect/", "bin", 1, 1), 1);
  EXPECT_EQ(bltest::ReadAll(root + "/prog/sect/bin"), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(reg_read_int(root.c_str(), "\\prog\\sect/", "bin", 7, 1), 1);

  ASSERT_EQ(reg_write_int(root.c_str(), "/prog/", "width", -42, 0), 1);
  EXPECT_EQ(Text(root + "/prog/width"), "-42");
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "width", 7, 0), -42);

  // Missing, empty, unreadable and too short values leave the default.
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "missing", 7, 0), 7);
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "missing", 7, 1), 7);
  ASSERT_EQ(reg_write_string(root.c_str(), "/prog/", "word", "abc"), 1);
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "word", 7, 0), 7);
  ASSERT_EQ(reg_write_string(root.c_str(), "/prog/", "short", "a"), 1);
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "short", 7, 1), 7);
  ASSERT_EQ(reg_write_string(root.c_str(), "/prog/", "big", "99999999999"), 1);
  EXPECT_EQ(reg_read_int(root.c_str(), "/prog/", "big", 7, 0), 7);
}

TEST(Settings, DoublesAndFormats) {
  bltest::TempDir dir;
  const std::string root = dir.File("reg");
  ASSERT_EQ(reg_write_double(root.c_str(), "/", "bin", 1.5, nullptr), 1);
  EXPECT_EQ(bltest::ReadAll(root + "/bin"), (Bytes{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reg_read_double(root.c_str(), "/", "bin", 0.0, 1), 1.5);

  ASSERT_EQ(reg_write_double(root.c_str(), "/", "dflt", 3.25, REG_FORMAT_DEFAULT), 1);
  EXPECT_EQ(Text(root + "/dflt"), "3.250000");
  ASSERT_EQ(reg_write_double(root.c_str(), "/", "fmt", 3.14159, "%.2f"), 1);
  EXPECT_EQ(Text(root + "/fmt"), "3.14");
  EXPECT_EQ(reg_read_double(root.c_str(), "/", "fmt", 0.0, 0), 3.14);
  EXPECT_EQ(reg_read_double(root.c_str(), "/", "none", 2.5, 0), 2.5);

  // A format must take exactly one double.
  for (const char* bad : {"%s", "%f %f", "%d", "%n", "%*f", "text"})
    EXPECT_EQ(reg_write_double(root.c_str(), "/", "bad", 1.0, bad), 0) << bad;
  EXPECT_EQ(reg_write_double(root.c_str(), "/", "pct", 50.0, "%g%%"), 1);
  EXPECT_EQ(Text(root + "/pct"), "50%");
}

TEST(Settings, Strings) {
  bltest::TempDir dir;
  const std::string root = dir.File("reg");
  char buf[4];
  EXPECT_EQ(reg_read_string(root.c_str(), "/k/", "missing", buf, "abc", 3), -1);
  EXPECT_EQ(reg_read_string(root.c_str(), "/k/", "missing", buf, "abc", 4), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(reg_read_string(root.c_str(), "/k/", "missing", buf, nullptr, 4), 0);
  EXPECT_STREQ(buf, "");

  ASSERT_EQ(reg_write_string(root.c_str(), "/k/", "name", "hello world"), 1);
  EXPECT_EQ(Text(root + "/k/name"), "hello world\n");
  char line[32];
  EXPECT_EQ(reg_read_string(root.c_str(), "/k/", "name", line, "x", sizeof line), 1);
  EXPECT_STREQ(line, "hello world");
  // A value longer than the buffer: -4, terminated.
  EXPECT_EQ(reg_read_string(root.c_str(), "/k/", "name", buf, "x", sizeof buf), -4);
  EXPECT_STREQ(buf, "hel");
}

TEST(Settings, FolderFromSymbolOrEnvironment) {
  bltest::TempDir dir;
  const std::string base = dir.File("base");
  removesym("UI_BASE_PATH");
  unsetenv("UI_BASE_PATH");
  iodesc d{};
  EXPECT_EQ(open_reg(&d, nullptr, "/a/", "v", IO_MODE_READ), 0);
  EXPECT_EQ(reg_read_int(nullptr, "/a/", "v", 5, 0), 5);

  ASSERT_EQ(setenv("UI_BASE_PATH", base.c_str(), 1), 0);
  EXPECT_EQ(reg_write_int(nullptr, "/a/", "v", 11, 0), 1);
  EXPECT_EQ(Text(base + "/reg/a/v"), "11");

  const std::string other = dir.File("other");
  ASSERT_EQ(createsym("UI_BASE_PATH", other.c_str()), 1);
  EXPECT_EQ(reg_write_int(nullptr, "/a/", "v", 12, 0), 1);
  EXPECT_EQ(Text(other + "/reg/a/v"), "12");
  EXPECT_EQ(reg_read_int(nullptr, "/a/", "v", 0, 0), 12);
  removesym("UI_BASE_PATH");
  unsetenv("UI_BASE_PATH");

  // open_reg leaves a buffered descriptor that close_reg flushes.
  ASSERT_EQ(open_reg(&d, base.c_str(), "/b/", "raw",
                     IO_MODE_WRITE | IO_MODE_EXISTING_OK | IO_MODE_TRUNCATE),
            1);
  ASSERT_NE(d.buf, nullptr);
  EXPECT_EQ(d.buf->capacity, 512);
  char text[] = "xyz";
  EXPECT_EQ(io_write(&d, text, 3, 0), 3);
  EXPECT_EQ(close_reg(&d), 0);
  EXPECT_EQ(d.buf, nullptr);
  EXPECT_EQ(Text(base + "/b/raw"), "xyz");
  // A file where a folder of the chain should be refuses.
  EXPECT_EQ(reg_write_int(base.c_str(), "/b/raw/", "v", 1, 0), 0);
}

// A named pipe or a device where a value's file should be: every read
// answers as for a missing value and every write fails, at once.
TEST(Settings, APipeOrDeviceInAValuesPlaceIsRefusedWithoutWaiting) {
  bltest::TempDir dir;
  const std::string root = dir.File("reg");
  ASSERT_EQ(reg_write_int(root.c_str(), "/k/", "made", 1, 0), 1);
  ASSERT_EQ(mkfifo((root + "/k/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (root + "/k/zero").c_str()), 0);
  // 0 when every call answered at once as it should.
  auto refused = [&](const char* name) {
    const char* r = root.c_str();
    char buf[8] = "x";
    iodesc d{};
    int bad = 0;
    errno = 0;
    bad |= open_reg(&d, r, "/k/", name, IO_MODE_READ) != 0;
    bad |= errno != EINVAL;
    bad |= reg_read_int(r, "/k/", name, 7, 0) != 7;
    bad |= reg_read_int(r, "/k/", name, 7, 1) != 7;
    bad |= reg_read_double(r, "/k/", name, 2.5, 1) != 2.5;
    bad |= reg_read_string(r, "/k/", name, buf, "ab", 8) != 2;
    bad |= std::string(buf) != "ab";
    bad |= reg_write_int(r, "/k/", name, 1, 0) != 0;
    bad |= reg_write_string(r, "/k/", name, "v") != 0;
    return bad;
  };
  for (const char* name : {"pipe", "zero"})
    EXPECT_EQ(bltest::InChildWithin(5, [&] { return refused(name); }), 0) << name;
  struct stat st {};
  ASSERT_EQ(stat((root + "/k/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A value that cannot be written whole (the disk full) keeps the one it had;
// a value's file that is a link stays one.
TEST(Settings, AFailedWriteKeepsTheValue) {
  bltest::TempDir dir;
  const std::string root = dir.File("reg");
  ASSERT_EQ(reg_write_string(root.c_str(), "/k/", "name", "old"), 1);
  ASSERT_EQ(reg_write_string(root.c_str(), "/k/", "kept", "old"), 1);
  ASSERT_EQ(symlink("kept", (root + "/k/link").c_str()), 0);
  const std::string big(4000, 'x');
  for (const char* name : {"name", "link"}) {
    auto limited = [&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{512, 512};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return reg_write_string(root.c_str(), "/k/", name, big.c_str()) == 0 && errno == EFBIG ? 0
                                                                                             : 1;
    };
    EXPECT_EQ(bltest::InChildWithin(5, limited), 0) << name;
  }
  EXPECT_EQ(Text(root + "/k/name"), "old\n");
  EXPECT_EQ(Text(root + "/k/kept"), "old\n");
  ASSERT_EQ(reg_write_string(root.c_str(), "/k/", "link", "new"), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(root + "/k/link"));
  EXPECT_EQ(Text(root + "/k/kept"), "new\n");
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(root + "/k");
       it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 3u);  // name, kept, link: nothing beside them
}

std::vector<std::string> g_walk;
int32_t g_stop_at = -1;

int32_t Note(const char* path, trace_info* info) {
  g_walk.push_back(std::to_string(info->kind) + ":" + info->name);
  return static_cast<int32_t>(g_walk.size()) == g_stop_at ? 99 : 0;
}

std::vector<std::string> Walk(const std::string& folder, int32_t flags) {
  g_walk.clear();
  trace_info info{};
  EXPECT_EQ(trace_dir(folder.c_str(), Note, &info, flags), 0);
  return g_walk;
}

TEST(FolderWalk, KindsOrderAndLinks) {
  bltest::TempDir dir;
  const std::string top = dir.File("top");
  ASSERT_TRUE(std::filesystem::create_directories(top + "/sub"));
  bltest::WriteAll(top + "/sub/file", {1});
  bltest::WriteAll(top + "/.hidden", {1});
  EXPECT_EQ(Walk(top, TRACE_DESCEND | TRACE_FOLDERS),
            (std::vector<std::string>{"2:sub", "0:file", "4:sub"}));
  EXPECT_EQ(Walk(top, TRACE_FOLDERS), (std::vector<std::string>{"2:sub"}));
  EXPECT_EQ(Walk(top, 0), std::vector<std::string>{});
  EXPECT_EQ(Walk(top + "/sub", 0), (std::vector<std::string>{"0:file"}));

  // A link back to the top is an entry, never descended: the walk ends.
  ASSERT_EQ(symlink(top.c_str(), (top + "/sub/loop").c_str()), 0);
  auto seen = Walk(top, TRACE_DESCEND | TRACE_FOLDERS);
  std::sort(seen.begin() + 1, seen.end() - 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"2:sub", "0:file", "0:loop", "4:sub"}));

  // A nonzero answer ends the walk with it; a file is not a folder.
  g_walk.clear();
  g_stop_at = 1;
  trace_info info{};
  EXPECT_EQ(trace_dir(top.c_str(), Note, &info, TRACE_DESCEND | TRACE_FOLDERS), 99);
  g_stop_at = -1;
  EXPECT_EQ(trace_dir((top + "/sub/file").c_str(), Note, &info, 0), -1);
  EXPECT_EQ(trace_dir(dir.File("absent").c_str(), Note, &info, 0), -1);
}

int g_files = 0, g_entered = 0, g_left = 0;

int32_t Count(const char*, trace_info* info) {
  if (info->kind == TRACE_ENTRY) ++g_files;
  if (info->kind == TRACE_ENTER) ++g_entered;
  if (info->kind == TRACE_LEAVE) ++g_left;
  return 0;
}

// Forty folders inside each other, a file in each, walked with descriptors
// for only some of the levels: what could be reached is walked, and the
// answer is no success when a part was missed.
TEST(FolderWalk, APartThatCannotBeOpenedIsNoSuccess) {
  bltest::TempDir dir;
  std::string path = dir.File("top");
  const std::string top = path;
  for (int k = 0; k < 40; ++k) {
    ASSERT_TRUE(std::filesystem::create_directory(path));
    bltest::WriteAll(path + "/file", {1});
    path += "/sub";
  }
  trace_info info{};
  EXPECT_EQ(trace_dir(top.c_str(), Count, &info, TRACE_DESCEND), 0);
  EXPECT_EQ(g_files, 40);
  for (const int32_t flags : {int32_t{TRACE_DESCEND}, TRACE_DESCEND | TRACE_FOLDERS}) {
    SCOPED_TRACE(flags);
    // The answer, and how many files and folders the function saw.
    const int said = bltest::InChildWithin(10, [&] {
      // Twelve numbers left free under the limit.
      std::vector<int> open;
      for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        open.push_back(std::stoi(e.path().filename().string()));
      rlim_t few = 0;
      for (int free = 0; free < 12; ++few)
        if (std::find(open.begin(), open.end(), static_cast<int>(few)) == open.end()) ++free;
      const rlimit limit{few, few};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 255;
      g_files = g_entered = g_left = 0;
      errno = 0;
      const int32_t r = trace_dir(top.c_str(), Count, &info, flags);
      if (g_files == 40) return r == 0 ? 0 : 254;
      if (r != -1 || errno != EMFILE) return 253;
      if (g_entered != g_left) return 252;
      return g_files;  // fewer than 40: said as a failure
    });
    EXPECT_GT(said, 0);   // the limit bit, and the walk said so
    EXPECT_LT(said, 40);  // every level it could open was walked
  }
}

}  // namespace
