#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/packets.h"
#include "server/worker/tovan_thread.h"
#include "test_env.h"

namespace server::test {

// Records what would have gone to the collection client.
class FakeSink : public DMReplySink {
 public:
  bool SendToDM(const Packet& reply) override;
  std::vector<DMReply> Replies();
  std::vector<std::int32_t> Statuses();

 private:
  std::mutex mu_;
  std::vector<DMReply> replies_;
};

struct JournalLine {
  pid_t pid = 0;
  std::string event;  // the rest of the line
};

// A test folder whose working directory holds tovanwork.exe (a link to the
// built stand-in), with the stand-in's journal beside it. The server runs
// while the object lives; the stand-in's knobs set through Knob() are
// cleared again at the end.
class WorkerEnv : public TempEnv {
 public:
  explicit WorkerEnv(double timeScale);
  ~WorkerEnv();

  void Knob(const std::string& name, const std::string& value);
  std::vector<JournalLine> Journal() const;
  // Events of one process, in order.
  std::vector<std::string> EventsOf(pid_t pid) const;
  // Ids of the processes that journaled "start", in order.
  std::vector<pid_t> StartedPids() const;

  std::string journal;

 private:
  std::vector<std::string> knobs_;
};

// A port that was free a moment ago (the system's choice).
int FreePort();
// True while a process with that id exists (zombies count as gone).
bool ProcessAlive(pid_t pid);
// Runs the thread to its end; false when it did not finish in `realLimit`.
bool RunToEnd(CTovanThread& thread, std::chrono::milliseconds realLimit = test::kWaitLimit);

}  // namespace server::test
