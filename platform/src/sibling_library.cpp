#include "platform/sibling_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

std::string SiblingLibraryPathIn(const std::string& folder, const char* baseName) {
  if (folder.empty() || baseName == nullptr || *baseName == '\0' || strchr(baseName, '/'))
    return {};
  return folder + "/lib" + baseName + ".so";
}

namespace {

constexpr uint32_t kWatchedEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                    IN_DELETE_SELF | IN_MODIFY | IN_MOVE_SELF | IN_MOVED_FROM |
                                    IN_MOVED_TO;

}  // namespace

SiblingFileWatch::SiblingFileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

SiblingFileWatch::~SiblingFileWatch() {
  if (fd_ >= 0) close(fd_);
}

// A folder's watch reports changes to its entries and to the files in it; a
// file's watch is taken through symbolic links, so it covers a file reached
// through one from another folder.
bool SiblingFileWatch::Watch(const std::string& path) const {
  return fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), kWatchedEvents) >= 0;
}

// True when events were waiting (they are all read) or when the queue
// cannot be read.
bool SiblingFileWatch::EventsWaiting() const {
  if (fd_ < 0) return true;
  alignas(inotify_event) char events[4096];
  bool any = false;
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
  // The folder's watch covers the file's own name too; the file's watch
  // covers a file reached through a symbolic link.
  const bool folderWatched = Watch(folder);
  const bool fileWatched = Watch(path);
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
