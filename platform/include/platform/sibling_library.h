#pragma once

// Libraries that a library binds at run time by file name. "X" is loaded as
// lib<X>.so from one folder (normally the loading library's own, found with
// ModuleFolderOf), never through the current folder or the search path, and
// unloaded when the handle goes. A name that could leave the folder is
// refused.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What tells one file at a path from another: a library installed, replaced
// or removed changes it.
struct FileIdentity {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  static FileIdentity Of(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return id;
    id.present = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
  }
  bool operator==(const FileIdentity& o) const {
    return present == o.present && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// Tells a caller that keeps a library bound when the file it was bound from
// may have changed: installed, replaced or removed. Comparing a FileIdentity
// at every call costs a stat and its walk down the path; the folder and the
// file are watched instead, and while nothing has happened to them since the
// last comparison a call trusts what it found then. Watches are set before
// the file is looked at, so a change made after the look always leaves an
// event for the next call. Whatever cannot be watched (no watch instance, a
// missing folder) is compared at every call.
//
// On the thread that made the watch, a call learns that no event is waiting
// from memory the kernel marks as an event is queued, without a system call
// (the kernel's io_uring with a poll on the event queue); other threads, and
// kernels without it, read the empty event queue. A forked child starts a
// watch of its own. Not thread-safe: callers serialise their calls.
class SiblingFileWatch {
 public:
  // What one caller knows of one path since its last Changed().
  struct Seen {
    bool looked = false;
    FileIdentity id;          // the file as it was at the last comparison
    std::uint64_t quiet = 0;  // the watch's era in which it was compared; 0: not watched
  };

  SiblingFileWatch();
  ~SiblingFileWatch();
  SiblingFileWatch(const SiblingFileWatch&) = delete;
  SiblingFileWatch& operator=(const SiblingFileWatch&) = delete;

  // Whether the file at `path` (an entry of `folder`) may not be the one
  // `seen` describes; always true at the first look. `seen` is brought up to
  // date; seen.id.present tells whether there is a file now.
  bool Changed(const std::string& folder, const std::string& path, Seen& seen);

 private:
  class Ring;

  void Open();
  void Close();
  bool Watch(const std::string& path, std::uint32_t events) const;
  bool EventsWaiting();

  int fd_ = -1;
  // Goes up whenever events were read: comparisons of an earlier era are
  // no longer trusted.
  std::uint64_t era_ = 1;
  std::unique_ptr<Ring> ring_;  // null where the kernel offers none
  std::uint64_t owner_ = 0;     // the thread the ring answers to
  std::uint64_t forks_ = 0;     // the process's forks when the watch was opened
};

// <folder>/lib<baseName>.so; empty when the folder is unknown or the name is
// empty or holds a '/'.
std::string SiblingLibraryPathIn(const std::string& folder, const char* baseName);

class SiblingLibrary {
 public:
  SiblingLibrary() = default;
  SiblingLibrary(const std::string& folder, const char* baseName);
  SiblingLibrary(const SiblingLibrary&) = delete;
  SiblingLibrary& operator=(const SiblingLibrary&) = delete;
  SiblingLibrary(SiblingLibrary&& other) noexcept;
  SiblingLibrary& operator=(SiblingLibrary&& other) noexcept;
  ~SiblingLibrary();

  bool Loaded() const { return handle_ != nullptr; }
  // The export's address; nullptr when the library or the export is missing.
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  void Reset();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
