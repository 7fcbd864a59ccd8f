// cfgunpack <container> [<output> | -]
// Unpacks a report-configuration container to a file or standard output. An
// output file is written whole or not at all, beside it and renamed over it,
// so that a failed run keeps an earlier output.
// Exit status: 0 unpacked, 1 refused or not written, 2 a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../src/unpack.h"
#include "cli/output.h"
#include "cli/replace_file.h"
#include "platform/std_streams.h"

namespace {

// No container is larger: its sizes are signed 32-bit.
constexpr std::size_t kLargest = 0x7fffffff;

bool ReadSome(int fd, std::vector<std::uint8_t>* bytes, std::size_t upTo, std::string* why) {
  std::uint8_t chunk[65536];
  while (bytes->size() < upTo) {
    const std::size_t want = std::min(sizeof chunk, upTo - bytes->size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  return true;
}

// Reads the container, refusing folders and anything larger than a
// container before reading it, and anything whose header is no container's
// after its first octets: neither a large file nor an endless device is read
// to its end. On failure `why` says what went wrong.
bool ReadInput(const char* path, std::vector<std::uint8_t>* bytes, std::string* why) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *why = std::string("cannot read: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    *why = "is a folder, not a file";
    return false;
  }
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<std::uint64_t>(st.st_size) > kLargest) {
    ::close(fd);
    *why = "refused: the file is larger than a container can be";
    return false;
  }
  bool ok = false;
  try {
    if (regular) bytes->reserve(static_cast<std::size_t>(st.st_size));
    ok = ReadSome(fd, bytes, cfgunpack::kHeaderSize, why);
    cfgunpack::ReportConfigHeader header;
    if (ok && bytes->size() == cfgunpack::kHeaderSize) {
      const auto status = cfgunpack::ReadHeader(*bytes, header);
      if (status != cfgunpack::UnpackStatus::kOk) {
        // What follows cannot make it a container.
        ::close(fd);
        return true;
      }
    }
    if (ok) ok = ReadSome(fd, bytes, kLargest + 1, why);
    if (ok && bytes->size() > kLargest) {
      *why = "refused: the file is larger than a container can be";
      ok = false;
    }
  } catch (const std::bad_alloc&) {
    *why = "refused: not enough memory to read it";
    ok = false;
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  static const char kUsage[] = "usage: cfgunpack <container> [<output> | -]\n";
  if (help) return cli::PrintUsage(kUsage, "cfgunpack");
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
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
  if (toStdout) {
    errno = 0;
    // A standard output closed at start lies on /dev/null: nothing reaches a reader.
    const bool closed = (platform::ClosedStandardStreams() & 2) != 0;
    const bool wrote = !closed && std::fwrite(out.data.get(), 1, out.size, stdout) == out.size;
    int error = closed ? EBADF : errno;
    if (std::fflush(stdout) != 0 && error == 0) error = errno;
    if (!wrote || std::ferror(stdout)) {
      std::fprintf(stderr, "cfgunpack: standard output: cannot write the result: %s\n",
                   std::strerror(error != 0 ? error : EIO));
      return 1;
    }
    return 0;
  }
  why.clear();
  if (!cli::ReplaceFile(argv[2], out.data.get(), out.size, &why)) {
    std::fprintf(stderr, "cfgunpack: %s: cannot write the result: %s\n", argv[2], why.c_str());
    return 1;
  }
  return 0;
}
