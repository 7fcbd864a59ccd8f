#pragma once

// What a decoding tool's lines on standard error put in front of what they
// say of one message: "line N: " for a line of standard input, "packet N: "
// for a packet of a capture, nothing for the one message of a command line
// (number 0). Kept on the stack: a tool builds it for every message.

#include <cstdio>

namespace cli {

class Where {
 public:
  Where(const char* unit, long number) {
    if (number > 0) std::snprintf(text_, sizeof text_, "%s %ld: ", unit, number);
  }
  const char* c_str() const { return text_; }

 private:
  char text_[48] = "";
};

}  // namespace cli
