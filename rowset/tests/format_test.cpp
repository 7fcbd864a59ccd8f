// Byte-exact layouts checked against hex fixtures written from the format tables.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using namespace rowset;
using testkit::TempDir;

using testkit::Hex;

// One visible unsigned 16-bit column and the hidden file index, one file.
const char kSingleFile[] =
    "52 53 46  02 00  01 00  01 00  02 00"  // RSF, version 2, flags, F = 1, C = 2
    "00 00 00 00  00 00  00 00 00 00"       // rows, current file, first row of file 0
    "02 00 72 78  08 10  02 00"             // "rx", u16 numeric, size 2
    "00 00  00 00  02 00"                   // hidden file index: no name, raw, 2 bytes
    "00 00 00 00";                          // extra size 0

// The struct form of kSingleFile. Fields left unset rely on the RsfHeader defaults, which must
// match the fixture: version 2, no rows, current file 0 and no extra block.
RsfHeader SingleFile() {
  RsfHeader h;
  h.flags = kRsfFileIndexColumn;
  h.firstRows = {0};
  h.columns = {{"rx", 0x1008, 2}, {"", 0, 2}};
  return h;
}

// Version 1, two files, a property block, both hidden columns, a 3-byte extra block.
const char kTwoFilesV1[] =
    "52 53 46  01 00  09 40  02 00  03 00  01 00"  // flags 0x4009, F 2, C 3, P 1
    "0a 00 00 00  01 00"                           // 10 rows, current file 1
    "00 00 00 00  06 00 00 00"                     // first rows 0 and 6
    "01 00 61  05 10  04 00"                       // "a", signed 32-bit numeric
    "00 00  00 00  04 00"                          // hidden reference index
    "00 00  00 00  02 00"                          // hidden file index
    "04 00 4b 45 59 31  00 00"                     // property "KEY1" -> column 0
    "03 00";                                       // extra size, 2 bytes below version 2

// The struct form of kTwoFilesV1. The hidden columns stand after the visible one, the 4-byte
// reference before the 2-byte file index; the decoder tells them from visible columns by the
// flags.
RsfHeader TwoFilesV1() {
  RsfHeader h;
  h.version = 1;
  h.flags = kRsfProperties | kRsfReferenceColumn | kRsfFileIndexColumn;
  h.rowCount = 10;
  h.currentFile = 1;
  h.firstRows = {0, 6};
  h.columns = {{"a", 0x1005, 4}, {"", 0, 4}, {"", 0, 2}};
  h.properties = {{"KEY1", 0}};
  h.extraSize = 3;
  return h;
}

// Checks each fixture in both directions, so an encoder and a decoder that share the same mistake
// still fail against the bytes.
TEST(RsfLayout, FixturesEncodeAndDecode) {
  struct Case {
    const char* hex;
    RsfHeader header;
    // Counts the extra block too, which the encoded bytes leave out.
    uint64_t headerSize;
    uint32_t rowSize;
    uint32_t visible;
  };
  // The sums follow the fields on disk: 17 fixed bytes, 2 for a property count if flagged, 4 per
  // file, 6 plus the name per column, 8 per property, then the extra size field and its block.
  // That makes 39 and 59 bytes.
  const Case cases[] = {
      {kSingleFile, SingleFile(), 17 + 4 + (6 + 2) + 6 + 4 + 0, 3 + 2, 1},
      {kTwoFilesV1, TwoFilesV1(), 17 + 2 + 8 + 7 + 6 + 6 + 8 + 2 + 3, 5 + 4 + 2, 1},
  };
  for (const auto& c : cases) {
    const auto bytes = Hex(c.hex);
    EXPECT_EQ(EncodeRsfHeader(c.header), bytes);
    EXPECT_EQ(RsfHeaderSize(c.header), c.headerSize);
    // Encoding stops after the extra size field: the second fixture is 56 bytes, and its 3-byte
    // block brings the header to 59.
    EXPECT_EQ(bytes.size() + c.header.extraSize, c.headerSize);
    RsfHeader back;
    size_t used = 0;
    ASSERT_EQ(DecodeRsfHeader(bytes.data(), bytes.size(), &back, &used), 0);
    EXPECT_EQ(back, c.header);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(ComputeRowLayout(back.columns).rowSize, c.rowSize);
    // Each hidden-column flag takes one off the column count: 3 - 2 = 1 for the second fixture.
    EXPECT_EQ(VisibleColumns(back.flags, back.columns.size()), c.visible);
    // Every cut of the header is refused without reading past it.
    for (size_t n = 3; n < bytes.size(); ++n) {
      // The cut is copied into a vector of exactly that length, so a read beyond it leaves the
      // vector instead of finding the rest of the fixture. The cuts start at 3 to keep the
      // signature whole.
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      EXPECT_EQ(DecodeRsfHeader(cut.data(), cut.size(), &back, &used), kErrNotRecordSet) << n;
    }
  }
  const auto layout = ComputeRowLayout(TwoFilesV1().columns);
  // The numeric column takes a flag byte and 4 bytes, so the reference starts at 5; it is raw and
  // takes 4, so the file index starts at 9.
  EXPECT_EQ(layout.offsets, (std::vector<uint32_t>{0, 5, 9}));
}

