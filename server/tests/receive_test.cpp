/*
 * Drives CDMReceive over real loopback connections and checks what it leaves behind: packets in
 * the send queue, log copies under TEMP, the general log and replies to the client. The
 * DMConnection fixture runs AcceptLoop on its own thread and reads the queue under the
 * CServerContext lock. A report's packets reach the queue together at its Report End, so tests
 * wait on a packet count or a log line before they look at files. A later packet on the same
 * connection often proves that the earlier ones have been handled. Stopping, restarting and
 * keep-alive timing have tests of their own at the end.
 */
#include "server/core/receive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "dmclient/dmclient.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "server/base/log.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls every 2 ms because the work happens on other threads. The condition is tried before the
// clock is looked at, so it is tested at least once even with a limit of zero.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = test::kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Builds a report start with one test case. With sims 0 no SIM count entry is written at all,
// which gives one log copy without a _SIM suffix, as sims 1 does.
Packet Start(const ReportKey& key, const std::string& path, int sims = 0,
             std::array<std::uint8_t, 3> date = {24, 3, 9}) {
  ReportStartSpec s;
  s.key = key;
  s.path = path;
  std::copy(date.begin(), date.end(), s.date);
  TestcaseSpec tc;
  tc.text = "case";
  if (sims != 0) tc.entries.push_back(SimCountEntry(sims));
  s.testcases.push_back(tc);
  return BuildReportStart(s);
}

Packet Msg(const ReportKey& key, std::uint8_t type, std::uint8_t slot, const std::string& tail) {
  return BuildDMMessage(key, BuildDMRecord(type, slot, 0, tail));
}

// What a log copy gets from a DM message: the record without the 18-byte header. Expected file
// contents are built by joining these.
std::string PayloadOf(const Packet& p) {
  return std::string(p.begin() + 18, p.end());
}

// Each test gets its own receiver, queue, folders and port. CServerContext is one instance shared
// by the whole process, so Launch sets its run flags anew. env_ is declared first and so destroyed
// last, after the receiver that writes into its folders.
class DMConnection : public ::testing::Test {
 protected:
  void SetUp() override { Launch(0.2); }
  void TearDown() override { Halt(); }

  // The order matters: the ini must hold ServerPort before the loop reads it, and the run flag
  // must be true before the thread starts, since false is what ends the loop. Port 0 lets the
  // system pick a free port, so the real number is known only once ListeningPort is above 0. The
  // scale sets how long a logical second takes; 0.2 makes it 200 ms.
  void Launch(double scale) {
    platform::Clock::SetScale(scale);
    ini_ = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    fs::create_directories(env_.docs + "/Quenby/Tovan/Settings");
    platform::ini::WriteString(ini_, "CONFIG", "ServerPort", "0");
    env_.EnableLog();
    auto& ctx = CServerContext::GetInstance();
    ctx.m_bServerRun = true;
    ctx.m_bKeepAliveRestart = false;
    recv_.SetSendQueue(&sendQueue_);
    accept_ = std::thread([this] { acceptResult_ = recv_.AcceptLoop(); });
    ASSERT_TRUE(WaitFor([&] { return recv_.ListeningPort() > 0; }));
    port_ = recv_.ListeningPort();
  }
  // Clears the run flag first, then closes the sockets to wake a blocked accept, then joins.
  // acceptResult_ is written by the loop's thread, so it is read only after the join. With no
  // Launch there is no thread to join, and it returns at once.
  void Halt() {
    if (!accept_.joinable()) return;
    CServerContext::GetInstance().m_bServerRun = false;
    recv_.CloseSockets();
    accept_.join();
    EXPECT_TRUE(acceptResult_);
  }
  void Connect(dmclient::Client& c) { ASSERT_TRUE(c.Connect("127.0.0.1", port_)); }

