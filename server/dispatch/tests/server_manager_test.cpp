#include "server/dispatch/server_manager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "server/base/log.h"
#include "test_env.h"

namespace server {
namespace {

using platform::Clock;

// What the fake worker threads of one test saw.
struct World {
  std::mutex mu;
  int running = 0;
  int maxRunning = 0;
  bool autoFinish = false;
  std::vector<ReportKey> created;  // in creation order
  std::map<ReportKey, std::vector<std::uint8_t>> commands;
  std::vector<ReportKey> finishedOrder;
};

// Stands in for the per-report worker thread: it records the packets it is
// given and, when told (or at once in autoFinish mode), ends its run.
class FakeThread : public ReportThread {
 public:
  FakeThread(World& w, ReportKey key) : w_(w), key_(key) {}
  ~FakeThread() override { Join(); }
  void OnPushBuffer(Packet packet) override {
    std::lock_guard<std::mutex> lock(w_.mu);
    w_.commands[key_].push_back(DMPacketHeader::Read(packet).Command);
  }
  void Resume() override {
    {
      std::lock_guard<std::mutex> lock(w_.mu);
      w_.maxRunning = std::max(w_.maxRunning, ++w_.running);
    }
    if (w_.autoFinish) {
      body_ = std::thread([this] {
        Clock::SleepFor(std::chrono::milliseconds(3000));
        Finish();
      });
    }
  }
  void Halt() override {}
  void Join() override {
    if (body_.joinable()) body_.join();
  }
  std::int32_t ThreadState() const override { return state_.load(); }
  void SetThreadState(std::int32_t s) override { state_ = s; }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(w_.mu);
      --w_.running;
      w_.finishedOrder.push_back(key_);
    }
    state_ = 2;
  }

