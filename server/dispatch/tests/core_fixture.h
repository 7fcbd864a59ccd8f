#pragma once
// The whole server core over loopback, shared by the end-to-end and load
// tests: a temporary installation with the stand-in worker beside it, the
// core on a thread of its own with the stand-in uploader as its finishing
// step, and one collection-client connection with its keep-alive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dmclient/dmclient.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "server/base/log.h"
#include "server/core/receive.h"
#include "server/dispatch/core.h"
#include "test_env.h"

namespace server::test {

class CoreFixture : public ::testing::Test {
 protected:
  // Lays out the installation. portBase keeps the workers' loopback ports of
  // each test program apart (below the range the system hands out for
  // outgoing connections); clockScale speeds the core's timers up.
  void PrepareCore(double clockScale, int portBase, int processLimit) {
    namespace fs = std::filesystem;
    platform::Clock::SetScale(clockScale);
    env_.EnableLog();
    fs::create_symlink(TOVANWORK_PATH, env_.work + "/tovanwork.exe");
    journal_ = env_.root + "/journal.txt";
    Knob("TOVANWORK_JOURNAL", journal_);
    const std::string ini = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    fs::create_directories(fs::path(ini).parent_path());
    platform::ini::WriteString(ini, "CONFIG", "ServerPort", "0");
    platform::ini::WriteString(ini, "CONFIG", "CientPort",
                               std::to_string(portBase + (::getpid() % 1500) * 10));
    auto& ctx = CServerContext::GetInstance();
    ctx.m_nMaxProcessCnt = processLimit;
    ctx.m_nClientPortCounter = 0;
    ctx.m_bServerRun = true;
  }

  // Starts the core and connects. The worker and uploader knobs are
  // environment variables that the core's threads read when they start a
  // child, so every knob is set before this: setenv beside a running getenv
  // is a data race. With onReply, a reader thread hands it every reply, as
  // the real client reads while it sends; without, the test reads itself.
  void StartCore(std::function<void(const DMReply&)> onReply = nullptr) {
    using namespace std::chrono_literals;
    FinishEnvironment fenv;
    fenv.uploaderPath = LOGFERRY_PATH;
    fenv.workerPath = env_.work + "/tovanwork.exe";
    fenv.uploadLimit = 60s;
    auto receiver = std::make_unique<DMReceiveAdapter>();
    receiver_ = receiver.get();
    manager_ = std::make_unique<ServerManager>(
        std::move(receiver), MakeTovanThread,
        [fenv](std::int32_t report) { AfterReportFinish(report, fenv); });
    core_ = std::thread([this] { manager_->Start(); });
    test::WaitUntil([this] { return receiver_->Receive().ListeningPort() != 0; });
    ASSERT_GT(receiver_->Receive().ListeningPort(), 0);
    ASSERT_TRUE(client_.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
    // The collection client's keep-alive, well inside the 20 s limit.
    keepAlive_ = std::thread([this] {
      while (!stop_) {
        Send(BuildBare(CMD_KEEP_ALIVE, {}));
        platform::Clock::SleepFor(5s);
      }
    });
    if (onReply) {
      reader_ = std::thread([this, onReply] {
        while (!stop_) {
          if (auto r = client_.ReadReply(200ms)) onReply(*r);
        }
      });
    }
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- server log\n"
                << ReadFile(log::GeneralLogPath()) << "--- worker journal\n"
                << ReadFile(journal_);
    }
    StopClient();
    StopCore();
    for (const auto& k : knobs_) ::unsetenv(k.c_str());
  }

  void StopClient() {
    stop_ = true;
    if (keepAlive_.joinable()) keepAlive_.join();
    if (reader_.joinable()) reader_.join();
    client_.Close();
  }

  void StopCore() {
    if (!manager_) return;
    CServerContext::GetInstance().m_bServerRun = false;
    manager_->SignalStop();
    if (core_.joinable()) core_.join();
    manager_.reset();
  }

  void Knob(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    knobs_.push_back(name);
  }

  // The keep-alive thread and the test send on the same connection; whole
  // packets must not interleave.
  bool Send(const Packet& p) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    return client_.Send(p);
  }

  // The most worker processes alive at once and whether every one ended,
  // from the stand-in's journal.
  std::pair<int, bool> WorkerProcesses() const {
    std::istringstream in(ReadFile(journal_));
    std::string line;
    std::set<std::string> alive;
    std::size_t most = 0;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string pid, what;
      words >> pid >> what;
      if (what == "start") alive.insert(pid);
      if (what == "exit" || what == "term") alive.erase(pid);
      most = std::max(most, alive.size());
    }
    return {static_cast<int>(most), alive.empty()};
  }

  // The most worker runs the pool had going at once, from the server log.
  static int MostRunsAtOnce() {
    std::istringstream in(ReadFile(log::GeneralLogPath()));
    std::string line;
    int running = 0, most = 0;
    while (std::getline(in, line)) {
      if (line.ends_with("-> ServerManager - BeginThread")) most = std::max(most, ++running);
      if (line.ends_with("-> TovanThread Finish")) --running;
    }
    return most;
  }

  TempEnv env_;
  std::string journal_;
  std::vector<std::string> knobs_;
  DMReceiveAdapter* receiver_ = nullptr;
  std::unique_ptr<ServerManager> manager_;
  std::thread core_;
  dmclient::Client client_;
  std::mutex sendMutex_;
  std::atomic<bool> stop_{false};
  std::thread keepAlive_, reader_;
};

}  // namespace server::test
