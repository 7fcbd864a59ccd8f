/*
 * Checks the parsing of /proc/stat and /proc/meminfo text on fixed input, then reads the running
 * machine and the test process itself. CPU load takes two steps: tick counts are parsed for each
 * processor, then two such snapshots are compared, a fully busy processor adding 100 to the sum.
 * Live load and memory figures vary, so they are held only to bounds.
 */
#include "platform/proc_stats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using platform::CpuTimes;

TEST(ProcStats, CpuLinesArePerProcessor) {
  const std::string stat =
      "cpu  10 0 10 80 0 0 0 0 0 0\n"
      "cpu0 5 0 5 40 0 0 0 0 0 0\n"
      "cpu1 5 0 5 35 5 0 0 0 0 0\n"
      "intr 12345\n"
      "cpuX bogus\n";
  // For cpu1 the ticks add up to 5 + 5 + 35 + 5 = 50, and taking off idle 35 and iowait 5 leaves
  // 10 busy. The summary line "cpu" and the malformed "cpuX" yield no entry.
  const auto cpus = platform::ParseCpuTimes(stat);
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0].total, 50u);
  EXPECT_EQ(cpus[0].busy, 10u);
  EXPECT_EQ(cpus[1].busy, 10u);  // iowait counts as idle
}

TEST(ProcStats, LoadIsTheSumOverProcessors) {
  const std::vector<CpuTimes> before = {{100, 1000}, {100, 1000}, {0, 0}};
  // Each pair is busy ticks, then total ticks: the second processor gains 50 busy out of 100.
  const std::vector<CpuTimes> full = {{200, 1100}, {150, 1100}, {0, 0}};
  // 100 % + 50 % + nothing (no ticks on the third).
  EXPECT_DOUBLE_EQ(platform::SummedCpuLoad(before, full), 150.0);
  // A processor that went away, or counters that ran backwards, add nothing.
  EXPECT_DOUBLE_EQ(platform::SummedCpuLoad(before, {{200, 1100}}), 100.0);
  EXPECT_DOUBLE_EQ(platform::SummedCpuLoad(full, before), 0.0);
}

TEST(ProcStats, MemoryFromMeminfo) {
  const auto m = platform::ParseMemoryStatus(
      "MemTotal:       16777216 kB\nMemFree:  1000 kB\nMemAvailable:   10485760 kB\n");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->totalKb, 16777216u);
  EXPECT_EQ(m->availableKb, 10485760u);
  // (16777216 - 10485760) / 16777216 is 37.5 %, and the fraction is dropped. MemFree plays no
  // part.
  EXPECT_EQ(m->loadPercent, 37u);
  EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: 100 kB\n").has_value());
  // A total of zero is refused, as no percentage can be formed from it.
  EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: 0 kB\nMemAvailable: 0 kB\n").has_value());
}

TEST(ProcStats, ReadsThisMachineAndThisProcess) {
  // /proc/stat lists the processors that are online.
  const auto cpus = platform::ReadCpuTimes();
  EXPECT_GE(cpus.size(), 1u);
  // Configured processors may be offline, so this is an upper bound and not an exact count.
  EXPECT_LE(cpus.size(), static_cast<size_t>(::sysconf(_SC_NPROCESSORS_CONF)));
  const auto m = platform::ReadMemoryStatus();
  ASSERT_TRUE(m.has_value());
  EXPECT_GT(m->totalKb, m->availableKb / 2);

  const auto pids = platform::ListProcesses();
  EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
  EXPECT_EQ(platform::ProcessImageName(::getpid()), "platform_tests");
  // Linux caps process ids at 4194304, so this one can never exist.
  EXPECT_EQ(platform::ProcessImageName(999999999), "");

  // Memory written by this process only is private to it.
  std::vector<char> block(64 << 20);
  // Written pages are resident, so these 64 MiB must show in the figure; the block has to outlive
  // the measurement.
  std::memset(block.data(), 1, block.size());
  const auto mine = platform::PrivateWorkingSet(::getpid());
  ASSERT_TRUE(mine.has_value());
  EXPECT_GE(*mine, uint64_t{64} << 20);
  EXPECT_FALSE(platform::PrivateWorkingSet(999999999).has_value());
}

}  // namespace

namespace {

TEST(ProcStats, TotalCpuUsageStaysInRange) {
  const double old = platform::Clock::Scale();
  // The scale is shared by the whole process, so it is put back as soon as the measurement is
  // done.
  platform::Clock::SetScale(0.01);
  const double load = platform::TotalCpuUsage(std::chrono::milliseconds(1000));
  platform::Clock::SetScale(old);
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 100.0 * static_cast<double>(::sysconf(_SC_NPROCESSORS_CONF)));
}

}  // namespace
