// Watchdog of the report server: runs Server.exe from the launcher's own
// folder and restarts it while it ends abnormally.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "launcher.h"
#include "platform/process.h"
#include "platform/std_streams.h"

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(launcher::Usage().c_str(), stdout);
    return 0;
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
