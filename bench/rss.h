#pragma once
// The peak resident memory of a tool over a batch of a given number of lines,
// fed through a pipe (a million messages would be a file of hundreds of
// megabytes) with the output thrown away; the benchmarks that run a tool
// compare a batch of a million with one of a thousand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The peak resident set of a running process in KiB (VmHWM: the figure of
// its own address space; the rusage of a child spawned from us starts from
// ours); -1 once it is gone.
inline long PeakRssOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// Runs args with `count` lines taken in turn from `lines` on its standard
// input; the peak resident set in KiB, or -1 when it did not run to a clean
// end (a failed message also counts as a failure). The figure is read
// after every block of lines written and then every fraction of a
// millisecond until the process ends.
inline long PeakRssOverLines(std::vector<std::string> args, const std::vector<std::string>& lines,
                             size_t count) {
  if (lines.empty()) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  // A child that ends early must not end us by SIGPIPE.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  std::string block;
  bool fed = true;
  long peak = -1;
  for (size_t i = 0; i < count && fed; ++i) {
    block += lines[i % lines.size()];
    block += '\n';
    if (block.size() >= (size_t(1) << 16) || i + 1 == count) {
      for (size_t off = 0; off < block.size();) {
        const ssize_t n = write(fds[1], block.data() + off, block.size() - off);
        if (n <= 0) {
          fed = false;
          break;
        }
        off += size_t(n);
      }
      block.clear();
      const long now = PeakRssOf(pid);
      if (now > peak) peak = now;
    }
  }
  close(fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
  // Then up to its end (a process that has ended shows no figure).
  for (long now; (now = PeakRssOf(pid)) >= 0; usleep(200))
    if (now > peak) peak = now;
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  if (!fed || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return peak;
}

// The benchmark body: one run over `count` lines, its peak resident set as
// the counter "rss_kb".
inline void MeasurePeakRss(benchmark::State& state, const std::vector<std::string>& args,
                           const std::vector<std::string>& lines, size_t count) {
  long rss = -1;
  for (auto _ : state) rss = PeakRssOverLines(args, lines, count);
  if (rss < 0) state.SkipWithError("the batch did not run to a clean end");
  state.counters["rss_kb"] = benchmark::Counter(double(rss));
  state.counters["msgs"] = benchmark::Counter(double(count));
}

}  // namespace bench
