#pragma once

// What the tshark oracles share: our side (the library's text of a message,
// with any error line the decode writes caught, so that a message either
// decoder refuses can be left out), the run's seed and size, and its tally.

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace nas::test {

// Standard error, sent to a file while the object lives, so that each
// decode's error lines can be read back cheaply.
class ErrorTap {
 public:
  ErrorTap();
  ~ErrorTap();
  ErrorTap(const ErrorTap&) = delete;
  ErrorTap& operator=(const ErrorTap&) = delete;
  // True when something was written since the last call.
  bool Wrote();

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
  off_t last_ = 0;
};

// Our text of the message in the library's mode, or "" when it does not
// decode or writes an error line.
std::string OurText(const std::vector<uint8_t>& message, int32_t mode, ErrorTap& tap);

// A value as tshark or we show it, as decimal text: "0x1b", "27" and
// "27 (...)" give "27"; other text is returned unchanged.
std::string Number(const std::string& v);

// The seed and the number of messages of a run: the given ones, or those
// the two environment variables name.
struct OracleRun {
  uint64_t seed;
  int count;
};
OracleRun RunFromEnvironment(const char* seedVariable, const char* countVariable, OracleRun given);

// What a run compared and left out, and the disagreements found.
struct OracleOutcome {
  int compared = 0;  // messages
  int fields = 0;
  std::map<std::string, int> perKey;   // fields compared, by key
  std::map<std::string, int> leftOut;  // values left out, by reason
  std::vector<std::string> faults;
};

// Every disagreement as a test failure, then the run's counts on standard
// output.
void ReportOutcome(uint64_t seed, const OracleOutcome& out);

}  // namespace nas::test
