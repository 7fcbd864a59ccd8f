// Opening, sharing and closing record-set files; file ranges and keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// Builds small record-set files byte by byte, opens them through the library and checks what it
// reads, refuses and writes back. ThreeFiles gives a header, FileBytes adds the extra block and
// the rows, and WriteAll puts the result in a temporary folder for rsOpen. Tests that change
// something close the context before they read the file again, because the last close writes the
// header. Reference indexes follow the row number, so a wrong row offset shows up as a wrong
// value.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces become the end-of-stream iterator; a file that cannot be opened gives an
  // empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream closes on return, so the bytes are written out before the caller's next rsOpen.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Three files, the middle one empty; one u16 column and the hidden reference index.
RsfHeader ThreeFiles(uint16_t version = 2) {
  RsfHeader h;
  h.version = version;
  h.flags = kRsfProperties | kRsfReferenceColumn;
  h.rowCount = 10;
  h.currentFile = 2;
  // Each entry is the row where a file starts, and the file ends where the next one starts: file 0
  // has rows 0 to 4, file 1 has none, file 2 has rows 5 to 9.
  h.firstRows = {0, 5, 5};
  h.columns = {{"rx", 0x1008, 2}, {"", 0, 4}};
  h.properties = {{"LEVEL_DBM", 0}};
  h.extraSize = 3;
  return h;
}

// A row takes 7 bytes: 3 for the numeric cell of a 2-byte value, then 4 for the reference index,
// low byte first. Row 9 holds 27 and 109.
std::vector<uint8_t> FileBytes(const RsfHeader& h) {
  auto bytes = EncodeRsfHeader(h);
  bytes.insert(bytes.end(), h.extraSize, 0xEE);
  for (uint32_t r = 0; r < h.rowCount; ++r) {
    const auto cell = EncodeNumeric(r * 3, 2);
    bytes.insert(bytes.end(), cell.begin(), cell.end());
    const uint32_t ref = 100 + r;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(ref >> (8 * i)));
  }
  return bytes;
}

