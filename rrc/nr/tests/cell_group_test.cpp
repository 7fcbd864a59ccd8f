// The cell-group exports: finding the CellGroupConfig by channel type and
// selector, the cell-group, special-cell and SCell records, and the dedicated
// BWP and serving-cell parts that the special cell's record holds.

#include <functional>

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using RecordFn = int (*)(int, const unsigned char*, int, void*);
using SelectorFn = int (*)(int, const unsigned char*, int, void*, int);
using SCellFn = int (*)(int, const unsigned char*, int, void*, int, int);

// Offsets of the nested records inside SpCellConfigRecord.
constexpr size_t kServing = 41448;
// Derived from kServing so that the nested offsets move with it: 41448 + 10928 = 52376 from the
// start of the record.
constexpr size_t kInitialDl = kServing + 10928;
// 41448 + 270563 = 312011 from the start of the record.
constexpr size_t kInitialUl = kServing + 270563;
constexpr size_t kDlSize = 34795;
// The uplink part ends where the list of uplink BWPs begins: 270563 + 10669 = 281232, the offset
// from kServing at which ServingCellWalk reads that list's count.
constexpr size_t kUlSize = 10669;

// A CellGroupConfig's value (cell group 1 with the members).
std::string CellGroup(const std::string& members) {
  // The separator goes in only with members, so an empty argument still gives valid value
  // notation: "{ cellGroupId 1 }".
  return "{ cellGroupId 1" + (members.empty() ? "" : ", " + members) + " }";
}
std::string Pdu(const std::string& group) {
  return "value CellGroupConfig ::= " + group;
}
// A special cell whose ServingCellConfig holds the members and tag-Id 2.
std::string SpCell(const std::string& dedicated) {
  // tag-Id comes last with a value of its own, so Serving can look for the 2 near the far end of
  // the record whatever members a test puts before it.
  return Pdu(CellGroup("spCellConfig { spCellConfigDedicated { " + dedicated +
                       (dedicated.empty() ? "" : ", ") + "tag-Id 2 } }"));
}
// An rrcReconfiguration (transaction 3) with the v1530 extension's members
// and, unless empty, a secondary cell group.
std::string Reconfiguration(const std::string& secondary, const std::string& v1530 = "") {
  // Both arguments may be empty, which leaves "rrcReconfiguration : { }". The comma is added only
  // when the secondary group is already in the text, and it is wrapped in std::string because a
  // plain pointer cannot be joined to a literal with +.
  std::string ies;
  if (!secondary.empty()) ies = "secondaryCellGroup CONTAINING " + secondary;
  if (!v1530.empty())
    ies += std::string(ies.empty() ? "" : ", ") + "nonCriticalExtension { " + v1530 + " }";
  return "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { "
         "rrc-TransactionIdentifier 3, criticalExtensions rrcReconfiguration : { " +
         ies + " } } }";
}

// Each helper looks up one export, runs it into a record of that export's size and returns the
// RecordDiff, which tells the result, the values and which bytes were written. The default channel
// 110 takes a bare CellGroupConfig; tests of whole messages pass their own channel and selector.
class CellGroupTest : public ::testing::Test {
 protected:
  NrLib lib_;
  RecordDiff SpCellRun(const Bytes& b, int channel = 110, int selector = 0) {
    auto fn = lib_.fn<SelectorFn>("Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2");
    // The lambda holds references to the local fn and to the caller's bytes, so it may run only
    // while this helper is active and must not be stored in the result.
    return RecordDiff(SIGVANE_SP_CELL_CONFIG_RECORD_SIZE,
                      [&](void* r) { return fn(channel, b.data(), int(b.size()), r, selector); });
  }
  RecordDiff GroupRun(const Bytes& b, int channel = 110, int selector = 0) {
    auto fn = lib_.fn<SelectorFn>("Sigvane_5GNR_secondaryCellGroup_v2");
    return RecordDiff(SIGVANE_CELL_GROUP_RECORD_SIZE,
                      [&](void* r) { return fn(channel, b.data(), int(b.size()), r, selector); });
  }
  // The index stands before the channel here so that the channel can have a default; the export
  // itself takes it after the record and before the selector.
  RecordDiff SCellRun(const Bytes& b, int index, int channel = 110, int selector = 0) {
    auto fn = lib_.fn<SCellFn>("Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2");
    return RecordDiff(SIGVANE_SCELL_CONFIG_RECORD_SIZE, [&](void* r) {
      return fn(channel, b.data(), int(b.size()), r, index, selector);
    });
  }
  // The special cell's record for a ServingCellConfig of these members.
  RecordDiff Serving(const std::string& dedicated) {
    RecordDiff d = SpCellRun(Encode(SpCell(dedicated)));
    // EXPECT rather than ASSERT, because the fatal form of the check cannot be used in a function
    // that returns a value. After a failure the caller still goes on with its own checks.
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.Get<int32_t>(kServing + 2557942), 2) << "tag-Id is always written";
    return d;
  }
};

