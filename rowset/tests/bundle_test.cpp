// Bundles: member grids, row and column mapping, joins, binding and flags.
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

using testkit::TempDir;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A closed record set of `columns` u32 columns and `rows` rows; cell (r, c)
// holds base + r * 10 + c.
void Make(const std::string& path, int32_t columns, int32_t rows, uint32_t base, int32_t flags = 0,
          const std::vector<uint32_t>& refs = {}) {
  RsParamBlock* b = rsAllocParam(1, columns, 0, flags);
  for (int32_t c = 0; c < columns; ++c) {
    const std::string name = "c" + std::to_string(c);
    rsSetColumnParam(b, c, name.c_str(), nullptr, 0x1009, 4);
  }
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* ctx = nullptr;
  ASSERT_EQ(rsOpen(&ctx, path.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  for (int32_t r = 0; r < rows; ++r) {
    ASSERT_EQ(rsAppendRow(ctx), 0);
    for (int32_t c = 0; c < columns; ++c) {
      const uint32_t v = base + static_cast<uint32_t>(r * 10 + c);
      ASSERT_EQ(rsWriteValue(ctx, r, c, &v), 0);
    }
    if (!refs.empty()) {
      ASSERT_EQ(rsSetRefIndex(ctx, r, refs[static_cast<size_t>(r)]), 0);
    }
  }
  rsClose(ctx);
}

uint32_t Cell(RsContext* c, int32_t row, int32_t column) {
  uint32_t v = 0;
  EXPECT_EQ(rsReadValue(c, row, column, &v), 0) << row << "," << column;
  return v;
}

TEST(Bundles, SideBySideColumns) {
  TempDir t;
  Make(t.File("a.rsf"), 3, 4, 1000);
  Make(t.File("b.rsf"), 2, 4, 2000);
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf");
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(t.File("t.rsb").c_str(), names, 1, 2, 0, 0, 0), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("t.rsb").c_str(), nullptr, nullptr), 0);
  int32_t rows = 0, cols = 0;
  EXPECT_EQ(rsGetBindState(c, &rows, &cols), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(rsGetColumnCount(c), 5);
  EXPECT_EQ(rsGetRowCount(c), 4);
  EXPECT_STREQ(rsGetColumnName(c, 3), "c0");
  EXPECT_EQ(Cell(c, 2, 3), 2020u);  // member 1, column 0
  EXPECT_EQ(Cell(c, 2, 1), 1021u);
  uint32_t v = 0;
  EXPECT_EQ(rsReadValue(c, 4, 0, &v), -7);  // beyond the rows
  EXPECT_EQ(rsGetBindContext(c, 0, 1), rsGetBindContext(c, 0, 1));
  EXPECT_STREQ(rsGetFileName(rsGetBindContext(c, 0, 1)), b.c_str());
  EXPECT_EQ(rsGetBindContext(c, 1, 0), nullptr);
  EXPECT_EQ(rsClose(rsGetBindContext(c, 0, 0)), 0);  // members stay with their bundle
  EXPECT_EQ(rsGetFileOpenCount(a.c_str()), 1);
  // Rows appended to a bundle of one member row go to every member.
  ASSERT_EQ(rsAppendRow(c), 0);
  EXPECT_EQ(rsGetRowCount(c), 5);
  const uint32_t nine = 9;
  ASSERT_EQ(rsWriteValue(c, 4, 4, &nine), 0);
  EXPECT_EQ(Cell(c, 4, 4), 9u);
  rsClose(c);
  EXPECT_EQ(rsGetFileOpenCount(a.c_str()), 0);
  // The names are stored relative to the bundle's folder.
  const auto bytes = ReadAll(t.File("t.rsb"));
  rowset::RsbHeader h;
  ASSERT_EQ(rowset::DecodeRsbHeader(bytes.data(), bytes.size(), &h, nullptr), 0);
  EXPECT_EQ(h.names, (std::vector<std::string>{"a.rsf", "b.rsf"}));
  EXPECT_EQ(h.flags, 0x1000);
}

// Column parameters refuse a path that holds a record set, not one that holds
// a bundle: the bundle is read as it is.
TEST(Bundles, AnExistingBundleOpensWhateverTheRequest) {
  TempDir t;
  Make(t.File("a.rsf"), 3, 4, 1000);
  Make(t.File("b.rsf"), 2, 4, 2000);
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf"), bundle = t.File("t.rsb");
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(bundle.c_str(), names, 1, 2, 0, 0, 0), 0);
  const std::vector<uint8_t> bytes = ReadAll(bundle);
  RsParamBlock* p = rsAllocParam(1, 1, 0, 0);
  rsSetColumnParam(p, 0, "x", nullptr, 0x1009, 4);
  RsOpenRequest req{p, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, bundle.c_str(), &req, nullptr), 0);
  rsFreeParam(p);
  EXPECT_EQ(rsGetBindState(c, nullptr, nullptr), 1);
  EXPECT_EQ(rsGetColumnCount(c), 5);
  EXPECT_EQ(rsGetRowCount(c), 4);
  EXPECT_EQ(Cell(c, 3, 4), 2031u);
  rsClose(c);
  EXPECT_EQ(ReadAll(bundle), bytes);
}

