#include "made_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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

// The version this program writes; records of version 1 carry no birth
// times.
constexpr const char* kVersion = "2";

std::string Header(const MadeEntries::Record& r) {
  return std::string(kMagic) + " " + kVersion + " " + std::to_string(r.startMs) + " " +
         std::to_string(r.startNs) + " " + std::to_string(r.folderDev) + " " +
         std::to_string(r.folderIno) + " " + Hex(r.folder) + (r.keep ? " keep" : " clean") + "\n";
}

std::string EntryLine(const MadeEntries::Entry& e) {
  return "E " + std::to_string(e.seenMs) + " " + std::to_string(e.dev) + " " +
         std::to_string(e.ino) + " " + (e.hasBirth ? std::to_string(e.birthNs) : "-") + " " +
         Hex(e.name) + "\n";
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
    std::string magic, version, folder, mode, rest;
    if (!(h >> magic >> version) || magic != kMagic) return std::nullopt;
    if (version == "1") {
      r.legacy = true;
      if (!(h >> r.startMs >> r.folderDev >> r.folderIno >> folder)) return std::nullopt;
    } else if (version == kVersion) {
      if (!(h >> r.startMs >> r.startNs >> r.folderDev >> r.folderIno >> folder >> mode) ||
          (mode != "keep" && mode != "clean")) {
        return std::nullopt;
      }
      r.keep = mode == "keep";
    } else {
      return std::nullopt;
    }
    if (h >> rest) return std::nullopt;
    const auto path = FromHex(folder);
    if (!path || path->front() != '/') return std::nullopt;
    r.folder = *path;
  }
  std::map<std::string, size_t> at;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line end: torn
    std::istringstream l(line);
    std::string kind, birth, name, rest;
    MadeEntries::Entry e;
    if (!(l >> kind >> e.seenMs >> e.dev >> e.ino) || kind != "E") continue;
    if (!r.legacy) {
      if (!(l >> birth)) continue;
      if (birth != "-") {
        char* end = nullptr;
        errno = 0;
        const long long ns = std::strtoll(birth.c_str(), &end, 10);
        if (errno != 0 || end == birth.c_str() || *end != '\0') continue;
        e.hasBirth = true;
        e.birthNs = ns;
      }
    }
    if (!(l >> name) || (l >> rest)) continue;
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

// The names of a folder, all of them: false (with errno set) when the
// folder cannot be listed or its listing stops short, since a name left out
// would be taken for one that is not there.
bool ReadNames(int dirfd, std::vector<std::string>* names) {
  names->clear();
  const int fd = ::dup(dirfd);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  ::rewinddir(dir);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0;
}

// Who an entry is: its device and inode, and its birth time where the file
// system keeps one (an inode number is handed to the next file made once
// it is free; the birth time tells the two apart).
struct Identity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool hasBirth = false;
  int64_t birthNs = 0;
  bool isDir = false;
  mode_t mode = 0;
};

// The entry's identity, links not followed; nothing (errno set) when it
// cannot be had.
std::optional<Identity> IdentityAt(int dirfd, const std::string& name) {
  struct statx sx {};
  if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &sx) != 0) {
    return std::nullopt;
  }
  Identity id;
  id.dev = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
  id.ino = sx.stx_ino;
  id.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
  if (id.hasBirth) {
    id.birthNs = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
  }
  id.isDir = S_ISDIR(sx.stx_mode);
  id.mode = sx.stx_mode;
  return id;
}

// Now, on the clock the file system stamps birth times with: a file made
// after this call is never born before what it returns.
int64_t FileSystemNowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool SameEntry(const Identity& id, const MadeEntries::Entry& e) {
  return id.dev == e.dev && id.ino == e.ino && e.hasBirth && id.hasBirth && id.birthNs == e.birthNs;
}

// Removes `name` below `dirfd` and all inside it; links are removed, never
// followed. What inside was born before `minBirthNs` (or cannot tell when it
// was) came from elsewhere and stays, and `foreign` is set. False when
// something of it stays.
bool RemoveTree(int dirfd, const std::string& name, int depth, int64_t minBirthNs, bool* foreign) {
  const auto id = IdentityAt(dirfd, name);
  if (!id) return errno == ENOENT;
  if (depth > 0 && (!id->hasBirth || id->birthNs < minBirthNs)) {
    *foreign = true;
    return false;
  }
  if (!id->isDir) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
  if (depth > kMaxDepth) return false;
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder the worker left without write access is emptied all the same.
  ::fchmod(fd, (id->mode & 07777) | S_IRWXU);
  std::vector<std::string> inner;
  bool all = ReadNames(fd, &inner);
  for (const std::string& n : inner) all = RemoveTree(fd, n, depth + 1, minBirthNs, foreign) && all;
  ::close(fd);
  return all && ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
}

