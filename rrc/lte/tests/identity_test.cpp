// The reconfiguration exports without a channel type: arrays by measurement
// identity and logical channel, secondary cells and release-9 settings.

#include "lte_test.h"

namespace ltetest {
namespace {

using ObjectsFn = decltype(&Sigvane_LTE_MEASUREMENT_OBJECTID);
using UtraEutraFn = decltype(&Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA);
using RlcFn = decltype(&Sigvane_LTE_RLC_Info);
using RecordFn = int (*)(const unsigned char*, int, void*);

// Preset for output slots. A slot that still holds it was not written, unlike -9999, which the
// exports store when a measurement identity is listed but has no value of that sort.
constexpr int kUntouched = 7777;

// The measId entries tie the lists together: 3 joins object 1 to report 5, 4 joins object 2 to
// report 6, and 5 joins object 4 to report 9, which is left out of the report list. Changing an id
// here moves the array slots the tests look at.
const char* const kObjects =
    "measObjectToAddModList { { measObjectId 1, measObject measObjectEUTRA : { carrierFreq "
    "1300, allowedMeasBandwidth mbw50, presenceAntennaPort1 FALSE, neighCellConfig '01'B } }, { "
    "measObjectId 2, measObject measObjectGERAN : { carrierFreqs { startingARFCN 20, "
    "bandIndicator dcs1800, followingARFCNs explicitListOfARFCNs : { } } } }, { measObjectId 4, "
    "measObject measObjectUTRA : { carrierFreq 10700, cellsToAddModList "
    "cellsToAddModListUTRA-TDD : { { cellIndex 1, physCellId 12 } } } } }, "
    "reportConfigToAddModList "
    "{ { reportConfigId 5, reportConfig reportConfigEUTRA : { triggerType periodical : { purpose "
    "reportCGI }, triggerQuantity rsrp, reportQuantity both, maxReportCells 1, reportInterval "
    "ms240, reportAmount r1 } }, { reportConfigId 6, reportConfig reportConfigInterRAT : { "
    "triggerType periodical : { purpose reportStrongestCellsForSON }, maxReportCells 1, "
    "reportInterval ms240, reportAmount r1 } } }, measIdToAddModList { { measId 3, measObjectId "
    "1, reportConfigId 5 }, { measId 4, measObjectId 2, reportConfigId 6 }, { measId 5, "
    "measObjectId 4, reportConfigId 9 } }";

class LteIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.ok());
    // The arrays have one slot for each measId from 1 to 32, at index measId - 1.
    for (int* a : {carrier_, kind_, utra_, cells_}) std::fill(a, a + 32, kUntouched);
  }
  // Fills carrier_ and kind_. The other helper writes carrier_ as well, so a test that calls both,
  // or one twice, sees leftovers unless it presets the array again.
  int Objects(const Bytes& m, int* cleared) {
    return lib_.fn<ObjectsFn>("Sigvane_LTE_MEASUREMENT_OBJECTID")(
        m.empty() ? nullptr : m.data(), int(m.size()), cleared, carrier_, 0, kind_);
  }
  int UtraEutra(const Bytes& m, int* target, short* dl, int* measIdFlag) {
    return lib_.fn<UtraEutraFn>("Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA")(
        m.empty() ? nullptr : m.data(), int(m.size()), 0, carrier_, utra_, cells_, target, dl,
        measIdFlag);
  }
  // Runs the named export over a record of size bytes, once for each of Sentinel's two fill
  // patterns, so that a written byte shows even when its value equals one of the fills. The result
  // is -999 if the two runs return different numbers.
  Sentinel Record(const char* name, size_t size, const Bytes& m) {
    return Sentinel({size}, [&](std::vector<void*> r) {
      return lib_.fn<RecordFn>(name)(m.empty() ? nullptr : m.data(), int(m.size()), r[0]);
    });
  }
  LteLib lib_;
  int carrier_[32], kind_[32], utra_[32], cells_[32];
};