 private:
  World& w_;
  ReportKey key_;
  std::atomic<std::int32_t> state_{0};
  std::thread body_;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetScale(0.01);
    env_.EnableLog();
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    sock_ = std::make_shared<platform::Socket>(sv[0]);
    dm_ = sv[1];
    auto& ctx = CServerContext::GetInstance();
    // The reports' client, connected and sending its keep-alive.
    ctx.SetDMSocket(sock_, kClient);
    ASSERT_TRUE(ctx.ClientPacket(DMPacketHeader::Read(BuildBare(CMD_KEEP_ALIVE, {})), false));
    ctx.m_nMaxProcessCnt = 2;
    ctx.m_nClientPortCounter = 0;
    fenv_.uploaderPath = env_.root + "/no-uploader";
    fenv_.workerPath = env_.work + "/tovanwork.exe";
    manager_ = std::make_unique<ServerManager>(
        nullptr,
        [this](std::int32_t port, std::int32_t mobile, std::int32_t report, std::uint16_t index) {
          const ReportKey key{mobile, report, index};
          {
            std::lock_guard<std::mutex> lock(world_.mu);
            world_.created.push_back(key);
            ports_[key] = port;
          }
          auto t = std::make_unique<FakeThread>(world_, key);
          threads_[key] = t.get();
          return t;
        },
        [this](std::int32_t report) {
          ++finishCalls_;
          AfterReportFinish(report, fenv_);
        });
  }
  void TearDown() override {
    manager_.reset();
    auto& ctx = CServerContext::GetInstance();
    ctx.SetDMSocket(nullptr);
    ::close(dm_);
    std::lock_guard<CServerContext> lock(ctx);
    ctx.m_mapModelPath.clear();
    ctx.m_mapAutomationStop.clear();
  }

  void SendReport(ReportKey key) {
    ReportStartSpec spec;
    spec.key = key;
    // What the receive thread notes of each packet.
    CServerContext::GetInstance().NoteReportClient(key.nReportID, key.nMobileID, kClient);
    manager_->DispatchPacket(BuildReportStart(spec));
    manager_->DispatchPacket(BuildDMMessage(key, BuildDMRecord(7, 1, 0)));
    manager_->DispatchPacket(BuildBare(CMD_REPORT_END, key));
  }
  void AutomationStart(std::int32_t report) {
    // As the operate thread records it before the dispatcher sees it.
    CServerContext::GetInstance().SetAutomationStop(0, 1, report);
    CServerContext::GetInstance().NoteReportClient(report, 0, kClient);
    manager_->DispatchPacket(BuildBare(CMD_AUTOMATION_START, {0, report, 0}));
  }
  void AutomationStop(std::int32_t report, std::uint8_t stopReporting) {
    CServerContext::GetInstance().SetAutomationStop(0, stopReporting, report);
    CServerContext::GetInstance().NoteReportClient(report, 0, kClient);
    manager_->DispatchPacket(BuildAutomationStop({0, report, 0}, stopReporting));
  }
  // The client on a new connection, whose first packet names `report` and
  // `mobile`; false when what was held for it could not be sent.
  bool BackAndNames(std::int32_t report, std::int32_t mobile) {
    auto& ctx = CServerContext::GetInstance();
    ctx.SetDMSocket(sock_, kClient);
    return ctx.ClientPacket(DMPacketHeader::Read(BuildBare(CMD_REPORT_END, {mobile, report, 0})),
                            true);
  }
  static constexpr const char* kClient = "127.0.0.1";

  std::vector<DMReply> Replies(std::size_t atLeast = 0) {
    std::vector<DMReply> out;
    Packet p(1046);
    for (int waited = 0;; ++waited) {
      const ssize_t n = ::recv(dm_, p.data(), p.size(), MSG_DONTWAIT | MSG_WAITALL);
      if (n == 1046) {
        out.push_back(ParseReply(p));
        continue;
      }
      if (out.size() >= atLeast || waited > 2000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
  }
  std::size_t Entries() {
    std::lock_guard<CServerContext> lock(CServerContext::GetInstance());
    return manager_->m_vecThread.size();
  }
  std::string Log() { return test::ReadFile(log::GeneralLogPath()); }

  test::TempEnv env_;
  World world_;
  std::map<ReportKey, FakeThread*> threads_;
  std::map<ReportKey, std::int32_t> ports_;
  std::atomic<int> finishCalls_{0};
  FinishEnvironment fenv_;
  std::unique_ptr<ServerManager> manager_;
  std::shared_ptr<platform::Socket> sock_;
  int dm_ = -1;
};

TEST_F(Dispatch, AtMostTheLimitRunInStartOrder) {
  AutomationStart(1);
  for (int r = 1; r <= 5; ++r) SendReport({7, 1, static_cast<std::uint16_t>(r)});
  EXPECT_EQ(Entries(), 5u);
  manager_->PoolPass();
  ASSERT_EQ(world_.created.size(), 2u);
  EXPECT_EQ(world_.created[0].nIndexID, 1);
  EXPECT_EQ(world_.created[1].nIndexID, 2);
  // Packets that waited reach the thread in their order; an Automation Start
  // never does.
  EXPECT_EQ(world_.commands[world_.created[0]],
            (std::vector<std::uint8_t>{CMD_REPORT_START, CMD_DM_MESSAGE, CMD_REPORT_END}));
  // Later packets of a running entry go straight to its thread; FTP info only
  // to the exact key.
  manager_->DispatchPacket(BuildFTPInfo(CMD_FTP_INFO, {7, 1, 1}, {}));
  manager_->DispatchPacket(BuildFTPInfo(CMD_FTP_INFO, {7, 1, 9}, {}));
  EXPECT_EQ(world_.commands[world_.created[0]].back(), CMD_FTP_INFO);
  EXPECT_EQ(world_.commands.count({7, 1, 9}), 0u);

  manager_->PoolPass();
  EXPECT_EQ(world_.created.size(), 2u);
  threads_[world_.created[0]]->Finish();
  manager_->PoolPass();
  ASSERT_EQ(world_.created.size(), 3u);
  EXPECT_EQ(world_.created[2].nIndexID, 3);
  EXPECT_EQ(Entries(), 4u);
  EXPECT_EQ(world_.maxRunning, 2);
  EXPECT_EQ(CServerContext::GetInstance().m_nPoolEntryCount.load(), 4);
  const std::string log = Log();
  EXPECT_NE(log.find("\tReport ID[1]  Mobile ID[7]  Index ID[1] -> TovanThread Finish\n"),
            std::string::npos);
  EXPECT_NE(log.find("\tReport ID[1] : Tovan left\n"), std::string::npos);
  EXPECT_NE(log.find("\tNot yet Running m_vecThread.size() : 4\n"), std::string::npos);
  EXPECT_NE(log.find("\tReport ID[1]  Mobile ID[7]  Index ID[1] -> FindThread[0] "
                     "StopNewThread[0]\n"),
            std::string::npos);
}

TEST_F(Dispatch, LoopbackPortsWrapAfterAThousand) {
  CServerContext::GetInstance().m_nMaxProcessCnt = 10;
  SendReport({1, 1, 0});
  SendReport({1, 2, 0});
  CServerContext::GetInstance().m_nClientPortCounter = 999;
  SendReport({1, 3, 0});
  SendReport({1, 4, 0});
  manager_->PoolPass();
  EXPECT_EQ(ports_[(ReportKey{1, 1, 0})], 3500);
  EXPECT_EQ(ports_[(ReportKey{1, 2, 0})], 3501);
  EXPECT_EQ(ports_[(ReportKey{1, 3, 0})], 4499);
  EXPECT_EQ(ports_[(ReportKey{1, 4, 0})], 3500);
  // Each entry has its empty model-path slot.
  std::lock_guard<CServerContext> lock(CServerContext::GetInstance());
  EXPECT_EQ(CServerContext::GetInstance().m_mapModelPath[1].count(1), 1u);
}

TEST_F(Dispatch, LimitZeroStartsNothing) {
  CServerContext::GetInstance().m_nMaxProcessCnt = 0;
  SendReport({1, 1, 0});
  manager_->PoolPass();
  EXPECT_TRUE(world_.created.empty());
  CServerContext::GetInstance().m_nMaxProcessCnt = 1;
  manager_->PoolPass();
  EXPECT_EQ(world_.created.size(), 1u);
}

TEST_F(Dispatch, StopWithoutReportingCancelsWaitingEntries) {
  AutomationStart(3);
  AutomationStart(4);
  CServerContext::GetInstance().m_nMaxProcessCnt = 1;
  SendReport({1, 3, 1});
  SendReport({1, 3, 2});
  SendReport({1, 4, 1});
  manager_->PoolPass();  // 3/1 runs
  AutomationStop(3, 0);
  EXPECT_EQ(Entries(), 2u);  // 3/2 is gone, 4/1 waits
  SendReport({1, 3, 5});     // refused
  EXPECT_EQ(Entries(), 2u);
  EXPECT_NE(Log().find("\tCancel all ready reports\n"), std::string::npos);
  manager_->PoolPass();
  EXPECT_EQ(finishCalls_.load(), 0);  // 3/1 still runs
  threads_[(ReportKey{1, 3, 1})]->Finish();
  manager_->PoolPass();  // reaps 3/1, starts 4/1
  manager_->PoolPass();  // finishes report 3
  manager_->WaitFinishers();
  EXPECT_EQ(finishCalls_.load(), 1);
  const auto replies = Replies(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(replies[0].header.nReportID, 3);
  EXPECT_EQ(world_.created.size(), 2u);
}

TEST_F(Dispatch, StopWithReportingLetsQueuedEntriesRunFirst) {
  AutomationStart(5);
  CServerContext::GetInstance().m_nMaxProcessCnt = 1;
  SendReport({1, 5, 1});
  SendReport({1, 5, 2});
  AutomationStop(5, 1);
  for (int i = 0; i < 2; ++i) {
    manager_->PoolPass();
    EXPECT_EQ(finishCalls_.load(), 0);
    threads_[world_.created.back()]->Finish();
  }
  manager_->PoolPass();  // reaps the second
  manager_->PoolPass();
  manager_->WaitFinishers();
  EXPECT_EQ(finishCalls_.load(), 1);
  EXPECT_EQ(world_.created.size(), 2u);
  EXPECT_EQ(Replies(1).size(), 1u);
}

TEST_F(Dispatch, StopForAnUnknownReportFinishesOnTheNextPass) {
  AutomationStop(77, 1);
  manager_->PoolPass();
  manager_->WaitFinishers();
  const auto replies = Replies(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(replies[0].header.nReportID, 77);
  EXPECT_EQ(CServerContext::GetInstance().m_mapAutomationStop.count(77), 0u);
  EXPECT_NE(Log().find("\tAutomationStop After Finish : ReportID 77\n"), std::string::npos);
}

// A stop for no report (-1) is skipped and said once; a report whose worker
// still runs holds back no stopped report behind it, whatever their ids.
TEST_F(Dispatch, EveryStoppedReportWithoutWorkersFinishes) {
  AutomationStart(3);
  AutomationStart(4);
  SendReport({1, 3, 0});
  SendReport({1, 4, 0});
  manager_->PoolPass();  // both run
  AutomationStop(-1, 1);
  AutomationStop(3, 1);
  AutomationStop(4, 1);
  AutomationStop(9, 1);  // no worker at all
  threads_[(ReportKey{1, 4, 0})]->Finish();
  manager_->PoolPass();  // reaps 4
  manager_->PoolPass();
  manager_->WaitFinishers();
  std::set<std::int32_t> answered;
  for (const auto& r : Replies(2)) {
    if (r.header.Command == CMD_AUTOMATION_STOP) answered.insert(r.header.nReportID);
  }
  EXPECT_EQ(answered, (std::set<std::int32_t>{4, 9}));  // 3 still runs
  threads_[(ReportKey{1, 3, 0})]->Finish();
  manager_->PoolPass();
  manager_->PoolPass();
  manager_->WaitFinishers();
  const auto late = Replies(1);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].header.nReportID, 3);
  EXPECT_EQ(finishCalls_.load(), 3);
  const std::string log = Log();
  const std::string skipped = "\tAutomationStop for ReportID -1 skipped: no such report\n";
  ASSERT_NE(log.find(skipped), std::string::npos) << log;
  EXPECT_EQ(log.find(skipped, log.find(skipped) + 1), std::string::npos);
  EXPECT_EQ(CServerContext::GetInstance().m_mapAutomationStop.count(-1), 0u);
}

// Every id is an ordinary report id when the server holds a report of that
// number: -1, 0 and the ends of the range are finished as any other. Only a
// stop for -1 that names nothing held is skipped.
TEST_F(Dispatch, ReportsAtTheEdgesOfTheIdRangeAreFinished) {
  const std::int32_t ids[] = {-1, 0, 2147483647, -2147483647 - 1, 1};
  for (const std::int32_t id : ids) {
    SCOPED_TRACE(id);
    const ReportKey key{1, id, 0};
    {
      // As the operate thread records an Automation Start.
      std::lock_guard<CServerContext> lock(CServerContext::GetInstance());
      CServerContext::GetInstance().m_mapModelPath[id];
    }
    AutomationStart(id);
    SendReport(key);
    manager_->PoolPass();  // runs
    AutomationStop(id, 1);
    manager_->PoolPass();
    EXPECT_EQ(finishCalls_.load(), 0) << "finished while its worker runs";
    threads_[key]->Finish();
    manager_->PoolPass();  // reaps
    manager_->PoolPass();  // finishes
    manager_->WaitFinishers();
    const auto replies = Replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].header.Command, CMD_AUTOMATION_STOP);
    EXPECT_EQ(replies[0].header.nReportID, id);
    EXPECT_EQ(finishCalls_.exchange(0), 1);
    EXPECT_EQ(CServerContext::GetInstance().m_mapAutomationStop.count(id), 0u);
  }
  EXPECT_EQ(Log().find("skipped: no such report"), std::string::npos);
  // A stop for -1 with nothing held is still skipped.
  AutomationStop(-1, 1);
  manager_->PoolPass();
  manager_->WaitFinishers();
  EXPECT_EQ(finishCalls_.load(), 0);
  EXPECT_NE(Log().find("\tAutomationStop for ReportID -1 skipped: no such report\n"),
            std::string::npos);
}

