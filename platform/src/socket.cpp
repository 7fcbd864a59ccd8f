/*
 * Wraps a TCP socket over IPv4 or IPv6 for listening, accepting, connecting and moving bytes, and
 * matches addresses against a list. The descriptor is held atomically, with -1 for none. Listen
 * and Connect first close what the object had and store a new descriptor only once it is set up,
 * so a failed call leaves the object closed. Host names are resolved in Connect only; Listen takes
 * numeric addresses.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Parses a numeric address into a socket address; IPv4 when possible.
bool ToSockaddr(const std::string& address, int port, sockaddr_storage* out, socklen_t* len) {
  std::memset(out, 0, sizeof *out);
  // An empty address becomes the IPv4 wildcard, so a listener given none takes connections on each
  // local IPv4 address.
  const std::string a = address.empty() ? "0.0.0.0" : address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(out);
  if (::inet_pton(AF_INET, a.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    *len = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  if (::inet_pton(AF_INET6, a.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    *len = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

// 16-byte canonical form: IPv4 addresses as IPv4-mapped IPv6.
bool Canonical(const std::string& text, unsigned char out[16]) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    std::memset(out, 0, 10);
    // These are the bytes that the ::ffff: spelling of the same IPv4 address parses to, so
    // AddressInList finds the two equal.
    out[10] = out[11] = 0xFF;
    std::memcpy(out + 12, &v4, 4);
    return true;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out, &v6, 16);
    return true;
  }
  return false;
}

std::string PeerText(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf);
  } else if (ss.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    // An IPv4 peer reaches an IPv6 listener in mapped form; its last four bytes are written as
    // plain dotted text.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      ::inet_ntop(AF_INET, reinterpret_cast<const unsigned char*>(&v6->sin6_addr) + 12, buf,
                  sizeof buf);
    } else {
      ::inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
    }
  }
  return buf;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left with -1, so just one of the two objects closes the descriptor.
    fd_.store(other.fd_.exchange(-1));
  }
  return *this;
}

bool Socket::Listen(const std::string& address, int port, ListenRefusal* refusal) {
  Close();
  ListenRefusal ignored;
  ListenRefusal& why = refusal != nullptr ? *refusal : ignored;
  why = ListenRefusal::kNone;
  sockaddr_storage ss{};
  socklen_t len = 0;
  // Port 0 passes: the system then picks a free port, which LocalPort reports.
  if (port < 0 || port > 65535 || !ToSockaddr(address, port, &ss, &len)) {
    why = port < 0 || port > 65535 ? ListenRefusal::kPort : ListenRefusal::kAddress;
    errno = EINVAL;
    return false;
  }
  // Set ahead of the system calls, so that each failure return below carries it, with the cause in
  // errno.
  why = ListenRefusal::kSystem;
  const int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // close may overwrite errno, so the cause is kept across it.
    const int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  fd_.store(fd);
  why = ListenRefusal::kNone;
  return true;
}

int Socket::LocalPort() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return 0;
}

Socket Socket::Accept(std::string* peerAddress) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int fd;
  do {
    fd = ::accept4(fd_.load(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Socket();
  if (peerAddress != nullptr) *peerAddress = PeerText(ss);
  return Socket(fd);
}

namespace {

// One connect attempt; the socket, or -1 with errno set.
int ConnectTo(const sockaddr* to, socklen_t len) {
  const int fd = ::socket(to->sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, to, len);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

bool Socket::Connect(const std::string& address, int port, std::string* why) {
  Close();
  sockaddr_storage ss{};
  socklen_t len = 0;
  int fd = -1;
  if (ToSockaddr(address, port, &ss, &len)) {
    fd = ConnectTo(reinterpret_cast<sockaddr*>(&ss), len);
    if (fd < 0 && why != nullptr) *why = std::strerror(errno);
  } else if (port < 1 || port > 65535 || address.empty()) {
    errno = EINVAL;
    if (why != nullptr) *why = std::strerror(errno);
    return false;
  } else {
    // A host name: each of its addresses in the resolver's order.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int r = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (r != 0) {
      if (why != nullptr) *why = std::string("cannot resolve the host name: ") + ::gai_strerror(r);
      // Only EAI_SYSTEM has its cause in errno; the resolver's other codes are not errno values.
      errno = r == EAI_SYSTEM ? errno : EHOSTUNREACH;
      return false;
    }
    int error = EHOSTUNREACH;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
      fd = ConnectTo(a->ai_addr, a->ai_addrlen);
      // If no address connects, the caller gets the error of the last one tried.
      if (fd < 0) error = errno;
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
      errno = error;
      if (why != nullptr) *why = std::strerror(error);
    }
  }
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_.store(fd);
  return true;
}

bool Socket::SendAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // send may take only part: of 10 bytes with 4 taken, p moves on by 4 and 6 remain.
    // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t n = ::send(fd_.load(), p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Returns the bytes read, 0 once the peer has finished sending, or a negative value with errno
// set.
long Socket::Recv(void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::recv(fd_.load(), data, size, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

Socket::Wait Socket::WaitReadable(std::chrono::nanoseconds real) {
  pollfd p{};
  p.fd = fd_.load();
  p.events = POLLIN;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(real).count();
  if (ms < 0) ms = 0;
  // The conversion cuts 300 microseconds down to 0, which would make poll return at once; such a
  // wait lasts 1 ms instead.
  if (ms == 0 && real.count() > 0) ms = 1;
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(ms));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Wait::kError;
  if (r == 0) return Wait::kTimeout;
  // A hang-up or a socket error also ends the wait here; the next Recv tells which it is.
  return Wait::kReadable;
}

// Keeps the descriptor, unlike Close, so a thread blocked in Recv wakes up while the number still
// belongs to this socket.
void Socket::Shutdown() {
  const int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Socket::Close() {
  // The exchange gives the number to one caller only; a second close could hit a descriptor that
  // has since reused it.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool AddressInList(const std::string& address, const std::string& list) {
  unsigned char want[16];
  if (!Canonical(address, want)) return false;
  std::size_t pos = 0;
  while (pos < list.size()) {
    const auto end = list.find_first_of(",; \t", pos);
    const std::string item =
        list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    unsigned char have[16];
    // Empty items, as between a comma and a blank, are passed over, and so is text that is no
    // numeric address, such as a host name.
    if (!item.empty() && Canonical(item, have) && std::memcmp(want, have, 16) == 0) return true;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

std::string ErrorText(int error) {
  char buf[256] = {};
  // The GNU strerror_r may return a fixed string and leave buf untouched, so its result is what
  // counts.
  const char* s = ::strerror_r(error, buf, sizeof buf);
  return s != nullptr ? s : "";
}

}  // namespace platform
