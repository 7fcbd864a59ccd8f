#pragma once

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testkit::detail {

// `nm -D --defined-only` of the library; empty when nm fails.
inline std::vector<std::string> ExportedNames(const std::string& library) {
  std::vector<std::string> names;
  if (library.find('\'') != std::string::npos) return names;
  const std::string cmd = "nm -D --defined-only '" + library + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto sp = s.rfind(' ');
    names.push_back(sp == std::string::npos ? s : s.substr(sp + 1));
  }
  if (::pclose(p) != 0) names.clear();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testkit::detail
