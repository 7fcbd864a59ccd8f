#include "server/worker/model_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "server/core/context.h"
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

// The finishing step deletes a model folder whole: a folder holding what the
// server keeps, or above one, is refused as a folder outside is.
TEST(ModelFolder, FoldersTheServerKeepsFilesInAreRefused) {
  test::TempEnv env;
  const std::string work = env.work;
  const std::string real = fs::canonical(work).string();
  for (const char* f : {"TEMP", "Settings", "Model/R1", "Model/R2", "live/a", "Logs", "run/x"}) {
    fs::create_directories(work + "/" + f);
  }
  // The server's log and run-time folders and a log copy a report writes
  // lie below the working directory here.
  const char* run = std::getenv("TOVAN_RUNTIME_DIR");
  const bool hadRun = run != nullptr;
  const std::string savedRun = hadRun ? run : "";
  ::setenv("TOVAN_LOG_DIR", (work + "/Logs").c_str(), 1);
  ::setenv("TOVAN_RUNTIME_DIR", (work + "/run/x").c_str(), 1);
  auto& ctx = CServerContext::GetInstance();
  const std::string liveCopy = work + "/live/a/t1.drm";
  {
    std::lock_guard<CServerContext> lock(ctx);
    ctx.m_mapCopyInUse[liveCopy] = CopyUse{ReportKey{1, 5, 0}, true};
  }

  struct Case {
    std::string reported;
    bool taken;
  } cases[] = {
      {"TEMP", false},
      {work + "/TEMP/", false},
      {"Settings", false},
      {"live/a", false},
      {"live", false},
      {"Logs", false},
      {"run", false},
      {"run/x", false},
      {"Model/R1", true},
      {work + "/Model", true},
      {"Model/../Model/R2", true},
  };
  for (const auto& c : cases) {
    const auto got = CheckModelFolder(work, c.reported);
    EXPECT_EQ(got.has_value(), c.taken) << c.reported;
  }
  // The program folder, wherever it lies, and folders above it.
  const std::string program = platform::ProgramFolder();
  EXPECT_FALSE(CheckModelFolder(fs::path(program).parent_path().string(), program).has_value());

  // A copy no longer in use frees its folder.
  ctx.ReleaseCopies(ReportKey{1, 5, 0}, true);
  EXPECT_EQ(CheckModelFolder(work, "live/a").value_or(""), real + "/live/a");
  ::setenv("TOVAN_LOG_DIR", env.logs.c_str(), 1);
  if (hadRun) {
    ::setenv("TOVAN_RUNTIME_DIR", savedRun.c_str(), 1);
  } else {
    ::unsetenv("TOVAN_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace server
