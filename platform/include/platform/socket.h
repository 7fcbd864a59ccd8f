#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A TCP socket over the POSIX API. Shutdown() may be called from any thread:
// it wakes a thread blocked in Accept, Recv or WaitReadable on the same
// socket (they then return failure or 0). Close() releases the descriptor and
// must only be called once no other thread uses the socket.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}
  Socket& operator=(Socket&& other) noexcept;

  bool IsValid() const { return fd_.load() >= 0; }
  int Fd() const { return fd_.load(); }

  // Why Listen failed: the port is no TCP port, the address no numeric
  // address, or the system refused (errno).
  enum class ListenRefusal { kNone, kPort, kAddress, kSystem };

  // Binds to `address` (numeric IPv4 or IPv6; empty or "0.0.0.0" for every
  // IPv4 address) and `port` (0: the system chooses) and listens with the
  // largest backlog. On failure the socket stays invalid, errno is kept and
  // `refusal`, when given, says which part was refused.
  bool Listen(const std::string& address, int port, ListenRefusal* refusal = nullptr);

  // The port the socket is bound to, 0 when unknown.
  int LocalPort() const;

  // Accepts one connection; `peerAddress` receives the peer's numeric
  // address (IPv4-mapped IPv6 addresses are given in IPv4 form). An invalid
  // socket on failure, also after Shutdown().
  Socket Accept(std::string* peerAddress = nullptr);

  // Connects to a numeric address or a host name (each of its addresses in
  // turn); false with errno set, and `why` the reason when given.
  bool Connect(const std::string& address, int port, std::string* why = nullptr);

  // Sends all bytes (no SIGPIPE); false on failure.
  bool SendAll(const void* data, std::size_t size);

  // As recv(2): >0 bytes, 0 when the peer closed or after Shutdown(), <0 on
  // error (errno kept).
  long Recv(void* data, std::size_t size);

  enum class Wait { kReadable, kTimeout, kError };
  // Waits at most `real` (real time) for data, end of stream or a shutdown.
  Wait WaitReadable(std::chrono::nanoseconds real);

  void Shutdown();
  void Close();

 private:
  std::atomic<int> fd_{-1};
};

// True when `address` equals one of the numeric addresses in `list`
// (separated by commas, semicolons or blanks); compares the binary forms, so
// "::ffff:127.0.0.1" matches "127.0.0.1".
bool AddressInList(const std::string& address, const std::string& list);

// The text of an errno value.
std::string ErrorText(int error);

}  // namespace platform