// The written runs of [from, from + size), as offsets from `from`.
std::string RunsIn(const RecordDiff& d, size_t from, size_t size) {
  // Comparing the whole list checks both what was written and what was left alone. Fields that
  // touch merge into one run, and a run is clipped at the end of the window: with bytes 0 to 3 and
  // 9 to 17 written the text is "0+4 9+9".
  std::string out;
  for (size_t i = 0; i < size;) {
    if (!d.written(from + i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < size && d.written(from + j)) ++j;
    if (!out.empty()) out += ' ';
    out += std::to_string(i) + "+" + std::to_string(j - i);
    i = j;
  }
  return out;
}

bool NoneWritten(const RecordDiff& d, size_t from, size_t to) {
  // The range is half open and given by its end, not by a size as in RunsIn. An empty range counts
  // as unwritten.
  for (size_t i = from; i < to; ++i)
    if (d.written(i)) return false;
  return true;
}

std::string Text(const RecordDiff& d, size_t at) {
  // Reads up to the first zero byte, so `at` must point to a terminated string inside the record.
  return reinterpret_cast<const char*>(d.bytes() + at);
}

// PDSCH-Config cannot be encoded without these three members, so Pdsch appends them to whatever a
// test asks for.
const char kPdschBase[] =
    "resourceAllocation resourceAllocationType1, rbg-Size config1, "
    "prb-BundlingType staticBundling : { }";

std::string InitialDl(const std::string& members) {
  return "initialDownlinkBWP { " + members + " }";
}
std::string Pdsch(const std::string& members) {
  return InitialDl("pdsch-Config setup : { " + members + (members.empty() ? "" : ", ") +
                   kPdschBase + " }");
}

TEST_F(CellGroupTest, DownlinkBwpParts) {
  ASSERT_TRUE(lib_.ok());
  {
    SCOPED_TRACE("only sps-Config");
    RecordDiff d = Serving(
        InitialDl("sps-Config setup : { periodicity ms20, nrofHARQ-Processes 3, n1PUCCH-AN 7 }"));
    // The second run ends with the n1PUCCH-AN value: 34515 + 17 = 34532 = 34528 + 4. The five
    // bytes from 34510 to 34514 stay untouched.
    EXPECT_EQ(RunsIn(d, kInitialDl, kDlSize), "34506+4 34515+17");
    EXPECT_EQ(d.bytes()[kInitialDl + 34519], 1);
    EXPECT_EQ(d.Get<int32_t>(kInitialDl + 34520), 3);
    EXPECT_EQ(d.Get<int32_t>(kInitialDl + 34528), 7);
  }
  {
    SCOPED_TRACE("a released MappingTypeB DMRS");
    RecordDiff d = Serving(Pdsch("dmrs-DownlinkForPDSCH-MappingTypeB release : NULL"));
    const size_t b = kInitialDl;
    // A released element takes nine bytes in these records: a 4-byte 1, another 4-byte 1, then a
    // zero byte. The same pattern returns for pucch-Config, pusch-ServingCellConfig and
    // carrierSwitching below.
    EXPECT_EQ(d.Get<int32_t>(b + 14249), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 14253), 1);
    EXPECT_EQ(d.bytes()[b + 14257], 0);
    EXPECT_TRUE(NoneWritten(d, b + 14258, b + 14355));
    // MappingTypeA's bytes lie directly before those of MappingTypeB, so this window would catch a
    // release stored under the wrong mapping type.
    EXPECT_TRUE(NoneWritten(d, b + 14143, b + 14249)) << "no MappingTypeA";
    EXPECT_EQ(d.Get<int32_t>(b + 20757), 1) << "prb-BundlingType is always there";
    EXPECT_EQ(d.Get<int32_t>(b + 20761), 1);
    EXPECT_FALSE(d.written(b + 20784)) << "no ZP-CSI-RS element";
  }
  {
    SCOPED_TRACE("each ZP-CSI-RS release list exactly when present");
    RecordDiff d = Serving(Pdsch("zp-CSI-RS-ResourceToReleaseList { 1, 2 }"));
    const size_t b = kInitialDl;
    // This byte is a presence flag: it is 1 although the list has two entries. Other lists put a
    // count or the text's length in front of their text, so check which kind a field is before
    // changing it.
    EXPECT_EQ(d.bytes()[b + 25177], 1);
    EXPECT_EQ(Text(d, b + 25178), "1/2");
    EXPECT_FALSE(d.written(b + 29582));
    // One flag serves the whole ZP-CSI-RS group: either release list on its own sets it, while the
    // block above, with neither, leaves it unwritten.
    EXPECT_EQ(d.Get<int32_t>(b + 20784), 1);
    RecordDiff a = Serving(Pdsch("aperiodic-ZP-CSI-RS-ResourceSetsToReleaseList { 4 }"));
    EXPECT_EQ(a.bytes()[b + 29582], 1);
    EXPECT_EQ(Text(a, b + 29583), "4");
    EXPECT_FALSE(a.written(b + 25177));
    EXPECT_EQ(a.Get<int32_t>(b + 20784), 1);
  }
  {
    SCOPED_TRACE("rateMatchPatternGroup2 alone; an sp-ZP set of resources 1 and 3");
    RecordDiff d =
        Serving(Pdsch("rateMatchPatternGroup2 { cellLevel : 1, bwpLevel : 2 }, "
                      "sp-ZP-CSI-RS-ResourceSetsToAddModList { { zp-CSI-RS-ResourceSetId 5, "
                      "zp-CSI-RS-ResourceIdList { 1, 3 } } }"));
    const size_t b = kInitialDl;
    // After the flag and the count come entries of 16 bytes, at 20618 and 20634. In an entry, +0
    // or +4 marks cellLevel or bwpLevel and +8 or +12 holds its value, so the second entry has its
    // mark at 20638 and its 2 at 20646.
    EXPECT_EQ(d.Get<int32_t>(b + 20610), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 20614), 2);
    EXPECT_EQ(d.Get<int32_t>(b + 20618), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 20626), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 20634 + 4), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 20634 + 12), 2);
    // The 136 bytes below group 2 have room for another group of the same shape: 4 + 4 + 8 entries
    // of 16.
    EXPECT_TRUE(NoneWritten(d, b + 20474, b + 20610));
    EXPECT_EQ(d.bytes()[b + 29838], 1);
    EXPECT_EQ(d.Get<int32_t>(b + 29839), 1);
    EXPECT_EQ(d.Get<int32_t>(b + 29843), 5);
    EXPECT_EQ(Text(d, b + 29843 + 4), "1/3");
  }
  {
    SCOPED_TRACE("a 275-bit resourceBlocks with 10 ones");
    std::string blocks(275, '0');
    // The ones are spread over the string, at 0, 27, 54 and so on up to 243, so a count that
    // stopped early would come out below 10.
    for (int i = 0; i < 10; ++i) blocks[size_t(i * 27)] = '1';
    RecordDiff d = Serving(
        Pdsch("rateMatchPatternToAddModList { { rateMatchPatternId 1, patternType bitmaps : { "
              "resourceBlocks '" +
              blocks +
              "'B, symbolsInResourceBlock twoSlots : '1000000000000000000000000001'B, "
              "periodicityAndPattern n40 : '" +
              std::string(40, '1') + "'B }, dummy dynamic } }"));
    const size_t e = kInitialDl + 19594;
    EXPECT_EQ(d.Get<int32_t>(kInitialDl + 19590), 1);
    EXPECT_EQ(d.Get<int32_t>(e + 4), 1);
    // The record keeps the number of ones and the number of zeros: 10 + 265 = 275.
    EXPECT_EQ(d.Get<int32_t>(e + 8), 10);
    EXPECT_EQ(d.Get<int32_t>(e + 12), 265);
    EXPECT_EQ(d.Get<int32_t>(e + 36), 1);
    // Symbols take one byte per bit. The bit string has ones only at its ends, so bytes 40 and 40
    // + 27 = 67 show that both slots, 28 symbols, were copied in order.
    EXPECT_EQ(d.bytes()[e + 40], 1);
    EXPECT_EQ(d.bytes()[e + 67], 1);
    EXPECT_EQ(d.Get<int32_t>(e + 86), 1);
    EXPECT_EQ(d.Get<int32_t>(e + 210), 40);
    // The last of the 40 pattern bits, likewise one byte each from e + 145.
    EXPECT_EQ(d.bytes()[e + 145 + 39], 1);
    EXPECT_FALSE(d.written(e + 16)) << "not oneSlot";
    EXPECT_FALSE(d.written(e + 186)) << "not n2";
  }
}

