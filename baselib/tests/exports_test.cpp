// The shared library hands out exactly its documented C names.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

TEST(BaselibExports, ExactlyTheListedNames) {
  const std::string cmd = std::string("nm -D --defined-only '") + BASELIB_SO + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  std::vector<std::string> names;
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto sp = s.rfind(' ');
    names.push_back(sp == std::string::npos ? s : s.substr(sp + 1));
  }
  ASSERT_EQ(pclose(p), 0);
  auto expected = Split(BASELIB_EXPORTS);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // No decorated forms and the versioned file name.
  for (const auto& n : names) EXPECT_EQ(n.find('@'), std::string::npos) << n;
  EXPECT_NE(std::string(BASELIB_SO).find("libbaselib.so.22"), std::string::npos);
}

}  // namespace
