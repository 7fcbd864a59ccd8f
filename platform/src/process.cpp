#include "platform/process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

ExitStatus Decode(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signaled = true;
    s.signal = WTERMSIG(raw);
    s.code = 128 + s.signal;
  } else {
    s.code = -1;
  }
  return s;
}

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Our environment with `extra` laid over it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = NameOf(entry);
    const bool replaced = std::any_of(extra.begin(), extra.end(),
                                      [&](const std::string& x) { return NameOf(x) == name; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& x : extra) {
    if (x.find('=') != std::string::npos) env.push_back(x);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  p.reserve(v.size() + 1);
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Real time to sleep between two looks at a child: short at first so quick
// ends are seen at once, longer later so a long wait costs little.
std::chrono::nanoseconds NextStep(std::chrono::nanoseconds step) {
  return std::min<std::chrono::nanoseconds>(step * 2, std::chrono::milliseconds(20));
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const SpawnOptions& options, std::string* error) {
  if (program.empty()) {
    if (error) *error = "no program";
    return nullptr;
  }
  std::vector<std::string> argv;
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = MergedEnvironment(options.extraEnvironment);
  std::vector<char*> argvP = Pointers(argv);
  std::vector<char*> envP = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (options.nullStdin) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.closeOtherDescriptors) {
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  // The child starts with default dispositions and an empty mask, whatever
  // this process ignores or blocks (a server typically ignores SIGPIPE).
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGQUIT, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argvP.data(), envP.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  // A child left running keeps running; one that has ended is reaped so that
  // it does not linger as a zombie.
  std::lock_guard<std::mutex> lock(mu_);
  ReapLocked();
}

bool ChildProcess::ReapLocked() {
  if (reaped_) return true;
  int raw = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = Decode(raw);
      reaped_ = true;
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // Reaped by someone else (SIGCHLD ignored): the end is known, its code
    // is not.
    status_ = ExitStatus{};
    status_.code = -1;
    reaped_ = true;
    return true;
  }
}

bool ChildProcess::Running() {
  std::lock_guard<std::mutex> lock(mu_);
  return !ReapLocked();
}

bool ChildProcess::WaitFor(Clock::Duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + Clock::Real(limit);
  std::chrono::nanoseconds step = std::chrono::microseconds(500);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (ReapLocked()) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(step, deadline - now));
    step = NextStep(step);
  }
}

void ChildProcess::Wait() {
  std::chrono::nanoseconds step = std::chrono::microseconds(500);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (ReapLocked()) return;
    }
    std::this_thread::sleep_for(step);
    step = NextStep(step);
  }
}

ExitStatus ChildProcess::Status() {
  std::lock_guard<std::mutex> lock(mu_);
  ReapLocked();
  return status_;
}

void ChildProcess::Signal(int sig) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!ReapLocked()) ::kill(pid_, sig);
}

void ChildProcess::End(Clock::Duration grace) {
  Signal(SIGTERM);
  if (WaitFor(grace)) return;
  Signal(SIGKILL);
  Wait();
}

void ChildSet::Add(std::shared_ptr<ChildProcess> child) {
  if (child == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  children_.push_back(std::move(child));
}

std::shared_ptr<ChildProcess> ChildSet::Find(pid_t pid) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& c : children_) {
    if (c->Pid() == pid) return c;
  }
  return nullptr;
}

bool ChildSet::EndByPid(pid_t pid, Clock::Duration grace) {
  std::shared_ptr<ChildProcess> child;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if ((*it)->Pid() == pid) {
        child = *it;
        children_.erase(it);
        break;
      }
    }
  }
  if (child == nullptr) return false;
  child->End(grace);
  return true;
}

void ChildSet::EndAll(Clock::Duration grace) {
  std::vector<std::shared_ptr<ChildProcess>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    all.swap(children_);
  }
  for (const auto& c : all) c->Signal(SIGTERM);
  const auto start = Clock::Now();
  for (const auto& c : all) {
    const auto left = grace - std::chrono::duration_cast<Clock::Duration>(Clock::Now() - start);
    if (left.count() <= 0 || !c->WaitFor(left)) c->Signal(SIGKILL);
  }
  for (const auto& c : all) c->Wait();
}

size_t ChildSet::Prune() {
  std::lock_guard<std::mutex> lock(mu_);
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](const auto& c) { return !c->Running(); }),
                  children_.end());
  return children_.size();
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string p(path, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : p.substr(0, slash);
}

// ---------------------------------------------------------------------------
// Peer lookup