TEST(RsfLayout, SignatureAndFileCount) {
  auto bytes = Hex(kSingleFile);
  // Turns "RSF" into "RSB", the signature of a bundle, which this decoder must not take.
  bytes[2] = 'B';
  EXPECT_EQ(DecodeRsfHeader(bytes.data(), bytes.size(), nullptr, nullptr), kErrNotSignature);
  bytes = Hex(kSingleFile);
  // The low byte of the file count, behind the signature, version and flags (3 + 2 + 2); the high
  // byte is 0 already.
  bytes[7] = 0;  // no files
  EXPECT_EQ(DecodeRsfHeader(bytes.data(), bytes.size(), nullptr, nullptr), kErrNotRecordSet);
}

TEST(RsfLayout, CellSizesAndRowsOfFiles) {
  struct Case {
    uint16_t type, size;
    uint32_t cell;
  };
  // Raw types take the given size, and type 2 adds a 2-byte length (10 gives 12). Numeric types
  // add a flag byte to the width (8 gives 9). Where the type itself fixes the width the size is
  // ignored: 0x1208 with size 0 gives 1 + 2, and 0x0400 with size 9 gives 4.
  const Case cases[] = {
      {0, 6, 6},      {2, 10, 12},    {0x0801, 0, 8}, {0x1003, 1, 2}, {0x1008, 2, 3},
      {0x1208, 0, 3}, {0x100A, 8, 9}, {0x100C, 8, 9}, {0x0400, 9, 4}, {0x0001, 7, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(CellSize(c.type, c.size), c.cell) << std::hex << c.type;
  RsfHeader h = TwoFilesV1();
  // File 2 has a first row recorded, but it comes after the current file and so must count as
  // empty.
  h.firstRows = {0, 6, 9};
  h.rowCount = 12;
  h.currentFile = 1;
  EXPECT_EQ(FileRows(h, 0).first, 0u);
  EXPECT_EQ(FileRows(h, 0).end, 6u);
  EXPECT_EQ(FileRows(h, 1).first, 6u);
  EXPECT_EQ(FileRows(h, 1).end, 12u);  // the current file runs to the row count
  EXPECT_EQ(FileRows(h, 2).end - FileRows(h, 2).first, 0u);  // after the current: none
  // Header and rows together must stay within 2^31 - 1 bytes: (2147483647 - 100) / 10, rounded
  // down, is 214748354 rows.
  EXPECT_EQ(RowLimit(100, 10), (0x7FFFFFFF - 100) / 10);
}

TEST(RsfLayout, Cells) {
  // The 2-byte length has two special values: 0 means no value and 0xFFFF an empty one. Unused
  // payload bytes are written as zeros.
  EXPECT_EQ(EncodeFixedBinary(std::vector<uint8_t>{'a', 'b'}, 4), Hex("02 00 61 62 00 00"));
  EXPECT_EQ(EncodeFixedBinary(std::vector<uint8_t>{}, 4), Hex("ff ff 00 00 00 00"));
  EXPECT_EQ(EncodeFixedBinary(std::nullopt, 4), Hex("00 00 00 00 00 00"));
  bool ok = false;
  const auto two = Hex("02 00 61 62 00 00");
  EXPECT_EQ(DecodeFixedBinary(two.data(), 4, &ok), (std::vector<uint8_t>{'a', 'b'}));
  const auto empty = Hex("ff ff 00 00 00 00");
  EXPECT_EQ(DecodeFixedBinary(empty.data(), 4, &ok), std::vector<uint8_t>{});
  // With length 0 the leftover payload bytes are ignored and the cell is still valid.
  const auto none = Hex("00 00 01 02 03 04");
  EXPECT_EQ(DecodeFixedBinary(none.data(), 4, &ok), std::nullopt);
  EXPECT_TRUE(ok);
  const auto bad = Hex("05 00 01 02 03 04");  // longer than the cell
  // No value and a damaged cell both give nullopt, so a caller has to look at ok to tell them
  // apart.
  EXPECT_EQ(DecodeFixedBinary(bad.data(), 4, &ok), std::nullopt);
  EXPECT_FALSE(ok);
  // Flag byte first, then the value with its low byte first.
  EXPECT_EQ(EncodeNumeric(0x1234, 2), Hex("01 34 12"));
  EXPECT_EQ(EncodeNumeric(std::nullopt, 2), Hex("00 00 00"));
  const auto num = Hex("01 fe ff ff ff");
  // The four bytes are widened with zeros, not with the sign: -2 comes back as 0xFFFFFFFE, and
  // giving it a sign is left to the caller.
  EXPECT_EQ(DecodeNumeric(num.data(), 4), 0xFFFFFFFEu);
}

TEST(VbfLayout, HeaderValuesAndReferences) {
  EXPECT_EQ(EncodeVbfHeader(), Hex("56 42 46 01 00 00 00 00 00 00 00 00 00"));
  EXPECT_TRUE(IsVbfHeader(EncodeVbfHeader().data(), kVbfHeaderSize));
  struct Case {
    size_t length;
    const char* prefix;
  };
  // The prefix is 1 byte up to 255, 2 up to 65535 and 4 beyond. The cases stand on both sides of
  // each step; 300 is 0x012C, stored as 2c 01.
  const Case cases[] = {{0, "00"},      {255, "ff"},      {256, "00 01"},
                        {300, "2c 01"}, {65535, "ff ff"}, {65536, "00 00 01 00"}};
  for (const auto& c : cases) {
    const auto v = EncodeVbValue(std::vector<uint8_t>(c.length, 0x5A));
    const auto prefix = Hex(c.prefix);
    ASSERT_EQ(v.size(), prefix.size() + c.length);
    EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.begin() + static_cast<long>(prefix.size())),
              prefix);
  }
  // A 300-byte value stored right behind the header.
  const auto ref = MakeVbRef(kVbfHeaderSize, LengthPrefixWidth(300));
  ASSERT_TRUE(ref);
  uint8_t raw[8];
  EncodeVbRef(*ref, raw);
  // Offset 13 is 0d in the low bytes, and the prefix width of 2 is kept in the top bits of the
  // high word, as 0x20000000. A reader needs it there because the prefix does not tell its own
  // width.
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 8), Hex("0d 00 00 00 00 00 00 20"));
  EXPECT_NE(ref->high & 0x20000000u, 0u);
  EXPECT_EQ(ReadVbRef(raw), *ref);
  // An offset above 32 bits: its upper part, 5, shares the high word with the width of 4, giving
  // 05 00 00 40.
  const auto far = MakeVbRef(0x0000000512345678ull, 4);
  EncodeVbRef(*far, raw);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 8), Hex("78 56 34 12 05 00 00 40"));
  EXPECT_EQ(DecodeVbRef(*far)->offset, 0x0000000512345678ull);
  EXPECT_EQ(DecodeVbRef(*far)->prefixWidth, 4);
  // The references for no value and for an empty value point at nothing, so they decode to no
  // offset.
  EXPECT_FALSE(DecodeVbRef(kVbNone));
  EXPECT_FALSE(DecodeVbRef(kVbEmpty));
  // An offset this large would run into the bits that hold the width; below, 3 is refused because
  // prefixes are 1, 2 or 4 bytes wide.
  EXPECT_FALSE(MakeVbRef(1ull << 60, 1));
  EXPECT_FALSE(MakeVbRef(0, 3));
}

