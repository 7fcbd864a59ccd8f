// Variable-binary side files and the cells that refer into them.
#include <errno.h>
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

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A record set of a number and a value (no hidden columns), its values in
// `side` when one is given, else in a side file of its own.
RsContext* MakeSet(const std::string& path, VbFile* side = nullptr) {
  RsParamBlock* b = rsAllocParam(1, 2, 0, 0);
  rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
  rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, side};
  RsContext* c = nullptr;
  const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
  rsFreeParam(b);
  return r == 0 ? c : nullptr;
}

// Opens an existing record set, sharing `side` when one is given.
RsContext* OpenSet(const std::string& path, VbFile* side = nullptr) {
  RsOpenRequest req{nullptr, nullptr, side};
  RsContext* c = nullptr;
  return rsOpen(&c, path.c_str(), side ? &req : nullptr, nullptr) == 0 ? c : nullptr;
}

int32_t AddRow(RsContext* c, const std::string& value) {
  if (const int32_t r = rsAppendRow(c)) return r;
  const int32_t at = rsGetRowCount(c) - 1;
  const uint32_t n = static_cast<uint32_t>(at);
  if (const int32_t r = rsWriteValue(c, at, 0, &n)) return r;
  return rsWriteVariable(c, at, 1, value.data(), static_cast<int32_t>(value.size()));
}

// Every row's value, "-" for none, "?" for one that cannot be read.
std::vector<std::string> Values(RsContext* c) {
  std::vector<std::string> out;
  for (int32_t r = 0; r < rsGetRowCount(c); ++r) {
    const int32_t n = rsGetVariableSize(c, r, 1);
    std::string v(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n == -7)
      out.push_back("-");
    else
      out.push_back(n < 0 || (n > 0 && rsReadVariable(c, v.data(), n) != 0) ? "?" : v);
  }
  return out;
}

using Strings = std::vector<std::string>;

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

