// Opening for reading changes nothing; a refused creation leaves nothing; a
// second name of a file held open is refused rather than waited for; a merge
// keeps rows whose key has no value.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layout.h"
#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using testkit::TempDir;

RsContext* Make(const std::string& path, std::vector<std::pair<int32_t, int32_t>> types) {
  RsParamBlock* b = rsAllocParam(1, static_cast<int32_t>(types.size()), 0, 0);
  for (size_t k = 0; k < types.size(); ++k)
    rsSetColumnParam(b, static_cast<int32_t>(k), ("c" + std::to_string(k)).c_str(), nullptr,
                     types[k].first, types[k].second);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
  rsFreeParam(b);
  return r == 0 ? c : nullptr;
}

bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

TEST(ReadOnly, NothingOnDiskChanges) {
  TempDir t;
  // An empty file stays; the read-write open removes it, as it always did.
  std::ofstream(t.File("e.rsf")).close();
  RsContext* c = nullptr;
  EXPECT_EQ(rsOpenReadOnly(&c, t.File("e.rsf").c_str(), nullptr), rowset::kErrNotRecordSet);
  EXPECT_TRUE(Exists(t.File("e.rsf")));
  // A missing side file is refused, not made.
  RsContext* v = Make(t.File("v.rsf"), {{0x0801, 8}});
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(rsAppendRow(v), 0);
  ASSERT_EQ(rsClose(v), 0);
  ASSERT_EQ(unlink(t.File("v_.rsf").c_str()), 0);
  EXPECT_EQ(rsOpenReadOnly(&c, t.File("v.rsf").c_str(), nullptr), -2052);
  EXPECT_FALSE(Exists(t.File("v_.rsf")));
  // A bundle's members are opened the same way.
  rowset::RsbHeader h;
  h.rows = h.columns = 1;
  h.names = {"e.rsf"};
  const auto bytes = rowset::EncodeRsbHeader(h);
  std::ofstream(t.File("e.rsb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  EXPECT_NE(rsOpenReadOnly(&c, t.File("e.rsb").c_str(), nullptr), 0);
  EXPECT_TRUE(Exists(t.File("e.rsf")));
  // A file without write permission opens for reading (root writes anyway).
  RsContext* r = Make(t.File("r.rsf"), {{0x1009, 4}});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(rsAppendRow(r), 0);
  ASSERT_EQ(rsClose(r), 0);
  ASSERT_EQ(chmod(t.File("r.rsf").c_str(), 0444), 0);
  ASSERT_EQ(rsOpenReadOnly(&c, t.File("r.rsf").c_str(), nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 1);
  // Writing through it fails; the file is no writer's while it is open.
  uint32_t x = 5;
  EXPECT_NE(rsWriteValue(c, 0, 0, &x), 0);
  RsContext* w = nullptr;
  EXPECT_EQ(rsOpen(&w, t.File("r.rsf").c_str(), nullptr, nullptr), -8);
  EXPECT_EQ(rsClose(c), 0);
}

TEST(ReadOnly, ARefusedCreationLeavesNoFile) {
  TempDir t;
  std::filesystem::create_directory(t.File("s_.rsf"));
  EXPECT_EQ(Make(t.File("s.rsf"), {{0x1009, 4}, {0x0801, 8}}), nullptr);
  EXPECT_FALSE(Exists(t.File("s.rsf")));
  // Rows over 2 GiB; the side file made on the way goes too.
  std::vector<std::pair<int32_t, int32_t>> wide(32769, {2, 0xFFFE});
  wide.push_back({0x0801, 8});
  EXPECT_EQ(Make(t.File("w.rsf"), wide), nullptr);
  EXPECT_FALSE(Exists(t.File("w.rsf")));
  EXPECT_FALSE(Exists(t.File("w_.rsf")));
}

TEST(ReadOnly, ASecondNameOfAnOpenFileIsRefusedNotWaitedFor) {
  TempDir t;
  RsContext* a = Make(t.File("a.rsf"), {{0x1009, 4}});
  ASSERT_NE(a, nullptr);
  RsContext* b = nullptr;
  const std::string other = t.File(".") + "/a.rsf";
  EXPECT_EQ(rsOpen(&b, other.c_str(), nullptr, nullptr), -8);
  EXPECT_EQ(rsOpenReadOnly(&b, other.c_str(), nullptr), -8);
  EXPECT_EQ(rsClose(a), 0);
  ASSERT_EQ(rsOpenReadOnly(&b, other.c_str(), nullptr), 0);
  RsContext* b2 = nullptr;
  EXPECT_EQ(rsOpenReadOnly(&b2, t.File("a.rsf").c_str(), nullptr), 0);  // readers share
  rsClose(b2);
  rsClose(b);
}

TEST(Merge, KeysWithoutAValueComeFirstAndNoRowIsLost) {
  TempDir t;
  RsContext* s[2] = {Make(t.File("a.rsf"), {{0x1005, 4}}), Make(t.File("b.rsf"), {{0x1005, 4}})};
  ASSERT_TRUE(s[0] && s[1]);
  const std::vector<std::vector<int32_t>> keys = {{-1, 2, 5}, {-1, -1, 2}};  // -1: no value
  for (int i = 0; i < 2; ++i) {
    for (int32_t k : keys[static_cast<size_t>(i)]) {
      ASSERT_EQ(rsAppendRow(s[i]), 0);
      if (k >= 0) {
        ASSERT_EQ(rsWriteValue(s[i], rsGetRowCount(s[i]) - 1, 0, &k), 0);
      }
    }
  }
  RsContext* d = Make(t.File("d.rsf"), {{0x1005, 4}});
  ASSERT_NE(d, nullptr);
  int calls = 0;
  ASSERT_EQ(rsMerge(
                d, s, 2, 0,
                [](RsContext*, RsContext*, int32_t, int32_t, int32_t, int32_t, void* u) -> int32_t {
                  ++*static_cast<int*>(u);
                  return 0;
                },
                &calls),
            0);
  EXPECT_EQ(calls, 6);  // every source row reached the row function
  std::vector<int32_t> got;
  for (int32_t r = 0; r < rsGetRowCount(d); ++r) {
    int32_t v = 0;
    got.push_back(rsReadValue(d, r, 0, &v) == -7 ? -1 : v);
  }
  EXPECT_EQ(got, (std::vector<int32_t>{-1, -1, 2, 5}));  // a tie shares a row
  rsClose(d);
  rsClose(s[0]);
  rsClose(s[1]);
}

}  // namespace
