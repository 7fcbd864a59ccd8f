// Velk-Report-Console: a command prompt over the host's parsing and report
// creation. It takes no arguments: its commands come on standard input.
// Exit status: 0 after "exit" or the end of input, 1 a fatal start-up error,
// 2 an argument given.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/hex.h"
#include "cli/output.h"
#include "console.h"
#include "platform/std_streams.h"

namespace {

constexpr char kUsage[] =
    "usage: Velk-Report-Console  (commands on standard input, one a line; \"help\" lists them)\n";

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return cli::PrintUsage(kUsage, "Velk-Report-Console");
  if (argc > 1) {
    std::fprintf(stderr, "Velk-Report-Console: unknown argument %s\n%s",
                 cli::Quote(argv[1]).c_str(), kUsage);
    return 2;
  }
  std::ios::sync_with_stdio(true);
  return console::ConsoleMain(std::cin, std::cout);
}
