/*
 * Checks how the resource monitor adjusts the limit on worker processes, using scripted figures in
 * place of the machine's own. A test sets processes, memory and CPU load, runs a round, then reads
 * the limit from the shared CServerContext and the lines from the usage log. Most tests call the
 * round directly; one runs the monitor's thread until the run flag is cleared, and the last reads
 * the real machine. The context is a singleton, so each test sets the limit it depends on before a
 * round.
 */
#include "server/dispatch/resource_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "server/base/log.h"
#include "server/core/context.h"
#include "test_env.h"

namespace server {
namespace {

using platform::Clock;
// In bytes, as process sizes are; MemoryStatus counts in KB, so 3 * kGB shows up in the log as
// 3145728 KB.
constexpr std::uint64_t kGB = 1024ull * 1024 * 1024;

struct ScriptedFigures : ResourceFigures {
  struct Proc {
    std::string name;
    // Empty means the size could not be read. For a worker that ends the round early; for other
    // processes it does not matter.
    std::optional<std::uint64_t> bytes;
  };
  std::map<pid_t, Proc> procs;
  double cpu = 50;
  // Total KB, free KB and percent in use.
  std::optional<platform::MemoryStatus> mem =
      platform::MemoryStatus{16ull * 1024 * 1024, 10ull * 1024 * 1024, 37};
  // Atomic because the thread test polls it while the monitor's thread counts up.
  std::atomic<int> cpuCalls{0};

  std::vector<pid_t> ListProcesses() override {
    std::vector<pid_t> out;
    for (const auto& [pid, p] : procs) out.push_back(pid);
    return out;
  }
  std::string ImageName(pid_t pid) override { return procs.at(pid).name; }
  std::optional<std::uint64_t> PrivateWorkingSet(pid_t pid) override { return procs.at(pid).bytes; }
  double TotalCpuUsage() override {
    ++cpuCalls;
    return cpu;
  }
  std::optional<platform::MemoryStatus> MemoryStatus() override { return mem; }
};

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.EnableLog();
    auto& ctx = CServerContext::GetInstance();
    ctx.m_bServerRun = true;
    // The limit may rise at 10 to 40 % load and fall at 60 to 90 %; between and outside these
    // bands it stays.
    ctx.m_nPsExcutePlusCpuMin = 10;
    ctx.m_nPsExcutePlusCpuMax = 40;
    ctx.m_nPsExcuteMinusCpuMin = 60;
    ctx.m_nPsExcuteMinusCpuMax = 90;
    // An ordinary process keeps the list from being empty, which a round would report as a failed
    // listing.
    figures_.procs[1] = {"systemd", 4096};
  }
  void TearDown() override { CServerContext::GetInstance().m_bServerRun = false; }
  std::string Usage() { return test::ReadFile(log::UsageLogPath()); }

  test::TempEnv env_;
  ScriptedFigures figures_;
};

