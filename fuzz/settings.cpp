// Settings read from hostile files: the profile-file reader and writer
// (platform::ini) and baselib's one-value-per-file settings. The input is
// "<section>\n<key>\n<value>\n" followed by the file's text. Every call works
// on one file in a private folder; a write of a plain value must read back.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/reg.h"
#include "platform/ini.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    // Every run writes, renames and removes files: in memory (/dev/shm) where
    // there is one, as a disk's file system makes that the run's cost.
    char shm[] = "/dev/shm/fuzz_settings_XXXXXX";
    char tmp[] = "/tmp/fuzz_settings_XXXXXX";
    const char* made = mkdtemp(shm);
    if (made == nullptr) made = mkdtemp(tmp);
    if (made == nullptr) abort();
    static std::string made_folder = made;
    atexit([] { rmdir(made_folder.c_str()); });
    return made_folder + "/";
  }();
  return folder;
}

std::string_view Field(std::string_view& rest) {
  const size_t nl = rest.find('\n');
  const std::string_view f = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return f;
}

// Names and values that the reader gives back as written: no line breaks,
// brackets or '=', nothing to trim and no quotes around them.
bool Plain(std::string_view s, bool name) {
  if (s.empty()) return !name;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
    if (name && (c == '[' || c == ']' || c == '=' || c == ';')) return false;
  }
  if (s.front() == ' ' || s.back() == ' ') return false;
  if (s.front() == '"' || s.front() == '\'' || s.back() == '"' || s.back() == '\'') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string section(Field(rest));
  const std::string key(Field(rest));
  const std::string value(Field(rest));
  const std::string path = Folder() + "s.ini";
  {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (!rest.empty() && fwrite(rest.data(), 1, rest.size(), f) != rest.size()) abort();
    fclose(f);
  }

  // baselib's settings: the file read as one value.
  const int32_t bufSize = 1 + (value.size() % 300);
  std::vector<char> buf(size_t(bufSize), '\0');
  (void)reg_read_string(Folder().c_str(), "", "s.ini", buf.data(), nullptr, bufSize);
  (void)reg_read_int(Folder().c_str(), "", "s.ini", 7, 0);
  (void)reg_read_int(Folder().c_str(), "", "s.ini", 7, 1);
  (void)reg_read_double(Folder().c_str(), "", "s.ini", 7.0, 0);
  (void)reg_read_double(Folder().c_str(), "", "s.ini", 7.0, 1);

  // The profile reader over the sections and keys it finds.
  namespace ini = platform::ini;
  // Every call reads the whole file again, so the walk stays short.
  size_t sections = 0;
  for (const std::string& s : ini::SectionNames(path)) {
    if (++sections > 3) break;
    size_t keys = 0;
    for (const std::string& k : ini::KeyNames(path, s)) {
      if (++keys > 2) break;
      (void)ini::Read(path, s, k);
    }
  }
  (void)ini::GetString(path, section, key, "default");

  // Writes keep the file readable, and a plain value reads back.
  if (ini::WriteString(path, section, key, value) && Plain(section, true) && Plain(key, true)) {
    const auto back = ini::Read(path, section, key);
    if (Plain(value, false) && (!back || *back != value)) {
      fprintf(stderr, "settings: [%s] %s=%s read back as %s\n", section.c_str(), key.c_str(),
              value.c_str(), back ? back->c_str() : "(missing)");
      abort();
    }
  }
  (void)ini::DeleteKey(path, section, key);
  (void)ini::KeyNames(path, section);
  (void)ini::DeleteSection(path, section);
  (void)ini::SectionNames(path);
  unlink(path.c_str());
  return 0;
}
