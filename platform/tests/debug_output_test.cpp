#include "platform/debug_output.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/module_path.h"

namespace {

void Marker() {}

TEST(DebugOutput, WritesOnlyWhenEnabled) {
  unsetenv("TOVAN_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  platform::DebugOutput("hidden");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("TOVAN_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  platform::DebugOutput("shown");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");

  setenv("TOVAN_DEBUG_OUTPUT", "0", 1);
  EXPECT_FALSE(platform::DebugOutputEnabled());
  unsetenv("TOVAN_DEBUG_OUTPUT");
}

#ifdef STATIC_PROBE_PATH
// A program linked whole is no object the loader can name: the lookup still
// finds the folder of its file, wherever that is copied.
TEST(ModulePath, FindsTheFolderOfAProgramLinkedWhole) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/probeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  fs::copy_file(STATIC_PROBE_PATH, dir / "probe");
  fs::permissions(dir / "probe", fs::perms::owner_exec, fs::perm_options::add);
  std::string printed;
  if (FILE* p = popen((dir / "probe").c_str(), "r")) {
    char line[4096];
    while (fgets(line, sizeof line, p) != nullptr) printed += line;
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_EQ(printed, fs::canonical(dir).string() + "\n");
  fs::remove_all(dir);
}
#endif

TEST(ModulePath, FindsTheTestProgramFolder) {
  const std::string folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&Marker));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
}

}  // namespace
