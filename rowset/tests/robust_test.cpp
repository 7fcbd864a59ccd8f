// Damaged and hostile files: truncated record sets, side files and bundles,
// bundles naming paths outside their folder, file indexes past the table, and
// merges that cannot finish.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layout.h"
#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

using testkit::TempDir;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Two source files, a key, a statistics block, a reference index and the
// hidden file index; numeric, fixed and variable cells.
void MakeTable(const std::string& path, int32_t rows) {
  int32_t slots = 2, perFile = 0;
  const int32_t extra = crsGetExtraSize(2, 4, &slots, &perFile);
  RsParamBlock* b = rsAllocParam(2, 4, extra, 0x0001 | 0x0008);
  rsSetColumnParam(b, 0, "time", "TIME", 0x1009, 4);
  rsSetColumnParam(b, 1, "level", nullptr, 0x1004, 2);
  rsSetColumnParam(b, 2, "name", nullptr, 2, 6);
  rsSetColumnParam(b, 3, "blob", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  iodesc* s = rsSeekExtra(c, 0);
  ASSERT_NE(s, nullptr);
  const uint8_t area[20] = {1, 2, 3};
  const uint8_t bytes[4] = {9, 8, 7, 6};
  crsWriteExtra(s, 0x12345678, area, 5, 4, slots, bytes);
  for (int32_t r = 0; r < rows; ++r) {
    if (r == rows / 2) {
      ASSERT_EQ(rsAppendFile(c, 1), 0);
    }
    ASSERT_EQ(rsAppendRow(c), 0);
    const uint32_t t = 100 + 10 * static_cast<uint32_t>(r);
    const int16_t level = static_cast<int16_t>(-r);
    ASSERT_EQ(rsWriteValue(c, r, 0, &t), 0);
    if (r % 3) {
      ASSERT_EQ(rsWriteValue(c, r, 1, &level), 0);
    }
    ASSERT_EQ(rsWriteFixed(c, r, 2, "abcdef", r % 7), 0);
    std::string blob(static_cast<size_t>(r * 40), 'x');
    ASSERT_EQ(rsWriteVariable(c, r, 3, blob.data(), static_cast<int32_t>(blob.size())), 0);
    ASSERT_EQ(rsSetRefIndex(c, r, static_cast<uint32_t>(rows - r)), 0);
  }
  rsClose(c);
}

// Every read the library offers on an open table; only return codes count.
void Exercise(RsContext* c) {
  const int32_t rows = rsGetRowCount(c), columns = rsGetColumnCount(c);
  uint8_t buf[512];
  // A damaged row count may claim billions of rows: the first ones, the last
  // ones and the one past the end are enough.
  std::vector<int32_t> picked;
  for (int32_t r = 0; r < rows && r < 16; ++r) picked.push_back(r);
  for (int32_t r = std::max(16, rows - 4); r <= rows && r >= 0; ++r) picked.push_back(r);
  for (int32_t r : picked) {
    for (int32_t k = 0; k < columns; ++k) {
      const int32_t type = rsGetColumnType(c, k);
      if (type == 2) {
        if (rsGetFixedSize(c, r, k) > 0) rsReadFixed(c, buf, rsGetColumnSize(c, k));
      } else if (type == 0x0801) {
        const int32_t n = rsGetVariableSize(c, r, k);
        if (n > 0 && n <= static_cast<int32_t>(sizeof buf)) rsReadVariable(c, buf, n);
      } else if ((type & 0xF000) && rsGetColumnSize(c, k) <= 8) {
        double d;
        rsReadValue(c, r, k, buf);
        rsReadReal(c, r, k, &d);
      }
    }
    rsGetFileIndex(c, r);
    uint32_t ref;
    rsGetRefIndex(c, r, &ref);
  }
  for (int32_t f = -1; f <= rsGetFileCount(c); ++f) {
    int32_t range[2];
    rsGetFileRowCount(c, f);
    rsGetFileRowRange(c, f, range);
  }
  int32_t found = 0;
  uint32_t ref = 1;
  rsSearchRefIndex(c, ref, &found);
  const uint32_t key = 130;
  if (columns > 0) rsBinarySearch(c, 0, rows, 0, &key, 0, buf, &found);
  if (rsGetExtraSize(c) > 0 && rsGetBindState(c, nullptr, nullptr) == 0) {
    if (iodesc* s = rsSeekExtra(c, 0)) {
      uint32_t value;
      uint8_t area[20], byte;
      int32_t marker, perFile, header;
      free(crsReadExtra(c, s, &value, area, &byte, &marker, &perFile, &header));
    }
  }
}

// Cuts `victim` at every length, restoring it each time, and opens `opened`.
void CutEverywhere(const std::string& victim, const std::string& opened) {
  const std::vector<uint8_t> whole = ReadAll(victim);
  ASSERT_GT(whole.size(), 20u);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(victim + " cut at " + std::to_string(cut));
    WriteAll(victim, whole.data(), cut);
    rsConfirmSignature(victim.c_str());
    RsContext* c = nullptr;
    const int32_t r = rsOpen(&c, opened.c_str(), nullptr, nullptr);
    if (r == 0) {
      Exercise(c);
      EXPECT_EQ(rsClose(c), 0);
    } else {
      EXPECT_LT(r, 0);
      EXPECT_EQ(c, nullptr);
    }
  }
  WriteAll(victim, whole.data(), whole.size());
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, opened.c_str(), nullptr, nullptr), 0);  // whole again, still good
  rsClose(c);
}