  // Copies the queue while holding the context, which serves as the mutex, so callers can look at
  // the result without the lock. Nothing in the fixture takes packets out: counts and positions
  // run on through a whole test.
  std::vector<Packet> Sent() {
    std::lock_guard<CServerContext> lock(CServerContext::GetInstance());
    return {sendQueue_.begin(), sendQueue_.end()};
  }
  std::vector<int> SentCommands() {
    std::vector<int> c;
    for (const auto& p : Sent()) c.push_back(p[4]);
    return c;
  }
  // True for n or more packets, so a test that must rule out extra ones checks the size as well.
  bool WaitSent(std::size_t n) {
    return WaitFor([&] { return Sent().size() >= n; });
  }
  std::string Log() { return test::ReadFile(log::GeneralLogPath()); }
  bool WaitLog(const std::string& text) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; });
  }
  std::string Temp(const std::string& name) { return env_.work + "/TEMP/" + name; }
  std::string TempFile(const std::string& name) { return test::ReadFile(Temp(name)); }
  std::vector<std::string> TempNames() {
    std::vector<std::string> names;
    if (fs::exists(env_.work + "/TEMP"))
      for (const auto& e : fs::directory_iterator(env_.work + "/TEMP"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempEnv env_;
  std::string ini_;
  PacketQueue sendQueue_;
  CDMReceive recv_;
  std::thread accept_;
  bool acceptResult_ = false;
  int port_ = 0;
};

TEST_F(DMConnection, SplitAndMergedPacketsReassembleAlike) {
  const ReportKey key{1, 5, 0};
  // Six packets go in and three come out in the queue: the start, the first message and the end.
  // The two later messages show up in the copies alone, and the keep alive in neither.
  const std::vector<Packet> seq = {
      Start(key, "D:\\logs\\t1.drm", 2), Msg(key, 19, 1, "first"),
      Msg(key, 19, 2, "second"),         Msg(key, 19, 255, "both"),
      BuildBare(CMD_KEEP_ALIVE, {}),     BuildBare(CMD_REPORT_END, key)};
  std::vector<std::uint8_t> stream;
  for (const auto& p : seq) stream.insert(stream.end(), p.begin(), p.end());

  {  // every packet merged into one write
    dmclient::Client c;
    Connect(c);
    ASSERT_TRUE(c.SendBytes(stream.data(), stream.size()));
    ASSERT_TRUE(WaitSent(3));
  }
  // As the pool does when the report's worker run has ended.
  CServerContext::GetInstance().ReleaseCopies(key, true);
  const auto merged = Sent();
  const std::string sim1 = TempFile("t1_SIM1.drm");
  const std::string sim2 = TempFile("t1_SIM2.drm");
  EXPECT_EQ(sim1, PayloadOf(seq[1]) + PayloadOf(seq[3]));
  EXPECT_EQ(sim2, PayloadOf(seq[2]) + PayloadOf(seq[3]));
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], seq[0]);
  EXPECT_EQ(merged[1], seq[1]);
  EXPECT_EQ(merged[2], seq[5]);

  {  // split at every byte boundary
    dmclient::Client c;
    Connect(c);
    // The pause gives the receiver time to read single bytes, so lengths, headers and bodies
    // arrive in pieces. The copies must come out under the same names as before, which is why the
    // first round's were released.
    for (std::size_t i = 0; i < stream.size(); ++i) {
      ASSERT_TRUE(c.SendBytes(&stream[i], 1));
      std::this_thread::sleep_for(100us);
    }
    ASSERT_TRUE(WaitSent(6));
  }
  const auto all = Sent();
  EXPECT_EQ(std::vector<Packet>(all.begin() + 3, all.end()), merged);
  EXPECT_EQ(TempFile("t1_SIM1.drm"), sim1);
  EXPECT_EQ(TempFile("t1_SIM2.drm"), sim2);
}

TEST_F(DMConnection, InvalidCommandsAreDropped) {
  dmclient::Client c;
  Connect(c);
  // 0x01 is the command of the server's own status reply and is refused when a client sends it.
  // The valid packet after the five is the marker: once it is queued, the others have been
  // handled, as one connection keeps its order.
  for (std::uint8_t cmd : {0x01, 0x16, 0x10, 0x1A, 0xFF}) c.Send(BuildBare(cmd, {3, 4, 5}));
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 4, 0}));
  ASSERT_TRUE(WaitSent(1));
  EXPECT_EQ(SentCommands(), std::vector<int>{0x17});
  for (const char* cmd : {"0x1\n", "0x16\n", "0x10\n", "0x1A\n", "0xFF\n"})
    EXPECT_NE(Log().find(std::string("\tReport ID[4]  Mobile ID[3]  Index ID[5] -> Recv from DM - "
                                     "invalid Packet Command ") +
                         cmd),
              std::string::npos)
        << cmd;
  c.Send(BuildAutomationStop({0, 4, 0}, 1));  // the connection is still up
  ASSERT_TRUE(WaitSent(2));
}

TEST_F(DMConnection, BadLengthsCloseTheConnection) {
  // Each round needs a new client, since the bad length ends its connection. 17 and 65536 lie just
  // outside the valid 18 to 65535, and -1 fills the four length bytes with FF.
  for (std::int32_t n : {0, 17, 65536, -1}) {
    dmclient::Client c;
    Connect(c);
    Packet p = BuildBare(CMD_AUTOMATION_START, {0, 1, 0});
    const Packet good = p;
    for (int i = 0; i < 4; ++i)
      p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    Packet both = good;  // a good packet before the bad one is still handled
    both.insert(both.end(), p.begin(), p.end());
    ASSERT_TRUE(c.Send(both));
    EXPECT_TRUE(c.WaitClosed(test::kWaitLimit)) << n;
    EXPECT_TRUE(WaitLog(format_str("invalid Packet Length %d - Close", n))) << n;
  }
  EXPECT_TRUE(WaitSent(4));
  dmclient::Client next;  // the next client is served
  Connect(next);
  next.Send(BuildAutomationStop({0, 1, 0}, 1));
  ASSERT_TRUE(WaitSent(5));
  EXPECT_EQ(SentCommands().back(), 0x18);
}

TEST_F(DMConnection, LogCopyNames) {
  // A path with no file name gets one made from the IDs of the key {1, 5, 0}. A SIM count of 0 or
  // 1 gives one copy under the plain name; from 2 up each copy gets its _SIM number, placed before
  // the extension, so run.x.drm becomes run.x_SIM1.drm.
  struct {
    std::string path;
    int sims;
    std::vector<std::string> files;
  } cases[] = {
      {"", 0, {"NoName_R5_M1_I0_Dorn-001.drm"}},
      {"D:\\logs\\", 0, {"NoName_R5_M1_I0_Dorn-001.drm"}},
      {".drm", 0, {".drmNoName_R5_M1_I0_Dorn-001.drm"}},
      {"D:\\logs\\t1.drm", 0, {"t1.drm"}},
      {"D:\\logs\\t1.drm", 1, {"t1.drm"}},
      {"D:\\logs\\t1.drm", 2, {"t1_SIM1.drm", "t1_SIM2.drm"}},
      {"/data/run.x.drm", 3, {"run.x_SIM1.drm", "run.x_SIM2.drm", "run.x_SIM3.drm"}},
  };
  dmclient::Client c;
  Connect(c);
  const ReportKey key{1, 5, 0};
  std::size_t handed = 0;
  for (const auto& t : cases) {
    fs::remove_all(env_.work + "/TEMP");
    c.Send(Start(key, t.path, t.sims));
    c.Send(BuildBare(CMD_REPORT_END, key));
    const std::string line = "Report Start. Logging Path " + Temp(t.files.back()) + "\n";
    ASSERT_TRUE(WaitLog(line)) << t.path;
    ASSERT_TRUE(WaitSent(handed += 2));
    // Without the release the second row would find its name in use and get another one.
    CServerContext::GetInstance().ReleaseCopies(key, true);  // its worker run has ended
    auto want = t.files;
    want.push_back("ReportStartDate.txt");
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(WaitFor([&] { return TempNames() == want; })) << t.path;
  }
}

