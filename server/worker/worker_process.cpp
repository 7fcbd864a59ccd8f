/*
 * Builds what a worker is started with and keeps the list through which it is later found, counted
 * and ended. The ids become a command line, which is cut into an argument vector; Start records
 * the new child in one mutex-guarded list, and later lookups, counts and signals work from that
 * list, so an id that is not in it is ignored. The ending methods wait without holding the lock,
 * on shared pointers to the children, so other threads can start or look up workers meanwhile.
 */
#include "server/worker/worker_process.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "server/base/log.h"

namespace server {

using platform::Clock;

std::string WorkerCommandLine(std::int32_t mobileId, std::int32_t port, std::int32_t reportId,
                              std::uint16_t indexId) {
  return format_str("NULL\t-ID\t%d\t-Port\t%d -Report\t%d -Index\t%d", mobileId, port, reportId,
                    static_cast<int>(indexId));
}

// Ids 7, 12 and 3 with port 5000 give nine arguments: NULL, -ID, 7, -Port, 5000, -Report, 12,
// -Index, 3. Separators in a row add no empty argument.
std::vector<std::string> WorkerArguments(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string cur;
  for (const char c : commandLine) {
    if (c == '\t' || c == ' ') {
      if (!cur.empty()) args.push_back(std::move(cur));
      // A moved-from string has no specified content, so it is emptied before the next argument is
      // collected.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) args.push_back(std::move(cur));
  return args;
}

std::string WorkerProgramPath(const std::string& workingDirectory) {
  return platform::paths::Join(workingDirectory, kWorkerImageName);
}

WorkerProcesses& WorkerProcesses::Instance() {
  static auto* instance = new WorkerProcesses;  // used by threads still running at exit
  return *instance;
}

pid_t WorkerProcesses::Start(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workingDirectory, std::string* error) {
  platform::SpawnOptions options;
  options.workingDirectory = workingDirectory;
  char scale[64];
  std::snprintf(scale, sizeof scale, "TOVAN_TIME_SCALE=%.9g", Clock::Scale());
  options.extraEnvironment.push_back(scale);
  // No worker outlives the server, and one that ends before it connects can
  // be explained in the log.
  options.endWithUs = true;
  options.keepStderrLastLine = true;
  std::shared_ptr<platform::ChildProcess> child =
      platform::ChildProcess::Start(program, args, options, error);
  if (child == nullptr) return -1;
  // Read before the child is moved into the list, which leaves this pointer empty. The lock is
  // taken only after the start, so a slow start holds up no other caller.
  const pid_t pid = child->Pid();
  std::lock_guard<std::mutex> lock(mu_);
  // Ended children are forgotten here, so the list stays short.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](const auto& c) { return !c->Running(); }),
                  children_.end());
  children_.push_back(std::move(child));
  return pid;
}

// The shared pointer keeps the child object usable even if another thread drops it from the list
// right after.
std::shared_ptr<platform::ChildProcess> WorkerProcesses::Find(pid_t pid) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& c : children_) {
    if (c->Pid() == pid) return c;
  }
  return nullptr;
}

std::size_t WorkerProcesses::RunningCount() {
  std::lock_guard<std::mutex> lock(mu_);
  // Ended children stay in the list until the next Start or a Forget, so the list's size alone
  // would count too many.
  return static_cast<std::size_t>(std::count_if(children_.begin(), children_.end(),
                                                [](const auto& c) { return c->Running(); }));
}

// Takes the lock itself, and the mutex is not recursive: callers must not hold it.
void WorkerProcesses::Forget(pid_t pid) {
  std::lock_guard<std::mutex> lock(mu_);
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [pid](const auto& c) { return c->Pid() == pid; }),
                  children_.end());
}

bool WorkerProcesses::End(pid_t pid, Clock::Duration grace, Clock::Duration killLimit) {
  const auto child = Find(pid);
  if (child == nullptr) return false;
  child->Signal(SIGTERM);
  if (!child->WaitFor(grace)) {
    child->Signal(SIGKILL);
    if (!child->WaitFor(killLimit)) return false;  // kept, so a later stop tries again
  }
  Forget(pid);
  return true;
}

std::size_t WorkerProcesses::EndAll(Clock::Duration grace, Clock::Duration killLimit) {
  std::vector<std::shared_ptr<platform::ChildProcess>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    all = children_;
  }
  for (const auto& c : all) c->Signal(SIGTERM);
  const auto start = Clock::Now();
  // What remains of a limit counted from the common start. With a limit of 5000 and 3000 spent,
  // the next child gets 2000; past the limit it gets 0. Many workers therefore share one grace
  // instead of adding up theirs.
  auto left = [&](Clock::Duration limit) {
    const auto spent = std::chrono::duration_cast<Clock::Duration>(Clock::Now() - start);
    return std::max(Clock::Duration(0), limit - spent);
  };
  for (const auto& c : all) {
    if (!c->WaitFor(left(grace))) c->Signal(SIGKILL);
  }
  std::size_t stayed = 0;
  for (const auto& c : all) {
    // Measured from the same start, so grace that was not used up goes to this second wait. A
    // child that stays is kept in the list for a later stop.
    if (c->WaitFor(left(grace + killLimit))) {
      Forget(c->Pid());
    } else {
      ++stayed;
    }
  }
  return stayed;
}

void KillWorkerByPid(std::uint32_t pid) {
  // The child id in CTovanThread starts at zero, which stands for no worker.
  if (pid == 0) return;
  WorkerProcesses::Instance().End(static_cast<pid_t>(pid));
}

void KillWorkerProcesses() {
  WorkerProcesses::Instance().EndAll();
}

}  // namespace server
