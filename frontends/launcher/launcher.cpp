#include "launcher.h"

#include "platform/process.h"

namespace launcher {

int WatchServer(const std::string& folder, platform::Clock::Duration restartDelay) {
  if (folder.empty()) return 1;
  const std::string program = folder + "/" + kServerProgram;
  platform::SpawnOptions options;
  options.nullStdin = false;  // the server is shown as any program would be
  for (;;) {
    auto server = platform::ChildProcess::Start(program, {}, options);
    if (server == nullptr) return 1;
    server->Wait();
    if (server->Status().code == 0) return 0;
    platform::Clock::SleepFor(restartDelay);
  }
}

}  // namespace launcher
