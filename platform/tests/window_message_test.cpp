/*
 * Tests window messages sent as datagrams between Unix sockets, then the Dispatcher that hands
 * calls to a pumping thread, and the reading of a process's user CPU time. A MessageWindow binds a
 * socket file named after its handle in the runtime folder; a post finds it by handle or by path,
 * and Receive takes messages out in the order sent. The fixture gives each window test its own
 * runtime folder.
 */
#include "platform/window_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/dispatcher.h"
#include "platform/process_cpu.h"

namespace {

using namespace std::chrono_literals;
using platform::WindowMessage;

class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/winmsg_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ::setenv("TOVAN_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOVAN_RUNTIME_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(WindowMessages, RegisteredNamesTravelByNameAndNumbersAsTheyAre) {
  const uint32_t a = platform::RegisterWindowMessage("Tovan Console to Control");
  // Registered messages get numbers from 0xC000 up, which keeps them apart from fixed ones such as
  // 0x5002.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(platform::RegisterWindowMessage("Tovan Console to Control"), a);
  EXPECT_NE(platform::RegisterWindowMessage("Tovan Control to Console"), a);
  EXPECT_EQ(platform::RegisteredMessageName(a), "Tovan Console to Control");

  auto window = platform::MessageWindow::CreateWithHandle(1234);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Path(), dir_ + "/run/win-1234.sock");
  // Both posts are made before any Receive; the socket queues them, so no second thread is needed.
  ASSERT_TRUE(platform::PostWindowMessage(1234, {a, 0x1209, -7}));
  ASSERT_TRUE(platform::PostWindowMessage(window->Path(), {0x5002, 0x6007, 77}));
  int pid = 0;
  auto m = window->Receive(1000ms, &pid);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message, a);
  EXPECT_EQ(m->wParam, 0x1209);
  EXPECT_EQ(m->lParam, -7);
  EXPECT_EQ(pid, ::getpid());
  m = window->Receive(1000ms);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message, 0x5002u);
  EXPECT_EQ(m->lParam, 77);
}

// A handle whose window lives is not taken from it; the socket file an
// ended run left behind is.
TEST_F(WindowMessages, ALiveWindowKeepsItsHandle) {
  auto first = platform::MessageWindow::CreateWithHandle(4321);
  ASSERT_TRUE(first);
  std::string error;
  EXPECT_FALSE(platform::MessageWindow::CreateWithHandle(4321, &error));
  EXPECT_EQ(error, first->Path() + ": another window has this handle");
  ASSERT_TRUE(platform::PostWindowMessage(4321, {0x5002, 1, 2}));
  EXPECT_TRUE(first->Receive(1000ms));
  const std::string path = first->Path();
  // This removes the socket file; were it still there, the bind below would fail with the address
  // in use.
  first.reset();

  // Left behind: bound, then closed without removing its file.
  const int stale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  auto second = platform::MessageWindow::CreateWithHandle(4321, &error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(platform::PostWindowMessage(4321, {0x5002, 3, 4}));
  EXPECT_TRUE(second->Receive(1000ms));

  // Its file removed by someone else and the handle bound by a third
  // window: the second's end leaves the third's file alone.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  auto third = platform::MessageWindow::CreateWithHandle(4321, &error);
  ASSERT_TRUE(third) << error;
  // Removing the file by path alone would delete the one the third window now owns, and the next
  // post would find no window.
  second.reset();
  ASSERT_TRUE(platform::PostWindowMessage(4321, {0x5002, 5, 6}));
  EXPECT_TRUE(third->Receive(1000ms));
}

TEST_F(WindowMessages, MalformedDatagramsAndMissingWindowsAreRefused) {
  EXPECT_FALSE(platform::DecodeWindowMessage(""));
  std::string good = platform::EncodeWindowMessage({0x500, 1, 2});
  EXPECT_TRUE(platform::DecodeWindowMessage(good));
  // The length must match exactly: one byte too many is refused just like one too few.
  EXPECT_FALSE(platform::DecodeWindowMessage(good + "x"));
  EXPECT_FALSE(platform::DecodeWindowMessage(good.substr(0, good.size() - 1)));
  std::string badMagic = good;
  badMagic[0] = 'X';
  EXPECT_FALSE(platform::DecodeWindowMessage(badMagic));
  std::string longName = good;
  longName[24] = 5;  // claims a name that is not there
  EXPECT_FALSE(platform::DecodeWindowMessage(longName));

  EXPECT_FALSE(platform::PostWindowMessage(99999, {1, 2, 3}));
  auto window = platform::MessageWindow::Create();
  ASSERT_TRUE(window);
  // A datagram that is not a message is dropped, the next one gets through.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", window->Path().c_str());
  // The send itself succeeds, so it is the receiving side that has to reject the junk.
  ASSERT_EQ(::sendto(fd, "junk", 4, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 4);
  ::close(fd);
  // An empty result therefore does not mean the window is finished; a caller may simply receive
  // again.
  EXPECT_FALSE(window->Receive(1000ms));
  ASSERT_TRUE(platform::PostWindowMessage(window->Path(), {9, 0, 0}));
  EXPECT_TRUE(window->Receive(1000ms));
}

TEST_F(WindowMessages, ShutdownWakesAReceiverAndTheSocketGoesWithTheWindow) {
  auto window = platform::MessageWindow::Create();
  ASSERT_TRUE(window);
  const std::string path = window->Path();
  // Shutdown may run before Receive starts or while it waits, and both orders must end in an empty
  // result.
  std::thread t([&] { window->Shutdown(); });
  EXPECT_FALSE(window->Receive(10000ms));
  t.join();
  window.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Dispatcher, SendRunsOnThePumpingThreadAndCloseReleasesSenders) {
  platform::Dispatcher d;
  std::thread::id ranOn;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(d.Send([&] { ranOn = std::this_thread::get_id(); }));
    sent = true;
  });
  // The sender sets the flag only after Send has returned, so pumping goes on until its call has
  // been run and answered.
  d.PumpUntil([&] { return sent.load(); });
  sender.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  int posted = 0;
  d.Post([&] { ++posted; });
  // Queueing this call would deadlock, as the thread that waits is the one that pumps. It
  // therefore overtakes the earlier Post, which stays queued until Pump runs it and returns 1.
  EXPECT_TRUE(d.Send([&] { ++posted; }));  // own thread: runs at once
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(d.Pump(), 1);
  EXPECT_EQ(posted, 2);

  // Nobody pumps now, so this Send can only end through Close, which must make it return false
  // without running the call.
  std::thread blocked([&] { EXPECT_FALSE(d.Send([] { FAIL(); })); });
  std::this_thread::sleep_for(20ms);
  d.Close();
  blocked.join();
}

TEST(ProcessCpu, UserTimeGrowsWithWorkAndIsEmptyForAGoneProcess) {
  const auto before = platform::ProcessUserTime(::getpid());
  ASSERT_TRUE(before);
  const auto until = std::chrono::steady_clock::now() + 100ms;
  // volatile keeps the compiler from dropping the work. The loop spins for 100 ms rather than
  // sleeping, because only running code adds user time, and that may be counted in coarse ticks.
  volatile uint64_t x = 0;
  while (std::chrono::steady_clock::now() < until) x = x + 1;
  const auto after = platform::ProcessUserTime(::getpid());
  ASSERT_TRUE(after);
  EXPECT_GT(*after, *before);
  // This number lies far above the largest process id Linux hands out, so no such process can
  // exist.
  EXPECT_FALSE(platform::ProcessUserTime(0x7FFFFFF0));
}

}  // namespace
