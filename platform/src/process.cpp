/*
 * Starts child processes, follows them to their end, and finds the process at the other end of a
 * loopback connection. ChildProcess::Start uses posix_spawn, or ForkExec when the child must die
 * with this process or its standard error is to be kept. A child's end is learned by polling
 * waitpid in ReapLocked, under the child's mutex; the status is stored once and later calls read
 * the stored one. ChildSet shares ownership of children and ends them one by one or all together.
 * The peer lookup goes from socket addresses to an inode in the kernel's tables, and from the
 * inode to a process holding it.
 */
#include "platform/process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// A child ended by a signal gets the code a shell would show: signal 9 gives 137. -1 stands for an
// end that is neither exit nor signal.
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

// An entry without '=' is a name as a whole, because substr takes the npos from find as "to the
// end".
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
    // An extra entry without '=' removes a variable: "FOO" drops our FOO above and is not added
    // here, while "FOO=" sets it to empty text.
    if (x.find('=') != std::string::npos) env.push_back(x);
  }
  return env;
}

// The pointers lead into the strings of `v`, which must outlive them and stay unchanged. The null
// at the end is what exec expects.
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
  // From 500 microseconds the steps go 0.5, 1, 2, 4, 8, 16 and then 20 ms for good.
  return std::min<std::chrono::nanoseconds>(step * 2, std::chrono::milliseconds(20));
}

// Signals set back to their default in the child. An ignored signal stays ignored across exec, so
// the child would inherit that from us.
constexpr int kDefaultedSignals[] = {SIGPIPE, SIGTERM, SIGINT,  SIGHUP,
                                     SIGCHLD, SIGQUIT, SIGUSR1, SIGUSR2};

// Read at each start, so it has no effect on children already running.
std::atomic<bool> g_endEveryChildWithUs{false};

// The kernel sends a child its parent-death signal when the thread that
// started it ends, not only when the process does: children that must end
// with us are started from this one thread, which lives as long as the
// process.
class LastingStarter {
 public:
  static LastingStarter& Get() {
    static auto* starter = new LastingStarter;  // used until the process ends
    return *starter;
  }
  // Blocks until the job has run on the lasting thread. That is why the item can sit on this stack
  // and the job can refer to the caller's locals. A job must not call Run itself: the one thread
  // would wait for itself.
  void Run(const std::function<void()>& job) {
    Item item{&job};
    std::unique_lock<std::mutex> lock(mu_);
    queue_.push_back(&item);
    // The thread and the waiting callers share one condition variable, so waking just one could
    // wake the wrong one.
    cv_.notify_all();
    cv_.wait(lock, [&] { return item.done; });
  }

 private:
  struct Item {
    const std::function<void()>* job;
    bool done = false;
  };
  LastingStarter() {
    std::thread([this] { Loop(); }).detach();
  }
  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return !queue_.empty(); });
      Item* item = queue_.front();
      queue_.pop_front();
      // Unlocked while the job runs, so that others can queue theirs meanwhile. Jobs still run one
      // at a time, in the order they came.
      lock.unlock();
      (*item->job)();
      lock.lock();
      // Set under the lock; once the caller sees it, the item is gone and must not be touched
      // again.
      item->done = true;
      cv_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item*> queue_;
};

// Carries on after short writes and interruptions. False means that some of the data may have been
// written all the same.
bool WriteAllRaw(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Starts the child by fork and exec, for what posix_spawn cannot do: the
// parent-death signal and a pipe for its standard error. Only
// async-signal-safe calls run between the two. Returns the pid, or -1 with
// the errno of the failed step in `err`.
pid_t ForkExec(const std::string& program, char* const* argv, char* const* envp,
               const SpawnOptions& options, bool endWithUs, int stderrFd, int* err) {
  // Tells a failed start from a good one. A successful exec closes the child's end and the parent
  // reads end-of-file; a failed step sends its errno through the pipe first.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *err = errno;
    return -1;
  }
  // Taken before the fork, for the child to compare with its parent's pid later.
  const pid_t parent = ::getpid();
  const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // vfork: a copy of a large (sanitised) address space costs far more than
  // the exec; the child only makes system calls until it execs or exits.
  const pid_t pid = ::vfork();
  if (pid < 0) {
    *err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  // The child runs in the parent's memory while the calling thread is held, so it leaves by exec
  // or _exit; returning from here would wreck the parent's stack. Once `e` is set, the remaining
  // steps are skipped and `e` is reported.
  if (pid == 0) {
    int e = 0;
    if (endWithUs) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) e = errno;
      // We may have ended before the request took hold.
      if (e == 0 && ::getppid() != parent) ::_exit(127);
    }
    if (e == 0 && options.nullStdin) {
      const int fd = ::open("/dev/null", O_RDONLY);
      if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) e = errno;
      // When descriptor 0 was closed, open may return 0 itself; closing it then would undo the
      // step.
      if (fd > STDERR_FILENO) ::close(fd);
    }
    // Comes before the closing of other descriptors, which takes the pipe's original end with it.
    if (e == 0 && stderrFd >= 0 && ::dup2(stderrFd, STDERR_FILENO) < 0) e = errno;
    if (e == 0 && options.closeOtherDescriptors) {
      // The report pipe closes itself at exec.
      const unsigned keep = static_cast<unsigned>(report[1]);
      // Closes everything above standard error except the report pipe: with that at 7, first 3 to
      // 6, then 8 and up. The test avoids an upside-down range when the pipe is at 3.
      if (keep > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, keep - 1, 0);
      ::close_range(keep + 1, ~0U, 0);
    } else if (e == 0 && stderrFd > STDERR_FILENO) {
      ::close(stderrFd);
    }
    // Done before exec, so a relative program path is looked up from the new working directory.
    if (e == 0 && dir != nullptr && ::chdir(dir) != 0) e = errno;
    if (e == 0) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      for (int sig : kDefaultedSignals) ::sigaction(sig, &dfl, nullptr);
      sigset_t empty;
      sigemptyset(&empty);
      ::sigprocmask(SIG_SETMASK, &empty, nullptr);
      ::execve(program.c_str(), argv, envp);
      // Reached only when execve failed, as it does not return otherwise.
      e = errno;
    }
    WriteAllRaw(report[1], reinterpret_cast<const char*>(&e), sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  // Our copy of the write end had to be closed first, or the read below would never see
  // end-of-file after a good exec.
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int raw = 0;
    // The child that failed to start is reaped here, because no ChildProcess will be made to do
    // it.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    *err = childErr;
    return -1;
  }
  return pid;
}

}  // namespace

