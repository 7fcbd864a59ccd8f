#include "launcher.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/process.h"
#include "platform/single_instance.h"

namespace launcher {

namespace {

using platform::Clock;

bool IsStop(int sig) {
  return sig == SIGTERM || sig == SIGINT || sig == SIGHUP;
}

timespec ToTimespec(std::chrono::nanoseconds d) {
  if (d.count() < 0) d = std::chrono::nanoseconds(0);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(d.count() / 1000000000);
  ts.tv_nsec = static_cast<long>(d.count() % 1000000000);
  return ts;
}

// Waits at most `real` for one of `set`; the signal, or 0 when none came.
int WaitForSignal(const sigset_t& set, std::chrono::nanoseconds real) {
  const timespec ts = ToTimespec(real);
  for (;;) {
    siginfo_t info;
    const int sig = ::sigtimedwait(&set, &info, &ts);
    if (sig > 0) return sig;
    if (errno != EINTR) return 0;
  }
}

// Blocks the stop signals and SIGCHLD for the watch, so that they are taken
// by the waits below and by nothing else; the old mask comes back at the end.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigemptyset(&set_);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set_, sig);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~BlockedSignals() {
    // A SIGCHLD of the last server stays pending otherwise.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    WaitForSignal(chld, std::chrono::nanoseconds(0));
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  const sigset_t& All() const { return set_; }

 private:
  sigset_t set_;
  sigset_t old_;
};

// False, said on standard error, when a server holds its lock already (a
// second server would end at once with 0, and so would the launcher).
bool NoServerRuns() {
  std::string error;
  if (platform::SingleInstance::Acquire(kServerInstanceName, &error) != nullptr) return true;
  if (error.empty()) {
    std::fprintf(stderr,
                 "TovanServerLauncher: a report server is already running; "
                 "not starting another\n");
  } else {
    std::fprintf(stderr, "TovanServerLauncher: cannot tell whether a report server runs: %s\n",
                 error.c_str());
  }
  return false;
}

}  // namespace

int WatchServer(const std::string& folder, Clock::Duration restartDelay, int* stopSignal) {
  if (stopSignal != nullptr) *stopSignal = 0;
  if (folder.empty()) {
    std::fprintf(stderr, "TovanServerLauncher: the launcher's own folder is not known\n");
    return 1;
  }
  const std::string program = folder + "/" + kServerProgram;
  platform::SpawnOptions options;
  options.nullStdin = false;  // the server is shown as any program would be
  // The server finds its worker and makes its TEMP folder in its current
  // folder: its own, not the caller's.
  options.workingDirectory = folder;
  BlockedSignals signals;
  sigset_t stops = signals.All();
  sigdelset(&stops, SIGCHLD);
  auto stopped = [&](int sig) {
    if (stopSignal != nullptr) *stopSignal = sig;
    return 128 + sig;
  };
  for (;;) {
    if (!NoServerRuns()) return 1;
    // A stop asked for before the start: nothing to start.
    if (const int sig = WaitForSignal(stops, std::chrono::nanoseconds(0)); sig != 0) {
      return stopped(sig);
    }
    std::string error;
    auto server = platform::ChildProcess::Start(program, {}, options, &error);
    if (server == nullptr) {
      std::fprintf(stderr, "TovanServerLauncher: cannot start %s: %s\n", program.c_str(),
                   error.c_str());
      return 1;
    }
    while (server->Running()) {
      // SIGCHLD wakes the wait when the server ends; the time limit only
      // guards against a notice that never comes.
      const int sig = WaitForSignal(signals.All(), std::chrono::seconds(1));
      if (IsStop(sig)) {
        server->End(kServerStopGrace);
        return stopped(sig);
      }
    }
    const platform::ExitStatus status = server->Status();
    if (status.exited && status.code == 0) return 0;
    // A server that keeps failing at start is restarted without end: whoever
    // runs the launcher sees each time why.
    if (status.signaled) {
      std::fprintf(stderr, "TovanServerLauncher: %s ended by signal %d; starting it again\n",
                   program.c_str(), status.signal);
    } else {
      std::fprintf(stderr, "TovanServerLauncher: %s ended with code %d; starting it again\n",
                   program.c_str(), status.code);
    }
    std::fflush(stderr);
    if (const int sig = WaitForSignal(stops, Clock::Real(restartDelay)); sig != 0) {
      return stopped(sig);
    }
  }
}

std::string Usage() {
  return "usage: TovanServerLauncher [--help]\n"
         "Runs Server.exe from the launcher's own folder and starts it again each time it\n"
         "ends abnormally. It takes no arguments. SIGTERM, SIGINT or SIGHUP stop the\n"
         "server it started, then the launcher.\n";
}

}  // namespace launcher
