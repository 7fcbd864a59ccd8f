#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Declares that the benchmark named `subject` is to be reported as a ratio of
// its time to the benchmark named `baseline` (names as Google Benchmark
// prints them), with the target the ratio should stay within.
void ReportRatio(std::string subject, std::string baseline, double target);

}  // namespace bench
