// Velk-Report-Console: a command prompt over the host's parsing and report
// creation. It takes no arguments: its commands come on standard input.
// Exit status: 0 after "exit" or the end of input, 1 a fatal start-up error
// or output that could not be written (said on standard error), 2 an
// argument given.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <streambuf>

#include "cli/hex.h"
#include "cli/output.h"
#include "console.h"
#include "platform/std_streams.h"

namespace {

constexpr char kUsage[] =
    "usage: Velk-Report-Console  (commands on standard input, one a line; \"help\" lists them)\n";

// The console's text, through the standard output's own stream: the reason
// of a write that fails is taken at once (cli::Lost), as the stream forgets
// it once it has dropped what it could not write.
class StandardOutput : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) return Failed();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const size_t written = std::fwrite(s, 1, size_t(n), stdout);
    if (written != size_t(n)) Failed();
    return std::streamsize(written);
  }
  int sync() override { return std::fflush(stdout) == 0 ? 0 : (Failed(), -1); }

 private:
  static int_type Failed() {
    cli::Lost(stdout);
    return traits_type::eof();
  }
};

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
  StandardOutput buffer;
  std::ostream out(&buffer);
  const int status = console::ConsoleMain(std::cin, out);
  // The commands ran; what they said was lost: said, and the run fails.
  out.flush();
  if (!cli::Flushed(stdout, "Velk-Report-Console")) return 1;
  return status;
}