TEST_F(LteIdentity, CarrierAndReportKindByMeasId) {
  int cleared = 5;
  EXPECT_EQ(
      Objects(Encode(Reconfiguration("measConfig { " + std::string(kObjects) + " }")), &cleared),
      1);
  EXPECT_EQ(cleared, 0);
  // Slot 2 is measId 3, which leads to object 1 and its carrier 1300.
  EXPECT_EQ(carrier_[2], 1300);
  EXPECT_EQ(kind_[2], 10);        // a periodical reportCGI
  EXPECT_EQ(carrier_[3], -9999);  // a GERAN object
  EXPECT_EQ(kind_[3], 9);
  // A UTRA carrier goes into the same array as the E-UTRA ones here; the export in the next test
  // keeps them apart.
  EXPECT_EQ(carrier_[4], 10700);
  EXPECT_EQ(kind_[4], -9999);  // no such report configuration
  EXPECT_EQ(carrier_[0], kUntouched);
  EXPECT_EQ(kind_[5], kUntouched);
  // A failed decode writes nothing.
  cleared = 5;
  // The return value is 1 even when decoding fails, so it can't tell a caller whether the outputs
  // are valid. The untouched 5 below can.
  EXPECT_EQ(Objects(Hex("20"), &cleared), 1);
  EXPECT_EQ(cleared, 5);
}

TEST_F(LteIdentity, UtraAndEutraCarriersAndTheTarget) {
  int target = kUntouched, measIdFlag = kUntouched;
  short dl = 0;
  const Bytes m = Encode(Reconfiguration("measConfig { " + std::string(kObjects) + " }"));
  EXPECT_EQ(UtraEutra(m, &target, &dl, &measIdFlag), 1);
  EXPECT_EQ(measIdFlag, 1);
  // Without mobilityControlInfo the target is not written at all, not even with -9999.
  EXPECT_EQ(target, kUntouched);
  EXPECT_EQ(carrier_[2], 1300);
  EXPECT_EQ(utra_[2], -9999);
  EXPECT_EQ(utra_[4], 10700);
  EXPECT_EQ(cells_[4], 2);  // a TDD cell list
  EXPECT_EQ(cells_[2], -9999);
  // A target carrier leaves the measId flag alone.
  measIdFlag = kUntouched;
  // Only the carrier 3100 is new to the checks. The radio settings after it are mandatory members
  // of mobilityControlInfo, without which the value would not encode.
  const Bytes handover = Encode(Reconfiguration(
      "measConfig { " + std::string(kObjects) +
      " }, mobilityControlInfo { targetPhysCellId 1, carrierFreq { dl-CarrierFreq 3100 }, t304 "
      "ms100, newUE-Identity '0001001000110100'B, radioResourceConfigCommon { prach-Config { "
      "rootSequenceIndex 3 }, pusch-ConfigCommon { pusch-ConfigBasic { n-SB 1, hoppingMode "
      "interSubFrame, pusch-HoppingOffset 0, enable64QAM FALSE }, ul-ReferenceSignalsPUSCH { "
      "groupHoppingEnabled FALSE, groupAssignmentPUSCH 0, sequenceHoppingEnabled FALSE, "
      "cyclicShift 0 } }, ul-CyclicPrefixLength len1 } }"));
  EXPECT_EQ(UtraEutra(handover, &target, &dl, &measIdFlag), 1);
  EXPECT_EQ(target, 1);
  EXPECT_EQ(dl, 3100);
  // The measId list is present in this message too, yet the flag is not written once a target
  // carrier is found.
  EXPECT_EQ(measIdFlag, kUntouched);
}

