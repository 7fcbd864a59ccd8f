#include "server/worker/worker_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "platform/process.h"
#include "worker_test_env.h"

namespace server {
namespace {

using test::WorkerEnv;

pid_t StartIdleWorker(const WorkerEnv& env) {
  return WorkerProcesses::Instance().Start(
      WorkerProgramPath(env.work), WorkerArguments(WorkerCommandLine(3, 1, 3, 0)), env.work);
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Until then it has no handler for the request to end.
void WaitForStart(const WorkerEnv& env, pid_t pid) {
  while (!Has(env.EventsOf(pid), "start"))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(WorkerProcesses, KillByPidEndsOnlyThatWorkerWithExitCodeZero) {
  WorkerEnv env(0.01);
  env.Knob("TOVANWORK_MODE", "noconnect");
  // Without "-Port" the stand-in would leave at once; give it one.
  const pid_t first = WorkerProcesses::Instance().Start(
      WorkerProgramPath(env.work), WorkerArguments(WorkerCommandLine(1, 1, 1, 0)), env.work);
  const pid_t second = WorkerProcesses::Instance().Start(
      WorkerProgramPath(env.work), WorkerArguments(WorkerCommandLine(2, 1, 1, 0)), env.work);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const auto firstChild = WorkerProcesses::Instance().Find(first);
  ASSERT_NE(firstChild, nullptr);
  WaitForStart(env, first);

  KillWorkerByPid(static_cast<std::uint32_t>(first));
  EXPECT_FALSE(firstChild->Running());
  EXPECT_TRUE(firstChild->Status().exited);
  EXPECT_EQ(firstChild->Status().code, 0);
  EXPECT_TRUE(Has(env.EventsOf(first), "term"));
  EXPECT_TRUE(test::ProcessAlive(second));

  // An id that has already ended is not ours any more: nothing happens.
  KillWorkerByPid(static_cast<std::uint32_t>(first));
  EXPECT_FALSE(WorkerProcesses::Instance().End(first));

  KillWorkerProcesses();
  EXPECT_FALSE(test::ProcessAlive(second));
  EXPECT_EQ(WorkerProcesses::Instance().RunningCount(), 0u);
}

// A program of the same name that this server did not start is left alone,
// whether it is asked for by id or all workers are ended.
TEST(WorkerProcesses, SameNamedProgramWeDidNotStartIsUntouched) {
  WorkerEnv env(0.01);
  env.Knob("TOVANWORK_MODE", "noconnect");
  platform::SpawnOptions options;
  options.workingDirectory = env.work;
  auto stranger = platform::ChildProcess::Start(
      WorkerProgramPath(env.work), WorkerArguments(WorkerCommandLine(9, 1, 9, 0)), options);
  ASSERT_NE(stranger, nullptr);
  const pid_t ours = StartIdleWorker(env);
  WaitForStart(env, stranger->Pid());
  WaitForStart(env, ours);

  KillWorkerByPid(static_cast<std::uint32_t>(stranger->Pid()));
  KillWorkerProcesses();
  EXPECT_TRUE(stranger->Running());
  EXPECT_FALSE(test::ProcessAlive(ours));
  EXPECT_FALSE(Has(env.EventsOf(stranger->Pid()), "term"));
  stranger->End(std::chrono::milliseconds(5000));
}

// A worker that ignores the request to end is killed, and the wait for it
// ends.
TEST(WorkerProcesses, WorkerIgnoringTermIsKilled) {
  // The kill's wait is bounded in scaled time; the system's clean-up of a
  // killed process is not, so this scale leaves it room.
  WorkerEnv env(0.05);
  env.Knob("TOVANWORK_MODE", "noconnect");
  env.Knob("TOVANWORK_IGNORE_TERM", "1");
  const pid_t pid = WorkerProcesses::Instance().Start(
      WorkerProgramPath(env.work), WorkerArguments(WorkerCommandLine(1, 1, 1, 0)), env.work);
  ASSERT_GT(pid, 0);
  const auto child = WorkerProcesses::Instance().Find(pid);
  WaitForStart(env, pid);
  EXPECT_TRUE(WorkerProcesses::Instance().End(pid));
  EXPECT_TRUE(child->Status().signaled);
  EXPECT_EQ(child->Status().signal, SIGKILL);
  EXPECT_TRUE(Has(env.EventsOf(pid), "term-ignored"));
}

TEST(WorkerProcesses, ProgramThatCannotStartGivesNoId) {
  WorkerEnv env(0.01);
  std::string error;
  EXPECT_EQ(WorkerProcesses::Instance().Start(env.work + "/missing.exe", {}, env.work, &error), -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace server