enum class Removal { kDone, kKept };

// Removes the entry when it is still the one that was seen; what now stands
// at its name is not the run's and stays.
Removal RemoveEntry(int dirfd, const MadeEntries::Entry& e, int64_t minBirthNs) {
  const auto id = IdentityAt(dirfd, e.name);
  if (!id) return errno == ENOENT ? Removal::kDone : Removal::kKept;
  if (!SameEntry(*id, e)) return Removal::kDone;
  // Holding what is not the run's, it stays for good: no later clean-up
  // could do more.
  bool foreign = false;
  return RemoveTree(dirfd, e.name, 0, minBirthNs, &foreign) || foreign ? Removal::kDone
                                                                       : Removal::kKept;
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

// Removes what the record names; what must stay for a later clean-up is
// returned. An entry whose birth time was not known is never removed: its
// name goes to `unproven`.
std::vector<MadeEntries::Entry> RemoveRecorded(const MadeEntries::Record& r,
                                               const std::vector<LiveRun>& live,
                                               std::vector<std::string>* unproven) {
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
    if (!e.hasBirth) {
      if (unproven != nullptr && IdentityAt(dirfd, e.name)) unproven->push_back(e.name);
      continue;
    }
    if (MayBeOthers(live, r, e) || RemoveEntry(dirfd, e, r.startNs) == Removal::kKept) {
      kept.push_back(e);
    }
  }
  ::close(dirfd);
  return kept;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The runs' records as found in their folder.
struct FoundRecord {
  std::string path;
  int fd = -1;  // held, locked, for a record this clean-up takes over
  MadeEntries::Record record;
  bool live = false;
  bool ours = false;
};
struct RecordScan {
  // Every record was read: what is not known of a run still going on may
  // be removed from under it otherwise.
  bool whole = true;
  std::vector<FoundRecord> found;
  void Close() {
    for (FoundRecord& f : found) {
      if (f.fd >= 0) ::close(f.fd);
      f.fd = -1;
    }
  }
};

// Reads the records in `folder` but `own`. With `take`, the ended records
// of this user are kept open and locked, and stale temporary records of a
// killed run are swept.
RecordScan ReadRecords(const std::string& folder, const std::string& own, bool take) {
  RecordScan scan;
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    scan.whole = errno == ENOENT;
    return scan;
  }
  std::vector<std::string> names;
  scan.whole = ReadNames(dirfd, &names);
  ::close(dirfd);
  size_t looked = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (name.find(std::string(kSuffix) + ".new") != std::string::npos) {
      // A record a run was killed while it made: it never named anything.
      struct stat st {};
      if (take && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_uid == ::geteuid() && std::time(nullptr) - st.st_mtime > 600) {
        ::unlink(path.c_str());
      }
      continue;
    }
    if (!EndsWith(name, kSuffix) || path == own) continue;
    if (++looked > kMaxRecords) {
      scan.whole = false;
      break;
    }
    // Never waits: a pipe or a device put here is not a record.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      continue;
    }
    FoundRecord f;
    f.path = path;
    f.ours = held.st_uid == ::geteuid();
    f.live = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    const auto text = ReadAll(fd);
    const auto record = text ? ParseRecord(*text) : std::nullopt;
    if (!record) {
      // A run going on whose folder is not known could lose its work.
      if (f.live) scan.whole = false;
      ::close(fd);
      continue;
    }
    f.record = *record;
    // Still the file of that name (another clean-up may have replaced it).
    struct stat named {};
    const bool same = ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                      held.st_ino == named.st_ino;
    if (take && f.ours && !f.live && same) {
      f.fd = fd;
    } else {
      ::close(fd);
      if (!f.live && !same) continue;
    }
    scan.found.push_back(std::move(f));
  }
  return scan;
}

std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  size_t shown = 0;
  for (const std::string& n : names) {
    if (shown == 10) {
      text += ", and " + std::to_string(names.size() - shown) + " more";
      break;
    }
    text += (shown++ == 0 ? "" : ", ") + n;
  }
  return text;
}

}  // namespace

