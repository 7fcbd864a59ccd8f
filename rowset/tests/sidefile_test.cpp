// Variable-binary side files and the cells that refer into them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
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

using testkit::TempDir;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A descriptor on a scratch file that stands in for a record set's cell stream.
struct CellFile {
  iodesc d{};
  explicit CellFile(const std::string& path) {
    d.read = read_file;
    d.write = write_file;
    d.seek = seek_file;
    EXPECT_EQ(open_file(&d, path.c_str(), 0x103), 0);
  }
  ~CellFile() { close_file(&d); }
  void Rewind() { io_seek(&d, 0, nullptr, 0); }
};

TEST(SideFile, NamesAndCreation) {
  TempDir t;
  const char* cases[][2] = {
      {"D:\\a\\t.rsf", "D:\\a\\t_.rsf"}, {"/a.b/t", "/a.b/t_"}, {"/x/y.z.rsf", "/x/y.z_.rsf"}};
  for (const auto& c : cases) {
    char* n = rsvbAllocDefaultFileName(c[0]);
    EXPECT_STREQ(n, c[1]);
    free(n);
  }
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, t.File("v_.rsf").c_str(), nullptr), 0);
  EXPECT_EQ(ReadAll(t.File("v_.rsf")), rowset::EncodeVbfHeader());
  VbFile* again = nullptr;
  ASSERT_EQ(rsvbOpen(&again, t.File("v_.rsf").c_str(), nullptr), 0);
  EXPECT_EQ(again, vb);
  EXPECT_EQ(rsvbGetOpenCount(vb), 2);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("v_.rsf").c_str()), 2);
  rsvbClose(again);
  rsvbClose(vb);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("v_.rsf").c_str()), 0);
  std::ofstream(t.File("bad")) << "XYZ12345";
  EXPECT_EQ(rsvbOpen(&vb, t.File("bad").c_str(), nullptr), -2049);
}

TEST(SideFile, ValuesReferencesAndAppendPosition) {
  TempDir t;
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, t.File("v_.rsf").c_str(), nullptr), 0);
  CellFile cells(t.File("cells"));
  const std::string ten = "0123456789";
  ASSERT_EQ(rsvbAssign(vb, &cells.d, ten.data(), 10), 0);
  const std::vector<uint8_t> big(70000, 0xAB);
  ASSERT_EQ(rsvbAssign(vb, &cells.d, big.data(), 70000), 0);
  ASSERT_EQ(rsvbAssign(vb, &cells.d, nullptr, 0), 0);   // empty
  ASSERT_EQ(rsvbAssign(vb, &cells.d, nullptr, -1), 0);  // no value
  cells.Rewind();
  uint32_t refs[8];
  ASSERT_EQ(io_read(&cells.d, refs, 8, IO_U32LE), 8);
  EXPECT_EQ(refs[0], 13u);
  EXPECT_EQ(refs[1], 0x10000000u);
  EXPECT_EQ(refs[2], 13u + 11);
  EXPECT_EQ(refs[3], 0x40000000u);
  EXPECT_EQ(refs[4], 1u);
  EXPECT_EQ(refs[5], 0u);
  EXPECT_EQ(refs[6], 0u);
  EXPECT_EQ(refs[7], 0u);

  cells.Rewind();
  iodesc* s = nullptr;
  int32_t len = -1;
  ASSERT_EQ(rsvbGetIO(vb, &cells.d, 0, &s, &len), 0);
  EXPECT_EQ(len, 10);
  char got[10];
  ASSERT_EQ(io_read(s, got, 10, 0), 10);
  EXPECT_EQ(std::string(got, 10), ten);
  // Reading moved the stream; the next value still goes to the end.
  ASSERT_EQ(rsvbAssign(vb, &cells.d, "zz", 2), 0);  // over the second reference
  ASSERT_EQ(rsvbGetIO(vb, &cells.d, 0, &s, &len), 0);
  EXPECT_EQ(len, 0);  // the empty value: no seek, length 0
  EXPECT_EQ(rsvbGetIO(vb, &cells.d, 0, &s, &len), -7);
  cells.Rewind();
  EXPECT_EQ(rsvbGetAssignedState(&cells.d, 1), 0);
  EXPECT_EQ(rsvbGetIO(vb, &cells.d, 3, &s, nullptr), 0);  // offset into the value, no length
  ASSERT_EQ(io_read(s, got, 2, 0), 2);
  EXPECT_EQ(std::string(got, 2), "34");
  ASSERT_EQ(rsvbGetIO(vb, &cells.d, 0, &s, &len), 0);
  EXPECT_EQ(len, 2);
  ASSERT_EQ(io_read(s, got, 2, 0), 2);
  EXPECT_EQ(std::string(got, 2), "zz");
  rsvbClose(vb);
  EXPECT_EQ(ReadAll(t.File("v_.rsf")).size(), 13u + 11 + 70004 + 3);
}

TEST(SideFile, RecordSetWithVariableColumn) {
  TempDir t;
  const std::string path = t.File("t.rsf");
  RsParamBlock* b = rsAllocParam(1, 2, 0, 0);
  ASSERT_EQ(rsSetColumnParam(b, 0, "id", nullptr, 0x1009, 4), 1);
  ASSERT_EQ(rsSetColumnParam(b, 1, "blob", nullptr, 0x0801, 8), 1);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  ASSERT_NE(rsGetVariableBinaryContext(c), nullptr);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("t_.rsf").c_str()), 1);
  const std::string values[] = {"first value", "", std::string(300, 'x')};
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(rsAppendRow(c), 0);
    const uint32_t id = static_cast<uint32_t>(r);
    ASSERT_EQ(rsWriteValue(c, r, 0, &id), 0);
    ASSERT_EQ(rsWriteVariable(c, r, 1, values[r].data(), static_cast<int32_t>(values[r].size())),
              0);
  }
  ASSERT_EQ(rsAppendRow(c), 0);  // a fourth row without a value
  rsClose(c);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("t_.rsf").c_str()), 0);

  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  for (int r = 0; r < 3; ++r) {
    const int32_t len = rsGetVariableSize(c, r, 1);
    ASSERT_EQ(len, static_cast<int32_t>(values[r].size())) << r;
    std::string got(static_cast<size_t>(len), '\0');
    ASSERT_EQ(rsReadVariable(c, got.data(), len), 0);
    EXPECT_EQ(got, values[r]);
  }
  EXPECT_EQ(rsGetVariableSize(c, 3, 1), -7);
  uint32_t id = 0;
  ASSERT_EQ(rsReadValue(c, 2, 0, &id), 0);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(rsGetVariableSize(c, 0, 0), -1);  // not a variable column
  // Another side file for an open path is a conflict.
  VbFile* other = nullptr;
  ASSERT_EQ(rsvbOpen(&other, t.File("other_.rsf").c_str(), nullptr), 0);
  RsOpenRequest share{nullptr, nullptr, other};
  RsContext* c2 = nullptr;
  EXPECT_EQ(rsOpen(&c2, path.c_str(), &share, nullptr), -2052);
  rsvbClose(other);
  rsClose(c);
}

}  // namespace