TEST_F(DMConnection, RoutingBySlot) {
  dmclient::Client c;
  Connect(c);
  const ReportKey three{1, 6, 0};
  // With three copies, slot 9 is above the count and falls back to copy 1, type 7 goes to all
  // though its slot is 1, type 20 follows its slot to copy 3, type 21 without the flag goes to
  // copy 1, and a record with another marker goes to all.
  const std::vector<Packet> msgs = {
      Msg(three, 19, 2, "to two"),
      Msg(three, 19, 255, "to all"),
      Msg(three, 19, 9, "nine to one"),
      Msg(three, 7, 1, "type 7 to all"),
      Msg(three, 20, 3, "type 20 to 3"),
      Msg(three, 21, 3, "flagless 21 to one"),
      Msg(three, 19, 5, "slot 5 to one"),
      BuildDMMessage(three, BuildDMRecord(19, 2, 0, "no marker to all", 0x1234)),
  };
  c.Send(Start(three, "r.drm", 3));
  for (const auto& m : msgs) c.Send(m);
  const ReportKey single{1, 7, 0};
  c.Send(Start(single, "s.drm", 1));
  c.Send(Msg(single, 19, 2, "single"));
  c.Send(BuildBare(CMD_REPORT_END, three));
  c.Send(BuildBare(CMD_REPORT_END, single));
  ASSERT_TRUE(WaitSent(6));
  auto p = [&](int i) { return PayloadOf(msgs[static_cast<std::size_t>(i)]); };
  EXPECT_EQ(TempFile("r_SIM1.drm"), p(1) + p(2) + p(3) + p(5) + p(6) + p(7));
  EXPECT_EQ(TempFile("r_SIM2.drm"), p(0) + p(1) + p(3) + p(7));
  EXPECT_EQ(TempFile("r_SIM3.drm"), p(1) + p(3) + p(4) + p(7));
  EXPECT_EQ(TempFile("s.drm"), PayloadOf(Msg(single, 19, 2, "single")));
  EXPECT_NE(Log().find("DM Message : SIM slot 5 above SIM count 3, written to copy 1"),
            std::string::npos);
}

TEST_F(DMConnection, ReportFlowAndDMMessagesLoggedOnce) {
  dmclient::Client c;
  Connect(c);
  const ReportKey key{2, 8, 1};
  c.Send(Start(key, "a.drm"));
  std::string expect;
  // Ten messages, but one 0x13 in the queue and one log line for them: the later messages go to
  // the copy alone.
  for (int i = 0; i < 10; ++i) {
    const Packet m = Msg(key, 19, 1, "record " + std::to_string(i));
    expect += PayloadOf(m);
    c.Send(m);
  }
  c.Send(BuildBare(CMD_REPORT_END, key));
  ASSERT_TRUE(WaitSent(3));
  EXPECT_EQ(SentCommands(), (std::vector<int>{0x11, 0x13, 0x12}));
  EXPECT_EQ(PayloadOf(Sent()[1]), PayloadOf(Msg(key, 19, 1, "record 0")));
  EXPECT_EQ(TempFile("a.drm"), expect);
  const std::string log = Log();
  const std::string line = "Report ID[8]  Mobile ID[2]  Index ID[1] -> Recv from DM - Command 0x13";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));

  // Without a start: dropped, logged once (DM Message) or every time (Report End).
  const ReportKey none{2, 9, 0};
  c.Send(Msg(none, 19, 1, "x"));
  c.Send(Msg(none, 19, 1, "y"));
  c.Send(BuildBare(CMD_REPORT_END, none));
  c.Send(BuildBare(CMD_REPORT_END, none));
  const std::string endLine =
      "Report ID[9]  Mobile ID[2]  Index ID[0] -> Report End : No Report Start";
  // Waits for a second, separate occurrence. The two ends are the last packets sent, so by then
  // both messages have been handled too.
  ASSERT_TRUE(WaitFor([&] {
    const auto l = Log();
    return l.find(endLine) != l.rfind(endLine);
  }));
  const std::string dmLine = "Index ID[0] -> DM Message : No Report Start, Current message break.";
  EXPECT_EQ(Log().find(dmLine), Log().rfind(dmLine));
  EXPECT_EQ(Sent().size(), 3u);
}

