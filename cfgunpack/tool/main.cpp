// cfgunpack <container> [<output> | -]
// Unpacks a report-configuration container to a file or standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../src/unpack.h"
#include "platform/std_streams.h"

namespace {

// No container is larger: its sizes are signed 32-bit.
constexpr std::size_t kLargest = 0x7fffffff;

// Reads the whole file, refusing folders and anything larger than a
// container; on failure `why` says what went wrong.
bool ReadInput(const char* path, std::vector<std::uint8_t>* bytes, std::string* why) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *why = "is a folder, not a file";
    return false;
  }
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<std::size_t>(n) > kLargest) {
      *why = "refused: the file is larger than a container can be";
      ::close(fd);
      return false;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help || argc < 2 || argc > 3) {
    std::fprintf(help ? stdout : stderr, "usage: cfgunpack <container> [<output> | -]\n");
    return help ? 0 : 2;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!ReadInput(argv[1], &bytes, &why)) {
    std::fprintf(stderr, "cfgunpack: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  if (bytes.empty()) {
    std::fprintf(stderr, "cfgunpack: %s: refused: the file is empty\n", argv[1]);
    return 1;
  }
  cfgunpack::Buffer out;
  const auto status = cfgunpack::UnpackReportConfig(bytes, out);
  if (status != cfgunpack::UnpackStatus::kOk) {
    if (status == cfgunpack::UnpackStatus::kZlibError) {
      std::fprintf(stderr, "cfgunpack: %s: refused: %s (zlib code %d)\n", argv[1],
                   cfgunpack::StatusText(status), cfgunpack::LastZlibCode());
    } else {
      std::fprintf(stderr, "cfgunpack: %s: refused: %s\n", argv[1], cfgunpack::StatusText(status));
    }
    return 1;
  }
  const bool toStdout = argc == 2 || std::strcmp(argv[2], "-") == 0;
  const char* outName = toStdout ? "standard output" : argv[2];
  std::FILE* f = toStdout ? stdout : std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "cfgunpack: %s: cannot write the result: %s\n", outName,
                 std::strerror(errno));
    return 1;
  }
  const bool ok = std::fwrite(out.data.get(), 1, out.size, f) == out.size;
  const int writeErrno = errno;
  const bool closed = toStdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (!ok || !closed) {
    std::fprintf(stderr, "cfgunpack: %s: cannot write the result: %s\n", outName,
                 std::strerror(ok ? errno : writeErrno));
    // A part of the result must not pass for all of it.
    struct stat st {};
    if (!toStdout && ::stat(argv[2], &st) == 0 && S_ISREG(st.st_mode)) std::remove(argv[2]);
    return 1;
  }
  return 0;
}
