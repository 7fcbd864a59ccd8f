/*
 * Lets one holder at a time own a name, through an exclusive flock on a lock file in the runtime
 * folder. The lock is tried without waiting and lasts while the returned object keeps the
 * descriptor open; the file itself stays behind.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

// The name becomes part of a path: with no slash allowed, it cannot lead out of the folder.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

SingleInstance::~SingleInstance() {
  ::close(fd_);
}

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const std::string& name,
                                                        std::string* error) {
  if (error) error->clear();
  if (!ValidName(name)) {
    if (error) *error = "bad instance name";
    return nullptr;
  }
  const std::string folder = RuntimeFolder(error);
  if (folder.empty()) return nullptr;
  const std::string path = folder + "/" + name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // When the lock is already held, the error stays empty, which tells this case from a real
    // failure.
    if (errno != EWOULDBLOCK && error) *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
}

}  // namespace platform