TEST_F(Monitor, LimitFollowsMemoryAndLoad) {
  auto& ctx = CServerContext::GetInstance();
  // 16 GB, 10 GB free, no worker: (10485760 - 1677721.6) / 2097152 = 4.
  const struct {
    int limit;
    double cpu;
    int expected;
  } cases[] = {
      {5, 70, 4},   // above what memory allows, load in the minus band
      {5, 59, 5},   // load outside the band
      {5, 90, 4},   // band bounds are inclusive
      {2, 10, 3},   // below, load in the plus band
      {2, 41, 2},   // plus band missed
      {4, 20, 4},   // already there
      {1, 70, 1},   // never below 1 this way
      {5, 800, 5},  // a fully loaded 8-processor machine
  };
  // The round writes the limit back, so each case sets its own start value.
  for (const auto& c : cases) {
    ctx.m_nMaxProcessCnt = c.limit;
    figures_.cpu = c.cpu;
    EXPECT_EQ(ResourceMonitorRound(figures_), MonitorRound::kDone);
    EXPECT_EQ(ctx.m_nMaxProcessCnt.load(), c.expected) << c.limit << " " << c.cpu;
  }
  // The log gathers all rounds above: the 5 -> 4 line comes from the first case, the 2 -> 3 line
  // from the fourth.
  const std::string usage = Usage();
  for (const char* line :
       {"\tTotal Memory of system :[37 %] \n",
        "\tTotal Memory of system :[16777216 KB][16.000000 GB] \n",
        "\tFree Memory of system :[10485760 KB][10.000000 GB] \n",
        "\tFree Memory of system + Memory used by tovanwork.exe - (2GB*[0]):[10.000000 GB] \n",
        "\tMemory used by tovanwork.exe:[0 KB] \n", "\t10% of Total Memory:[1677721.600000 KB] \n",
        "\tTotal CPU of system :[70.000000 %] \n", "\tSetting Ps Plus Cpu Min :[10] \n",
        "\tSetting Ps Minus Cpu Max:[90] \n",
        "\tSetting Max Process Count :[5] Available Max Process Count[4] \n",
        "\t***** Change Max Process Count :[5] -> [4] 1 Minus \n",
        "\t***** Change Max Process Count :[2] -> [3] 1 Plus \n",
        "\t--------------------------------------------------\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
}

TEST_F(Monitor, WorkersCountedByExactNameIn64Bits) {
  auto& ctx = CServerContext::GetInstance();
  ctx.m_nMaxProcessCnt = 3;
  // 3 GB does not fit a signed 32-bit number, and the 6 GB sum does not fit an unsigned one
  // either.
  figures_.procs[10] = {"tovanwork.exe", 3 * kGB};
  figures_.procs[11] = {"tovanworkD.exe", 3 * kGB};
  figures_.procs[12] = {"TovanWork.exe", 3 * kGB};  // other letter case: not a worker
  figures_.procs[13] = {"", std::nullopt};          // gone or not ours to look at
  figures_.mem = platform::MemoryStatus{64ull * 1024 * 1024, 20ull * 1024 * 1024, 60};
  figures_.cpu = 20;
  ResourceMonitorRound(figures_);
  // budget = 20 GB + 6 GB - 2 x 2 GB = 22 GB; reserve 6.4 GB: 7 workers fit.
  const std::string usage = Usage();
  EXPECT_NE(usage.find("\tPID:[10] | Name:[tovanwork.exe] | Memory:[3145728 KB]\n"),
            std::string::npos);
  EXPECT_NE(usage.find("\tPID:[11] | Name:[tovanworkD.exe] | Memory:[3145728 KB]\n"),
            std::string::npos);
  EXPECT_EQ(usage.find("TovanWork.exe"), std::string::npos);
  EXPECT_NE(usage.find("\tMemory used by tovanwork.exe:[6291456 KB] \n"), std::string::npos);
  EXPECT_NE(usage.find("(2GB*[2]):[22.000000 GB] \n"), std::string::npos);
  EXPECT_NE(usage.find("Available Max Process Count[7] \n"), std::string::npos);
  // Seven would fit, but a round moves the limit by one step only.
  EXPECT_EQ(ctx.m_nMaxProcessCnt.load(), 4);
}

TEST_F(Monitor, RoundsWithoutFiguresChangeNothing) {
  auto& ctx = CServerContext::GetInstance();
  // With 4 allowed and a load of 70, a complete round would lower this to 4, so a limit still at 5
  // shows that nothing was changed.
  ctx.m_nMaxProcessCnt = 5;
  figures_.cpu = 70;

  figures_.procs[10] = {"tovanwork.exe", std::nullopt};  // unmeasured worker
  EXPECT_EQ(ResourceMonitorRound(figures_), MonitorRound::kDone);
  EXPECT_EQ(figures_.cpuCalls, 0);  // no load measured for such a round
  figures_.procs.erase(10);

  // A load of exactly zero counts as no measurement.
  figures_.cpu = 0.0;
  ResourceMonitorRound(figures_);
  figures_.cpu = 70;
  figures_.mem.reset();
  ResourceMonitorRound(figures_);
  EXPECT_EQ(ctx.m_nMaxProcessCnt.load(), 5);
  EXPECT_EQ(Usage().find("Setting Max Process Count"), std::string::npos);

  figures_.procs.clear();
  EXPECT_EQ(ResourceMonitorRound(figures_), MonitorRound::kListFailed);
  EXPECT_NE(Usage().find("\tGet process list fail\n"), std::string::npos);

  // The process list is still empty here, so this also shows that a stopped server takes
  // precedence over a failed listing.
  ctx.m_bServerRun = false;
  EXPECT_EQ(ResourceMonitorRound(figures_), MonitorRound::kStopped);
}

TEST_F(Monitor, ThreadEndsOnceTheServerStops) {
  Clock::SetScale(0.001);
  auto& ctx = CServerContext::GetInstance();
  ctx.m_nPsExcuteCheckTime = 60;
  ctx.m_nMaxProcessCnt = 5;
  figures_.cpu = 70;
  std::thread t([&] { ResourceMonitorProc(figures_); });
  while (figures_.cpuCalls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The load is counted while the round is still under way, so the limit is read only after the
  // join. Further rounds would leave it at 4, which is what memory allows.
  ctx.m_bServerRun = false;
  t.join();
  EXPECT_EQ(ctx.m_nMaxProcessCnt.load(), 4);
}

TEST(MonitorProc, ReadsThisMachine) {
  ProcResourceFigures figures;
  const auto pids = figures.ListProcesses();
  ASSERT_FALSE(pids.empty());
  EXPECT_FALSE(figures.ImageName(::getpid()).empty());
  EXPECT_TRUE(figures.MemoryStatus().has_value());
  // The name match is case-sensitive, extension included.
  EXPECT_FALSE(IsWorkerImageName("tovanwork.EXE"));
  EXPECT_TRUE(IsWorkerImageName("tovanwork.exe"));
}

}  // namespace
}  // namespace server
