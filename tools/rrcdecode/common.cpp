/*
 * Reads hexadecimal text into bytes, gathers a run's messages and opens decoder libraries from the
 * module's own folder.
 */
#include "common.h"

#include <iostream>

#include "platform/module_path.h"

namespace rrcdecode {
namespace {
// Only its address matters: it tells ModuleFolderOf which module to look for.
const int kAnchor = 0;
}  // namespace

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  // The high digit waiting for its partner, -1 when none waits. "7 4:1" stores 0x74 and leaves 1
  // waiting, so the result is false; empty text gives true and no bytes.
  int half = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == '\t' || c == '\r' || c == ':')
      continue;
    else
      return false;
    if (half < 0) {
      half = v;
    } else {
      out->push_back(uint8_t(half << 4 | v));
      half = -1;
    }
  }
  return half < 0;
}

std::vector<std::string> Messages(int argc, char** argv, int first) {
  std::vector<std::string> out;
  for (int i = first; i < argc; ++i) out.push_back(argv[i]);
  if (first >= argc) {
    std::string line;
    while (std::getline(std::cin, line))
      if (!line.empty()) out.push_back(line);
  }
  return out;
}

platform::SiblingLibrary LoadLibrary(const char* name) {
  return platform::SiblingLibrary(platform::ModuleFolderOf(&kAnchor), name);
}

}  // namespace rrcdecode
