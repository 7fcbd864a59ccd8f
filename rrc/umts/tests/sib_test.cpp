// System information: SIBs by SIB-Type and the reassembly of a segmented SIB
// over the text export and SigvaneSIBSub.

#include "sib_fixture.h"

namespace umtstest {
namespace {

TEST(UmtsSib, DecodeSibType) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto fn = lib.fn<SibTypeFn>("Sigvane_DecodeSibType");
  const Bytes sib5 = Hex(kSib5);
  int n = -1;
  // SIB-Type 5 is decoded as SysInfoType5bis, as channel type 16 is (the
  // module defines it as SysInfoType5, whose name the heading shows).
  std::string t = fn(sib5.data(), int(sib5.size()), 5, &n);
  EXPECT_EQ(size_t(n), t.size());
  EXPECT_NE(t.find("sib6indicator TRUE"), std::string::npos) << t.substr(0, 200);
  EXPECT_EQ(t, lib.Text(16, sib5));
  EXPECT_EQ(lib.Text(15, sib5), "<NULL>");
  for (int type : {8, 9, 10, 32, -1, 1000}) {
    const char* none = fn(sib5.data(), int(sib5.size()), type, &n);
    ASSERT_NE(none, nullptr) << type;
    EXPECT_STREQ(none, "") << type;
    EXPECT_EQ(n, 0);
  }
}

TEST(UmtsSib, SegmentedSibCompletesInTheCallersSlot) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto sib = lib.fn<SigvaneSibFn>("SigvaneSIB");
  auto sub = lib.fn<SibSubFn>("SigvaneSIBSub");
  const Bytes sib5 = Hex(kSib5);
  std::vector<Bytes> parts = Segmented(sib5, "systemInformationBlockType5");
  ASSERT_EQ(parts.size(), 4u);
  const int key = 42;
  std::vector<int> subStatus, sibStatus;
  std::string completed;
  for (const Bytes& m : parts) {
    int status = -1, n = -1;
    const char* t = sub(4, m.data(), int(m.size()), &n, &status, key);
    subStatus.push_back(status);
    if (t != nullptr) completed = t;
    status = -1;
    EXPECT_NE(sib(4, m.data(), int(m.size()), &n, 0, &status, key), nullptr);
    sibStatus.push_back(status);
  }
  EXPECT_EQ(sibStatus, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(subStatus, (std::vector<int>{2, 2, 2, 3}));
  int n = -1;
  std::string whole =
      lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(sib5.data(), int(sib5.size()), 5, &n);
  EXPECT_EQ(completed, whole);
  // Another key's slot collects nothing: its segments of another SIB-Type
  // are ignored.
  int status = -1;
  EXPECT_EQ(sub(4, parts[3].data(), int(parts[3].size()), &n, &status, key + 1), nullptr);
  EXPECT_EQ(status, 2);
  // A first segment seen again by SigvaneSIBSub drops the collection.
  EXPECT_NE(sib(4, parts[0].data(), int(parts[0].size()), &n, 0, &status, key), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(sub(4, parts[0].data(), int(parts[0].size()), &n, &status, key), nullptr);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(sub(4, parts[1].data(), int(parts[1].size()), &n, &status, key), nullptr);
  EXPECT_EQ(status, 4);
  // Not a BCCH-BCH channel: status 4.
  EXPECT_EQ(sub(3, parts[1].data(), int(parts[1].size()), &n, &status, key), nullptr);
  EXPECT_EQ(status, 4);
}

TEST(UmtsSib, DummySibTypeCompletesWithoutText) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto sib = lib.fn<SigvaneSibFn>("SigvaneSIB");
  auto sub = lib.fn<SibSubFn>("SigvaneSIBSub");
  std::vector<Bytes> parts = Segmented(Hex(kSib5), "dummy");
  int n = 0, status = -1;
  EXPECT_NE(sib(4, parts[0].data(), int(parts[0].size()), &n, 0, &status, 0), nullptr);
  EXPECT_EQ(status, 1);
  for (size_t i = 1; i < parts.size(); ++i)
    sub(4, parts[i].data(), int(parts[i].size()), &n, &status, 0);
  EXPECT_EQ(status, 4);
}

TEST(UmtsSib, CollectionPastTheAreaIsDropped) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto sib = lib.fn<SigvaneSibFn>("SigvaneSIB");
  auto sub = lib.fn<SibSubFn>("SigvaneSIBSub");
  const Bytes ones(28, 0xFF);
  const Bytes first =
      Encode(Bch("firstSegment : { sib-Type systemInformationBlockType11, "
                 "seg-Count 16, sib-Data-fixed " +
                 Bits(ones, 0, 222) + " }"));
  const Bytes next =
      Encode(Bch("subsequentSegment : { sib-Type systemInformationBlockType11, "
                 "segmentIndex 1, sib-Data-fixed " +
                 Bits(ones, 0, 222) + " }"));
  int n = 0, status = -1;
  ASSERT_NE(sib(4, first.data(), int(first.size()), &n, 0, &status, 5), nullptr);
  ASSERT_EQ(status, 1);
  // 32,768 bits hold the first segment and 146 more; the 147th would pass.
  for (int i = 0; i < 146; ++i) {
    sub(4, next.data(), int(next.size()), &n, &status, 5);
    ASSERT_EQ(status, 2) << i;
  }
  EXPECT_EQ(sub(4, next.data(), int(next.size()), &n, &status, 5), nullptr);
  EXPECT_EQ(status, 4);
  // Dropped: a further segment of its type finds no collection.
  sub(4, next.data(), int(next.size()), &n, &status, 5);
  EXPECT_EQ(status, 4);
}

}  // namespace
}  // namespace umtstest
