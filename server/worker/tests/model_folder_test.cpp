#include "worker/model_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;

TEST(ModelFolder, OnlyRealFoldersBelowTheWorkingDirectoryAreTaken) {
  test::TempEnv env;
  const std::string work = env.work;
  const std::string real = fs::canonical(work).string();
  fs::create_directories(work + "/model/R1");
  fs::create_directories(env.root + "/outside");
  fs::create_symlink(env.root + "/outside", work + "/link");
  fs::create_symlink(work + "/model", work + "/inner");
  test::WriteFile(work + "/file", "x");

  struct Case {
    std::string reported;
    std::string expected;  // empty: refused
  } cases[] = {
      {work + "/model/R1", real + "/model/R1"},
      {real + "/model/R1/", real + "/model/R1"},
      {"model/R1", real + "/model/R1"},
      {work + "/model/./x/../R1", real + "/model/R1"},
      {work, ""},          // the working directory itself
      {work + "/..", ""},  // above it
      {work + "/model/../../outside", ""},
      {env.root + "/outside", ""},  // elsewhere
      {work + "/link", ""},         // a link leading out
      {work + "/inner/R1", ""},     // a link inside is not followed either
      {work + "/missing", ""},
      {work + "/file", ""},  // not a folder
      {"", ""},
      {"/", ""},
  };
  for (const auto& c : cases) {
    const auto got = CheckModelFolder(work, c.reported);
    EXPECT_EQ(got.value_or(""), c.expected) << c.reported;
  }
}

}  // namespace
}  // namespace server
