// The whole server core over loopback: the collection-client tool speaks to
// the accept loop, the pool runs the stand-in worker, the finishing step runs
// the stand-in uploader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "core/receive.h"
#include "dispatch/core.h"
#include "dmclient/dmclient.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetScale(0.05);
    env_.EnableLog();
    fs::create_symlink(TOVANWORK_PATH, env_.work + "/tovanwork.exe");
    journal_ = env_.root + "/journal.txt";
    ftpRoot_ = env_.root + "/ftp";
    Knob("TOVANWORK_JOURNAL", journal_);
    Knob("LOGFERRY_FTP_ROOT", ftpRoot_);
    const std::string ini = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    fs::create_directories(fs::path(ini).parent_path());
    platform::ini::WriteString(ini, "CONFIG", "ServerPort", "0");
    // Loopback ports of the workers: apart for each test process, below the
    // range the system hands out for outgoing connections.
    platform::ini::WriteString(ini, "CONFIG", "CientPort",
                               std::to_string(10000 + (::getpid() % 2000) * 10));
    auto& ctx = CServerContext::GetInstance();
    ctx.m_nMaxProcessCnt = 2;
    ctx.m_nClientPortCounter = 0;
    ctx.m_bServerRun = true;
  }
  // Starts the core. The worker and uploader knobs are environment variables
  // that the core's threads read when they start a child, so each test sets
  // its knobs before this: setenv beside a running getenv is a data race.
  void StartCore() {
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
    for (int i = 0; i < 2000 && receiver_->Receive().ListeningPort() == 0; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(receiver_->Receive().ListeningPort(), 0);
    ASSERT_TRUE(client_.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
    // The collection client's keep-alive, well inside the 20 s limit.
    keepAlive_ = std::thread([this] {
      while (!stopKeepAlive_) {
        client_.Send(BuildBare(CMD_KEEP_ALIVE, {}));
        Clock::SleepFor(5s);
      }
    });
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- server log\n"
                << test::ReadFile(log::GeneralLogPath()) << "--- worker journal\n"
                << test::ReadFile(journal_);
    }
    stopKeepAlive_ = true;
    if (keepAlive_.joinable()) keepAlive_.join();
    client_.Close();
    CServerContext::GetInstance().m_bServerRun = false;
    if (manager_) manager_->SignalStop();
    if (core_.joinable()) core_.join();
    manager_.reset();
    for (const auto& k : knobs_) ::unsetenv(k.c_str());
  }
  void Knob(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    knobs_.push_back(name);
  }

  void SendReport(ReportKey key) {
    ReportStartSpec spec;
    spec.key = key;
    spec.path = "D:\\logs\\t" + std::to_string(key.nReportID) + ".drm";
    ASSERT_TRUE(client_.Send(BuildReportStart(spec)));
    ASSERT_TRUE(client_.Send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "log"))));
    ASSERT_TRUE(client_.Send(BuildBare(CMD_REPORT_END, key)));
  }

  // Replies until `finals` final replies have come (or a long wait passed).
  std::vector<DMReply> ReadUntilFinals(std::size_t finals) {
    std::vector<DMReply> out;
    std::size_t seen = 0;
    while (seen < finals) {
      auto r = client_.ReadReply(60s);
      if (!r) break;
      if (r->header.Command == CMD_AUTOMATION_STOP) ++seen;
      out.push_back(*r);
    }
    return out;
  }

  // The most worker processes alive at once, from the stand-in's journal.
  int MostWorkersAtOnce() {
    std::istringstream in(test::ReadFile(journal_));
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
    return static_cast<int>(most);
  }

  // The most worker runs the pool had going at once, from the server log.
  int MostRunsAtOnce() {
    std::istringstream in(test::ReadFile(log::GeneralLogPath()));
    std::string line;
    int running = 0, most = 0;
    while (std::getline(in, line)) {
      if (line.ends_with("-> ServerManager - BeginThread")) most = std::max(most, ++running);
      if (line.ends_with("-> TovanThread Finish")) --running;
    }
    return most;
  }

  test::TempEnv env_;
  std::string journal_, ftpRoot_;
  std::vector<std::string> knobs_;
  DMReceiveAdapter* receiver_ = nullptr;
  std::unique_ptr<ServerManager> manager_;
  std::thread core_;
  dmclient::Client client_;
  std::atomic<bool> stopKeepAlive_{false};
  std::thread keepAlive_;
};

