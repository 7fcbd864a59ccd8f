// Exported path helpers. Those that may lengthen the caller's path assume the
// documented minimum capacity.
#include <ctype.h>
#include <string.h>

#include <algorithm>

#include "baselib/text.h"
#include "path_core.h"

namespace {

// Finds and cuts the parts of a path inside the caller's own buffer; the lookups and splits return
// pointers into it, which must not be freed on their own. A colon counts as a separator here, so
// the name in C:x is x. Calls that may lengthen a path pass it on to the baelib functions with the
// capacity from AssumedCapacity.
bool IsSep(char c) {
  return c == ':' || c == '\\' || c == '/';
}

char* LastSep(char* path) {
  char* last = nullptr;
  for (char* p = path; *p; ++p)
    if (IsSep(*p)) last = p;
  return last;
}

// A path longer than BASELIB_PATH_MAX still counts its own bytes and terminator; null gives 0.
size_t AssumedCapacity(const char* path) {
  return path ? std::max<size_t>(BASELIB_PATH_MAX, strlen(path) + 1) : 0;
}

}  // namespace

const char* getdirsep(void) {
  return ":\\/";
}

char* getfext(char* path) {
  if (!path) return nullptr;
  char* sep = LastSep(path);
  // Searching only behind the last separator ignores dots in folder names: a.b/c has no extension.
  char* dot = strrchr(sep ? sep + 1 : path, '.');
  return dot ? dot + 1 : nullptr;
}

char* getfname(char* path) {
  if (!path) return nullptr;
  char* sep = LastSep(path);
  return sep ? sep + 1 : path;
}

// Cuts at the last separator, so C:\a\b.txt becomes C:\a. Without one the result is null and the
// path is unchanged.
char* getpname(char* path) {
  if (!path || !*path) return nullptr;
  char* sep = LastSep(path);
  if (!sep) return nullptr;
  *sep = '\0';
  return path;
}

// Writes terminators into path: D:\a\b.txt gives D:\a, b and txt. A missing folder or extension is
// an empty string, not null.
void splitpname(char** folder, char** name, char** ext, char* path) {
  if (!path) return;
  char* sep = LastSep(path);
  char* n;
  char* f;
  if (sep) {
    *sep = '\0';
    f = path;
    n = sep + 1;
  } else {
    f = path + strlen(path);
    n = path;
  }
  char* dot = strrchr(n, '.');
  char* e;
  if (dot) {
    *dot = '\0';
    e = dot + 1;
  } else {
    e = n + strlen(n);
  }
  if (folder) *folder = f;
  if (name) *name = n;
  if (ext) *ext = e;
}

char* replacefext(char* path, const char* ext) {
  return baselib::ReplaceFext(path, ext, AssumedCapacity(path));
}

char* appenddirsep(char* path) {
  return baselib::AppendDirSep(path, AssumedCapacity(path));
}

// Works on len bytes, not on a terminated string: buf[len] must be writable, and no terminator is
// added. The last slash found sets the kind, so a/b becomes a/b/.
int32_t stordirsep(char* buf, int32_t len) {
  if (!buf || len <= 0) return len;
  if (buf[len - 1] == '\\' || buf[len - 1] == '/') return len;
  char sep = '\\';
  for (int32_t i = 0; i < len; ++i)
    if (buf[i] == '\\' || buf[i] == '/') sep = buf[i];
  buf[len] = sep;
  return len + 1;
}

char* get_compat_path(char* path) {
  if (!path) return nullptr;
  // No step writes more than it has read (//c/ shrinks to c:\), so converting in place cannot
  // overtake the input.
  char* in = path;
  char* out = path;
  if (in[0] == '/' && in[1] == '/' && isalpha(static_cast<unsigned char>(in[2])) && in[3] == '/') {
    *out++ = in[2];
    *out++ = ':';
    *out++ = '\\';
    in += 4;
  }
  while (*in) {
    if (*in == '\\' && (in[1] == ' ' || in[1] == '\\')) {
      *out++ = in[1];
      *out++ = in[1];
      in += 2;
    } else {
      *out++ = *in == '/' ? '\\' : *in;
      ++in;
    }
  }
  *out = '\0';
  return path;
}

char* abspath(const char* base, char* path, int32_t flags) {
  return baselib::AbsPath(base, path, flags, AssumedCapacity(path));
}

char* relpath(const char* base, char* path, int32_t flags) {
  return baselib::RelPath(base, path, flags, AssumedCapacity(path));
}
