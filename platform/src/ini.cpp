#include "platform/ini.h"

// GCC 12 at -O2/-O3 reports false -Wrestrict overlaps inside std::string
// assignment and concatenation (a known compiler fault), which breaks the
// Release build under -Werror.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/file_read.h"
#include "platform/paths.h"

namespace platform::ini {
namespace {

// Serialises the read-modify-write of a file within the process.
std::mutex& FileMutex() {
  static std::mutex mu;
  return mu;
}

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One physical line of the file, kept with its own ending.
struct Line {
  std::string text;  // without the ending
  std::string eol;   // "\n", "\r\n" or "" for an unterminated last line
};

// The file as read: its lines, and whether it opened with a UTF-8 byte-order
// mark (editors on Windows write one; it is no part of the first line and is
// written back so that the file stays as its owner keeps it).
struct File {
  bool bom = false;
  std::vector<Line> lines;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Profile files are small; a file past this is not one, and is neither read
// nor rewritten (a rewrite would lose what was not read).
constexpr std::size_t kMaxFile = 1 << 20;

std::string ErrnoText(int error) {
  return std::system_category().message(error);
}

// The whole file, at most kMaxFile octets. A missing file (or a missing
// folder on its way) reads as empty. False, with the reason in *why, when
// the file exists but cannot be read as a profile: a folder, a device, a
// file past the bound, or one the process may not read.
bool ReadAll(const std::string& path, std::string* all, std::string* why) {
  int e = 0;
  switch (ReadRegularFile(path, kMaxFile, all, &e)) {
    case FileRead::kRead: {
      // UTF-16 text (as Windows editors save it) is not read as 8-bit text:
      // its keys would never match, and a write would add 8-bit lines to it.
      const std::string_view head = std::string_view(*all).substr(0, 2);
      if (head == "\xFF\xFE" || head == "\xFE\xFF") {
        *why = "is UTF-16 text (save it as UTF-8)";
        return false;
      }
      if (all->find('\0') != std::string::npos) {
        *why = "holds NUL bytes (UTF-16 text? save it as UTF-8)";
        return false;
      }
      return true;
    }
    case FileRead::kMissing:
      return true;
    case FileRead::kCannotOpen:
      *why = "cannot be opened: " + ErrnoText(e);
      break;
    case FileRead::kFolder:
      *why = "is a folder";
      break;
    case FileRead::kNotRegular:
      *why = "is no regular file";
      break;
    case FileRead::kTooLarge:
      *why = "is larger than 1 MiB";
      break;
    case FileRead::kCannotRead:
      *why = "cannot be read: " + ErrnoText(e);
      break;
  }
  return false;
}

// The lines of the file; false when it exists but cannot be read whole.
bool Load(const std::string& path, File* out) {
  File& file = *out;
  file = File{};
  std::string all;
  std::string why;
  if (!ReadAll(path, &all, &why)) return false;
  std::size_t pos = 0;
  if (std::string_view(all).substr(0, kBom.size()) == kBom) {
    file.bom = true;
    pos = kBom.size();
  }
  std::vector<Line>& lines = file.lines;
  // Lines end in "\n", "\r\n" or a lone "\r" (old Mac editors).
  while (pos < all.size()) {
    const auto nl = all.find_first_of("\r\n", pos);
    Line l;
    if (nl == std::string::npos) {
      l.text = all.substr(pos);
      pos = all.size();
    } else {
      l.text = all.substr(pos, nl - pos);
      if (all[nl] == '\r' && nl + 1 < all.size() && all[nl + 1] == '\n') {
        l.eol = "\r\n";
      } else {
        l.eol = all[nl] == '\r' ? "\r" : "\n";
      }
      pos = nl + l.eol.size();
    }
    lines.push_back(std::move(l));
  }
  return true;
}

// For readers: a file that cannot be read reads as empty.
std::vector<Line> Load(const std::string& path) {
  File file;
  if (!Load(path, &file)) return {};
  return std::move(file.lines);
}

// The file a write goes to: through a symbolic link to its target (a link
// the user keeps, into a synchronised folder say, stays a link).
std::string WriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  const auto target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

bool Save(const std::string& linkOrPath, const File& file) {
  // Written to a sibling first and renamed, so a reader in another process
  // never sees a half-written file; profiles may hold secrets, so the new
  // file keeps the access of the one it replaces.
  const std::string path = WriteTarget(linkOrPath);
  std::string text(file.bom ? kBom : std::string_view());
  for (const auto& l : file.lines) text += l.text + l.eol;
  const int e = paths::ReplaceFileSynced(path, text);
  errno = e;  // the caller may say why
  return e == 0;
}

// Section name of a header line, or nullopt.
std::optional<std::string_view> SectionOf(std::string_view text) {
  const auto t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return Trim(t.substr(1));
  return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view text) {
  const auto t = Trim(text);
  return !t.empty() && t.front() == ';';
}

// Key of an entry line, or nullopt for blank and comment lines and for a
// line without '=' (stray text must not hide a real entry below it).
std::optional<std::string_view> KeyOf(std::string_view text) {
  if (IsComment(text)) return std::nullopt;
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto k = Trim(text.substr(0, eq));
  if (k.empty()) return std::nullopt;
  return k;
}

std::string ValueOf(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return {};
  auto v = Trim(text.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// The text written after '=' for a value. The reader trims a value and takes
// off one pair of matching quotes, so a value with a blank at either end, or
// one that is itself wrapped in matching quotes, is written inside a pair of
// double quotes: it then reads back whole.
std::string Encode(std::string_view value) {
  const bool blankEdge = Trim(value).size() != value.size();
  const bool wrapped = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                       value.back() == value.front();
  if (!blankEdge && !wrapped) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

// [begin, end) of the body of the first section of that name; begin is the
// header line's index. nullopt when the section is missing.
struct Range {
  std::size_t header;
  std::size_t end;
};

std::optional<Range> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto s = SectionOf(lines[i].text);
    if (!s || !EqualNoCase(*s, Trim(section))) continue;
    std::size_t e = i + 1;
    while (e < lines.size() && !SectionOf(lines[e].text)) ++e;
    return Range{i, e};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const Range& r,
                                   std::string_view key) {
  for (std::size_t i = r.header + 1; i < r.end; ++i) {
    const auto k = KeyOf(lines[i].text);
    if (k && EqualNoCase(*k, Trim(key))) return i;
  }
  return std::nullopt;
}

std::string DefaultEol(const std::vector<Line>& lines) {
  for (const auto& l : lines)
    if (!l.eol.empty()) return l.eol;
  return "\n";
}

}  // namespace

std::optional<std::string> Read(const std::string& path, std::string_view section,
                                std::string_view key) {
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    lines = Load(path);
  }
  const auto r = FindSection(lines, section);
  if (!r) return std::nullopt;
  const auto k = FindKey(lines, *r, key);
  if (!k) return std::nullopt;
  return ValueOf(lines[*k].text);
}

std::string GetString(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view defaultValue) {
  auto v = Read(path, section, key);
  return v ? std::move(*v) : std::string(defaultValue);
}

namespace {

// Sets key=value in a loaded file (see WriteString for where it goes).
void SetEntry(File* file, std::string_view sec, std::string_view k, std::string_view value) {
  std::vector<Line>& lines = file->lines;
  const std::string eol = DefaultEol(lines);
  const std::string entry = std::string(k) + "=" + Encode(value);
  auto r = FindSection(lines, sec);
  if (!r) {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    lines.push_back({"[" + std::string(sec) + "]", eol});
    lines.push_back({entry, eol});
    return;
  }
  if (const auto at = FindKey(lines, *r, k)) {
    lines[*at].text = entry;
    return;
  }
  std::size_t insert = r->header + 1;
  for (std::size_t i = r->header + 1; i < r->end; ++i)
    if (!Trim(lines[i].text).empty()) insert = i + 1;
  if (insert > 0 && lines[insert - 1].eol.empty()) lines[insert - 1].eol = eol;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), Line{entry, eol});
}

}  // namespace

bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
  return WriteStrings(path, section, {{key, value}});
}

