#include "launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/single_instance.h"

#ifdef LAUNCHER_TEST_SERVER_APP
#include <string_view>

#include "server/app/server_dialog.h"
static_assert(std::string_view(launcher::kServerInstanceName) ==
              std::string_view(server::CTovanServerApp::kInstanceName));
#endif

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Clock;
using namespace std::chrono_literals;

// How long a test waits for a launcher to end, in the launcher's scaled time
// (the tests run at a thousandth): 60 s real, the server tests' limit.
constexpr Clock::Duration kWaitLimit = 60000s;

// A stand-in server: counts its runs in "runs" beside itself (and the real
// time of each start, in nanoseconds, in "starts") and ends with the code
// listed for that run in "codes" (one per line; "kill" ends it with SIGKILL;
// "slow:CODE" sleeps 0.3 s of real time first); past the end of the list it
// exits 0.
const char* kServerScript = R"(#!/bin/sh
dir=$(dirname "$0")
date +%s%N >> "$dir/starts"
n=$(wc -l < "$dir/runs" 2>/dev/null || echo 0)
echo run >> "$dir/runs"
code=$(sed -n "$((n + 1))p" "$dir/codes")
case $code in slow:*) sleep 0.3; code=${code#slow:} ;; esac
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
    // The launcher and this test look for a running server in the same
    // scratch runtime folder; nothing lives in the user's own folders.
    for (const char* v : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                          "XDG_CACHE_HOME", "TOVAN_RUNTIME_DIR"}) {
      if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
    }
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "xdg-run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("TOVAN_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }
  void TearDown() override {
    Clock::SetScale(oldScale_);
    for (const char* v : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                          "XDG_CACHE_HOME", "TOVAN_RUNTIME_DIR"}) {
      ::unsetenv(v);
    }
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string Text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Starts the launcher from its folder with `args`, its standard error
  // going to "stderr.txt" in the scratch folder.
  std::unique_ptr<ChildProcess> StartLauncher(const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" 2>\"$LAUNCHER_STDERR\"",
                                          (home_ / "TovanServerLauncher").string()};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    platform::SpawnOptions options;
    options.workingDirectory = home_.string();
    options.extraEnvironment = {"LAUNCHER_STDERR=" + (dir_ / "stderr.txt").string()};
    std::string error;
    auto launcher = ChildProcess::Start("/bin/sh", shellArgs, options, &error);
    EXPECT_NE(launcher, nullptr) << error;
    return launcher;
  }
  // Waits a bounded while for the stand-in server to write its id.
  pid_t ServerPid() {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(home_ / "pid");
      pid_t pid = 0;
      if (in >> pid && pid > 0) return pid;
      ::usleep(5000);
    }
    return 0;
  }
  static bool Gone(pid_t pid) {
    // A stand-in left behind would be a child of init now, no longer ours to
    // reap; a zombie of the launcher's counts as gone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t close = text.rfind(')');
    return !in || close == std::string::npos || text.substr(close + 2, 1) == "Z";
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
    if (!launcher->WaitFor(kWaitLimit)) {  // a bound only
      launcher->End(1s);
      ADD_FAILURE() << "launcher did not end";
    }
    EXPECT_EQ(Runs(elsewhere_), 0);
    return launcher->Status().code;
  }

  double oldScale_ = 1;
  fs::path dir_, home_, elsewhere_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A stand-in server that runs until it is stopped and writes its id first;
// "stubborn" makes it ignore the stop signals, so that only SIGKILL ends it.
std::string LongServer(bool stubborn) {
  return std::string("#!/bin/sh\n") + (stubborn ? "trap '' TERM INT HUP\n" : "") +
         "echo $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
         "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\n"
         "while :; do sleep 0.02; done\n";
}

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

TEST_F(Launcher, AStopSignalEndsTheServerItStartedAndThenTheLauncher) {
  struct Case {
    int signal;
    bool stubborn;
  };
  for (const Case& c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.stubborn ? ", stubborn" : ""));
    fs::remove(home_ / "pid");
    Script(home_ / "Server.exe", LongServer(c.stubborn));
    auto launcher = StartLauncher({});
    ASSERT_NE(launcher, nullptr);
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);
    EXPECT_FALSE(Gone(server));
    launcher->Signal(c.signal);
    const bool ended = launcher->WaitFor(kWaitLimit);  // a bound only
    if (!ended) launcher->End(1s);
    const bool serverGone = Gone(server);
    if (!serverGone) ::kill(server, SIGKILL);  // ours: its id was just read
    EXPECT_TRUE(ended);
    EXPECT_TRUE(serverGone);
    EXPECT_TRUE(launcher->Status().signaled);
    EXPECT_EQ(launcher->Status().signal, c.signal);
  }
}

TEST_F(Launcher, ARunningServerIsReportedAndNotStartedAgain) {
  Script(home_ / "Server.exe", kServerScript);
  Codes("0\n");
  std::string error;
  auto running = platform::SingleInstance::Acquire(launcher::kServerInstanceName, &error);
  ASSERT_NE(running, nullptr) << error;
  auto launcher = StartLauncher({});
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
  EXPECT_NE(launcher->Status().code, 0);
  EXPECT_EQ(Runs(home_), 0);
  EXPECT_NE(Text(dir_ / "stderr.txt").find("already running"), std::string::npos)
      << Text(dir_ / "stderr.txt");
  running.reset();
  launcher = StartLauncher({});
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
  EXPECT_EQ(launcher->Status().code, 0);
  EXPECT_EQ(Runs(home_), 1);
}

