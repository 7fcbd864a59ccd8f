#include "server/app/work_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"

namespace server {
namespace {

enum class Flock { kTaken, kBusy, kCannot };

Flock TryFlock(int fd, int* error) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    *error = errno;
    return errno == EWOULDBLOCK ? Flock::kBusy : Flock::kCannot;
  }
  return Flock::kTaken;
}

bool NoWriteAccess(int e) {
  return e == EACCES || e == EPERM || e == EROFS;
}

// The folder a path leads to, said beside the path when they differ (a
// link on the way), so that a refusal names the folder that is shared.
std::string AlsoKnownAs(const std::string& path) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(path, ec);
  if (ec || real == std::filesystem::path(path)) return {};
  return " (" + real.string() + ")";
}

// Said where the user mends a refusal by starting the server elsewhere.
constexpr const char* kWhereToRun =
    ". The server keeps its files in the folder it is started in: start it (or "
    "TovanServerLauncher) in a folder of your own";

}  // namespace

WorkFolderLock::Result WorkFolderLock::Take(const std::string& work, std::string* why) {
  Release();
  auto end = [&](Result result, const std::string& text) {
    Release();
    *why = text;
    return result;
  };
  const std::string lockFailed = "cannot take the lock of the working folder " + work + ": ";
  const int dir = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (dir < 0) return end(Result::kFailed, lockFailed + std::strerror(errno));
  m_fds.push_back(dir);
  int folderError = 0;
  const Flock onFolder = TryFlock(dir, &folderError);
  if (onFolder == Flock::kBusy) {
    return end(Result::kBusy, "another report server works in the working folder " + work +
                                  AlsoKnownAs(work) + ": not starting another");
  }

  const std::string settingsPath = platform::paths::Join(work, "Settings");
  if (::mkdirat(dir, "Settings", 0755) != 0 && errno != EEXIST) {
    const int e = errno;
    return end(Result::kFailed, "cannot make the settings folder " + settingsPath + ": " +
                                    std::strerror(e) + (NoWriteAccess(e) ? kWhereToRun : ""));
  }
  // Followed when a link: two working folders sharing one Settings share
  // what the server keeps there.
  const int settings = ::openat(dir, "Settings", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (settings < 0) {
    return end(Result::kFailed,
               "cannot open the settings folder " + settingsPath + ": " + std::strerror(errno));
  }
  m_fds.push_back(settings);
  int settingsError = 0;
  const Flock onSettings = TryFlock(settings, &settingsError);
  if (onSettings == Flock::kBusy) {
    return end(Result::kBusy, "another report server uses the settings folder " + settingsPath +
                                  AlsoKnownAs(settingsPath) + ": not starting another");
  }
  const bool folderHeld = onFolder == Flock::kTaken || onSettings == Flock::kTaken;

  // The lock file: never through a link, never other than a regular file.
  // Read-only where Settings cannot be written (flock needs no write access).
  const std::string filePath = platform::paths::Join(work, kLockFileName);
  int fileError = 0;
  int file =
      ::openat(settings, "Server.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (file < 0) {
    fileError = errno;
    if (NoWriteAccess(fileError)) {
      file = ::openat(settings, "Server.lock", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
      // A missing file is held by nobody: the reason to say is the one it
      // could not be made for.
      if (file < 0 && errno != ENOENT) fileError = errno;
    }
  }
  if (file < 0) {
    if (fileError == ELOOP) {
      return end(Result::kFailed, lockFailed + filePath + " is a link");
    }
    if (folderHeld) return Result::kTaken;
    return end(Result::kFailed, lockFailed + std::strerror(folderError) + "; " + filePath + ": " +
                                    std::strerror(fileError) +
                                    (NoWriteAccess(fileError) ? kWhereToRun : ""));
  }
  m_fds.push_back(file);
  struct stat st {};
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    return end(Result::kFailed, lockFailed + filePath + " is not a regular file");
  }
  switch (TryFlock(file, &fileError)) {
    case Flock::kTaken:
      return Result::kTaken;
    case Flock::kBusy:
      // The folders are free here: the file is held by a server that takes
      // it alone (an earlier version), or by one on another machine over a
      // network mount, where a folder's flock holds only on its own machine
      // and the file's goes through the mount's lock service.
      return end(Result::kBusy, "another report server holds " + filePath + AlsoKnownAs(filePath) +
                                    " (a server of an earlier version, or one on another machine "
                                    "over a network mount): not starting another");
    case Flock::kCannot:
      break;
  }
  if (folderHeld) {
    ::close(m_fds.back());
    m_fds.pop_back();
    return Result::kTaken;
  }
  // A file system without locks: whether another server works here cannot
  // be told.
  return end(Result::kFailed, lockFailed + std::strerror(folderError) + "; " + filePath + ": " +
                                  std::strerror(fileError));
}

std::string WorkFolderProblem(const std::string& work) {
  const std::string temp = platform::paths::Join(work, "TEMP");
  struct stat st {};
  const bool hasTemp = ::stat(temp.c_str(), &st) == 0;
  const std::string& folder = hasTemp ? temp : work;
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  const int e = errno;
  return std::string("cannot ") + (hasTemp ? "write " : "make ") + "the folder of the log copies " +
         temp + ": " + std::strerror(e) + (NoWriteAccess(e) ? kWhereToRun : "");
}

void WorkFolderLock::Release() {
  for (const int fd : m_fds) ::close(fd);
  m_fds.clear();
}

}  // namespace server
