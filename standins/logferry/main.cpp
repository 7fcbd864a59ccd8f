// Stand-in uploader; see logferry.h for its arguments and script knobs.
#include "logferry.h"
#include "platform/process.h"
#include "platform/std_streams.h"

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return logferry::Run(args, logferry::KnobsFromEnvironment(platform::ProgramFolder()));
}
