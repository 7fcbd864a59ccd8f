#include "made_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>

#include "platform/paths.h"

namespace desktop {

namespace {

constexpr const char* kMagic = "tovan-made";
constexpr const char* kSuffix = ".run";
// Bounds on what a record may hold; a bigger one is not read (and so not
// acted on).
constexpr off_t kMaxRecordBytes = 16 << 20;
constexpr size_t kMaxRecords = 4096;
constexpr int kMaxDepth = 128;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> FromHex(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A name that stands alone inside a folder.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string Header(const MadeEntries::Record& r) {
  return std::string(kMagic) + " 1 " + std::to_string(r.startMs) + " " +
         std::to_string(r.folderDev) + " " + std::to_string(r.folderIno) + " " + Hex(r.folder) +
         "\n";
}

std::string EntryLine(const MadeEntries::Entry& e) {
  return "E " + std::to_string(e.seenMs) + " " + std::to_string(e.dev) + " " +
         std::to_string(e.ino) + " " + Hex(e.name) + "\n";
}

// A record as written; a torn last line (a run killed while it wrote) is
// left out. Nothing when the header is not whole.
std::optional<MadeEntries::Record> ParseRecord(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || in.eof()) return std::nullopt;
  MadeEntries::Record r;
  {
    std::istringstream h(line);
    std::string magic, version, folder, rest;
    if (!(h >> magic >> version >> r.startMs >> r.folderDev >> r.folderIno >> folder) ||
        magic != kMagic || version != "1" || (h >> rest)) {
      return std::nullopt;
    }
    const auto path = FromHex(folder);
    if (!path || path->front() != '/') return std::nullopt;
    r.folder = *path;
  }
  std::map<std::string, size_t> at;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line end: torn
    std::istringstream l(line);
    std::string kind, name, rest;
    MadeEntries::Entry e;
    if (!(l >> kind >> e.seenMs >> e.dev >> e.ino >> name) || kind != "E" || (l >> rest)) {
      continue;
    }
    const auto bytes = FromHex(name);
    if (!bytes || !PlainName(*bytes)) continue;
    e.name = *bytes;
    if (auto it = at.find(e.name); it != at.end()) {
      r.entries[it->second] = e;
    } else {
      at[e.name] = r.entries.size();
      r.entries.push_back(e);
    }
  }
  return r;
}

std::optional<std::string> ReadAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRecordBytes) {
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > static_cast<size_t>(kMaxRecordBytes)) return std::nullopt;
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A temporary name no one else uses.
std::string TempName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".new" + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Puts `text` in the place of `path`, whole or not at all: 0 or the errno.
int ReplaceRecord(const std::string& path, const std::string& text) {
  const std::string temp = TempName(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int error = 0;
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

std::vector<std::string> ReadNames(int dirfd) {
  std::vector<std::string> names;
  const int fd = ::dup(dirfd);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes `name` below `dirfd` and all inside it; links are removed, never
// followed. False when something of it stays.
bool RemoveTree(int dirfd, const std::string& name, int depth) {
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
  if (depth > kMaxDepth) return false;
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder the worker left without write access is emptied all the same.
  ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  bool all = true;
  for (const std::string& inner : ReadNames(fd)) all = RemoveTree(fd, inner, depth + 1) && all;
  ::close(fd);
  return all && ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
}

enum class Removal { kDone, kKept };

// Removes the entry when it is still the one that was seen; what now stands
// at its name is not the run's and stays.
Removal RemoveEntry(int dirfd, const MadeEntries::Entry& e) {
  struct stat st {};
  if (::fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Removal::kDone : Removal::kKept;
  }
  if (static_cast<uint64_t>(st.st_dev) != e.dev || static_cast<uint64_t>(st.st_ino) != e.ino) {
    return Removal::kDone;
  }
  return RemoveTree(dirfd, e.name, 0) ? Removal::kDone : Removal::kKept;
}

struct LiveRun {
  int64_t startMs;
  uint64_t dev, ino;
  std::string folder;
};

// Whether a run still going on may have made the entry: it works in the
// same folder and began before the entry was seen.
bool MayBeOthers(const std::vector<LiveRun>& live, const MadeEntries::Record& r,
                 const MadeEntries::Entry& e) {
  for (const LiveRun& l : live) {
    const bool sameFolder = (l.dev == r.folderDev && l.ino == r.folderIno) || l.folder == r.folder;
    if (sameFolder && l.startMs <= e.seenMs) return true;
  }
  return false;
}

// Removes what the record names; what must stay is returned.
std::vector<MadeEntries::Entry> RemoveRecorded(const MadeEntries::Record& r,
                                               const std::vector<LiveRun>& live) {
  std::vector<MadeEntries::Entry> kept;
  if (r.entries.empty()) return kept;
  const int dirfd = ::open(r.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) {
    // Gone, or no longer a folder: nothing of the run's is left in it.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return kept;
    return r.entries;
  }
  struct stat st {};
  if (::fstat(dirfd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != r.folderDev ||
      static_cast<uint64_t>(st.st_ino) != r.folderIno) {
    // Another folder has taken its name: what is in it is not the run's.
    ::close(dirfd);
    return kept;
  }
  for (const MadeEntries::Entry& e : r.entries) {
    if (MayBeOthers(live, r, e) || RemoveEntry(dirfd, e) == Removal::kKept) kept.push_back(e);
  }
  ::close(dirfd);
  return kept;
}

}  // namespace

MadeEntries::MadeEntries(std::string recordFolder) : recordFolder_(std::move(recordFolder)) {}

MadeEntries::~MadeEntries() {
  std::lock_guard<std::mutex> lock(mu_);
  CloseRecord();
}

void MadeEntries::CloseRecord() {
  if (recordFd_ >= 0) ::close(recordFd_);
  recordFd_ = -1;
}

bool MadeEntries::Begin(const std::string& modelFolder, std::string* problem) {
  std::lock_guard<std::mutex> lock(mu_);
  CloseRecord();
  active_ = false;
  made_.clear();
  before_.clear();
  recordPath_.clear();
  recordProblemSaid_ = false;
  folder_ = modelFolder;
  startMs_ = NowMs();
  // Made first: when the records lie inside the model folder, their folder
  // is then there before the run.
  std::string error;
  const bool recordFolderMade = platform::paths::MakeFolders(recordFolder_, &error);

  const int dirfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) {
    if (problem) *problem = folder_ + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(dirfd, &st) != 0) {
    if (problem) *problem = folder_ + ": " + std::strerror(errno);
    ::close(dirfd);
    return false;
  }
  folderDev_ = static_cast<uint64_t>(st.st_dev);
  folderIno_ = static_cast<uint64_t>(st.st_ino);
  for (std::string& name : ReadNames(dirfd)) before_.insert(std::move(name));
  ::close(dirfd);
  active_ = true;

  auto fail = [&](const std::string& why) {
    recordProblemSaid_ = true;
    if (problem) {
      *problem = "cannot keep the record of what this run makes in " + folder_ + " (" + why +
                 "); it is removed when the run ends, but not when the program is killed first";
    }
  };
  if (!recordFolderMade) {
    fail(error);
    return true;
  }
  static std::atomic<unsigned> runs{0};
  const std::string path = recordFolder_ + "/" + std::to_string(::getpid()) + "-" +
                           std::to_string(startMs_) + "-" + std::to_string(++runs) + kSuffix;
  // Named only once it is locked and whole, so that no clean-up takes it
  // for the record of a run that has ended.
  const std::string temp = TempName(path);
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    fail(temp + ": " + std::strerror(errno));
    return true;
  }
  Record r{startMs_, folderDev_, folderIno_, folder_, {}};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, Header(r)) ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    fail(path + ": " + std::strerror(errno));
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
  }
  recordFd_ = fd;
  recordPath_ = path;
  return true;
}

