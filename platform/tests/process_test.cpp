/*
 * Runs real child processes through platform::ChildProcess and ChildSet and checks how they are
 * started, waited for, ended and described. Many tests run the helper program at TEST_CHILD_PATH,
 * whose first argument selects what it does; others run /bin/sh and let its exit status carry the
 * answer. Limits given to the classes follow Clock, which the fixture speeds up, while a child
 * that must reach a certain point first creates a file that the test polls for in real time.
 * Further tests find the process behind a loopback connection and kill a starter to see what
 * becomes of its child.
 */
#include "platform/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Clock;
using namespace std::chrono_literals;

const char* kChild = TEST_CHILD_PATH;

// Shortens the limits for each test and restores the shared clock scale afterwards, so that later
// tests in the same run are not affected. At 0.01, a limit of 1 s lasts about 10 ms.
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
    // At least five seconds in all, as sleep_for takes no notice of the Clock scale.
    for (int i = 0; i < 5000; ++i) {
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // A failed start is recorded with its error text but still returns null, so callers must assert
  // on the result before using it.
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
  // 255 is the largest status a child can report, since only the low eight bits reach the parent.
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
  // The argument "sh" after the script becomes $0, which makes the folder $1. Both sides resolve
  // symbolic links (pwd -P and canonical), so a temporary folder reached through a link still
  // compares equal. The blank and the semicolon in the value show that it arrives in one piece.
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
  // Descriptors 0 to 2 are the standard streams, which a child may well have open for itself; only
  // a higher number proves anything.
  ASSERT_GT(fd, 2);
  // Without O_CLOEXEC, exec alone would leave the descriptor open, so status 0 means that Start
  // kept it from the child.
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
  // An unscaled limit would take the full 10 s and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(child->Running());
  child->End(1s);
  EXPECT_FALSE(child->Running());
  EXPECT_EQ(child->Status().signal, SIGTERM);
}

TEST_F(Process, ShortChildIsSeenEndingWithinTheLimit) {
  auto child = StartChild({"sleep", "10"});
  ASSERT_NE(child, nullptr);
  // 1000 s is still 10 s of real time at this scale, ample for a short child on a busy machine.
  EXPECT_TRUE(child->WaitFor(1000s));
  EXPECT_EQ(child->Status().code, 0);
}

TEST_F(Process, ChildIgnoringTermIsKilled) {
  const fs::path ready = dir_ / "ready";
  auto child = StartChild({"ignore-term", ready.string()});
  ASSERT_NE(child, nullptr);
  // Until the file appears the child may not be ignoring SIGTERM yet; ending it earlier could
  // succeed with SIGTERM, and the SIGKILL expected below would never be sent.
  ASSERT_TRUE(AwaitFile(ready));
  child->End(2s);
  const auto s = child->Status();
  EXPECT_TRUE(s.signaled);
  EXPECT_EQ(s.signal, SIGKILL);
  // The code is nonzero for a killed child too, so a caller that looks only at the code does not
  // take it for success.
  EXPECT_NE(s.code, 0);
}

// Both children run the same executable, so this fails if End picks its target by program and not
// by process.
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
  // The test holds its own shared pointers, so it can still ask for a child's status once the set
  // has forgotten it.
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

  // A pid outside the set is refused even though it is a running child of this process.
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

// Nothing fixes the order of the two threads: whichever of Wait and End sees the child finish, the
// other must return as well, and the status must survive for the check after the join.
TEST_F(Process, EndAndWaitFromTwoThreads) {
  auto child = StartChild({"sleep", "20000"});
  ASSERT_NE(child, nullptr);
  std::thread waiter([&] { child->Wait(); });
  child->End(1s);
  waiter.join();
  EXPECT_EQ(child->Status().signal, SIGTERM);
}

// Opens a listening socket on the loopback address. The port is left at 0 so that the kernel picks
// a free one, which getsockname then reports in network byte order. The caller closes the returned
// descriptor; on -1, *port is unchanged.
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
  // conn is our end of the connection; the pid expected is that of the process holding the socket
  // at the other end.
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

