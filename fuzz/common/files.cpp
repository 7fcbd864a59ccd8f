/*
 * Splits one fuzz input into named files, joins such files back into an input, and puts them on
 * disk for code that opens paths. Unpack checks names and sizes, and its entries view the input's
 * own bytes, so the input must outlive them. Scratch owns one folder from construction to
 * destruction, and Fill replaces its contents. A folder or file that cannot be created aborts.
 */
#include "files.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace fuzzkit {

namespace {

// With no slash and no leading dot, a name such as "../x" is refused, so Path stays inside the
// folder.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char ch : name) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '_' || ch == '.' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<File> Unpack(const uint8_t* data, size_t size, size_t limit) {
  std::vector<File> out;
  size_t at = 0;
  while (out.size() < limit && at < size) {
    const size_t nameLen = data[at++];
    // The 4 is the size field behind the name, so the reads below stay within the input.
    if (size - at < nameLen + 4) break;
    const std::string_view name(reinterpret_cast<const char*>(data + at), nameLen);
    at += nameLen;
    // The octets 2C 01 00 00 give 300.
    const uint32_t len = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                         uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    at += 4;
    if (!PlainName(name) || len > size - at) break;
    bool again = false;
    for (const File& f : out) again = again || f.name == name;
    // A repeated name ends the list, as Fill would overwrite the earlier file.
    if (again) break;
    out.push_back(
        {std::string(name), std::string_view(reinterpret_cast<const char*>(data + at), len)});
    at += len;
  }
  return out;
}

std::string Pack(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) {
    out.push_back(static_cast<char>(name.size()));
    out += name;
    const auto n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
    out += bytes;
  }
  return out;
}

Scratch::Scratch() {
  // Memory-backed where the machine has it: a fuzzer writes these files
  // thousands of times a second.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/tovanfuzzXXXXXX";
  // mkdtemp writes the final name into tmpl, so path_ is set afterwards.
  if (!mkdtemp(tmpl.data())) abort();
  path_ = tmpl;
}

Scratch::~Scratch() {
  // rmdir removes only an empty folder.
  Clear();
  rmdir(path_.c_str());
}

void Scratch::Clear() {
  DIR* d = opendir(path_.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    unlink(Path(e->d_name).c_str());
  }
  closedir(d);
}

void Scratch::Fill(const std::vector<File>& files) {
  Clear();
  for (const File& f : files) {
    FILE* out = fopen(Path(f.name).c_str(), "wb");
    if (!out) abort();
    // An empty file is still created by fopen; only the write is skipped.
    if (!f.bytes.empty() && fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size())
      abort();
    fclose(out);
  }
}

}  // namespace fuzzkit
