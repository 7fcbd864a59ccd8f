#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

// How a child ended. `code` is the exit code, or 128 + the signal number when
// a signal ended it (the shell's convention), so any abnormal end reads as
// non-zero.
struct ExitStatus {
  bool exited = false;    // ended through exit()
  bool signaled = false;  // ended by a signal
  int signal = 0;
  int code = 0;
};

struct SpawnOptions {
  // Working folder of the child; empty keeps ours.
  std::string workingDirectory;
  // Extra "NAME=value" entries added to (or replacing those of) our
  // environment.
  std::vector<std::string> extraEnvironment;
  // Connects the child's standard input to /dev/null.
  bool nullStdin = true;
  // Descriptors above standard error are closed in the child, so that it
  // holds none of our sockets or files open (a connection we close must not
  // stay open in a worker).
  bool closeOtherDescriptors = true;
  // The child is killed when this process ends, however it ends (also by
  // SIGKILL), so that nothing we started outlives us.
  bool endWithUs = false;
  // The child's standard error passes through us to ours, and its last line
  // is kept (ChildProcess::StderrLastLine), so that an end can be explained.
  bool keepStderrLastLine = false;
};

// From now on every child this process starts is started with endWithUs.
void EndEveryChildWithUs();

// One child process that this process started. The program is started
// directly with an argument vector (no shell, no search path): `program` is
// a path, taken relative to the current folder only when it has no slash in
// it at all and exists there. Signals are sent only to a child that has not
// been reaped yet, so its id cannot have been handed to another process.
// All members may be called from several threads.
class ChildProcess {
 public:
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] of the child is `program`; `args` follow it. Returns null and
  // sets `error` (errno text) when the program cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const SpawnOptions& options = {},
                                             std::string* error = nullptr);

  pid_t Pid() const { return pid_; }

  // True while the child has not ended.
  bool Running();

  // Waits for the end at most `limit` of logical time; true when it ended.
  bool WaitFor(Clock::Duration limit);
  // Waits without a limit.
  void Wait();

  // Valid once Running() is false or a wait returned true.
  ExitStatus Status();

  // Asks the child to end with SIGTERM, gives it `grace` of logical time,
  // then SIGKILLs it; returns when it is gone (reaped).
  void End(Clock::Duration grace);

  // Sends one signal, unless the child has already been reaped.
  void Signal(int sig);

  // With keepStderrLastLine: the last line the child wrote to its standard
  // error (at most 1000 bytes of it), once that stream has ended or `wait`
  // has passed; empty without the option.
  std::string StderrLastLine(Clock::Duration wait = Clock::Duration(0));

 private:
  struct StderrTail;
  explicit ChildProcess(pid_t pid);
  // Reaps without blocking; caller holds mu_. True when the child is gone.
  bool ReapLocked();

  std::mutex mu_;
  pid_t pid_;
  bool reaped_ = false;
  ExitStatus status_;
  std::unique_ptr<StderrTail> tail_;
};

// "exit status N" or "signal N (NAME)", for log lines.
std::string DescribeExit(const ExitStatus& status);

// The children a program has started and may have to end together (every
// worker at stop) or by id. Ids not in the set are never signalled, so a
// process we did not start is left alone even when its id or name matches.
class ChildSet {
 public:
  void Add(std::shared_ptr<ChildProcess> child);
  // The child with that id, if it is ours and still in the set.
  std::shared_ptr<ChildProcess> Find(pid_t pid);
  // Ends the child with that id (as ChildProcess::End) and forgets it;
  // false when no child of ours has that id.
  bool EndByPid(pid_t pid, Clock::Duration grace);
  // Ends every child: all get SIGTERM at once, those still running after
  // `grace` get SIGKILL; returns when all are gone.
  void EndAll(Clock::Duration grace);
  // Forgets children that have ended; returns how many are left.
  size_t Prune();

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<ChildProcess>> children_;
};

// Folder (without a trailing slash) of this process's own program file, from
// /proc/self/exe; empty when it cannot be read. Programs that start siblings
// start them from here, never from the current folder or the search path.
std::string ProgramFolder();

// Finds the process that owns the far end of a TCP connection over the
// loopback interface, given our own connected socket: the local and remote
// addresses are looked up in /proc/net/tcp (and tcp6 for mapped IPv4) and the
// socket's inode among /proc/<pid>/fd. Returns -1 when the peer is not on the
// loopback interface or cannot be found (another user's process is not
// visible).
pid_t FindLoopbackPeerPid(int connectedSocket);

}  // namespace platform
