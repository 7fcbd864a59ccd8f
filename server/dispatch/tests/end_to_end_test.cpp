// The whole server core over loopback: the collection-client tool speaks to
// the accept loop, the pool runs the stand-in worker, the finishing step runs
// the stand-in uploader.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "core_fixture.h"
#include "server/worker/worker_process.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

class EndToEnd : public test::CoreFixture {
 protected:
  void SetUp() override {
    PrepareCore(0.05, 10000, 2);
    ftpRoot_ = env_.root + "/ftp";
    Knob("LOGFERRY_FTP_ROOT", ftpRoot_);
  }

  void SendReport(ReportKey key) {
    ReportStartSpec spec;
    spec.key = key;
    spec.path = "D:\\logs\\t" + std::to_string(key.nReportID) + ".drm";
    ASSERT_TRUE(Send(BuildReportStart(spec)));
    ASSERT_TRUE(Send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "log"))));
    ASSERT_TRUE(Send(BuildBare(CMD_REPORT_END, key)));
  }

  // Replies until `finals` final replies have come (or a long wait passed).
  std::vector<DMReply> ReadUntilFinals(std::size_t finals) {
    std::vector<DMReply> out;
    std::size_t seen = 0;
    while (seen < finals) {
      auto r = client_.ReadReply(test::kWaitLimit);
      if (!r) break;
      if (r->header.Command == CMD_AUTOMATION_STOP) ++seen;
      out.push_back(*r);
    }
    return out;
  }

  static std::chrono::milliseconds Real(Clock::Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Real(d));
  }

  // Hands the report over on the fixture's connection; once its busy worker
  // runs, that connection ends and another one lets its keep-alive lapse, so
  // that the core restarts as the server thread restarts it. `back` is then
  // connected to the new core; `before` runs first, with the new port.
  void CutByACoreRestart(ReportKey key, dmclient::Client& back,
                         const std::function<void(int)>& before = {}) {
    SendReport(key);
    test::WaitUntil(
        [&] { return test::ReadFile(journal_).find(" connected") != std::string::npos; });
    ASSERT_NE(test::ReadFile(journal_).find(" connected"), std::string::npos);
    StopClient();

    dmclient::Client late;
    ASSERT_TRUE(late.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
    // Its packets count from when the server takes the connection up.
    auto receiving = [] {
      const std::string log = test::ReadFile(log::GeneralLogPath());
      const std::string line = "\tRun ServerManager - Receive from DM\n";
      return log.find(line) != log.rfind(line);
    };
    test::WaitUntil(receiving);
    ASSERT_TRUE(receiving());
    ASSERT_TRUE(late.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    Clock::SleepFor(25s);
    ASSERT_TRUE(late.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    auto& ctx = CServerContext::GetInstance();
    test::WaitUntil([&] { return !ctx.m_bServerRun.load(); });
    ASSERT_FALSE(ctx.m_bServerRun.load()) << "the late keep-alive did not stop the core";
    core_.join();  // the core ends after the lapse
    late.Close();

    KillWorkerProcesses();
    ctx.m_bServerRun = true;
    ctx.m_bKeepAliveRestart = false;
    core_ = std::thread([this] { manager_->Start(); });
    test::WaitUntil([this] { return receiver_->Receive().ListeningPort() != 0; });
    if (before) before(receiver_->Receive().ListeningPort());
    ASSERT_TRUE(back.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
  }

  std::string ftpRoot_;
};

TEST_F(EndToEnd, FiveReportsTwoAtATime) {
  Knob("TOVANWORK_STATUSES", "6,10:half way,15");
  // Each worker stays a while, so that two run side by side.
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_BUSY_S", "3");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  for (int r = 1; r <= 5; ++r) {
    ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, r, 0})));
    SendReport({3, r, 1});
    ASSERT_TRUE(Send(BuildAutomationStop({0, r, 0}, 1)));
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
  EXPECT_LE(WorkerProcesses().first, 2);
}

