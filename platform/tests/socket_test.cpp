/*
 * Exercises Socket over loopback, from listening and connecting to sending, waiting and shutting
 * down, and then the matching of addresses against lists. Port 0 lets the system choose a free
 * port, which LocalPort reads back for the client, so runs do not collide.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Socket, LoopbackRoundTripAndShutdownWakesAccept) {
  platform::Socket listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  const int port = listener.LocalPort();
  ASSERT_GT(port, 0);

  platform::Socket client;
  // One thread is enough here: the system completes the connection in the listen queue before
  // Accept is called.
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  std::string peer;
  platform::Socket server = listener.Accept(&peer);
  ASSERT_TRUE(server.IsValid());
  EXPECT_EQ(peer, "127.0.0.1");
  ASSERT_TRUE(client.SendAll("hello", 5));
  char buf[8] = {};
  EXPECT_EQ(server.Recv(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // A thread blocked in recv wakes up on shutdown.
  long got = -2;
  std::thread reader([&] { got = server.Recv(buf, sizeof buf); });
  // Gives the reader time to block first. The starting value of -2 ensures that a 0 can only come
  // from Recv.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.Shutdown();
  reader.join();
  EXPECT_EQ(got, 0);

  // A thread blocked in accept wakes up on shutdown.
  bool valid = true;
  std::thread acceptor([&] { valid = listener.Accept().IsValid(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  listener.Shutdown();
  acceptor.join();
  EXPECT_FALSE(valid);

  // End of stream counts as readable, since a read would return at once, though no data is there.
  EXPECT_EQ(client.WaitReadable(std::chrono::milliseconds(500)),
            platform::Socket::Wait::kReadable);  // the server side shut down
}

TEST(Socket, WaitReadableTimesOut) {
  platform::Socket listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  platform::Socket client;
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
  EXPECT_EQ(client.WaitReadable(std::chrono::milliseconds(10)), platform::Socket::Wait::kTimeout);
}

TEST(Socket, AddressLists) {
  EXPECT_TRUE(platform::AddressInList("127.0.0.1", "127.0.0.1"));
  // Commas, semicolons and spaces all separate entries.
  EXPECT_TRUE(platform::AddressInList("10.0.0.2", "127.0.0.1, 10.0.0.2;::1"));
  EXPECT_TRUE(platform::AddressInList("::ffff:127.0.0.1", "127.0.0.1"));
  EXPECT_TRUE(platform::AddressInList("::1", "127.0.0.1 ::1"));
  EXPECT_FALSE(platform::AddressInList("127.0.0.2", "127.0.0.1"));
  EXPECT_FALSE(platform::AddressInList("127.0.0.1", ""));
  // Text that is no address matches nothing, not even itself.
  EXPECT_FALSE(platform::AddressInList("garbage", "garbage"));
  platform::Socket bad;
  EXPECT_FALSE(bad.Listen("not-an-address", 0));
  using R = platform::Socket::ListenRefusal;
  R why = R::kNone;
  EXPECT_FALSE(bad.Listen("not-an-address", 0, &why));
  EXPECT_EQ(why, R::kAddress);
  EXPECT_FALSE(bad.Listen("127.0.0.1", 70000, &why));
  EXPECT_EQ(why, R::kPort);
  // The refused socket can be used again, and success resets the reason from kPort to kNone.
  EXPECT_TRUE(bad.Listen("127.0.0.1", 0, &why));
  EXPECT_EQ(why, R::kNone);
}

}  // namespace
