// New record sets are built under this run's own names and put in place whole.
#include "inplace.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/paths.h"
#include "rowset/rowset.h"

namespace rstool {
namespace {

using platform::paths::MoveNoReplace;

// Names of a run's files: the name asked for, this mark, the run's process
// id, ".tmp" (the side file's name puts "_" before that).
constexpr char kMark[] = ".rstool-";

std::string SideOf(const std::string& path) {
  char* name = rsvbAllocDefaultFileName(path.c_str());
  if (!name) return path + "_";  // out of memory: a name nothing is built under
  std::string out = name;
  free(name);
  return out;
}

std::string TempFor(const std::string& dest, long pid) {
  return dest + kMark + std::to_string(pid) + ".tmp";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A run's leftover is a regular file under the run's name; a link is never
// one (what it points at is no run's), and is left alone and named.
bool Ours(const std::string& dest, const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode))
    fprintf(stderr, "rstool: %s: left %s alone: a link, not a file a run left\n", dest.c_str(),
            path.c_str());
  return S_ISREG(st.st_mode);
}

// The same regular file under both names (a run links its side file into
// place); links are not followed.
bool SameRegularFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
         S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A run that may still be building. This process's own id stands for a run
// that is gone: its files are made after the sweep.
bool Running(long pid) {
  if (pid == static_cast<long>(getpid())) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void Remove(const std::string& dest, const std::string& path) {
  if (unlink(path.c_str()) == 0)
    fprintf(stderr, "rstool: %s: removed %s, left by a run that did not finish\n", dest.c_str(),
            path.c_str());
}

}  // namespace

Building BuildingFor(const std::string& dest) {
  Building b;
  b.dest = dest;
  b.destSide = SideOf(dest);
  b.temp = TempFor(dest, static_cast<long>(getpid()));
  b.tempSide = SideOf(b.temp);
  return b;
}

void RemoveLeftovers(const std::string& dest) {
  const size_t slash = dest.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : dest.substr(0, slash + 1);
  const std::string prefix = dest.substr(slash == std::string::npos ? 0 : slash + 1) + kMark;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::set<long> runs;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t i = prefix.size();
    long pid = 0;
    while (i < name.size() && i - prefix.size() < 10 &&
           isdigit(static_cast<unsigned char>(name[i])))
      pid = pid * 10 + (name[i++] - '0');
    const std::string rest = name.substr(i);
    if (pid > 0 && pid <= INT32_MAX && (rest == ".tmp" || rest == "_.tmp")) runs.insert(pid);
  }
  closedir(d);
  const std::string destSide = SideOf(dest);
  for (const long pid : runs) {
    if (Running(pid)) continue;
    const std::string temp = TempFor(dest, pid), tempSide = SideOf(temp);
    const bool tempOurs = Ours(dest, temp), tempSideOurs = Ours(dest, tempSide);
    // Stopped between putting its side file in place and its record set:
    // that side file is the run's, unless a record set took the name since.
    if (tempOurs && tempSideOurs && !Exists(dest) && SameRegularFile(tempSide, destSide))
      Remove(dest, destSide);
    if (tempOurs) Remove(dest, temp);
    if (tempSideOurs) Remove(dest, tempSide);
  }
}

int PutInPlace(Building& b, std::string* taken) {
  // Linked rather than moved, the side file keeps its building name until the
  // record set is in place: a run stopped in between is known by it.
  bool linked = false, moved = false;
  if (Exists(b.tempSide)) {
    if (link(b.tempSide.c_str(), b.destSide.c_str()) == 0) {
      linked = true;
    } else if (errno == EEXIST) {
      *taken = b.destSide;
      return EEXIST;
    } else if (const int e = MoveNoReplace(b.tempSide, b.destSide)) {
      if (e == EEXIST) *taken = b.destSide;
      return e;
    } else {
      moved = true;
    }
  }
  if (const int e = MoveNoReplace(b.temp, b.dest)) {
    if (linked) unlink(b.destSide.c_str());
    if (moved) MoveNoReplace(b.destSide, b.tempSide);
    if (e == EEXIST) *taken = b.dest;
    return e;
  }
  if (linked) unlink(b.tempSide.c_str());
  b.sidePlaced = linked || moved;
  return 0;
}

void Discard(const Building& b, bool placed) {
  unlink(b.temp.c_str());
  unlink(b.tempSide.c_str());
  if (placed) {
    unlink(b.dest.c_str());
    if (b.sidePlaced) unlink(b.destSide.c_str());
  }
}

}  // namespace rstool
