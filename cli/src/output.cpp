#include "cli/output.h"

#include <cerrno>
#include <cstring>

#include "platform/std_streams.h"

namespace cli {

namespace {
// The errno of the write that Lost() saw fail first.
int gLostWhy = 0;
}  // namespace

// A closed standard output was opened onto /dev/null at start, where every
// write succeeds; what was written there is lost all the same.
bool ClosedAtStart(std::FILE* out) {
  return out == stdout && (platform::ClosedStandardStreams() & 2) != 0;
}

bool Lost(std::FILE* out) {
  if (ClosedAtStart(out)) {
    if (gLostWhy == 0) gLostWhy = EBADF;
    return true;
  }
  if (std::ferror(out) == 0) return false;
  if (gLostWhy == 0) gLostWhy = errno;
  return true;
}

bool Flushed(std::FILE* out, const char* tool, std::FILE* err, const char* name) {
  errno = 0;
  const bool closed = ClosedAtStart(out);
  if (std::fflush(out) == 0 && !std::ferror(out) && !closed) return true;
  int why = closed ? EBADF : errno;
  if (why == 0) {
    // The write that failed came earlier; trying what is left again tells
    // why, else the reason is unknown.
    std::fflush(out);
    why = errno != 0 ? errno : gLostWhy != 0 ? gLostWhy : EIO;
  }
  std::fprintf(err, "%s: cannot write %s: %s\n", tool, name, std::strerror(why));
  return false;
}

int PrintUsage(const char* text, const char* tool) {
  std::fputs(text, stdout);
  return Flushed(stdout, tool) ? 0 : 1;
}

}  // namespace cli
