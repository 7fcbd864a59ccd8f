/*
 * Keeps one process-wide set of the worker processes started here: StartWorkerProcess fills it,
 * and both kill functions act through it, so they take their targets from that set and not from a
 * search by program name.
 */
#include "core/workers.h"

namespace server {
namespace {

constexpr std::chrono::seconds kGrace{10};

}  // namespace

platform::ChildSet& WorkerProcesses() {
  static auto* set = new platform::ChildSet;  // outlives threads still ending workers
  return *set;
}

std::shared_ptr<platform::ChildProcess> StartWorkerProcess(const std::string& program,
                                                           const std::vector<std::string>& args,
                                                           const std::string& workingDirectory) {
  WorkerProcesses().Prune();
  platform::SpawnOptions options;
  options.workingDirectory = workingDirectory;
  std::shared_ptr<platform::ChildProcess> child =
      platform::ChildProcess::Start(program, args, options);
  // A failed start leaves child null; it stays out of the set and the caller gets the null.
  if (child) WorkerProcesses().Add(child);
  return child;
}

void KillWorkerByPid(pid_t pid) {
  WorkerProcesses().EndByPid(pid, kGrace);
}

void KillWorkerProcesses() {
  WorkerProcesses().EndAll(kGrace);
}

}  // namespace server
