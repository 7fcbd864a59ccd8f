// Inputs a fuzzer found (kept under fuzz/regressions/recordset/, where the
// fuzz replay runs them too), each with the answer it now gets.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

using testkit::TempDir;

// Writes the files of a kept input (name length, name, u32 size, bytes) into
// `dir`; answers the first one's path.
std::string Unpack(const std::string& input, const TempDir& dir) {
  std::ifstream in(std::string(FUZZ_REGRESSIONS) + "/recordset/" + input, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string first;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t n = static_cast<uint8_t>(bytes[at++]);
    const std::string name = bytes.substr(at, n);
    at += n;
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    at += 4;
    std::ofstream(dir.File(name), std::ios::binary) << bytes.substr(at, len);
    at += len;
    if (first.empty()) first = dir.File(name);
  }
  EXPECT_FALSE(first.empty()) << input;
  return first;
}

TEST(RsFuzzFound, RowCountsTheFileCannotHoldAreNotWalked) {
  // No columns, and three 0-byte columns with a reference index: rows of no
  // bytes, 2^31-1 of them claimed, are refused.
  for (const char* input : {"zero-width-rows-claimed", "reference-search-zero-width"}) {
    SCOPED_TRACE(input);
    TempDir t;
    RsContext* c = nullptr;
    EXPECT_EQ(rsOpen(&c, Unpack(input, t).c_str(), nullptr, nullptr), -2049);
    EXPECT_EQ(c, nullptr);
  }
  // A column shown without reading, 2^31-1 rows of 7 bytes claimed in a file
  // that holds none: an empty table.
  TempDir t;
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, Unpack("unknown-column-rows-claimed", t).c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 0);
  EXPECT_EQ(rsGetFileRowCount(c, 0), 0);
  rsClose(c);
}

TEST(RsFuzzFound, SideFileLengthPastItsEndIsAnError) {
  TempDir t;
  RsContext* c = nullptr;
  const std::string path = Unpack("side-file-length-past-end", t);
  ASSERT_EQ(rsOpenReadOnly(&c, path.c_str(), nullptr), 0);
  EXPECT_EQ(rsGetVariableSize(c, 0, 0), -1);  // was 0x7ffffff0
  rsClose(c);
  // A writer would put its values where that one is said to lie.
  EXPECT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), -2049);
}

TEST(RsFuzzFound, BinarySearchThroughANestedBundleReadsTheStoredColumn) {
  TempDir t;
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, Unpack("nested-bundle-binary-search", t).c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(rsGetColumnCount(c), 2);
  ASSERT_EQ(rsGetRowCount(c), 2);
  uint32_t second = 0;
  ASSERT_EQ(rsReadValue(c, 1, 1, &second), 0);
  char scratch[16];
  int32_t row = -1;
  EXPECT_EQ(rsBinarySearch(c, 0, 2, 1, &second, 0, scratch, &row), 0);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(rsBinarySearch(c, 0, 2, 2, &second, 0, scratch, &row), -7);  // no such column
  rsClose(c);
}

}  // namespace