TEST_F(EndToEnd, ReportUploadsItsFilesAndCleansUp) {
  Knob("TOVANWORK_MODEL_DIR", "Model/R9");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{4, 9, 2};
  ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, 9, 0})));
  FTPInfoSpec ftp;
  ftp.upload = true;
  ftp.ip = "127.0.0.1";
  ftp.id = "user";
  ftp.password = "pw-not-for-logs";
  ftp.uploadPath = "drop";
  ASSERT_TRUE(Send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
  SendReport(key);
  ASSERT_TRUE(Send(BuildAutomationStop({0, 9, 0}, 1)));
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
  test::WaitUntil([&] { return !fs::exists(env_.work + "/TEMP/velkParsing_R9.xml"); });
  EXPECT_FALSE(fs::exists(env_.work + "/TEMP/velkParsing_R9.xml"));
  EXPECT_TRUE(fs::exists(env_.work + "/TEMP/t9.drm"));
}

// A worker names a model folder, and the client a log file, with an escape
// sequence, BEL, bytes of no UTF-8 and a C1 control in them; the report is
// not uploaded (the upload settings cannot carry such a folder) and its model
// folder is kept. No line of the log holds them raw, and the Korean in the
// folder's name stays readable.
TEST_F(EndToEnd, OutsideTextReachesTheLogEscaped) {
  Knob("TOVANWORK_MODEL_DIR", "Model/R%R \x1B[31m\a\xFF\xC0\xC2\x85 한");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{4, 9, 2};
  ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, 9, 0})));
  FTPInfoSpec ftp;
  ftp.upload = true;
  ftp.ip = "127.0.0.1";
  ftp.id = "user";
  ftp.uploadPath = "drop";
  ASSERT_TRUE(Send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
  ReportStartSpec spec;
  spec.key = key;
  spec.path = "D:\\logs\\t\x9B\xFE.drm";
  ASSERT_TRUE(Send(BuildReportStart(spec)));
  ASSERT_TRUE(Send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "log"))));
  ASSERT_TRUE(Send(BuildBare(CMD_REPORT_END, key)));
  ASSERT_TRUE(Send(BuildAutomationStop({0, 9, 0}, 1)));
  const auto replies = ReadUntilFinals(1);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[2].header.Command, CMD_STATUS);  // the upload's reply
  EXPECT_EQ(replies[2].szMessage, "ERROR");
  EXPECT_TRUE(fs::exists(env_.work + "/Model/R9 \x1B[31m\a\xFF\xC0\xC2\x85 한"));

  const std::string log = test::ReadFile(log::GeneralLogPath());
  EXPECT_EQ(test::RawByteInLog(log), "");
  const std::string folder = env_.work + "/Model/R9 \\x1B[31m\\x07\\xFF\\xC0\\xC2\\x85 한";
  EXPECT_NE(log.find("\tModel folder kept, its report was not uploaded : " + folder + "\n"),
            std::string::npos);
  EXPECT_NE(log.find("\\x9B\\xFE.drm"), std::string::npos);
}