TEST(RsOpen, MissingEmptyAndForeignFiles) {
  TempDir t;
  // A non-null start value shows that a failed open sets the pointer to null.
  RsContext* c = reinterpret_cast<RsContext*>(1);
  EXPECT_EQ(rsOpen(&c, t.File("none.rsf").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(c, nullptr);
  WriteAll(t.File("empty.rsf"), {});
  EXPECT_EQ(rsOpen(&c, t.File("empty.rsf").c_str(), nullptr, nullptr), kErrNotRecordSet);
  EXPECT_FALSE(std::filesystem::exists(t.File("empty.rsf")));
  WriteAll(t.File("other"), {'X', 'Y', 'Z', 1, 0});
  EXPECT_EQ(rsOpen(&c, t.File("other").c_str(), nullptr, nullptr), kErrNotRecordSet);
  // Two bytes are too few to judge the signature, so this is a read failure (-1) and not
  // kErrNotRecordSet.
  WriteAll(t.File("short"), {'R', 'S'});
  EXPECT_EQ(rsOpen(&c, t.File("short").c_str(), nullptr, nullptr), -1);
  auto cut = FileBytes(ThreeFiles());
  // The cut falls inside the header; a cut among the rows would still open, with fewer rows.
  cut.resize(30);
  WriteAll(t.File("cut.rsf"), cut);
  EXPECT_EQ(rsOpen(&c, t.File("cut.rsf").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(rsGetFileOpenCount(t.File("cut.rsf").c_str()), 0);
}

TEST(RsOpen, SharedObjectAndHeaderWrittenAtTheLastClose) {
  TempDir t;
  const std::string path = t.File("t.rsf");
  const auto original = FileBytes(ThreeFiles());
  WriteAll(path, original);
  RsContext *a = nullptr, *b = nullptr;
  ASSERT_EQ(rsOpen(&a, path.c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(rsOpen(&b, path.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetOpenCount(a), 2);
  EXPECT_EQ(rsGetFileOpenCount(path.c_str()), 2);
  EXPECT_STREQ(rsGetFileName(b), path.c_str());
  EXPECT_EQ(rsGetColumnCount(a), 1);
  EXPECT_STREQ(rsGetColumnName(a, 0), "rx");
  EXPECT_EQ(rsGetColumnSize(a, 0), 2);
  EXPECT_EQ(rsGetColumnType(a, 0), 0x1008);
  EXPECT_EQ(rsGetColumnType(a, 1), 255);  // the hidden column is not visible
  EXPECT_EQ(rsGetColumnName(a, 1), nullptr);
  EXPECT_EQ(rsGetExtraSize(a), 3);
  EXPECT_EQ(rsGetRowCount(a), 10);
  EXPECT_EQ(rsGetFileCount(a), 3);
  // The parameter block pointer is not a usable address, so the refusal has to come before the
  // block is read.
  RsOpenRequest create{reinterpret_cast<void*>(1), nullptr, nullptr};
  RsContext* c = nullptr;
  EXPECT_EQ(rsOpen(&c, path.c_str(), &create, nullptr), -2050);  // open already

  ASSERT_EQ(rsAppendFile(a, 0), 0);  // past the file count: only the index moves
  EXPECT_EQ(rsClose(a), 0);
  EXPECT_EQ(ReadAll(path), original);  // b still holds the object
  EXPECT_EQ(rsClose(b), 0);
  EXPECT_EQ(rsGetFileOpenCount(path.c_str()), 0);
  const auto after = ReadAll(path);
  ASSERT_EQ(after.size(), original.size());
  RsfHeader h;
  ASSERT_EQ(DecodeRsfHeader(after.data(), after.size(), &h, nullptr), 0);
  EXPECT_EQ(h.currentFile, 3);
  auto expect = ThreeFiles();
  expect.currentFile = 3;
  EXPECT_EQ(h, expect);
  // The moved file index lies in the first 40 bytes; everything after them must stay as it was.
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 40, after.end()),
            std::vector<uint8_t>(original.begin() + 40, original.end()));
  EXPECT_EQ(rsClose(nullptr), 0);
}

TEST(RsOpen, VersionOneHeaderKeepsItsLayoutWhenRewritten) {
  TempDir t;
  const std::string path = t.File("v1.rsf");
  const auto original = FileBytes(ThreeFiles(1));
  WriteAll(path, original);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  uint32_t ref = 0;
  ASSERT_EQ(rsGetRefIndex(c, 9, &ref), 0);
  EXPECT_EQ(ref, 109u);
  // The current file goes from 2 to 3, the same step that an argument of 0 makes in the
  // shared-object test.
  ASSERT_EQ(rsAppendFile(c, 1), 0);
  rsClose(c);
  const auto after = ReadAll(path);
  ASSERT_EQ(after.size(), original.size());
  RsfHeader h;
  ASSERT_EQ(DecodeRsfHeader(after.data(), after.size(), &h, nullptr), 0);
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.currentFile, 3);
  // The last 70 bytes are the ten rows of 7 bytes, which a header rewrite must not shift.
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 70, after.end()),
            std::vector<uint8_t>(original.end() - 70, original.end()));
}

TEST(RsOpen, FileIndexRangesAndSelection) {
  TempDir t;
  const std::string path = t.File("r.rsf");
  WriteAll(path, FileBytes(ThreeFiles()));
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  for (int32_t row = 0; row < 10; ++row) EXPECT_EQ(rsGetFileIndex(c, row), row < 5 ? 0 : 2) << row;
  EXPECT_EQ(rsGetFileRowCount(c, 0), 5);
  EXPECT_EQ(rsGetFileRowCount(c, 1), 0);
  EXPECT_EQ(rsGetFileRowCount(c, 2), 5);
  int32_t range[2];
  EXPECT_EQ(rsGetFileRowRange(c, 2, range), 0);
  EXPECT_EQ(range[0], 5);
  EXPECT_EQ(range[1], 10);
  // Valid indexes are 0 to 2. The refused call still writes range[0], which goes from 5 to 10, the
  // row count.
  EXPECT_EQ(rsGetFileRowRange(c, 3, range), -7);
  EXPECT_EQ(range[0], 10);
  // Files 2 and 3 are asked for, but 3 is past the table; the next call fails on its start alone,
  // even with a count of 0.
  EXPECT_EQ(rsSetFileRange(c, 2, 2), -7);
  EXPECT_EQ(rsSetFileRange(c, 3, 0), -7);
  ASSERT_EQ(rsSetFileRange(c, 1, 2), 0);
  int32_t first = -1, count = -1;
  // The result tells whether the range is selected, not whether the call worked: 0 here, 1 after
  // rsSelectFileRange, which itself returns the previous state.
  EXPECT_EQ(rsGetFileRange(c, &first, &count), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rsSelectFileRange(c, 1), 0);
  EXPECT_EQ(rsGetFileRange(c, &first, &count), 1);
  EXPECT_EQ(rsGetRowCount(c), 5);
  EXPECT_EQ(rsGetFileCount(c), 2);
  EXPECT_EQ(rsGetFileIndex(c, 0), 1);  // file 2, counted from the selected first file
  EXPECT_EQ(rsGetFileRowRange(c, 1, range), 0);
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(range[1], 5);
  uint32_t ref = 0;
  ASSERT_EQ(rsGetRefIndex(c, 0, &ref), 0);
  EXPECT_EQ(ref, 105u);  // rows count from the selection too
  EXPECT_EQ(rsSelectFileRange(c, 0), 1);
  EXPECT_EQ(rsGetRowCount(c), 10);
  rsClose(c);
}

TEST(RsOpen, AppendingFilesInsideTheTable) {
  TempDir t;
  const std::string path = t.File("a.rsf");
  RsfHeader h = ThreeFiles();
  h.currentFile = 0;
  h.firstRows = {0, 0, 0};
  WriteAll(path, FileBytes(h));
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetFileIndex(c, 3), 0);
  ASSERT_EQ(rsAppendFile(c, 2), 0);
  // File 0 keeps all ten rows because the files after it now start at row 10 instead of 0.
  EXPECT_EQ(rsGetFileRowCount(c, 0), 10);
  EXPECT_EQ(rsGetFileRowCount(c, 2), 0);
  rsClose(c);
  // With this flag, moving past the last file is an error; without it, the same step from file 2
  // succeeds and only the index moves.
  h.flags |= kRsfFixedFileCount;
  h.currentFile = 2;
  WriteAll(path, FileBytes(h));
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsAppendFile(c, 0), -7);  // no room past the file count
  rsClose(c);
}

