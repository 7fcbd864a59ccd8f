// The PUCCH-Config of one uplink bandwidth part: the record's lists, texts and
// formats, and the walk to special-cell and SCell bandwidth parts.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using PucchFn = int (*)(int, const unsigned char*, int, void*, int, int, int);

// count items, item(i) for i from `from`, separated as a value list or by "/".
template <class Item>
std::string Join(int from, int count, Item item, const char* separator = ", ") {
  std::string out;
  // The separator goes before each item but the first, so Join(1, 3, Number, "/") gives 1/2/3 and
  // a count of 0 gives an empty text. The item has to return a std::string for the addition to
  // work.
  for (int i = from; i < from + count; ++i) out += (i > from ? separator : "") + item(i);
  return out;
}
std::string Number(int i) {
  return std::to_string(i);
}

// A CellGroupConfig holding these members beside cell group 1.
Bytes Group(const std::string& members) {
  return Encode("value CellGroupConfig ::= { cellGroupId 1, " + members + " }");
}
// A special cell whose initial uplink BWP carries this PUCCH-Config.
Bytes Initial(const std::string& pucch) {
  return Group(
      "spCellConfig { spCellConfigDedicated { uplinkConfig { initialUplinkBWP { "
      "pucch-Config setup : { " +
      pucch + " } } }, tag-Id 0 } }");
}

class PucchTest : public ::testing::Test {
 protected:
  NrLib lib_;
  // Run takes the type before the position, but the export wants the position first and the type
  // last. Both are plain int, so a swap would compile unnoticed. Channel 110 goes with the bare
  // CellGroupConfig that Group encodes.
  RecordDiff Run(const Bytes& b, int bwpType = 0, int position = 0) {
    auto fn = lib_.fn<PucchFn>("Sigvane_5GNR_initialUplinkBWP_Pucch");
    return RecordDiff(SIGVANE_PUCCH_CONFIG_RECORD_SIZE, [&](void* r) {
      return fn(110, b.data(), int(b.size()), r, position, 0, bwpType);
    });
  }
};

// A text field, read no further than its 100 bytes.
std::string Text(const RecordDiff& d, size_t at) {
  const char* p = reinterpret_cast<const char*>(d.bytes() + at);
  return std::string(p, strnlen(p, 100));
}

TEST_F(PucchTest, ResourcesAndSets) {
  RecordDiff d =
      Run(Initial("resourceSetToAddModList { { pucch-ResourceSetId 1, resourceList { " +
                  Join(96, 32, Number) + " }, maxPayloadSize 200 } }, resourceToAddModList { " +
                  Join(0, 128,
                       [](int i) {
                         return "{ pucch-ResourceId " + Number(i) + ", startingPRB " + Number(i) +
                                ", format format1 : { initialCyclicShift 3, nrofSymbols 4, "
                                "startingSymbolIndex 5, timeDomainOCC 6 } }";
                       }) +
                  " }"));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(8), 1);
  EXPECT_EQ(d.Get<int32_t>(12), 1);
  // 23 identities make 87 characters, the 24th passes 90: the text stops there.
  EXPECT_EQ(Text(d, 20), Join(96, 24, Number, "/"));
  // The length before the text counts what was really written: 87 characters, a separator and the
  // three digits of 119 make 91. The eight identities after it are dropped.
  EXPECT_EQ(d.Get<int32_t>(16), 91);
  EXPECT_EQ(d.Get<uint8_t>(120), 1);
  EXPECT_EQ(d.Get<int32_t>(121), 200);
  EXPECT_EQ(d.Get<int32_t>(568), 128);
  // Resources are 85 bytes each from 572. The 128th starts at 11367 and ends just before 11452, so
  // the check of that offset below shows that a full list does not spill over.
  const size_t last = 572 + 85 * 127;
  EXPECT_EQ(d.Get<int32_t>(last), 127);
  EXPECT_EQ(d.Get<int32_t>(last + 4), 127);
  EXPECT_EQ(d.Get<uint8_t>(last + 19), 1) << "format1";
  EXPECT_FALSE(d.written(last + 18));
  EXPECT_EQ(d.Get<int32_t>(last + 35), 3);
  EXPECT_EQ(d.Get<int32_t>(last + 47), 6);
  EXPECT_FALSE(d.written(last + 8)) << "no frequency hopping";
  EXPECT_FALSE(d.written(11452));
}

