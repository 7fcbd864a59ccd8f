// The shared library hands out exactly its documented C names.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

TEST(BaselibExports, ExactlyTheListedNames) {
  const std::vector<std::string> names = testkit::ExportedNames(BASELIB_SO);
  ASSERT_FALSE(names.empty()) << "nm -D could not read " << BASELIB_SO;
  auto expected = Split(BASELIB_EXPORTS);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // No decorated forms and the versioned file name.
  for (const auto& n : names) EXPECT_EQ(n.find('@'), std::string::npos) << n;
  EXPECT_NE(std::string(BASELIB_SO).find("libbaselib.so.22"), std::string::npos);
}

}  // namespace
