#pragma once

// Our side of the tshark oracles: the library's text of a message, with any
// error line the decode writes caught, so that a message either decoder
// refuses can be left out.

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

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

}  // namespace nas::test
