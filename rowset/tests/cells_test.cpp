// Creating record sets from column parameters; rows, cells and the search.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layout.h"
#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using namespace rowset;

using testkit::TempDir;

// Drives the record-set calls end to end on real files: columns are described, a table is created,
// and cells are written, read back, searched and copied. Params builds the column block, Table
// opens a context from it and closes it again, and the tests work through that context. Several
// tests call Reopen halfway, so that later checks see what the close left on disk. In cell calls 0
// means success, -7 a cell without a value and -1 a refused request.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Column indexes, equal to the push order in Params; the two must change together, or tests
// address the wrong cells.
enum Col { kU16, kFix, kI8, kU64, kF64, kF32 };

// Pushes the six columns and converts the stack into one block, which the caller must release with
// rsFreeParam. Conversion consumes the stack and leaves it null. The checks are EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value.
RsParamBlock* Params(int32_t flags, int32_t files = 1) {
  void* stack = nullptr;
  EXPECT_EQ(rsPushColumnParam(&stack, "u16", nullptr, 0x1008, 2), 1);
  EXPECT_EQ(rsPushColumnParam(&stack, "fix", "FIXD", 2, 6), 1);
  EXPECT_EQ(rsPushColumnParam(&stack, "i8", nullptr, 0x1003, 1), 1);
  EXPECT_EQ(rsPushColumnParam(&stack, "u64", nullptr, 0x100A, 8), 1);
  EXPECT_EQ(rsPushColumnParam(&stack, "f64", nullptr, 0x100C, 8), 1);
  EXPECT_EQ(rsPushColumnParam(&stack, "f32", nullptr, 0x140B, 0), 1);  // width in the type
  RsParamBlock* b = rsConvertParam(&stack, files, 16, flags);
  EXPECT_EQ(stack, nullptr);
  return b;
}

TEST(RsParams, PushOrderAndKeyPlacement) {
  RsParamBlock* b = Params(0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->columns, 6);
  EXPECT_STREQ(b->entries[0].name, "u16");
  EXPECT_STREQ(b->entries[5].name, "f32");
  // The key sits behind the name at a multiple of 8: "fix" takes 4 bytes with its terminator, so
  // the key is at 8, and "longer name" takes 12, which puts it at 16.
  EXPECT_EQ(b->entries[1].key, b->entries[1].name + 8);
  EXPECT_STREQ(b->entries[1].key, "FIXD");
  EXPECT_EQ(b->entries[0].key, nullptr);
  // Index 6 is one past the last of six columns and is refused. The parameter calls answer 1 for
  // success and 0 for failure, unlike rsOpen.
  EXPECT_EQ(rsSetColumnParam(b, 6, "x", nullptr, 0, 1), 0);
  EXPECT_EQ(rsSetColumnParam(b, 0, "longer name", "K", 0x1008, 2), 1);
  EXPECT_EQ(b->entries[0].key, b->entries[0].name + 16);
  rsFreeParam(b);
  rsFreeParam(nullptr);
  EXPECT_EQ(rsLoadParam("/nonexistent", nullptr), 0);
}

// Owns a temporary directory and one open table in it. Member order matters: path is built from t,
// and the destructor closes the context before t is destroyed.
struct Table {
  TempDir t;
  std::string path = t.File("t.rsf");
  RsContext* c = nullptr;
  explicit Table(int32_t flags = kRsfFileIndexColumn | kRsfReferenceColumn) {
    // Two files, so that a test can move on to file 1 with rsAppendFile.
    RsParamBlock* b = Params(flags, 2);
    RsOpenRequest req{b, nullptr, nullptr};
    EXPECT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
    rsFreeParam(b);
  }
  ~Table() {
    if (c) rsClose(c);
  }
  // Opens without parameters, so the columns come from the header on disk. The pointer is cleared
  // first, so that a failed open does not leave the destructor a closed context. A failed ASSERT
  // here leaves only this method, not the calling test.
  void Reopen() {
    rsClose(c);
    c = nullptr;
    ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  }
};