std::string CleanableFolder(const std::string& folder, const std::string& programFolder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return {};
  std::error_code ec;
  const fs::path given = fs::absolute(fs::path(folder), ec);
  if (ec || fs::is_symlink(fs::symlink_status(given, ec))) return {};
  const fs::path target = fs::canonical(given, ec);
  if (ec || !fs::is_directory(target, ec)) return {};
  if (target == target.root_path()) return {};
  for (const std::string& home : {std::string(std::getenv("HOME") ? std::getenv("HOME") : ""),
                                  platform::paths::HomeFolder()}) {
    if (home.empty()) continue;
    const fs::path h = fs::weakly_canonical(fs::path(home), ec);
    if (!ec && h == target) return {};
  }
  if (!programFolder.empty()) {
    const fs::path program = fs::weakly_canonical(fs::path(programFolder), ec);
    if (!ec) {
      // The program's folder, or one of its parents.
      auto p = target.begin();
      auto c = program.begin();
      bool parent = true;
      for (; p != target.end(); ++p, ++c) {
        if (c == program.end() || *p != *c) {
          parent = false;
          break;
        }
      }
      if (parent) return {};
    }
  }
  return target.string();
}

MadeEntries::MadeEntries(std::string recordFolder, std::string programFolder)
    : recordFolder_(std::move(recordFolder)), programFolder_(std::move(programFolder)) {}

MadeEntries::~MadeEntries() {
  std::lock_guard<std::mutex> lock(mu_);
  CloseRecord();
}

void MadeEntries::CloseRecord() {
  if (recordFd_ >= 0) ::close(recordFd_);
  recordFd_ = -1;
}

