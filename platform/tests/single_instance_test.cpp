/*
 * Checks the private folder that RuntimeFolder prepares and the named locks that SingleInstance
 * keeps in it. The fixture points TOVAN_RUNTIME_DIR at a path under a fresh temporary folder, so a
 * test must call Use before it asks for the folder or a lock. A holder owns its name until it is
 * destroyed.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = temp_.Path();
    // The value is copied into old_ because a later setenv may invalidate the pointer; hadOld_
    // keeps an unset variable apart from an empty one.
    const char* old = std::getenv("TOVAN_RUNTIME_DIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
  }
  void TearDown() override {
    if (hadOld_) {
      ::setenv("TOVAN_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TOVAN_RUNTIME_DIR");
    }
  }
  void Use(const fs::path& p) { ::setenv("TOVAN_RUNTIME_DIR", p.c_str(), 1); }

  testkit::TempDir temp_{"rt_test_"};
  fs::path base_;
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(RuntimeFolderTest, CreatedPrivateAndNarrowedWhenTooOpen) {
  // Neither "a" nor "run" exists yet, so the parent has to be created as well.
  const fs::path rt = base_ / "a" / "run";
  Use(rt);
  std::string error;
  EXPECT_EQ(platform::RuntimeFolder(&error), rt.string()) << error;
  struct stat st {};
  ASSERT_EQ(::stat(rt.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(rt.c_str(), 0777);
  EXPECT_EQ(platform::RuntimeFolder(&error), rt.string());
  ASSERT_EQ(::stat(rt.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, SymlinkOrFileIsRefused) {
  fs::create_directory(base_ / "real");
  fs::create_directory_symlink(base_ / "real", base_ / "link");
  Use(base_ / "link");
  std::string error;
  EXPECT_EQ(platform::RuntimeFolder(&error), "");
  EXPECT_FALSE(error.empty());

  {
    FILE* f = std::fopen((base_ / "file").c_str(), "w");
    std::fclose(f);
  }
  Use(base_ / "file");
  EXPECT_EQ(platform::RuntimeFolder(&error), "");
}

TEST_F(RuntimeFolderTest, OnlyOneHolderOfAName) {
  Use(base_ / "run");
  std::string error;
  auto first = platform::SingleInstance::Acquire("RUNNING", &error);
  ASSERT_NE(first, nullptr) << error;
  auto second = platform::SingleInstance::Acquire("RUNNING", &error);
  EXPECT_EQ(second, nullptr);
  // An empty error is how a caller tells a name already held from a lock that could not be made.
  EXPECT_TRUE(error.empty());  // taken, not broken
  EXPECT_NE(platform::SingleInstance::Acquire("OTHER", &error), nullptr);

  // A second process is refused too, and gets it once the first lets go.
  const std::string lock = (base_ / "run" / "RUNNING.lock").string();
  // With -n flock gives up at once instead of waiting, so a non-zero exit means the lock file is
  // held across processes.
  if (::access("/usr/bin/flock", X_OK) == 0) {
    auto other = platform::ChildProcess::Start("/usr/bin/flock", {"-n", lock, "/bin/true"});
    ASSERT_NE(other, nullptr);
    other->Wait();
    EXPECT_NE(other->Status().code, 0);
  }
  first.reset();
  EXPECT_NE(platform::SingleInstance::Acquire("RUNNING", &error), nullptr);
}

TEST_F(RuntimeFolderTest, NamesThatCouldLeaveTheFolderAreRefused) {
  Use(base_ / "run");
  // The name becomes part of a file name, as in RUNNING.lock, so a slash or ".." could lead
  // elsewhere. Unlike a taken name, a bad one must set the error.
  for (const char* bad : {"", "../x", "a/b", ".hidden", "a b"}) {
    std::string error;
    EXPECT_EQ(platform::SingleInstance::Acquire(bad, &error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
