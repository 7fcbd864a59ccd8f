#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/proc_stats.h"

namespace server {

// Where the resource monitor gets its figures; /proc by default, a script in
// tests.
class ResourceFigures {
 public:
  virtual ~ResourceFigures() = default;
  // Empty when the processes cannot be listed.
  virtual std::vector<pid_t> ListProcesses() = 0;
  // Empty when the process cannot be looked at (gone, or not ours to read).
  virtual std::string ImageName(pid_t pid) = 0;
  virtual std::optional<std::uint64_t> PrivateWorkingSet(pid_t pid) = 0;
  // Summed over processors, measured over one logical second.
  virtual double TotalCpuUsage() = 0;
  virtual std::optional<platform::MemoryStatus> MemoryStatus() = 0;
};

class ProcResourceFigures : public ResourceFigures {
 public:
  std::vector<pid_t> ListProcesses() override;
  std::string ImageName(pid_t pid) override;
  std::optional<std::uint64_t> PrivateWorkingSet(pid_t pid) override;
  double TotalCpuUsage() override;
  std::optional<platform::MemoryStatus> MemoryStatus() override;
};

// The image names the monitor counts as report workers (letter case counts).
bool IsWorkerImageName(const std::string& name);

enum class MonitorRound {
  kStopped,     // the server no longer runs: the thread ends
  kListFailed,  // the process list could not be read: long pause
  kDone,        // a round ran (with or without a change)
};

// One round: measures, writes the usage lines and moves m_nMaxProcessCnt of
// the shared state by at most one.
MonitorRound ResourceMonitorRound(ResourceFigures& figures);

// The thread body: rounds until m_bServerRun is seen clear, with
// m_nPsExcuteCheckTime seconds between them (30 s after a failed list).
int ResourceMonitorProc(ResourceFigures& figures);

constexpr platform::Clock::Duration kListFailPause{30000};

}  // namespace server