bool WriteStrings(const std::string& path, std::string_view section,
                  const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
  const auto sec = Trim(section);
  if (sec.empty()) return false;
  for (const auto& [key, value] : entries)
    if (Trim(key).empty()) return false;
  std::lock_guard<std::mutex> lock(FileMutex());
  File file;
  if (!Load(path, &file)) return false;
  for (const auto& [key, value] : entries) SetEntry(&file, sec, Trim(key), value);
  return Save(path, file);
}

bool DeleteKey(const std::string& path, std::string_view section, std::string_view key) {
  std::lock_guard<std::mutex> lock(FileMutex());
  File file;
  if (!Load(path, &file)) return false;
  std::vector<Line>& lines = file.lines;
  const auto r = FindSection(lines, section);
  if (!r) return true;
  const auto at = FindKey(lines, *r, key);
  if (!at) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return Save(path, file);
}

bool DeleteSection(const std::string& path, std::string_view section) {
  std::lock_guard<std::mutex> lock(FileMutex());
  File file;
  if (!Load(path, &file)) return false;
  std::vector<Line>& lines = file.lines;
  const auto r = FindSection(lines, section);
  if (!r) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(r->header),
              lines.begin() + static_cast<std::ptrdiff_t>(r->end));
  return Save(path, file);
}

std::string ReadProblem(const std::string& path) {
  std::string all;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (ReadAll(path, &all, &why)) return {};
  }
  return why;
}

std::vector<std::string> SectionNames(const std::string& path) {
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    lines = Load(path);
  }
  std::vector<std::string> names;
  for (const auto& l : lines) {
    const auto s = SectionOf(l.text);
    if (!s) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || EqualNoCase(n, *s);
    if (!seen) names.emplace_back(*s);
  }
  return names;
}

std::vector<std::string> KeyNames(const std::string& path, std::string_view section) {
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    lines = Load(path);
  }
  std::vector<std::string> keys;
  const auto r = FindSection(lines, section);
  if (!r) return keys;
  for (std::size_t i = r->header + 1; i < r->end; ++i) {
    const auto k = KeyOf(lines[i].text);
    if (!k) continue;
    bool seen = false;
    for (const auto& n : keys) seen = seen || EqualNoCase(n, *k);
    if (!seen) keys.emplace_back(*k);
  }
  return keys;
}

}  // namespace platform::ini
