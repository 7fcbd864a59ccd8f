#pragma once

#include <string>

#include "platform/clock.h"

namespace launcher {

// The server program the launcher watches, beside the launcher itself.
inline constexpr const char* kServerProgram = "Server.exe";

// Pause before a restart, so that a server that fails at once does not make
// the launcher spin.
inline constexpr platform::Clock::Duration kRestartDelay{1000};

// Starts `folder`/Server.exe and starts it again, after `restartDelay`,
// each time it ends abnormally (a non-zero exit code or a signal). Returns 0
// when the server ended normally, 1 when it could not be started.
int WatchServer(const std::string& folder, platform::Clock::Duration restartDelay);

}  // namespace launcher
