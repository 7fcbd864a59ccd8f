#pragma once

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testkit::detail {

// `nm -D --defined-only` of the library, demangled (`nm -C`) when asked;
// empty when nm fails.
inline std::vector<std::string> ExportedNames(const std::string& library, bool demangled = false) {
  std::vector<std::string> names;
  if (library.find('\'') != std::string::npos) return names;
  const std::string cmd =
      std::string("nm -D --defined-only ") + (demangled ? "-C " : "") + "'" + library + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <type> <name>": a demangled name holds blanks of its own.
    const auto address = s.find(' ');
    const auto type = address == std::string::npos ? address : s.find(' ', address + 1);
    names.push_back(type == std::string::npos ? s : s.substr(type + 1));
  }
  if (::pclose(p) != 0) names.clear();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testkit::detail