std::string InitialUl(const std::string& members) {
  return "uplinkConfig { initialUplinkBWP { " + members + " } }";
}
std::string Pusch(const std::string& members) {
  // The comma is always inserted, so unlike Pdsch this helper needs at least one member.
  return InitialUl("pusch-Config setup : { " + members +
                   ", resourceAllocation resourceAllocationType1 }");
}

TEST_F(CellGroupTest, UplinkBwpParts) {
  ASSERT_TRUE(lib_.ok());
  const size_t b = kInitialUl;
  {
    SCOPED_TRACE("three pathloss reference RSs");
    RecordDiff d =
        Serving(Pusch("pusch-PowerControl { pathlossReferenceRSToAddModList { "
                      "{ pusch-PathlossReferenceRS-Id 0, referenceSignal ssb-Index : 5 }, "
                      "{ pusch-PathlossReferenceRS-Id 1, referenceSignal csi-RS-Index : 6 }, "
                      "{ pusch-PathlossReferenceRS-Id 2, referenceSignal ssb-Index : 7 } } }"));
    EXPECT_EQ(d.Get<int32_t>(b + 897), 3);
    EXPECT_EQ(d.Get<int32_t>(b + 361), 1);
    // Entries are 20 bytes apart. An ssb-Index entry fills its first 12 bytes; a csi-RS-Index
    // entry fills its id at +0 and then +12 to +19. The last run therefore joins two entries: 8
    // bytes of the second, from 32, and 12 of the third, from 40. Nothing shows from 60 on, where
    // a fourth entry would start.
    EXPECT_EQ(RunsIn(d, b + 901, 80), "0+12 20+4 32+20");
    EXPECT_EQ(d.Get<int32_t>(b + 909), 5);
    EXPECT_EQ(d.Get<int32_t>(b + 921 + 16), 6);
    EXPECT_EQ(d.Get<int32_t>(b + 941), 2);
  }
  {
    SCOPED_TRACE("four dynamic betaOffsets, then a semiStatic one");
    std::string all =
        "{ betaOffsetACK-Index1 1, betaOffsetACK-Index2 2, betaOffsetACK-Index3 3, "
        "betaOffsetCSI-Part1-Index1 4, betaOffsetCSI-Part1-Index2 5, "
        "betaOffsetCSI-Part2-Index1 6, betaOffsetCSI-Part2-Index2 7 }";
    RecordDiff d = Serving(Pusch("uci-OnPUSCH setup : { betaOffsets dynamic : { " + all + ", " +
                                 all + ", " + all + ", " + all + " }, scaling f1 }"));
    EXPECT_EQ(d.Get<int32_t>(b + 1567), 4);
    // The long run is 16 bytes up to and including the count at 1567, then four sets of 56 bytes:
    // 16 + 224 = 240. The last run is the one byte for scaling, at 1546 + 309 = 1855.
    EXPECT_EQ(RunsIn(d, b + 1546, 320), "0+4 9+240 309+1");
    // A set is seven 4-byte marks followed by seven 4-byte values, so the seventh value sits at 28
    // + 6 * 4 = 52, here in the fourth set.
    EXPECT_EQ(d.Get<int32_t>(b + 1571 + 56 * 3 + 52), 7);
    RecordDiff s =
        Serving(Pusch("uci-OnPUSCH setup : { betaOffsets semiStatic : " + all + ", scaling f1 }"));
    // The semiStatic set has its own place after the dynamic ones, so the count and the four sets
    // stay unwritten. The run at 249 is 4 bytes, the 56 of the set at 1799, and the scaling byte:
    // 61.
    EXPECT_EQ(RunsIn(s, b + 1546, 320), "0+4 9+8 249+61");
    EXPECT_EQ(s.Get<int32_t>(b + 1799 + 28), 1);
  }
  {
    SCOPED_TRACE("pucch-Config set up, then released");
    RecordDiff d = Serving(InitialUl("pucch-Config setup : { }"));
    // An empty setup writes only the presence flag. The release below adds the 4 bytes and the
    // zero byte that follow it, which is how the two are told apart.
    EXPECT_EQ(RunsIn(d, b, kUlSize), "0+4");
    EXPECT_EQ(d.Get<int32_t>(b), 1);
    RecordDiff r = Serving(InitialUl("pucch-Config release : NULL"));
    EXPECT_EQ(RunsIn(r, b, kUlSize), "0+9");
    EXPECT_EQ(r.Get<int32_t>(b + 4), 1);
    EXPECT_EQ(r.bytes()[b + 8], 0);
  }
  {
    SCOPED_TRACE("a candidate beam's ra-OccasionList");
    RecordDiff d = Serving(
        InitialUl("beamFailureRecoveryConfig setup : { candidateBeamRSList { csi-RS : { csi-RS 9, "
                  "ra-OccasionList { 0, 5, 511 } } } }"));
    const size_t e = b + 1929;
    EXPECT_EQ(d.Get<int32_t>(b + 1925), 1);
    EXPECT_EQ(d.Get<int32_t>(e + 12), 1);
    EXPECT_EQ(d.Get<int32_t>(e + 16), 9);
    // The length of the text, not the number of occasions: "0/5/511" has seven characters for
    // three entries.
    EXPECT_EQ(d.bytes()[e + 24], 7);
    EXPECT_EQ(Text(d, e + 25), "0/5/511");
    EXPECT_FALSE(d.written(e)) << "not the ssb alternative";
    EXPECT_FALSE(d.written(e + 536)) << "no ra-PreambleIndex";
  }
}