TEST(RsDamaged, TruncatedRecordSetSideFileAndBundle) {
  TempDir t;
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf");
  MakeTable(a, 8);
  MakeTable(b, 3);
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(t.File("ab.rsb").c_str(), names, 2, 1, 0, 0, 0), 0);
  CutEverywhere(a, a);
  CutEverywhere(t.File("a_.rsf"), a);
  CutEverywhere(t.File("ab.rsb"), t.File("ab.rsb"));
  // A side file cut short fails its own open plainly too.
  const std::vector<uint8_t> side = ReadAll(t.File("a_.rsf"));
  WriteAll(t.File("a_.rsf"), side.data(), 2);
  VbFile* vb = nullptr;
  EXPECT_EQ(rsvbOpen(&vb, t.File("a_.rsf").c_str(), nullptr), -2049);
  EXPECT_EQ(vb, nullptr);
}

// Every header byte of a record set, a side file and a bundle set to values
// that break counts, lengths and types.
TEST(RsDamaged, CorruptHeaderBytes) {
  TempDir t;
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf");
  MakeTable(a, 4);
  MakeTable(b, 2);
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(t.File("ab.rsb").c_str(), names, 1, 2, 1, 0, 0x0004), 0);
  for (const std::string& victim : {a, t.File("a_.rsf"), t.File("ab.rsb")}) {
    const std::string opened = victim == t.File("a_.rsf") ? a : victim;
    const std::vector<uint8_t> whole = ReadAll(victim);
    const size_t span = std::min<size_t>(whole.size(), 140);
    for (size_t at = 0; at < span; ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
        SCOPED_TRACE(victim + " byte " + std::to_string(at) + " = " + std::to_string(value));
        std::vector<uint8_t> bytes = whole;
        bytes[at] = value;
        WriteAll(victim, bytes.data(), bytes.size());
        RsContext* c = nullptr;
        if (rsOpen(&c, opened.c_str(), nullptr, nullptr) == 0) {
          Exercise(c);
          rsCloseFile(c);  // keep the damage from being written back
          rsClose(c);
        }
      }
    }
    WriteAll(victim, whole.data(), whole.size());
  }
}

