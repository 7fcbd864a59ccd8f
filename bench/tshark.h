#pragma once
// What the benchmarks that compare with tshark share: running a program
// with its standard input and output redirected, a temporary folder, and
// tshark -V over an exported-PDU capture whose packets name their dissector.
// A program that includes this header runs on one processor (see
// kOnOneProcessor).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/tshark.h"

namespace bench {

// The processors of a virtual machine need not run at one speed: the host
// may give each a differently loaded core, and one of them ran tshark over
// the same capture in 1.2 s where another took 2.0 s. A ratio of a run of
// ours on one processor to a run of tshark on another measured the two
// processors as much as the two programs. So the program, and with it every
// tool it starts (ours and tshark, each single-threaded), stays on the
// processor it started on; where it may not be bound, it runs as before.
inline bool StayOnOneProcessor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}
// Bound as the program starts, before any benchmark runs (a variable of each
// file that includes this header, so that its initialisation is never left
// out or put off).
[[maybe_unused]] static const bool kOnOneProcessor = StayOnOneProcessor();

// Runs a program with its standard input and output redirected; see
// testkit::Spawn.
using testkit::Spawn;

// Removes a previous run's output, outside the timed part: tshark runs once
// into a new file, and a repeated run of ours would otherwise pay for
// truncating the last one's hundred megabytes on top of its own work.
inline void FreshOutput(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  state.ResumeTiming();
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

// One packet for tshark: the dissector that reads it, its octets and, where
// the dissector needs it, its direction (0 mobile to network, 1 network to
// mobile; -1 not told).
struct Pdu {
  std::string_view dissector;
  const std::vector<uint8_t>* bytes;
  int direction = -1;
};

// Writes the packets as dir/in.pcap; false when it cannot.
inline bool WriteExportedPduCapture(const std::vector<Pdu>& pdus, const std::string& dir) {
  std::vector<testkit::TsharkPdu> packets;
  for (const Pdu& m : pdus) packets.push_back({m.dissector, *m.bytes, m.direction});
  return testkit::WriteTsharkCapture(packets, dir + "/in.pcap");
}

// The benchmark body of tshark -V over the packets, one run a iteration,
// with the messages-per-second counter the ratios compare. With cpuTime the
// iteration's time is tshark's processor time (a benchmark with
// UseManualTime).
inline void MeasureTshark(benchmark::State& state, const std::vector<Pdu>& pdus,
                          bool cpuTime = false) {
  TempDir dir;
  if (dir.path.empty() || !WriteExportedPduCapture(pdus, dir.path)) {
    state.SkipWithError("the capture could not be written");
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
