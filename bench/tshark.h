#pragma once
// What the benchmarks that compare with tshark share: running a program
// with its standard input and output redirected, a temporary folder, and
// tshark -V over an exported-PDU capture whose packets name their dissector.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench {

// Runs args[0] (searched in PATH) with standard input from `in` (none when
// empty), standard output to `out`, standard error discarded. The exit
// status, or -1 when it could not be run or did not exit. *cpu (when given)
// receives the user and system seconds the program used, which a machine
// busy with other work does not inflate as it does wall-clock time.
inline int Spawn(std::vector<std::string> args, const std::string& in, const std::string& out,
                 double* cpu = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!in.empty()) posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  if (cpu != nullptr)
    *cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/benchXXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// One packet for tshark: the dissector that reads it and its octets.
struct Pdu {
  std::string_view dissector;
  const std::vector<uint8_t>* bytes;
};

// Writes the packets as a text2pcap hex dump in exported-PDU framing (tag 12
// names the dissector) and turns it into dir/in.pcap; false when text2pcap
// is missing or fails.
inline bool WriteExportedPduCapture(const std::vector<Pdu>& pdus, const std::string& dir) {
  {
    std::ofstream f(dir + "/in.txt");
    for (const Pdu& m : pdus) {
      std::vector<uint8_t> p = {0x00, 0x0c, uint8_t(m.dissector.size() >> 8),
                                uint8_t(m.dissector.size())};
      p.insert(p.end(), m.dissector.begin(), m.dissector.end());
      p.insert(p.end(), {0, 0, 0, 0});
      p.insert(p.end(), m.bytes->begin(), m.bytes->end());
      char b[32];
      for (size_t i = 0; i < p.size(); ++i) {
        if (i % 16 == 0) {
          std::snprintf(b, sizeof b, "%s%06zx", i ? "\n" : "", i);
          f << b;
        }
        std::snprintf(b, sizeof b, " %02x", p[i]);
        f << b;
      }
      f << "\n";
    }
  }
  return Spawn({"text2pcap", "-q", "-l", "252", dir + "/in.txt", dir + "/in.pcap"}, "",
               dir + "/t2p.out") == 0;
}

// The benchmark body of tshark -V over the packets, one run a iteration,
// with the messages-per-second counter the ratios compare. With cpuTime the
// iteration's time is tshark's processor time (a benchmark with
// UseManualTime).
inline void MeasureTshark(benchmark::State& state, const std::vector<Pdu>& pdus,
                          bool cpuTime = false) {
  TempDir dir;
  if (dir.path.empty() || !WriteExportedPduCapture(pdus, dir.path)) {
    state.SkipWithError("text2pcap is not available");
    return;
  }
  double cpuTotal = 0;
  for (auto _ : state) {
    double cpu = 0;
    if (Spawn({"tshark", "-r", dir.path + "/in.pcap", "-V"}, "", dir.path + "/out.txt", &cpu) != 0)
      state.SkipWithError("tshark failed");
    if (cpuTime) state.SetIterationTime(cpu);
    cpuTotal += cpu;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(int64_t(state.iterations() * pdus.size()));
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * pdus.size()), benchmark::Counter::kIsRate);
}

}  // namespace bench