bool MadeEntries::Begin(const std::string& modelFolder, bool runsOnly, std::string* problem) {
  std::lock_guard<std::mutex> lock(mu_);
  CloseRecord();
  active_ = false;
  keep_ = false;
  made_.clear();
  before_.clear();
  recordPath_.clear();
  recordProblemSaid_ = false;
  folder_ = modelFolder;
  startNs_ = FileSystemNowNs();
  startMs_ = NowMs();
  // Made first: when the records lie inside the model folder, their folder
  // is then there before the run.
  std::string error;
  const bool recordFolderMade = platform::paths::MakeFolders(recordFolder_, &error);

  auto unreadable = [&](const std::string& why) {
    if (problem) {
      *problem = folder_ + " cannot be listed whole (" + why +
                 "), so nothing is removed from it after this run";
    }
    before_.clear();
    return false;
  };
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
  std::vector<std::string> names;
  if (!ReadNames(dirfd, &names)) {
    const int why = errno;
    ::close(dirfd);
    return unreadable(std::strerror(why));
  }
  std::vector<std::pair<std::string, Identity>> present;
  for (const std::string& name : names) {
    const auto id = IdentityAt(dirfd, name);
    if (!id) {
      if (errno == ENOENT) continue;  // gone since it was listed
      const int why = errno;
      ::close(dirfd);
      return unreadable(name + ": " + std::strerror(why));
    }
    before_[{id->dev, id->ino}] = {id->hasBirth, id->birthNs};
    present.emplace_back(name, *id);
  }
  ::close(dirfd);
  active_ = true;

  // Whose folder it is: only one that holds nothing but runs' work is
  // cleaned; anything else in it is taken for the user's own files.
  keep_ = false;
  if (!runsOnly && !present.empty()) {
    const RecordScan scan = ReadRecords(recordFolder_, std::string(), false);
    for (const auto& [name, id] : present) {
      bool named = false;
      for (const FoundRecord& f : scan.found) {
        // A run that kept its models took the folder for the user's: what
        // it saw appear may be the user's too, so its record vouches for
        // nothing.
        if (!f.ours || f.record.legacy || f.record.keep || f.record.folderDev != folderDev_ ||
            f.record.folderIno != folderIno_) {
          continue;
        }
        for (const Entry& e : f.record.entries) {
          if (e.name == name && SameEntry(id, e)) named = true;
        }
      }
      if (!scan.whole || !named) {
        keep_ = true;
        break;
      }
    }
  }

  auto fail = [&](const std::string& why) {
    recordProblemSaid_ = true;
    if (problem && !keep_) {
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
  Record r;
  r.startMs = startMs_;
  r.startNs = startNs_;
  r.folderDev = folderDev_;
  r.folderIno = folderIno_;
  r.folder = folder_;
  r.keep = keep_;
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
    if (problem && !keep_) {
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
  // A listing cut short only misses what the run made: it stays.
  std::vector<std::string> names;
  ReadNames(dirfd, &names);
  for (const std::string& name : names) {
    const auto id = IdentityAt(dirfd, name);
    if (!id) continue;
    // What stood here when the run began, whatever its name now.
    if (auto b = before_.find({id->dev, id->ino}); b != before_.end()) {
      if (!b->second.hasBirth || !id->hasBirth || b->second.birthNs == id->birthNs) continue;
    }
    // Born before the run: moved in, or an older file renamed.
    if (id->hasBirth && id->birthNs < startNs_) continue;
    auto it = made_.find(name);
    // A file the worker replaced under the same name is still its own.
    if (it != made_.end() && it->second.dev == id->dev && it->second.ino == id->ino &&
        it->second.hasBirth == id->hasBirth && it->second.birthNs == id->birthNs) {
      continue;
    }
    Entry e{name, id->dev, id->ino, id->hasBirth, id->hasBirth ? id->birthNs : 0, NowMs()};
    made_[name] = e;
    Append(EntryLine(e), problem);
  }
  ::close(dirfd);
}

void MadeEntries::CleanUp(std::string* notice) {
  std::lock_guard<std::mutex> lock(mu_);
  ScanLocked(nullptr);
  std::vector<std::string> notices;

  // The other runs' records: those still locked are runs going on; the
  // others ended (or were killed), and this clean-up takes them over.
  RecordScan scan = ReadRecords(recordFolder_, recordPath_, true);
  std::vector<LiveRun> live;
  for (const FoundRecord& f : scan.found) {
    const Record& r = f.record;
    if (f.live) live.push_back({r.startMs, r.folderDev, r.folderIno, r.folder});
  }

  auto write = [&](const std::string& path, const Record& r) {
    if (r.entries.empty()) {
      if (!path.empty()) ::unlink(path.c_str());
      return;
    }
    // What must stay is left for a later clean-up.
    std::string text = Header(r);
    for (const Entry& e : r.entries) text += EntryLine(e);
    const std::string target = !path.empty()
                                   ? path
                                   : recordFolder_ + "/" + std::to_string(::getpid()) + "-" +
                                         std::to_string(r.startMs) + "-left" + kSuffix;
    ReplaceRecord(target, text);
  };
  auto settle = [&](const std::string& path, const Record& r) {
    Record rest = r;
    std::vector<std::string> unproven;
    rest.entries = RemoveRecorded(r, live, &unproven);
    if (!unproven.empty()) {
      notices.push_back("left in " + r.folder + ": " + NameList(unproven) +
                        " (the file system does not tell when an entry was made, so what a run "
                        "made cannot be told from the user's files)");
    }
    write(path, rest);
  };

  if (active_) {
    Record own;
    own.startMs = startMs_;
    own.startNs = startNs_;
    own.folderDev = folderDev_;
    own.folderIno = folderIno_;
    own.folder = folder_;
    own.keep = keep_;
    std::vector<std::string> names;
    for (const auto& [name, e] : made_) {
      own.entries.push_back(e);
      names.push_back(name);
    }
    if (keep_) {
      // The user's folder: its files are worth more than the models.
      if (!names.empty()) {
        notices.push_back("the models of this run are left in " + folder_ +
                          " (it held other files when the run began, so the clean-up removes "
                          "nothing from it); what appeared in it during the run: " +
                          NameList(names));
      }
      if (!recordPath_.empty()) ::unlink(recordPath_.c_str());
    } else if (!scan.whole) {
      notices.push_back("the models of this run are left in " + folder_ +
                        " for now: the records of the runs in " + recordFolder_ +
                        " cannot all be read, so a run still going on there could lose its work");
      write(recordPath_, own);
    } else {
      settle(recordPath_, own);
    }
  }
  for (FoundRecord& f : scan.found) {
    if (f.fd < 0) continue;
    const Record& r = f.record;
    if (!scan.whole) continue;
    if (r.legacy || r.keep) {
      // Nothing in it can be proven a run's, or it was the user's folder:
      // its entries stay.
      ::unlink(f.path.c_str());
    } else if (CleanableFolder(r.folder, programFolder_) == r.folder) {
      settle(f.path, r);
    }
  }
  scan.Close();
  CloseRecord();
  active_ = false;
  keep_ = false;
  made_.clear();
  recordPath_.clear();
  if (notice != nullptr) {
    notice->clear();
    for (const std::string& n : notices) *notice += (notice->empty() ? "" : "\n") + n;
  }
}

std::vector<std::string> MadeEntries::Made() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> names;
  for (const auto& [name, e] : made_) names.push_back(name);
  return names;
}

bool MadeEntries::KeepsModels() const {
  std::lock_guard<std::mutex> lock(mu_);
  return keep_;
}

}  // namespace desktop