namespace {

using Address = std::array<unsigned char, 16>;  // IPv6 form; IPv4 mapped

struct Endpoint {
  Address address{};
  unsigned port = 0;
  bool operator==(const Endpoint& o) const { return address == o.address && port == o.port; }
};

bool ToEndpoint(const sockaddr_storage& ss, Endpoint* out) {
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    out->address = {};
    out->address[10] = 0xff;
    out->address[11] = 0xff;
    std::memcpy(out->address.data() + 12, &in->sin_addr.s_addr, 4);
    out->port = ntohs(in->sin_port);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    std::memcpy(out->address.data(), &in6->sin6_addr, 16);
    out->port = ntohs(in6->sin6_port);
    return true;
  }
  return false;
}

bool IsLoopback(const Address& a) {
  static const Address kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const bool mapped =
      std::all_of(a.begin(), a.begin() + 10, [](unsigned char c) { return c == 0; }) &&
      a[10] == 0xff && a[11] == 0xff;
  return a == kV6Loopback || (mapped && a[12] == 127);
}

bool HexWord(const char* p, size_t n, unsigned long* out) {
  unsigned long v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = p[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  *out = v;
  return true;
}

// Parses "0100007F:1F90" (tcp) or 32 hex digits ":" port (tcp6). The kernel
// prints each 32-bit word of the address as it lies in memory.
bool ParseProcEndpoint(const std::string& text, bool v6, Endpoint* out) {
  const size_t words = v6 ? 4 : 1;
  if (text.size() != words * 8 + 5 || text[words * 8] != ':') return false;
  Address a{};
  if (!v6) {
    a[10] = 0xff;
    a[11] = 0xff;
  }
  for (size_t w = 0; w < words; ++w) {
    unsigned long v = 0;
    if (!HexWord(text.data() + w * 8, 8, &v)) return false;
    const uint32_t word = static_cast<uint32_t>(v);
    std::memcpy(a.data() + (v6 ? w * 4 : 12), &word, 4);
  }
  unsigned long port = 0;
  if (!HexWord(text.data() + words * 8 + 1, 4, &port)) return false;
  out->address = a;
  out->port = static_cast<unsigned>(port);
  return true;
}

// Inode of the socket whose local end is `local` and remote end `remote`;
// 0 when absent.
unsigned long FindSocketInode(const char* table, bool v6, const Endpoint& local,
                              const Endpoint& remote) {
  FILE* f = std::fopen(table, "re");
  if (f == nullptr) return 0;
  char line[512];
  unsigned long inode = 0;
  bool header = true;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strchr(line, '\n') == nullptr && !std::feof(f)) {
      // Longer than any row the kernel writes: skip the rest of it.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    if (header) {
      header = false;
      continue;
    }
    char sl[32], loc[64], rem[64], st[16], txrx[64], tr[64], retr[32], uid[32], timeout[32],
        ino[32];
    if (std::sscanf(line, "%31s %63s %63s %15s %63s %63s %31s %31s %31s %31s", sl, loc, rem, st,
                    txrx, tr, retr, uid, timeout, ino) != 10) {
      continue;
    }
    Endpoint l, r;
    if (!ParseProcEndpoint(loc, v6, &l) || !ParseProcEndpoint(rem, v6, &r)) continue;
    if (l == local && r == remote) {
      inode = std::strtoul(ino, nullptr, 10);
      if (inode != 0) break;
    }
  }
  std::fclose(f);
  return inode;
}

bool AllDigits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

pid_t FindSocketOwner(unsigned long inode) {
  char want[64];
  std::snprintf(want, sizeof want, "socket:[%lu]", inode);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (found < 0) {
    dirent* e = ::readdir(proc);
    if (e == nullptr) break;
    if (!AllDigits(e->d_name)) continue;
    const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) continue;  // gone, or another user's
    while (dirent* f = ::readdir(fds)) {
      if (!AllDigits(f->d_name)) continue;
      char target[64];
      const std::string link = fdDir + "/" + f->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (std::strcmp(target, want) == 0) {
        found = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

}  // namespace

pid_t FindLoopbackPeerPid(int connectedSocket) {
  sockaddr_storage ours{}, theirs{};
  socklen_t n1 = sizeof ours, n2 = sizeof theirs;
  if (::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&ours), &n1) != 0 ||
      ::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &n2) != 0) {
    return -1;
  }
  Endpoint local, remote;
  if (!ToEndpoint(ours, &local) || !ToEndpoint(theirs, &remote)) return -1;
  if (!IsLoopback(remote.address)) return -1;
  // The peer's socket has our ends the other way round. It may be an IPv6
  // socket talking to a mapped IPv4 address, or the reverse, so both tables
  // are looked at.
  unsigned long inode = FindSocketInode("/proc/net/tcp", false, remote, local);
  if (inode == 0) inode = FindSocketInode("/proc/net/tcp6", true, remote, local);
  if (inode == 0) return -1;
  return FindSocketOwner(inode);
}

}  // namespace platform
