// Watchdog of the report server: runs Server.exe from the launcher's own
// folder and restarts it while it ends abnormally.
#include "launcher.h"
#include "platform/process.h"

int main() {
  return launcher::WatchServer(platform::ProgramFolder(), launcher::kRestartDelay);
}
