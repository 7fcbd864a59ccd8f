#include "maintree/format.h"

#include <cstdio>
#include <string>

namespace maintree_manager {

namespace {

// A "%d" field at `pos` (pos at the '%'): its flags and width, and where it
// ends. False when the text there is not such a field.
struct Field {
  std::string spec;  // "%<flags><width>d"
  size_t end = 0;    // one past the conversion character
};

// Wider fields than this are not names; they stay as written.
constexpr size_t kMaxWidthDigits = 3;

bool ParseField(const std::string& s, size_t pos, Field& field) {
  size_t i = pos + 1;
  std::string spec = "%";
  while (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == ' ' || s[i] == '0' || s[i] == '#'))
    spec += s[i++];
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    spec += s[i++];
    ++digits;
  }
  if (digits > kMaxWidthDigits || i >= s.size() || (s[i] != 'd' && s[i] != 'f')) return false;
  spec += 'd';
  field.spec = spec;
  field.end = i + 1;
  return true;
}

}  // namespace

CString FormatWithKeys(const CString& format, const int* keys, size_t keyCount) {
  const std::string& s = format.str();
  std::string out;
  out.reserve(s.size() + 16);
  size_t used = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '%') {
      out += s[i++];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    Field field;
    if (used < keyCount && ParseField(s, i, field)) {
      char buf[1024];
      // The spec is built here from flags, at most three width digits and
      // 'd', so it takes exactly one int.
      const int n = std::snprintf(buf, sizeof buf, field.spec.c_str(), keys[used++]);
      if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
      i = field.end;
      continue;
    }
    out += s[i++];
  }
  return CString(out);
}

CString FormatWithKeys(const CString& format, const std::deque<int>& keys) {
  int buf[8];
  const size_t n = std::min<size_t>(keys.size(), 8);
  for (size_t i = 0; i < n; ++i) buf[i] = keys[i];
  return FormatWithKeys(format, buf, n);
}

size_t CountKeyFields(const CString& format) {
  const std::string& s = format.str();
  size_t count = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '%') {
      i += 2;
      continue;
    }
    Field field;
    if (ParseField(s, i, field)) {
      ++count;
      i = field.end;
    } else {
      ++i;
    }
  }
  return count;
}

}  // namespace maintree_manager