// The runs a core restart cuts get status 8 and then their report's final
// reply on the next connection, each report once; a stop that came for such
// a report is not finished again after the restart.
TEST_F(Dispatch, ReportsCutByACoreRestartGetTheirFinalReply) {
  auto& ctx = CServerContext::GetInstance();
  AutomationStart(5);
  AutomationStart(6);
  SendReport({1, 5, 0});
  SendReport({2, 5, 0});
  SendReport({1, 6, 0});  // waits: two run at once
  manager_->PoolPass();
  AutomationStop(5, 1);
  ctx.m_bKeepAliveRestart = true;
  manager_->ShutdownPool();
  ctx.m_bKeepAliveRestart = false;
  EXPECT_TRUE(Replies().empty()) << "held for the next connection";
  // Held until their client names them: another report and another phone
  // take none, the phone both reports ran on takes all, in order.
  EXPECT_TRUE(BackAndNames(7, 3));
  EXPECT_TRUE(Replies().empty()) << "given to a client of other reports";
  EXPECT_TRUE(BackAndNames(7, 1));
  const auto replies = Replies(5);
  std::vector<std::tuple<int, int, int, int>> got;  // command, report, mobile, status
  for (const auto& r : replies) {
    got.emplace_back(r.header.Command, r.header.nReportID, r.header.nMobileID, r.nStatus);
  }
  const std::vector<std::tuple<int, int, int, int>> want = {{CMD_STATUS, 5, 1, 8},
                                                            {CMD_STATUS, 5, 2, 8},
                                                            {CMD_AUTOMATION_STOP, 5, 0, 0},
                                                            {CMD_STATUS, 6, 1, 8},
                                                            {CMD_AUTOMATION_STOP, 6, 0, 0}};
  EXPECT_EQ(got, want);
  // After the restart nothing answers report 5 a second time.
  manager_->PoolPass();
  manager_->WaitFinishers();
  EXPECT_EQ(finishCalls_.load(), 0);
  EXPECT_TRUE(Replies().empty());
}