TEST(Bundles, StackedRowsFilesAndSearch) {
  TempDir t;
  Make(t.File("a.rsf"), 1, 10, 0);
  Make(t.File("b.rsf"), 1, 5, 100);
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf");
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(t.File("s.rsb").c_str(), names, 2, 1, 0, 0, 0), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("s.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 15);
  EXPECT_EQ(rsGetFileCount(c), 2);
  EXPECT_EQ(rsGetBindRowFromRow(c, 12), 1);
  EXPECT_EQ(Cell(c, 12, 0), 120u);  // member row 1, row 2
  EXPECT_EQ(rsGetBaseRow(c, 1), 10);
  EXPECT_EQ(rsGetBaseFile(c, 1), 1);
  EXPECT_EQ(rsGetBindRowFromFile(c, 1), 1);
  EXPECT_EQ(rsGetFileIndex(c, 12), 1);
  EXPECT_EQ(rsGetFileRowCount(c, 1), 5);
  int32_t range[2];
  EXPECT_EQ(rsGetFileRowRange(c, 1, range), 0);
  EXPECT_EQ(range[0], 10);
  EXPECT_EQ(range[1], 15);
  EXPECT_EQ(rsAppendRow(c), -1);  // more than one member row
  // A file range of a bundle selects the rows of its member rows.
  ASSERT_EQ(rsSetFileRange(c, 1, 1), 0);
  EXPECT_EQ(rsSelectFileRange(c, 1), 0);
  EXPECT_EQ(rsGetRowCount(c), 5);
  EXPECT_EQ(Cell(c, 0, 0), 100u);
  EXPECT_EQ(rsGetFileIndex(c, 0), 0);
  EXPECT_EQ(rsSelectFileRange(c, 0), 1);
  uint32_t ref = 0;
  EXPECT_EQ(rsGetRefIndex(c, 0, &ref), -1);
  int32_t row = -1;
  const uint32_t key = 130;
  EXPECT_EQ(rsBinarySearch(c, 0, 15, 0, &key, 0, nullptr, &row), 0);
  EXPECT_EQ(row, 13);
  const uint32_t low = 0;
  EXPECT_EQ(rsBinarySearch(c, 0, 15, 0, &low, 0, nullptr, &row), 0);
  EXPECT_EQ(row, 0);
  // A bundle of that bundle is flattened into one grid.
  const std::string s = t.File("s.rsb");
  Make(t.File("c.rsf"), 2, 15, 500);
  const std::string cc = t.File("c.rsf");
  const char* outer[] = {s.c_str(), cc.c_str()};
  rsClose(c);
  EXPECT_EQ(rsBindFile(t.File("o.rsb").c_str(), outer, 1, 2, 0, 0, 0), -7);  // 2 rows against 1
  Make(t.File("d.rsf"), 2, 5, 700);
  const std::string d = t.File("d.rsf");
  const char* grid[] = {a.c_str(), cc.c_str(), b.c_str(), d.c_str()};
  ASSERT_EQ(rsBindFile(t.File("g.rsb").c_str(), grid, 2, 2, 0, 0, 0), 0);
  ASSERT_EQ(rsOpen(&c, t.File("g.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetColumnCount(c), 3);
  EXPECT_EQ(rsGetRowCount(c), 15 + 5);  // counting member: the one after the key
  rsClose(c);
}

TEST(Bundles, StackedMemberWhoseColumnDisagreesIsRefused) {
  // The bundle shows member row 0's u32 column; a member row 1 that stores
  // the column wider has its cells refused rather than read or written past
  // the caller's 4 bytes.
  struct Case {
    int32_t type, size;
  } const cases[] = {{0x100A, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    TempDir t;
    Make(t.File("a.rsf"), 1, 2, 0);
    RsParamBlock* b = rsAllocParam(1, 1, 0, 0);
    rsSetColumnParam(b, 0, "c0", nullptr, k.type, k.size);
    RsOpenRequest req{b, nullptr, nullptr};
    RsContext* m = nullptr;
    ASSERT_EQ(rsOpen(&m, t.File("b.rsf").c_str(), &req, nullptr), 0);
    rsFreeParam(b);
    const uint64_t wide = 0x1122334455667788ull;
    ASSERT_EQ(rsAppendRow(m), 0);
    ASSERT_EQ(rsWriteValue(m, 0, 0, &wide), 0);
    rsClose(m);
    const std::string a = t.File("a.rsf"), bb = t.File("b.rsf");
    const char* names[] = {a.c_str(), bb.c_str()};
    ASSERT_EQ(rsBindFile(t.File("s.rsb").c_str(), names, 2, 1, 0, 0, 0), 0);
    RsContext* c = nullptr;
    ASSERT_EQ(rsOpen(&c, t.File("s.rsb").c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(rsGetRowCount(c), 3);
    ASSERT_EQ(rsGetColumnSize(c, 0), 4);
    EXPECT_EQ(Cell(c, 1, 0), 10u);  // member row 0 reads as before
    uint32_t v[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(rsReadValue(c, 2, 0, v), -7);
    EXPECT_EQ(v[1], 0xBBBBBBBBu);
    double d = 0;
    EXPECT_EQ(rsReadReal(c, 2, 0, &d), -7);
    const uint32_t small = 5;
    EXPECT_EQ(rsWriteValue(c, 2, 0, &small), -7);
    EXPECT_EQ(rsBeginBinary(c, 2, 0), nullptr);
    rsClose(c);
  }
}

TEST(Bundles, JoinByReferenceIndex) {
  TempDir t;
  // Member 0 is the key; member 1 counts and names key rows through its reference index.
  Make(t.File("k.rsf"), 1, 3, 0);
  Make(t.File("m.rsf"), 1, 3, 100, rowset::kRsfReferenceColumn, {2, 0, 1});
  const std::string k = t.File("k.rsf"), m = t.File("m.rsf");
  const char* names[] = {k.c_str(), m.c_str()};
  ASSERT_EQ(rsBindFile(t.File("j.rsb").c_str(), names, 1, 2, 0, 0, 0x0004), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("j.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(Cell(c, 0, 0), 20u);  // key row 2
  EXPECT_EQ(Cell(c, 0, 1), 100u);
  EXPECT_EQ(Cell(c, 2, 0), 10u);
  rsClose(c);
  ASSERT_EQ(rsModifyBindFlag(t.File("j.rsb").c_str(), 0x0010), 0);
  const auto bytes = ReadAll(t.File("j.rsb"));
  EXPECT_EQ(bytes[5] | (bytes[6] << 8), 0x1010);
  const auto before = ReadAll(k);
  EXPECT_EQ(rsModifyBindFlag(k.c_str(), 0x0004), -2049);
  EXPECT_EQ(ReadAll(k), before);
}

TEST(Bundles, JoinBySearchingTheReferenceIndex) {
  TempDir t;
  // Member 0 is the key and counts; member 1's rows name the key row they
  // belong to through their reference index, in another order.
  Make(t.File("k.rsf"), 1, 3, 0);
  Make(t.File("m.rsf"), 1, 2, 100, rowset::kRsfReferenceColumn, {2, 0});
  const std::string k = t.File("k.rsf"), m = t.File("m.rsf");
  const char* names[] = {k.c_str(), m.c_str()};
  ASSERT_EQ(rsBindFile(t.File("s.rsb").c_str(), names, 1, 2, 0, 0, 0x0008), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("s.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 3);  // the key member counts
  EXPECT_EQ(Cell(c, 0, 0), 0u);
  EXPECT_EQ(Cell(c, 0, 1), 110u);  // member row 1 names key row 0
  EXPECT_EQ(Cell(c, 2, 1), 100u);
  uint32_t v = 0;
  EXPECT_EQ(rsReadValue(c, 1, 1, &v), -7);  // no member row names key row 1
  EXPECT_EQ(Cell(c, 1, 0), 10u);
  EXPECT_EQ(rsReadValue(c, 3, 0, &v), -7);  // past the last row
  rsClose(c);
}

TEST(Bundles, CreatedFromALayout) {
  TempDir t;
  RsParamBlock* p = rsAllocParam(1, 3, 12, 0);
  rsSetColumnParam(p, 0, "x", nullptr, 0x1009, 4);
  rsSetColumnParam(p, 1, "y", nullptr, 0x1009, 4);
  rsSetColumnParam(p, 2, "z", nullptr, 0x1009, 4);
  const std::string named = t.File("named.rsf");
  struct {
    RsBundleLayout head;
    RsBundleMember second;
  } layout{{2, 0, 0, 0, {{2, 0, nullptr, nullptr}}}, {1, 0x0008, named.c_str(), nullptr}};
  RsOpenRequest req{p, &layout.head, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("n.rsb").c_str(), &req, nullptr), 0);
  rsFreeParam(p);
  EXPECT_EQ(rsGetColumnCount(c), 3);
  EXPECT_STREQ(rsGetColumnName(c, 2), "z");
  ASSERT_EQ(rsAppendRow(c), 0);
  const uint32_t v = 42;
  ASSERT_EQ(rsWriteValue(c, 0, 2, &v), 0);
  rsClose(c);
  EXPECT_TRUE(std::filesystem::exists(t.File("n#0.rsb")));  // the generated name
  ASSERT_EQ(rsOpen(&c, t.File("n.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 1);
  EXPECT_EQ(Cell(c, 0, 2), 42u);
  EXPECT_EQ(rsGetExtraSize(c), 12);
  RsContext* second = rsGetBindContext(c, 0, 1);
  uint32_t ref = 7;
  EXPECT_EQ(rsGetRefIndex(second, 0, &ref), 0);  // the member got its reference column
  rsClose(c);
  const auto bytes = ReadAll(t.File("n.rsb"));
  rowset::RsbHeader h;
  ASSERT_EQ(rowset::DecodeRsbHeader(bytes.data(), bytes.size(), &h, nullptr), 0);
  EXPECT_EQ(h.names, (std::vector<std::string>{"", "named.rsf"}));
  EXPECT_EQ(bytes.size(), rowset::RsbHeaderSize(h));
}

TEST(Bundles, ABundleNamingItselfIsRefused) {
  TempDir t;
  rowset::RsbHeader h;
  h.rows = 1;
  h.columns = 1;
  h.names = {"loop.rsb"};
  const auto bytes = rowset::EncodeRsbHeader(h);
  std::ofstream(t.File("loop.rsb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  RsContext* c = nullptr;
  EXPECT_EQ(rsOpen(&c, t.File("loop.rsb").c_str(), nullptr, nullptr), rowset::kErrNotRecordSet);
  EXPECT_EQ(rsGetFileOpenCount(t.File("loop.rsb").c_str()), 0);
  h.rows = 0xFFFF;  // a grid far larger than the names that follow
  const auto big = rowset::EncodeRsbHeader(h);
  std::ofstream(t.File("big.rsb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  std::filesystem::remove(t.File("loop.rsb"));
  Make(t.File("loop.rsb"), 1, 1, 0);  // now a record set: the first name opens
  EXPECT_EQ(rsOpen(&c, t.File("big.rsb").c_str(), nullptr, nullptr), -1);
}

// A bind that is refused or fails leaves what stood at the bundle's name as
// it was: a bundle, a member record set, a file open here. A link there
// stays a link, its target replaced; a bundle may be bound again with itself
// among its members.
TEST(Bundles, ABindThatCannotBeMadeLeavesTheFileThere) {
  TempDir t;
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf"), c = t.File("c.rsf");
  const std::string bundle = t.File("t.rsb");
  Make(a, 1, 2, 0);
  Make(b, 1, 2, 100);
  Make(c, 1, 2, 200);
  const char* ab[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(rsBindFile(bundle.c_str(), ab, 1, 2, 0, 0, 0), 0);
  const auto before = ReadAll(bundle), aBefore = ReadAll(a);
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> members;
    int32_t result;
  };
  const Case cases[] = {
      {"a member that cannot be opened", bundle, {a, t.File("missing.rsf")}, -1},
      {"the bundle's name is a member's", a, {a, b}, -2050},
      {"the bundle's name is a bundled member's", a, {bundle, c}, -2050},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<const char*> names;
    for (const auto& m : k.members) names.push_back(m.c_str());
    EXPECT_EQ(
        rsBindFile(k.path.c_str(), names.data(), 1, static_cast<int32_t>(names.size()), 0, 0, 0),
        k.result);
    EXPECT_EQ(ReadAll(bundle), before);
    EXPECT_EQ(ReadAll(a), aBefore);
  }
  RsContext* open = nullptr;
  ASSERT_EQ(rsOpen(&open, bundle.c_str(), nullptr, nullptr), 0);
  const char* bc[] = {b.c_str(), c.c_str()};
  EXPECT_EQ(rsBindFile(bundle.c_str(), bc, 1, 2, 0, 0, 0), -2050);
  EXPECT_EQ(rsClose(open), 0);
  EXPECT_EQ(ReadAll(bundle), before);

  // Bound again with itself and c: through a link, which stays.
  const std::string link = t.File("link.rsb");
  ASSERT_EQ(symlink(bundle.c_str(), link.c_str()), 0);
  const char* again[] = {link.c_str(), c.c_str()};
  ASSERT_EQ(rsBindFile(link.c_str(), again, 1, 2, 0, 0, 0), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  ASSERT_EQ(rsOpen(&open, bundle.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetColumnCount(open), 3);
  EXPECT_EQ(Cell(open, 1, 2), 210u);
  rsClose(open);
}

// A record set of a number and a value kept in its side file.
RsContext* MakeWithValues(const std::string& path, const std::vector<std::string>& values) {
  RsParamBlock* b = rsAllocParam(1, 2, 0, 0);
  rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
  rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
  rsFreeParam(b);
  EXPECT_EQ(r, 0) << path;
  for (const std::string& v : values) {
    EXPECT_EQ(rsAppendRow(c), 0);
    const int32_t row = rsGetRowCount(c) - 1;
    EXPECT_EQ(rsWriteVariable(c, row, 1, v.data(), static_cast<int32_t>(v.size())), 0);
  }
  return c;
}

std::vector<std::string> ValuesOf(const std::string& path) {
  RsContext* c = nullptr;
  std::vector<std::string> out;
  if (const int32_t r = rsOpen(&c, path.c_str(), nullptr, nullptr)) {
    out.push_back("open: " + std::to_string(r));
    return out;
  }
  for (int32_t row = 0; row < rsGetRowCount(c); ++row) {
    const int32_t n = rsGetVariableSize(c, row, 1);
    std::string v(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    out.push_back(n < 0 || (n > 0 && rsReadVariable(c, v.data(), n) != 0) ? "?" : v);
  }
  EXPECT_EQ(rsClose(c), 0);
  return out;
}

// A side file held here, a member's or another open set's, is no place for a
// bundle under any of its names: the bind is refused and writes nothing.
TEST(Bundles, ABindIsNeverPutOverASideFileHeldHere) {
  TempDir t;
  const std::string a = t.File("a.rsf"), m = t.File("m.rsf"), ms = t.File("m_.rsf");
  const std::string o = t.File("o.rsf"), os = t.File("o_.rsf");
  Make(a, 1, 2, 0);
  ASSERT_EQ(rsClose(MakeWithValues(m, {"m0", "m1"})), 0);
  RsContext* open = MakeWithValues(o, {"o0"});
  ASSERT_NE(open, nullptr);
  std::filesystem::create_directory(t.File("sub"));
  ASSERT_EQ(symlink(os.c_str(), t.File("olink").c_str()), 0);
  ASSERT_EQ(link(os.c_str(), t.File("ohard").c_str()), 0);
  ASSERT_EQ(link(ms.c_str(), t.File("mhard").c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a member's side file", ms},
      {"a member's side file, another name", t.File("sub/../m_.rsf")},
      {"a member's side file, a hard link", t.File("mhard")},
      {"an open set's side file", os},
      {"an open set's side file, another name", t.Path() + "/./o_.rsf"},
      {"an open set's side file, a link", t.File("olink")},
      {"an open set's side file, a hard link", t.File("ohard")},
  };
  const auto mBefore = ReadAll(ms), oBefore = ReadAll(os);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const char* names[] = {a.c_str(), m.c_str()};
    EXPECT_EQ(rsBindFile(k.path.c_str(), names, 1, 2, 0, 0, 0), -2050);
    EXPECT_EQ(ReadAll(ms), mBefore);
    EXPECT_EQ(ReadAll(os), oBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(t.File("olink")));
  }
  // The open set goes on writing to the side file it holds.
  ASSERT_EQ(rsAppendRow(open), 0);
  ASSERT_EQ(rsWriteVariable(open, 1, 1, "o1", 2), 0);
  EXPECT_EQ(rsClose(open), 0);
  EXPECT_EQ(ValuesOf(o), (std::vector<std::string>{"o0", "o1"}));
  EXPECT_EQ(ValuesOf(m), (std::vector<std::string>{"m0", "m1"}));
}

TEST(Bundles, GeneratedNamesAndPlainQueries) {
  TempDir t;
  Make(t.File("t#0.rsb"), 1, 2, 0);
  Make(t.File("t#1.rsb"), 1, 2, 50);
  rowset::RsbHeader h;
  h.rows = 1;
  h.columns = 2;
  h.names = {"", ""};
  auto bytes = rowset::EncodeRsbHeader(h);
  std::ofstream(t.File("t.rsb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("t.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(Cell(c, 1, 1), 60u);
  rsClose(c);
  Make(t.File("p.rsf"), 1, 3, 0);
  ASSERT_EQ(rsOpen(&c, t.File("p.rsf").c_str(), nullptr, nullptr), 0);
  int32_t r = 0, k = 0;
  EXPECT_EQ(rsGetBindState(c, &r, &k), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(rsGetBindContext(c, 0, 0), c);
  EXPECT_EQ(rsGetBindContext(c, 0, 1), nullptr);
  EXPECT_EQ(rsGetBaseRow(c, 1), 3);
  rsClose(c);
}

}  // namespace
