#include "cli/lines.h"

#include <cerrno>
#include <cstring>

#include "platform/startup_pool.h"
#include "platform/std_streams.h"

namespace cli {

void ReadStandardInputInLargeBlocks() {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::setvbuf(stdin, static_cast<char*>(platform::TakeFromStartupPool(kBlock)), _IOFBF, kBlock);
}

bool LineReader::Next(std::string_view& line) {
  if (error_ != 0) return false;
  // A closed standard input was opened onto /dev/null at start, so that no
  // file took its number; reading it must still fail as reading a closed
  // descriptor does.
  if (in_ == stdin && (platform::ClosedStandardStreams() & 1) != 0) {
    error_ = EBADF;
    return false;
  }
  buf_.clear();
  bool any = false, tooLong = false;
  errno = 0;
  int c;
  for (;;) {
#if defined(__GLIBC__)
    // What the stream holds already is searched for the newline and taken
    // whole: one character at a time cost more than decoding a long line.
    // getc_unlocked reads the same two pointers of the stream.
    const char* from = in_->_IO_read_ptr;
    const char* end = in_->_IO_read_end;
    if (from < end) {
      const auto held = static_cast<std::size_t>(end - from);
      const void* nl = std::memchr(from, '\n', held);
      const std::size_t n =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : held;
      any = true;
      if (n > max_ - buf_.size()) {
        // One character past the limit is read, as below.
        in_->_IO_read_ptr += max_ - buf_.size() + 1;
        tooLong = true;
        c = 0;
        break;
      }
      buf_.append(from, n);
      in_->_IO_read_ptr += n + (nl ? 1 : 0);
      if (nl) {
        c = '\n';
        break;
      }
    }
#endif
    // An empty stream buffer is filled here, its first character taken.
    if ((c = getc_unlocked(in_)) == EOF) break;
    any = true;
    if (c == '\n') break;
    if (buf_.size() == max_) {
      tooLong = true;
      break;
    }
    buf_.push_back(static_cast<char>(c));
  }
  if (std::ferror(in_) || (c == EOF && !std::feof(in_))) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (!any) return false;
  ++number_;
  if (tooLong) {
    error_ = EMSGSIZE;
    return false;
  }
  line = std::string_view(buf_.data(), buf_.size());
  return true;
}

void SayTooLong(std::FILE* err, const char* tool, const LineReader& lines) {
  std::fprintf(err, "%s: line %ld: longer than %zu characters\n", tool, lines.Number(),
               lines.MaxLine());
}

void SayHoldsNul(std::FILE* err, const char* tool, long number) {
  std::fprintf(err, "%s: line %ld: NUL byte in the line\n", tool, number);
}

void SayReadError(std::FILE* err, const char* tool, int error) {
  std::fprintf(err, "%s: cannot read standard input: %s\n", tool, std::strerror(error));
}

}  // namespace cli