// A report handed over on one connection; another connection lets its
// keep-alive lapse, and the core restarts, ending the report's busy worker.
// The report is not left unanswered: its client, back on a later connection
// and only waiting (it sends keep-alives), gets status 8 with the reason,
// then the report's final reply. A connection that opens and closes at once,
// and another client (another phone) taken up before, get none of them and
// use none of them up, not even once the other client sends a keep-alive.
TEST_F(EndToEnd, ReportEndedByACoreRestartIsToldToItsOwnClient) {
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{1, 5, 0};
  dmclient::Client back;
  ASSERT_NO_FATAL_FAILURE(CutByACoreRestart(key, back, [](int port) {
    dmclient::Client probe;  // a port check
    ASSERT_TRUE(probe.Connect("127.0.0.1", port));
    probe.Close();
    dmclient::Client other;
    ASSERT_TRUE(other.Connect("127.0.0.1", port));
    ReportStartSpec spec;
    spec.key = {70, 7, 0};
    spec.path = "D:\\logs\\other.drm";
    ASSERT_TRUE(other.Send(BuildReportStart(spec)));
    ASSERT_TRUE(other.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    const auto got = other.ReadReply(std::chrono::milliseconds(1500));
    EXPECT_FALSE(got) << "another client got report " << got->header.nReportID << "'s reply";
    other.Close();
  }));
  EXPECT_FALSE(back.ReadReply(std::chrono::milliseconds(500))) << "before it sent anything";
  // The client waits: keep-alives only, well inside the limit.
  ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
  const auto reply = back.ReadReply(Real(10s));
  ASSERT_TRUE(reply) << "the report was never answered";
  EXPECT_EQ(reply->header.Command, CMD_STATUS);
  EXPECT_EQ(reply->header.Key(), key);
  EXPECT_EQ(reply->nStatus, 8);
  EXPECT_NE(reply->szMessage.find("restarted after a late keep-alive"), std::string::npos)
      << reply->szMessage;
  // Then the report's final reply, as after any other failure.
  ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
  const auto final = back.ReadReply(Real(10s));
  ASSERT_TRUE(final) << "no final reply after the 8";
  EXPECT_EQ(final->header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(final->header.nReportID, key.nReportID);
  ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
  EXPECT_FALSE(back.ReadReply(std::chrono::milliseconds(500))) << "told once";
  EXPECT_EQ(CServerContext::GetInstance().HeldReplyCount(), 0u);
  back.Close();
}

// A report whose client lost its connection after the report's stop is
// finished while no client is connected; its replies (the worker's
// statuses, the final reply) are held and given to the client when it is
// back and names the report's phone, in their order.
TEST_F(EndToEnd, ReportFinishedWhileItsClientIsAwayIsAnsweredWhenItIsBack) {
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  Knob("TOVANWORK_BUSY_S", "3");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{3, 12, 0};
  ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, 12, 0})));
  SendReport(key);
  ASSERT_TRUE(Send(BuildAutomationStop({0, 12, 0}, 1)));
  auto said = [](const std::string& text) {
    return test::ReadFile(log::GeneralLogPath()).find(text) != std::string::npos;
  };
  test::WaitUntil([&] { return said("********** Automation End **********"); });
  StopClient();  // the link breaks while the worker is busy
  test::WaitUntil([&] { return said("\tsendToDM( nReportID, 0x18, 0, 0 )\n"); });
  ASSERT_TRUE(said("\tsendToDM( nReportID, 0x18, 0, 0 )\n")) << "the report was not finished";

  dmclient::Client back;
  ASSERT_TRUE(back.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
  ReportStartSpec next;
  next.key = {3, 13, 0};
  next.path = "D:\\logs\\next.drm";
  ASSERT_TRUE(back.Send(BuildReportStart(next)));
  std::vector<std::tuple<int, int, int>> got;  // command, report, status
  while (auto r = back.ReadReply(Real(20s))) {
    got.emplace_back(r->header.Command, r->header.nReportID, r->nStatus);
    if (r->header.Command == CMD_AUTOMATION_STOP) break;
  }
  const std::vector<std::tuple<int, int, int>> want = {
      {CMD_STATUS, 12, 6}, {CMD_STATUS, 12, 15}, {CMD_AUTOMATION_STOP, 12, 0}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(back.ReadReply(std::chrono::milliseconds(500))) << "told once";
  back.Close();
}

// The client of a report the restart cut goes on with it on the next
// connection, before it has read anything: the report's end, an Automation
// Start and Stop. The cut report's replies come first and its final reply
// once; the end is answered as one of no report held. A Report Start under
// the id then begins a new report, whose stop has its own final reply.
TEST_F(EndToEnd, ReportCutByACoreRestartIsFinishedOnce) {
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{1, 5, 0};
  dmclient::Client back;
  ASSERT_NO_FATAL_FAILURE(CutByACoreRestart(key, back));
  ASSERT_TRUE(back.Send(BuildBare(CMD_REPORT_END, key)));
  ASSERT_TRUE(back.Send(BuildBare(CMD_AUTOMATION_START, {0, 5, 0})));
  ASSERT_TRUE(back.Send(BuildAutomationStop({0, 5, 0}, 1)));
  std::vector<std::tuple<int, int, int>> got;  // command, mobile, status
  auto read = [&](std::chrono::milliseconds wait) {
    auto r = back.ReadReply(wait);
    if (r) {
      got.emplace_back(r->header.Command, r->header.nMobileID, r->nStatus);
      if (got.size() == 3) {
        EXPECT_NE(r->szMessage.find("No Report Start"), std::string::npos) << r->szMessage;
      }
    }
    return r.has_value();
  };
  // The connection has to stay busy (a silent one is closed), so the pool's
  // decision on the stop is taken from the log, not from a long silence.
  auto decided = [] {
    return test::ReadFile(log::GeneralLogPath()).find("AutomationStop for ReportID 5 skipped") !=
           std::string::npos;
  };
  const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
  while (std::chrono::steady_clock::now() < until && got.size() <= 3 &&
         !(got.size() == 3 && decided())) {
    read(std::chrono::milliseconds(50));
  }
  while (read(std::chrono::milliseconds(100))) {
  }
  const std::vector<std::tuple<int, int, int>> want = {
      {CMD_STATUS, 1, 8}, {CMD_AUTOMATION_STOP, 0, 0}, {CMD_STATUS, 1, 8}};
  EXPECT_EQ(got, want);

  ReportStartSpec spec;
  spec.key = key;
  spec.path = "D:\\logs\\again.drm";
  ASSERT_TRUE(back.Send(BuildBare(CMD_AUTOMATION_START, {0, 5, 0})));
  ASSERT_TRUE(back.Send(BuildReportStart(spec)));
  ASSERT_TRUE(back.Send(BuildAutomationStop({0, 5, 0}, 1)));
  const auto final = back.ReadReply(test::kWaitLimit);
  ASSERT_TRUE(final) << "the new report under the id was not answered";
  EXPECT_EQ(final->header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(final->header.nReportID, 5);
  back.Close();
}

// The client's link breaks after its report's stop, while the worker is
// busy: the worker's statuses are held. The client is back before the
// upload ends and only waits, sending keep-alives. It hears the held
// statuses at once, then the upload reply and the final reply, made while it
// is connected, in their order.
TEST_F(EndToEnd, ClientBackAndWaitingHearsItsReport) {
  Knob("TOVANWORK_MODEL_DIR", "Model/R%R");
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  Knob("TOVANWORK_BUSY_S", "30");
  Knob("LOGFERRY_RESULT", "hang");  // ended at its limit: status 17
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{4, 31, 0};
  ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, 31, 0})));
  FTPInfoSpec ftp;
  ftp.upload = true;
  ftp.ip = "127.0.0.1";
  ftp.id = "user";
  ftp.uploadPath = "drop";
  ASSERT_TRUE(Send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
  SendReport(key);
  ASSERT_TRUE(Send(BuildAutomationStop({0, 31, 0}, 1)));
  auto said = [](const std::string& text) {
    return test::ReadFile(log::GeneralLogPath()).find(text) != std::string::npos;
  };
  test::WaitUntil([&] { return said("********** Automation End **********"); });
  auto& ctx = CServerContext::GetInstance();
  const std::size_t before = ctx.HeldReplyCount();  // other tests' clients
  StopClient();                                     // the link breaks while the worker is busy
  test::WaitUntil([&] { return ctx.HeldReplyCount() >= before + 2; });
  ASSERT_GE(ctx.HeldReplyCount(), before + 2) << "the worker's statuses were not held";
  ASSERT_FALSE(said("\tsendToDM( nReportID, 0x18, 0, 0 )\n"))
      << "finished before the client was back";

  dmclient::Client back;
  ASSERT_TRUE(back.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
  std::vector<std::pair<int, int>> got;  // command, status
  const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    auto r = back.ReadReply(std::chrono::milliseconds(200));
    if (!r) continue;
    EXPECT_EQ(r->header.nReportID, 31);
    got.emplace_back(r->header.Command, r->nStatus);
    if (r->header.Command == CMD_AUTOMATION_STOP) break;
  }
  const std::vector<std::pair<int, int>> want = {
      {CMD_STATUS, 6}, {CMD_STATUS, 15}, {CMD_STATUS, 17}, {CMD_AUTOMATION_STOP, 0}};
  EXPECT_EQ(got, want);
  // The last one leaves the queue once its send has returned.
  test::WaitUntil([&] { return ctx.HeldReplyCount() == before; });
  EXPECT_EQ(ctx.HeldReplyCount(), before);
  back.Close();
}

