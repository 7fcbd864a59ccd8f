// Path arithmetic for Windows forms (D:\a\b) and Linux forms (/a/b).
#include "path_core.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace baselib {
namespace {

// Computes joined, relative and changed paths for callers that state how many bytes their buffer
// holds. AbsPath and RelPath build the result in a std::string and pass it to Deliver, which
// copies it over path or, with flag 4, into new memory that the caller frees. Paths that need no
// conversion go through Unchanged, which follows the same flag, so the flag alone decides who owns
// the result.
bool IsSlash(char c) {
  return c == '\\' || c == '/';
}
bool IsSep(char c) {
  return c == ':' || IsSlash(c);
}

// The last '\' or '/' of s, or `fallback`.
char SlashKind(const char* s, char fallback) {
  const char* p = nullptr;
  for (const char* q = s; *q; ++q)
    if (IsSlash(*q)) p = q;
  return p ? *p : fallback;
}

// With flag 4, cap is ignored and path stays untouched. Without it, the size is checked before the
// copy, so a result that is too long leaves path as it was.
char* Deliver(const std::string& r, char* path, int32_t flags, size_t cap) {
  if (flags & 4) {
    char* out = static_cast<char*>(malloc(r.size() + 1));
    if (out) memcpy(out, r.c_str(), r.size() + 1);
    return out;
  }
  if (r.size() + 1 > cap) return nullptr;
  memcpy(path, r.c_str(), r.size() + 1);
  return path;
}

char* Unchanged(char* path, int32_t flags) {
  if (!path) return nullptr;
  return (flags & 4) ? strdup(path) : path;
}

}  // namespace

// A drive needs its slash: C:\a is absolute, C:a and \a are not. The tests run left to right and
// stop early, so a short string is not read past its terminator.
bool IsAbsolutePath(const char* p) {
  if (!p) return false;
  if (p[0] == '/') return true;
  return isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSlash(p[2]);
}

// The last component of base is dropped before joining: base D:\a\b\c.txt with ..\x.txt gives
// D:\a\x.txt.
char* AbsPath(const char* base, char* path, int32_t flags, size_t cap) {
  if (!path || IsAbsolutePath(path) || !base) return Unchanged(path, flags);
  try {
    const char* rest = path;
    int ups = 0;
    while (rest[0] == '.' && rest[1] == '.' && IsSlash(rest[2])) {
      rest += 3;
      ++ups;
    }
    std::string dir(base);
    const size_t last = dir.find_last_of("\\/");
    if (last == std::string::npos) return Unchanged(path, flags);
    const char sep = dir[last];
    dir.resize(last);
    // Never climb above the root or the drive.
    for (; ups > 0; --ups) {
      const size_t k = dir.find_last_of("\\/");
      // Steps up that are left over are dropped, since rest already stands behind them.
      if (k == std::string::npos) break;
      dir.resize(k);
    }
    return Deliver(dir + sep + rest, path, flags, cap);
  } catch (...) {
    return nullptr;
  }
}

char* RelPath(const char* base, char* path, int32_t flags, size_t cap) {
  if (!path || !IsAbsolutePath(path) || !base) return Unchanged(path, flags);
  try {
    // Linux names differ by case; drive paths do not.
    const bool exact = path[0] == '/';
    size_t common = 0;
    for (size_t i = 0; base[i] && path[i]; ++i) {
      const char a = base[i], b = path[i];
      const bool same = a == b || (IsSlash(a) && IsSlash(b)) ||
                        (!exact && tolower(static_cast<unsigned char>(a)) ==
                                       tolower(static_cast<unsigned char>(b)));
      if (!same) break;
      // Only whole components count as common: /ab/c and /abc/d share just the leading slash.
      if (IsSep(a)) common = i + 1;
    }
    // Paths on two different drives have no relative form.
    if (common == 0) return Unchanged(path, flags);
    const char sep = SlashKind(path, '\\');
    std::string r;
    // One step up for each folder left in base: from D:\a\b\c.txt to D:\a\x\y.txt the common part
    // is D:\a\, one slash remains, and the result is ..\x\y.txt.
    for (const char* q = base + common; *q; ++q)
      if (IsSlash(*q)) {
        r += "..";
        r += sep;
      }
    r += path + common;
    return Deliver(r, path, flags, cap);
  } catch (...) {
    return nullptr;
  }
}

char* ReplaceFext(char* path, const char* ext, size_t cap) {
  if (!path) return nullptr;
  const size_t len = strlen(path);
  size_t nameStart = 0;
  for (size_t i = 0; i < len; ++i)
    if (IsSep(path[i])) nameStart = i + 1;
  const char* dot = strrchr(path + nameStart, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - path) : len;
  if (!ext) {
    path[stem] = '\0';
    return path;
  }
  const size_t elen = strlen(ext);
  // For a/b.txt and md this needs 3 + 1 + 2 + 1 = 7 bytes.
  if (stem + 1 + elen + 1 > cap) return nullptr;
  path[stem] = '.';
  // memmove also copes with an ext that points into path's old extension.
  memmove(path + stem + 1, ext, elen + 1);
  return path;
}

char* AppendDirSep(char* path, size_t cap) {
  if (!path) return nullptr;
  const size_t len = strlen(path);
  if (len == 0 || IsSlash(path[len - 1])) return path;
  if (len + 2 > cap) return nullptr;
  const char sep = SlashKind(path, '\\');
  path[len] = sep;
  path[len + 1] = '\0';
  return path;
}

}  // namespace baselib