TEST_F(Launcher, UnknownArgumentsGiveTheUsage) {
  Script(home_ / "Server.exe", kServerScript);
  Codes("0\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "24000"}, std::vector<std::string>{"-x"},
        std::vector<std::string>{""}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto launcher = StartLauncher(args);
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
    EXPECT_NE(launcher->Status().code, 0);
    EXPECT_NE(Text(dir_ / "stderr.txt").find("usage: TovanServerLauncher"), std::string::npos)
        << Text(dir_ / "stderr.txt");
  }
  auto help = StartLauncher({"--help"});
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->WaitFor(kWaitLimit));
  EXPECT_EQ(help->Status().code, 0);
  EXPECT_EQ(Runs(home_), 0);
}

// The server beside the launcher runs in the folder the launcher was started
// in (the program folder may be one the user cannot write), at each restart;
// each restart is said on standard error.
TEST_F(Launcher, ServerRunsInTheCurrentFolderAndRestartsAreSaid) {
  Script(home_ / "Server.exe",
         std::string(kServerScript)
             .replace(std::string(kServerScript).find("code=$("), 0, "pwd >> \"$dir/cwd\"\n"));
  Codes("3\nkill\n0\n");
  Script(elsewhere_ / "Server.exe", kServerScript);
  std::ofstream(elsewhere_ / "codes") << "0\n";
  platform::SpawnOptions options;
  options.workingDirectory = elsewhere_.string();
  options.extraEnvironment = {"LAUNCHER_STDERR=" + (dir_ / "stderr.txt").string()};
  auto launcher = ChildProcess::Start(
      "/bin/sh",
      {"-c", "exec \"$0\" 2>\"$LAUNCHER_STDERR\"", (home_ / "TovanServerLauncher").string()},
      options);
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
  EXPECT_EQ(launcher->Status().code, 0);
  const std::string current = fs::canonical(elsewhere_).string();
  EXPECT_EQ(Text(home_ / "cwd"), current + "\n" + current + "\n" + current + "\n");
  EXPECT_EQ(Runs(elsewhere_), 0);  // the current folder's own Server.exe is not run
  const std::string program = (fs::canonical(home_) / "Server.exe").string();
  const std::string err = Text(dir_ / "stderr.txt");
  const std::string lines =
      "TovanServerLauncher: " + program + " ended with code 3; starting it again\n" +
      "TovanServerLauncher: " + program + " ended by signal 9; starting it again\n";
  EXPECT_NE(err.find(lines), std::string::npos) << err;
}

// A server that ends at once each time (its output cannot be written, no
// display) is started again later and later, and after a few starts the
// launcher gives up and says why, rather than restarting it for ever.
TEST_F(Launcher, GivesUpAfterFailedStartsInARowAndSaysSo) {
  // The short run at this scale is 0.5 s of real time: plenty for the
  // stand-in to end, even on a busy machine.
  Clock::SetScale(0.05);
  Script(home_ / "Server.exe", kServerScript);
  Codes("1\nkill\n1\n1\n1\n1\n1\n1\n");
  auto launcher = StartLauncher({});
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
  EXPECT_TRUE(launcher->Status().exited);
  EXPECT_EQ(launcher->Status().code, 1);
  EXPECT_EQ(Runs(home_), launcher::kFailedStartLimit);
  const std::string err = Text(dir_ / "stderr.txt");
  EXPECT_NE(err.find("Server.exe ended with code 1; it ended within 10 s of its start 5 times in "
                     "a row: not starting it again\n"),
            std::string::npos)
      << err;
  // The pause before each restart doubles from the first one.
  std::ifstream in(home_ / "starts");
  std::vector<long long> starts;
  for (long long ns = 0; in >> ns;) starts.push_back(ns);
  ASSERT_EQ(starts.size(), 5u);
  Clock::Duration pause = launcher::kRestartDelay;
  for (size_t i = 1; i < starts.size(); ++i, pause *= 2) {
    SCOPED_TRACE(i);
    EXPECT_GE(starts[i] - starts[i - 1], Clock::Real(pause).count());
  }
}

// Only failures in a row count: a server that ran a while before it failed
// starts the count again, and one that ends normally ends the launcher.
TEST_F(Launcher, AServerThatRanAWhileStartsTheCountAgain) {
  Clock::SetScale(0.02);  // the short run is 0.2 s, the slow stand-in's 0.3 s is not
  Script(home_ / "Server.exe", kServerScript);
  Codes("1\n1\n1\n1\nslow:3\n1\nkill\n1\n1\nslow:1\n0\n");
  auto launcher = StartLauncher({});
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->WaitFor(kWaitLimit));
  EXPECT_EQ(launcher->Status().code, 0) << Text(dir_ / "stderr.txt");
  EXPECT_EQ(Runs(home_), 11);
}

// Help that cannot reach standard output is not a success.
TEST_F(Launcher, HelpThatCannotBeWrittenFails) {
  for (const char* redirect : {">/dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    platform::SpawnOptions options;
    options.extraEnvironment = {"LAUNCHER_STDERR=" + (dir_ / "stderr.txt").string()};
    auto help = ChildProcess::Start(
        "/bin/sh",
        {"-c", std::string("exec \"$0\" --help 2>\"$LAUNCHER_STDERR\" ") + redirect,
         (home_ / "TovanServerLauncher").string()},
        options);
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->WaitFor(kWaitLimit));
    EXPECT_EQ(help->Status().code, 1);
    EXPECT_NE(Text(dir_ / "stderr.txt").find("cannot write to standard output"), std::string::npos)
        << Text(dir_ / "stderr.txt");
  }
}

TEST(LauncherLoop, EmptyFolderStartsNothing) {
  EXPECT_EQ(launcher::WatchServer("", launcher::kRestartDelay), 1);
}

}  // namespace
