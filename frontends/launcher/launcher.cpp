#include "launcher.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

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

// False, said on standard error, when a server holds its lock already: a
// second server would only be refused, start after start.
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
  // The server works in the launcher's current folder, as it does when
  // started by hand: the folder of the programs is often one the user
  // cannot write (an installed tree), and the server keeps its files, and
  // finds its worker, in its working folder.
  BlockedSignals signals;
  sigset_t stops = signals.All();
  sigdelset(&stops, SIGCHLD);
  auto stopped = [&](int sig) {
    if (stopSignal != nullptr) *stopSignal = sig;
    return 128 + sig;
  };
  Clock::Duration delay = restartDelay;
  int failedStarts = 0;
  for (;;) {
    if (!NoServerRuns()) return 1;
    // A stop asked for before the start: nothing to start.
    if (const int sig = WaitForSignal(stops, std::chrono::nanoseconds(0)); sig != 0) {
      return stopped(sig);
    }
    std::string error;
    const Clock::TimePoint started = Clock::Now();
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
    const std::string how = status.signaled ? "ended by signal " + std::to_string(status.signal)
                                            : "ended with code " + std::to_string(status.code);
    const bool failedStart = Clock::Now() - started < kShortRun;
    if (!failedStart) {
      failedStarts = 0;
      delay = restartDelay;
    } else if (++failedStarts >= kFailedStartLimit) {
      std::fprintf(stderr,
                   "TovanServerLauncher: %s %s; it ended within %lld s of its start %d times in "
                   "a row: not starting it again\n",
                   program.c_str(), how.c_str(), static_cast<long long>(kShortRun.count() / 1000),
                   failedStarts);
      return 1;
    }
    std::fprintf(stderr, "TovanServerLauncher: %s %s; starting it again\n", program.c_str(),
                 how.c_str());
    std::fflush(stderr);
    if (const int sig = WaitForSignal(stops, Clock::Real(delay)); sig != 0) {
      return stopped(sig);
    }
    if (failedStart) delay *= 2;
  }
}

std::string Usage() {
  return "usage: TovanServerLauncher [--help]\n"
         "Runs Server.exe from the launcher's own folder, in the current folder (the\n"
         "server's working folder, which holds its files and the worker), and starts it\n"
         "again each time it ends abnormally, waiting 1 s, twice as long after each start that "
         "failed (the\n"
         "server ended within 10 s); after 5 failed starts in a row it gives up with\n"
         "status 1. It takes no arguments. SIGTERM, SIGINT or SIGHUP stop the server it\n"
         "started, then the launcher.\n";
}

}  // namespace launcher
