/*
 * Reads processor load, memory and process facts from /proc. Each file is read whole into a string
 * first, and the parsers for processor times and memory take plain text, so they work without
 * /proc. Load comes from two samples of counters that grow since boot; one sample alone says
 * nothing about the present. A process can end between being listed and being looked at, so the
 * lookups by pid answer with an empty value instead of failing hard.
 */
#include "platform/proc_stats.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform {
namespace {

// Reads at most `limit` bytes of a /proc file (whose size stat cannot tell).
std::optional<std::string> ReadSmall(const std::string& path, size_t limit) {
  // Nothing is returned after a read error, even if some text had arrived. Text longer than the
  // limit is cut there without notice.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  while (text.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

constexpr size_t kProcFileLimit = 1 << 20;

bool AllDigits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// Value in kB of a "Key:   123 kB" line of meminfo or smaps_rollup.
std::optional<uint64_t> KbField(const std::string& text, const char* key) {
  // The colon belongs to the match, so a key that is only the start of a longer one does not hit.
  const std::string want = std::string(key) + ":";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (text.compare(pos, want.size(), want) == 0) {
      // Cut at the line's end, so that a key without a number cannot pick up one from the next
      // line. strtoull skips the blanks and stops before "kB".
      const std::string rest = text.substr(pos + want.size(), end - pos - want.size());
      char* stop = nullptr;
      const unsigned long long v = std::strtoull(rest.c_str(), &stop, 10);
      if (stop == rest.c_str()) return std::nullopt;
      return static_cast<uint64_t>(v);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// Gives one entry for each numbered processor line, in the order of the text. "cpu0 10 0 5 80 5 0
// 0 0" yields total 100 and busy 15.
std::vector<CpuTimes> ParseCpuTimes(const std::string& statText) {
  std::vector<CpuTimes> cpus;
  std::istringstream in(statText);
  std::string line;
  while (std::getline(in, line)) {
    // "cpuN user nice system idle iowait irq softirq steal guest guest_nice";
    // the aggregate "cpu " line is skipped. Guest time is already counted in
    // user time.
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') {
      continue;
    }
    std::istringstream fields(
        line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ')));
    // Eight fields end at steal, which leaves out the guest times that would count twice. Fields
    // missing from a shorter line stay zero.
    uint64_t v[8] = {};
    int n = 0;
    while (n < 8 && (fields >> v[n])) ++n;
    // Without the idle field the busy share cannot be told.
    if (n < 4) continue;
    CpuTimes t;
    const uint64_t idle = v[3] + v[4];  // idle + iowait
    for (int i = 0; i < n; ++i) t.total += v[i];
    t.busy = t.total - idle;
    cpus.push_back(t);
  }
  return cpus;
}

std::vector<CpuTimes> ReadCpuTimes() {
  const auto text = ReadSmall("/proc/stat", kProcFileLimit);
  if (!text) return {};
  return ParseCpuTimes(*text);
}

// The result is a sum over processors, not a mean: one at 50 % and one at 100 % give 150. Entries
// are paired by position.
double SummedCpuLoad(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after) {
  double sum = 0;
  const size_t n = std::min(before.size(), after.size());
  for (size_t i = 0; i < n; ++i) {
    // The differences are unsigned and would wrap if a counter had gone back; an unchanged total
    // would divide by zero.
    if (after[i].total <= before[i].total || after[i].busy < before[i].busy) continue;
    const double total = static_cast<double>(after[i].total - before[i].total);
    const double busy = static_cast<double>(after[i].busy - before[i].busy);
    // Idle and iowait may shrink between samples, making busy grow more than the total, hence the
    // cap.
    sum += std::min(100.0, 100.0 * busy / total);
  }
  return sum;
}

// Blocks the caller for `interval` between the samples. 1.0 is the answer when a sample cannot be
// had, on the same percent scale as the sum.
double TotalCpuUsage(Clock::Duration interval) {
  const auto before = ReadCpuTimes();
  if (before.empty()) return 1.0;
  Clock::SleepFor(interval);
  const auto after = ReadCpuTimes();
  if (after.empty()) return 1.0;
  return SummedCpuLoad(before, after);
}

std::optional<MemoryStatus> ParseMemoryStatus(const std::string& text) {
  const auto total = KbField(text, "MemTotal");
  const auto avail = KbField(text, "MemAvailable");
  if (!total || !avail || *total == 0) return std::nullopt;
  MemoryStatus m;
  m.totalKb = *total;
  // Capped so that the unsigned subtraction below cannot wrap. With 16000 kB in total and 4000
  // available the load is 75; fractions are dropped.
  m.availableKb = std::min(*avail, *total);
  m.loadPercent = static_cast<unsigned>((m.totalKb - m.availableKb) * 100 / m.totalKb);
  return m;
}

std::optional<MemoryStatus> ReadMemoryStatus() {
  const auto text = ReadSmall("/proc/meminfo", kProcFileLimit);
  if (!text) return std::nullopt;
  return ParseMemoryStatus(*text);
}

std::vector<pid_t> ListProcesses() {
  std::vector<pid_t> pids;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return pids;
  while (dirent* e = ::readdir(d)) {
    // Processes are the entries of /proc named by digits alone.
    if (AllDigits(e->d_name))
      pids.push_back(static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)));
  }
  ::closedir(d);
  return pids;
}

// Prefers the file name behind the exe link, since comm holds at most 15 characters and a process
// can change it. Kernel threads and processes of other users may give no link, and then comm
// serves.
std::string ProcessImageName(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  char target[4096];
  const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    // A program file replaced or removed while it runs.
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      path.resize(path.size() - kDeleted.size());
    }
    return path.substr(path.rfind('/') + 1);
  }
  auto comm = ReadSmall(base + "/comm", 64);
  if (!comm) return {};
  while (!comm->empty() && comm->back() == '\n') comm->pop_back();
  return *comm;
}

std::optional<uint64_t> PrivateWorkingSet(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  if (const auto rollup = ReadSmall(base + "/smaps_rollup", kProcFileLimit)) {
    const auto clean = KbField(*rollup, "Private_Clean");
    const auto dirty = KbField(*rollup, "Private_Dirty");
    // The kernel counts these in kB; the result is in bytes.
    if (clean && dirty) return (*clean + *dirty) * 1024;
  }
  // Without smaps: resident pages less those backed by shared files.
  const auto statm = ReadSmall(base + "/statm", 256);
  if (!statm) return std::nullopt;
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(statm->c_str(), "%llu %llu %llu", &size, &resident, &shared) != 3) {
    return std::nullopt;
  }
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // statm counts pages. With 500 resident, 200 shared and 4096-byte pages this gives 1228800
  // bytes.
  return (resident > shared ? resident - shared : 0) * page;
}

}  // namespace platform