TEST_F(PucchTest, FormatsAndSchedulingRequests) {
  RecordDiff d = Run(Initial(
      "format1 setup : { nrofSlots n4, pi2BPSK enabled }, format2 release : NULL, "
      "schedulingRequestResourceToAddModList { { schedulingRequestResourceId 1, "
      "schedulingRequestID 2, periodicityAndOffset sl8 : 5, resource 7 }, { "
      "schedulingRequestResourceId 2, schedulingRequestID 3, periodicityAndOffset sym6or7 : "
      "NULL } }, schedulingRequestResourceToReleaseList { 1, 2, 3 }, dl-DataToUL-ACK { 1, 15 }"));
  EXPECT_EQ(d.result(), 1);
  // format1: present, setup, elements 3 and 4.
  EXPECT_EQ(d.Get<uint8_t>(11556), 1);
  EXPECT_EQ(d.Get<uint8_t>(11561), 1);
  // Six presence bytes start at 11562 and their six values at 11568, in the order of the ASN.1
  // members. nrofSlots is element 3, and its n4 is stored as 1, after n2.
  EXPECT_EQ(d.Get<uint8_t>(11562 + 3), 1);
  EXPECT_EQ(d.Get<uint8_t>(11562 + 4), 1);
  EXPECT_EQ(d.Get<uint8_t>(11568 + 3), 1);
  // format2 released: its present flag and release flag only.
  std::string runs;
  // The scan skips 11558 to 11573, which include the setup byte, presence bytes and values of
  // format1, and so looks at format2's present flag and everything from its release flag on.
  for (size_t i = 11557; i < 11616; ++i)
    if (d.written(i) && (i == 11557 || i >= 11574)) runs += std::to_string(i) + " ";
  EXPECT_EQ(runs, "11557 11574 ");
  EXPECT_EQ(d.Get<uint8_t>(11574), 1);
  EXPECT_EQ(d.Get<uint8_t>(11616), 1);
  EXPECT_EQ(d.Get<int32_t>(11617), 2);
  // Scheduling request entries are 77 bytes apart. The first has its offset 5 at +36 and its
  // resource at +73; the second chooses an alternative without an offset and has no resource, so
  // its last field stays unwritten.
  const size_t sr = 11621;
  EXPECT_EQ(d.Get<uint8_t>(sr + 8), 1);
  EXPECT_EQ(d.Get<uint8_t>(sr + 12), 1);
  EXPECT_EQ(d.Get<int32_t>(sr + 36), 5);
  EXPECT_EQ(d.Get<int32_t>(sr + 73), 7);
  EXPECT_EQ(d.Get<uint8_t>(sr + 77 + 22), 1) << "sym6or7";
  EXPECT_FALSE(d.written(sr + 77 + 72)) << "no resource";
  EXPECT_EQ(Text(d, 12241), "1/2/3");
  // The 5 is the length of "1/2/3" in characters, not the number of identities.
  EXPECT_EQ(d.Get<int32_t>(12237), 5);
  EXPECT_EQ(Text(d, 12449), "1/15");
  // The text field covers 12449 to 12548. The four bytes up to the spatial relation count at 12553
  // must stay unwritten.
  for (size_t i = 12549; i < 12553; ++i) EXPECT_FALSE(d.written(i));
}