TEST_F(LteIdentity, RlcByLogicalChannel) {
  // Uses one number for both the bearer and its logical channel, so these messages can't show
  // which of the two picks the slot.
  auto drb = [](int lcid, const std::string& rlc) {
    return "{ drb-Identity " + std::to_string(lcid) + ", rlc-Config " + rlc +
           ", logicalChannelIdentity " + std::to_string(lcid) + " }";
  };
  const Bytes m = Encode(Reconfiguration(
      "radioResourceConfigDedicated { drb-ToAddModList { " +
      drb(4,
          "um-Uni-Directional-DL : { dl-UM-RLC { sn-FieldLength size5, t-Reordering ms200 "
          "} }") +
      ", " +
      drb(5,
          "um-Bi-Directional : { ul-UM-RLC { sn-FieldLength size10 }, dl-UM-RLC { "
          "sn-FieldLength size5, t-Reordering ms0 } }") +
      ", " + drb(6, "um-Uni-Directional-UL : { ul-UM-RLC { sn-FieldLength size10 } }") + " } }"));
  int mode[100], ul[100], dl[100];
  for (int* a : {mode, ul, dl}) std::fill(a, a + 100, kUntouched);
  EXPECT_EQ(lib_.fn<RlcFn>("Sigvane_LTE_RLC_Info")(m.data(), int(m.size()), mode, ul, dl), 1);
  // The mode is the position of the rlc-Config alternative counted from 1: bidirectional is 2,
  // uplink only 3 and downlink only 4. A direction that the alternative lacks leaves its length
  // slot unwritten.
  EXPECT_EQ(mode[4], 4);
  EXPECT_EQ(dl[4], 5);
  EXPECT_EQ(ul[4], kUntouched);
  EXPECT_EQ(mode[5], 2);
  EXPECT_EQ(ul[5], 10);
  EXPECT_EQ(dl[5], 5);
  EXPECT_EQ(mode[6], 3);
  EXPECT_EQ(ul[6], 10);
  EXPECT_EQ(dl[6], kUntouched);
  // Slots are indexed by the number itself. With the minus-one index of the measId arrays, channel
  // 4 would have landed here.
  EXPECT_EQ(mode[3], kUntouched);
}

// Wraps members in two extension levels, which puts them in the v920 part of a release-8
// reconfiguration.
std::string V920(const std::string& members) {
  return "nonCriticalExtension { nonCriticalExtension { " + members + " } }";
}

TEST_F(LteIdentity, SecondaryCellsAndRelease9Settings) {
  const Bytes m = Encode(Reconfiguration(V920(
      "otherConfig-r9 { reportProximityConfig-r9 { proximityIndicationUTRA-r9 enabled } }, "
      "fullConfig-r9 true, nonCriticalExtension { sCellToReleaseList-r10 { 1, 3 }, "
      "sCellToAddModList-r10 { { sCellIndex-r10 2, cellIdentification-r10 { physCellId-r10 33, "
      "dl-CarrierFreq-r10 2850 } } } }")));
  Sentinel add = Record("Sigvane_LTE_CELLTOMODELIST_R10", 100, m);
  EXPECT_EQ(add.result, 1);
  // One cell fills 20 bytes: the count at 0, the cell index at 4, the physical cell at 12 and the
  // carrier at 16. The rest of the 100 bytes stays as the caller left it.
  EXPECT_EQ(add.Runs(), "0+20");
  EXPECT_EQ(add.At(0, 0, 4), 1);
  EXPECT_EQ(add.At(0, 4, 4), 2);
  EXPECT_EQ(add.At(0, 12, 4), 33);
  EXPECT_EQ(add.At(0, 16, 4), 2850);
  Sentinel release = Record("Sigvane_LTE_SCellToReleaseList_R10", 20, m);
  // A count and two cell indices of 4 bytes each, 12 bytes for the list { 1, 3 }.
  EXPECT_EQ(release.Runs(), "0+12");
  EXPECT_EQ(release.At(0, 0, 4), 2);
  EXPECT_EQ(release.At(0, 8, 4), 3);
  Sentinel config = Record("Sigvane_LTE_Config_R9", 15, m);
  // Bytes 5 to 9 are skipped, so a caller must preset the record to read anything definite there.
  EXPECT_EQ(config.Runs(), "0+5 10+5");
  EXPECT_EQ(config.At(0, 0, 4), 1);
  EXPECT_EQ(config.At(0, 14, 1), 0);
  // Without the extensions, another message or a failed decode: 1, nothing
  // written.
  for (const Bytes& other : {Encode(Reconfiguration("")), Fixture("dl_gcsna"), Hex("20")})
    for (auto [name, size] : {std::pair<const char*, size_t>{"Sigvane_LTE_CELLTOMODELIST_R10", 100},
                              {"Sigvane_LTE_SCellToReleaseList_R10", 20},
                              {"Sigvane_LTE_Config_R9", 15}}) {
      Sentinel f = Record(name, size, other);
      EXPECT_EQ(f.result, 1) << name;
      // Since 1 is also the answer on success, only the unchanged bytes show that there was
      // nothing to report.
      EXPECT_EQ(f.Runs(), "") << name;
    }
}

}  // namespace
}  // namespace ltetest