TEST(RsDamaged, RowsPastTheEndOfTheFileAreLeftOutAtOpen) {
  TempDir t;
  const std::string a = t.File("a.rsf");
  MakeTable(a, 4);
  const std::vector<uint8_t> whole = ReadAll(a);
  rowset::RsfHeader h;
  size_t used = 0;
  ASSERT_EQ(rowset::DecodeRsfHeader(whole.data(), whole.size(), &h, &used), 0);
  auto withHeader = [&](const rowset::RsfHeader& changed) {
    std::vector<uint8_t> bytes = whole;
    const auto head = rowset::EncodeRsfHeader(changed);
    std::copy(head.begin(), head.end(), bytes.begin());
    WriteAll(a, bytes.data(), bytes.size());
  };
  // A current file index beyond the file count is kept; the rows are all there.
  rowset::RsfHeader current = h;
  current.currentFile = 40;
  withHeader(current);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  uint32_t v = 0;
  EXPECT_EQ(rsReadValue(c, 3, 0, &v), 0);
  EXPECT_EQ(rsReadValue(c, 4, 0, &v), -1);
  EXPECT_EQ(rsGetFixedSize(c, 999, 2), -1);
  EXPECT_EQ(rsGetVariableSize(c, 999, 3), -1);
  Exercise(c);
  rsCloseFile(c);  // nothing is written back through a closed handle
  rsClose(c);
  // One row more than the file holds, or a billion: the table is the rows
  // that are there.
  for (uint32_t rows : {5u, 1000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(rows);
    rowset::RsfHeader more = h;
    more.rowCount = rows;
    withHeader(more);
    ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(rsGetRowCount(c), 4);
    EXPECT_EQ(rsReadValue(c, 3, 0, &v), 0);
    EXPECT_EQ(v, 130u);
    EXPECT_EQ(rsReadValue(c, 4, 0, &v), -1);
    Exercise(c);
    rsClose(c);
    EXPECT_EQ(ReadAll(a).size(), whole.size());  // a read leaves the file as it was
  }

  // Cut inside its last row: rows 0-2 are read, row 3 is not, in any column,
  // though its first bytes are there.
  WriteAll(a, whole.data(), whole.size() - 1);
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 3);
  EXPECT_EQ(rsReadValue(c, 2, 0, &v), 0);
  EXPECT_EQ(v, 120u);
  EXPECT_EQ(rsGetFixedSize(c, 2, 2), 2);
  EXPECT_EQ(rsGetVariableSize(c, 2, 3), 80);
  EXPECT_EQ(rsReadValue(c, 3, 0, &v), -1);
  EXPECT_EQ(rsGetFixedSize(c, 3, 2), -1);
  EXPECT_EQ(rsGetVariableSize(c, 3, 3), -1);
  EXPECT_EQ(rsGetRefIndex(c, 3, &v), -1);
  // The second file began at row 2 and keeps row 2 alone.
  EXPECT_EQ(rsGetFileRowCount(c, 0), 2);
  EXPECT_EQ(rsGetFileRowCount(c, 1), 1);
  EXPECT_EQ(rsGetFileIndex(c, 2), 1);
  Exercise(c);
  rsClose(c);
  EXPECT_EQ(ReadAll(a), std::vector<uint8_t>(whole.begin(), whole.end() - 1));
  // A row added takes the place of the cut one and the header is written.
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(rsAppendRow(c), 0);
  v = 77;
  ASSERT_EQ(rsWriteValue(c, 3, 0, &v), 0);
  rsClose(c);
  EXPECT_EQ(ReadAll(a).size(), whole.size());
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 4);
  EXPECT_EQ(rsReadValue(c, 3, 0, &v), 0);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(rsGetFileRowCount(c, 1), 2);
  rsClose(c);

  // Cut before its first row: an empty table.
  WriteAll(a, whole.data(), static_cast<size_t>(rowset::RsfHeaderSize(h)));
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 0);
  EXPECT_EQ(rsReadValue(c, 0, 0, &v), -1);
  rsClose(c);
}

