// Velk-Report-Console: a command prompt over the host's parsing and report
// creation.
#include <iostream>

#include "console.h"
#include "platform/std_streams.h"

int main() {
  platform::OpenStandardStreams();
  std::ios::sync_with_stdio(true);
  return console::ConsoleMain(std::cin, std::cout);
}