// A client that goes on with a report after the server restarted (its Report
// Start went to the server before): the report is told once, with status 8
// and the reason, that no report will come of it; a report that starts
// afresh is not.
TEST_F(DMConnection, ReportNeverSeenStartingGetsAFailureStatus) {
  dmclient::Client c;
  Connect(c);
  const ReportKey lost{2, 9, 1};
  c.Send(Msg(lost, 19, 1, "x"));
  c.Send(Msg(lost, 19, 1, "y"));
  c.Send(BuildBare(CMD_REPORT_END, lost));
  const auto reply = c.ReadReply(test::kWaitLimit);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->header.Command, CMD_STATUS);
  EXPECT_EQ(reply->header.Key(), lost);
  EXPECT_EQ(reply->nStatus, 8);
  EXPECT_NE(reply->szMessage.find("No Report Start received"), std::string::npos)
      << reply->szMessage;
  const ReportKey fresh{2, 10, 0};
  c.Send(Start(fresh, "f.drm", 0));
  c.Send(Msg(fresh, 19, 1, "z"));
  c.Send(BuildBare(CMD_REPORT_END, fresh));
  ASSERT_TRUE(WaitSent(3));
  EXPECT_FALSE(c.ReadReply(200ms)) << "one failure status per report";
}

TEST_F(DMConnection, SecondStartRecreatesCopies) {
  dmclient::Client c;
  Connect(c);
  const ReportKey key{1, 5, 0};
  c.Send(Start(key, "r.drm", 2));
  c.Send(Msg(key, 19, 1, "old"));
  // The old text must be in the file before the second start, or the test could not tell a copy
  // made anew from one never written.
  ASSERT_TRUE(WaitFor([&] { return TempFile("r_SIM1.drm").size() > 0; }));
  c.Send(Start(key, "r.drm", 3));  // the SIM count of the first start holds
  c.Send(Msg(key, 19, 1, "new"));
  c.Send(BuildBare(CMD_REPORT_END, key));
  ASSERT_TRUE(WaitSent(5));
  // With no end in between, the report is the same live one and keeps its copy names. The second
  // start is queued as well, and the message after it counts as a first message again, hence the
  // second 0x13.
  EXPECT_EQ(SentCommands(), (std::vector<int>{0x11, 0x13, 0x11, 0x13, 0x12}));
  EXPECT_EQ(TempFile("r_SIM1.drm"), PayloadOf(Msg(key, 19, 1, "new")));
  EXPECT_EQ(TempFile("r_SIM2.drm"), "");
  EXPECT_EQ(TempNames(),
            (std::vector<std::string>{"ReportStartDate.txt", "r_SIM1.drm", "r_SIM2.drm"}));
}

TEST_F(DMConnection, ReportStartDateFile) {
  dmclient::Client c;
  Connect(c);
  c.Send(Start({1, 1, 0}, "a.drm", 0, {24, 3, 9}));
  ASSERT_TRUE(WaitLog("Logging Path " + Temp("a.drm")));
  EXPECT_EQ(TempFile("ReportStartDate.txt"), "24;3;9");
  c.Send(Start({1, 2, 0}, "b.drm", 0, {25, 12, 31}));
  ASSERT_TRUE(WaitLog("Logging Path " + Temp("b.drm")));
  // The date is that of the first start since the file was last removed; the second start finds it
  // there and leaves it.
  EXPECT_EQ(TempFile("ReportStartDate.txt"), "24;3;9");
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 1, 0}));
  // The two reports have no end and so are not in the queue: the one packet is the automation
  // start, which removes the date file.
  ASSERT_TRUE(WaitSent(1));
  EXPECT_FALSE(fs::exists(Temp("ReportStartDate.txt")));
}

TEST_F(DMConnection, HostileNamesStayInsideTemp) {
  // Files outside TEMP that a path could aim at.
  test::WriteFile(env_.work + "/victim.drm", "keep");
  test::WriteFile(env_.root + "/victim.drm", "keep");
  dmclient::Client c;
  Connect(c);
  // The first five carry a folder part that is dropped, leaving x or victim.drm. The others are
  // refused, for a control character or for what follows the .drm name. The literal with \x01 is
  // split because a hex escape takes in the hex digits after it, and b is one.
  const std::string names[] = {"..\\..\\x",
                               "/etc/x",
                               "..\\..\\victim.drm",
                               "../../victim.drm",
                               "..\\victim.drm",
                               "a\x01"
                               "b.drm",
                               "t\nx.drm",
                               "x.drm/..",
                               "x.drm\\.",
                               "D:\\logs\\t1.drm\\"};
  std::int32_t report = 100;
  for (const auto& name : names) {
    for (int sims : {0, 2}) {
      const ReportKey key{1, ++report, 0};
      c.Send(Start(key, name, sims));
      c.Send(Msg(key, 19, 1, "data"));
      c.Send(BuildBare(CMD_REPORT_END, key));
    }
  }
  // Last on the connection, so its arrival in the queue means the twenty reports before it are
  // done.
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 1, 0}));
  // Three packets for each of the ten reports of the first five names, none
  // of the refused ones, and the automation start.
  ASSERT_TRUE(WaitSent(31));
  EXPECT_EQ(Sent().size(), 31u);
  EXPECT_EQ(test::ReadFile(env_.work + "/victim.drm"), "keep");
  EXPECT_EQ(test::ReadFile(env_.root + "/victim.drm"), "keep");
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(env_.root)) {
    const auto rel = fs::relative(e.path(), env_.root).string();
    // rfind with position 0 tests for a prefix. TEMP itself is not skipped, as the prefix ends in
    // a slash, so work/TEMP stays in the expected list.
    if (rel.rfind("work/TEMP/", 0) == 0 || rel.rfind("logs", 0) == 0 || rel.rfind("docs", 0) == 0)
      continue;
    outside.push_back(rel);
  }
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"CheckLog.dat", "victim.drm", "work", "work/TEMP",
                                               "work/victim.drm"}));
  for (const auto& n : TempNames()) {
    for (char ch : n) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << n;
  }
  EXPECT_TRUE(fs::exists(Temp("victim.drm")));
  EXPECT_TRUE(fs::exists(Temp("xNoName_R101_M1_I0_Dorn-001.drm")));
  EXPECT_NE(Log().find("Report Start : invalid log file name"), std::string::npos);
}