// Two collection clients take turns. The first hands its report over and
// goes; the second, which names its own phone, is served while the first's
// worker relays its statuses and the report is finished: it hears none of
// them. They wait for the first client, which hears them all, in order, as
// soon as it is back and sends a keep-alive.
TEST_F(EndToEnd, ReplyGoesOnlyToItsReportsClient) {
  Knob("TOVANWORK_MODE", "busy");
  Knob("TOVANWORK_KEEPALIVE_S", "1");
  Knob("TOVANWORK_BUSY_S", "30");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const ReportKey key{5, 2121, 0};
  ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, 2121, 0})));
  SendReport(key);
  ASSERT_TRUE(Send(BuildAutomationStop({0, 2121, 0}, 1)));
  auto said = [](const std::string& text) {
    return test::ReadFile(log::GeneralLogPath()).find(text) != std::string::npos;
  };
  test::WaitUntil([&] { return said("********** Automation End **********"); });
  StopClient();

  dmclient::Client other;
  ASSERT_TRUE(other.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
  ReportStartSpec spec;
  spec.key = {70, 2122, 0};
  spec.path = "D:\\logs\\other.drm";
  ASSERT_TRUE(other.Send(BuildReportStart(spec)));
  auto finished = [&] { return said("\tsendToDM( nReportID, 0x18, 0, 0 )\n"); };
  const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
  while (std::chrono::steady_clock::now() < until && !finished()) {
    ASSERT_TRUE(other.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    const auto r = other.ReadReply(std::chrono::milliseconds(200));
    EXPECT_FALSE(r) << "the other client heard report " << r->header.nReportID << "'s command 0x"
                    << std::hex << int(r->header.Command) << std::dec << " status " << r->nStatus;
  }
  ASSERT_TRUE(finished());
  other.Close();

  dmclient::Client back;
  ASSERT_TRUE(back.Connect("127.0.0.1", receiver_->Receive().ListeningPort()));
  ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
  std::vector<std::pair<int, int>> got;  // command, status
  while (auto r = back.ReadReply(Real(10s))) {
    EXPECT_EQ(r->header.nReportID, 2121);
    got.emplace_back(r->header.Command, r->nStatus);
    if (r->header.Command == CMD_AUTOMATION_STOP) break;
  }
  const std::vector<std::pair<int, int>> want = {
      {CMD_STATUS, 6}, {CMD_STATUS, 15}, {CMD_AUTOMATION_STOP, 0}};
  EXPECT_EQ(got, want);
  back.Close();
}

// A client that sends its packets and goes at once: the replies made while
// the server still handles what it sent (the connection is already closed)
// are held, and the client hears them when it is back.
TEST_F(EndToEnd, ReplyToAClientThatHasGoneIsHeld) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  StopClient();
  const int port = receiver_->Receive().ListeningPort();
  dmclient::Client gone;
  ASSERT_TRUE(gone.Connect("127.0.0.1", port));
  // Handled after the connection is closed: the server starts handling a
  // connection's packets a moment after it takes it.
  ASSERT_TRUE(gone.Send(BuildBare(CMD_REPORT_END, {6, 4343, 0})));
  gone.Close();
  auto said = [](const std::string& text) {
    return test::ReadFile(log::GeneralLogPath()).find(text) != std::string::npos;
  };
  test::WaitUntil([&] { return said("No Report Start received for this report"); });

  dmclient::Client back;
  ASSERT_TRUE(back.Connect("127.0.0.1", port));
  std::optional<DMReply> r;
  const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
  while (!r && std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(back.Send(BuildBare(CMD_KEEP_ALIVE, {})));
    r = back.ReadReply(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(r) << "the reply was sent into the closed connection";
  EXPECT_EQ(r->header.nReportID, 4343);
  EXPECT_EQ(r->nStatus, 8);
  back.Close();
}

}  // namespace
}  // namespace server
