#include "cli/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// Writes all of it; the errno of a failure, else 0.
int WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool Fail(int error, std::string* why) {
  if (why != nullptr) *why = std::strerror(error);
  return false;
}

// A device or a pipe takes what is written as it comes: there is nothing to
// put beside it.
bool WriteInPlace(const std::string& path, const void* data, std::size_t size, std::string* why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Fail(errno, why);
  int error = WriteAll(fd, data, size);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 || Fail(error, why);
}

// The renamed file's entry is on the disk only once its folder is.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* why) {
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  std::string target = path;
  if (exists && S_ISLNK(st.st_mode)) {
    // The link is the user's and stays; what it names is replaced, beside
    // itself, as it would be if named directly. A link that names nothing
    // (or loops) is refused as opening it would be.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return Fail(errno, why);
    target = real;
    std::free(real);
    exists = ::stat(target.c_str(), &st) == 0;
    if (!exists) return Fail(errno, why);
  }
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, data, size, why);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(errno, why);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  if (error == 0) error = WriteAll(fd, data, size);
  // On the disk before it takes the old file's place: a crash leaves the
  // old file or the whole new one.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) {
    SyncFolderOf(target);
    return true;
  }
  ::unlink(temp.c_str());  // made by mkstemp above: ours alone
  return Fail(error, why);
}

}  // namespace cli
