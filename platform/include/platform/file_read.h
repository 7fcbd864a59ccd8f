#pragma once

#include <cstddef>
#include <string>

namespace platform {

// What ReadRegularFile made of a path.
enum class FileRead {
  kRead,        // the whole file is in `data`
  kMissing,     // no such file (or a folder on its way is missing)
  kCannotOpen,  // it exists but cannot be opened (errno in `error`)
  kFolder,
  kNotRegular,  // a device, a pipe, a socket
  kTooLarge,    // more than `maxBytes`
  kCannotRead,  // a read failed (errno in `error`)
};

// Reads the whole of a regular file of at most `maxBytes` into `data`
// (emptied on every outcome but kRead). Settings and option files are read
// through it: opening does not block, so a named pipe in a file's place is
// refused rather than waited on, and nothing is read from what is no regular
// file. A file that grows past the bound while it is read is still refused.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* data,
                         int* error = nullptr);

// The same for `name` in the open folder `folder` (AT_FDCWD: the current
// one). Without `followLinks`, a symbolic link in the file's place is not
// opened: kCannotOpen with ELOOP.
FileRead ReadRegularFileAt(int folder, const std::string& name, std::size_t maxBytes,
                           std::string* data, int* error, bool followLinks);

}  // namespace platform