// A header that claims more bytes than the file holds (an extra block past
// its end) is damaged: no open takes it, and none writes to the file or makes
// a side file for it first. An extra block that ends with the file is sound.
TEST(RsDamaged, HeaderRunningPastTheEndOfTheFileIsRefused) {
  TempDir t;
  const std::string a = t.File("a.rsf"), side = t.File("a_.rsf");
  struct Case {
    const char* what;
    bool variable;
    int32_t rows;
    int64_t extra;  // -1: the rows' bytes and one more; -2: exactly the rows' bytes
    int32_t open;
  };
  const Case cases[] = {
      {"largest extra size", false, 0, 0xFFFFFFFF, rowset::kErrNotRecordSet},
      {"one byte past the end", false, 0, 1, rowset::kErrNotRecordSet},
      {"past the rows by one byte", false, 2, -1, rowset::kErrNotRecordSet},
      {"a side file to make", true, 2, 0x7FFFFFFF, rowset::kErrNotRecordSet},
      {"ending with the file", false, 2, -2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    unlink(a.c_str());
    unlink(side.c_str());
    RsParamBlock* b = rsAllocParam(1, k.variable ? 2 : 1, 0, 0x0001);
    rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
    if (k.variable) rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
    RsOpenRequest req{b, nullptr, nullptr};
    RsContext* c = nullptr;
    ASSERT_EQ(rsOpen(&c, a.c_str(), &req, nullptr), 0);
    rsFreeParam(b);
    for (int32_t r = 0; r < k.rows; ++r) {
      ASSERT_EQ(rsAppendRow(c), 0);
      if (k.variable) {
        ASSERT_EQ(rsWriteVariable(c, r, 1, "text", 4), 0);
      }
    }
    ASSERT_EQ(rsClose(c), 0);
    if (k.variable) unlink(side.c_str());
    std::vector<uint8_t> bytes = ReadAll(a);
    rowset::RsfHeader h;
    size_t used = 0;
    ASSERT_EQ(rowset::DecodeRsfHeader(bytes.data(), bytes.size(), &h, &used), 0);
    const uint64_t rowBytes = bytes.size() - used;
    const uint32_t extra = static_cast<uint32_t>(k.extra == -1   ? rowBytes + 1
                                                 : k.extra == -2 ? rowBytes
                                                                 : k.extra);
    for (int i = 0; i < 4; ++i) bytes[used - 4 + i] = static_cast<uint8_t>(extra >> (8 * i));
    WriteAll(a, bytes.data(), bytes.size());
    EXPECT_EQ(rsOpenReadOnly(&c, a.c_str(), nullptr), k.open);
    if (c) {
      EXPECT_EQ(rsGetRowCount(c), 0);
      rsClose(c);
    }
    EXPECT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), k.open);
    if (c) {
      EXPECT_EQ(rsAppendRow(c), 0);
      EXPECT_EQ(rsClose(c), 0);
    } else {
      EXPECT_EQ(ReadAll(a), bytes);
      EXPECT_NE(access(side.c_str(), F_OK), 0);
    }
  }
}

TEST(RsDamaged, HiddenColumnsOfTheWrongWidthAreRefused) {
  TempDir t;
  const std::string a = t.File("h.rsf");
  struct Case {
    uint16_t flags;
    std::vector<rowset::Column> columns;
    int32_t open;
  };
  const Case cases[] = {
      {0x0008, {{"v", 0x1009, 4}, {"", 0, 4}}, 0},
      {0x0008, {{"v", 0x1009, 4}, {"", 0, 0}}, -2049},  // reads 4 bytes from a 0-byte cell
      {0x0008, {{"v", 0x1009, 4}, {"", 0, 2}}, -2049},
      {0x0001, {{"v", 0x1009, 4}, {"", 0, 2}}, 0},
      {0x0001, {{"v", 0x1009, 4}, {"", 0, 4}}, -2049},
      {0x0009, {{"", 0, 4}}, -2049},  // two hidden columns claimed, one stored
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << k.flags << " columns " << k.columns.size());
    rowset::RsfHeader h;
    h.flags = k.flags;
    h.rowCount = 2;
    h.firstRows = {0};
    h.columns = k.columns;
    std::vector<uint8_t> bytes = rowset::EncodeRsfHeader(h);
    uint32_t row = 0;
    for (const auto& col : k.columns) row += rowset::CellSize(col.type, col.size);
    bytes.resize(bytes.size() + 2 * row, 1);
    WriteAll(a, bytes.data(), bytes.size());
    RsContext* c = nullptr;
    EXPECT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), k.open);
    if (c) {
      // Reads of the hidden cells keep the cursor in step with the rows.
      uint32_t ref = 0, v = 0;
      rsGetRefIndex(c, 0, &ref);
      rsGetFileIndex(c, 0);
      EXPECT_EQ(rsReadValue(c, 1, 0, &v), 0);
      EXPECT_EQ(v, 0x01010101u);
      rsCloseFile(c);
      rsClose(c);
    }
  }
}