TEST_F(CellGroupTest, ServingCellWalk) {
  ASSERT_TRUE(lib_.ok());
  const size_t s = kServing;
  {
    SCOPED_TRACE("a released pusch-ServingCellConfig, then a released carrierSwitching");
    RecordDiff d = Serving("uplinkConfig { pusch-ServingCellConfig release : NULL }");
    // Offsets count from 327700, so 67 is 327767 and 108 is 327808. The eight bytes at 108 appear
    // with pusch-ServingCellConfig only; carrierSwitching alone, below, writes just the nine that
    // start at 116.
    EXPECT_EQ(RunsIn(d, s + 327700, 200), "67+9 108+8");
    EXPECT_EQ(d.Get<int32_t>(s + 327767), 1);
    EXPECT_EQ(d.Get<int32_t>(s + 327771), 1);
    EXPECT_EQ(d.bytes()[s + 327775], 0);
    EXPECT_EQ(d.Get<int32_t>(s + 327808), 1);
    EXPECT_EQ(d.Get<int32_t>(s + 327812), 0);
    RecordDiff c = Serving("uplinkConfig { carrierSwitching release : NULL }");
    EXPECT_EQ(RunsIn(c, s + 327700, 200), "116+9");
    EXPECT_EQ(c.Get<int32_t>(s + 327816), 1);
    EXPECT_EQ(c.Get<int32_t>(s + 327820), 1);
    EXPECT_EQ(c.bytes()[s + 327824], 0);
  }
  {
    SCOPED_TRACE("downlink BWP release 1, 2; 300 slot configurations");
    std::string slots;
    // More entries than one byte can count, while every slotIndex stays below 320, the number of
    // slots the list can address.
    for (int i = 0; i < 300; ++i)
      slots += (i ? ", " : "") + std::string("{ slotIndex ") + std::to_string(i % 320) +
               ", symbols allUplink : NULL }";
    RecordDiff d =
        Serving("tdd-UL-DL-ConfigurationDedicated { slotSpecificConfigurationsToAddModList { " +
                slots + " } }, downlinkBWP-ToReleaseList { 1, 2 }");
    EXPECT_EQ(Text(d, s + 45728), "1/2");
    // Here the byte in front of the text is the number of entries, 2, and not a flag.
    EXPECT_EQ(d.bytes()[s + 45727], 2);
    // The count is kept in a single byte, so 300 shows as 300 - 256 = 44. The entries themselves
    // go on past that number, as the next checks show for the last one.
    EXPECT_EQ(d.bytes()[s + 4], 44);
    // Entries are 34 bytes apart from s + 9, so the entry for i = 299 starts at s + 10175. Even
    // 320 entries would end at s + 10889, below the initial downlink BWP at s + 10928.
    EXPECT_EQ(d.Get<int32_t>(s + 9 + 34 * 299), 299);
    EXPECT_EQ(d.Get<int32_t>(s + 9 + 34 * 299 + 9), 1);
    EXPECT_FALSE(d.written(s + 9 + 34 * 300));
  }
  {
    SCOPED_TRACE("supplementaryUplink without initialUplinkBWP");
    RecordDiff d = Serving("supplementaryUplink { }");
    EXPECT_EQ(d.Get<int32_t>(s + 332625), 1);
    // The window stops at tag-Id, which Serving always puts in; everything between the
    // supplementaryUplink flag and it must stay untouched.
    EXPECT_TRUE(NoneWritten(d, s + 332629, s + 2557942));
    EXPECT_FALSE(d.written(s + 270555)) << "not uplinkConfig";
  }
  {
    SCOPED_TRACE("a first uplink BWP without its dedicated part");
    RecordDiff d = Serving(
        "uplinkConfig { uplinkBWP-ToAddModList { { bwp-Id 3, bwp-Common { genericParameters { "
        "locationAndBandwidth 1099, subcarrierSpacing kHz30 } } } } }");
    // These 56 bytes in front of the uplinkConfig flag repeat settings of the first uplink BWP, as
    // FullCellGroup shows. A BWP that lacks those settings must leave them unwritten.
    EXPECT_TRUE(NoneWritten(d, s + 270499, s + 270555));
    EXPECT_EQ(d.Get<int32_t>(s + 270555), 1);
    EXPECT_EQ(d.Get<int32_t>(s + 281232), 1);
    // The entry starts right after the 4-byte count, with the bwp-Id first, then the common part
    // from +4. The dedicated part starts at +954.
    EXPECT_EQ(d.Get<int32_t>(s + 281236), 3);
    EXPECT_EQ(d.Get<int32_t>(s + 281236 + 4), 1);
    EXPECT_EQ(d.Get<int32_t>(s + 281236 + 8), 1099) << "the common part's copier";
    EXPECT_FALSE(d.written(s + 281236 + 954));
  }
}