TEST_F(PucchTest, SpatialRelationsAndPowerControl) {
  RecordDiff d = Run(Initial(
      "spatialRelationInfoToAddModList { { pucch-SpatialRelationInfoId 8, referenceSignal srs : "
      "{ resource 3, uplinkBWP 2 }, pucch-PathlossReferenceRS-Id 1, p0-PUCCH-Id 4, "
      "closedLoopIndex i1 } }, pucch-PowerControl { deltaF-PUCCH-f1 -16, p0-Set { { "
      "p0-PUCCH-Id 1, p0-PUCCH-Value -16 } }, pathlossReferenceRSs { { "
      "pucch-PathlossReferenceRS-Id 0, referenceSignal ssb-Index : 9 }, { "
      "pucch-PathlossReferenceRS-Id 1, referenceSignal csi-RS-Index : 20 } }, "
      "twoPUCCH-PC-AdjustmentStates twoStates }"));
  EXPECT_EQ(d.Get<int32_t>(12553), 1);
  EXPECT_EQ(d.Get<int32_t>(12557), 8);
  EXPECT_FALSE(d.written(12557 + 4));
  EXPECT_EQ(d.Get<uint8_t>(12557 + 19), 1);
  EXPECT_EQ(d.Get<int32_t>(12557 + 20), 3);
  EXPECT_EQ(d.Get<int32_t>(12557 + 24), 2);
  EXPECT_EQ(d.Get<uint8_t>(12557 + 36), 1);
  EXPECT_EQ(d.Get<uint8_t>(12957), 1);
  // The five delta values have flags from 12958 and 32-bit numbers from 12963. With f1 alone
  // present, only the second of each is used: the flag at 12959 and the number at 12963 + 4 =
  // 12967.
  EXPECT_EQ(d.Get<uint8_t>(12959), 1);
  EXPECT_EQ(d.Get<int32_t>(12967), -16);
  EXPECT_FALSE(d.written(12958));
  EXPECT_EQ(d.Get<int32_t>(12983), 1);
  EXPECT_EQ(d.Get<int32_t>(12991), -16);
  EXPECT_EQ(d.Get<int32_t>(13051), 2);
  // Path loss references are 14 bytes apart. An SSB sets the flag at +4 and its index at +6, a
  // CSI-RS the flag at +5 and its index at +10. Four entries from 13055 end right before the flag
  // at 13111.
  EXPECT_EQ(d.Get<uint8_t>(13055 + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(13055 + 6), 9);
  EXPECT_EQ(d.Get<int32_t>(13069), 1);
  EXPECT_EQ(d.Get<uint8_t>(13069 + 5), 1);
  EXPECT_EQ(d.Get<int32_t>(13069 + 10), 20);
  EXPECT_EQ(d.Get<uint8_t>(13111), 1);
}

// The walk: special-cell types, SCells (1 once the SCell exists) and the
// released configuration.
TEST_F(PucchTest, BandwidthPartWalk) {
  const std::string pucch = "pucch-Config setup : { dl-DataToUL-ACK { 4 } }";
  const Bytes group = Group(
      "spCellConfig { spCellConfigDedicated { uplinkConfig { initialUplinkBWP { " + pucch +
      " }, uplinkBWP-ToAddModList { { bwp-Id 2, bwp-Dedicated { pucch-Config release : NULL } }, "
      "{ bwp-Id 3, bwp-Dedicated { " +
      pucch + " } } } }, supplementaryUplink { initialUplinkBWP { " + pucch +
      " } }, tag-Id 0 } }, sCellToAddModList { { sCellIndex 5, sCellConfigDedicated { uplinkConfig "
      "{ "
      "initialUplinkBWP { " +
      pucch + " } }, tag-Id 0 } } }");
  // Type 2 takes the position in the list of added parts, not the bwp-Id: position 1 is part 3.
  // Position 0 is part 2, whose configuration is released, so its identity is written but the
  // result is 0. The run 12445+6 is the 4-byte length, the character "4" and its terminating zero.
  const struct {
    int type, position, result;
    const char* runs;
  } cases[] = {
      {0, 0, 1, "12445+6"},
      {1, 0, 0, ""},  // beside uplinkConfig
      {2, 1, 1, "4+4 12445+6"},
      {2, 0, 0, "4+4"},
      {2, 2, 0, ""},
      {4, 0, 1, "0+4 12445+6"},
      {5, 0, 1, "0+4"},  // no supplementary uplink: the SCell's index only
      {4, 1, 0, ""},
      {3, 0, 0, ""},
  };
  for (const auto& c : cases) {
    RecordDiff d = Run(group, c.type, c.position);
    EXPECT_EQ(d.result(), c.result) << c.type << " " << c.position;
    EXPECT_EQ(d.Runs(), c.runs) << c.type << " " << c.position;
    if (c.type == 4 && c.result == 1) {
      EXPECT_EQ(d.Get<int32_t>(0), 5);
    }
    if (c.type == 2 && c.result == 1) {
      EXPECT_EQ(d.Get<int32_t>(4), 3);
    }
  }
}

}  // namespace
}  // namespace nrtest
