#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Declares that the benchmark named `subject` is to be reported as a ratio of
// its time to the benchmark named `baseline` (names as Google Benchmark
// prints them), with the target the ratio should stay within (none when it
// is 0: a figure printed beside another that has one).
void ReportRatio(std::string subject, std::string baseline, double target);

// The same with the ratio of a counter of the two benchmarks instead of
// their times (for example the processor seconds a run used, beside its
// wall-clock time).
void ReportCounterRatio(std::string subject, std::string baseline, std::string counter,
                        double target);

}  // namespace bench