TEST(RsDamaged, FileIndexStaysInsideTheTableAfterAppendingPastIt) {
  TempDir t;
  RsParamBlock* b = rsAllocParam(2, 1, 0, 0);
  rsSetColumnParam(b, 0, "v", nullptr, 0x1008, 2);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("f.rsf").c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  ASSERT_EQ(rsAppendRow(c), 0);
  ASSERT_EQ(rsAppendFile(c, 1), 0);
  ASSERT_EQ(rsAppendRow(c), 0);
  ASSERT_EQ(rsAppendFile(c, 5), 0);  // past the file count: stored, table kept
  ASSERT_EQ(rsAppendRow(c), 0);
  ASSERT_EQ(rsAppendFile(c, 0x7FFFFFFF), -7);
  EXPECT_EQ(rsGetFileIndex(c, 0), 0);
  EXPECT_EQ(rsGetFileIndex(c, 1), 1);
  EXPECT_EQ(rsGetFileIndex(c, 2), 1);
  EXPECT_EQ(rsGetFileIndex(c, 3), 1);
  EXPECT_EQ(rsGetFileIndex(c, -1), -1);
  rsClose(c);
  // The stored index past the file count comes back from the header safely.
  ASSERT_EQ(rsOpen(&c, t.File("f.rsf").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 3);
  EXPECT_EQ(rsGetFileIndex(c, 2), 1);
  EXPECT_EQ(rsGetFileRowCount(c, 1), 2);
  rsClose(c);
}

std::vector<uint8_t> BundleNaming(const std::vector<std::string>& names) {
  rowset::RsbHeader h;
  h.rows = 1;
  h.columns = static_cast<uint16_t>(names.size());
  h.names = names;
  return rowset::EncodeRsbHeader(h);
}

TEST(RsDamaged, HostileBundleRemovesNothingOutsideItsFolder) {
  TempDir t;
  fs::create_directories(t.File("b/sub"));
  fs::create_directories(t.File("outside"));
  const std::string victim = t.File("outside/victim.rsf");
  const std::string absVictim = t.File("outside/abs.rsf");
  std::ofstream(victim).close();
  std::ofstream(absVictim).close();
  struct Case {
    std::string name;
    std::string target;  // the empty file the member names
    bool removed;
  };
  const Case cases[] = {
      {"../outside/victim.rsf", victim, false},
      {"sub/../../outside/victim.rsf", victim, false},
      {absVictim, absVictim, false},
      {"sub/empty.rsf", t.File("b/sub/empty.rsf"), true},  // its own folder: as before
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::ofstream(k.target).close();
    const auto bytes = BundleNaming({k.name});
    const std::string bundle = t.File("b/h.rsb");
    WriteAll(bundle, bytes.data(), bytes.size());
    RsContext* c = nullptr;
    EXPECT_LT(rsOpen(&c, bundle.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(fs::exists(k.target), !k.removed);
  }
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(absVictim));
  // Outside a bundle an empty file opened without a request still goes.
  RsContext* c = nullptr;
  EXPECT_EQ(rsOpen(&c, victim.c_str(), nullptr, nullptr), -2049);
  EXPECT_FALSE(fs::exists(victim));
}

TEST(RsDamaged, MergeOfDifferentLayoutsAndAMergeThatCannotFinish) {
  TempDir t;
  struct Col {
    const char* name;
    int32_t type, size;
  };
  auto create = [&](const std::string& name, std::vector<Col> cols) {
    RsParamBlock* b = rsAllocParam(1, static_cast<int32_t>(cols.size()), 0, 0);
    for (size_t i = 0; i < cols.size(); ++i)
      rsSetColumnParam(b, static_cast<int32_t>(i), cols[i].name, nullptr, cols[i].type,
                       cols[i].size);
    RsOpenRequest req{b, nullptr, nullptr};
    RsContext* c = nullptr;
    EXPECT_EQ(rsOpen(&c, t.File(name).c_str(), &req, nullptr), 0);
    rsFreeParam(b);
    return c;
  };
  // Sources with other columns beside the merged one: signed 32-bit values.
  RsContext* s1 = create("s1.rsf", {{"t", 0x1405, 4}, {"name", 2, 5}});
  RsContext* s2 = create("s2.rsf", {{"t", 0x1405, 4}, {"x", 0x1806, 8}, {"y", 0x1107, 1}});
  RsContext* d = create("d.rsf", {{"t", 0x1405, 4}});
  const int32_t v1[] = {-5, 0, 9}, v2[] = {-7, 3};
  for (int32_t v : v1) {
    ASSERT_EQ(rsAppendRow(s1), 0);
    ASSERT_EQ(rsWriteValue(s1, rsGetRowCount(s1) - 1, 0, &v), 0);
  }
  for (int32_t v : v2) {
    ASSERT_EQ(rsAppendRow(s2), 0);
    ASSERT_EQ(rsWriteValue(s2, rsGetRowCount(s2) - 1, 0, &v), 0);
  }
  RsContext* sources[] = {s1, s2};
  ASSERT_EQ(rsMerge(d, sources, 2, 0, nullptr, nullptr), 0);
  std::vector<int32_t> got;
  for (int32_t r = 0; r < rsGetRowCount(d); ++r) {
    int32_t v = 0;
    ASSERT_EQ(rsReadValue(d, r, 0, &v), 0);
    got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<int32_t>{-7, -5, 0, 3, 9}));
  rsClose(d);
  rsClose(s2);

  // A source whose rows cannot be read: the merge answers a failure.
  rsClose(s1);
  const uintmax_t whole = fs::file_size(t.File("s1.rsf"));
  RsContext* bad = nullptr;
  ASSERT_EQ(rsOpen(&bad, t.File("s1.rsf").c_str(), nullptr, nullptr), 0);
  // The rows go after the open (another program cuts the file): 3 rows of a
  // 5-byte number and a 7-byte fixed cell.
  fs::resize_file(t.File("s1.rsf"), whole - 3 * 12);
  RsContext* d2 = create("d2.rsf", {{"t", 0x1405, 4}});
  RsContext* broken[] = {bad};
  EXPECT_EQ(rsMerge(d2, broken, 1, 0, nullptr, nullptr), -1);
  rsCloseFile(bad);
  rsClose(bad);
  rsClose(d2);
}

}  // namespace

