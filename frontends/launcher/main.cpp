// Watchdog of the report server: runs Server.exe from the launcher's own
// folder, in the current folder, and restarts it while it ends abnormally.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launcher.h"
#include "platform/process.h"
#include "platform/std_streams.h"

namespace {

// The help text reaches standard output whole, or the launcher says why on
// standard error and fails. A closed standard output (whose descriptor the
// next open file would take) counts as unwritable.
bool PrintUsage() {
  int error = 0;
  if ((platform::ClosedStandardStreams() & 2) != 0) {
    error = EBADF;
  } else if (std::fputs(launcher::Usage().c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    error = errno;
  }
  if (error == 0) return true;
  std::fprintf(stderr, "TovanServerLauncher: cannot write to standard output: %s\n",
               std::strerror(error));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return PrintUsage() ? 0 : 1;
  }
  if (argc > 1) {
    std::fprintf(stderr, "TovanServerLauncher: unknown argument \"%s\"\n%s", argv[1],
                 launcher::Usage().c_str());
    return 2;
  }
  int stopSignal = 0;
  const int code =
      launcher::WatchServer(platform::ProgramFolder(), launcher::kRestartDelay, &stopSignal);
  if (stopSignal != 0) {
    // Ends as the signal would have ended it, now that the server is gone.
    ::signal(stopSignal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, stopSignal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(stopSignal);
  }
  return code;
}
