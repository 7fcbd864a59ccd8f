#include "platform/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Clock;
using namespace std::chrono_literals;

const char* kChild = TEST_CHILD_PATH;

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    oldScale_ = Clock::Scale();
    Clock::SetScale(0.01);
    dir_ = temp_.Path();
  }
  void TearDown() override { Clock::SetScale(oldScale_); }
  // Waits (real time, bounded) until a child has created `file`.
  static bool AwaitFile(const fs::path& file) {
    for (int i = 0; i < 5000; ++i) {
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  std::unique_ptr<ChildProcess> StartChild(std::vector<std::string> args) {
    std::string error;
    auto child = ChildProcess::Start(kChild, args, {}, &error);
    EXPECT_NE(child, nullptr) << error;
    return child;
  }

  double oldScale_ = 1;
  testkit::TempDir temp_{"proc_test_"};
  fs::path dir_;
};

TEST_F(Process, ExitCodesAreReported) {
  for (int code : {0, 1, 3, 255}) {
    auto child = StartChild({"exit", std::to_string(code)});
    ASSERT_NE(child, nullptr);
    child->Wait();
    const auto s = child->Status();
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(s.code, code);
    EXPECT_FALSE(child->Running());
  }
}

TEST_F(Process, StartFailsForMissingProgramAndDoesNotSearchThePath) {
  std::string error;
  EXPECT_EQ(ChildProcess::Start((dir_ / "nothing").string(), {}, {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A bare name is not looked up in PATH.
  EXPECT_EQ(ChildProcess::Start("sleep", {"1"}, {}, &error), nullptr);
}

TEST_F(Process, WorkingFolderAndEnvironmentReachTheChild) {
  platform::SpawnOptions options;
  options.workingDirectory = dir_.string();
  options.extraEnvironment = {"PROC_TEST_VALUE=a b;c"};
  auto child = ChildProcess::Start(
      "/bin/sh",
      {"-c", "test \"$(pwd -P)\" = \"$1\" && test \"$PROC_TEST_VALUE\" = 'a b;c'", "sh",
       fs::canonical(dir_).string()},
      options);
  ASSERT_NE(child, nullptr);
  child->Wait();
  EXPECT_EQ(child->Status().code, 0);
}

TEST_F(Process, ChildHoldsNoneOfOurDescriptors) {
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GT(fd, 2);
  auto child = ChildProcess::Start("/bin/sh",
                                   {"-c", "test ! -e /proc/self/fd/$1", "sh", std::to_string(fd)});
  ASSERT_NE(child, nullptr);
  child->Wait();
  EXPECT_EQ(child->Status().code, 0);
  ::close(fd);
}

TEST_F(Process, WaitForGivesUpAfterItsLimit) {
  auto child = StartChild({"sleep", "20000"});
  ASSERT_NE(child, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child->WaitFor(10s));  // 100 ms real at this scale
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(child->Running());
  child->End(1s);
  EXPECT_FALSE(child->Running());
  EXPECT_EQ(child->Status().signal, SIGTERM);
}

TEST_F(Process, ShortChildIsSeenEndingWithinTheLimit) {
  auto child = StartChild({"sleep", "10"});
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->WaitFor(1000s));
  EXPECT_EQ(child->Status().code, 0);
}

TEST_F(Process, ChildIgnoringTermIsKilled) {
  const fs::path ready = dir_ / "ready";
  auto child = StartChild({"ignore-term", ready.string()});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(AwaitFile(ready));
  child->End(2s);
  const auto s = child->Status();
  EXPECT_TRUE(s.signaled);
  EXPECT_EQ(s.signal, SIGKILL);
  EXPECT_NE(s.code, 0);
}

TEST_F(Process, EndingOneChildLeavesOthersOfTheSameProgramAlone) {
  auto first = StartChild({"sleep", "20000"});
  auto second = StartChild({"sleep", "20000"});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->End(1s);
  EXPECT_FALSE(first->Running());
  EXPECT_TRUE(second->Running());
  // Ending an already reaped child sends nothing anywhere.
  first->End(1s);
  EXPECT_TRUE(second->Running());
  second->End(1s);
  EXPECT_FALSE(second->Running());
}

TEST_F(Process, ChildSetEndsOnlyItsOwn) {
  platform::ChildSet set;
  std::shared_ptr<ChildProcess> a = StartChild({"sleep", "20000"});
  std::shared_ptr<ChildProcess> b = StartChild({"sleep", "20000"});
  const fs::path ready = dir_ / "ready";
  std::shared_ptr<ChildProcess> stubborn = StartChild({"ignore-term", ready.string()});
  // Same program, not in the set.
  auto outsider = StartChild({"sleep", "20000"});
  ASSERT_TRUE(a && b && stubborn && outsider);
  ASSERT_TRUE(AwaitFile(ready));
  set.Add(a);
  set.Add(b);
  set.Add(stubborn);

  EXPECT_FALSE(set.EndByPid(outsider->Pid(), 1s));
  EXPECT_TRUE(set.EndByPid(a->Pid(), 1s));
  EXPECT_FALSE(a->Running());
  EXPECT_TRUE(b->Running());
  EXPECT_FALSE(set.EndByPid(a->Pid(), 1s));  // already ended and forgotten
  EXPECT_EQ(set.Find(b->Pid()), b);

  set.EndAll(2s);
  EXPECT_FALSE(b->Running());
  EXPECT_EQ(stubborn->Status().signal, SIGKILL);
  EXPECT_EQ(set.Prune(), 0u);
  EXPECT_TRUE(outsider->Running());
  outsider->End(1s);
}

TEST_F(Process, EndAndWaitFromTwoThreads) {
  auto child = StartChild({"sleep", "20000"});
  ASSERT_NE(child, nullptr);
  std::thread waiter([&] { child->Wait(); });
  child->End(1s);
  waiter.join();
  EXPECT_EQ(child->Status().signal, SIGTERM);
}

int Listen(int* port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) return -1;
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return s;
}

TEST_F(Process, FindsThePidOfALoopbackPeer) {
  int port = 0;
  const int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  const fs::path ready = dir_ / "ready";
  auto child = StartChild({"connect", std::to_string(port), ready.string()});
  ASSERT_NE(child, nullptr);
  const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);
  ASSERT_TRUE(AwaitFile(ready));
  EXPECT_EQ(platform::FindLoopbackPeerPid(conn), child->Pid());

  // A connection made by this process itself leads back to us.
  const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(own, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int ownConn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(ownConn, 0);
  EXPECT_EQ(platform::FindLoopbackPeerPid(ownConn), ::getpid());

  // Not a socket at all.
  EXPECT_EQ(platform::FindLoopbackPeerPid(STDIN_FILENO), -1);
  child->End(1s);
  ::close(own);
  ::close(ownConn);
  ::close(conn);
  ::close(listener);
}

}  // namespace
