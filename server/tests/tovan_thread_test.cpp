/*
 * Runs CTovanThread against started worker processes and checks which statuses reach DM, what the
 * log says and which model path is stored. The fixture plays DM with a client joined to the server
 * over a loopback socket, and steers the worker by a script passed in the environment. RunReport
 * queues the packets, starts the thread and waits for its end; the tests then drain DM's replies
 * and read the worker's journal. The server context, clock scale and environment are process-wide,
 * so SetUp sets what a run needs before each fixture test.
 */
#include "core/tovan_thread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "app/log.h"
#include "core/workers.h"
#include "dmclient/dmclient.h"
#include "platform/clock.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WorkerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server's 50 s for a worker to connect last 10 s, so that a worker
    // started on a loaded machine is always in time; the workers themselves
    // run fast. Tests that wait for idle limits speed the server up once the
    // worker is connected.
    platform::Clock::SetScale(0.2);
    ::setenv("TOVAN_TIME_SCALE", "0.01", 1);
    fs::create_symlink(TOVANWORK_PATH, env_.work + "/tovanwork.exe");
    env_.EnableLog();
    journal_ = env_.root + "/journal";
    ::setenv("TOVANWORK_JOURNAL", journal_.c_str(), 1);
    ::unsetenv("TOVANWORK_SCRIPT");
    auto& ctx = CServerContext::GetInstance();
    ctx.m_bServerRun = true;
    // Port 0 lets the system pick a free port. Connecting before Accept on this one thread does
    // not block, because the system completes the connection from the listen queue.
    platform::Socket listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    ASSERT_TRUE(dm_.Connect("127.0.0.1", listener.LocalPort()));
    ctx.SetDMSocket(std::make_shared<platform::Socket>(listener.Accept()));
  }
  void TearDown() override {
    KillWorkerProcesses();
    // The context outlives the fixture, so it must not keep this test's socket.
    CServerContext::GetInstance().SetDMSocket(nullptr);
  }

  // Runs a thread for report (1, 5, 2) with `packets` and the worker `script`.
  void RunReport(const std::string& script, const std::vector<Packet>& packets,
                 bool fastOnceConnected = false) {
    // An empty script leaves the variable as SetUp left it, unset, and the worker then follows its
    // own default run.
    if (!script.empty()) ::setenv("TOVANWORK_SCRIPT", script.c_str(), 1);
    thread_ = std::make_unique<CTovanThread>(0, 1, 5, 2);
    // Queued before Resume, so the packets are there in this order when the worker connects.
    for (const auto& p : packets) thread_->OnPushBuffer(p);
    thread_->Resume();
    // At scale 0.01 the 50 s to connect would last only half a second, so the clock speeds up only
    // after the log shows the thread at its receive step. This needs the log enabled; without that
    // line the wait ends after 60 real seconds.
    if (fastOnceConnected) {
      const auto until = std::chrono::steady_clock::now() + 60s;
      while (test::ReadFile(log::GeneralLogPath()).find("Run TovanThread - CheckRecv") ==
                 std::string::npos &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
      platform::Clock::SetScale(0.01);
    }
    thread_->Join();
    EXPECT_EQ(thread_->m_nThreadState, 2);
  }
  // Reads until no reply comes for 300 ms. Replies are used up, so a second call after another run
  // returns only that run's statuses.
  std::vector<DMReply> Replies() {
    std::vector<DMReply> out;
    while (auto r = dm_.ReadReply(300ms)) out.push_back(*r);
    return out;
  }
  static std::vector<int> Statuses(const std::vector<DMReply>& rs) {
    std::vector<int> s;
    for (const auto& r : rs) s.push_back(r.nStatus);
    return s;
  }
  std::vector<std::string> JournalLines() {
    std::vector<std::string> lines;
    std::stringstream ss(test::ReadFile(journal_));
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    return lines;
  }
  int Starts() {
    int n = 0;
    // rfind with position 0 is a prefix test; each match adds 1.
    for (const auto& l : JournalLines()) n += l.rfind("start ", 0) == 0;
    return n;
  }
  // The server's log and the worker's journal, shown when a check fails.
  std::string Diag() {
    return "\n--- log\n" + test::ReadFile(log::GeneralLogPath()) + "--- journal\n" +
           test::ReadFile(journal_);
  }
  std::string ModelPath() {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    auto& m = ctx.m_mapModelPath[5];
    return m.empty() ? "<none>" : m.begin()->second;
  }
  void AddModelSlot() {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    ctx.m_mapModelPath[5].emplace(1, "");
  }

  // Mobile, report and index; these must match the ids RunReport gives the thread and the 5 and 1
  // used for the model slot.
  const ReportKey key_{1, 5, 2};
  // Declared before dm_ and thread_, so it is destroyed after them and the folders last as long as
  // the thread.
  test::TempEnv env_;
  std::string journal_;
  dmclient::Client dm_;
  std::unique_ptr<CTovanThread> thread_;
};

TEST(WorkerCommand, Line) {
  // The separators are mixed, tabs up to the port and spaces around the later switches; splitting
  // must accept both.
  const std::string line = CTovanThread::WorkerCommandLine(1, 3500, 5, 0);
  EXPECT_EQ(line, "NULL\t-ID\t1\t-Port\t3500 -Report\t5 -Index\t0");
  EXPECT_EQ(CTovanThread::CommandLineWords(line),
            (std::vector<std::string>{"NULL", "-ID", "1", "-Port", "3500", "-Report", "5", "-Index",
                                      "0"}));
}