TEST(RsCells, NewTableHeaderAndFreshRows) {
  Table tb;
  ASSERT_NE(tb.c, nullptr);
  EXPECT_EQ(rsGetColumnCount(tb.c), 6);
  EXPECT_EQ(rsGetColumnSize(tb.c, kF32), 4);
  // The key is "FIXD"; a fifth character in the search text does not prevent the match.
  EXPECT_EQ(rsSearchColumn(tb.c, "FIXDX"), kFix);
  EXPECT_EQ(crsBOF(tb.c, 0), 1);  // no rows yet
  ASSERT_EQ(rsAppendRow(tb.c), 0);
  ASSERT_EQ(rsAppendRow(tb.c), 0);
  EXPECT_EQ(rsGetRowCount(tb.c), 2);
  uint8_t v[8];
  for (int col : {kU16, kI8, kU64, kF64, kF32}) EXPECT_EQ(rsReadValue(tb.c, 1, col, v), -7) << col;
  EXPECT_EQ(rsGetFixedSize(tb.c, 1, kFix), -7);
  EXPECT_EQ(rsGetFileIndex(tb.c, 1), 0);  // from the hidden column
  // Rows appended from here on belong to file 1: row 2 reads index 1, and after the reopen the
  // files count 2 rows and 1 row.
  ASSERT_EQ(rsAppendFile(tb.c, 1), 0);
  ASSERT_EQ(rsAppendRow(tb.c), 0);
  EXPECT_EQ(rsGetFileIndex(tb.c, 2), 1);
  tb.Reopen();
  EXPECT_EQ(rsGetRowCount(tb.c), 3);
  EXPECT_EQ(rsGetExtraSize(tb.c), 16);
  EXPECT_EQ(rsGetFileRowCount(tb.c, 0), 2);
  EXPECT_EQ(rsGetFileRowCount(tb.c, 1), 1);
  // The file holds the whole header, extra block included, and three rows.
  const auto bytes = ReadAll(tb.path);
  RsfHeader h;
  size_t used = 0;
  ASSERT_EQ(DecodeRsfHeader(bytes.data(), bytes.size(), &h, &used), 0);
  const uint32_t rowSize = ComputeRowLayout(h.columns).rowSize;
  // Numeric cells take a flag byte plus their width, the binary cell a 2-byte length plus 6, and
  // the two hidden cells are raw: 42 bytes a row, so 126 for three rows.
  EXPECT_EQ(rowSize, 3u + 8 + 2 + 9 + 9 + 5 + 4 + 2);
  EXPECT_EQ(bytes.size(), RsfHeaderSize(h) + 3 * rowSize);
  EXPECT_EQ(h.columns.size(), 8u);
  EXPECT_EQ(h.columns[6], (Column{"", 0, 4}));
  EXPECT_EQ(h.columns[7], (Column{"", 0, 2}));
  // The properties flag was not asked for; it comes from the one column with a key, which is
  // recorded as a pair of key and column index.
  EXPECT_EQ(h.flags, kRsfFileIndexColumn | kRsfReferenceColumn | kRsfProperties);
  EXPECT_EQ(h.properties, (std::vector<Property>{{"FIXD", 1}}));
}

