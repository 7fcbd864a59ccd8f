#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

namespace server {

// The worker's file name, looked for in the server's working directory.
inline constexpr const char* kWorkerImageName = "tovanwork.exe";

// "NULL\t-ID\t<mobile>\t-Port\t<port> -Report\t<report> -Index\t<index>".
std::string WorkerCommandLine(std::int32_t mobileId, std::int32_t port, std::int32_t reportId,
                              std::uint16_t indexId);
// The command line cut at tabs and blanks, as the worker's start-up code
// splits it: the argument vector the worker is started with (after its own
// program path).
std::vector<std::string> WorkerArguments(const std::string& commandLine);
// <working directory>/tovanwork.exe
std::string WorkerProgramPath(const std::string& workingDirectory);

// How long a worker is given to leave on its own after SIGTERM before it is
// killed, and how long the wait for a killed one may last.
inline constexpr platform::Clock::Duration kWorkerTermGrace{5000};
inline constexpr platform::Clock::Duration kWorkerKillLimit{10000};

// The worker processes this server has started. Only they are ever
// signalled: a program of the same name that someone else started is never
// touched, and neither is a process that has taken the id of one of ours
// after it ended (ours are reaped only here).
class WorkerProcesses {
 public:
  static WorkerProcesses& Instance();

  // Starts the program with the arguments (no shell), in `workingDirectory`,
  // with TOVAN_TIME_SCALE passed on; returns its id, or -1 with `error` set.
  pid_t Start(const std::string& program, const std::vector<std::string>& args,
              const std::string& workingDirectory, std::string* error = nullptr);

  // The child with that id, when it is ours and not yet forgotten.
  std::shared_ptr<platform::ChildProcess> Find(pid_t pid);
  // Number of ours that still run.
  std::size_t RunningCount();

  // Ends one of ours: SIGTERM (the worker exits 0, its clean-up runs), SIGKILL
  // after the grace, then a limited wait. True when it is gone (also when it
  // had already ended); false when the id is not one of ours or it could not
  // be ended in time.
  bool End(pid_t pid, platform::Clock::Duration grace = kWorkerTermGrace,
           platform::Clock::Duration killLimit = kWorkerKillLimit);
  // Ends all of ours together the same way; returns how many stayed.
  std::size_t EndAll(platform::Clock::Duration grace = kWorkerTermGrace,
                     platform::Clock::Duration killLimit = kWorkerKillLimit);

 private:
  void Forget(pid_t pid);

  std::mutex mu_;
  std::vector<std::shared_ptr<platform::ChildProcess>> children_;
};

// Ends the worker with that id if it is one this server started and still
// runs; returns when it is gone (or the wait's limit passed).
void KillWorkerByPid(std::uint32_t pid);
// Ends every worker this server started; returns when the last is gone (or
// the wait's limit passed).
void KillWorkerProcesses();

}  // namespace server
