/*
 * Carries window messages between processes as datagrams over Unix sockets, with one socket file
 * for each window handle. A sender encodes the message and posts it to the path derived from the
 * handle; the receiving window waits on its socket, checks the sender's user and decodes. Numbers
 * given to registered names hold only within one process, so such messages travel by name and are
 * numbered anew on arrival. The name registry is shared by the whole process behind a mutex.
 */
#include "platform/window_message.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

constexpr char kMagic[4] = {'T', 'W', 'M', '1'};
// Magic at 0, number at 4, wParam at 8, lParam at 16 and name length at 24, 26 bytes in all; the
// decoder's offsets must follow any change here.
constexpr size_t kFixed = 4 + 4 + 8 + 8 + 2;
constexpr size_t kMaxName = 255;
constexpr uint32_t kFirstRegistered = 0xC000;

// Both containers change together under mu: a name's number is its index in names plus
// kFirstRegistered, so entries must not be removed or reordered.
struct Registry {
  std::mutex mu;
  std::map<std::string, uint32_t, std::less<>> byName;
  std::vector<std::string> names;  // index: number - kFirstRegistered
};

Registry& Names() {
  static Registry r;
  return r;
}

void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and set
    // all the higher bits.
    v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
         << (8 * i);
  }
  return v;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, as the zero left by the memset must remain to end
  // it.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

// Returns the existing number for a known name, otherwise the next one: the first name gets
// 0xC000, the second 0xC001. Zero means that the name was empty or too long.
uint32_t RegisterWindowMessage(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return 0;
  Registry& r = Names();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.byName.find(name);
  if (it != r.byName.end()) return it->second;
  const uint32_t number = kFirstRegistered + static_cast<uint32_t>(r.names.size());
  r.names.emplace_back(name);
  r.byName.emplace(std::string(name), number);
  return number;
}

std::string RegisteredMessageName(uint32_t message) {
  Registry& r = Names();
  std::lock_guard<std::mutex> lock(r.mu);
  if (message < kFirstRegistered || message - kFirstRegistered >= r.names.size()) return {};
  return r.names[message - kFirstRegistered];
}

std::string WindowSocketPath(uint64_t handle, std::string* error) {
  const std::string folder = RuntimeFolder(error);
  if (folder.empty()) return {};
  return folder + "/win-" + std::to_string(handle) + ".sock";
}

std::string EncodeWindowMessage(const WindowMessage& m) {
  const std::string name = RegisteredMessageName(m.message);
  std::string out(kMagic, sizeof kMagic);
  // A registered message sends 0 here and its name at the end, since its number may mean something
  // else in the receiving process.
  PutLe(out, name.empty() ? m.message : 0, 4);
  PutLe(out, static_cast<uint64_t>(m.wParam), 8);
  PutLe(out, static_cast<uint64_t>(m.lParam), 8);
  PutLe(out, name.size(), 2);
  out += name;
  return out;
}

// Accepts only an exact length: with a name of 5 bytes the datagram must be 31 bytes. A named
// message must carry number 0, and its name is registered here if this process has not seen it
// yet.
std::optional<WindowMessage> DecodeWindowMessage(std::string_view d) {
  if (d.size() < kFixed || std::memcmp(d.data(), kMagic, sizeof kMagic) != 0) return {};
  const size_t nameLen = static_cast<size_t>(GetLe(d, 24, 2));
  if (nameLen > kMaxName || d.size() != kFixed + nameLen) return {};
  WindowMessage m;
  m.message = static_cast<uint32_t>(GetLe(d, 4, 4));
  m.wParam = static_cast<int64_t>(GetLe(d, 8, 8));
  m.lParam = static_cast<int64_t>(GetLe(d, 16, 8));
  if (nameLen > 0) {
    if (m.message != 0) return {};
    m.message = RegisterWindowMessage(d.substr(kFixed, nameLen));
  }
  return m;
}