void EndEveryChildWithUs() {
  g_endEveryChildWithUs = true;
}

// Gives texts such as "signal 9 (SIGKILL)" or "exit status 3". A signal without a known
// abbreviation is shown by number alone.
std::string DescribeExit(const ExitStatus& status) {
  if (status.signaled) {
    const char* name = ::sigabbrev_np(status.signal);
    return "signal " + std::to_string(status.signal) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
  }
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "an unknown end";
}

// Reads the child's standard error on a thread of its own, passes it on to
// ours and keeps its last line.
struct ChildProcess::StderrTail {
  static constexpr size_t kLineLimit = 1000;
  // Takes over the descriptor and closes it on destruction. The thread starts in the body, when
  // the members declared after `reader` exist too.
  explicit StderrTail(int readFd) : fd(readFd) {
    reader = std::thread([this] { Read(); });
  }
  ~StderrTail() {
    // The reader looks at the flag at least every 100 ms while the pipe is quiet, so the join does
    // not wait for the child to end.
    stop = true;
    reader.join();
    ::close(fd);
  }
  void Read() {
    // Our standard error may be a pipe nobody reads any more: that must
    // not end this process, only the passing on.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // With SIGPIPE blocked in this thread, a write to a broken pipe returns an error instead.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    bool passOn = true;
    char buf[4096];
    while (!stop.load()) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 100);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      // After the first failed write nothing more is passed on, but reading goes on: a full pipe
      // would stall the child.
      if (passOn) passOn = WriteAllRaw(STDERR_FILENO, buf, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(mu);
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\n') {
          // Empty lines do not replace the last one, so a trailing blank line does not hide the
          // message before it.
          if (!current.empty()) last = current;
          current.clear();
        } else if (current.size() < kLineLimit) {
          current += c;
        }
      }
    }
    std::lock_guard<std::mutex> lock(mu);
    // Set on every way out of the loop, so that LastLine need not sit out its full wait.
    ended = true;
    cv.notify_all();
  }
  std::string LastLine(Clock::Duration wait) {
    std::unique_lock<std::mutex> lock(mu);
    // Waits for the end of the stream, not of the process: a grandchild holding the pipe open can
    // use up the whole wait. The best line so far is returned then.
    cv.wait_for(lock, Clock::Real(wait), [this] { return ended; });
    // Text after the last newline counts as the last line, for a child that died without ending
    // it.
    return current.empty() ? last : current;
  }

  int fd;
  std::atomic<bool> stop{false};
  std::thread reader;
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  std::string current, last;
};

std::string ChildProcess::StderrLastLine(Clock::Duration wait) {
  if (!tail_) return {};
  return tail_->LastLine(wait);
}