TEST(RsOpen, KeysPropertiesAndReferenceIndex) {
  TempDir t;
  const std::string path = t.File("k.rsf");
  WriteAll(path, FileBytes(ThreeFiles()));
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  // The column is named "rx", so the match comes from the property LEVEL_DBM, of which "LEVEL" is
  // only the beginning.
  EXPECT_EQ(rsSearchColumn(c, "LEVEL"), 0);
  EXPECT_EQ(rsSearchColumn(c, "LEVX"), -1);
  EXPECT_EQ(rsGetColumnKey(c, 0), nullptr);

  EXPECT_EQ(rsSetProperty(c, 7, 70), 0);
  EXPECT_EQ(rsSetProperty(c, 8, 80), 0);
  EXPECT_EQ(rsSetProperty(c, 9, 90), 0);
  // Setting returns 1 when the key already had a value and 0 when it is new; reading an absent key
  // gives 0.
  EXPECT_EQ(rsSetProperty(c, 8, 81), 1);
  EXPECT_EQ(rsGetProperty(c, 8), 81);
  EXPECT_EQ(rsDeleteProperty(c, 7), 0);
  EXPECT_EQ(rsGetProperty(c, 7), 0);
  EXPECT_EQ(rsSetProperty(c, 6, 60), 0);  // fills the inline pair again
  EXPECT_EQ(rsGetProperty(c, 9), 90);
  EXPECT_EQ(rsDeleteProperty(c, 9), 0);
  EXPECT_EQ(rsGetProperty(c, 9), 0);

  ASSERT_EQ(rsSetRefIndex(c, 3, 999), 0);
  int32_t row = -1;
  ASSERT_EQ(rsSearchRefIndex(c, 999, &row), 0);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(rsSearchRefIndex(c, 5000, &row), -1);
  rsClose(c);
  const auto bytes = ReadAll(path);
  // RsfHeaderSize counts the extra block too, so this skips rows 0 to 2 and the 3-byte numeric
  // cell of row 3.
  const size_t at = RsfHeaderSize(ThreeFiles()) + 3 * 7 + 3;
  EXPECT_EQ(bytes[at], 0xE7);  // 999 = 0x3E7
  EXPECT_EQ(bytes[at + 1], 0x03);
}

