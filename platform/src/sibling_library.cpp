#include "platform/sibling_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <liburing.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>

namespace platform {

std::string SiblingLibraryPathIn(const std::string& folder, const char* baseName) {
  if (folder.empty() || baseName == nullptr || *baseName == '\0' || strchr(baseName, '/'))
    return {};
  return folder + "/lib" + baseName + ".so";
}

namespace {

// A folder is watched for its entries only: asking a folder's watch for
// events of the files in it (content, attributes) makes the kernel walk
// every entry it holds in memory for that folder, missing names included,
// when the folder's first watch is set, which took most of a second per run
// in a shared temporary folder. The file's own watch reports its content.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFileEvents = kFolderEvents | IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY;

// A thread's number for as long as the process lives: a thread's id and its
// pthread_t can both be handed on to a later thread.
std::uint64_t ThisThread() {
  static std::atomic<std::uint64_t> last{0};
  // Initial-exec: the libraries holding this are loaded at run time, where
  // the default model allocates the block through __tls_get_addr; GCC 12's
  // leak checker misreads such blocks once a library that used one has been
  // unloaded, and crashes at the process's exit.
  [[gnu::tls_model("initial-exec")]] thread_local const std::uint64_t id =
      last.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

// Counted in the child: a forked child shares its parent's event queue and
// ring, and whatever one of them reads the other no longer sees.
std::atomic<std::uint64_t> gForks{0};

std::uint64_t Forks() {
  static const int registered =
      pthread_atfork(nullptr, nullptr, [] { gForks.fetch_add(1, std::memory_order_relaxed); });
  (void)registered;
  return gForks.load(std::memory_order_relaxed);
}

}  // namespace

// A multishot poll on the event queue in a ring whose completions run only
// when its owner asks for them. Queuing an event then marks the ring's shared
// flags before the call that caused it returns, so the owner learns that
// nothing happened by reading memory. Other ways of being told (a signal, an
// eventfd, the ring's usual task work) would interrupt or wake the host's
// own threads.
class SiblingFileWatch::Ring {
 public:
  static std::unique_ptr<Ring> Open(int queue) {
    std::unique_ptr<Ring> r(new Ring);
    io_uring_params params{};
    params.flags =
        IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
    if (io_uring_queue_init_params(8, &r->ring_, &params) < 0) return nullptr;
    r->open_ = true;
    r->queue_ = queue;
    if (!r->Arm()) return nullptr;
    return r;
  }
  ~Ring() {
    if (open_) io_uring_queue_exit(&ring_);
  }

  // Whether something may have been queued since the last Settle().
  bool Signalled() {
    const unsigned flags =
        std::atomic_ref<unsigned>(*ring_.sq.kflags).load(std::memory_order_acquire);
    return (flags & (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW)) != 0 ||
           io_uring_cq_ready(&ring_) != 0;
  }

  // Takes in what the poll reported and keeps it armed. Called before the
  // queue is read: an event queued after this marks the flags again. False
  // when the ring can no longer be trusted.
  bool Settle() {
    if (io_uring_get_events(&ring_) < 0) return false;
    bool armed = true;
    unsigned head = 0, seen = 0;
    io_uring_cqe* cqe = nullptr;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      ++seen;
      if ((cqe->flags & IORING_CQE_F_MORE) == 0) armed = false;
    }
    io_uring_cq_advance(&ring_, seen);
    return armed || Arm();
  }

 private:
  Ring() = default;

  bool Arm() {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
    if (sqe == nullptr) return false;
    io_uring_prep_poll_multishot(sqe, queue_, POLLIN);
    return io_uring_submit(&ring_) == 1;
  }

  io_uring ring_{};
  bool open_ = false;
  int queue_ = -1;
};

SiblingFileWatch::SiblingFileWatch() {
  Open();
}

SiblingFileWatch::~SiblingFileWatch() {
  Close();
}

void SiblingFileWatch::Open() {
  forks_ = Forks();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  ring_ = Ring::Open(fd_);
  owner_ = ThisThread();
}

void SiblingFileWatch::Close() {
  ring_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// A file's watch is taken through symbolic links, so it covers a file
// reached through one from another folder.
bool SiblingFileWatch::Watch(const std::string& path, uint32_t events) const {
  return fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), events) >= 0;
}

// True when events were waiting (they are all read) or when the queue
// cannot be read.
bool SiblingFileWatch::EventsWaiting() {
  if (forks_ != Forks()) {
    // Everything is watched and compared again from the child's own queue.
    Close();
    Open();
    return true;
  }
  if (fd_ < 0) return true;
  bool any = false;
  if (ring_ != nullptr && owner_ == ThisThread()) {
    if (!ring_->Signalled()) return false;
    any = true;
    if (!ring_->Settle()) ring_.reset();
  }
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = read(fd_, events, sizeof events);
    if (n > 0) {
      any = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return any || n == 0 || errno != EAGAIN;
    }
  }
}

bool SiblingFileWatch::Changed(const std::string& folder, const std::string& path, Seen& seen) {
  if (EventsWaiting()) ++era_;
  if (seen.looked && seen.quiet == era_) return false;
  // The folder's watch covers the file's name (installed, replaced,
  // removed); the file's watch its content, also through a symbolic link.
  const bool folderWatched = Watch(folder, kFolderEvents);
  const bool fileWatched = Watch(path, kFileEvents);
  const FileIdentity id = FileIdentity::Of(path);
  seen.quiet = folderWatched && (fileWatched || !id.present) ? era_ : 0;
  if (seen.looked && seen.id == id) return false;
  seen.looked = true;
  seen.id = id;
  return true;
}

SiblingLibrary::SiblingLibrary(const std::string& folder, const char* baseName) {
  // An absolute path: dlopen then looks nowhere else.
  const std::string path = SiblingLibraryPathIn(folder, baseName);
  if (!path.empty() && path[0] == '/') handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

SiblingLibrary::SiblingLibrary(SiblingLibrary&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

SiblingLibrary& SiblingLibrary::operator=(SiblingLibrary&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

SiblingLibrary::~SiblingLibrary() {
  Reset();
}

void SiblingLibrary::Reset() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* SiblingLibrary::Symbol(const char* name) const {
  return handle_ != nullptr && name != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
