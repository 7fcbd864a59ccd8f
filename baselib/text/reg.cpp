// Settings files, folder chains and the folder walk.
#include "baselib/reg.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <array>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "baselib/ds.h"
#include "baselib/reader.h"
#include "io_internal.h"

namespace {

// Both separators name folders; the file system knows only '/'.
void AppendPath(std::string& out, const char* part) {
  if (!part) return;
  for (const char* p = part; *p; ++p) out.push_back(*p == '\\' ? '/' : *p);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the missing folders of `path` (with 0x1000 its last component is a
// file name). The number created; -8 a folder appeared meanwhile; -7 failure.
int32_t MakeFolderChain(std::string path, int32_t flags) {
  if (flags & 0x1000) {
    const auto cut = path.find_last_of('/');
    path.resize(cut == std::string::npos ? 0 : cut);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return 0;
  std::vector<std::string> missing;
  std::string cur = path;
  while (!cur.empty() && !IsFolder(cur)) {
    struct stat st;
    if (stat(cur.c_str(), &st) == 0) return -7;  // a file stands in the way
    missing.push_back(cur);
    auto cut = cur.find_last_of('/');
    if (cut == std::string::npos) break;
    while (cut > 0 && cur[cut - 1] == '/') --cut;
    cur.resize(cut);
  }
  int32_t made = 0;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0) return errno == EEXIST ? -8 : -7;
    ++made;
  }
  return made;
}

bool SettingsFolder(const char* folder, std::string& out) {
  if (folder) {
    AppendPath(out, folder);
    return true;
  }
  lock_resource();
  const char* base = getlocksym("UI_BASE_PATH");
  if (base) AppendPath(out, base);
  unlock_resource();
  if (!base) return false;
  out += "/reg";
  return true;
}

// The path of a value's file, its folder chain made; false when there is
// no settings folder or the chain cannot be made.
bool ValuePath(const char* folder, const char* key, const char* name, std::string& path) {
  if (!SettingsFolder(folder, path)) return false;
  AppendPath(path, key);
  const int32_t made = MakeFolderChain(path, 0);
  if (made < 0 && made != -8) return false;
  AppendPath(path, name);
  return true;
}

int32_t OpenReg(iodesc* d, const char* folder, const char* key, const char* name, int32_t mode) {
  if (!d || !name) return 0;
  std::string path;
  if (!ValuePath(folder, key, name, path)) return 0;
  d->read = read_file;
  d->write = write_file;
  d->seek = seek_file;
  // A value is a regular file's contents: a pipe put in its place would hold
  // the caller up, a device would be read as a value.
  if (baselib::OpenRegularFile(d, path.c_str(), mode) != 0) return 0;
  if (!alloc_iobuf(d, 512)) {
    close_file(d);
    return 0;
  }
  return 1;
}

// The first blank-delimited token of a text value.
bool FirstToken(iodesc* d, char (&tok)[256]) {
  text_source src;
  iout_init_text_io(d, &src, nullptr);
  const int32_t r = read_text(&src, nullptr, tok, sizeof tok, 0, nullptr);
  return r >= 0 && tok[0] != '\0';
}

// A printf format that takes exactly one double and nothing else.
bool OneDoubleFormat(const char* f) {
  int32_t conversions = 0;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'l') ++p;
    if (!*p || !strchr("aAeEfFgG", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

int32_t open_reg(iodesc* d, const char* folder, const char* key, const char* name, int32_t mode) {
  try {
    return OpenReg(d, folder, key, name, mode);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t close_reg(iodesc* d) {
  if (!d) return -1;
  const int32_t flushed = free_iobuf(d);
  const int32_t r = close_file(d);
  return flushed ? r : -1;
}

int32_t reg_read_int(const char* folder, const char* key, const char* name, int32_t def,
                     int32_t binary) {
  iodesc d{};
  if (!open_reg(&d, folder, key, name, IO_MODE_READ)) return def;
  int32_t value = def;
  if (binary) {
    int32_t v;
    if (io_read(&d, &v, 1, IO_U32BE) == 1) value = v;
  } else {
    char tok[256];
    if (FirstToken(&d, tok)) {
      char* end = nullptr;
      errno = 0;
      const long v = strtol(tok, &end, 10);
      if (end != tok && errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
        value = static_cast<int32_t>(v);
    }
  }
  close_reg(&d);
  return value;
}

double reg_read_double(const char* folder, const char* key, const char* name, double def,
                       int32_t binary) {
  iodesc d{};
  if (!open_reg(&d, folder, key, name, IO_MODE_READ)) return def;
  double value = def;
  if (binary) {
    uint64_t raw;
    if (io_read(&d, &raw, 1, IO_U64BE) == 1) memcpy(&value, &raw, sizeof value);
  } else {
    char tok[256];
    if (FirstToken(&d, tok)) {
      char* end = nullptr;
      const double v = strtod(tok, &end);
      if (end != tok) value = v;
    }
  }
  close_reg(&d);
  return value;
}

int32_t reg_read_string(const char* folder, const char* key, const char* name, char* buf,
                        const char* def, int32_t size) {
  iodesc d{};
  if (open_reg(&d, folder, key, name, IO_MODE_READ)) {
    text_source src;
    iout_init_text_io(&d, &src, nullptr);
    const int32_t r = read_text(&src, "\n", buf, size, 0, nullptr);
    close_reg(&d);
    return r;
  }
  const char* text = def ? def : "";
  const size_t len = strlen(text);
  if (!buf || size <= 0 || len >= static_cast<size_t>(size)) return -1;
  memcpy(buf, text, len + 1);
  return static_cast<int32_t>(len);
}

namespace {

// A value's file is replaced whole: a write that fails (a full disk) leaves
// the value it had, where writing over it would have cut it.
int32_t WriteValue(const char* folder, const char* key, const char* name, const void* bytes,
                   size_t count) {
  if (!name) return 0;
  std::string path;
  if (!ValuePath(folder, key, name, path)) return 0;
  const int error = baselib::ReplaceRegularFile(path.c_str(), bytes, count);
  if (error == 0) return 1;
  errno = error;
  return 0;
}

// Big-endian, whatever the machine's order.
template <typename T>
std::array<unsigned char, sizeof(T)> BigEndian(T value) {
  std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t> bits;
  static_assert(sizeof bits == sizeof value);
  memcpy(&bits, &value, sizeof value);
  std::array<unsigned char, sizeof(T)> out{};
  for (size_t k = 0; k < sizeof(T); ++k)
    out[k] = static_cast<unsigned char>(bits >> (8 * (sizeof(T) - 1 - k)));
  return out;
}

}  // namespace

int32_t reg_write_int(const char* folder, const char* key, const char* name, int32_t value,
                      int32_t binary) {
  if (binary) {
    const auto bytes = BigEndian(value);
    return WriteValue(folder, key, name, bytes.data(), bytes.size());
  }
  char text[16];
  const int n = snprintf(text, sizeof text, "%d", value);
  return WriteValue(folder, key, name, text, static_cast<size_t>(n));
}

int32_t reg_write_double(const char* folder, const char* key, const char* name, double value,
                         const char* format) {
  if (!format) {
    const auto bytes = BigEndian(value);
    return WriteValue(folder, key, name, bytes.data(), bytes.size());
  }
  if (format == REG_FORMAT_DEFAULT) format = "%f";
  if (!OneDoubleFormat(format)) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = snprintf(nullptr, 0, format, value);
  if (n < 0) return 0;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(text.data(), text.size(), format, value);
#pragma GCC diagnostic pop
  return WriteValue(folder, key, name, text.data(), static_cast<size_t>(n));
}

int32_t reg_write_string(const char* folder, const char* key, const char* name, const char* text) {
  if (!text) return 0;
  std::string line(text);
  line.push_back('\n');
  if (line.size() > INT32_MAX) return 0;
  return WriteValue(folder, key, name, line.data(), line.size());
}

// ---- Folder walk -----------------------------------------------------------------

namespace {

struct Level {
  DIR* dir;
  std::string path;
  std::string name;  // the folder's own entry name; empty for the start
  bool descended;
};

struct Levels {
  std::vector<Level> stack;
  ~Levels() {
    for (auto& l : stack) closedir(l.dir);
  }
};

std::string Join(const std::string& folder, const char* name) {
  std::string p = folder;
  if (p.empty() || p.back() != '/') p.push_back('/');
  p += name;
  return p;
}

int32_t Walk(const char* folder, trace_fn fn, trace_info* info, int32_t flags) {
  const std::string root = folder ? folder : ".";
  DIR* start = opendir(root.c_str());
  if (!start) return -1;
  Levels levels;
  levels.stack.push_back(Level{start, root, std::string(), false});
  // A part that cannot be read (no descriptor left, no permission) is passed
  // over so that the rest is walked, and the answer says that some was
  // missed: with the errno of the first such failure.
  int missed = 0;
  auto miss = [&](int error) {
    if (missed == 0) missed = error != 0 ? error : EIO;
  };
  while (!levels.stack.empty()) {
    Level& top = levels.stack.back();
    errno = 0;
    const dirent* e = readdir(top.dir);
    if (!e) {
      if (errno != 0) miss(errno);  // the entries after it are unknown
      closedir(top.dir);
      Level done = std::move(top);
      levels.stack.pop_back();
      if (done.descended && (flags & TRACE_FOLDERS)) {
        info->kind = TRACE_LEAVE;
        info->name = done.name.c_str();
        if (const int32_t a = fn(done.path.c_str(), info)) return a;
      }
      continue;
    }
    if (e->d_name[0] == '.') continue;
    const std::string name = e->d_name;
    const std::string path = Join(top.path, name.c_str());
    // A link is an entry even when it names a folder, so link loops end.
    struct stat st;
    bool isFolder = false;
    if (lstat(path.c_str(), &st) == 0)
      isFolder = S_ISDIR(st.st_mode);
    else if (errno != ENOENT)  // gone meanwhile is no loss
      miss(errno);
    info->name = name.c_str();
    if (!isFolder) {
      info->kind = TRACE_ENTRY;
      if (const int32_t a = fn(path.c_str(), info)) return a;
      continue;
    }
    if (flags & TRACE_FOLDERS) {
      info->kind = TRACE_ENTER;
      if (const int32_t a = fn(path.c_str(), info)) return a;
    }
    if (!(flags & TRACE_DESCEND)) continue;
    DIR* sub = opendir(path.c_str());
    if (!sub) {
      miss(errno);
      // Left at once, so that a function that pairs entering and leaving
      // stays in step.
      if (flags & TRACE_FOLDERS) {
        info->kind = TRACE_LEAVE;
        info->name = name.c_str();
        if (const int32_t a = fn(path.c_str(), info)) return a;
      }
      continue;
    }
    try {
      levels.stack.push_back(Level{sub, path, name, true});
    } catch (...) {
      closedir(sub);
      throw;
    }
  }
  if (missed == 0) return 0;
  errno = missed;
  return -1;
}

}  // namespace

int32_t trace_dir(const char* folder, trace_fn fn, trace_info* info, int32_t flags) {
  if (!fn) return -1;
  trace_info local{};
  try {
    return Walk(folder, fn, info ? info : &local, flags);
  } catch (const std::bad_alloc&) {
    return -3;
  }
}
