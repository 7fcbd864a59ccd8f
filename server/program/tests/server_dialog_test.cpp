// The application and its main window as models, and the program itself.
#include "server/app/server_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/socket.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/core/settings.h"
#include "server/worker/worker_process.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

// Polls `pred` for a while of real time (the clock runs scaled down).
template <class Pred>
bool Eventually(Pred pred) {
  return test::WaitUntil(pred);
}

class ServerDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetScale(0.01);
    runtime_ = env_.root + "/run";
    ::setenv("TOVAN_RUNTIME_DIR", runtime_.c_str(), 1);
    fs::create_directories(env_.work + "/Settings");
    ini_ = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    fs::create_directories(fs::path(ini_).parent_path());
    auto& ctx = CServerContext::GetInstance();
    ctx.m_bServerRun = false;
    ctx.m_bKeepAliveRestart = false;
    ctx.m_nDisplayState = 1;
    ctx.m_nPoolEntryCount = 0;
    ctx.m_bFinishing = 0;
    home_ = env_.root + "/home";
    fs::create_directories(home_);
    if (const char* h = std::getenv("HOME")) savedHome_ = h;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOVAN_RUNTIME_DIR");
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

  // A host without a core (the server thread then runs while m_bServerRun
  // holds, and the shared counters are the test's to set) and with drives
  // of the test's choice.
  CTovanServerDlg::Host FakeHost() {
    CTovanServerDlg::Host h;
    h.workingDirectory = env_.work;
    h.makeManager = nullptr;
    h.killWorkers = [this] { ++kills_; };
    h.resourceMonitor = [this] {
      ++monitors_;
      while (CServerContext::GetInstance().m_bServerRun.load()) Clock::SleepFor(100ms);
    };
    h.postStatus = [this] { ++posts_; };
    h.settingsHost.enumerateDrives = [this] { return drives_; };
    h.settingsHost.currentDrive = [] { return std::string("/"); };
    h.settingsHost.isExportDriveUsable = [](const std::string& d) {
      return platform::paths::IsFolder(d);
    };
    h.settingsHost.hostAddress = [] { return std::string("10.1.2.3"); };
    // "/" is writable here whoever runs the tests, unless a test says not.
    h.canWriteFolder = [this](const std::string& f) {
      return unwritable_.count(f) == 0 && (f == "/" || ::access(f.c_str(), W_OK | X_OK) == 0);
    };
    return h;
  }
  void Config(const char* key, const std::string& value) {
    platform::ini::WriteString(ini_, "CONFIG", key, value);
  }
#ifdef TOVANWORK_PATH
  // The real Server.exe in the working folder, headless on a port of its
  // choosing, with the worker stand-in and its workers' ports from
  // `clientPortBase` (below the ports the system hands out for outgoing
  // connections).
  void ConfigRealServer(int clientPortBase) {
    Clock::SetScale(1.0);
    env_.EnableLog();
    Config("Drive", env_.work);
    Config("ServerPort", "0");
    Config("CientPort", std::to_string(clientPortBase + (::getpid() % 700) * 10));
    std::filesystem::create_symlink(TOVANWORK_PATH, env_.work + "/tovanwork.exe");
  }
#endif
  std::string Stamp(const char* key) {
    return platform::ini::GetString(GetStartStopIniPath(), "CONFIG", key, "");
  }
  static void ExpectButtons(CTovanServerDlg& d, bool running) {
    EXPECT_EQ(d.m_btnStart.enabled.load(), !running);
    EXPECT_EQ(d.m_btnStop.enabled.load(), running);
    EXPECT_EQ(d.m_btnSetting.enabled.load(), !running);
  }

  test::TempEnv env_;
  std::string runtime_, ini_, home_;
  std::optional<std::string> savedHome_;
  std::set<std::string> unwritable_;
  std::set<std::string> drives_{"/srv", "/tmp"};
  std::atomic<int> kills_{0}, monitors_{0}, posts_{0};
};

TEST_F(ServerDialog, CaptionCarriesTheWorkersVersion) {
  const std::string file = env_.work + "/tovanwork.exe.version";
  EXPECT_EQ(CTovanServerDlg::WorkerVersionCaption(env_.work), "");
  struct Case {
    const char* text;
    const char* caption;
  };
  for (const Case& c : {Case{"22.0.1.7\n", "Tovan Server  v22.0.1.7"}, Case{"1.2.3\n", ""},
                        Case{"1.2.3.4x\n", ""}, Case{"70000.0.0.0\n", ""}, Case{"", ""}}) {
    test::WriteFile(file, c.text);
    EXPECT_EQ(CTovanServerDlg::WorkerVersionCaption(env_.work), c.caption) << c.text;
  }
  test::WriteFile(file, "3.4.5.6");
  CTovanServerDlg dlg(FakeHost());
  EXPECT_EQ(dlg.Caption(), "Tovan Server");
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.Caption(), "Tovan Server  v3.4.5.6");
  EXPECT_NE(Stamp("init"), "");
}

TEST_F(ServerDialog, ExportDriveIsTheConfiguredTextWhenADriveOccursInIt) {
  struct Case {
    std::set<std::string> drives;
    const char* configured;
    const char* chosen;
  };
  const std::string work = env_.work;
  // Never the root folder: the first folder the server can write stands in.
  for (const Case& c :
       {Case{{"/srv", env_.root}, work.c_str(), work.c_str()},
        Case{{"c:", "d:"}, "D:", home_.c_str()}, Case{{}, work.c_str(), home_.c_str()}}) {
    drives_ = c.drives;
    Config("Drive", c.configured);
    CTovanServerDlg dlg(FakeHost());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ExportDrive(), c.chosen) << c.configured;
    dlg.OnClose();
  }
}

TEST_F(ServerDialog, UsableExportFolderStartsTheServerAndStopEndsIt) {
  Config("Drive", env_.work);
  Config("PsExcuteMode", "0");
  CTovanServerDlg dlg(FakeHost());
  EXPECT_TRUE(dlg.OnInitDialog());
  auto& ctx = CServerContext::GetInstance();
  EXPECT_TRUE(dlg.ServerThreadRunning());
  EXPECT_FALSE(dlg.MonitorThreadRunning());
  EXPECT_TRUE(ctx.m_bServerRun.load());
  ExpectButtons(dlg, true);
  EXPECT_NE(Stamp("Start"), "");
  EXPECT_EQ(Stamp("Stop"), "");

  dlg.OnBnClickedStop();
  EXPECT_FALSE(dlg.ServerThreadRunning());
  EXPECT_FALSE(ctx.m_bServerRun.load());
  EXPECT_EQ(ctx.m_nDisplayState.load(), 2);
  ExpectButtons(dlg, false);
  EXPECT_EQ(kills_.load(), 1);
  EXPECT_NE(Stamp("Stop"), "");
  dlg.OnServerStatus();
  EXPECT_EQ(dlg.StatusText(), "Stopped.");
  EXPECT_EQ(dlg.StatusBitmap(), CTovanServerDlg::kBitmapStopped);

  // Start again, then stop before the core is under way.
  dlg.OnBnClickedStart();
  dlg.OnBnClickedStop();
  EXPECT_FALSE(dlg.ServerThreadRunning());
  EXPECT_EQ(kills_.load(), 2);
}

