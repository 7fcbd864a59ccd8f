#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

// Cumulative time counters of one logical processor, in clock ticks, as
// /proc/stat gives them.
struct CpuTimes {
  uint64_t busy = 0;
  uint64_t total = 0;
};

// One entry per logical processor ("cpuN" lines, in order); empty when
// /proc/stat cannot be read. `statText` parses the given text instead.
std::vector<CpuTimes> ReadCpuTimes();
std::vector<CpuTimes> ParseCpuTimes(const std::string& statText);

// The sum over processors of each one's busy share between two readings, in
// percent: 0 to 100 times the number of processors. Processors missing from
// either reading, or without ticks in between, add nothing.
double SummedCpuLoad(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after);

// Reads, waits `interval` of logical time, reads again: the summed load over
// that interval. 1.0 when /proc/stat cannot be read.
double TotalCpuUsage(Clock::Duration interval = std::chrono::milliseconds(1000));

struct MemoryStatus {
  uint64_t totalKb = 0;
  uint64_t availableKb = 0;  // what can be given to programs without swapping
  unsigned loadPercent = 0;  // share in use, 0..100
};

// From /proc/meminfo (or the given text); empty when MemTotal or
// MemAvailable is missing.
std::optional<MemoryStatus> ReadMemoryStatus();
std::optional<MemoryStatus> ParseMemoryStatus(const std::string& meminfoText);

// The ids of the running processes; empty when /proc cannot be listed.
std::vector<pid_t> ListProcesses();

// The image name of a process: the file name of its program, or when that
// cannot be read (another user's process) the kernel's short name. Empty
// when the process is gone.
std::string ProcessImageName(pid_t pid);

// Private memory of a process in bytes (pages not shared with another
// process that are resident); empty when it cannot be measured.
std::optional<uint64_t> PrivateWorkingSet(pid_t pid);

}  // namespace platform
