#include "profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

namespace logferry {
namespace {

constexpr size_t kMaxFile = 1 << 20;

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameWord(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct Line {
  size_t begin, end;  // without the newline
};

std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back({pos, nl});
    pos = nl + 1;
  }
  return lines;
}

// Section name of a "[name]" line, or empty.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string t = Trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
    return Trim(t.substr(1, t.find(']') - 1));
  }
  return std::nullopt;
}

}  // namespace

bool Profile::Load(const std::string& path) {
  text_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::vector<char> buf(kMaxFile);
  in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
  text_.assign(buf.data(), static_cast<size_t>(in.gcount()));
  return !in.bad();
}

bool Profile::Save(const std::string& path) const {
  // The upload ini holds a password: the rewritten file keeps the access of
  // the one it replaces (0600 from the server), never the umask's default.
  struct stat st {};
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, mode);
  bool ok = true;
  for (size_t done = 0; done < text_.size();) {
    const ssize_t n = ::write(fd, text_.data() + done, text_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

std::optional<std::string> Profile::Get(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (const auto& l : Lines(text_)) {
    const std::string line = text_.substr(l.begin, l.end - l.begin);
    if (const auto s = SectionOf(line)) {
      inSection = SameWord(*s, section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameWord(Trim(line.substr(0, eq)), key)) return Trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

void Profile::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string eol = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string entry = key + "=" + value;
  bool inSection = false;
  bool found = false;
  size_t insertAt = 0;  // after the last non-blank line of the section
  for (const auto& l : Lines(text_)) {
    const std::string line = text_.substr(l.begin, l.end - l.begin);
    if (const auto s = SectionOf(line)) {
      if (found && inSection) break;
      inSection = SameWord(*s, section);
      if (inSection && !found) {
        found = true;
        insertAt = std::min(l.end + 1, text_.size());
      }
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameWord(Trim(line.substr(0, eq)), key)) {
      const bool cr = !line.empty() && line.back() == '\r';
      text_.replace(l.begin, l.end - l.begin, entry + (cr ? "\r" : ""));
      return;
    }
    if (!Trim(line).empty()) insertAt = std::min(l.end + 1, text_.size());
  }
  if (!text_.empty() && text_.back() != '\n') {
    if (!found || insertAt == text_.size()) {
      text_ += eol;
      insertAt = text_.size();
    }
  }
  if (!found) {
    text_ += "[" + section + "]" + eol + entry + eol;
    return;
  }
  text_.insert(insertAt, entry + eol);
}

}  // namespace logferry
