// This process's locks on record-set files and the containers that hold
// them. A lock belongs to an open file description, so a second open of a
// file the process holds already would wait on the process itself: every open
// of one file shares one lock here, taken on a descriptor of its own.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "internal.h"
#include "platform/clock.h"

namespace rsimpl {

struct FileLock {
  uint64_t device = 0, inode = 0;
  int fd = -1;
  bool exclusive = false;
  int32_t holders = 0;
};

namespace {

std::vector<FileLock*> g_locks;

// Waits for the lock as long as another process may keep us waiting: past
// the bound the open fails rather than hang the program.
int32_t Take(int fd, bool exclusive) {
  using platform::Clock;
  const auto end = Clock::Now() + Clock::Duration(kLockWaitMs);
  for (;;) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    // A file system without locks leaves the file as unguarded as before.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
    if (errno != EWOULDBLOCK) return -1;
    const auto now = Clock::Now();
    if (now >= end) return kErrLocked;
    Clock::SleepFor(std::min<Clock::Duration>(end - now, Clock::Duration(20)));
  }
}

int OpenForLock(const char* path) {
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  // A file its user may write but not read locks all the same.
  if (fd < 0 && errno == EACCES) {
    do fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
  }
  return fd;
}

}  // namespace

int32_t AcquireLock(const char* path, bool exclusive, FileLock** out) {
  *out = nullptr;
  const int fd = OpenForLock(path);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  const auto device = static_cast<uint64_t>(st.st_dev), inode = static_cast<uint64_t>(st.st_ino);
  for (FileLock* l : g_locks) {
    if (l->device != device || l->inode != inode) continue;
    close(fd);
    if (exclusive && !l->exclusive) {
      // Turning a shared lock into an exclusive one lets go of it first; when
      // the exclusive one cannot be had, the shared one is taken back.
      const int32_t r = Take(l->fd, true);
      if (r != 0) {
        if (Take(l->fd, false) != 0) flock(l->fd, LOCK_UN);
        return r;
      }
      l->exclusive = true;
    }
    ++l->holders;
    *out = l;
    return 0;
  }
  if (const int32_t r = Take(fd, exclusive)) {
    close(fd);
    return r;
  }
  auto* l = new (std::nothrow) FileLock;
  if (!l) {
    close(fd);
    return -3;
  }
  l->device = device;
  l->inode = inode;
  l->fd = fd;
  l->exclusive = exclusive;
  l->holders = 1;
  try {
    g_locks.push_back(l);
  } catch (...) {
    close(fd);
    delete l;
    return -3;
  }
  *out = l;
  return 0;
}

// A writer's exclusive lock is kept until the process's last open of the
// file goes: letting it down to a shared one would let go of it first.
void ReleaseLock(FileLock* lock) {
  if (!lock || --lock->holders > 0) return;
  g_locks.erase(std::remove(g_locks.begin(), g_locks.end(), lock), g_locks.end());
  close(lock->fd);
  delete lock;
}

}  // namespace rsimpl