bool PostWindowMessage(const std::string& socketPath, const WindowMessage& m) {
  sockaddr_un addr;
  if (!FillAddress(socketPath, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const std::string data = EncodeWindowMessage(m);
  // A full receive queue makes this fail at once instead of blocking the caller.
  const ssize_t n = ::sendto(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::close(fd);
  return n == static_cast<ssize_t>(data.size());
}

bool PostWindowMessage(uint64_t handle, const WindowMessage& m) {
  const std::string path = WindowSocketPath(handle);
  return !path.empty() && PostWindowMessage(path, m);
}

std::unique_ptr<MessageWindow> MessageWindow::Create(std::string* error) {
  static std::atomic<uint32_t> counter{0};
  // The process id sits above the low 16 bits, so process 1000 gets 65536001 for its first window.
  // The counter part repeats after 65536 windows.
  const uint64_t handle = (static_cast<uint64_t>(::getpid()) << 16) | (++counter & 0xFFFF);
  return CreateWithHandle(handle, error);
}

std::unique_ptr<MessageWindow> MessageWindow::CreateWithHandle(uint64_t handle,
                                                               std::string* error) {
  const std::string path = WindowSocketPath(handle, error);
  if (path.empty()) return nullptr;
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    if (error) *error = path + ": path too long";
    return nullptr;
  }
  // Only a socket file nobody listens on may be replaced: the folder is
  // ours alone, so that is a window of an earlier run that did not clean
  // up. One that answers is a live window's, and stays its own.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      if (error) *error = path + ": exists and is not a socket";
      return nullptr;
    }
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a datagram socket sends nothing, but is refused when no socket is bound to the
    // file any more.
    const bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      if (error) *error = path + ": another window has this handle";
      return nullptr;
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  const int on = 1;
  // Credentials are switched on before bind makes the socket reachable, so even the first message
  // carries them; Receive drops messages without them.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  ::chmod(path.c_str(), 0600);
  // The device and inode of the file just bound let the destructor tell it from a later file at
  // the same path.
  struct stat bound {};
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0 || ::lstat(path.c_str(), &bound) != 0) {
    if (error) *error = std::strerror(errno);
    if (wake >= 0) ::close(wake);
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<MessageWindow>(
      new MessageWindow(fd, wake, handle, path, bound.st_dev, bound.st_ino));
}

MessageWindow::~MessageWindow() {
  ::close(fd_);
  ::close(wake_);
  // A socket file that stands at our path but is not the one we bound
  // (ours was removed and another window bound the handle) is that
  // window's, and stays.
  struct stat now {};
  if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_) {
    ::unlink(path_.c_str());
  }
}

// Receive does not read the eventfd's count, so it stays readable: a waiting Receive wakes, and
// later ones return empty at once.
void MessageWindow::Shutdown() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

// Empty stands for a timeout, a shutdown or a rejected datagram alike, so a caller can't tell them
// apart from the result. A negative time waits without limit.
std::optional<WindowMessage> MessageWindow::Receive(std::chrono::milliseconds real,
                                                    int* senderPid) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int r = ::poll(fds, 2, static_cast<int>(real.count()));
  // Shutdown wins even when a message is waiting as well.
  if (r <= 0 || (fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLIN) == 0) return {};
  // One byte more than the longest valid message, so an oversized one shows as truncated or fails
  // the decoder's length check.
  char buf[kFixed + kMaxName + 1];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  iovec iov{buf, sizeof buf};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n <= 0 || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return {};
  const ucred* cred = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
    }
  }
  // The kernel fills in these credentials, and only a sender whose user id matches our effective
  // one is heard.
  if (cred == nullptr || cred->uid != ::geteuid()) return {};
  if (senderPid) *senderPid = cred->pid;
  return DecodeWindowMessage(std::string_view(buf, static_cast<size_t>(n)));
}

}  // namespace platform
