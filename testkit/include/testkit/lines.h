#pragma once

// Lines of a stream, for the command-line tools that read one message a line.
// A line ends at its newline, whatever it holds: a NUL byte inside it is part
// of the line, so the caller sees it and refuses the line, and the next line
// is never joined on. A read error is not the end of the input: it ends the
// lines and stays for the caller to report. Reading goes through the stream's
// own buffer, so a line typed at a terminal is handed over as it ends.
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace testkit {

class LineReader {
 public:
  explicit LineReader(std::FILE* in) : in_(in) {}
  ~LineReader() { std::free(buf_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its newline; a NUL follows it in memory, so it
  // reads as a C string up to its first NUL. It stays valid until the next
  // call. False at the end of the input and on a read error (Error()). A
  // last line without a newline counts; one cut short by a read error does
  // not.
  bool Next(std::string_view& line) {
    if (error_ != 0) return false;
    errno = 0;
    const ssize_t n = ::getline(&buf_, &cap_, in_);
    if (std::ferror(in_) || (n < 0 && !std::feof(in_))) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    if (n < 0) return false;
    size_t length = static_cast<size_t>(n);
    if (length > 0 && buf_[length - 1] == '\n') buf_[--length] = '\0';
    ++number_;
    line = std::string_view(buf_, length);
    return true;
  }

  // The number of the line Next() gave last, from 1.
  long Number() const { return number_; }
  // The errno of the read error that ended the lines; 0 when none did.
  int Error() const { return error_; }

  static bool HoldsNul(std::string_view line) { return line.find('\0') != std::string_view::npos; }

 private:
  std::FILE* in_;
  char* buf_ = nullptr;
  size_t cap_ = 0;
  long number_ = 0;
  int error_ = 0;
};

}  // namespace testkit