// The full fixture: every part once, through each export.
TEST_F(CellGroupTest, FullCellGroup) {
  ASSERT_TRUE(lib_.ok());
  const Bytes b = Fixture("cell_group_full");
  RecordDiff g = GroupRun(b);
  // Fatal, because the many offsets read below mean nothing if the export failed.
  ASSERT_EQ(g.result(), 1);
  EXPECT_EQ(g.Get<int32_t>(0), 1);
  EXPECT_EQ(g.Get<int32_t>(4), 1);
  EXPECT_EQ(g.bytes()[8], 2);
  EXPECT_EQ(g.Get<uint16_t>(9), 4);
  EXPECT_EQ(g.Get<int32_t>(9 + 12), 1);
  EXPECT_EQ(g.Get<uint16_t>(9 + 16), 1);
  EXPECT_EQ(g.Get<int32_t>(9 + 27), 1);
  EXPECT_EQ(Text(g, 9 + 100), "0/1");
  EXPECT_EQ(g.Get<int32_t>(9 + 235), 2);
  // Bearer entries start at 9 and are 251 bytes apart, so this one is at 260. The same offset,
  // 235, reads 2 in the first bearer and -9999 here.
  const size_t bearer2 = 9 + 251;
  EXPECT_EQ(g.Get<int32_t>(bearer2 + 6), 1);
  EXPECT_EQ(g.Get<int32_t>(bearer2 + 18), 1);
  EXPECT_EQ(g.bytes()[bearer2 + 233], 255);
  EXPECT_EQ(g.bytes()[bearer2 + 234], 255);
  EXPECT_EQ(g.Get<int32_t>(bearer2 + 235), -9999);
  EXPECT_EQ(g.Get<int32_t>(bearer2 + 239), -9999);
  EXPECT_FALSE(g.written(8041)) << "no flag of the release list";
  // Length of the text "5/6", which is three characters for two entries.
  EXPECT_EQ(g.bytes()[8045], 3);
  EXPECT_EQ(Text(g, 8046), "5/6");
  EXPECT_EQ(g.Get<int32_t>(8133), 1);
  EXPECT_EQ(g.bytes()[8149], 10) << "ms160";
  EXPECT_EQ(g.Get<int32_t>(8150 + 4 * 9), 7);
  EXPECT_EQ(g.Get<int32_t>(8233), 3);
  EXPECT_EQ(g.bytes()[8249], 1);
  EXPECT_EQ(g.Get<int32_t>(8446), -9999);
  EXPECT_EQ(g.Get<int32_t>(8493), 20);
  EXPECT_EQ(g.Get<int32_t>(8519), 1);
  EXPECT_EQ(g.Get<int32_t>(8523), 4660);
  EXPECT_EQ(g.Get<int32_t>(8527), 1);
  EXPECT_EQ(Text(g, 8531), "3/4");

  RecordDiff sp = SpCellRun(b);
  ASSERT_EQ(sp.result(), 1);
  // The first four bytes hold the transaction id of an RRCReconfiguration, as the spCellConfig
  // block in FoundByChannelAndSelector shows with its 3. A bare CellGroupConfig has none.
  EXPECT_FALSE(sp.written(0)) << "not an RRCReconfiguration";
  EXPECT_EQ(sp.Get<int32_t>(20), 1);
  EXPECT_EQ(sp.Get<int32_t>(13911), 17921);
  EXPECT_EQ(sp.Get<int32_t>(13916), 1);
  EXPECT_FALSE(sp.written(27649));
  // Enumerated values are stored by position counted from zero: ms0, ms50, ms100, ms200, ms500,
  // ms1000, ms2000 gives 6.
  EXPECT_EQ(sp.bytes()[41436], 6) << "t310 ms2000";
  const size_t dl = kInitialDl;
  EXPECT_EQ(sp.bytes()[dl + 13], 1);
  EXPECT_EQ(sp.bytes()[dl + 18 + 4 + 7], 1);
  EXPECT_EQ(sp.bytes()[dl + 18 + 4 + 8], 0);
  EXPECT_EQ(sp.bytes()[dl + 18 + 74], 2);
  EXPECT_EQ(Text(sp, dl + 18 + 75), "0/1");
  EXPECT_EQ(sp.bytes()[dl + 4235], 1);
  EXPECT_EQ(sp.Get<int32_t>(dl + 4240), 2) << "the search space's copier";
  EXPECT_EQ(sp.Get<int32_t>(dl + 14147 + 5), 1);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14147 + 57), 2);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14147 + 85), 5);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14363 + 24), 1);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14363 + 37), 1);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14363 + 41 + 12), 1);
  EXPECT_EQ(sp.Get<int32_t>(dl + 14363 + 41 + 24), 3);
  EXPECT_EQ(sp.Get<int32_t>(dl + 19594 + 8), 4);
  EXPECT_EQ(sp.Get<int32_t>(dl + 19594 + 186), 2);
  EXPECT_EQ(sp.bytes()[dl + 20788], 1);
  EXPECT_EQ(sp.bytes()[dl + 20797 + 3], 3);
  // Each periodicity has a byte of its own, and slots80 is the tenth alternative, hence + 9.
  EXPECT_EQ(sp.bytes()[dl + 20797 + 63 + 9], 1) << "slots80";
  EXPECT_EQ(sp.Get<int32_t>(dl + 20797 + 76 + 36), 1);
  EXPECT_EQ(sp.bytes()[dl + 34246], 1);
  EXPECT_FALSE(sp.written(dl + 34244));
  EXPECT_EQ(sp.Get<int32_t>(dl + 34550 + 9), 4);
  const size_t ul = kInitialUl;
  EXPECT_EQ(sp.Get<int32_t>(ul + 0), 1);
  EXPECT_FALSE(sp.written(ul + 4));
  EXPECT_EQ(sp.Get<int32_t>(ul + 39 + 125), 7);
  EXPECT_EQ(sp.Get<int32_t>(ul + 379), -90);
  EXPECT_EQ(sp.bytes()[ul + 1220], 3);
  EXPECT_EQ(sp.Get<int32_t>(ul + 1300 + 4), 4);
  EXPECT_EQ(sp.Get<int32_t>(ul + 1874), 1);
  EXPECT_EQ(sp.Get<int32_t>(ul + 1929 + 8), 60);
  const size_t s = kServing;
  EXPECT_EQ(sp.Get<int32_t>(s + 270499), 1) << "msg3-transformPrecoder of the first BWP";
  EXPECT_EQ(sp.Get<int32_t>(s + 270519), 3);
  EXPECT_EQ(sp.Get<int32_t>(s + 270523 + 8), 4);
  EXPECT_EQ(sp.Get<int32_t>(s + 270504), 1);
  EXPECT_FALSE(sp.written(s + 270509));
  EXPECT_EQ(sp.Get<int32_t>(s + 270514), 1);
  // A listed BWP reuses the layout of the initial one: its entry starts at 45743, its dedicated
  // part 10152 later, and 34506 is the sps-Config flag checked in DownlinkBwpParts.
  EXPECT_EQ(sp.Get<int32_t>(s + 45743 + 10152 + 34506), 1);
  EXPECT_EQ(sp.Get<int32_t>(s + 327780), 1);
  EXPECT_EQ(sp.bytes()[s + 327784], 1);
  EXPECT_EQ(Text(sp, s + 332284), "1");
  EXPECT_EQ(Text(sp, s + 332353), "2");
  EXPECT_EQ(sp.bytes()[s + 332421], 2);
  EXPECT_EQ(sp.Get<int32_t>(s + 394722), 1);
  EXPECT_EQ(sp.Get<int32_t>(s + 394726 + 14 + 4), 6);
  // This list is joined with commas, unlike the id lists, which use slashes.
  EXPECT_EQ(Text(sp, s + 394726 + 14 + 8), "0,1,55");
  EXPECT_EQ(sp.Get<int32_t>(s + 394726 + 135186), 2);
  EXPECT_EQ(sp.Get<int32_t>(s + 2557861), 1);
  EXPECT_EQ(sp.Get<int32_t>(s + 2557903), 1);
  EXPECT_EQ(sp.Get<int32_t>(s + 2557922), 1);
  EXPECT_EQ(sp.bytes()[s + 2557986], 1);
  EXPECT_EQ(sp.Get<int32_t>(s + 2557987), 1850);

  RecordDiff first = SCellRun(b, 0);
  ASSERT_EQ(first.result(), 1);
  EXPECT_EQ(first.Get<int32_t>(0), 1);
  EXPECT_FALSE(first.written(4));
  EXPECT_EQ(first.bytes()[2571891], 3);
  EXPECT_EQ(first.Get<int32_t>(2571892 + 8), 5);
  RecordDiff second = SCellRun(b, 1);
  ASSERT_EQ(second.result(), 1);
  EXPECT_EQ(second.Get<int32_t>(0), 2);
  EXPECT_EQ(second.bytes()[4], 1);
  // The serving cell starts at 13893 in an SCell record instead of 41448, but inside it tag-Id
  // keeps the offset 2557942.
  EXPECT_EQ(second.Get<int32_t>(13893 + 2557942), 1);
  EXPECT_FALSE(second.written(2571887));
  // The fixture has two SCells, so index 2 is one past the end. It must return 0 and leave the
  // record untouched; a negative index is refused too.
  RecordDiff past = SCellRun(b, 2);
  EXPECT_EQ(past.result(), 0);
  EXPECT_EQ(past.Runs(), "");
  EXPECT_EQ(SCellRun(b, -1).result(), 0);
}