TEST(RsCells, NumericValues) {
  Table tb;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rsAppendRow(tb.c), 0);
  const uint16_t seven = 7;
  ASSERT_EQ(rsWriteValue(tb.c, 0, kU16, &seven), 0);
  uint16_t got = 0;
  ASSERT_EQ(rsReadValue(tb.c, 0, kU16, &got), 0);
  EXPECT_EQ(got, 7);
  // A null source clears the cell. Reading it then answers -7 and also zeroes the destination,
  // which is why got goes from 99 to 0.
  ASSERT_EQ(rsWriteValue(tb.c, 0, kU16, nullptr), 0);
  got = 99;
  EXPECT_EQ(rsReadValue(tb.c, 0, kU16, &got), -7);
  EXPECT_EQ(got, 0);
  const int8_t minus = -5;
  ASSERT_EQ(rsWriteValue(tb.c, 1, kI8, &minus), 0);
  // Only the top bit is set: read as an integer the low half gives 0, read as a real it must be
  // positive 2^63, which shows the value is treated as unsigned.
  const uint64_t big = 1ull << 63;
  ASSERT_EQ(rsWriteValue(tb.c, 1, kU64, &big), 0);
  const double d = -2.75;
  ASSERT_EQ(rsWriteValue(tb.c, 1, kF64, &d), 0);
  const float huge = 1e20f;
  ASSERT_EQ(rsWriteValue(tb.c, 1, kF32, &huge), 0);
  tb.Reopen();
  int32_t i = 0;
  EXPECT_EQ(rsReadInteger(tb.c, 1, kI8, &i), 0);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(rsReadInteger(tb.c, 1, kF64, &i), 0);
  // Reals are cut toward zero, so -2.75 gives -2 and not -3.
  EXPECT_EQ(i, -2);
  EXPECT_EQ(rsReadInteger(tb.c, 1, kF32, &i), 0);
  // 1e20 is beyond 32 bits and is clamped to the largest integer, whereas the 64-bit integer below
  // is truncated.
  EXPECT_EQ(i, 2147483647);
  EXPECT_EQ(rsReadInteger(tb.c, 1, kU64, &i), 0);
  EXPECT_EQ(i, 0);  // low 32 bits
  double r = 0;
  EXPECT_EQ(rsReadReal(tb.c, 1, kU64, &r), 0);
  EXPECT_EQ(r, 9.223372036854775808e18);
  EXPECT_EQ(rsReadReal(tb.c, 1, kI8, &r), 0);
  EXPECT_EQ(r, -5.0);
  EXPECT_EQ(rsReadReal(tb.c, 2, kI8, &r), -7);
  EXPECT_EQ(rsReadValue(tb.c, 1, kFix, &r), -1);  // not numeric
  // With four rows, 0 to 3 are inside; 4 is past the end and -1 before the start.
  EXPECT_EQ(crsEOF(tb.c, 4), 1);
  EXPECT_EQ(crsEOF(tb.c, 3), 0);
  EXPECT_EQ(crsBOF(tb.c, -1), 1);
  EXPECT_EQ(crsBOF(tb.c, 0), 0);
}