// Record sets may keep their values in one side file: each one's values
// stay whatever another writes, be the file shared through the open request
// or through rsSetVariableBinaryContext.
TEST(SideFile, ASharedSideFileKeepsTheValuesOfEverySet) {
  TempDir t;
  const std::string x = t.File("x.rsf"), xSide = t.File("x_.rsf"), y = t.File("y.rsf");
  RsContext* cx = MakeSet(x);
  ASSERT_NE(cx, nullptr);
  ASSERT_EQ(AddRow(cx, "x0"), 0);
  ASSERT_EQ(rsClose(cx), 0);
  // y is made on x's side file.
  VbFile* shared = nullptr;
  ASSERT_EQ(rsvbOpen(&shared, xSide.c_str(), nullptr), 0);
  RsContext* cy = MakeSet(y, shared);
  ASSERT_NE(cy, nullptr);
  ASSERT_EQ(AddRow(cy, "y0"), 0);
  ASSERT_EQ(AddRow(cy, "y1"), 0);
  ASSERT_EQ(rsClose(cy), 0);
  rsvbClose(shared);
  // x alone, then y again on it.
  cx = OpenSet(x);
  ASSERT_NE(cx, nullptr);
  ASSERT_EQ(AddRow(cx, "x1"), 0);
  ASSERT_EQ(rsClose(cx), 0);
  ASSERT_EQ(rsvbOpen(&shared, xSide.c_str(), nullptr), 0);
  cy = OpenSet(y, shared);
  ASSERT_NE(cy, nullptr);
  ASSERT_EQ(AddRow(cy, "y2"), 0);
  EXPECT_EQ(Values(cy), (Strings{"y0", "y1", "y2"}));
  ASSERT_EQ(rsClose(cy), 0);
  rsvbClose(shared);

  // z's own side file swapped for x's while x is open: z's value goes into
  // x's side file, after the others.
  const std::string z = t.File("z.rsf");
  RsContext* cz = MakeSet(z);
  ASSERT_NE(cz, nullptr);
  ASSERT_EQ(AddRow(cz, "z0"), 0);
  ASSERT_EQ(rsClose(cz), 0);
  cx = OpenSet(x);
  cz = OpenSet(z);
  ASSERT_TRUE(cx && cz);
  VbFile* own = rsGetVariableBinaryContext(cz);
  rsSetVariableBinaryContext(cz, rsGetVariableBinaryContext(cx));
  ASSERT_EQ(AddRow(cz, "z1"), 0);
  rsSetVariableBinaryContext(cz, own);
  ASSERT_EQ(rsClose(cz), 0);
  EXPECT_EQ(Values(cx), (Strings{"x0", "x1"}));
  ASSERT_EQ(AddRow(cx, "x2"), 0);
  ASSERT_EQ(rsClose(cx), 0);
  ASSERT_EQ(rsvbOpen(&shared, xSide.c_str(), nullptr), 0);
  cx = OpenSet(x, shared);
  cy = OpenSet(y, shared);
  ASSERT_TRUE(cx && cy);
  EXPECT_EQ(Values(cx), (Strings{"x0", "x1", "x2"}));
  EXPECT_EQ(Values(cy), (Strings{"y0", "y1", "y2"}));
  rsClose(cy);
  rsClose(cx);
  rsvbClose(shared);
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// y is given x's side file and then closed, removed or moved: it closes,
// removes and moves only the side file it opened itself, and holds x's until
// it lets go, so that x's own close (before or after) frees nothing in use.
TEST(SideFile, ASetActsOnlyOnTheSideFileItOpenedItself) {
  enum Action { kClose, kRemove, kMove };
  struct Case {
    const char* what;
    Action action;
    bool ownerFirst;  // x is closed before y ends
  };
  const Case cases[] = {
      {"close", kClose, false},   {"close, owner first", kClose, true},
      {"remove", kRemove, false}, {"remove, owner first", kRemove, true},
      {"move", kMove, false},     {"move, owner first", kMove, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir t;
    const std::string x = t.File("x.rsf"), xs = t.File("x_.rsf");
    const std::string y = t.File("y.rsf"), ys = t.File("y_.rsf");
    const std::string z = t.File("z.rsf"), zs = t.File("z_.rsf");
    for (const std::string& p : {x, y}) {
      RsContext* c = MakeSet(p);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(AddRow(c, p == x ? "x0" : "y0"), 0);
      ASSERT_EQ(rsClose(c), 0);
    }
    RsContext* cx = OpenSet(x);
    RsContext* cy = OpenSet(y);
    ASSERT_TRUE(cx && cy);
    VbFile* xSide = rsGetVariableBinaryContext(cx);
    EXPECT_EQ(rsSetVariableBinaryContext(cy, xSide), xSide);
    EXPECT_EQ(rsvbGetOpenCount(xSide), 2);
    ASSERT_EQ(AddRow(cy, "y1"), 0);
    if (k.ownerFirst) {
      ASSERT_EQ(AddRow(cx, "x1"), 0);
      ASSERT_EQ(rsClose(cx), 0);
      EXPECT_EQ(rsvbGetFileOpenCount(xs.c_str()), 1);  // y holds it
      ASSERT_EQ(AddRow(cy, "y2"), 0);
    }
    switch (k.action) {
      case kClose:
        EXPECT_EQ(rsClose(cy), 0);
        break;
      case kRemove:
        EXPECT_EQ(rsRemove(cy), 0);
        break;
      case kMove:
        EXPECT_EQ(rsMove(cy, z.c_str()), 0);
        break;
    }
    // y's own side file is closed (its lock let go) and went where y went.
    EXPECT_EQ(rsvbGetFileOpenCount(ys.c_str()), 0);
    EXPECT_EQ(Exists(y), k.action == kClose);
    EXPECT_EQ(Exists(ys), k.action == kClose);
    EXPECT_EQ(Exists(z) && Exists(zs), k.action == kMove);
    // x's is x's, whole.
    EXPECT_TRUE(Exists(xs));
    EXPECT_EQ(rsvbGetFileOpenCount(xs.c_str()), k.ownerFirst ? 0 : 1);
    if (!k.ownerFirst) {
      ASSERT_EQ(AddRow(cx, "x1"), 0);
      ASSERT_EQ(rsClose(cx), 0);
    }
    EXPECT_EQ(rsvbGetFileOpenCount(xs.c_str()), 0);
    ASSERT_NE(cx = OpenSet(x), nullptr);
    EXPECT_EQ(Values(cx), (Strings{"x0", "x1"}));
    rsClose(cx);
    if (k.action != kRemove) {
      // y's later rows keep their values in x's side file.
      VbFile* vb = nullptr;
      ASSERT_EQ(rsvbOpen(&vb, xs.c_str(), nullptr), 0);
      ASSERT_NE(cy = OpenSet(k.action == kMove ? z : y, vb), nullptr);
      EXPECT_EQ(Values(cy)[1], "y1");
      if (k.ownerFirst) {
        EXPECT_EQ(Values(cy)[2], "y2");
      }
      rsClose(cy);
      rsvbClose(vb);
    }
  }
}

// A side file is counted by its holders: the caller that opened it, and
// every record set given it through the open request or
// rsSetVariableBinaryContext until that set ends or is given another. The
// last holder's release closes it, whoever that is.
TEST(SideFile, GivenSideFilesAreHeldUntilTheSetLetsGo) {
  TempDir t;
  const std::string s = t.File("s_.rsf"), s2 = t.File("s2_.rsf");
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, s.c_str(), nullptr), 0);
  // Three sets on one side file, the caller's hold let go first.
  RsContext* c[3] = {MakeSet(t.File("a.rsf"), vb), MakeSet(t.File("b.rsf"), vb),
                     MakeSet(t.File("c.rsf"), vb)};
  ASSERT_TRUE(c[0] && c[1] && c[2]);
  EXPECT_EQ(rsvbGetOpenCount(vb), 4);
  rsvbClose(vb);
  EXPECT_EQ(rsvbGetFileOpenCount(s.c_str()), 3);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddRow(c[i], std::string(1, static_cast<char>('a' + i))), 0);
  // A set given another lets go of the first; given the same again, nothing.
  VbFile* other = nullptr;
  ASSERT_EQ(rsvbOpen(&other, s2.c_str(), nullptr), 0);
  rsSetVariableBinaryContext(c[2], other);
  rsSetVariableBinaryContext(c[2], other);
  EXPECT_EQ(rsvbGetFileOpenCount(s.c_str()), 2);
  EXPECT_EQ(rsvbGetOpenCount(other), 2);
  rsvbClose(other);
  ASSERT_EQ(AddRow(c[2], "c1"), 0);
  rsSetVariableBinaryContext(c[2], nullptr);
  EXPECT_EQ(rsGetVariableBinaryContext(c[2]), nullptr);
  EXPECT_EQ(rsvbGetFileOpenCount(s2.c_str()), 0);
  EXPECT_EQ(rsClose(c[2]), 0);
  EXPECT_EQ(rsClose(c[0]), 0);
  ASSERT_EQ(AddRow(c[1], "b1"), 0);  // the last holder
  EXPECT_EQ(rsClose(c[1]), 0);
  EXPECT_EQ(rsvbGetFileOpenCount(s.c_str()), 0);
  ASSERT_EQ(rsvbOpen(&vb, s.c_str(), nullptr), 0);
  RsContext* b = OpenSet(t.File("b.rsf"), vb);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Values(b), (Strings{"b", "b1"}));
  rsClose(b);
  rsvbClose(vb);

  // A set made on another set's own side file outlives that set's close.
  const std::string x = t.File("x.rsf"), y = t.File("y.rsf");
  RsContext* cx = MakeSet(x);
  ASSERT_NE(cx, nullptr);
  ASSERT_EQ(AddRow(cx, "x0"), 0);
  RsContext* cy = MakeSet(y, rsGetVariableBinaryContext(cx));
  ASSERT_NE(cy, nullptr);
  ASSERT_EQ(rsClose(cx), 0);
  ASSERT_EQ(AddRow(cy, "y0"), 0);
  ASSERT_EQ(AddRow(cy, "y1"), 0);
  EXPECT_EQ(Values(cy), (Strings{"y0", "y1"}));
  EXPECT_EQ(rsClose(cy), 0);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("x_.rsf").c_str()), 0);
  // A set given its own side file back holds nothing more.
  ASSERT_NE(cx = OpenSet(x), nullptr);
  VbFile* own = rsGetVariableBinaryContext(cx);
  ASSERT_EQ(rsvbOpen(&vb, s.c_str(), nullptr), 0);
  rsSetVariableBinaryContext(cx, vb);
  rsSetVariableBinaryContext(cx, own);
  EXPECT_EQ(rsvbGetOpenCount(own), 1);
  EXPECT_EQ(rsvbGetOpenCount(vb), 1);
  EXPECT_EQ(Values(cx), (Strings{"x0"}));
  EXPECT_EQ(rsClose(cx), 0);
  rsvbClose(vb);
}

