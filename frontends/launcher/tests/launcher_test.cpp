#include "launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Clock;
using namespace std::chrono_literals;

// A stand-in server: counts its runs in "runs" beside itself and ends with
// the code listed for that run in "codes" (one per line; "kill" ends it with
// SIGKILL); past the end of the list it exits 0.
const char* kServerScript = R"(#!/bin/sh
dir=$(dirname "$0")
n=$(wc -l < "$dir/runs" 2>/dev/null || echo 0)
echo run >> "$dir/runs"
code=$(sed -n "$((n + 1))p" "$dir/codes")
[ "$code" = kill ] && kill -9 $$
exit ${code:-0}
)";

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    oldScale_ = Clock::Scale();
    Clock::SetScale(0.001);  // children inherit it
    char tmpl[] = "/tmp/launcher_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    home_ = dir_ / "install";
    elsewhere_ = dir_ / "elsewhere";
    fs::create_directories(home_);
    fs::create_directories(elsewhere_);
    fs::copy_file(LAUNCHER_PATH, home_ / "TovanServerLauncher");
  }
  void TearDown() override {
    Clock::SetScale(oldScale_);
    fs::remove_all(dir_);
  }
  static void Script(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
  }
  void Codes(const std::string& lines) { std::ofstream(home_ / "codes") << lines; }
  int Runs(const fs::path& folder) {
    std::ifstream in(folder / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Runs the launcher from another folder, whose own Server.exe (and one
  // on the search path) must never be started.
  int RunLauncher() {
    Script(elsewhere_ / "Server.exe", kServerScript);
    std::ofstream(elsewhere_ / "codes") << "0\n";
    platform::SpawnOptions options;
    options.workingDirectory = elsewhere_.string();
    options.extraEnvironment = {"PATH=" + elsewhere_.string() + ":/usr/bin:/bin"};
    auto launcher = ChildProcess::Start((home_ / "TovanServerLauncher").string(), {}, options);
    EXPECT_NE(launcher, nullptr);
    if (launcher == nullptr) return -1;
    if (!launcher->WaitFor(10000s)) {  // 10 s real, a bound only
      launcher->End(1s);
      ADD_FAILURE() << "launcher did not end";
    }
    EXPECT_EQ(Runs(elsewhere_), 0);
    return launcher->Status().code;
  }

  double oldScale_ = 1;
  fs::path dir_, home_, elsewhere_;
};

TEST_F(Launcher, RestartsAfterAbnormalEndsAndStopsAfterANormalOne) {
  Script(home_ / "Server.exe", kServerScript);
  Codes("3\nkill\n3\n0\n3\n");
  EXPECT_EQ(RunLauncher(), 0);
  EXPECT_EQ(Runs(home_), 4);
}

TEST_F(Launcher, NormalEndIsNotRestarted) {
  Script(home_ / "Server.exe", kServerScript);
  Codes("0\n");
  EXPECT_EQ(RunLauncher(), 0);
  EXPECT_EQ(Runs(home_), 1);
}

TEST_F(Launcher, MissingServerEndsTheLauncher) {
  EXPECT_EQ(RunLauncher(), 1);
}

TEST(LauncherLoop, EmptyFolderStartsNothing) {
  EXPECT_EQ(launcher::WatchServer("", launcher::kRestartDelay), 1);
}

}  // namespace