bool MadeEntries::Append(const std::string& line, std::string* problem) {
  if (recordFd_ < 0) return false;
  if (WriteAll(recordFd_, line)) return true;
  if (!recordProblemSaid_) {
    recordProblemSaid_ = true;
    if (problem) {
      *problem = "cannot keep the record of what this run makes in " + folder_ + " (" +
                 recordPath_ + ": " + std::strerror(errno) +
                 "); it is removed when the run ends, but not when the program is killed first";
    }
  }
  return false;
}

void MadeEntries::Scan(std::string* problem) {
  std::lock_guard<std::mutex> lock(mu_);
  ScanLocked(problem);
}

void MadeEntries::ScanLocked(std::string* problem) {
  if (!active_) return;
  const int dirfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) return;
  struct stat st {};
  if (::fstat(dirfd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != folderDev_ ||
      static_cast<uint64_t>(st.st_ino) != folderIno_) {
    ::close(dirfd);
    return;
  }
  for (const std::string& name : ReadNames(dirfd)) {
    if (before_.count(name) != 0) continue;
    struct stat es {};
    if (::fstatat(dirfd, name.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const uint64_t dev = static_cast<uint64_t>(es.st_dev);
    const uint64_t ino = static_cast<uint64_t>(es.st_ino);
    auto it = made_.find(name);
    // A file the worker replaced under the same name is still its own.
    if (it != made_.end() && it->second.dev == dev && it->second.ino == ino) continue;
    Entry e{name, dev, ino, NowMs()};
    made_[name] = e;
    Append(EntryLine(e), problem);
  }
  ::close(dirfd);
}

void MadeEntries::CleanUp() {
  std::lock_guard<std::mutex> lock(mu_);
  ScanLocked(nullptr);

  // The other runs' records: those still locked are runs going on; the
  // others ended (or were killed), and this clean-up takes them over.
  std::vector<LiveRun> live;
  struct Ended {
    std::string path;
    int fd;
    Record record;
  };
  std::vector<Ended> ended;
  const int records = ::open(recordFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  if (records >= 0) {
    names = ReadNames(records);
    ::close(records);
  }
  size_t looked = 0;
  for (const std::string& name : names) {
    const std::string path = recordFolder_ + "/" + name;
    if (name.find(std::string(kSuffix) + ".new") != std::string::npos) {
      // A record a run was killed while it made: it never named anything.
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          std::time(nullptr) - st.st_mtime > 600) {
        ::unlink(path.c_str());
      }
      continue;
    }
    if (name.size() <= std::strlen(kSuffix) ||
        name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0) {
      continue;
    }
    if (path == recordPath_ || ++looked > kMaxRecords) continue;
    // Another user's record is not this program's to act on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const auto text = ReadAll(fd);
    const auto record = text ? ParseRecord(*text) : std::nullopt;
    if (!record) {
      ::close(fd);
      continue;
    }
    if (!locked) {
      live.push_back({record->startMs, record->folderDev, record->folderIno, record->folder});
      ::close(fd);
      continue;
    }
    // Still the file of that name (another clean-up may have replaced it).
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    ended.push_back({path, fd, *record});
  }

  auto settle = [&](const std::string& path, const Record& r) {
    Record rest = r;
    rest.entries = RemoveRecorded(r, live);
    if (rest.entries.empty()) {
      if (!path.empty()) ::unlink(path.c_str());
      return;
    }
    // What must stay is left for a later clean-up.
    std::string text = Header(rest);
    for (const Entry& e : rest.entries) text += EntryLine(e);
    const std::string target = !path.empty()
                                   ? path
                                   : recordFolder_ + "/" + std::to_string(::getpid()) + "-" +
                                         std::to_string(r.startMs) + "-left" + kSuffix;
    ReplaceRecord(target, text);
  };

  if (active_) {
    Record own{startMs_, folderDev_, folderIno_, folder_, {}};
    for (const auto& [name, e] : made_) own.entries.push_back(e);
    settle(recordPath_, own);
  }
  for (Ended& e : ended) {
    settle(e.path, e.record);
    ::close(e.fd);
  }
  CloseRecord();
  active_ = false;
  made_.clear();
  recordPath_.clear();
}

std::vector<std::string> MadeEntries::Made() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> names;
  for (const auto& [name, e] : made_) names.push_back(name);
  return names;
}

}  // namespace desktop