// Closes the context in the middle of the traversal, so rsTerminateContext must be able to go on
// after the current one is gone.
int32_t CountAndClose(RsContext* c, void* user) {
  ++*static_cast<int*>(user);
  return rsClose(c);
}

// Returns 5 so that the test can tell the callback's own result from the library's 0 or -7.
int32_t ReadRows(RsContext* c, void* user) {
  *static_cast<int32_t*>(user) = rsGetRowCount(c);
  return 5;
}

TEST(RsOpen, TraversalsAndContainerWindows) {
  TempDir t;
  // A record set stored at offset 512 of a container.
  const auto rs = FileBytes(ThreeFiles());
  std::vector<uint8_t> box(512, 0);
  box.insert(box.end(), rs.begin(), rs.end());
  // Bytes after the record set make its end differ from the container's end.
  box.resize(box.size() + 64, 0);
  WriteAll(t.File("box"), box);
  struct State {
    std::string container;
    int32_t length;
  } st{t.File("box"), static_cast<int32_t>(rs.size())};
  // Op 1 asks for the position and length inside the container, other ops for its path. The path
  // pointer is borrowed from st, which must outlive the opens.
  io_resolver resolver{&st, [](void* user, int32_t op, void* arg) -> int32_t {
                         auto* s = static_cast<State*>(user);
                         if (op == 1) {
                           auto* req = static_cast<io_resolve_request*>(arg);
                           req->start = 512;
                           req->length = s->length;
                         } else {
                           *static_cast<const char**>(arg) = s->container.c_str();
                         }
                         return 0;
                       }};
  // No file of this name is created; the open works only through the resolver, yet the context is
  // later found under this name.
  const std::string inside = t.File("inside.rsf");
  RsContext *a = nullptr, *b = nullptr;
  ASSERT_EQ(rsOpen(&a, inside.c_str(), nullptr, &resolver), 0);
  EXPECT_EQ(rsGetRowCount(a), 10);
  uint32_t ref = 0;
  ASSERT_EQ(rsGetRefIndex(a, 9, &ref), 0);
  EXPECT_EQ(ref, 109u);
  WriteAll(t.File("plain.rsf"), rs);
  ASSERT_EQ(rsOpen(&b, t.File("plain.rsf").c_str(), nullptr, nullptr), 0);
  int32_t rows = 0;
  EXPECT_EQ(rsInformativeContext(inside.c_str(), ReadRows, &rows), 5);
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(rsInformativeContext(t.File("nothing").c_str(), ReadRows, &rows), -7);
  int closed = 0;
  EXPECT_EQ(rsTerminateContext(CountAndClose, &closed), 0);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(rsGetFileOpenCount(inside.c_str()), 0);
  // Opening, reading and closing without a change leaves the container identical, padding
  // included.
  EXPECT_EQ(ReadAll(t.File("box")), box);
}

}  // namespace
