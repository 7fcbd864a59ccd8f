// The statistics block, moving and removing files, walks and the merge.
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

#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using testkit::TempDir;

// A table of one u16 column ("v"), `files` files and an extra block.
RsContext* Create(const std::string& path, int32_t files, int32_t extra, int32_t type = 0x1008,
                  int32_t size = 2) {
  RsParamBlock* b = rsAllocParam(files, 2, extra, 0);
  rsSetColumnParam(b, 0, "v", nullptr, type, size);
  rsSetColumnParam(b, 1, "blob", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  EXPECT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  return c;
}

void Fill(RsContext* c, const std::vector<uint16_t>& values) {
  for (uint16_t v : values) {
    ASSERT_EQ(rsAppendRow(c), 0);
    ASSERT_EQ(rsWriteValue(c, rsGetRowCount(c) - 1, 0, &v), 0);
  }
}

TEST(RsExtra, SizesOffsetsAndFrames) {
  int32_t slots = -1, perFile = 0;
  EXPECT_EQ(crsGetExtraSize(3, 10, &slots, &perFile), 3641);
  EXPECT_EQ(slots, 360);
  EXPECT_EQ(perFile, 90);
  slots = -1;
  EXPECT_EQ(crsGetExtraSize(1, 10, &slots, &perFile), 941);

  TempDir t;
  slots = 4;
  const int32_t size = crsGetExtraSize(3, 2, &slots, &perFile);  // 2 visible columns
  RsContext* c = Create(t.File("x.rsf"), 3, size);
  int32_t off = 0;
  ASSERT_EQ(crsGetStatOffset(c, 1, perFile, &off), 0);
  EXPECT_EQ(off, 2 * 2 * 4);
  off = 0;
  ASSERT_EQ(crsGetStatOffset(c, -1, perFile, &off), 0);
  EXPECT_EQ(off, 0);  // whole table selected: nothing added
  iodesc* s = rsSeekExtra(c, 0);
  ASSERT_NE(s, nullptr);
  uint8_t area[20];
  for (int i = 0; i < 20; ++i) area[i] = static_cast<uint8_t>(i + 1);
  const uint8_t perColumn[2] = {0x11, 0x22};
  EXPECT_EQ(crsWriteExtra(s, 0xCAFEF00D, area, 9, 2, slots, perColumn), 0);
  Fill(c, {1, 2});  // rows start right behind the block
  rsClose(c);
  ASSERT_EQ(rsOpen(&c, t.File("x.rsf").c_str(), nullptr, nullptr), 0);
  uint16_t v = 0;
  ASSERT_EQ(rsReadValue(c, 0, 0, &v), 0);
  EXPECT_EQ(v, 1);
  s = rsSeekExtra(c, 0);
  uint32_t value = 0;
  uint8_t back[20] = {};
  uint8_t byte = 0;
  int32_t marker = 0, pf = 0, header = 0;
  uint8_t* cols = crsReadExtra(c, s, &value, back, &byte, &marker, &pf, &header);
  ASSERT_NE(cols, nullptr);
  EXPECT_EQ(value, 0xCAFEF00Du);
  EXPECT_EQ(memcmp(back, area, 20), 0);
  EXPECT_EQ(byte, 9);
  EXPECT_EQ(marker, 0x1000);
  EXPECT_EQ(pf, 4);
  EXPECT_EQ(header, 31);
  EXPECT_EQ(cols[0], 0x11);
  EXPECT_EQ(cols[1], 0x22);
  free(cols);
  rsClose(c);
}

TEST(RsManage, MoveAndRemoveTakeTheSideFileAlong) {
  TempDir t;
  RsContext* c = Create(t.File("a.rsf"), 1, 0);
  Fill(c, {5});
  ASSERT_EQ(rsWriteVariable(c, 0, 1, "abc", 3), 0);
  EXPECT_EQ(rsMove(c, t.File("b.rsf").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(t.File("a.rsf")));
  EXPECT_TRUE(std::filesystem::exists(t.File("b_.rsf")));
  ASSERT_EQ(rsOpen(&c, t.File("b.rsf").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 1);  // the row count reached the header before the move
  ASSERT_EQ(rsGetVariableSize(c, 0, 1), 3);
  rsClose(c);
  EXPECT_EQ(rsMoveFile(t.File("b.rsf").c_str(), t.File("c.rsf").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(t.File("c_.rsf")));
  ASSERT_EQ(rsOpen(&c, t.File("c.rsf").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsRemove(c), 0);
  EXPECT_FALSE(std::filesystem::exists(t.File("c.rsf")));
  EXPECT_FALSE(std::filesystem::exists(t.File("c_.rsf")));
  c = Create(t.File("d.rsf"), 1, 0);
  rsClose(c);
  EXPECT_EQ(rsRemoveFile(t.File("d.rsf").c_str()), 0);
  EXPECT_EQ(rsRemoveFile(t.File("d.rsf").c_str()), -1);
}

bool Exists(const std::string& p) {
  return std::filesystem::exists(p);
}

std::string Text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A move or removal acts on its record set and the side file that set opened
// itself, and on nothing else: no file already at the new names is
// replaced, and a file or side file that another context or set of this
// process still uses keeps its names. A move that cannot be made whole
// leaves both names as they were.
TEST(RsManage, MoveAndRemoveLeaveWhatIsNotTheirs) {
  struct Case {
    const char* what;
    bool remove;
    const char* taken;  // a user's file already at this name ("b.rsf", "b_.rsf")
    int holder;         // 1: a second context on a.rsf; 2: a set given a_.rsf
  };
  const Case cases[] = {
      {"move onto a file", false, "b.rsf", 0},
      {"move onto a side file's name", false, "b_.rsf", 0},
      {"move of a file open twice", false, nullptr, 1},
      {"move of a side file another set holds", false, nullptr, 2},
      {"remove of a file open twice", true, nullptr, 1},
      {"remove of a side file another set holds", true, nullptr, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir t;
    const std::string a = t.File("a.rsf"), as = t.File("a_.rsf");
    RsContext* c = Create(a, 1, 0);
    Fill(c, {5});
    ASSERT_EQ(rsWriteVariable(c, 0, 1, "abc", 3), 0);
    if (k.taken) std::ofstream(t.File(k.taken)) << "mine";
    RsContext* other = nullptr;
    if (k.holder == 1) {
      ASSERT_EQ(rsOpen(&other, a.c_str(), nullptr, nullptr), 0);
    }
    if (k.holder == 2) {
      other = Create(t.File("o.rsf"), 1, 0);
      rsSetVariableBinaryContext(other, rsGetVariableBinaryContext(c));
    }
    errno = 0;
    EXPECT_EQ(k.remove ? rsRemove(c) : rsMove(c, t.File("b.rsf").c_str()), -1);
    EXPECT_EQ(errno, k.taken ? EEXIST : EBUSY);
    EXPECT_TRUE(Exists(a) && Exists(as));
    if (k.taken) {
      EXPECT_EQ(Text(t.File(k.taken)), "mine");
    }
    EXPECT_EQ(Exists(t.File("b.rsf")), k.taken && std::string(k.taken) == "b.rsf");
    EXPECT_EQ(Exists(t.File("b_.rsf")), k.taken && std::string(k.taken) == "b_.rsf");
    if (k.holder == 2) {
      Fill(other, {6});
      ASSERT_EQ(rsWriteVariable(other, 0, 1, "de", 2), 0);
    }
    EXPECT_EQ(rsClose(other), 0);
    ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(rsGetRowCount(c), 1);
    EXPECT_EQ(rsGetVariableSize(c, 0, 1), 3);
    rsClose(c);
  }

  // By path: a file or side file open here is not moved or removed under
  // its context, and no name already there is replaced.
  TempDir t;
  const std::string a = t.File("a.rsf"), b = t.File("b.rsf");
  RsContext* c = Create(a, 1, 0);
  Fill(c, {5});
  ASSERT_EQ(rsWriteVariable(c, 0, 1, "abc", 3), 0);
  errno = 0;
  EXPECT_EQ(rsRemoveFile(a.c_str()), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(rsMoveFile(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(errno, EBUSY);
  RsContext* side = Create(t.File("s.rsf"), 1, 0);
  rsSetVariableBinaryContext(side, rsGetVariableBinaryContext(c));
  ASSERT_EQ(rsClose(c), 0);
  EXPECT_EQ(rsRemoveFile(a.c_str()), -1);  // a_.rsf is s.rsf's now
  EXPECT_EQ(rsMoveFile(a.c_str(), b.c_str()), -1);
  EXPECT_TRUE(Exists(a) && Exists(t.File("a_.rsf")));
  ASSERT_EQ(rsClose(side), 0);
  std::ofstream(t.File("b_.rsf")) << "mine";
  EXPECT_EQ(rsMoveFile(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(Exists(a) && Exists(t.File("a_.rsf")) && !Exists(b));
  EXPECT_EQ(Text(t.File("b_.rsf")), "mine");
  unlink(t.File("b_.rsf").c_str());
  std::ofstream(b) << "mine";
  EXPECT_EQ(rsMoveFile(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(Exists(a) && Exists(t.File("a_.rsf")) && !Exists(t.File("b_.rsf")));
  EXPECT_EQ(Text(b), "mine");
}

// By path, a name held here is neither moved nor removed, whichever way it
// is reached: a side file named itself, or a record set that stands at the
// side-file name of the path given.
TEST(RsManage, MoveAndRemoveByPathLeaveWhatIsHeldHere) {
  TempDir t;
  const std::string a = t.File("a.rsf"), as = t.File("a_.rsf");
  const std::string x = t.File("x.rsf"), xs = t.File("x_.rsf");
  std::filesystem::create_directory(t.File("sub"));
  rsClose(Create(x, 1, 0));  // a closed set whose side-file name another set takes
  ASSERT_EQ(rename(t.File("x_.rsf").c_str(), t.File("x-side").c_str()), 0);
  RsContext* c = Create(a, 1, 0);
  Fill(c, {5});
  ASSERT_EQ(rsWriteVariable(c, 0, 1, "abc", 3), 0);
  RsContext* held = Create(xs, 1, 0);
  Fill(held, {7});
  struct Case {
    const char* what;
    std::string from;
    const char* to;  // null: a removal
  };
  const Case cases[] = {
      {"remove an open side file", as, nullptr},
      {"remove an open side file, another name", t.File("sub/../a_.rsf"), nullptr},
      {"move an open side file", as, "n.rsf"},
      {"remove a set whose side-file name is open", x, nullptr},
      {"move a set whose side-file name is open", x, "y.rsf"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    errno = 0;
    EXPECT_EQ(
        k.to ? rsMoveFile(k.from.c_str(), t.File(k.to).c_str()) : rsRemoveFile(k.from.c_str()), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(Exists(a) && Exists(as) && Exists(x) && Exists(xs));
    EXPECT_FALSE(Exists(t.File("n.rsf")) || Exists(t.File("y.rsf")) || Exists(t.File("y_.rsf")));
  }
  ASSERT_EQ(rsWriteVariable(c, 0, 1, "defg", 4), 0);
  EXPECT_EQ(rsClose(c), 0);
  EXPECT_EQ(rsClose(held), 0);
  ASSERT_EQ(rsOpen(&c, a.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetVariableSize(c, 0, 1), 4);
  rsClose(c);
  ASSERT_EQ(rsOpen(&held, xs.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(held), 1);
  rsClose(held);
}

struct Seen {
  std::vector<std::string> names;
};

TEST(RsManage, TraverseVisitsOpenFilesInPathOrder) {
  TempDir t;
  RsContext* b = Create(t.File("b.rsf"), 1, 0);
  RsContext* a = Create(t.File("a.rsf"), 1, 0);
  Seen seen;
  RsTraverseRecord rec{nullptr,
                       [](RsTraverseRecord* r, void* u) -> int32_t {
                         static_cast<Seen*>(u)->names.push_back(rsGetFileName(r->context));
                         return 0;
                       },
                       &seen};
  EXPECT_EQ(rsTraverseContext(&rec, nullptr), 0);
  EXPECT_EQ(seen.names, (std::vector<std::string>{t.File("a.rsf"), t.File("b.rsf")}));
  void* second = reinterpret_cast<void*>(1);
  EXPECT_EQ(rsGetBundleContext(a, &second), nullptr);
  EXPECT_EQ(second, nullptr);
  rsClose(a);
  rsClose(b);
}

struct Call {
  int32_t source, srcRow, dstRow, tie;
};

TEST(RsManage, MergeOrdersRowsAndReportsTies) {
  TempDir t;
  RsContext* s1 = Create(t.File("s1.rsf"), 1, 0);
  RsContext* s2 = Create(t.File("s2.rsf"), 1, 0);
  Fill(s1, {1, 3, 5});
  Fill(s2, {2, 3, 4});
  RsContext* d = Create(t.File("d.rsf"), 2, 0);
  std::vector<Call> calls;
  RsContext* sources[] = {s1, s2};
  ASSERT_EQ(rsMerge(
                d, sources, 2, 0,
                [](RsContext*, RsContext*, int32_t i, int32_t sr, int32_t dr, int32_t tie,
                   void* u) -> int32_t {
                  static_cast<std::vector<Call>*>(u)->push_back({i, sr, dr, tie});
                  return 0;
                },
                &calls),
            0);
  std::vector<uint16_t> got;
  for (int32_t r = 0; r < rsGetRowCount(d); ++r) {
    uint16_t v = 0;
    ASSERT_EQ(rsReadValue(d, r, 0, &v), 0);
    got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].source, 0);
  EXPECT_EQ(calls[2].dstRow, 2);
  EXPECT_EQ(calls[2].tie, 0);
  EXPECT_EQ(calls[3].source, 1);
  EXPECT_EQ(calls[3].srcRow, 1);
  EXPECT_EQ(calls[3].dstRow, 2);
  EXPECT_EQ(calls[3].tie, 1);
  // The destination's second file was started after the rows of file 0.
  EXPECT_EQ(rsGetFileRowCount(d, 0), 5);
  int32_t range[2];
  EXPECT_EQ(rsGetFileRowRange(d, 1, range), 0);
  EXPECT_EQ(range[0], 5);
  RsContext* wrong = Create(t.File("w.rsf"), 1, 0, 0x1009, 4);
  RsContext* mixed[] = {s1, wrong};
  EXPECT_EQ(rsMerge(d, mixed, 2, 0, nullptr, nullptr), -7);
  rsClose(wrong);
  rsClose(d);
  rsClose(s2);
  rsClose(s1);
}

}  // namespace
