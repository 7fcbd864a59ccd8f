/*
 * Checks how platform::paths chooses folders from environment variables and HOME, and how it
 * splits and joins path strings. The folder tests change the real environment of the process, so
 * each first unsets the TOVAN and XDG variables it depends on and unsets them again at the end,
 * while HOME stays as last set.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "testkit/testkit.h"

namespace {

TEST(Paths, FoldersFromEnvironmentWithHomeDefaults) {
  const testkit::TempDir temp("paths_test_");
  const std::string home = temp.Path();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("TOVAN_DOCUMENTS_DIR");
  ::unsetenv("TOVAN_LOG_DIR");
  ::unsetenv("TOVAN_CHECKLOG_FILE");
  EXPECT_EQ(platform::paths::HomeFolder(), home);
  EXPECT_EQ(platform::paths::LogFolder(), home + "/TovanLog");
  EXPECT_EQ(platform::paths::CheckLogFile(), home + "/CheckLog.dat");
  EXPECT_EQ(platform::paths::DocumentsFolder(), std::nullopt);  // not created yet
  // Creates the parents too, so the default Documents folder now exists and the answer changes
  // from nullopt to its path.
  ASSERT_TRUE(platform::paths::MakeFolders(home + "/Documents/a/b"));
  EXPECT_EQ(platform::paths::DocumentsFolder(), home + "/Documents");
  ::setenv("TOVAN_DOCUMENTS_DIR", "", 1);
  // Set but empty means no folder at all: there is no fallback to HOME, although Documents exists
  // there by now.
  EXPECT_EQ(platform::paths::DocumentsFolder(), std::nullopt);
  ::setenv("TOVAN_DOCUMENTS_DIR", (home + "/Documents/a").c_str(), 1);
  EXPECT_EQ(platform::paths::DocumentsFolder(), home + "/Documents/a");
  ::setenv("TOVAN_LOG_DIR", "/x/logs", 1);
  ::setenv("TOVAN_CHECKLOG_FILE", "/x/marker", 1);
  EXPECT_EQ(platform::paths::LogFolder(), "/x/logs");
  EXPECT_EQ(platform::paths::CheckLogFile(), "/x/marker");
  ::unsetenv("TOVAN_DOCUMENTS_DIR");
  ::unsetenv("TOVAN_LOG_DIR");
  ::unsetenv("TOVAN_CHECKLOG_FILE");
}

TEST(Paths, ConfigFolderFromSettingThenXdgThenHome) {
  const testkit::TempDir temp("paths_test_");
  ::setenv("HOME", temp.Path().c_str(), 1);
  ::unsetenv("TOVAN_CONFIG_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::paths::ConfigFolder(), temp.Path() + "/.config/tovan");
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  // The XDG folder is shared between programs, so a tovan folder is added to it; TOVAN_CONFIG_DIR
  // below is used as it stands and wins over HOME.
  EXPECT_EQ(platform::paths::ConfigFolder(), "/x/conf/tovan");
  // Relative or empty, as unset.
  for (const char* unused : {"conf", "./conf", ""}) {
    ::setenv("XDG_CONFIG_HOME", unused, 1);
    EXPECT_EQ(platform::paths::ConfigFolder(), temp.Path() + "/.config/tovan") << unused;
  }
  ::setenv("TOVAN_CONFIG_DIR", "/y/tovan", 1);
  EXPECT_EQ(platform::paths::ConfigFolder(), "/y/tovan");
  ::unsetenv("TOVAN_CONFIG_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Paths, PeerFileNames) {
  // Both kinds of slash separate, whichever comes last, so "a/b\\c" gives "c". FileNamePart may
  // return an empty name or "..", and it is IsPlainFileName that turns these down, along with
  // names holding a control character such as a tab.
  struct Case {
    const char* path;
    const char* part;
    bool plain;
  } cases[] = {
      {"D:\\logs\\t1.drm", "t1.drm", true},
      {"/etc/x", "x", true},
      {"..\\..\\x", "x", true},
      {"a/b\\c", "c", true},
      {"D:\\logs\\", "", false},
      {"x/..", "..", false},
      {".", ".", false},
      {"a\tb", "a\tb", false},
      {"noslash", "noslash", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::paths::FileNamePart(c.path), c.part) << c.path;
    EXPECT_EQ(platform::paths::IsPlainFileName(platform::paths::FileNamePart(c.path)), c.plain)
        << c.path;
  }
  // Exactly one slash joins the parts, whichever side brings it.
  EXPECT_EQ(platform::paths::Join("/a/", "b"), "/a/b");
  EXPECT_EQ(platform::paths::Join("/a", "/b"), "/a/b");
}

}  // namespace