// A bundle's member given a side file holds it until the bundle closes; a
// member is neither moved nor removed on its own.
TEST(SideFile, ABundleMemberHoldsWhatItIsGiven) {
  TempDir t;
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf"), bundle = t.File("ab.rsb");
  for (const std::string& p : {a, b}) {
    RsContext* c = MakeSet(p);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(AddRow(c, p), 0);
    ASSERT_EQ(rsClose(c), 0);
  }
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(bundle.c_str(), names, 1, 2, 0, 0, 0), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, bundle.c_str(), nullptr, nullptr), 0);
  RsContext* m = rsGetBindContext(c, 0, 1);
  ASSERT_NE(m, nullptr);
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, t.File("s_.rsf").c_str(), nullptr), 0);
  rsSetVariableBinaryContext(m, vb);
  rsvbClose(vb);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("s_.rsf").c_str()), 1);
  EXPECT_EQ(rsRemove(m), -1);
  EXPECT_EQ(rsMove(m, t.File("moved.rsf").c_str()), -1);
  EXPECT_TRUE(Exists(b) && Exists(t.File("b_.rsf")));
  EXPECT_EQ(rsGetBindContext(c, 0, 1), m);
  EXPECT_EQ(rsClose(c), 0);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("s_.rsf").c_str()), 0);
  EXPECT_EQ(rsvbGetFileOpenCount(t.File("b_.rsf").c_str()), 0);
  ASSERT_NE(c = OpenSet(b), nullptr);
  EXPECT_EQ(Values(c), (Strings{b}));
  rsClose(c);
}

