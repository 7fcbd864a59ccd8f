/*
 * Adapts the limit on concurrent workers to the load of the machine. Each round sums the memory of
 * the running workers, adds the CPU and memory figures of the system and has DecideMaxProcessCount
 * judge them; the outcome goes to m_nMaxProcessCnt, which the pool reads on every pass, and the
 * figures go to the usage log. ResourceMonitorProc repeats such rounds with pauses until
 * m_bServerRun is clear.
 */
#include "server/dispatch/resource_monitor.h"

#include "platform/resource_policy.h"
#include "server/base/log.h"
#include "server/core/context.h"

namespace server {
namespace {

using platform::Clock;

// Sleeps in short slices so that a stop is not held up by a long period.
void SleepWhileRunning(Clock::Duration total) {
  const auto slice = std::chrono::milliseconds(1000);
  auto& ctx = CServerContext::GetInstance();
  while (total.count() > 0 && ctx.m_bServerRun.load()) {
    // The last slice is cut to what remains: 2500 ms is slept as 1000, 1000 and 500. A total of
    // zero or less does not sleep at all.
    const auto step = std::min(total, Clock::Duration(slice));
    Clock::SleepFor(step);
    total -= step;
  }
}

}  // namespace

std::vector<pid_t> ProcResourceFigures::ListProcesses() {
  return platform::ListProcesses();
}
std::string ProcResourceFigures::ImageName(pid_t pid) {
  return platform::ProcessImageName(pid);
}
std::optional<std::uint64_t> ProcResourceFigures::PrivateWorkingSet(pid_t pid) {
  return platform::PrivateWorkingSet(pid);
}
double ProcResourceFigures::TotalCpuUsage() {
  return platform::TotalCpuUsage();
}
std::optional<platform::MemoryStatus> ProcResourceFigures::MemoryStatus() {
  return platform::ReadMemoryStatus();
}

bool IsWorkerImageName(const std::string& name) {
  return name == "tovanwork.exe" || name == "tovanworkD.exe";
}

MonitorRound ResourceMonitorRound(ResourceFigures& figures) {
  auto& ctx = CServerContext::GetInstance();
  if (!ctx.m_bServerRun.load()) return MonitorRound::kStopped;

  const std::vector<pid_t> pids = figures.ListProcesses();
  // A list that was read would hold at least this process, so an empty one means the reading
  // failed.
  if (pids.empty()) {
    WriteUsageLog("Get process list fail");
    return MonitorRound::kListFailed;
  }

  // Held in 64 bits: several large workers pass 4 GB together.
  std::uint64_t workersBytes = 0;
  int count = 0;
  bool unmeasured = false;
  for (pid_t pid : pids) {
    const std::string name = figures.ImageName(pid);
    if (name.empty() || !IsWorkerImageName(name)) continue;
    // An unreadable figure counts as 0, so the worker still appears in the count and the log, but
    // the round is marked unmeasured.
    const std::uint64_t bytes = figures.PrivateWorkingSet(pid).value_or(0);
    workersBytes += bytes;
    ++count;
    if (bytes == 0) unmeasured = true;
    WriteUsageLog(format_str("PID:[%d] | Name:[%s] | Memory:[%llu KB]", static_cast<int>(pid),
                             name.c_str(), static_cast<unsigned long long>(bytes / 1024)));
  }
  // With one worker's memory missing, the sum would understate what the workers use, so the limit
  // stays as it is for this round.
  if (unmeasured) return MonitorRound::kDone;

  const double cpu = figures.TotalCpuUsage();
  const auto mem = figures.MemoryStatus();
  // A load of exactly 0.0 is taken as no reading. The round still counts as done, so the normal
  // period follows and not the long pause.
  if (!mem || cpu == 0.0) return MonitorRound::kDone;

  platform::ResourceInput in;
  in.totalKb = mem->totalKb;
  in.freeKb = mem->availableKb;
  // Divided once after summing, so it can exceed the total of the logged lines: two workers of
  // 1536 bytes are logged as 1 KB each but give 3 KB here.
  in.workersKb = workersBytes / 1024;
  in.workerCount = count;
  in.cpuLoad = cpu;
  // The shared settings are read once into the input, so the decision and the log lines below use
  // the same values even if a setting changes meanwhile.
  in.maxProcessCnt = ctx.m_nMaxProcessCnt.load();
  in.plusCpuMin = ctx.m_nPsExcutePlusCpuMin.load();
  in.plusCpuMax = ctx.m_nPsExcutePlusCpuMax.load();
  in.minusCpuMin = ctx.m_nPsExcuteMinusCpuMin.load();
  in.minusCpuMax = ctx.m_nPsExcuteMinusCpuMax.load();
  const platform::ResourceDecision d = platform::DecideMaxProcessCount(in);

  const auto totalKb = static_cast<unsigned long long>(in.totalKb);
  const auto freeKb = static_cast<unsigned long long>(in.freeKb);
  WriteUsageLog(format_str("Total Memory of system :[%u %%] ", mem->loadPercent));
  // 1048576 is the number of KB in a GB, so 8388608 KB is logged as 8 GB.
  WriteUsageLog(format_str("Total Memory of system :[%llu KB][%f GB] ", totalKb,
                           static_cast<double>(totalKb) / 1048576.0));
  WriteUsageLog(format_str("Free Memory of system :[%llu KB][%f GB] ", freeKb,
                           static_cast<double>(freeKb) / 1048576.0));
  WriteUsageLog(
      format_str("Free Memory of system + Memory used by tovanwork.exe - (2GB*[%d]):[%f GB] ",
                 count, d.budgetKb / 1048576.0));
  WriteUsageLog(format_str("Memory used by tovanwork.exe:[%llu KB] ",
                           static_cast<unsigned long long>(in.workersKb)));
  WriteUsageLog(format_str("10%% of Total Memory:[%f KB] ", d.reserveKb));
  WriteUsageLog(format_str("Total CPU of system :[%f %%] ", cpu));
  WriteUsageLog(format_str("Setting Ps Plus Cpu Min :[%d] ", in.plusCpuMin));
  WriteUsageLog(format_str("Setting Ps Plus Cpu Max :[%d] ", in.plusCpuMax));
  WriteUsageLog(format_str("Setting Ps Minus Cpu Min:[%d] ", in.minusCpuMin));
  WriteUsageLog(format_str("Setting Ps Minus Cpu Max:[%d] ", in.minusCpuMax));
  WriteUsageLog(format_str("Setting Max Process Count :[%d] Available Max Process Count[%d] ",
                           in.maxProcessCnt, d.available));
  if (d.step != 0) {
    // Lowering the limit ends no worker: the pool just does not go past that many entries, so
    // waiting ones start later.
    ctx.m_nMaxProcessCnt = d.newMaxProcessCnt;
    WriteUsageLog(format_str(d.step > 0 ? "***** Change Max Process Count :[%d] -> [%d] 1 Plus "
                                        : "***** Change Max Process Count :[%d] -> [%d] 1 Minus ",
                             in.maxProcessCnt, d.newMaxProcessCnt));
  }
  WriteUsageLog(std::string(50, '-'));
  return MonitorRound::kDone;
}

// A stop cuts the pause short without reporting it; the next round then finds m_bServerRun clear
// and returns kStopped, the only way out of this loop.
int ResourceMonitorProc(ResourceFigures& figures) {
  auto& ctx = CServerContext::GetInstance();
  for (;;) {
    switch (ResourceMonitorRound(figures)) {
      case MonitorRound::kStopped:
        return 0;
      case MonitorRound::kListFailed:
        SleepWhileRunning(kListFailPause);
        break;
      case MonitorRound::kDone:
        // The period is read anew after each round, so a changed setting applies from the next
        // pause; a negative one, say -5, becomes 0 and means no pause.
        SleepWhileRunning(std::chrono::seconds(std::max(0, ctx.m_nPsExcuteCheckTime.load())));
        break;
    }
  }
}

}  // namespace server