TEST(RsCells, FixedBinaryCells) {
  Table tb;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rsAppendRow(tb.c), 0);
  ASSERT_EQ(rsWriteFixed(tb.c, 0, kFix, "abc", 3), 0);
  // A zero-length value is still a value: its size reads back as 0, where a fresh cell answers -7.
  ASSERT_EQ(rsWriteFixed(tb.c, 1, kFix, "", 0), 0);
  ASSERT_EQ(rsWriteFixed(tb.c, 2, kFix, "123456", 6), 0);
  // One byte more than the column's 6 is refused, and the "123456" read after the reopen shows
  // that the cell kept its content.
  EXPECT_EQ(rsWriteFixed(tb.c, 2, kFix, "1234567", 7), -1);
  EXPECT_EQ(rsWriteFixed(tb.c, 2, kU16, "1", 1), -1);
  tb.Reopen();
  char buf[8] = {};
  // rsReadFixed takes no row or column: it reads the cell whose size was asked just before, so the
  // two calls must stay in this order.
  ASSERT_EQ(rsGetFixedSize(tb.c, 0, kFix), 3);
  ASSERT_EQ(rsReadFixed(tb.c, buf, 3), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(rsGetFixedSize(tb.c, 1, kFix), 0);  // empty value
  ASSERT_EQ(rsGetFixedSize(tb.c, 2, kFix), 6);
  // Asking for more than the 6 stored bytes fails without using up the payload; the next read
  // still gets it whole.
  EXPECT_EQ(rsReadFixed(tb.c, buf, 7), -1);
  ASSERT_EQ(rsReadFixed(tb.c, buf, 6), 0);
  EXPECT_EQ(std::string(buf, 6), "123456");
  // After a whole payload the cursor stands at the next cell.
  int8_t v = 1;
  EXPECT_EQ(rsReadValue(tb.c, 2, kI8, &v), -7);
  // A size asked and never read does not confuse later cells.
  ASSERT_EQ(rsGetFixedSize(tb.c, 0, kFix), 3);
  const int8_t three = 3;
  ASSERT_EQ(rsWriteValue(tb.c, 0, kI8, &three), 0);
  ASSERT_EQ(rsGetFixedSize(tb.c, 0, kFix), 3);
  ASSERT_EQ(rsReadFixed(tb.c, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(RsCells, BinarySearchOverSortedColumns) {
  Table tb(0);
  for (uint16_t r = 0; r < 30; ++r) {
    ASSERT_EQ(rsAppendRow(tb.c), 0);
    const uint16_t v = static_cast<uint16_t>(r * 10);
    ASSERT_EQ(rsWriteValue(tb.c, r, kU16, &v), 0);
    char text[8];
    // Zero padding makes the byte order of the texts, "k000" to "k029", the same as the row order,
    // which the search depends on.
    snprintf(text, sizeof text, "k%03u", r);
    ASSERT_EQ(rsWriteFixed(tb.c, r, kFix, text, 4), 0);
  }
  int32_t row = -1;
  const uint16_t key = 140;
  // The two numbers are a first row and a row count: rows 10 to 19 hold 100 to 190, so 140 is at
  // row 14. The key 145 falls between two rows and gives -2, and a count of 0 gives -7.
  EXPECT_EQ(rsBinarySearch(tb.c, 10, 10, kU16, &key, 0, nullptr, &row), 0);
  EXPECT_EQ(row, 14);
  const uint16_t missing = 145;
  EXPECT_EQ(rsBinarySearch(tb.c, 10, 10, kU16, &missing, 0, nullptr, &row), -2);
  EXPECT_EQ(rsBinarySearch(tb.c, 10, 0, kU16, &key, 0, nullptr, &row), -7);
  char scratch[8];
  EXPECT_EQ(rsBinarySearch(tb.c, 0, 30, kFix, "k021", 0, scratch, &row), 0);
  EXPECT_EQ(row, 21);
  // A key that only begins with a stored value is no match: "k0215" is longer than row 21's
  // "k021".
  EXPECT_EQ(rsBinarySearch(tb.c, 0, 30, kFix, "k0215", 0, scratch, &row), -2);
  // The search leaves the cursor invalid: later cells still land right.
  uint16_t v = 0;
  ASSERT_EQ(rsReadValue(tb.c, 29, kU16, &v), 0);
  EXPECT_EQ(v, 290);
  // A row with no value ends the search with the comparator's answer.
  ASSERT_EQ(rsWriteValue(tb.c, 14, kU16, nullptr), 0);
  EXPECT_EQ(rsBinarySearch(tb.c, 10, 10, kU16, &key, 0, nullptr, &row), -7);
}

TEST(RsCells, DirectAccessAndCopiedHeader) {
  Table tb;
  ASSERT_EQ(rsAppendRow(tb.c), 0);
  iodesc* d = rsBeginBinary(tb.c, 0, kI8);
  ASSERT_NE(d, nullptr);
  // The raw form of a one-byte numeric cell: flag 1 for a value present, then 0x7F, which reads
  // back as 127. rsEndBinary must be told how many bytes went through the descriptor.
  uint8_t cell[2] = {1, 0x7F};
  ASSERT_EQ(io_write(d, cell, 2, 0), 2);
  rsEndBinary(tb.c, 2);
  int32_t i = 0;
  EXPECT_EQ(rsReadInteger(tb.c, 0, kI8, &i), 0);
  EXPECT_EQ(i, 127);
  d = rsBeginBinary(tb.c, 0, kI8);
  ASSERT_EQ(io_write(d, cell, 1, 0), 1);
  rsEndBinary(tb.c, 1);  // part of a cell: the cursor is dropped
  EXPECT_EQ(rsReadInteger(tb.c, 0, kI8, &i), 0);

  const std::string copy = tb.t.File("copy.rsf");
  // The copy takes over columns, hidden ones included, and the file count, but no rows, and has
  // the extra size given here, 31, in place of the source's 16.
  ASSERT_EQ(rsCopyHeader(tb.c, 0, 31, copy.c_str()), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, copy.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 0);
  EXPECT_EQ(rsGetFileCount(c), 2);
  EXPECT_EQ(rsGetColumnCount(c), 6);
  EXPECT_EQ(rsGetExtraSize(c), 31);
  EXPECT_STREQ(rsGetColumnName(c, kFix), "fix");
  EXPECT_EQ(rsSearchColumn(c, "FIXD"), -1);  // keys are not copied
  ASSERT_EQ(rsAppendRow(c), 0);
  EXPECT_EQ(rsGetFileIndex(c, 0), 0);  // the hidden file-index column came along
  rsClose(c);
  RsOpenRequest again{nullptr, nullptr, nullptr};
  RsParamBlock* b = Params(0);
  again.params = b;
  // Passing parameters asks for a new table, which is refused where a record set already exists.
  EXPECT_EQ(rsOpen(&c, copy.c_str(), &again, nullptr), -2050);  // holds a record set
  rsFreeParam(b);
}

}  // namespace
