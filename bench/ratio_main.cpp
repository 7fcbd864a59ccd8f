// main() for benchmark programs that compare our code with a baseline run in
// the same process: after the runs it prints one line per declared ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "ratio.h"

namespace bench {
namespace {

struct Ratio {
  std::string subject, baseline;
  double target;
  std::string counter;  // empty: the times
};

// Built on first use because the benchmark files call ReportRatio from initialisers of their own
// globals, which run before main in no fixed order across files.
std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> r;
  return r;
}

class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Takes in single runs only, not the mean or median rows of repetitions; with repetitions
      // the last run overwrites the earlier ones.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        // The time is per iteration in the benchmark's own unit, so both benchmarks of a ratio
        // must be registered with the same unit.
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
        for (const auto& [name, c] : r.counters)
          counters[r.benchmark_name() + "|" + name] = c.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> counters;
};

}  // namespace

void ReportRatio(std::string subject, std::string baseline, double target) {
  Ratios().push_back({std::move(subject), std::move(baseline), target, {}});
}

void ReportCounterRatio(std::string subject, std::string baseline, std::string counter,
                        double target) {
  Ratios().push_back({std::move(subject), std::move(baseline), target, std::move(counter)});
}

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::CapturingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& r : bench::Ratios()) {
    const auto& values = r.counter.empty() ? reporter.times : reporter.counters;
    // Rebuilds the "name|counter" key that ReportRuns stored, for example "BM_X|msgs/s"; times are
    // stored under the bare name.
    const std::string suffix = r.counter.empty() ? "" : "|" + r.counter;
    const auto s = values.find(r.subject + suffix);
    const auto b = values.find(r.baseline + suffix);
    // A benchmark left out by a filter has no entry, so its ratio is passed over silently; the
    // last test keeps a zero baseline out of the division.
    if (s == values.end() || b == values.end() || b->second <= 0) continue;
    const double ratio = s->second / b->second;
    std::printf("ratio %s / %s%s%s = %.3f", r.subject.c_str(), r.baseline.c_str(),
                r.counter.empty() ? "" : " in ", r.counter.c_str(), ratio);
    // A missed target only marks the line, and the exit status stays 0.
    if (r.target > 0)
      std::printf(" (target <= %.3f)%s\n", r.target, ratio <= r.target ? "" : "  MISSED");
    else
      std::printf(" (no target)\n");
  }
  benchmark::Shutdown();
  return 0;
}
