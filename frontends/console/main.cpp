// Velk-Report-Console: a command prompt over the host's parsing and report
// creation.
#include <iostream>

#include "console.h"

int main() {
  std::ios::sync_with_stdio(true);
  return console::ConsoleMain(std::cin, std::cout);
}