TEST_F(EndToEnd, FiveReportsTwoAtATime) {
  Knob("TOVANWORK_STATUSES", "6,10:half way,15");
  // Each worker stays a while, so that two run side by side.
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_BUSY_S", "3");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  for (int r = 1; r <= 5; ++r) {
    ASSERT_TRUE(client_.Send(BuildBare(CMD_AUTOMATION_START, {0, r, 0})));
    SendReport({3, r, 1});
    ASSERT_TRUE(client_.Send(BuildAutomationStop({0, r, 0}, 1)));
  }
  const auto replies = ReadUntilFinals(5);
  std::map<std::int32_t, std::vector<std::int32_t>> statuses;
  for (const auto& r : replies) {
    statuses[r.header.nReportID].push_back(r.header.Command == CMD_AUTOMATION_STOP ? -1
                                                                                   : r.nStatus);
    if (r.header.Command == CMD_STATUS) {
      EXPECT_EQ(r.header.nMobileID, 3);
      EXPECT_EQ(r.header.nIndexID, 1);
      if (r.nStatus == 10) {
        EXPECT_EQ(r.szMessage, "half way");
      }
    }
  }
  ASSERT_EQ(statuses.size(), 5u);
  for (const auto& [report, got] : statuses) {
    EXPECT_EQ(got, (std::vector<std::int32_t>{6, 10, 15, -1})) << "report " << report;
  }
  // Two runs side by side in the pool; never more worker processes than that.
  EXPECT_EQ(MostRunsAtOnce(), 2);
  EXPECT_LE(MostWorkersAtOnce(), 2);
}

TEST_F(EndToEnd, ReportUploadsItsFilesAndCleansUp) {
  Knob("TOVANWORK_MODEL_DIR", "Model/R9");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{4, 9, 2};
  ASSERT_TRUE(client_.Send(BuildBare(CMD_AUTOMATION_START, {0, 9, 0})));
  FTPInfoSpec ftp;
  ftp.upload = true;
  ftp.ip = "127.0.0.1";
  ftp.id = "user";
  ftp.password = "pw-not-for-logs";
  ftp.uploadPath = "drop";
  ASSERT_TRUE(client_.Send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
  SendReport(key);
  ASSERT_TRUE(client_.Send(BuildAutomationStop({0, 9, 0}, 1)));
  const auto replies = ReadUntilFinals(1);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].nStatus, 6);
  EXPECT_EQ(replies[1].nStatus, 15);
  EXPECT_EQ(replies[1].szMessage, "");
  EXPECT_EQ(replies[2].header.Command, CMD_STATUS);
  EXPECT_EQ(replies[2].header.nMobileID, 0);
  EXPECT_EQ(replies[2].nStatus, 10);
  ASSERT_EQ(replies[2].szMessage.rfind("drop/", 0), 0u) << replies[2].szMessage;
  EXPECT_EQ(replies[3].header.Command, CMD_AUTOMATION_STOP);

  const std::string zipName = replies[2].szMessage.substr(5);
  EXPECT_TRUE(fs::exists(ftpRoot_ + "/drop/" + zipName));
  EXPECT_FALSE(fs::exists(env_.work + "/Model/R9"));
  // The workers' side file left in TEMP goes right after the final reply;
  // the log copy stays.
  for (int i = 0; i < 1000 && fs::exists(env_.work + "/TEMP/velkParsing_R9.xml"); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(fs::exists(env_.work + "/TEMP/velkParsing_R9.xml"));
  EXPECT_TRUE(fs::exists(env_.work + "/TEMP/t9.drm"));
}

}  // namespace
}  // namespace server
