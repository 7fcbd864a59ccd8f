/*
 * Reads a whole regular file into a string, up to a byte limit, and tells by its result why it
 * could not. The path is opened first and the type and size are then checked on the descriptor, so
 * the checks apply to the very file that is read. Except on success the output is left empty; the
 * error number is non-zero only when a system call failed.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* data,
                         int* error) {
  return ReadRegularFileAt(AT_FDCWD, path, maxBytes, data, error, true);
}

FileRead ReadRegularFileAt(int folder, const std::string& name, std::size_t maxBytes,
                           std::string* data, int* error, bool followLinks) {
  data->clear();
  int ignored = 0;
  int& e = error != nullptr ? *error : ignored;
  e = 0;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
  // checked.
  const int fd =
      ::openat(folder, name.c_str(),
               O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    e = errno;
    return e == ENOENT || e == ENOTDIR ? FileRead::kMissing : FileRead::kCannotOpen;
  }
  struct stat st {};
  FileRead result = FileRead::kRead;
  if (::fstat(fd, &st) != 0) {
    e = errno;
    result = FileRead::kCannotRead;
  } else if (S_ISDIR(st.st_mode)) {
    result = FileRead::kFolder;
  } else if (!S_ISREG(st.st_mode)) {
    result = FileRead::kNotRegular;
  } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result = FileRead::kTooLarge;
  } else {
    data->reserve(static_cast<std::size_t>(st.st_size) + 1);
    // Up to one octet past the bound, so that a file grown meanwhile is
    // caught and a small one costs its own size.
    char piece[16384];
    while (data->size() <= maxBytes) {
      // With a limit of 100 at most 101 bytes are read, and the 101st proves the file too large.
      const std::size_t want = std::min(sizeof piece, maxBytes + 1 - data->size());
      const ssize_t n = ::read(fd, piece, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        e = errno;
        result = FileRead::kCannotRead;
        break;
      }
      if (n == 0) break;
      data->append(piece, static_cast<std::size_t>(n));
    }
    if (result == FileRead::kRead && data->size() > maxBytes) result = FileRead::kTooLarge;
  }
  ::close(fd);
  if (result != FileRead::kRead) data->clear();
  return result;
}

}  // namespace platform