// Returns null with the reason in `error`, if given, when the child cannot be started. The program
// is run by its path, without a search through PATH, and is itself the first argument the child
// sees.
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

  const bool endWithUs = options.endWithUs || g_endEveryChildWithUs.load();
  // Both wishes need steps that posix_spawn does not offer.
  if (endWithUs || options.keepStderrLastLine) {
    int tail[2] = {-1, -1};
    if (options.keepStderrLastLine && ::pipe2(tail, O_CLOEXEC) != 0) {
      if (error) *error = std::strerror(errno);
      return nullptr;
    }
    int err = 0;
    pid_t pid = -1;
    auto start = [&] {
      pid = ForkExec(program, argvP.data(), envP.data(), options, endWithUs, tail[1], &err);
    };
    if (endWithUs) {
      // The parent-death signal is tied to the starting thread, so a short-lived caller must not
      // start the child itself.
      LastingStarter::Get().Run(start);
    } else {
      start();
    }
    // The child has its own copy by now. Ours must go, or the reader would never see the end of
    // the stream.
    if (tail[1] >= 0) ::close(tail[1]);
    if (pid < 0) {
      if (tail[0] >= 0) ::close(tail[0]);
      if (error) *error = std::strerror(err);
      return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid));
    if (tail[0] >= 0) child->tail_ = std::make_unique<StderrTail>(tail[0]);
    return child;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (options.nullStdin) {
    // File actions run in the child in the order they are added, so /dev/null is in place as
    // standard input before the rest is closed.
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
  for (int sig : kDefaultedSignals) sigaddset(&defaults, sig);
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

ChildProcess::ChildProcess(pid_t pid) : pid_(pid) {}

ChildProcess::~ChildProcess() {
  // A child left running keeps running; one that has ended is reaped so that
  // it does not linger as a zombie.
  {
    std::lock_guard<std::mutex> lock(mu_);
    ReapLocked();
  }
  // Outside the lock, since it joins the reader thread, which can take about 100 ms.
  tail_.reset();
}

// Asks without blocking whether the child has ended; the caller holds mu_. After the first true
// the pid is not waited for again, as the kernel may give it to another process.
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
    // waitpid returns 0 while the child is still running.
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

// True once the child has ended, false when the limit runs out first. The child is looked at
// before the deadline, so a zero limit is a plain test.
bool ChildProcess::WaitFor(Clock::Duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + Clock::Real(limit);
  std::chrono::nanoseconds step = std::chrono::microseconds(500);
  for (;;) {
    {
      // Held only for the look, not for the sleep, so that other threads can signal the child
      // during a wait.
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

// For a child still running this is the status as it was initialised, so ask after a wait has
// succeeded.
ExitStatus ChildProcess::Status() {
  std::lock_guard<std::mutex> lock(mu_);
  ReapLocked();
  return status_;
}

void ChildProcess::Signal(int sig) {
  std::lock_guard<std::mutex> lock(mu_);
  // An ended child keeps its pid until it is reaped, and reaping happens under this same lock. The
  // signal therefore cannot hit a stranger that got the pid.
  if (!ReapLocked()) ::kill(pid_, sig);
}

// SIGTERM first, SIGKILL if the child outlasts the grace time. Returns only when the child has
// been reaped.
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

// False when the pid is not in this set. The child is taken out under the lock but ended outside
// it, so a long grace time does not block the set.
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
  // All are asked first and then waited for together, so the grace time is shared: with 5 s, of
  // which the first child used 3, the second has 2 left.
  for (const auto& c : all) c->Signal(SIGTERM);
  const auto start = Clock::Now();
  for (const auto& c : all) {
    const auto left = grace - std::chrono::duration_cast<Clock::Duration>(Clock::Now() - start);
    if (left.count() <= 0 || !c->WaitFor(left)) c->Signal(SIGKILL);
  }
  // The killed ones are reaped too, so no zombie of this set remains.
  for (const auto& c : all) c->Wait();
}

// Running reaps an ended child, so this also clears zombies. Returns how many are left.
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

// One form for both families, so that an IPv4 address and its mapped IPv6 form compare equal. The
// port is in host byte order.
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
  // The length is fixed: 8 digits, a colon and 4 digits make 13 for tcp, and 32 plus 5 make 37 for
  // tcp6.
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
    // Copying the word back as it lies in memory undoes the kernel's printing. On a little-endian
    // machine 0100007F becomes the bytes 7f 00 00 01, which is 127.0.0.1. The port is an ordinary
    // number: 1F90 is 8080.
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
    // The widths keep each field within its buffer. The inode is the tenth field, so a row with
    // fewer is skipped.
    if (std::sscanf(line, "%31s %63s %63s %15s %63s %63s %31s %31s %31s %31s", sl, loc, rem, st,
                    txrx, tr, retr, uid, timeout, ino) != 10) {
      continue;
    }
    Endpoint l, r;
    if (!ParseProcEndpoint(loc, v6, &l) || !ParseProcEndpoint(rem, v6, &r)) continue;
    if (l == local && r == remote) {
      inode = std::strtoul(ino, nullptr, 10);
      // A socket no process holds any more, as in TIME_WAIT, is listed with inode 0; the search
      // goes on past it.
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

// Goes through the open descriptors of every process it may look into and returns the first that
// holds the socket, or -1. If several share it, the order of /proc decides.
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
      // readlink does not end the text itself; the size passed above left room for this byte.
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

// Returns -1 when the socket is not connected, the peer is not on loopback, or no owner can be
// found. The answer is a snapshot: the peer may close or end right after.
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
  // The peer's local end is our remote one, hence the swapped arguments.
  if (inode == 0) inode = FindSocketInode("/proc/net/tcp6", true, remote, local);
  if (inode == 0) return -1;
  return FindSocketOwner(inode);
}

}  // namespace platform