namespace {

// A file that cannot be opened gives an empty string, which atoi later turns into 0 and the check
// for a positive pid rejects.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells whether the process still runs, by the state letter in its stat file; a missing file means
// that the process is gone.
bool Alive(pid_t pid) {
  // A zombie has ended; its state letter is Z.
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(stat.c_str(), "r");
  if (f == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The program name stands in parentheses and may hold a ')' itself, so the last one is sought:
  // in "12 (a) b) S 1" it is followed by a blank and the state S.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close != nullptr && close[1] == ' ' && close[2] != 'Z';
}

// A child started with endWithUs by a process that is then killed with
// SIGKILL (nothing of it runs any more) ends too; without, it stays. The
// helper starts it from a thread that has ended by then, as a short-lived
// thread of a server would.
TEST_F(Process, ChildStartedToEndWithUsEndsWhenWeAreKilled) {
  for (const char* endWithUs : {"1", "0"}) {
    SCOPED_TRACE(endWithUs);
    const fs::path pidFile = dir_ / (std::string("grandchild") + endWithUs);
    auto helper = StartChild({"start-sleeper", endWithUs, pidFile.string()});
    ASSERT_NE(helper, nullptr);
    ASSERT_TRUE(AwaitFile(pidFile));
    std::this_thread::sleep_for(20ms);  // the whole id is written
    const pid_t sleeper = static_cast<pid_t>(std::atoi(Slurp(pidFile).c_str()));
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(Alive(sleeper));
    // Only the helper is signalled, so the sleeper can end only through the tie made when it was
    // started.
    helper->Signal(SIGKILL);
    helper->Wait();
    bool gone = false;
    // The tied sleeper gets up to 500 polls of 10 ms, 5 s, and the loop stops once it is gone. The
    // untied one is watched for 30 polls, about 300 ms, which is spent in full when it stays as
    // expected.
    const int polls = std::string(endWithUs) == "1" ? 500 : 30;
    for (int i = 0; i < polls && !gone; ++i) {
      gone = !Alive(sleeper);
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(gone, std::string(endWithUs) == "1");
    if (!gone) ::kill(sleeper, SIGKILL);  // ours: the helper started it for us
  }
}

// How a child ended, and the last line of its standard error, which also
// still reaches ours; a program that cannot be executed is refused as
// before.
TEST_F(Process, EndAndLastErrorLineAreKept) {
  struct Case {
    std::string script, line, end;
  };
  // The first script ends its output with an empty line, yet "last words" is expected, so blank
  // lines do not count as the last line. The second shows that text without a final newline is
  // kept, and its shell sends the signal to itself.
  const Case cases[] = {
      {"echo first >&2; printf 'last words\\n\\n' >&2; exit 3", "last words", "exit status 3"},
      {"printf 'no newline' >&2; kill -SEGV $$", "no newline", "signal 11 (SIGSEGV)"},
      {"exit 0", "", "exit status 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform::SpawnOptions options;
    options.keepStderrLastLine = true;
    options.endWithUs = true;
    std::string error;
    ::testing::internal::CaptureStderr();
    auto child = ChildProcess::Start("/bin/sh", {"-c", c.script}, options, &error);
    ASSERT_NE(child, nullptr) << error;
    child->Wait();
    EXPECT_EQ(child->StderrLastLine(5000ms), c.line);
    const std::string passed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(passed.find(c.line), std::string::npos) << passed;
    EXPECT_EQ(platform::DescribeExit(child->Status()), c.end);
  }
  platform::SpawnOptions options;
  options.keepStderrLastLine = true;
  options.endWithUs = true;
  // A file written this way has no execute permission, so the loop covers both a path that does
  // not exist and one that exists but cannot be run. The options stay switched on, because keeping
  // standard error must not hide a failed start.
  const fs::path text = dir_ / "not-a-program";
  std::ofstream(text) << "plain text\n";
  for (const std::string& program : {(dir_ / "missing").string(), text.string()}) {
    std::string error;
    EXPECT_EQ(ChildProcess::Start(program, {}, options, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
