#include "xml_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hoststub/common.h"

namespace hoststub {

namespace {

thread_local std::string t_lastError;

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool LoadXmlFile(pugi::xml_document& doc, const char* path, unsigned parseOptions,
                 std::string* error) {
  if (path == nullptr || *path == '\0') return Fail(error, "no file named");
  const std::string name = path;
  // Not blocking: opening a pipe with no writer must not hang; what is not
  // a regular file is refused below before any read.
  Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return Fail(error, name + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(error, name + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail(error, name + ": is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return Fail(error, name + ": is not a regular file");
  if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) > kMaxXmlFileBytes) {
    return Fail(error, name + ": is larger than " + std::to_string(kMaxXmlFileBytes) + " bytes");
  }
  // Read to the end, but never past the limit: the file may grow meanwhile.
  std::vector<char> data(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      if (data.size() > kMaxXmlFileBytes) {
        return Fail(error,
                    name + ": is larger than " + std::to_string(kMaxXmlFileBytes) + " bytes");
      }
      data.resize(std::min<size_t>(data.size() * 2, kMaxXmlFileBytes + 1));
    }
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(error, name + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used == 0) return Fail(error, name + ": is empty");
  const pugi::xml_parse_result result = doc.load_buffer(data.data(), used, parseOptions);
  if (!result) {
    return Fail(error, name + ": is not valid XML (" + result.description() + " at byte " +
                           std::to_string(result.offset) + ")");
  }
  return true;
}

void SetLastXmlError(std::string error) {
  t_lastError = std::move(error);
}

}  // namespace hoststub

CString xmlLastError() {
  return CString(hoststub::t_lastError);
}