TEST_F(DMConnection, FTPInfoKeepsThePasswordOutOfTheLog) {
  dmclient::Client c;
  Connect(c);
  FTPInfoSpec f;
  f.upload = true;
  f.ip = "10.1.2.3";
  f.port = 2121;
  f.id = "user";
  f.password = "s3cret-pw";
  f.uploadPath = "/up";
  c.Send(BuildFTPInfo(CMD_FTP_INFO, {1, 7, 0}, f));
  ASSERT_TRUE(WaitSent(1));
  ASSERT_TRUE(WaitLog("[FTP INFO] -> [FTP_Uploadfile] [1]"));
  EXPECT_EQ(platform::ini::Read(ini_, "CONFIG", "FTPUpload_Pemb"), "0");  // report 0's record
  c.Send(BuildFTPInfo(CMD_FTP_INFO_EX, {1, 0, 0}, f));
  ASSERT_TRUE(WaitSent(2));
  ASSERT_TRUE(
      WaitFor([&] { return platform::ini::Read(ini_, "CONFIG", "FTPUpload_Pemb") == "1"; }));
  {
    auto& ctx = CServerContext::GetInstance();
    // The map is shared with the receiver's threads, so it is read under the context lock; the
    // block gives the lock back before the log is read.
    std::lock_guard<CServerContext> lock(ctx);
    EXPECT_EQ(FieldText(ctx.m_mapFTPInfo[7].FTP_PW, 32), "s3cret-pw");
    EXPECT_EQ(ctx.m_mapFTPInfo[7].FTP_Port, 2121);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("[FTP INFO] -> [FTP_PW] [****]\n"), std::string::npos);
  EXPECT_NE(log.find("[FTP INFO] -> [FTP_IP] [10.1.2.3]\n"), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

// Control characters of the client's texts never split or forge a log line.
TEST_F(DMConnection, ClientTextIsEscapedInTheLog) {
  dmclient::Client c;
  Connect(c);
  FTPInfoSpec f;
  f.ip = "1.2.3.4\r\nINJECTED-IP";
  f.id = "u\r\nINJECTED";
  f.uploadPath = "/up\n\tINJECTED-PATH\x7f";
  c.Send(BuildFTPInfo(CMD_FTP_INFO, {1, 7, 0}, f));
  ASSERT_TRUE(WaitLog("[FTP INFO] -> [FTP_Uploadfile]"));
  const std::string log = Log();
  EXPECT_NE(log.find("[FTP INFO] -> [FTP_ID] [u\\x0D\\x0AINJECTED]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[FTP INFO] -> [FTP_IP] [1.2.3.4\\x0D\\x0AINJECTED-IP]\n"), std::string::npos);
  EXPECT_NE(log.find("[FTP INFO] -> [FTP_UploadPath] [/up\\x0A\\x09INJECTED-PATH\\x7F]\n"),
            std::string::npos);
  EXPECT_EQ(log.find("\nINJECTED"), std::string::npos);
}

TEST_F(DMConnection, AutomationStartAndStop) {
  dmclient::Client c;
  Connect(c);
  auto& ctx = CServerContext::GetInstance();
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 12, 0}));
  c.Send(BuildAutomationStop({0, 12, 0}, 0));
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(SentCommands(), (std::vector<int>{0x17, 0x18}));
  ASSERT_TRUE(WaitLog("********** Automation End **********"));
  std::lock_guard<CServerContext> lock(ctx);
  EXPECT_EQ(ctx.m_nDisplayState, 3);
  EXPECT_EQ(ctx.m_mapModelPath.count(12), 1u);
  EXPECT_EQ(ctx.m_mapAutomationStop[12].bAutomationStop, 0);
  EXPECT_EQ(ctx.m_mapAutomationStop[12].StopReporting, 0);
  EXPECT_NE(Log().find("Automation StopReporting[0]"), std::string::npos);
}

TEST_F(DMConnection, OnlyAllowedClients) {
  // Written while the server is running: the list applies to a connection made afterwards, without
  // a restart.
  platform::ini::WriteString(ini_, "CONFIG", "AllowedClients", "10.9.9.9");
  {
    dmclient::Client c;
    // The connect itself succeeds, as the address is checked after the accept; the refusal shows
    // as a close.
    Connect(c);
    EXPECT_TRUE(c.WaitClosed(test::kWaitLimit));
    EXPECT_TRUE(WaitLog("Refused collection client [127.0.0.1]"));
  }
  platform::ini::WriteString(ini_, "CONFIG", "AllowedClients", "10.9.9.9, 127.0.0.1");
  dmclient::Client c;
  Connect(c);
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 1, 0}));
  ASSERT_TRUE(WaitSent(1));
}