// A report a core restart cut is finished once, whatever its id: what its
// client sends for it afterwards (an Automation Start and Stop, a stop
// alone) finds nothing held and is not finished again. A Report Start under
// the id begins a new report, which gets its own final reply, after the cut
// one's.
TEST_F(Dispatch, ReportCutByACoreRestartIsFinishedOnce) {
  auto& ctx = CServerContext::GetInstance();
  const std::int32_t ids[] = {5, -1, 0, 2147483647, -2147483647 - 1};
  auto commands = [](const std::vector<DMReply>& replies) {
    std::vector<std::pair<int, int>> got;  // command, status
    for (const auto& r : replies) got.emplace_back(r.header.Command, r.nStatus);
    return got;
  };
  for (const std::int32_t id : ids) {
    SCOPED_TRACE(id);
    const ReportKey key{1, id, 0};
    AutomationStart(id);
    SendReport(key);
    manager_->PoolPass();  // runs
    ctx.m_bKeepAliveRestart = true;
    manager_->ShutdownPool();
    ctx.m_bKeepAliveRestart = false;
    {
      // What the core's start after the restart does.
      std::lock_guard<CServerContext> lock(ctx);
      ctx.m_mapModelPath.clear();
    }
    EXPECT_TRUE(BackAndNames(id, 0));
    EXPECT_EQ(commands(Replies(2)),
              (std::vector<std::pair<int, int>>{{CMD_STATUS, 8}, {CMD_AUTOMATION_STOP, 0}}));

    // The client goes on with the report that is over.
    for (int round = 0; round < 2; ++round) {
      if (round == 0) {
        {
          std::lock_guard<CServerContext> lock(ctx);
          ctx.m_mapModelPath[id];  // as the operate thread records an Automation Start
        }
        AutomationStart(id);
      }
      AutomationStop(id, 1);
      manager_->PoolPass();
      manager_->PoolPass();
      manager_->WaitFinishers();
      EXPECT_EQ(finishCalls_.load(), 0) << "finished twice";
      EXPECT_TRUE(Replies().empty());
      std::lock_guard<CServerContext> lock(ctx);
      EXPECT_EQ(ctx.m_mapAutomationStop.count(id), 0u);
      EXPECT_EQ(ctx.m_mapModelPath.count(id), 0u);
    }

    // A new report under the id.
    {
      std::lock_guard<CServerContext> lock(ctx);
      ctx.NewReportStarted(id);  // as the operate thread does on its Report Start
      ctx.m_mapModelPath[id];
    }
    AutomationStart(id);
    SendReport(key);
    manager_->PoolPass();
    AutomationStop(id, 1);
    threads_[key]->Finish();
    manager_->PoolPass();  // reaps
    manager_->PoolPass();  // finishes
    manager_->WaitFinishers();
    EXPECT_EQ(finishCalls_.exchange(0), 1);
    EXPECT_EQ(commands(Replies(1)), (std::vector<std::pair<int, int>>{{CMD_AUTOMATION_STOP, 0}}));
  }
  EXPECT_NE(Log().find("\tAutomationStop for ReportID 5 skipped: its report was ended by the core "
                       "restart and has had its final reply\n"),
            std::string::npos);
}