namespace {

TEST(RsDamaged, ValuesAddedAfterReopeningASideFileGoToItsEnd) {
  TempDir t;
  const std::string a = t.File("v.rsf");
  RsParamBlock* b = rsAllocParam(1, 1, 0, 0);
  rsSetColumnParam(b, 0, "note", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, a.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  ASSERT_EQ(rsAppendRow(c), 0);
  ASSERT_EQ(rsWriteVariable(c, 0, 0, "first", 5), 0);
  rsClose(c);
  for (const char* more : {"second", "third"}) {
    ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(rsAppendRow(c), 0);
    ASSERT_EQ(rsWriteVariable(c, rsGetRowCount(c) - 1, 0, more, static_cast<int32_t>(strlen(more))),
              0);
    rsClose(c);
  }
  ASSERT_EQ(rsConfirmSignature(t.File("v_.rsf").c_str()), 1);  // the side file's header survives
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  const char* want[] = {"first", "second", "third"};
  for (int32_t r = 0; r < 3; ++r) {
    char buf[16] = {};
    const int32_t n = rsGetVariableSize(c, r, 0);
    ASSERT_EQ(n, static_cast<int32_t>(strlen(want[r])));
    ASSERT_EQ(rsReadVariable(c, buf, n), 0);
    EXPECT_STREQ(buf, want[r]);
  }
  rsClose(c);
}

}  // namespace