TEST_F(DMConnection, CommandLineClient) {
  // The client program takes each command as one argument. start carries the key, path, SIM count
  // and date; msg the key, type, slot, flag and text. So slot 2 of two SIMs fills c_SIM2.drm and
  // leaves c_SIM1.drm empty.
  auto child = platform::ChildProcess::Start(
      DMCLIENT_PATH, {"--port", std::to_string(port_), "start 1 5 0 D:\\logs\\c.drm 2 24 3 9",
                      "msg 1 5 0 19 2 0 hello", "end 1 5 0"});
  ASSERT_TRUE(child);
  child->Wait();
  EXPECT_EQ(child->Status().code, 0);
  ASSERT_TRUE(WaitSent(3));
  EXPECT_EQ(SentCommands(), (std::vector<int>{0x11, 0x13, 0x12}));
  EXPECT_EQ(TempFile("c_SIM2.drm"), PayloadOf(Msg({1, 5, 0}, 19, 2, "hello")));
  EXPECT_EQ(TempFile("c_SIM1.drm"), "");
  EXPECT_EQ(TempFile("ReportStartDate.txt"), "24;3;9");
}

// The path as the queued packet carries it, which differs from the client's when the copy had to
// take another name.
std::string PathOf(const Packet& start) {
  return WalkReportStart(start).path;
}

TEST_F(DMConnection, LiveReportsNeverShareACopy) {
  dmclient::Client c;
  Connect(c);
  const ReportKey a{1, 5, 0}, b{1, 6, 0}, d{1, 7, 0}, e{1, 8, 0};
  // Two reports at once whose logs have one file name.
  c.Send(Start(a, "D:\\x\\same.drm"));
  c.Send(Msg(a, 19, 1, "a1"));
  c.Send(Start(b, "E:\\y\\same.drm"));
  c.Send(Msg(b, 19, 1, "b1"));
  c.Send(Msg(a, 19, 1, "a2"));
  c.Send(BuildBare(CMD_REPORT_END, a));
  c.Send(BuildBare(CMD_REPORT_END, b));
  ASSERT_TRUE(WaitSent(6));
  // A third one while the first two are with their workers: its per-SIM
  // copies have other names.
  c.Send(Start(d, "same.drm", 2));
  c.Send(Msg(d, 19, 2, "d2"));
  c.Send(BuildBare(CMD_REPORT_END, d));
  ASSERT_TRUE(WaitSent(9));
  // Though a and b arrived mixed, positions 0 to 2 are a's and 3 to 5 are b's, because a report is
  // queued whole at its end. The first start is unchanged byte for byte; in the second the file
  // name, not the folder, is replaced by that of the copy.
  const auto sent = Sent();
  EXPECT_EQ(PathOf(sent[0]), "D:\\x\\same.drm");
  EXPECT_EQ(sent[0], Start(a, "D:\\x\\same.drm"));
  EXPECT_EQ(PathOf(sent[3]), "E:\\y\\same_2.drm");
  EXPECT_EQ(PathOf(sent[6]), "same.drm");  // its copies are free
  EXPECT_EQ(TempFile("same.drm"), PayloadOf(Msg(a, 19, 1, "a1")) + PayloadOf(Msg(a, 19, 1, "a2")));
  EXPECT_EQ(TempFile("same_2.drm"), PayloadOf(Msg(b, 19, 1, "b1")));
  EXPECT_EQ(TempFile("same_SIM2.drm"), PayloadOf(Msg(d, 19, 2, "d2")));
  EXPECT_TRUE(WaitLog("same.drm is in use by another report, copy same_2.drm"));

  // Once a's worker run has ended, its copy may be made anew.
  c.Send(Start(e, "F:\\same.drm"));
  c.Send(BuildBare(CMD_REPORT_END, e));
  ASSERT_TRUE(WaitSent(11));
  EXPECT_EQ(PathOf(Sent()[9]), "F:\\same_3.drm");
  CServerContext::GetInstance().ReleaseCopies(a, true);
  const ReportKey f{1, 9, 0};
  c.Send(Start(f, "same.drm"));
  c.Send(BuildBare(CMD_REPORT_END, f));
  ASSERT_TRUE(WaitSent(13));
  EXPECT_EQ(PathOf(Sent()[11]), "same.drm");
  EXPECT_EQ(TempFile("same.drm"), "");
  EXPECT_EQ(TempFile("same_2.drm"), PayloadOf(Msg(b, 19, 1, "b1")));

  // The end of a report's first worker run frees that run's copy only, not
  // the one its second run is writing.
  const ReportKey g{1, 10, 0}, h{1, 11, 0};
  c.Send(Start(g, "g.drm"));
  c.Send(BuildBare(CMD_REPORT_END, g));
  ASSERT_TRUE(WaitSent(15));
  c.Send(Start(g, "g.drm"));
  c.Send(Msg(g, 19, 1, "again"));
  // Makes sure the second start has been handled before the release, so that g holds two copies
  // when one is given back.
  ASSERT_TRUE(WaitLog("g.drm is in use by another report, copy g_2.drm"));
  CServerContext::GetInstance().ReleaseCopies(g, true);
  c.Send(Start(h, "g_2.drm"));
  c.Send(BuildBare(CMD_REPORT_END, h));
  ASSERT_TRUE(WaitSent(17));
  // g_2.drm is still held by g's second run, so h, which asks for that very name, gets a number
  // added to it. g's unfinished run is not in the queue, which puts h's start at 15.
  EXPECT_EQ(PathOf(Sent()[15]), "g_2_2.drm");
  // The copy is written by the operate loop, which may still be on it.
  const std::string again = PayloadOf(Msg(g, 19, 1, "again"));
  EXPECT_TRUE(test::WaitUntil([&] { return TempFile("g_2.drm") == again; })) << TempFile("g_2.drm");
}