// A configured export folder that is missing, no folder or not writable
// gives way to the default folder (never the root folder, though it can be
// written), with a log line, and the server starts.
TEST_F(ServerDialog, UnusableExportFolderFallsBackToTheDefault) {
  env_.EnableLog();
  drives_ = {"/", "/srv"};
  test::WriteFile(env_.work + "/plain", "x");
  fs::create_directories(env_.work + "/locked");
  fs::permissions(env_.work + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> cases = {"/nonexistent/x", env_.work + "/plain"};
  // The superuser writes everywhere.
  if (::geteuid() != 0) cases.push_back(env_.work + "/locked");
  for (const std::string& configured : cases) {
    SCOPED_TRACE(configured);
    Config("Drive", configured);
    CTovanServerDlg dlg(FakeHost());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ExportDrive(), home_);
    EXPECT_TRUE(dlg.ServerThreadRunning());
    EXPECT_EQ(CServerContext::GetInstance().m_nDisplayState.load(), 1);
    dlg.OnClose();
    const std::string log = test::ReadFile(log::GeneralLogPath());
    EXPECT_NE(log.find("Export drive [" + configured +
                       "] is not usable, the default export drive [" + home_ + "] is used"),
              std::string::npos)
        << log;
  }
  // A usable one is kept, without the line.
  fs::remove(log::GeneralLogPath());
  Config("Drive", env_.work);
  CTovanServerDlg dlg(FakeHost());
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.ExportDrive(), env_.work);
  EXPECT_TRUE(dlg.ServerThreadRunning());
  dlg.OnClose();
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("Export drive"), std::string::npos);
  fs::permissions(env_.work + "/locked", fs::perms::owner_all);
}

// Where even the default folder is not usable the server starts stopped.
TEST_F(ServerDialog, UnusableExportFolderStartsStopped) {
  Config("Drive", "/tmp/no/such/folder");
  auto host = FakeHost();
  host.settingsHost.isExportDriveUsable = [](const std::string&) { return false; };
  CTovanServerDlg dlg(host);
  dlg.OnInitDialog();
  EXPECT_FALSE(dlg.ServerThreadRunning());
  EXPECT_EQ(CServerContext::GetInstance().m_nDisplayState.load(), 2);
  ExpectButtons(dlg, false);
  EXPECT_EQ(kills_.load(), 1);  // the workers of an earlier run
  // Start is not checked against the folder again.
  dlg.OnBnClickedStart();
  EXPECT_TRUE(dlg.ServerThreadRunning());
}