const char kBundle[] =
    "52 53 42  01 00  10 10  01 00  02 00  00 00  00 00"  // RSB, v1, flags, R 1, K 2, key 0
    "05 00 61 2e 72 73 66"                                // "a.rsf"
    "00 00"                                               // generated name
    "02 00 00 00";                                        // extra size 2

// Covers the bundle header and the names made for members that have none stored. An empty name in
// the list stands for a generated one.
TEST(RsbLayout, FixtureAndGeneratedNames) {
  RsbHeader h;
  h.flags = kRsbMarker | kRsbGeneratedNames;
  h.rows = 1;
  h.columns = 2;
  h.names = {"a.rsf", ""};
  h.extraSize = 2;
  const auto bytes = Hex(kBundle);
  EXPECT_EQ(EncodeRsbHeader(h), bytes);
  // 19 fixed bytes, 2 + 5 for "a.rsf", 2 for the empty name and 2 for the extra block, 30 in all;
  // the encoded bytes again stop before that block, at 28.
  EXPECT_EQ(RsbHeaderSize(h), 19u + 7 + 2 + 2);
  RsbHeader back;
  size_t used = 0;
  ASSERT_EQ(DecodeRsbHeader(bytes.data(), bytes.size(), &back, &used), 0);
  EXPECT_EQ(back, h);
  EXPECT_EQ(used, bytes.size());
  for (size_t n = 3; n < bytes.size(); ++n)
    EXPECT_EQ(DecodeRsbHeader(bytes.data(), n, &back, &used), kErrNotRecordSet) << n;
  auto huge = bytes;
  huge[7] = huge[8] = 0xFF;  // 65535 × 2 names cannot follow in 17 bytes
  EXPECT_EQ(DecodeRsbHeader(huge.data(), huge.size(), &back, &used), kErrNotRecordSet);

  struct Case {
    const char* path;
    uint32_t index;
    uint16_t flags;
    const char* name;
  };
  // The index is written in lower-case hex (26 is 1a) after a #, either before the extension or,
  // with kRsbKeepFileName, in front of the file name. A dot in a directory name is no extension:
  // "/x.y/t" has none, and its member name ends in a bare dot.
  const Case cases[] = {
      {"D:\\a\\t.rsb", 0, 0, "D:\\a\\t#0.rsb"},
      {"D:\\a\\t.rsb", 0, kRsbKeepFileName, "D:\\a\\#0_t.rsb"},
      {"D:\\a\\t.rsb", 26, 0, "D:\\a\\t#1a.rsb"},
      {"/x.y/t", 3, 0, "/x.y/t#3."},
      {"/d/t.rsb", 255, kRsbKeepFileName, "/d/#ff_t.rsb"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneratedMemberName(c.path, c.index, c.flags), c.name);
}

// Checks the sizes of the statistics block and both of its forms on disk.
TEST(StatsLayout, SizesOffsetsAndFrames) {
  auto s = SizeStatsBlock(3, 10, -1);
  EXPECT_EQ(s.perFile, 90u);
  // With several files there is one set of slots for the whole table and one per file: 90 * (3 +
  // 1) = 360. The size is 10 * (360 + 1) + 31: a byte per column for each slot, one more per
  // column, and the header.
  EXPECT_EQ(s.slots, 360u);
  EXPECT_EQ(s.size, 3641u);
  // A single file needs no separate set for the table, so 90 slots give 10 * 91 + 31 = 941.
  EXPECT_EQ(SizeStatsBlock(1, 10, -1).size, 941u);
  EXPECT_EQ(SizeStatsBlock(2, 4, 5).slots, 15u);
  // One set is 10 * 90 = 900 bytes, and file 1 comes after the table's set and file 0's.
  EXPECT_EQ(StatsFileOffset(10, 1, 90), 1800u);

  StatsFrame f;
  f.value = 0x11223344;
  for (int i = 0; i < 20; ++i) f.area[i] = static_cast<uint8_t>(i);
  f.byte = 0x7F;
  f.slots = 3;
  f.perColumn = {0xA1, 0xA2};
  const auto bytes =
      Hex("44 33 22 11  00 10"
          "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13"
          "7f  03 00 00 00"
          "00 00 00 00 00 00"
          "a1 a2");
  // The unset slots are written as zeros, 3 slots of 2 columns, between the 31-byte header and the
  // per-column bytes.
  EXPECT_EQ(EncodeStatsBlock(f, 2), bytes);
  EXPECT_EQ(bytes.size(), 2u * (3 + 1) + kStatsHeaderSize);
  StatsFrame back;
  ASSERT_EQ(DecodeStatsBlock(bytes.data(), bytes.size(), 2, 2, &back), 0);
  EXPECT_EQ(back.value, f.value);
  EXPECT_EQ(memcmp(back.area, f.area, 20), 0);
  EXPECT_EQ(back.byte, 0x7F);
  EXPECT_EQ(back.perFile, 1u);  // 3 slots over the table and two files
  EXPECT_EQ(back.perColumn, f.perColumn);
  // One byte short is refused, since the last per-column byte would be missing.
  EXPECT_EQ(DecodeStatsBlock(bytes.data(), bytes.size() - 1, 2, 2, &back), kErrNotRecordSet);

  // An older block: the marker is the slot count and the header is 27 bytes.
  const auto old =
      Hex("01 00 00 00  02 00"
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
          "05  00 00 00 00  b1 b2");
  ASSERT_EQ(DecodeStatsBlock(old.data(), old.size(), 2, 1, &back), 0);
  EXPECT_EQ(back.slots, 2u);
  // One file, so both slots belong to it and are not divided with a table set.
  EXPECT_EQ(back.perFile, 2u);
  EXPECT_EQ(back.headerSize, kOldStatsHeaderSize);
  EXPECT_EQ(back.byte, 5);
  EXPECT_EQ(back.perColumn, (std::vector<uint8_t>{0xB1, 0xB2}));
}

// Only the first three bytes decide: RSF gives 0, VBF 1 and RSB 2, whatever follows. Anything
// else, a file that is too short or missing, a directory and a null path all give -9.
TEST(RowsetLibrary, ConfirmSignature) {
  const TempDir t("rowset");
  const std::string dir = t.Path();
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is returned.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  EXPECT_EQ(rsConfirmSignature(write("a", "RSF\x02").c_str()), 0);
  EXPECT_EQ(rsConfirmSignature(write("b", "VBF").c_str()), 1);
  EXPECT_EQ(rsConfirmSignature(write("c", "RSBxyz").c_str()), 2);
  EXPECT_EQ(rsConfirmSignature(write("d", "RSX").c_str()), -9);
  EXPECT_EQ(rsConfirmSignature(write("e", "RS").c_str()), -9);
  EXPECT_EQ(rsConfirmSignature((dir + "/missing").c_str()), -9);
  EXPECT_EQ(rsConfirmSignature(dir.c_str()), -9);
  EXPECT_EQ(rsConfirmSignature(nullptr), -9);
}

// The exported names are checked by the build's export test.
TEST(RowsetLibrary, FileNameCarriesTheVersion) {
  // Looks only for the versioned name within the ROWSET_SO text, so a directory in front of it
  // does not matter.
  EXPECT_NE(std::string(ROWSET_SO).find("librowset32.so.22"), std::string::npos);
}

}  // namespace