// A new record set or side file is never made at a name this process holds,
// under any spelling: a record set open (one just made is still empty on
// disk), or a side file. Each refusal leaves the holder's rows and values.
TEST(SideFile, NothingIsMadeAtANameHeldHere) {
  enum Kind { kCreate, kRecreate, kCopyHeader, kSideFile, kSetWithSide };
  struct Case {
    const char* what;
    Kind kind;
    const char* path;
    int32_t result;
  };
  const Case cases[] = {
      {"create at an open side file", kCreate, "a_.rsf", -2050},
      {"create anew at an open side file", kRecreate, "a_.rsf", -2050},
      {"create anew at an open set, another name", kRecreate, "sub/../a.rsf", -2050},
      {"create anew at a new open set, another name", kRecreate, "sub/../n_.rsf", -2050},
      {"copy a header onto an open side file", kCopyHeader, "sub/../a_.rsf", -2050},
      {"side file at a new open set", kSideFile, "n_.rsf", -8},
      {"side file at a new open set, another name", kSideFile, "sub/../n_.rsf", -8},
      {"a set whose side file would be a new open set", kSetWithSide, "n.rsf", -2052},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir t;
    std::filesystem::create_directory(t.File("sub"));
    const std::string a = t.File("a.rsf"), as = t.File("a_.rsf"), held = t.File("n_.rsf");
    RsContext* ca = MakeSet(a);
    ASSERT_NE(ca, nullptr);
    ASSERT_EQ(AddRow(ca, "a0"), 0);
    // A new set of numbers only, its header not yet written.
    RsParamBlock* plain = rsAllocParam(1, 1, 0, 0);
    rsSetColumnParam(plain, 0, "n", nullptr, 0x1009, 4);
    RsOpenRequest plainReq{plain, nullptr, nullptr};
    RsContext* cn = nullptr;
    ASSERT_EQ(rsOpen(&cn, held.c_str(), &plainReq, nullptr), 0);
    rsFreeParam(plain);
    ASSERT_EQ(rsAppendRow(cn), 0);
    const std::string path = t.File(k.path);
    const auto sideBefore = ReadAll(as);
    RsContext* made = nullptr;
    VbFile* vb = nullptr;
    switch (k.kind) {
      case kCreate:
      case kRecreate: {
        RsParamBlock* b = rsAllocParam(1, 1, 0, k.kind == kRecreate ? rowset::kRsfRecreate : 0);
        rsSetColumnParam(b, 0, "x", nullptr, 0x1009, 4);
        RsOpenRequest req{b, nullptr, nullptr};
        EXPECT_EQ(rsOpen(&made, path.c_str(), &req, nullptr), k.result);
        rsFreeParam(b);
        break;
      }
      case kCopyHeader:
        EXPECT_EQ(rsCopyHeader(ca, 1, 0, path.c_str()), k.result);
        break;
      case kSideFile:
        EXPECT_EQ(rsvbOpen(&vb, path.c_str(), nullptr), k.result);
        break;
      case kSetWithSide: {
        RsParamBlock* b = rsAllocParam(1, 2, 0, 0);
        rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
        rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
        RsOpenRequest req{b, nullptr, nullptr};
        EXPECT_EQ(rsOpen(&made, path.c_str(), &req, nullptr), k.result);
        rsFreeParam(b);
        break;
      }
    }
    if (made) rsClose(made);
    if (vb) rsvbClose(vb);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ReadAll(as), sideBefore);
    EXPECT_EQ(AddRow(ca, "a1"), 0);
    EXPECT_EQ(rsClose(ca), 0);
    EXPECT_EQ(rsClose(cn), 0);
    ca = OpenSet(a);
    EXPECT_EQ(ca ? Values(ca) : Strings{}, (Strings{"a0", "a1"}));
    rsClose(ca);
    EXPECT_EQ(rsOpen(&cn, held.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(rsGetRowCount(cn), 1);
    rsClose(cn);
  }
}

// Values of a damaged side file that overlap: one starts inside another and
// ends before it. A writer keeps every byte the rows refer to.
TEST(SideFile, OverlappingValuesStayWhole) {
  TempDir t;
  const std::string a = t.File("a.rsf");
  RsContext* c = MakeSet(a);
  ASSERT_NE(c, nullptr);
  // Row 0's value is at 13: a one-byte length, 20 bytes; its third byte, at
  // 16, reads as the length 3.
  const std::string long0 = std::string("ab\x03") + std::string(17, 'c');
  ASSERT_EQ(AddRow(c, long0), 0);
  ASSERT_EQ(AddRow(c, "row1"), 0);
  ASSERT_EQ(rsClose(c), 0);
  // Row 1 is made to refer to 16, inside row 0's value.
  std::vector<uint8_t> bytes = ReadAll(a);
  const size_t row1 = bytes.size() - 13 + 5;  // rows of 13 bytes; the value after a 5-byte number
  rowset::EncodeVbRef(*rowset::MakeVbRef(16, 1), bytes.data() + row1);
  WriteAll(a, bytes);
  ASSERT_NE(c = OpenSet(a), nullptr);
  EXPECT_EQ(Values(c), (Strings{long0, "ccc"}));
  ASSERT_EQ(AddRow(c, "new"), 0);
  ASSERT_EQ(rsClose(c), 0);
  ASSERT_NE(c = OpenSet(a), nullptr);
  EXPECT_EQ(Values(c), (Strings{long0, "ccc", "new"}));
  rsClose(c);
}

// A side file that holds less than its rows refer to (a copy cut short, one
// lost and made anew) is damaged: a new value there would land where a row's
// value is said to lie and give that row a value it never had. No writer
// takes it, and the refused open changes nothing; readers still read what is
// there.
TEST(SideFile, ShorterThanItsRowsReferToIsRefusedForWriting) {
  TempDir t;
  const std::string a = t.File("a.rsf"), side = t.File("a_.rsf");
  struct Case {
    const char* what;
    bool values;     // the rows refer to values
    int64_t keep;    // bytes of the side file kept; -1: none left
    bool shared;     // the side file given in the open request
    int32_t open;    // the writer's open
    int32_t reader;  // the reader's open
  };
  // The values "first" at 13..19, "second" at 19..26.
  const Case cases[] = {
      {"cut inside the last value", true, 25, false, -2049, 0},
      {"cut before the last value's length", true, 19, false, -2049, 0},
      {"cut to the bare header", true, 13, false, -2049, 0},
      {"empty", true, 0, false, -2049, -2052},
      {"missing: the open would make it", true, -1, false, -2049, -2052},
      {"shared and cut short", true, 25, true, -2049, 0},
      {"whole", true, 26, false, 0, 0},
      {"missing, no value referred to", false, -1, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    unlink(a.c_str());
    unlink(side.c_str());
    RsContext* c = MakeSet(a);
    ASSERT_NE(c, nullptr);
    for (const char* v : {"first", "second"}) {
      ASSERT_EQ(k.values ? AddRow(c, v) : rsAppendRow(c), 0);
    }
    ASSERT_EQ(rsClose(c), 0);
    ASSERT_EQ(ReadAll(side).size(), k.values ? 26u : 13u);
    if (k.keep < 0) {
      unlink(side.c_str());
    } else {
      ASSERT_EQ(truncate(side.c_str(), k.keep), 0);
    }
    const auto rows = ReadAll(a), values = ReadAll(side);
    VbFile* vb = nullptr;
    if (k.shared) {
      ASSERT_EQ(rsvbOpen(&vb, side.c_str(), nullptr), 0);
    }
    errno = 0;
    c = OpenSet(a, vb);
    if (k.open != 0) {
      EXPECT_EQ(c, nullptr);
      RsOpenRequest req{nullptr, nullptr, vb};
      EXPECT_EQ(rsOpen(&c, a.c_str(), vb ? &req : nullptr, nullptr), k.open);
      EXPECT_EQ(ReadAll(a), rows);
      EXPECT_EQ(access(side.c_str(), F_OK) == 0, k.keep >= 0);
      EXPECT_EQ(ReadAll(side), values);
    } else {
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(AddRow(c, "third"), 0);
      EXPECT_EQ(Values(c),
                k.values ? (Strings{"first", "second", "third"}) : (Strings{"-", "-", "third"}));
      rsClose(c);
    }
    rsvbClose(vb);
    EXPECT_EQ(rsOpenReadOnly(&c, a.c_str(), nullptr), k.reader);
    if (c && k.open != 0) {
      EXPECT_EQ(Values(c), (Strings{k.keep >= 19 ? "first" : "?", "?"}));
    }
    rsClose(c);
  }
}

}  // namespace