TEST_F(CellGroupTest, FoundByChannelAndSelector) {
  ASSERT_TRUE(lib_.ok());
  const Bytes scg = Encode(Reconfiguration(CellGroup("")));
  {
    SCOPED_TRACE("secondaryCellGroup without nonCriticalExtension");
    // On this message selector 0 means secondaryCellGroup and selector 1 the masterCellGroup in
    // nonCriticalExtension. That extension is missing here, so 1 finds nothing, and neither does
    // 2.
    EXPECT_EQ(GroupRun(scg, 4, 1).result(), 0);
    RecordDiff d = GroupRun(scg, 4, 0);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.Runs(), "0+4");
    EXPECT_EQ(GroupRun(scg, 4, 2).result(), 0);
    auto plain = lib_.fn<RecordFn>("Sigvane_5GNR_secondaryCellGroup");
    std::vector<uint8_t> r(SIGVANE_CELL_GROUP_RECORD_SIZE);
    EXPECT_EQ(plain(4, scg.data(), int(scg.size()), r.data()), 1);
  }
  {
    SCOPED_TRACE("a cellGroupId-only group through the spCellConfig export");
    RecordDiff d = SpCellRun(scg, 4, 0);
    // A result of 0 does not mean an untouched record: the transaction id, 3, is written before
    // the missing spCellConfig ends the call.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.Runs(), "0+4");
    EXPECT_EQ(d.Get<int32_t>(0), 3);
  }
  {
    SCOPED_TRACE("the v1530 masterCellGroup");
    const Bytes both = Encode(Reconfiguration(
        CellGroup(""), "masterCellGroup CONTAINING { cellGroupId 0, sCellToReleaseList { 1 } }"));
    RecordDiff d = GroupRun(both, 4, 1);
    EXPECT_EQ(d.result(), 1);
    // The two groups carry different ids, 1 for the secondary and 0 for the master, so a 0 here
    // shows that the selector picked the right one.
    EXPECT_EQ(d.Get<int32_t>(0), 0);
    EXPECT_EQ(Text(d, 8531), "1");
  }
  {
    SCOPED_TRACE("rrcSetup on the DL-CCCH");
    const Bytes setup = Fixture("rrc_setup");
    auto plain = lib_.fn<RecordFn>("Sigvane_5GNR_secondaryCellGroup");
    // Filled with a value other than zero, so that a stray write of 0 by the failing call would be
    // seen.
    std::vector<uint8_t> r(SIGVANE_CELL_GROUP_RECORD_SIZE, 0xEE);
    EXPECT_EQ(plain(3, setup.data(), int(setup.size()), r.data()), 0);
    EXPECT_EQ(r[0], 0xEE);
    // An rrcSetup carries its group as the master one, so selector 1 finds it while the export
    // without a selector does not.
    RecordDiff d = GroupRun(setup, 3, 1);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.Runs(), "0+4");
    EXPECT_EQ(d.Get<int32_t>(0), 0);
  }
  {
    SCOPED_TRACE("a CellGroupConfig PDU under any selector");
    const Bytes b = Fixture("cell_group_full");
    RecordDiff zero = SpCellRun(b, 110, 0);
    for (int selector : {1, 7, -3}) {
      RecordDiff other = SpCellRun(b, 110, selector);
      EXPECT_EQ(other.result(), 1);
      // Compares the whole record, unwritten bytes included, so it relies on RecordDiff leaving
      // the same content there on every run.
      EXPECT_EQ(memcmp(zero.bytes(), other.bytes(), SIGVANE_SP_CELL_CONFIG_RECORD_SIZE), 0);
    }
  }
  {
    SCOPED_TRACE("no cell group, a broken one, another channel");
    // The extension is present but holds no masterCellGroup, a different case from the missing
    // extension above.
    EXPECT_EQ(GroupRun(Encode(Reconfiguration("", "fullConfig true")), 4, 1).result(), 0);
    Bytes cut = Fixture("cell_group_full");
    cut.resize(cut.size() / 2);
    EXPECT_EQ(GroupRun(cut).result(), 0);
    EXPECT_EQ(GroupRun(scg, 6, 0).result(), 0);
  }
}