TEST_F(Dispatch, SlowFinishingHoldsUpNoOtherReport) {
  std::atomic<bool> release{false};
  manager_ = std::make_unique<ServerManager>(
      nullptr,
      [this](std::int32_t, std::int32_t mobile, std::int32_t report, std::uint16_t index) {
        auto t = std::make_unique<FakeThread>(world_, ReportKey{mobile, report, index});
        world_.created.push_back({mobile, report, index});
        return t;
      },
      [&](std::int32_t) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
  AutomationStop(8, 1);
  manager_->PoolPass();  // report 8's finishing hangs on its own thread
  SendReport({1, 9, 0});
  manager_->PoolPass();
  EXPECT_EQ(world_.created.size(), 1u);
  manager_->PoolPass();  // the hanging report is not finished a second time
  release = true;
  manager_->WaitFinishers();
}

TEST_F(Dispatch, CoreRunsReportsEndToEndAndStops) {
  world_.autoFinish = true;
  auto& ctx = CServerContext::GetInstance();
  ctx.m_bServerRun = true;
  std::thread core([this] { manager_->Start(); });
  for (int r = 1; r <= 5; ++r) {
    AutomationStart(r);
    ReportStartSpec spec;
    spec.key = {1, r, 0};
    std::lock_guard<CServerContext> lock(ctx);
    manager_->m_queueSend.push_back(BuildReportStart(spec));
    manager_->m_queueSend.push_back(BuildBare(CMD_REPORT_END, spec.key));
    manager_->m_queueSend.push_back(BuildAutomationStop({0, r, 0}, 1));
  }
  const auto replies = Replies(5);
  ctx.m_bServerRun = false;
  manager_->SignalStop();
  core.join();
  ASSERT_EQ(replies.size(), 5u);
  std::set<std::int32_t> reports;
  for (const auto& r : replies) {
    EXPECT_EQ(r.header.Command, CMD_AUTOMATION_STOP);
    reports.insert(r.header.nReportID);
  }
  EXPECT_EQ(reports, (std::set<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(world_.maxRunning, 2);
  EXPECT_EQ(world_.finishedOrder.size(), 5u);
  for (std::size_t i = 0; i < world_.created.size(); ++i) {
    EXPECT_EQ(world_.created[i].nReportID, static_cast<std::int32_t>(i + 1));
  }
}

// The window's Stop clears the run flag and signals the stop event; the
// server thread may not have begun Start yet, or may be inside it before its
// wait. The hook holds Start at each stage until the Stop has been queued.
TEST_F(Dispatch, StopBeforeStartHasBegunEndsTheCore) {
  using Stage = ServerManager::StartStage;
  auto& ctx = CServerContext::GetInstance();
  for (const Stage held : {Stage::Entered, Stage::Cleared}) {
    SCOPED_TRACE(static_cast<int>(held));
    ctx.m_bServerRun = true;
    std::mutex mu;
    std::condition_variable cv;
    bool stopQueued = false;
    manager_->SetStartHook([&](Stage at) {
      if (at != held) return;
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return stopQueued; });
    });
    std::thread core([this] { manager_->Start(); });
    ctx.m_bServerRun = false;
    manager_->SignalStop();
    {
      std::lock_guard<std::mutex> lock(mu);
      stopQueued = true;
    }
    cv.notify_all();
    core.join();  // a lost Stop hangs here
  }
  // Before Start was even called.
  manager_->SetStartHook({});
  ctx.m_bServerRun = false;
  manager_->SignalStop();
  manager_->Start();
}

// A keep-alive restart signals the stop event after the core has ended; the
// next run must not end on it.
TEST_F(Dispatch, StopEventOfTheRunBeforeDoesNotEndTheNextRun) {
  auto& ctx = CServerContext::GetInstance();
  ctx.m_bServerRun = true;
  manager_->SignalStop();
  std::atomic<bool> ended{false};
  std::thread core([&] {
    manager_->Start();
    ended = true;
  });
  Clock::SleepFor(std::chrono::milliseconds(3000));
  EXPECT_FALSE(ended.load());
  ctx.m_bServerRun = false;
  manager_->SignalStop();
  core.join();
}

TEST_F(Dispatch, KeepAliveLossEndsTheCoreAfterThreeExits) {
  auto& ctx = CServerContext::GetInstance();
  ctx.m_bServerRun = true;
  ctx.m_bKeepAliveRestart = false;
  std::thread core([this] { manager_->Start(); });
  {
    std::lock_guard<CServerContext> lock(ctx);
    ReportStartSpec spec;
    spec.key = {1, 1, 0};
    manager_->m_queueSend.push_back(BuildReportStart(spec));
  }
  test::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(world_.mu);
        return !world_.created.empty();
      },
      std::chrono::milliseconds(1));
  ctx.m_bKeepAliveRestart = true;
  ctx.m_bServerRun = false;
  core.join();  // returns without a stop signal from outside
  ctx.m_bKeepAliveRestart = false;
  EXPECT_EQ(manager_->m_nKeepAliveExits.load(), 0);
  EXPECT_EQ(Entries(), 0u);
  const std::string log = Log();
  for (const char* line :
       {"\tExit by KeepAlive 1\n", "\tExit by KeepAlive 2\n", "\tExit by KeepAlive 3\n",
        "\tReport ID[1]  Mobile ID[1]  Index ID[0] -> Run TovanThread - "
        "Onshutdown\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace server