// A file-size limit for this process while it lives: writes past it fail
// with EFBIG, as on a full file system, instead of ending the process.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored first, since its default action would end the process; then a write past
  // the limit returns an error. Lowering the soft limit alone lets the destructor raise it again
  // without privileges. The limit holds for the whole process, the log file included.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  // Lifts the limit before the old handler returns, so no write can meet both the low limit and
  // the ending signal.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(DMConnection, CopyThatCannotBeWrittenWholeFailsTheReport) {
  dmclient::Client c;
  Connect(c);
  const ReportKey key{1, 5, 2};
  std::vector<Packet> seq = {Start(key, "D:\\logs\\full.drm")};
  // Each text fits in a packet, but two of them are already more than the 61440 bytes the copy may
  // have.
  for (int i = 0; i < 5; ++i) seq.push_back(Msg(key, 19, 1, std::string(60000, 'a' + i)));
  seq.push_back(BuildBare(CMD_REPORT_END, key));
  {
    const FileSizeLimit limit(61440);
    for (const auto& p : seq) ASSERT_TRUE(c.Send(p));
    // The limit must stay until the server has handled the end, so the wait is inside the block.
    ASSERT_TRUE(WaitLog("Report End : log copy not whole"));
  }
  const auto reply = c.ReadReply(test::kWaitLimit);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->header.Command, CMD_STATUS);
  EXPECT_EQ(reply->header.Key(), key);
  EXPECT_EQ(reply->nStatus, 8);
  EXPECT_NE(reply->szMessage.find("full.drm cannot be written whole: File too large"),
            std::string::npos)
      << reply->szMessage;
  EXPECT_FALSE(c.ReadReply(200ms)) << "one failure status per report";
  EXPECT_NE(Log().find("full.drm cannot be written whole: File too large"), std::string::npos);
  // Nothing of the report reaches a worker; the next one goes on as before.
  const ReportKey next{1, 6, 0};
  c.Send(Start(next, "ok.drm"));
  c.Send(Msg(next, 19, 1, "fine"));
  c.Send(BuildBare(CMD_REPORT_END, next));
  ASSERT_TRUE(WaitSent(3));
  EXPECT_EQ(Sent()[0], Start(next, "ok.drm"));
  EXPECT_EQ(Sent().size(), 3u);
  EXPECT_EQ(TempFile("ok.drm"), PayloadOf(Msg(next, 19, 1, "fine")));
}

// A start date that cannot be written whole (a full disk) is not left cut:
// a later Report Start, which writes only a missing file, writes it whole.
TEST_F(DMConnection, StartDateCutByAFullDiskIsNotLeft) {
  dmclient::Client c;
  Connect(c);
  {
    // The date text 24;3;9 has six bytes, so three cannot hold it. The report has no messages and
    // its copy stays empty, so it goes through. The wait is on the queue, because the limit
    // applies to the log file as well.
    const FileSizeLimit limit(3);
    c.Send(Start({1, 1, 0}, "a.drm", 0, {24, 3, 9}));
    c.Send(BuildBare(CMD_REPORT_END, {1, 1, 0}));
    ASSERT_TRUE(WaitSent(2));
  }
  EXPECT_FALSE(fs::exists(Temp("ReportStartDate.txt"))) << TempFile("ReportStartDate.txt");
  c.Send(Start({1, 2, 0}, "b.drm", 0, {25, 12, 31}));
  ASSERT_TRUE(WaitLog("Logging Path " + Temp("b.drm")));
  EXPECT_EQ(TempFile("ReportStartDate.txt"), "25;12;31");
}

TEST_F(DMConnection, CopyThatCannotBeOpenedFailsTheReport) {
  // A plain file named TEMP makes an open below it fail with Not a directory, which is the reason
  // the reply must carry.
  fs::create_directories(env_.work);
  test::WriteFile(env_.work + "/TEMP", "a file where the folder should be");
  dmclient::Client c;
  Connect(c);
  const ReportKey key{1, 5, 0};
  c.Send(Start(key, "t.drm", 2));
  c.Send(Msg(key, 19, 1, "data"));
  c.Send(BuildBare(CMD_REPORT_END, key));
  c.Send(BuildBare(CMD_AUTOMATION_START, {0, 5, 0}));
  const auto reply = c.ReadReply(test::kWaitLimit);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->nStatus, 8);
  EXPECT_NE(reply->szMessage.find("t_SIM1.drm cannot be written whole: Not a directory"),
            std::string::npos)
      << reply->szMessage;
  ASSERT_TRUE(WaitSent(1));
  ASSERT_TRUE(WaitLog("Report End : log copy not whole"));
  EXPECT_EQ(SentCommands(), (std::vector<int>{0x17}));
  EXPECT_NE(Log().find("Report Start : cannot open"), std::string::npos);
  EXPECT_FALSE(c.ReadReply(200ms));
}

// A stop that comes right after the listener is set up, before the first
// accept, ends the accept loop as one during the accept does.
TEST(AcceptLoop, StopBeforeTheFirstAcceptEndsIt) {
  test::TempEnv env;
  const std::string ini = env.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
  fs::create_directories(env.docs + "/Quenby/Tovan/Settings");
  platform::ini::WriteString(ini, "CONFIG", "ServerPort", "0");
  auto& ctx = CServerContext::GetInstance();
  // Repeated because the gap between listening and the first accept is short and need not be hit
  // each time.
  for (int i = 0; i < 20; ++i) {
    ctx.m_bServerRun = true;
    CDMReceive recv;
    std::promise<bool> result;
    std::thread loop([&] { result.set_value(recv.AcceptLoop()); });
    while (recv.ListenOutcome() != CDMReceive::ListenState::kListening) std::this_thread::yield();
    recv.CloseSockets();  // the run flag has not gone false yet
    const bool ended =
        result.get_future().wait_for(test::kWaitLimit / 10) == std::future_status::ready;
    ctx.m_bServerRun = false;
    // If the loop did not end, a second close, now with the flag false, is there to let the join
    // return. The assertion comes after the join, since leaving with a joinable thread would
    // terminate the process.
    if (!ended) recv.CloseSockets();
    loop.join();
    ASSERT_TRUE(ended) << "round " << i;
  }
}

