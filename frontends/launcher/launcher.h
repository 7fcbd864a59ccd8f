#pragma once

#include <string>

#include "platform/clock.h"

namespace launcher {

// The server program the launcher watches, beside the launcher itself.
inline constexpr const char* kServerProgram = "Server.exe";

// The name of the single-instance lock that a running server holds.
inline constexpr const char* kServerInstanceName = "TovanServer";

// Pause before a restart, so that a server that fails at once does not make
// the launcher spin.
inline constexpr platform::Clock::Duration kRestartDelay{1000};

// How long a server asked to stop may take to end its workers and save its
// settings before it is killed.
inline constexpr platform::Clock::Duration kServerStopGrace{15000};

// Starts `folder`/Server.exe, in `folder`, and starts it again (said on
// standard error) after `restartDelay`,
// each time it ends abnormally (a non-zero exit code or a signal). Returns 0
// when the server ended normally, 1 when it could not be started or a server
// already runs (said on standard error). SIGTERM, SIGINT and SIGHUP stop the
// watch: the server it started is asked to end and killed after
// kServerStopGrace; `stopSignal` then gets the signal and 128 + the signal is
// returned. The stop signals are blocked while it runs and given back as
// they were.
int WatchServer(const std::string& folder, platform::Clock::Duration restartDelay,
                int* stopSignal = nullptr);

// The command line's help text.
std::string Usage();

}  // namespace launcher
