/*
 * Builds one line of text per host call and appends it to the journal file. A JournalLine gathers
 * its arguments through chained calls, and its destructor hands the finished line to Append, so a
 * temporary is written at the end of its statement. A mutex keeps lines from threads of this
 * process apart.
 */
#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace hoststub {

namespace {

std::mutex& JournalMutex() {
  static std::mutex mu;
  return mu;
}

void Append(const std::string& line) {
  const char* path = std::getenv("TOVAN_HOST_JOURNAL");
  if (path == nullptr || *path == '\0') return;
  std::lock_guard<std::mutex> lock(JournalMutex());
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  size_t done = 0;
  // write may take only part of the text, so the rest is offered again until all is out or a call
  // fails.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::string QuoteText(const char* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8, do not count as below 0x20 and get
    // escaped.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

JournalLine::JournalLine(std::string_view call) : line_(call) {
  line_ += '(';
}

void JournalLine::Separate() {
  if (!first_) line_ += ", ";
  first_ = false;
}

JournalLine& JournalLine::Text(const char* text) {
  Separate();
  line_ += QuoteText(text);
  return *this;
}

JournalLine& JournalLine::Number(long long value) {
  Separate();
  line_ += std::to_string(value);
  return *this;
}

JournalLine& JournalLine::Real(double value) {
  Separate();
  char text[64];
  // 17 significant digits are enough to read back the same double.
  std::snprintf(text, sizeof text, "%.17g", value);
  line_ += text;
  return *this;
}

void JournalLine::Write() {
  if (written_) return;
  written_ = true;
  Append(line_ + ")");
}

JournalLine::~JournalLine() {
  Write();
}

}  // namespace hoststub
