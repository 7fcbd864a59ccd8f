#include "server/worker/tovan_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

#include "platform/socket.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/worker/worker_process.h"
#include "worker_test_env.h"

namespace server {
namespace {

using test::FakeSink;
using test::WorkerEnv;

// Time scales: the worker has a scaled 50 s to connect, which must stay well
// above the real time a sanitized worker needs to start on a loaded machine.

constexpr ReportKey kKey{7, 42, 3};  // mobile, report, index

std::vector<Packet> ReportPackets(bool withEnd) {
  ReportStartSpec start;
  start.key = kKey;
  start.path = "D:\\logs\\t1.drm";
  std::vector<Packet> packets = {BuildReportStart(start),
                                 BuildDMMessage(kKey, BuildDMRecord(7, 1, 0, "abc"))};
  if (withEnd) packets.push_back(BuildBare(CMD_REPORT_END, kKey));
  return packets;
}

void AddModelSlot() {
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  ctx.m_mapModelPath[kKey.nReportID].insert({kKey.nMobileID, ""});
}

std::string ModelSlot() {
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  const auto& slots = ctx.m_mapModelPath[kKey.nReportID];
  return slots.empty() ? "<none>" : slots.begin()->second;
}

// Every worker of the run has ended, and none is left in the server's list.
void ExpectNoWorkerLeft(const WorkerEnv& env) {
  for (const pid_t pid : env.StartedPids()) EXPECT_FALSE(test::ProcessAlive(pid)) << pid;
  EXPECT_EQ(WorkerProcesses::Instance().RunningCount(), 0u);
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(WorkerCommandLine, HasTheWorkersSwitchesAndSeparators) {
  const std::string line = WorkerCommandLine(7, 3517, 42, 3);
  EXPECT_EQ(line, "NULL\t-ID\t7\t-Port\t3517 -Report\t42 -Index\t3");
  EXPECT_EQ(WorkerArguments(line), (std::vector<std::string>{"NULL", "-ID", "7", "-Port", "3517",
                                                             "-Report", "42", "-Index", "3"}));
  EXPECT_EQ(WorkerProgramPath("/srv/work"), "/srv/work/tovanwork.exe");
}

// A whole run: the worker is started with the report's arguments, gets the
// packets in order, its statuses reach DM under the thread's own ids (not the
// ids it writes), the keep-alive does not, and its model folder is stored.
// It connects late (10 s), which the watchdog tolerates.
TEST(TovanThread, NormalRunRelaysStatusesAndStoresTheModelFolder) {
  WorkerEnv env(0.05);
  env.EnableLog();
  env.Knob("TOVANWORK_STATUSES", "4,6,9,10:hello DM,99,15");
  env.Knob("TOVANWORK_MODEL_DIR", "model/R42");
  env.Knob("TOVANWORK_PACKET_IDS", "1,2,0");
  env.Knob("TOVANWORK_CONNECT_DELAY_S", "10");
  AddModelSlot();
  FakeSink sink;
  const int port = test::FreePort();
  CTovanThread thread(port, kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
  ASSERT_TRUE(test::RunToEnd(thread));

  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{4, 6, 9, 10, 15}));
  for (const auto& r : sink.Replies()) {
    EXPECT_EQ(r.header.Command, CMD_STATUS);
    EXPECT_EQ(r.header.Key(), kKey);
    EXPECT_EQ(r.szMessage, r.nStatus == 10 ? "hello DM" : "");
  }
  const std::string real = std::filesystem::canonical(env.work).string();
  EXPECT_EQ(ModelSlot(), real + "/model/R42");

  const auto pids = env.StartedPids();
  ASSERT_EQ(pids.size(), 1u);
  const auto events = env.EventsOf(pids[0]);
  const std::vector<std::string> args = {"NULL",    "-ID", "7",      "-Port", std::to_string(port),
                                         "-Report", "42",  "-Index", "3"};
  std::vector<std::string> seenArgs, received;
  for (const auto& e : events) {
    if (e.rfind("argv ", 0) == 0) seenArgs.push_back(e.substr(e.find(' ', 5) + 1));
    if (e.rfind("recv ", 0) == 0) received.push_back(e.substr(5, 4));
  }
  EXPECT_EQ(seenArgs, args);
  EXPECT_EQ(received, (std::vector<std::string>{"0x11", "0x13", "0x12"}));
  // The final status comes back as sent, its path cleared.
  const auto echo = std::find_if(events.begin(), events.end(),
                                 [](const std::string& e) { return e.rfind("echo 15 ", 0) == 0; });
  ASSERT_NE(echo, events.end());
  EXPECT_EQ(echo->back(), ' ') << *echo;
  EXPECT_TRUE(Contains(events, "exit 0"));
  ExpectNoWorkerLeft(env);

  const std::string log = test::ReadFile(log::GeneralLogPath());
  for (const char* line :
       {"-> Run TovanThread - OnSend Command to tovanwork.exe 0x11",
        "-> Run TovanThread - Recv form tovanworkt.exe  Packet->nStatus[99](Keep Alive)    "
        "[2][1][0]",
        "-> Run TovanThread - Send to DM: Packet->nStatus[15] Run TovanEnd  [2][1][0]",
        "-> Run TovanThread - WaitThread"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // One latency line from status 6 to status 15.
  EXPECT_NE(test::ReadFile(log::LatencyLogPath()).find("(s)"), std::string::npos);
}

TEST(TovanThread, WorkerThatNeverConnectsIsTriedThreeTimes) {
  WorkerEnv env(0.01);
  env.EnableLog();
  env.Knob("TOVANWORK_MODE", "noconnect");
  FakeSink sink;
  CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
  ASSERT_TRUE(test::RunToEnd(thread));

  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{2, 8, 2, 8, 2, 8}));
  // The started workers, from the server's log (a worker ended early on a
  // loaded machine may not have written its journal yet).
  std::set<pid_t> pids;
  const std::string log = test::ReadFile(log::GeneralLogPath());
  for (std::size_t at = log.find("m_ChildPID["); at != std::string::npos;
       at = log.find("m_ChildPID[", at + 1)) {
    pids.insert(static_cast<pid_t>(std::stol(log.substr(at + 11))));
  }
  EXPECT_EQ(pids.size(), 3u);
  for (const pid_t pid : pids) {
    EXPECT_FALSE(test::ProcessAlive(pid)) << pid;
    // Each try's worker is ended before the next try starts.
    if (!env.EventsOf(pid).empty()) {
      EXPECT_TRUE(Contains(env.EventsOf(pid), "term")) << pid;
    }
  }
  ExpectNoWorkerLeft(env);
}

struct FailureCase {
  const char* name;
  const char* mode;
  const char* statuses;
  std::vector<std::int32_t> dm;
  int workers;
  const char* modelSlot;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class WorkerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WorkerFailure, ReachesDMWithTheRightStatus) {
  const FailureCase& c = GetParam();
  WorkerEnv env(0.05);
  env.Knob("TOVANWORK_MODE", c.mode);
  env.Knob("TOVANWORK_STATUSES", c.statuses);
  AddModelSlot();
  FakeSink sink;
  CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
  ASSERT_TRUE(test::RunToEnd(thread));

  EXPECT_EQ(sink.Statuses(), c.dm);
  EXPECT_EQ(env.StartedPids().size(), static_cast<std::size_t>(c.workers));
  EXPECT_EQ(ModelSlot(), c.modelSlot);
  ExpectNoWorkerLeft(env);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerFailure,
                         ::testing::Values(
                             // A wrong first packet fails the try; every try fails the same way.
                             FailureCase{"WrongFirstPacket", "badfirst", "", {8, 8, 8}, 3, ""},
                             // A break after a status gives the failure status that status set.
                             FailureCase{"BreakAfter6", "crash", "6", {6, 8}, 1, "ERROR"},
                             FailureCase{"BreakAfter9", "crash", "9", {9, 11}, 1, "ERROR"},
                             FailureCase{"BreakAfter4", "crash", "4", {4, 5}, 1, "ERROR"},
                             FailureCase{"BreakWithoutStatus", "crash", "", {2}, 1, "ERROR"},
                             // A worker that stays after its final status is ended.
                             FailureCase{"LingersAfterFinal", "linger", "6,5", {6, 5}, 1, ""},
                             // A model folder outside the working directory is not stored.
                             FailureCase{"ModelFolderOutside", "normal", "15:/etc", {15}, 1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a Report Start has gone out: 301 s of silence end the try with status
// 8 and the worker is made to exit.
TEST(TovanThread, SilentWorkerIsEndedAfterTheIdleLimit) {
  WorkerEnv env(0.03);
  env.EnableLog();
  env.Knob("TOVANWORK_MODE", "hang");
  FakeSink sink;
  CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  thread.OnPushBuffer(ReportPackets(false)[0]);
  ASSERT_TRUE(test::RunToEnd(thread));

  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{8}));
  const auto pids = env.StartedPids();
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(Contains(env.EventsOf(pids[0]), "term"));
  const std::string log = test::ReadFile(log::GeneralLogPath());
  EXPECT_NE(log.find("Report ID[42]  Mobile ID[7]  Index ID[3] -> Run TovanThread - "
                     "Timeout(After Report Start Msg)"),
            std::string::npos);
  ExpectNoWorkerLeft(env);
}

// Keep-alives (never relayed) hold a worker that is busy beyond the idle limit.
TEST(TovanThread, KeepAlivesHoldABusyWorker) {
  WorkerEnv env(0.03);
  env.Knob("TOVANWORK_MODE", "busy");
  env.Knob("TOVANWORK_KEEPALIVE_S", "60");
  env.Knob("TOVANWORK_BUSY_S", "330");
  env.Knob("TOVANWORK_STATUSES", "6,5");
  FakeSink sink;
  CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  thread.OnPushBuffer(ReportPackets(false)[0]);
  ASSERT_TRUE(test::RunToEnd(thread));

  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{6, 5}));
  const auto pids = env.StartedPids();
  ASSERT_EQ(pids.size(), 1u);
  const auto events = env.EventsOf(pids[0]);
  EXPECT_GE(std::count(events.begin(), events.end(), "sent 99 "), 4);
  ExpectNoWorkerLeft(env);
}

// Another program that connects to the report's port first is turned away;
// the started worker is still served.
TEST(TovanThread, ConnectionFromAnotherProcessIsRefused) {
  WorkerEnv env(0.05);
  env.Knob("TOVANWORK_CONNECT_DELAY_S", "10");
  env.Knob("TOVANWORK_STATUSES", "6,5");
  FakeSink sink;
  const int port = test::FreePort();
  CTovanThread thread(port, kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
  thread.Resume();

  platform::Socket intruder;
  const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
  while (!intruder.Connect("127.0.0.1", port)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const Packet hello = BuildBare(CMD_STATUS, kKey);
  intruder.SendAll(hello.data(), hello.size());
  ASSERT_EQ(intruder.WaitReadable(std::chrono::seconds(30)), platform::Socket::Wait::kReadable);
  char byte;
  EXPECT_LE(intruder.Recv(&byte, 1), 0) << "closed without a word";

  ASSERT_TRUE(test::RunToEnd(thread));
  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{6, 5}));
  ExpectNoWorkerLeft(env);
}

// A port that cannot be bound starts no worker; each try tells DM.
TEST(TovanThread, PortInUseFailsEveryTryWithoutAWorker) {
  WorkerEnv env(0.05);
  platform::Socket taken;
  ASSERT_TRUE(taken.Listen("127.0.0.1", 0));
  FakeSink sink;
  CTovanThread thread(taken.LocalPort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  ASSERT_TRUE(test::RunToEnd(thread));
  EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{2, 2, 2}));
  EXPECT_TRUE(env.StartedPids().empty());
}