// With ServerPort 0 a later run of the accept loop (a keep-alive restart of
// the core) listens on the port the first run was given, so that a client
// can come back to it; only when that port has been taken meanwhile is a new
// one taken, and said where the first was (standard output) and why.
TEST(AcceptLoop, PortChosenAtTheFirstStartIsKept) {
  test::TempEnv env;
  env.EnableLog();
  const std::string ini = env.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
  fs::create_directories(env.docs + "/Quenby/Tovan/Settings");
  platform::ini::WriteString(ini, "CONFIG", "ServerPort", "0");
  auto& ctx = CServerContext::GetInstance();
  CDMReceive recv;
  // Runs the loop until it listens; returns the port, the loop left running.
  std::thread loop;
  // Spins until the outcome is no longer kPending. This relies on the outcome being kPending again
  // after a stop; a left-over kListening would end the wait before the new run has its port.
  auto run = [&] {
    ctx.m_bServerRun = true;
    loop = std::thread([&] { recv.AcceptLoop(); });
    while (recv.ListenOutcome() == CDMReceive::ListenState::kPending) std::this_thread::yield();
    return recv.ListeningPort();
  };
  auto stop = [&] {
    ctx.m_bServerRun = false;
    recv.CloseSockets();
    loop.join();
  };
  const int first = run();
  ASSERT_GT(first, 0);
  stop();
  // Two free rounds show that the port is kept over more than one restart. In the third, other
  // holds the port until the end of the round, past run and stop.
  const struct {
    const char* name;
    bool taken;  // another program listens on the first port meanwhile
  } cases[] = {{"Free", false}, {"FreeAgain", false}, {"Taken", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Socket other;
    if (c.taken) {
      ASSERT_TRUE(other.Listen("127.0.0.1", first));
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Run inside the captures, so the output of this start can be compared exactly: nothing on
    // standard output when the port is kept, one line when it changed.
    const int again = run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    stop();
    if (!c.taken) {
      EXPECT_EQ(again, first);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(again, first);
      EXPECT_GT(again, 0);
      EXPECT_EQ(out, "Listening on port " + std::to_string(again) + "\n");
      const std::string line = "The port " + std::to_string(first) +
                               " taken at the first start is in use now (Address already in use): "
                               "listening on port " +
                               std::to_string(again);
      EXPECT_NE(err.find("Server.exe: " + line + "\n"), std::string::npos) << err;
      EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find(line), std::string::npos);
    }
  }
}

class KeepAlive : public DMConnection {
 protected:
  // Left empty so that each test can call Launch with its own scale; the inherited TearDown still
  // stops the loop.
  void SetUp() override {}
};

TEST_F(KeepAlive, GapOf19SecondsPassesAnd20Stops) {
  Launch(0.4);  // a second of logical time is 400 ms: room for a loaded machine
  auto& ctx = CServerContext::GetInstance();
  dmclient::Client c;
  Connect(c);
  c.Send(Start({1, 1, 0}, "k.drm"));
  platform::Clock::SleepFor(19s);  // measured from the start packet
  c.Send(BuildBare(CMD_KEEP_ALIVE, {}));
  // Waits until the packet has been handled, so the 20 seconds slept next come wholly after it.
  ASSERT_TRUE(WaitLog("\tkeep alive\n"));
  EXPECT_TRUE(ctx.m_bServerRun);
  EXPECT_FALSE(ctx.m_bKeepAliveRestart);
  platform::Clock::SleepFor(20s);
  c.Send(BuildBare(CMD_KEEP_ALIVE, {}));
  // The gap is acted on when the late packet comes in; silence with no packet after it is the case
  // of the next test.
  ASSERT_TRUE(WaitFor([&] { return !ctx.m_bServerRun; }));
  EXPECT_TRUE(ctx.m_bKeepAliveRestart);
  EXPECT_TRUE(WaitLog("Keep alive 20(s) 초과 - Stop\n"));
}

TEST_F(KeepAlive, SilentClientLosesItsConnectionAlone) {
  Launch(0.1);
  auto& ctx = CServerContext::GetInstance();
  dmclient::Client c;
  Connect(c);
  c.Send(Start({1, 1, 0}, "s.drm"));
  const auto begin = platform::Clock::NowMs();
  ASSERT_TRUE(c.WaitClosed(test::kWaitLimit));
  // begin is read after the send, so the server may have started counting a little earlier; the
  // bound is a second short of 40 for that.
  EXPECT_GE(platform::Clock::NowMs() - begin, 39000);
  EXPECT_TRUE(WaitLog("No data from DM for 40(s) - Close\n"));
  // The core runs on: no restart, no worker ended, and the next client is
  // served.
  EXPECT_TRUE(ctx.m_bServerRun);
  EXPECT_FALSE(ctx.m_bKeepAliveRestart);
  // The word is part of the line that the 20-second test waits for, so its absence means that stop
  // was not taken.
  EXPECT_EQ(Log().find("초과"), std::string::npos);
  dmclient::Client next;
  Connect(next);
  next.Send(BuildBare(CMD_AUTOMATION_START, {0, 1, 0}));
  ASSERT_TRUE(WaitSent(1));
}

}  // namespace
}  // namespace server