TEST_F(WorkerThread, NormalRunRelaysAndStoresTheModelPath) {
  AddModelSlot();
  ReportStartSpec s;
  s.key = key_;
  s.path = "t.drm";
  RunReport("", {BuildReportStart(s), BuildDMMessage(key_, BuildDMRecord(19, 1, 0, "x")),
                 BuildBare(CMD_REPORT_END, key_)});
  const auto replies = Replies();
  EXPECT_EQ(Statuses(replies), (std::vector<int>{6, 15})) << Diag();
  for (const auto& r : replies) {
    EXPECT_EQ(r.header.Command, 0x01);
    EXPECT_EQ(r.header.nMobileID, 1);
    EXPECT_EQ(r.header.nReportID, 5);
    EXPECT_EQ(r.header.nIndexID, 2);
    // The final status carries the model path as its text; DM gets it empty, and the path goes to
    // the slot checked below.
    EXPECT_EQ(r.szMessage, "");
  }
  EXPECT_EQ(ModelPath(), "model-R5");
  const auto lines = JournalLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(0, 31), "start mobile=1 report=5 index=2");
  EXPECT_EQ(lines[1].substr(0, 9), "recv 0x11");
  EXPECT_EQ(lines[2].substr(0, 9), "recv 0x13");
  EXPECT_EQ(lines[3].substr(0, 9), "recv 0x12");
  EXPECT_EQ(lines[4], "recv 0x1 len=31 status=15 text=");  // the echo, text cleared
  EXPECT_EQ(lines[5], "exit 0");
}

TEST_F(WorkerThread, StatusesRelayedExceptKeepAlive) {
  RunReport("connect;sleep 100000;hello;status 99;status 10 note for dm;status 4;status 7;close",
            {});
  const auto replies = Replies();
  EXPECT_EQ(Statuses(replies), (std::vector<int>{10, 4, 7})) << Diag();
  // Stops here on a wrong count, since the lines below index into the replies.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].szMessage, "note for dm");
  EXPECT_EQ(replies[1].szMessage, "");
  EXPECT_EQ(Starts(), 1);  // a closed connection ends the run; DM is not told
}

TEST_F(WorkerThread, BrokenConnectionGivesTheFailureStatus) {
  AddModelSlot();
  // The pause lets the server read the status first, as a reset can discard data not yet read. The
  // last status decides the failure code: 6 gives 8, and 9 gives 11 in the second run.
  RunReport("connect;sleep 100000;hello;status 6;sleep 500;reset", {});
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{6, 8})) << Diag();
  EXPECT_EQ(ModelPath(), "ERROR");
  RunReport("connect;sleep 100000;hello;status 9;sleep 500;reset", {});
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{9, 11})) << Diag();
}

TEST_F(WorkerThread, WrongFirstPacketThreeTries) {
  RunReport("connect;hello 0x11;hang", {});
  // No 2 appears here, unlike for a worker that never connects: each worker did connect, and its
  // try fails with 8 alone.
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{8, 8, 8})) << Diag();
  EXPECT_EQ(Starts(), 3);
}

TEST_F(WorkerThread, WorkerThatNeverConnects) {
  platform::Clock::SetScale(0.01);  // nothing has to connect here
  RunReport("hang", {});
  // Each of the three tries reports 2 and then 8.
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{2, 8, 2, 8, 2, 8})) << Diag();
  EXPECT_EQ(Starts(), 3);
}

TEST_F(WorkerThread, IdleAfterReportStartKillsTheWorker) {
  ReportStartSpec s;
  s.key = key_;
  // The worker takes the Report Start before it hangs, so the idle limit after that message is the
  // one that ends it.
  RunReport("connect;hello;recv 1;hang", {BuildReportStart(s)}, true);
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{8})) << Diag();
  const pid_t pid = thread_->m_ChildPID;
  EXPECT_EQ(WorkerProcesses().Find(pid), nullptr);
  // Signal 0 only asks whether the process exists. An ended child not yet reaped would still be
  // found, so this also checks that the server collected it.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find("Timeout(After Report Start Msg)"),
            std::string::npos);
}

TEST_F(WorkerThread, KeepAliveKeepsASilentWorker) {
  ReportStartSpec s;
  s.key = key_;
  // The 99 between the two silences must restart the idle limit for the worker to live long enough
  // to send 2; DM never sees the 99.
  RunReport("connect;hello;recv 1;sleep 160000;status 99;sleep 160000;status 2;recv 1",
            {BuildReportStart(s)}, true);
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{2})) << Diag();
}

TEST_F(WorkerThread, OnlyTheStartedWorkerMayConnect) {
  ::setenv("TOVANWORK_SCRIPT", "sleep 4000;connect;sleep 100000;hello;status 2;recv 1", 1);
  // Built by hand because RunReport returns only after the thread has ended, and this test must
  // connect while it still waits for its worker.
  thread_ = std::make_unique<CTovanThread>(0, 1, 5, 2);
  thread_->Resume();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (thread_->m_nListenPort == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  dmclient::Client other;
  ASSERT_TRUE(other.Connect("127.0.0.1", thread_->m_nListenPort));
  // A well-formed status with the report's own key, so the refusal rests on which process connects
  // and not on what it sends.
  other.Send(BuildBare(CMD_STATUS, key_));
  EXPECT_TRUE(other.WaitClosed(10s));
  thread_->Join();
  EXPECT_EQ(Statuses(Replies()), (std::vector<int>{2})) << Diag();
  EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find("refused a connection from process"),
            std::string::npos);
}

}  // namespace
}  // namespace server
