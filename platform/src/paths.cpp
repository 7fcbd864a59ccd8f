/*
 * Works out the folders and files the program uses, and makes the file system changes that must
 * not lose data. The folder functions prefer an environment variable and fall back on the home
 * folder; only the documents one also checks that its folder exists. A save writes and syncs a
 * temporary file beside the target and then moves it into place, so a reader of that name does not
 * meet half-written text. The same move, refusing a taken name, also sets damaged files aside.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::paths {
namespace {

// How many temporary names one save tries before it gives up.
constexpr int kSiblingNames = 100;

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

// HOME wins over the user database, and an empty HOME counts as unset.
std::string HomeFolder() {
  if (auto h = Env("HOME"); h && !h->empty()) return *h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}

std::optional<std::string> DocumentsFolder() {
  std::string dir;
  if (auto v = Env("TOVAN_DOCUMENTS_DIR")) {
    // Set but empty means "no documents folder" here, while the variables of the other folders
    // fall back to their default when empty.
    if (v->empty()) return std::nullopt;
    dir = *v;
  } else {
    dir = Join(HomeFolder(), "Documents");
  }
  if (!IsFolder(dir)) return std::nullopt;
  return dir;
}

std::string LogFolder() {
  if (auto v = Env("TOVAN_LOG_DIR"); v && !v->empty()) return *v;
  return Join(HomeFolder(), "TovanLog");
}

std::string CheckLogFile() {
  if (auto v = Env("TOVAN_CHECKLOG_FILE"); v && !v->empty()) return *v;
  return Join(HomeFolder(), "CheckLog.dat");
}

std::string ConfigFolder() {
  if (auto v = Env("TOVAN_CONFIG_DIR"); v && !v->empty()) return *v;
  // A relative one is not used, as the base-directory rules say: it would
  // put the profile under whatever folder the program was started in.
  if (auto x = Env("XDG_CONFIG_HOME"); x && !x->empty() && x->front() == '/')
    return Join(*x, "tovan");
  return Join(Join(HomeFolder(), ".config"), "tovan");
}

std::string_view FileNamePart(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  // A path ending in a separator gives an empty name. Backslashes count too, so "C:\a\b.txt" gives
  // "b.txt".
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the cast
    // lets UTF-8 names through.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string Join(std::string_view a, std::string_view b) {
  std::string r(a);
  // One slash ends up between the parts however they come: "/a" and "b", "/a/" and "b", and "/a/"
  // and "/b" all give "/a/b". An empty part adds no slash.
  if (!r.empty() && r.back() != '/' && !b.empty() && b.front() != '/') r.push_back('/');
  if (!r.empty() && r.back() == '/' && !b.empty() && b.front() == '/') b.remove_prefix(1);
  r.append(b);
  return r;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for folders as well. A link whose target is gone counts as absent, because stat follows
// links.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool MakeFolders(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& part, int e) {
    if (error != nullptr) *error = part + ": " + std::strerror(e);
    return false;
  };
  if (error != nullptr) error->clear();
  if (path.empty()) return fail(path, ENOENT);
  if (IsFolder(path)) return true;
  std::string partial;
  std::size_t pos = 0;
  // Each round tests a longer prefix: "/a/b" gives "" (skipped), "/a", then "/a/b". Folders made
  // before a failure stay.
  while (pos <= path.size()) {
    const auto slash = path.find('/', pos);
    const auto end = slash == std::string::npos ? path.size() : slash;
    partial = path.substr(0, end);
    if (!partial.empty() && !IsFolder(partial)) {
      // EEXIST is let pass because another process may have made the folder since the test; if the
      // name is no folder, a later step reports it.
      if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return fail(partial, errno);
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  // Something that is no folder stands in the way.
  return IsFolder(path) || fail(path, ENOTDIR);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Returns 0 or an errno, EEXIST when `to` is taken. Three ways are tried, from the strictest down.
int MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only "not supported" answers lead on to the next way; an error such as a missing source is
  // final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a hard link refuses a taken name too.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Nor hard links: look first.
  struct stat st {};
  // lstat, so that a link pointing nowhere still counts as a taken name.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Returns an open descriptor with its path in `name`, or -1 with errno set and `name` empty. For
// "/a/b.txt" in process 42 the first try is "/a/b.txt.tmp42-0". Being in the same folder keeps the
// later rename within one file system.
int CreateSiblingFile(const std::string& path, unsigned mode, std::string* name) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string stem = ".tmp" + std::to_string(::getpid()) + "-";
  int error = EEXIST;
  for (int n = 0; n < kSiblingNames; ++n) {
    const std::string suffix = stem + std::to_string(n);
    // A name at the length limit still gets a temporary file beside it.
    const std::size_t room = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
    *name = folder + base.substr(0, room) + suffix;
    // O_EXCL makes the call fail on a taken name instead of opening a file that belongs to someone
    // else.
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0) return fd;
    error = errno;
    if (error != EEXIST) break;
  }
  name->clear();
  errno = error;
  return -1;
}

namespace {

// ReplaceFileSynced, or CreateFileSynced when not `replace`.
int PutFileSynced(const std::string& path, std::string_view text, bool replace) {
  struct stat old {};
  // Only an existing regular file hands its permissions on; otherwise the umask decides, as for
  // any new file.
  const bool keepMode = replace && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string temp;
  // 0600 keeps the text private to the owner until the old permissions are put on below.
  const int fd = CreateSiblingFile(path, keepMode ? 0600 : 0666, &temp);
  if (fd < 0) return errno;
  // What this call made, so that a failure removes that and nothing that
  // took its name meanwhile.
  struct stat made {};
  int error = ::fstat(fd, &made) == 0 ? 0 : errno;
  if (error == 0 && keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // A write that takes nothing would repeat for ever, so it is treated as a full disk.
    if (n == 0) error = ENOSPC;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Must come before the rename: otherwise a crash could leave the final name on a file whose text
  // never reached the disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    if (!replace) {
      error = MoveNoReplace(temp, path);
    } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
      error = errno;
    }
  }
  if (error != 0) {
    struct stat now {};
    if (::lstat(temp.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino) {
      ::unlink(temp.c_str());
    }
    return error;
  }
  // The new file is in place and on the disk; a folder that cannot be
  // synced (some file systems refuse) changes nothing of that.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace

int ReplaceFileSynced(const std::string& path, std::string_view text) {
  return PutFileSynced(path, text, true);
}

int CreateFileSynced(const std::string& path, std::string_view text) {
  return PutFileSynced(path, text, false);
}

// Tries "x.damaged", then "x.damaged.1" up to "x.damaged.999". Returns the name used, or an empty
// string with the reason in `error`, which must not be null.
std::string KeepAside(const std::string& path, std::string* error) {
  int e = 0;
  for (int n = 0; n < 1000; ++n) {
    const std::string kept = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
    e = MoveNoReplace(path, kept);
    if (e == 0) return kept;
    if (e != EEXIST) break;
  }
  *error = std::strerror(e);
  return {};
}

}  // namespace platform::paths
