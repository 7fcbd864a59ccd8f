#include "cli/lines.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/startup_pool.h"
#include "platform/std_streams.h"

namespace cli {

#if defined(__GLIBC__)
namespace {

// The first newline in [p, end), or end when there is none; *nul is set when
// a NUL byte comes before it. One pass over the line instead of a search for
// each: a batch tool's lines are a few dozen octets, where each library call
// costs about as much as the search itself.
const char* LineEnd(const char* p, const char* end, bool* nul) {
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto atNewline = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
    const auto atNul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (atNewline != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(atNewline));
      if ((atNul & ((1u << first) - 1)) != 0) *nul = true;
      return p + first;
    }
    if (atNul != 0) *nul = true;
  }
#endif
  for (; p != end; ++p) {
    if (*p == '\n') return p;
    if (*p == '\0') *nul = true;
  }
  return end;
}

}  // namespace
#endif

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
  heldNul_ = false;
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
      const char* const stop = LineEnd(from, end, &heldNul_);
      const bool nl = stop != end;
      const auto n = static_cast<std::size_t>(stop - from);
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
    if (c == '\0') heldNul_ = true;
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

std::string TooLongText(const LineReader& lines) {
  return "longer than " + std::to_string(lines.MaxLine()) + " characters";
}

void SayTooLong(std::FILE* err, const char* tool, const LineReader& lines) {
  std::fprintf(err, "%s: line %ld: %s\n", tool, lines.Number(), TooLongText(lines).c_str());
}

void SayHoldsNul(std::FILE* err, const char* tool, long number) {
  std::fprintf(err, "%s: line %ld: %s\n", tool, number, kHoldsNul);
}

void SayReadError(std::FILE* err, const char* tool, int error) {
  std::fprintf(err, "%s: cannot read standard input: %s\n", tool, std::strerror(error));
}

}  // namespace cli
