#pragma once

#include <string>

#include "platform/clock.h"

namespace launcher {

// The server program the launcher watches, beside the launcher itself.
inline constexpr const char* kServerProgram = "Server.exe";

// The name of the single-instance lock that a running server holds.
inline constexpr const char* kServerInstanceName = "TovanServer";

// Pause before a restart, so that a server that fails at once does not make
// the launcher spin; it doubles after each start that failed.
inline constexpr platform::Clock::Duration kRestartDelay{1000};

// A server that ends abnormally within this time of its start failed to
// start: it is not going to run by being started again without end (its
// output cannot be written, its settings are wrong), and whoever runs the
// launcher has to be told.
inline constexpr platform::Clock::Duration kShortRun{10000};

// Failed starts in a row after which the launcher gives up.
inline constexpr int kFailedStartLimit = 5;

// How long a server asked to stop may take to end its workers and save its
// settings before it is killed.
inline constexpr platform::Clock::Duration kServerStopGrace{15000};

// Starts `folder`/Server.exe, in the current folder (the server's working
// folder), and starts it again (said on
// standard error) each time it ends abnormally (a non-zero exit code or a
// signal): after `restartDelay`, doubled after each failed start (one that
// ended within kShortRun); a server that ran longer starts the count again.
// Returns 0 when the server ended normally, 1 when it could not be started,
// failed kFailedStartLimit starts in a row, or a server already runs (each
// said on standard error). SIGTERM, SIGINT and SIGHUP stop the
// watch: the server it started is asked to end and killed after
// kServerStopGrace; `stopSignal` then gets the signal and 128 + the signal is
// returned. The stop signals are blocked while it runs and given back as
// they were.
int WatchServer(const std::string& folder, platform::Clock::Duration restartDelay,
                int* stopSignal = nullptr);

// The command line's help text.
std::string Usage();

}  // namespace launcher