TEST_F(CellGroupTest, DmFrequencies) {
  ASSERT_TRUE(lib_.ok());
  auto dm = lib_.fn<int (*)(int, const unsigned char*, int, void*, int32_t*)>(
      "Sigvane_5GNR_secondaryCellGroup_Data_DM");
  ASSERT_NE(dm, nullptr);
  // The full cell group as the secondary cell group of a bare RRCReconfiguration.
  const Bytes group = Fixture("cell_group_full");
  // Unlike CONTAINING in the other tests, the group goes in as hex, so the bytes of the fixture
  // are carried over exactly. The message is not wrapped in a DL-DCCH-Message, which is why
  // channel 104 is used.
  const Bytes m = Encode(
      "value RRCReconfiguration ::= { rrc-TransactionIdentifier 0, criticalExtensions "
      "rrcReconfiguration : { secondaryCellGroup '" +
      HexText(group) + "'H } }");
  int32_t bands[SIGVANE_CELL_GROUP_DM_BANDS + 1];
  // Preset to -1, so a band entry can be told from one that was not filled in: the single carrier
  // gives 78 and the next entry must still read -1.
  std::fill(std::begin(bands), std::end(bands), -1);
  RecordDiff d(SIGVANE_CELL_GROUP_DM_RECORD_SIZE,
               [&](void* r) { return dm(104, m.data(), int(m.size()), r, bands); });
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_EQ(d.Get<int32_t>(4), 627264);
  EXPECT_EQ(d.Get<int32_t>(8), 1);
  EXPECT_EQ(d.Get<int32_t>(12), 273);
  EXPECT_EQ(bands[0], 78);
  EXPECT_EQ(bands[1], -1);
  std::vector<uint8_t> r(SIGVANE_CELL_GROUP_DM_RECORD_SIZE);
  // The channel has to match the wrapping: a bare RRCReconfiguration is refused on channel 4, and
  // below a wrapped one is refused on 104. The null band array there is paired with a call that
  // returns 0, so it shows nothing about null on success.
  EXPECT_EQ(dm(4, m.data(), int(m.size()), r.data(), bands), 0);
  const Bytes bare = Encode(Reconfiguration(CellGroup("")));
  EXPECT_EQ(dm(104, bare.data(), int(bare.size()), r.data(), nullptr), 0) << "a DL-DCCH message";
}

}  // namespace
}  // namespace nrtest