// Where "/" cannot be written the export falls back to a folder that can be:
// the home folder, else the working directory; the one who runs the server
// reads why on standard error. With none, the server is not started.
TEST_F(ServerDialog, ExportFallsBackToAFolderTheServerCanWrite) {
  env_.EnableLog();
  drives_ = {"/", "/srv"};
  Config("Drive", "/nonexistent/x");
  struct Case {
    std::set<std::string> unwritable;
    std::string chosen;  // empty: none
  };
  for (const Case& c :
       {Case{{"/"}, home_}, Case{{"/", home_}, env_.work}, Case{{"/", home_, env_.work}, ""}}) {
    SCOPED_TRACE(c.chosen);
    unwritable_ = c.unwritable;
    fs::remove(log::GeneralLogPath());
    CTovanServerDlg dlg(FakeHost());
    ::testing::internal::CaptureStderr();
    dlg.OnInitDialog();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string log = test::ReadFile(log::GeneralLogPath());
    if (!c.chosen.empty()) {
      const std::string line =
          "Export drive [/nonexistent/x] is not usable, the default export drive [" + c.chosen +
          "] is used";
      EXPECT_EQ(dlg.ExportDrive(), c.chosen);
      EXPECT_TRUE(dlg.ServerThreadRunning());
      EXPECT_NE(err.find(line), std::string::npos) << err;
      EXPECT_NE(log.find(line), std::string::npos) << log;
    } else {
      const std::string line =
          "Export drive [/nonexistent/x] is not usable, and no other export folder can be "
          "written: the server is not started";
      EXPECT_FALSE(dlg.ServerThreadRunning());
      EXPECT_EQ(CServerContext::GetInstance().m_nDisplayState.load(), 2);
      ExpectButtons(dlg, false);
      EXPECT_NE(err.find(line), std::string::npos) << err;
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    dlg.OnClose();
  }
}

TEST_F(ServerDialog, StatusFollowsTheCore) {
  Config("Drive", env_.work);
  CTovanServerDlg dlg(FakeHost());
  dlg.OnInitDialog();
  auto& ctx = CServerContext::GetInstance();
  auto shows = [&](const char* text, int bitmap) {
    return Eventually([&] {
      dlg.OnServerStatus();
      return dlg.StatusText() == text && dlg.StatusBitmap() == bitmap;
    });
  };
  EXPECT_TRUE(shows("Start.", CTovanServerDlg::kBitmapStarted));
  ctx.m_nPoolEntryCount = 2;
  EXPECT_TRUE(shows("Running", CTovanServerDlg::kBitmapRunning));
  ctx.m_nPoolEntryCount = 0;
  EXPECT_TRUE(shows("Start.", CTovanServerDlg::kBitmapStarted));
  ctx.m_bFinishing = 1;
  EXPECT_TRUE(shows("Running", CTovanServerDlg::kBitmapRunning));
  ctx.m_nPoolEntryCount = -1;  // a negative count changes nothing
  ctx.m_bFinishing = 0;
  Clock::SleepFor(1500ms);
  dlg.OnServerStatus();
  EXPECT_EQ(dlg.StatusText(), "Running");
  ctx.m_nPoolEntryCount = 0;
  EXPECT_GT(posts_.load(), 2);
  dlg.OnClose();
  EXPECT_EQ(ctx.m_nDisplayState.load(), -1);
  const int posts = posts_.load();
  Clock::SleepFor(1500ms);
  EXPECT_EQ(posts_.load(), posts);
}

TEST_F(ServerDialog, KeepAliveLapseRestartsTheCoreWithoutTheMonitor) {
  Config("Drive", env_.work);
  Config("PsExcuteMode", "1");
  CTovanServerDlg dlg(FakeHost());
  dlg.OnInitDialog();
  auto& ctx = CServerContext::GetInstance();
  ASSERT_TRUE(Eventually([&] { return monitors_.load() == 1; }));
  fs::remove(GetStartStopIniPath());
  // What the receive side does when the keep-alive lapses.
  ctx.m_bKeepAliveRestart = true;
  ctx.m_bServerRun = false;
  // The run flag is raised before the rest of the restart (state, buttons,
  // the start stamp, written last): wait for the stamp too.
  ASSERT_TRUE(Eventually(
      [&] { return kills_.load() == 1 && ctx.m_bServerRun.load() && !Stamp("Start").empty(); }));
  EXPECT_FALSE(ctx.m_bKeepAliveRestart.load());
  EXPECT_EQ(ctx.m_nDisplayState.load(), 1);
  ExpectButtons(dlg, true);
  EXPECT_NE(Stamp("Stop"), "");
  EXPECT_NE(Stamp("Start"), "");
  EXPECT_TRUE(dlg.ServerThreadRunning());
  EXPECT_EQ(monitors_.load(), 1);
  dlg.OnBnClickedStop();
  EXPECT_EQ(kills_.load(), 2);
}

// A close that comes while a keep-alive restart is under way ends the window
// and every thread of it. The restart is held at each of its stages until the
// close has begun (the close shows -1 first).
TEST_F(ServerDialog, CloseDuringAKeepAliveRestartEnds) {
  using Stage = CTovanServerDlg::RestartStage;
  auto& ctx = CServerContext::GetInstance();
  Config("Drive", env_.work);
  for (const Stage stage : {Stage::Begun, Stage::Restarting}) {
    SCOPED_TRACE(stage == Stage::Begun ? "begun" : "restarting");
    ctx.m_nDisplayState = 1;
    auto host = FakeHost();
    std::atomic<bool> held{false};
    host.restartHook = [&](Stage s) {
      if (s != stage) return;
      held = true;
      Eventually([&] { return ctx.m_nDisplayState.load() == -1; });
    };
    CTovanServerDlg dlg(host);
    dlg.OnInitDialog();
    ctx.m_bKeepAliveRestart = true;
    ctx.m_bServerRun = false;
    ASSERT_TRUE(Eventually([&] { return held.load(); }));

    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread closer([&] {
      dlg.OnClose();
      closed.set_value();
    });
    if (done.wait_for(test::kWaitLimit) != std::future_status::ready) {
      // The close hangs for good: nothing can be joined, so the binary ends.
      std::fprintf(stderr, "FAILED: the close during a keep-alive restart never returns\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
    closer.join();
    EXPECT_FALSE(dlg.ServerThreadRunning());
    EXPECT_FALSE(ctx.m_bServerRun.load());
    EXPECT_EQ(ctx.m_nDisplayState.load(), -1);
    EXPECT_NE(Stamp("Stop"), "");
    // The status thread has ended: nothing posts any more.
    const int posts = posts_.load();
    Clock::SleepFor(1500ms);
    EXPECT_EQ(posts_.load(), posts);
    ctx.m_bKeepAliveRestart = false;
  }
}

TEST_F(ServerDialog, CloseStopsEverythingAndSavesTheConfiguration) {
  Config("Drive", env_.work);
  Config("PsExcuteMode", "1");
  Config("PsExcuteCheckTime", "7");
  {
    CTovanServerDlg dlg(FakeHost());
    dlg.OnInitDialog();
    Config("PsExcuteCheckTime", "99");  // edited while running: not kept
    // Replies whose clients never came back end with the server, said.
    env_.EnableLog();
    auto& ctx = CServerContext::GetInstance();
    ctx.HoldForClient(BuildReply(CMD_STATUS, 1, 9, 0, 6, ""));
    ctx.HoldForClient(BuildFinalReply(9));
    ctx.HoldForClient(BuildFinalReply(-4));
    dlg.OnClose();
    const std::string log = test::ReadFile(log::GeneralLogPath());
    for (const char* said :
         {"\tReport ID[9] : 2 held replies dropped at the server's stop: its client did not come "
          "back\n",
          "\tReport ID[-4] : 1 held reply dropped at the server's stop: its client did not come "
          "back\n"}) {
      EXPECT_NE(log.find(said), std::string::npos) << said << log;
    }
    EXPECT_EQ(ctx.HeldReplyCount(), 0u);
    EXPECT_FALSE(dlg.ServerThreadRunning());
    EXPECT_FALSE(dlg.MonitorThreadRunning());
    EXPECT_EQ(kills_.load(), 1);
    dlg.OnClose();  // a second close does nothing more
    EXPECT_EQ(kills_.load(), 1);
  }
  EXPECT_EQ(platform::ini::GetString(ini_, "CONFIG", "PsExcuteCheckTime", ""), "7");
  // A key the user did not set is not written for them.
  EXPECT_EQ(platform::ini::Read(ini_, "CONFIG", "ServerPort"), std::nullopt);
  EXPECT_NE(Stamp("Stop"), "");
}

TEST_F(ServerDialog, SettingRunsTheSettingsDialogFresh) {
  Config("ServerPort", "4100");
  Config("Drive", "/tmp/no/such/folder");
  CTovanServerDlg dlg(FakeHost());
  dlg.OnInitDialog();
  std::string shownPort;
  dlg.OnBnClickedSetting([&](CDVKSETTINGdlg& s) { shownPort = s.m_editServerPort.text; });
  EXPECT_EQ(shownPort, "4100");
  EXPECT_EQ(dlg.SettingDialog().m_editServerIp.text, "10.1.2.3");
}

TEST_F(ServerDialog, StopEndsOnlyThisServersWorkers) {
  auto host = FakeHost();
  host.killWorkers = [] { KillWorkerProcesses(); };
  Config("Drive", env_.work);
  std::string error;
  const pid_t ours = WorkerProcesses::Instance().Start("/bin/sleep", {"100"}, env_.work, &error);
  ASSERT_GT(ours, 0) << error;
  auto foreign = platform::ChildProcess::Start("/bin/sleep", {"100"});
  ASSERT_TRUE(foreign);
  CTovanServerDlg dlg(host);
  dlg.OnInitDialog();
  dlg.OnBnClickedStop();
  EXPECT_EQ(WorkerProcesses::Instance().RunningCount(), 0u);
  EXPECT_TRUE(foreign->Running());
  foreign->End(1000ms);
}

// A second instance ends at once without running, says why on standard
// error, and does not end as a clean stop would.
TEST_F(ServerDialog, SecondInstanceReturnsAtOnce) {
  CTovanServerApp first;
  bool secondRan = false;
  const int code = first.InitInstance([&] {
    EXPECT_TRUE(first.HoldsInstance());
    CTovanServerApp second;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(second.InitInstance([&] {
      secondRan = true;
      return 5;
    }),
              1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Server.exe: another report server is running (it holds " + runtime_ +
                       "/TovanServer.lock): not starting another\n");
    return 7;
  });
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(first.HoldsInstance());
  // Released at exit: the next one runs.
  CTovanServerApp third;
  EXPECT_EQ(third.InitInstance([] { return 4; }), 4);
}

// Two servers whose run-time folders differ (a service and a login shell)
// never work in one working folder: the second is refused before the window
// (and the start-up clean-up) runs, with the status and the kind of message
// of the run-time lock, and the message names what is held. The folder is
// held however it is reached and whatever happens to the lock file; a
// working-folder lock that cannot be taken refuses the start too.
TEST_F(ServerDialog, SecondServerInOneWorkingFolderIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // the working folders' state
    bool firstRuns;                 // a first server holds env_.work
    std::string secondWork;         // where the second server works
    std::string err;
  };
  const std::string lock = env_.work + "/Settings/Server.lock";
  const std::string other = env_.root + "/other";
  const std::string link = env_.root + "/link";
  const auto busy = [](const std::string& what) {
    return "Server.exe: another report server " + what + ": not starting another\n";
  };
  // A server of an earlier version takes the lock file alone.
  int olderServer = -1;
  const Case cases[] = {
      {"AnotherServerWorksThere", [] {}, true, env_.work,
       busy("works in the working folder " + env_.work)},
      {"ItsLockFileWasDeleted", [&] { fs::remove(lock); }, true, env_.work,
       busy("works in the working folder " + env_.work)},
      {"SettingsRestoredFromACopy",
       [&] {
         fs::rename(env_.work + "/Settings", env_.root + "/old-settings");
         fs::create_directories(env_.work + "/Settings");
       },
       true, env_.work, busy("works in the working folder " + env_.work)},
      {"ReachedThroughALink", [&] { fs::create_directory_symlink(env_.work, link); }, true, link,
       busy("works in the working folder " + link + " (" + env_.work + ")")},
      {"SettingsSharedThroughALink",
       [&] {
         fs::create_directories(other);
         fs::create_directory_symlink(env_.work + "/Settings", other + "/Settings");
       },
       true, other,
       busy("uses the settings folder " + other + "/Settings (" + env_.work + "/Settings)")},
      {"AnOlderServerHoldsTheLockFile",
       [&] {
         fs::create_directories(env_.work + "/Settings");
         test::WriteFile(lock, "");
         olderServer = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_EQ(::flock(olderServer, LOCK_EX | LOCK_NB), 0);
       },
       false, env_.work,
       busy("holds " + lock +
            " (a server of an earlier version, or one on another machine over a network "
            "mount)")},
      {"SettingsIsAFile",
       [&] {
         fs::remove_all(env_.work + "/Settings");
         test::WriteFile(env_.work + "/Settings", "");
       },
       false, env_.work,
       "Server.exe: cannot open the settings folder " + env_.work + "/Settings: Not a directory\n"},
      {"LockIsALink",
       [&] {
         fs::create_directories(env_.work + "/Settings");
         test::WriteFile(env_.root + "/elsewhere", "");
         fs::create_symlink(env_.root + "/elsewhere", lock);
       },
       false, env_.work,
       "Server.exe: cannot take the lock of the working folder " + env_.work + ": " + lock +
           " is a link\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(env_.work + "/Settings");
    bool secondRan = false;
    std::string err;
    int second = -1;
    auto runSecond = [&] {
      c.prepare();
      // Another run-time folder: only the working folder is shared.
      ::setenv("TOVAN_RUNTIME_DIR", (runtime_ + "-other").c_str(), 1);
      CServerContext::GetInstance().SetWorkingDirectory(c.secondWork);
      CTovanServerApp app;
      ::testing::internal::CaptureStderr();
      second = app.InitInstance([&] {
        secondRan = true;
        return 0;
      });
      err = ::testing::internal::GetCapturedStderr();
      ::setenv("TOVAN_RUNTIME_DIR", runtime_.c_str(), 1);
      CServerContext::GetInstance().SetWorkingDirectory(env_.work);
    };
    if (c.firstRuns) {
      CTovanServerApp first;
      EXPECT_EQ(first.InitInstance([&] {
        runSecond();
        return 0;
      }),
                0);
    } else {
      runSecond();
    }
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(err, c.err);
    if (olderServer >= 0) ::close(olderServer);
    olderServer = -1;
    fs::remove_all(env_.work + "/Settings");
    for (const std::string& p : {link, other, env_.root + "/old-settings"}) fs::remove_all(p);
  }
  // Released when the first ends: the next one runs.
  CTovanServerApp next;
  EXPECT_EQ(next.InitInstance([] { return 4; }), 4);
}

// The program: a second Server.exe ends at once with 1 and says why; the
// first ends cleanly on SIGTERM.
TEST_F(ServerDialog, ProgramRunsHeadlessAndOnlyOnce) {
  // Real time here: the programs start slowly on a loaded machine.
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  platform::SpawnOptions opts;
  opts.workingDirectory = env_.work;
  std::string error;
  auto first = platform::ChildProcess::Start(SERVER_EXE_PATH, {"--headless"}, opts, &error);
  ASSERT_TRUE(first) << error;
  std::shared_ptr<platform::ChildProcess> second;
  // Nothing is left running when a check fails.
  struct Ender {
    std::vector<platform::ChildProcess*> children;
    ~Ender() {
      for (auto* c : children) {
        if (c != nullptr && c->Running()) c->End(5s);
      }
    }
  } ender;
  ender.children.push_back(first.get());
  ASSERT_TRUE(Eventually([&] { return Stamp("Start") != ""; }));
  second = platform::ChildProcess::Start(SERVER_EXE_PATH, {"--headless"}, opts, &error);
  ASSERT_TRUE(second) << error;
  ender.children.push_back(second.get());
  ASSERT_TRUE(second->WaitFor(test::kWaitLimit));
  EXPECT_TRUE(second->Status().exited);
  EXPECT_EQ(second->Status().code, 1);
  EXPECT_TRUE(first->Running());
  first->Signal(SIGTERM);
  ASSERT_TRUE(first->WaitFor(test::kWaitLimit));
  EXPECT_TRUE(first->Status().exited);
  EXPECT_EQ(first->Status().code, 0);
  EXPECT_NE(Stamp("Stop"), "");
}

// Server.exe with its standard output and error kept in files, HOME and the
// XDG folders in the scratch folder.
struct ProgramRun {
  std::unique_ptr<platform::ChildProcess> child;
  std::string out, err;
  ~ProgramRun() {
    if (child && child->Running()) child->End(5s);
  }
  std::string Out() const { return test::ReadFile(out); }
  std::string Err() const { return test::ReadFile(err); }
};

// `runAs` goes before the program (setpriv and its arguments).
std::unique_ptr<ProgramRun> StartProgram(const test::TempEnv& env, const std::string& tag,
                                         const std::vector<std::string>& args,
                                         const std::vector<std::string>& extraEnv = {},
                                         const std::vector<std::string>& runAs = {}) {
  auto run = std::make_unique<ProgramRun>();
  run->out = env.root + "/" + tag + ".out";
  run->err = env.root + "/" + tag + ".err";
  const std::string xdg = env.root + "/xdg";
  for (const char* d : {"config", "cache", "data", "runtime"})
    fs::create_directories(xdg + "/" + d);
  fs::permissions(xdg + "/runtime", fs::perms::owner_all);
  platform::SpawnOptions opts;
  opts.workingDirectory = env.work;
  opts.extraEnvironment = {"HOME=" + env.root + "/home", "XDG_CONFIG_HOME=" + xdg + "/config",
                           "XDG_CACHE_HOME=" + xdg + "/cache", "XDG_DATA_HOME=" + xdg + "/data",
                           "XDG_RUNTIME_DIR=" + xdg + "/runtime"};
  opts.extraEnvironment.insert(opts.extraEnvironment.end(), extraEnv.begin(), extraEnv.end());
  // The shell only sets up the redirections and is replaced by the program,
  // which keeps its process id.
  std::vector<std::string> command = runAs;
  command.push_back(SERVER_EXE_PATH);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<std::string> argv = {
      "-c", "out=$1; err=$2; shift 2; exec \"$0\" \"$@\" >\"$out\" 2>\"$err\"", command[0],
      run->out, run->err};
  argv.insert(argv.end(), command.begin() + 1, command.end());
  std::string error;
  run->child = platform::ChildProcess::Start("/bin/sh", argv, opts, &error);
  EXPECT_TRUE(run->child) << error;
  return run;
}

// Every log line the programs of a test wrote (each program has its own file).
std::string AllLogs(const test::TempEnv& env) {
  std::string all;
  if (!fs::is_directory(env.logs)) return all;
  for (const auto& e : fs::directory_iterator(env.logs)) all += test::ReadFile(e.path().string());
  return all;
}

// A free loopback port above 20000, held by the returned listener.
platform::Socket HoldFreePort(int* port) {
  platform::Socket s;
  for (int p = 20000 + static_cast<int>(::getpid() % 20000); p < 65536; ++p) {
    if (s.Listen("127.0.0.1", p)) {
      *port = p;
      return s;
    }
  }
  *port = 0;
  return s;
}

// A listener that cannot be set up says where and why, on standard error and
// in the log; the program never claims a port, and a stop signal ends it.
TEST_F(ServerDialog, ProgramThatCannotListenSaysWhyAndStops) {
  Clock::SetScale(1.0);
  env_.EnableLog();
  Config("Drive", env_.work);
  int busyPort = 0;
  platform::Socket busy = HoldFreePort(&busyPort);
  ASSERT_GT(busyPort, 20000);
  const std::string busyText = std::to_string(busyPort);
  struct Case {
    std::string port, address, where, why;
  };
  const Case cases[] = {
      {"70000", "", "127.0.0.1 port 70000", "ServerPort is not a TCP port (0 to 65535)"},
      {"-1", "", "127.0.0.1 port -1", "ServerPort is not a TCP port (0 to 65535)"},
      {"4294991407", "", "127.0.0.1 port 4294991407", "ServerPort is not a TCP port (0 to 65535)"},
      {"24000", "no.such.address", "no.such.address port 24000",
       "ListenAddress is not a numeric address"},
      {busyText, "", "127.0.0.1 port " + busyText, "Address already in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Config("ServerPort", c.port);
    if (c.address.empty()) {
      platform::ini::DeleteKey(ini_, "CONFIG", "ListenAddress");
    } else {
      Config("ListenAddress", c.address);
    }
    fs::remove_all(env_.logs);
    auto run = StartProgram(env_, "listen" + std::to_string(&c - cases), {"--headless"});
    ASSERT_TRUE(run->child);
    ASSERT_TRUE(Eventually([&] {
      return run->Out().find("listening") != std::string::npos ||
             run->Out().find("Listening") != std::string::npos || !run->child->Running();
    })) << run->Out();
    const std::string line = "Cannot listen for the collection client on " + c.where + ": " + c.why;
    EXPECT_NE(run->Out().find("Not listening\n"), std::string::npos) << run->Out();
    EXPECT_EQ(run->Out().find("Listening on port"), std::string::npos) << run->Out();
    // The core's receive thread says it, beside the main thread's output.
    EXPECT_TRUE(Eventually([&] {
      return run->Err().find("Server.exe: " + line + "\n") != std::string::npos;
    })) << run->Err();
    EXPECT_TRUE(Eventually([&] { return AllLogs(env_).find(line) != std::string::npos; }))
        << AllLogs(env_);
    // Headless, nobody could mend the settings: it ends, and not with
    // success.
    ASSERT_TRUE(run->child->WaitFor(test::kWaitLimit));
    EXPECT_TRUE(run->child->Status().exited);
    EXPECT_EQ(run->child->Status().code, 1);
    EXPECT_NE(run->Out().find("Closed\n"), std::string::npos);
  }
}

// The single-instance lock: only another running instance ends quietly; a
// lock that cannot be made says why and fails.
TEST_F(ServerDialog, InstanceLockThatCannotBeMadeFails) {
  const std::string file = env_.root + "/a-file";
  test::WriteFile(file, "");
  for (const std::string& runtime : {file, file + "/below", std::string("/proc/tovan")}) {
    SCOPED_TRACE(runtime);
    ::setenv("TOVAN_RUNTIME_DIR", runtime.c_str(), 1);
    CTovanServerApp app;
    bool ran = false;
    ::testing::internal::CaptureStderr();
    const int code = app.InitInstance([&] {
      ran = true;
      return 0;
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(err.rfind("Server.exe: cannot take the single-instance lock: ", 0), 0u) << err;
  }
}

// Output that cannot be written is never success: --help and the headless
// result lines on a full device or a closed standard output.
TEST_F(ServerDialog, ProgramOutputThatCannotBeWrittenFails) {
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  struct Case {
    std::string redirect;
    std::vector<std::string> args;
  };
  const Case cases[] = {{">/dev/full", {"--help"}},
                        {">&-", {"--help"}},
                        {">/dev/full", {"--headless"}},
                        {">&-", {"--headless"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirect + " " + c.args.front());
    const std::string err = env_.root + "/out.err";
    platform::SpawnOptions opts;
    opts.workingDirectory = env_.work;
    std::vector<std::string> argv = {
        "-c", "err=$1; shift; exec \"$0\" \"$@\" 2>\"$err\" " + c.redirect, SERVER_EXE_PATH, err};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    auto child = platform::ChildProcess::Start("/bin/sh", argv, opts, &error);
    ASSERT_TRUE(child) << error;
    if (c.args.front() == "--headless") {
      ASSERT_TRUE(Eventually([&] { return Stamp("Start") != ""; }));
      child->Signal(SIGTERM);
    }
    ASSERT_TRUE(child->WaitFor(test::kWaitLimit));
    EXPECT_TRUE(child->Status().exited);
    EXPECT_EQ(child->Status().code, 1);
    EXPECT_NE(test::ReadFile(err).find("Server.exe: cannot write to standard output"),
              std::string::npos)
        << test::ReadFile(err);
    fs::remove(env_.work + "/Settings/StartStoppMsg.ini");
  }
}

// Headless, a server whose standard output cannot be written ends by itself
// with 1, closed as a stop would close it, without waiting for a signal.
TEST_F(ServerDialog, HeadlessProgramWithoutOutputEndsByItself) {
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  for (const std::string redirect : {">/dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    const std::string err = env_.root + "/out.err";
    platform::SpawnOptions opts;
    opts.workingDirectory = env_.work;
    std::string error;
    auto child = platform::ChildProcess::Start(
        "/bin/sh",
        {"-c", "err=$1; shift; exec \"$0\" \"$@\" 2>\"$err\" " + redirect, SERVER_EXE_PATH, err,
         "--headless"},
        opts, &error);
    ASSERT_TRUE(child) << error;
    const bool ended = child->WaitFor(std::chrono::seconds(20));
    if (!ended) child->End(5s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(child->Status().exited);
    EXPECT_EQ(child->Status().code, 1);
    EXPECT_NE(test::ReadFile(err).find("Server.exe: cannot write to standard output"),
              std::string::npos)
        << test::ReadFile(err);
    EXPECT_NE(Stamp("Stop"), "");
    fs::remove(env_.work + "/Settings/StartStoppMsg.ini");
  }
}

#ifdef TOVANWORK_PATH
// Children of a process, by program name, from /proc.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string stat = test::ReadFile(e.path().string() + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    if (stat.substr(open + 1, close - open - 1) != name || stat[close + 2] == 'Z') continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) out.push_back(std::atoi(stat.c_str()));
  }
  return out;
}

bool Alive(pid_t pid) {
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Environment settings of the stand-ins for one test, gone at its end.
struct ScopedKnobs {
  explicit ScopedKnobs(std::vector<std::pair<std::string, std::string>> k) : knobs(std::move(k)) {
    for (const auto& [name, value] : knobs) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedKnobs() {
    for (const auto& k : knobs) ::unsetenv(k.first.c_str());
  }
  ScopedKnobs(const ScopedKnobs&) = delete;
  ScopedKnobs& operator=(const ScopedKnobs&) = delete;
  std::vector<std::pair<std::string, std::string>> knobs;
};

int ListeningPort(const ProgramRun& run) {
  const std::string out = run.Out();
  const auto at = out.find("Listening on port ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 18);
}

// A server killed (SIGKILL) while it uploads a report takes its uploader and
// its workers with it; the next server says what it found and removes the
// report's model folder and the upload settings that hold the FTP password.
// So too where Settings is a link to a folder of the user.
TEST_F(ServerDialog, ServerKilledDuringAnUploadLeavesNothingBehind) {
  ConfigRealServer(25000);
  const ScopedKnobs knobs({{"TOVAN_TIME_SCALE", "0.5"},
                           {"TOVANWORK_MODEL_DIR", "Model/R7"},
                           {"TOVANWORK_MODE", "busy"},
                           {"TOVANWORK_BUSY_S", "4"},
                           {"TOVANWORK_KEEPALIVE_S", "1"},
                           {"LOGFERRY_RESULT", "hang"},
                           {"LOGFERRY_FTP_ROOT", env_.root + "/ftp"}});

  for (const bool linked : {false, true}) {
    const std::string round = linked ? "-linked" : "";
    SCOPED_TRACE(round);
    if (linked) {
      const std::string elsewhere = env_.root + "/settings-elsewhere";
      fs::rename(env_.work + "/Settings", elsewhere);
      fs::create_directory_symlink(elsewhere, env_.work + "/Settings");
    }
    auto run = StartProgram(env_, "killed" + round, {"--headless"});
    ASSERT_TRUE(run->child);
    ASSERT_TRUE(Eventually([&] { return ListeningPort(*run) > 0; })) << run->Out() << run->Err();
    platform::Socket dm;
    ASSERT_TRUE(dm.Connect("127.0.0.1", ListeningPort(*run)));
    auto send = [&](const Packet& p) { return dm.SendAll(p.data(), p.size()); };
    auto report = [&](const ReportKey& key) {
      ReportStartSpec spec;
      spec.key = key;
      spec.path = "D:\\logs\\r" + std::to_string(key.nReportID) + ".drm";
      return send(BuildReportStart(spec)) &&
             send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "x"))) &&
             send(BuildBare(CMD_REPORT_END, key));
    };
    const ReportKey key{1, 7, 0};
    FTPInfoSpec ftp;
    ftp.upload = true;
    ftp.ip = "127.0.0.1";
    ftp.id = "user";
    ftp.password = "secret-pw";
    ftp.uploadPath = "drop";
    ASSERT_TRUE(send(BuildBare(CMD_AUTOMATION_START, {0, 7, 0})));
    ASSERT_TRUE(send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
    ASSERT_TRUE(report(key));
    ASSERT_TRUE(send(BuildAutomationStop({0, 7, 0}, 1)));
    const pid_t server = run->child->Pid();
    std::vector<pid_t> uploaders, workers;
    ASSERT_TRUE(Eventually([&] {
      uploaders = ChildrenNamed(server, "Logferry.exe");
      return !uploaders.empty();
    })) << AllLogs(env_);
    const std::string uploadIni = env_.work + "/Model/R7/FTPInfoSetting_7.ini";
    EXPECT_TRUE(fs::exists(uploadIni));
    // A second report's worker is busy when the server goes.
    ASSERT_TRUE(report({1, 8, 0}));
    ASSERT_TRUE(Eventually([&] {
      workers = ChildrenNamed(server, "tovanwork.exe");
      return !workers.empty();
    }));
    run->child->Signal(SIGKILL);
    run->child->Wait();
    dm.Close();
    for (const pid_t pid : {uploaders.front(), workers.front()}) {
      EXPECT_TRUE(Eventually([&] { return !Alive(pid); })) << pid;
      if (Alive(pid)) ::kill(pid, SIGKILL);  // the test's own grandchildren
    }
    EXPECT_TRUE(fs::exists(uploadIni));  // nothing ran to remove it

    fs::remove_all(env_.logs);
    auto again = StartProgram(env_, "again" + round, {"--headless"});
    ASSERT_TRUE(again->child);
    ASSERT_TRUE(Eventually([&] { return ListeningPort(*again) > 0; })) << again->Err();
    EXPECT_FALSE(fs::exists(uploadIni));
    EXPECT_FALSE(fs::exists(env_.work + "/Model/R7"));
    const std::string log = AllLogs(env_);
    EXPECT_NE(log.find("Found the model folder of report 7: "), std::string::npos) << log;
    EXPECT_NE(log.find("Removed the upload file of report 7 left by an earlier run: " + uploadIni),
              std::string::npos)
        << log;
    again->child->Signal(SIGTERM);
    EXPECT_TRUE(again->child->WaitFor(test::kWaitLimit));
  }
}
// A server uploads a report; a second Server.exe with
// another run-time folder starts in the same working folder. It refuses to
// start (1, said on standard error) and touches nothing there: the first's
// model folder, upload settings and list of model folders stay.
TEST_F(ServerDialog, SecondServerInTheWorkingFolderTouchesNothing) {
  ConfigRealServer(26000);
  const ScopedKnobs knobs({{"TOVAN_TIME_SCALE", "0.5"},
                           {"TOVANWORK_MODEL_DIR", "Model/R7"},
                           {"LOGFERRY_RESULT", "hang"},
                           {"LOGFERRY_FTP_ROOT", env_.root + "/ftp"}});

  auto run = StartProgram(env_, "first", {"--headless"});
  ASSERT_TRUE(run->child);
  ASSERT_TRUE(Eventually([&] { return ListeningPort(*run) > 0; })) << run->Out() << run->Err();
  platform::Socket dm;
  ASSERT_TRUE(dm.Connect("127.0.0.1", ListeningPort(*run)));
  auto send = [&](const Packet& p) { return dm.SendAll(p.data(), p.size()); };
  const ReportKey key{1, 7, 0};
  FTPInfoSpec ftp;
  ftp.upload = true;
  ftp.ip = "127.0.0.1";
  ftp.id = "user";
  ftp.password = "secret-pw";
  ftp.uploadPath = "drop";
  ReportStartSpec spec;
  spec.key = key;
  spec.path = "D:\\logs\\r7.drm";
  ASSERT_TRUE(send(BuildBare(CMD_AUTOMATION_START, {0, 7, 0})));
  ASSERT_TRUE(send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
  ASSERT_TRUE(send(BuildReportStart(spec)) &&
              send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "x"))) &&
              send(BuildBare(CMD_REPORT_END, key)));
  ASSERT_TRUE(send(BuildAutomationStop({0, 7, 0}, 1)));
  const pid_t server = run->child->Pid();
  ASSERT_TRUE(Eventually([&] { return !ChildrenNamed(server, "Logferry.exe").empty(); }))
      << AllLogs(env_);
  const std::string uploadIni = env_.work + "/Model/R7/FTPInfoSetting_7.ini";
  const std::string owned = env_.work + "/Settings/ServerOwnedFolders.txt";
  ASSERT_TRUE(fs::exists(uploadIni));
  const std::string ownedText = test::ReadFile(owned);
  ASSERT_NE(ownedText.find("/Model/R7\n"), std::string::npos) << ownedText;

  const std::string otherRuntime = env_.root + "/other-runtime";
  auto second = StartProgram(env_, "second", {"--headless"}, {"TOVAN_RUNTIME_DIR=" + otherRuntime});
  ASSERT_TRUE(second->child);
  const bool ended = second->child->WaitFor(std::chrono::seconds(20));
  if (!ended) second->child->End(5s);
  EXPECT_TRUE(ended) << "the second server ran";
  EXPECT_TRUE(second->child->Status().exited);
  EXPECT_EQ(second->child->Status().code, 1);
  EXPECT_NE(second->Err().find("Server.exe: another report server works in the working folder " +
                               env_.work),
            std::string::npos)
      << second->Err();
  EXPECT_EQ(second->Out(), "");
  EXPECT_TRUE(fs::exists(uploadIni));
  EXPECT_TRUE(fs::exists(env_.work + "/Model/R7"));
  EXPECT_EQ(test::ReadFile(owned), ownedText);
  EXPECT_TRUE(run->child->Running());
  // The hanging upload would hold a stop up to its limit: the first server
  // goes as a killed one does, its uploader and worker with it.
  const auto children = ChildrenNamed(server, "Logferry.exe");
  run->child->Signal(SIGKILL);
  run->child->Wait();
  dm.Close();
  for (const pid_t pid : children) {
    EXPECT_TRUE(Eventually([&] { return !Alive(pid); })) << pid;
    if (Alive(pid)) ::kill(pid, SIGKILL);
  }
}

// Folders the user cannot write: the server locks its working folder and
// its Settings without writing them, so it runs where it ran before the
// locks came in (a read-only Settings, a working folder that holds what the
// server writes); only a working folder the user cannot write that lacks
// Settings or TEMP refuses the start, saying why and what to do. As an ordinary
// user (nobody) when the tests run as root, whom permissions do not stop.
TEST_F(ServerDialog, ProgramRunsInFoldersItCannotWrite) {
  Clock::SetScale(1.0);
  std::vector<std::string> runAs;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  fs::permissions(ini_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  const std::string open = env_.root + "/open";  // the user's own files
  fs::create_directories(open);
  fs::permissions(env_.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(open, fs::perms::all);
  const std::vector<std::string> userEnv = {"TOVAN_RUNTIME_DIR=" + open + "/run", "HOME=" + open};
  const std::string settings = env_.work + "/Settings";
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string refusal;  // empty when the server runs
  };
  const Case cases[] = {
      {"SettingsReadOnly",
       [&] {
         fs::create_directories(settings);
         fs::permissions(settings, readOnly);
       },
       ""},
      {"SettingsReadOnlyWithTheLockFile",
       [&] {
         fs::create_directories(settings);
         test::WriteFile(settings + "/Server.lock", "");
         fs::permissions(settings + "/Server.lock", fs::perms::owner_read);
         fs::permissions(settings, readOnly);
       },
       ""},
      {"WorkFolderReadOnly",
       [&] {
         fs::create_directories(settings);
         fs::create_directories(env_.work + "/TEMP");
         fs::permissions(settings, fs::perms::all);
         fs::permissions(env_.work + "/TEMP", fs::perms::all);
         fs::permissions(env_.work, readOnly);
       },
       ""},
      {"WorkFolderReadOnlyWithoutTemp",
       [&] {
         fs::create_directories(settings);
         fs::permissions(settings, fs::perms::all);
         fs::permissions(env_.work, readOnly);
       },
       "Server.exe: cannot make the folder of the log copies " + env_.work +
           "/TEMP: Permission denied. The server keeps its files in the folder it is started in: "
           "start it (or TovanServerLauncher) in a folder of your own\n"},
      {"WorkFolderReadOnlyWithoutSettings", [&] { fs::permissions(env_.work, readOnly); },
       "Server.exe: cannot make the settings folder " + settings +
           ": Permission denied. The server keeps its files in the folder it is started in: "
           "start it (or TovanServerLauncher) in a folder of your own\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(env_.work, fs::perms::all);
    for (const auto& e : fs::directory_iterator(env_.work)) {
      fs::permissions(e.path(), fs::perms::all);
    }
    fs::remove_all(env_.work);
    fs::create_directories(env_.work);
    fs::permissions(env_.work, fs::perms::all);
    c.prepare();
    auto run = StartProgram(env_, c.name, {"--headless"}, userEnv, runAs);
    ASSERT_TRUE(run->child);
    if (c.refusal.empty()) {
      EXPECT_TRUE(Eventually([&] { return ListeningPort(*run) > 0 || !run->child->Running(); }));
      EXPECT_GT(ListeningPort(*run), 0) << run->Out() << run->Err();
      run->child->Signal(SIGTERM);
      EXPECT_TRUE(run->child->WaitFor(test::kWaitLimit));
    } else {
      ASSERT_TRUE(run->child->WaitFor(test::kWaitLimit));
      EXPECT_EQ(run->child->Status().code, 1);
      EXPECT_EQ(run->Err(), c.refusal);
      EXPECT_EQ(run->Out(), "");
    }
  }
  fs::permissions(env_.work, fs::perms::all);
}
#endif

// An argument the program does not know is refused with the usage; the ones
// it knows keep working (--headless in the tests above).
TEST_F(ServerDialog, ProgramRefusesUnknownArguments) {
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "24000"}, {"--headless", "-x"}, {"headless"}, {""}}) {
    SCOPED_TRACE(args.front());
    auto run = StartProgram(env_, "args" + args.front(), args);
    ASSERT_TRUE(run->child);
    ASSERT_TRUE(run->child->WaitFor(test::kWaitLimit));
    EXPECT_TRUE(run->child->Status().exited);
    EXPECT_EQ(run->child->Status().code, 2);
    EXPECT_NE(run->Err().find("usage: Server.exe"), std::string::npos) << run->Err();
    EXPECT_EQ(run->Out(), "");
    EXPECT_EQ(Stamp("init"), "");  // nothing was started
  }
  for (const char* help : {"--help", "-h"}) {
    auto run = StartProgram(env_, help, {help});
    ASSERT_TRUE(run->child);
    ASSERT_TRUE(run->child->WaitFor(test::kWaitLimit));
    EXPECT_EQ(run->child->Status().code, 0);
    EXPECT_EQ(run->Out().rfind("usage: Server.exe [--headless]\n", 0), 0u) << run->Out();
    EXPECT_EQ(run->Err(), "");
  }
}

}  // namespace
}  // namespace server

#ifdef SERVER_HAS_WINDOW
namespace server {
namespace {

// With its window (on the offscreen platform) the program closes the window
// on SIGTERM as the close box would: Stop stamp, exit 0.
TEST_F(ServerDialog, ProgramWindowClosesOnSignal) {
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  platform::SpawnOptions opts;
  opts.workingDirectory = env_.work;
  opts.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  std::string error;
  auto server = platform::ChildProcess::Start(SERVER_EXE_PATH, {}, opts, &error);
  ASSERT_TRUE(server) << error;
  struct Ender {
    platform::ChildProcess* child;
    ~Ender() {
      if (child->Running()) child->End(5s);
    }
  } ender{server.get()};
  ASSERT_TRUE(Eventually([&] { return Stamp("Start") != ""; }));
  server->Signal(SIGTERM);
  ASSERT_TRUE(server->WaitFor(test::kWaitLimit));
  EXPECT_TRUE(server->Status().exited);
  EXPECT_EQ(server->Status().code, 0);
  EXPECT_NE(Stamp("Stop"), "");
}

// A platform that loads without a screen (the frame buffer one without a
// frame buffer) goes as no display: the server runs without a window, a
// job-control signal leaves it running, a stop signal closes it.
TEST_F(ServerDialog, ProgramWithoutAScreenRunsWithoutAWindow) {
  Clock::SetScale(1.0);
  Config("Drive", env_.work);
  Config("ServerPort", "0");
  std::vector<std::string> platforms = {"linuxfb:fb=/dev/null"};
  if (!fs::exists("/dev/fb0")) platforms.push_back("linuxfb");
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    const std::string& name = platforms[i];
    SCOPED_TRACE(name);
    fs::remove(env_.work + "/Settings/StartStoppMsg.ini");
    // The toolkit leaves that platform's input handlers to the end of the
    // process.
    auto run = StartProgram(env_, "noscreen" + std::to_string(i), {},
                            {"QT_QPA_PLATFORM=" + name, "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(run->child);
    ASSERT_TRUE(Eventually([&] {
      return run->Out().find("Listening on port ") != std::string::npos || !run->child->Running();
    })) << run->Err();
    EXPECT_NE(run->Err().find("Server.exe: the window toolkit's platform \"linuxfb\" has no "
                              "screen; running without a window\n"),
              std::string::npos)
        << run->Err();
    run->child->Signal(SIGCONT);
    run->child->Signal(SIGTERM);
    ASSERT_TRUE(run->child->WaitFor(test::kWaitLimit));
    EXPECT_TRUE(run->child->Status().exited);
    EXPECT_EQ(run->child->Status().code, 0) << run->Err();
    EXPECT_NE(run->Out().find("Listening on port "), std::string::npos) << run->Out();
    EXPECT_NE(run->Out().find("Closed\n"), std::string::npos) << run->Out();
    EXPECT_NE(Stamp("Stop"), "");
  }
}

}  // namespace
}  // namespace server
#endif
