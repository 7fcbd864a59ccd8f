#pragma once

#include <string>

struct zip;

namespace platform {

// Writes a new zip archive: Create, AddFile once per file, Close. The archive
// appears at its path only when Close succeeds (it is written beside it and
// renamed); an archive that is destroyed without Close is discarded.
class ZipWriter {
 public:
  ZipWriter() = default;
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts a new archive at `path`, replacing one that is there on Close.
  bool Create(const std::string& path, std::string* error = nullptr);

  // Adds the regular file `source` under `nameInArchive`, compressed with
  // the library's default method. The file is opened at once, so a file
  // that is missing or unreadable fails here and leaves the archive as it
  // was. A name already in the archive is refused.
  bool AddFile(const std::string& source, const std::string& nameInArchive,
               std::string* error = nullptr);

  // Writes the archive out.
  bool Close(std::string* error = nullptr);

 private:
  ::zip* archive_ = nullptr;
  std::string path_;
};

}  // namespace platform
