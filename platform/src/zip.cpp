#include "platform/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

ZipWriter::~ZipWriter() {
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipWriter::Create(const std::string& path, std::string* error) {
  if (archive_ != nullptr) return Fail(error, "an archive is already open");
  int code = 0;
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive_ == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const std::string text = path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return Fail(error, text);
  }
  path_ = path;
  return true;
}

bool ZipWriter::AddFile(const std::string& source, const std::string& nameInArchive,
                        std::string* error) {
  if (archive_ == nullptr) return Fail(error, "no archive is open");
  // Opened now, and held open until Close, so that the archive holds what
  // was there when the file was added; a FIFO or device would block the
  // writer and is refused.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(error, source + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(error, source + ": not a regular file");
  }
  FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return Fail(error, source + ": " + std::strerror(errno));
  }
  zip_source_t* src = zip_source_filep(archive_, f, 0, -1);
  if (src == nullptr) {
    std::fclose(f);
    return Fail(error, source + ": " + zip_strerror(archive_));
  }
  if (zip_file_add(archive_, nameInArchive.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
    const std::string text = nameInArchive + ": " + zip_strerror(archive_);
    zip_source_free(src);  // also closes the file
    return Fail(error, text);
  }
  return true;
}

bool ZipWriter::Close(std::string* error) {
  if (archive_ == nullptr) return Fail(error, "no archive is open");
  const bool empty = zip_get_num_entries(archive_, 0) == 0;
  const std::string path = path_;
  if (zip_close(archive_) != 0) {
    const std::string text = zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    return Fail(error, text);
  }
  archive_ = nullptr;
  // The library writes no file for an archive without entries; a reader
  // still expects one, holding only the end record.
  if (empty && ::access(path.c_str(), F_OK) != 0) {
    static const unsigned char kEmptyZip[22] = {0x50, 0x4b, 0x05, 0x06};
    FILE* f = std::fopen(path.c_str(), "wbe");
    if (f == nullptr) return Fail(error, path + ": " + std::strerror(errno));
    const bool ok = std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, f) == sizeof kEmptyZip;
    if (std::fclose(f) != 0 || !ok) return Fail(error, path + ": write failed");
  }
  return true;
}

}  // namespace platform