// A worker that cannot run (a library missing beside it, killed at start, not
// executable) gets DM its failure statuses at once, not after the 50 s the
// watchdog allows, and the log says how it ended.
TEST(TovanThread, WorkerThatEndsBeforeConnectingFailsAtOnce) {
  struct Case {
    const char* name;
    const char* script;  // the worker program's text
    bool executable;
    std::string logLine;
  };
  const Case cases[] = {
      {"LibraryMissing",
       "#!/bin/sh\necho starting >&2\necho 'tovanwork.exe: error while loading shared "
       "libraries: libhoststub.so: cannot open shared object file' >&2\nexit 127\n",
       true,
       " ended before it connected: exit status 127, last line of its standard error: "
       "tovanwork.exe: error while loading shared libraries: libhoststub.so: cannot open "
       "shared object file\n"},
      {"Killed", "#!/bin/sh\nkill -SEGV $$\n", true,
       " ended before it connected: signal 11 (SIGSEGV)\n"},
      {"NotExecutable", "#!/bin/sh\nexit 0\n", false,
       "Run TovanThread - worker not started: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerEnv env(0.1);
    env.EnableLog();
    const std::string program = env.work + "/tovanwork.exe";
    std::filesystem::remove(program);
    test::WriteFile(program, c.script);
    std::filesystem::permissions(program, c.executable ? std::filesystem::perms::owner_all
                                                       : std::filesystem::perms::owner_read);
    FakeSink sink;
    CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
    for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
    const auto start = platform::Clock::Now();
    ASSERT_TRUE(test::RunToEnd(thread));
    // Three tries, all within what the watchdog would have waited for one.
    EXPECT_LT(platform::Clock::Now() - start, std::chrono::seconds(50));
    EXPECT_EQ(sink.Statuses(), (std::vector<std::int32_t>{2, 8, 2, 8, 2, 8}));
    const std::string log = test::ReadFile(log::GeneralLogPath());
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    ExpectNoWorkerLeft(env);
  }
}

// The last line of a worker's standard error reaches the log as other
// outside text does: a terminal escape, a carriage return, bytes of no
// character are written as numbers; characters of other scripts stay.
TEST(TovanThread, WorkersLastErrorLineIsEscapedInTheLog) {
  struct Case {
    const char* name;
    const char* printed;  // printf text of the worker's last line
    std::string logged;
  };
  const Case cases[] = {
      {"Escape", "\\033[2J\\033[31mfailed", "\\x1B[2J\\x1B[31mfailed"},
      {"CarriageReturn", "hidden\\rshown", "hidden\\x0Dshown"},
      {"HighBytes", "bad \\377\\376 c1 \\302\\233 ok \\354\\264\\210",
       "bad \\xFF\\xFE c1 \\xC2\\x9B ok \xec\xb4\x88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerEnv env(0.1);
    env.EnableLog();
    const std::string program = env.work + "/tovanwork.exe";
    std::filesystem::remove(program);
    test::WriteFile(program, std::string("#!/bin/sh\nprintf '") + c.printed + "\\n' >&2\nexit 3\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FakeSink sink;
    CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
    for (auto& p : ReportPackets(true)) thread.OnPushBuffer(std::move(p));
    ASSERT_TRUE(test::RunToEnd(thread));
    const std::string log = test::ReadFile(log::GeneralLogPath());
    const std::string line =
        " ended before it connected: exit status 3, last line of its "
        "standard error: " +
        c.logged + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.find('\xff'), std::string::npos);
    ExpectNoWorkerLeft(env);
  }
}

// At server stop a waiting thread ends at once, without further tries.
TEST(TovanThread, HaltEndsTheRun) {
  WorkerEnv env(0.05);
  env.Knob("TOVANWORK_MODE", "noconnect");
  FakeSink sink;
  CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
  thread.Resume();
  while (env.StartedPids().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  CServerContext::GetInstance().m_bServerRun = false;
  thread.Halt();
  thread.Join();
  EXPECT_EQ(thread.m_nThreadState.load(), 2);
  EXPECT_TRUE(sink.Statuses().empty());
  EXPECT_EQ(env.StartedPids().size(), 1u);
  ExpectNoWorkerLeft(env);
}

}  // namespace
}  // namespace server
