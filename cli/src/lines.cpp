#include "cli/lines.h"

#include <cerrno>
#include <cstring>

#include "platform/std_streams.h"

namespace cli {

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
  while ((c = getc_unlocked(in_)) != EOF) {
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
