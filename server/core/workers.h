#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace server {

// The worker processes this server has started. Only these are ever ended:
// a process of the same name that we did not start is left alone.
platform::ChildSet& WorkerProcesses();

// Starts the worker program with the words of its command line as arguments;
// null when it cannot be started.
std::shared_ptr<platform::ChildProcess> StartWorkerProcess(const std::string& program,
                                                           const std::vector<std::string>& args,
                                                           const std::string& workingDirectory);

// Ends the worker with that id (a termination request, which the worker
// honours by exiting with code 0; forced after a grace time) and returns
// when it is gone. An id that is not one of our running workers is ignored.
void KillWorkerByPid(pid_t pid);
// Ends every worker we started; returns when all are gone.
void KillWorkerProcesses();

}  // namespace server
