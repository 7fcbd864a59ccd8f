// The two reconfiguration exports over exact-size records filled with a
// sentinel: the bytes an element does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// The measurement record opens with a count byte and twenty 82-byte report entries, so the fields
// after them start at 1 + 20 * 82 = 1641. Every offset below is a byte position in a packed
// record, which is why four-byte flags land on odd addresses.
constexpr size_t kMeasSize = 1953;
constexpr size_t kSecuritySize = 50;
constexpr size_t kCellsSize = 5314;
// These index the records in the order the sizes are handed to Sentinel, which is also the order
// of the output pointers in the calls below.
constexpr size_t kMeas = 0, kSecurity = 1, kCells = 2;

using PlainFn = decltype(&Sigvane_GetrrcConnectionReconfigurationData);
using NeighbourFn = decltype(&Sigvane_GetrrcConnectionReconfigurationDataNeighborCell);

// Each test gets a fresh fixture and so its own library object. Both helpers run one export and
// return its result together with the records it wrote to, so a test can compare the two exports
// on the same message.
class LteReconfiguration : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no export is looked up in a
  // library that failed to load.
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  // An empty message goes in as a null pointer with length 0, which is how the {} cases reach the
  // export. The export gets the measurement record first and the security record second.
  Sentinel Plain(int channel, const Bytes& m) {
    return Sentinel({kMeasSize, kSecuritySize}, [&](std::vector<void*> r) {
      return lib_.fn<PlainFn>("Sigvane_GetrrcConnectionReconfigurationData")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0], r[1]);
    });
  }
  // Takes the same message and channel as Plain but adds the cell record as a third output. The
  // first two records keep their sizes and indices, so the same offsets serve for both exports.
  Sentinel Neighbour(int channel, const Bytes& m) {
    return Sentinel({kMeasSize, kSecuritySize, kCellsSize}, [&](std::vector<void*> r) {
      return lib_.fn<NeighbourFn>("Sigvane_GetrrcConnectionReconfigurationDataNeighborCell")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0], r[1], r[2]);
    });
  }
  LteLib lib_;
};

// The trigger is the whole CHOICE text, either an event or a periodical. The other fields are
// fixed, and the event A3 test relies on them: ms480 is the third interval and reads back as 2, r8
// is the fourth amount and reads back as 3.
std::string EutraReport(int id, const std::string& trigger) {
  return "{ reportConfigId " + std::to_string(id) +
         ", reportConfig reportConfigEUTRA : { triggerType " + trigger +
         ", triggerQuantity rsrq, reportQuantity both, maxReportCells 4, reportInterval ms480, "
         "reportAmount r8 } }";
}

// Hysteresis 3 and ms160 are fixed here because the event A3 test checks both. An alternative
// beyond the root may be given by number with its raw octets, as the last-but-two test does.
std::string EutraEvent(const std::string& eventId) {
  return "event : { eventId " + eventId + ", hysteresis 3, timeToTrigger ms160 }";
}

// The inter-RAT form has no trigger or report quantity, so those bytes of an entry must stay
// unwritten. Its maxReportCells of 2 differs from the E-UTRA 4, which shows that each entry gets
// its own value.
std::string InterRatReport(int id, const std::string& trigger) {
  return "{ reportConfigId " + std::to_string(id) +
         ", reportConfig reportConfigInterRAT : { triggerType " + trigger +
         ", maxReportCells 2, reportInterval ms240, reportAmount r4 } }";
}

// Members are joined by the caller with commas. The result is itself one member of the message, so
// a test can append another such as securityConfigHO after it.
std::string MeasConfig(const std::string& members) {
  return "measConfig { " + members + " }";
}

// A handover without ul-Bandwidth, so one optional field inside an otherwise filled block stays
// untouched. The root sequence index of 300 is above 255 on purpose for the check of its single
// byte.
const char* const kMobility =
    "mobilityControlInfo { targetPhysCellId 301, carrierFreq { dl-CarrierFreq 1300, "
    "ul-CarrierFreq 19300 }, carrierBandwidth { dl-Bandwidth n50 }, t304 ms100, newUE-Identity "
    "'0001001000110100'B, radioResourceConfigCommon { prach-Config { rootSequenceIndex 300 }, "
    "pusch-ConfigCommon { pusch-ConfigBasic { n-SB 1, hoppingMode interSubFrame, "
    "pusch-HoppingOffset 0, enable64QAM FALSE }, ul-ReferenceSignalsPUSCH { groupHoppingEnabled "
    "FALSE, groupAssignmentPUSCH 0, sequenceHoppingEnabled FALSE, cyclicShift 0 } }, "
    "antennaInfoCommon { antennaPortsCount an2 }, ul-CyclicPrefixLength len1 } }";

// A result of 1 does not mean that anything was stored: a channel the export does not handle and a
// message of another kind both give it. Only a message that fails to decode on channel 3 gives 0.
// In all of these cases every record must stay as it was.
TEST_F(LteReconfiguration, ResultsByChannelAndDecode) {
  const Bytes m = Encode(Reconfiguration(kMobility));
  struct Case {
    int channel;
    Bytes message;
    int result;
  } const cases[] = {
      {1, m, 1},  // another channel type: nothing decoded
      {2, m, 1},
      {3, {}, 0},
      {3, Bytes(m.begin(), m.begin() + 3), 0},
      {3, Fixture("dl_gcsna"), 1},  // another message
  };
  for (const Case& c : cases) {
    Sentinel plain = Plain(c.channel, c.message), neighbour = Neighbour(c.channel, c.message);
    EXPECT_EQ(plain.result, c.result) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(neighbour.result, c.result) << c.channel << " " << HexText(c.message);
    // The index r covers all three records of the neighbour-cell export. The plain export has two,
    // checked together by joining their run lists: the sum is empty only if both are.
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(neighbour.Runs(r), "") << c.channel << " " << r;
    EXPECT_EQ(plain.Runs(kMeas) + plain.Runs(kSecurity), "") << c.channel;
  }
}

// The list is longer than the table, so the surplus must be dropped without failing the call and
// without writing past the last entry.
TEST_F(LteReconfiguration, TwentyFiveReportConfigsStoreTwenty) {
  std::string reports;
  for (int i = 1; i <= 25; ++i)
    reports += std::string(i > 1 ? ", " : "") +
               EutraReport(i, EutraEvent("eventA1 : { a1-Threshold threshold-RSRP : 50 }"));
  const Bytes m =
      Encode(Reconfiguration(MeasConfig("reportConfigToAddModList { " + reports + " }")));
  Sentinel plain = Plain(3, m);
  EXPECT_EQ(plain.result, 1);
  EXPECT_EQ(plain.At(kMeas, 0, 1), 20);
  // Entry 19 begins at 1 + 82 * 19 = 1559 and its identity follows the kind byte, at 1560. Reading
  // 20 there shows that the first twenty are kept in message order.
  EXPECT_EQ(plain.At(kMeas, 1 + 82 * 19 + 1, 2), 20);
  // Kind, identity and slot 1 of each entry; the later fields keep their
  // bytes.
  std::string runs = "0+10";
  // A run is written as offset+length. An A1 entry takes 9 bytes: kind 1, identity 2, slot flag 4
  // and value 2. The first run has 10 because the count byte at 0 touches entry 0; entry 1 then
  // gives 83+9.
  for (size_t k = 1; k < 20; ++k) runs += " " + std::to_string(1 + 82 * k) + "+9";
  EXPECT_EQ(plain.Runs(kMeas), runs);
  EXPECT_EQ(plain.Runs(kSecurity), "");
  Sentinel neighbour = Neighbour(3, m);
  EXPECT_EQ(neighbour.At(kMeas, 0, 1), 20);
  // 1641 is the first byte after the table, where a twenty-first entry would have started. The
  // neighbour-cell export writes report details too, so its run list would differ and only this
  // edge is checked.
  EXPECT_FALSE(neighbour.Written(kMeas, 1641));
  EXPECT_EQ(neighbour.Runs(kCells), "");
}

// The slot number depends on the kind as well as on the threshold. Slot 3 holds the GERAN value
// for B1 but the UTRA RSCP value for B2, so a reader has to look at the kind before the slots.
TEST_F(LteReconfiguration, ReportConfigKindsAndThresholds) {
  struct Case {
    std::string report;
    int kind;
    std::string slots;  // "slot:value" of the slots written, in order
  };
  // For A5 the first threshold uses slots 1 and 2 and the second one 4 here, so RSRP 40 with RSRQ
  // 12 reads as "1:40 4:12". The periodical case has a kind but no threshold, hence the empty
  // text.
  const Case cases[] = {
      {EutraReport(1, EutraEvent("eventA1 : { a1-Threshold threshold-RSRP : 50 }")), 1, "1:50"},
      {EutraReport(1, EutraEvent("eventA2 : { a2-Threshold threshold-RSRQ : 20 }")), 2, "2:20"},
      {EutraReport(1, EutraEvent("eventA4 : { a4-Threshold threshold-RSRP : 7 }")), 4, "1:7"},
      {EutraReport(1, EutraEvent("eventA5 : { a5-Threshold1 threshold-RSRP : 40, "
                                 "a5-Threshold2 threshold-RSRQ : 12 }")),
       5, "1:40 4:12"},
      {EutraReport(1, "periodical : { purpose reportCGI }"), 9, ""},
      {InterRatReport(1,
                      "event : { eventId eventB1 : { b1-Threshold b1-ThresholdUTRA : "
                      "utra-EcN0 : 33 }, hysteresis 2, timeToTrigger ms40 }"),
       6, "2:33"},
      {InterRatReport(1,
                      "event : { eventId eventB1 : { b1-Threshold b1-ThresholdGERAN : 44 }, "
                      "hysteresis 2, timeToTrigger ms40 }"),
       6, "3:44"},
      {InterRatReport(1,
                      "event : { eventId eventB1 : { b1-Threshold b1-ThresholdCDMA2000 : 9 "
                      "}, hysteresis 2, timeToTrigger ms40 }"),
       6, "4:9"},
      {InterRatReport(1,
                      "event : { eventId eventB2 : { b2-Threshold1 threshold-RSRQ : 30, "
                      "b2-Threshold2 b2-Threshold2UTRA : utra-RSCP : 60 }, hysteresis 2, "
                      "timeToTrigger ms40 }"),
       7, "2:30 3:60"},
      {InterRatReport(1,
                      "event : { eventId eventB2 : { b2-Threshold1 threshold-RSRP : 30, "
                      "b2-Threshold2 b2-Threshold2UTRA : utra-EcN0 : 11 }, hysteresis 2, "
                      "timeToTrigger ms40 }"),
       7, "1:30 4:11"},
      {InterRatReport(1,
                      "event : { eventId eventB2 : { b2-Threshold1 threshold-RSRP : 30, "
                      "b2-Threshold2 b2-Threshold2GERAN : 5 }, hysteresis 2, "
                      "timeToTrigger ms40 }"),
       7, "1:30 5:5"},
      {InterRatReport(1,
                      "event : { eventId eventB2 : { b2-Threshold1 threshold-RSRP : 30, "
                      "b2-Threshold2 b2-Threshold2CDMA2000 : 6 }, hysteresis 2, "
                      "timeToTrigger ms40 }"),
       7, "1:30 6:6"},
  };
  for (const Case& c : cases) {
    const Bytes m =
        Encode(Reconfiguration(MeasConfig("reportConfigToAddModList { " + c.report + " }")));
    Sentinel f = Plain(3, m);
    // Fatal, because the reads below would only report sentinel bytes if the call had not stored
    // the entry.
    ASSERT_EQ(f.result, 1) << c.report;
    EXPECT_EQ(f.At(kMeas, 1, 1), c.kind) << c.report;
    EXPECT_EQ(f.At(kMeas, 2, 2), 1) << c.report;
    std::string slots;
    for (size_t s = 0; s < 6; ++s) {
      // Slots are 6 bytes each, a four-byte flag and a two-byte value, and start 3 bytes into the
      // entry that itself starts at 1. Slot 4 has s = 3, so its flag is at 22 and its value at 26.
      const size_t flag = 1 + 3 + 6 * s;
      // An untouched flag means the slot is absent. It is skipped, not read, since its value bytes
      // would still be sentinel.
      if (!f.Written(kMeas, flag)) continue;
      EXPECT_EQ(f.At(kMeas, flag, 4), 1) << c.report;
      slots += (slots.empty() ? "" : " ") + std::to_string(s + 1) + ":" +
               std::to_string(f.At(kMeas, flag + 4, 2));
    }
    EXPECT_EQ(slots, c.slots) << c.report;
    // Six slots end at 3 + 6 * 6 = 39. The rest of the 82-byte entry holds report details, which
    // the plain export must not touch.
    for (size_t i = 39; i < 82; ++i) EXPECT_FALSE(f.Written(kMeas, 1 + i)) << c.report << " " << i;
  }
}

// A3 has no threshold, so it reuses the slot area in another shape. The second entry shows that
// the exports differ over the kind of a periodical inter-RAT report.
TEST_F(LteReconfiguration, EventA3AndThePeriodicalInterRatKind) {
  const Bytes m = Encode(Reconfiguration(MeasConfig(
      "reportConfigToAddModList { " +
      EutraReport(4, EutraEvent("eventA3 : { a3-Offset -6, reportOnLeave TRUE }")) + ", " +
      InterRatReport(5, "periodical : { purpose reportStrongestCellsForSON }") + " }")));
  Sentinel plain = Plain(3, m);
  EXPECT_EQ(plain.At(kMeas, 0, 1), 2);
  EXPECT_EQ(plain.At(kMeas, 1, 1), 3);
  // The offset is one signed byte where slot 1's flag would otherwise start; the last argument
  // asks for sign extension, since read unsigned -6 would be 250. The reportOnLeave value follows
  // directly as four bytes.
  EXPECT_EQ(plain.At(kMeas, 4, 1, true), -6);
  EXPECT_EQ(plain.At(kMeas, 5, 4), 1);
  // The first export leaves a periodical inter-RAT entry's kind alone.
  EXPECT_EQ(plain.Runs(kMeas), "0+9 84+2");
  Sentinel neighbour = Neighbour(3, m);
  // The second entry starts at 1 + 82 = 83. The plain export above wrote only its identity, at 84,
  // while this one also gives it 9, the kind of a periodical E-UTRA report.
  EXPECT_EQ(neighbour.At(kMeas, 83, 1), 9);
  // The report details: type, the event's hysteresis and time to trigger,
  // the E-UTRA quantities, the shared report fields.
  const size_t b = 1;
  // 1 marks an event and 2 a periodical report. Which of the following fields are written depends
  // on it: an event fills 40 to 50, a periodical one 51 to 55.
  EXPECT_EQ(neighbour.At(kMeas, b + 39, 1), 1);
  EXPECT_EQ(neighbour.At(kMeas, b + 40, 4), 1);
  EXPECT_EQ(neighbour.At(kMeas, b + 44, 2), 3);
  EXPECT_EQ(neighbour.At(kMeas, b + 50, 1), 6);  // ms160
  // The purpose flag belongs to periodical reports only, so an event leaves it alone.
  EXPECT_FALSE(neighbour.Written(kMeas, b + 51));
  EXPECT_EQ(neighbour.At(kMeas, b + 60, 1), 1);  // rsrq
  EXPECT_EQ(neighbour.At(kMeas, b + 65, 1), 1);  // both
  EXPECT_EQ(neighbour.At(kMeas, b + 70, 2), 4);
  EXPECT_EQ(neighbour.At(kMeas, b + 76, 1), 2);  // ms480
  EXPECT_EQ(neighbour.At(kMeas, b + 81, 1), 3);  // r8
  const size_t i = 83;
  EXPECT_EQ(neighbour.At(kMeas, i + 39, 1), 2);
  EXPECT_FALSE(neighbour.Written(kMeas, i + 40));
  // The purpose has its flag at 51 and its value at 55. reportStrongestCellsForSON is the second
  // value of the inter-RAT enumeration, so it reads back as 1.
  EXPECT_EQ(neighbour.At(kMeas, i + 51, 4), 1);
  EXPECT_EQ(neighbour.At(kMeas, i + 55, 1), 1);
  // The flags at 56 and 61 belong to the trigger and report quantities, which an inter-RAT report
  // does not have.
  EXPECT_FALSE(neighbour.Written(kMeas, i + 56));
  EXPECT_FALSE(neighbour.Written(kMeas, i + 61));
  EXPECT_EQ(neighbour.At(kMeas, i + 70, 2), 2);
}

// The identity lists share a pattern: one count byte, then packed entries. The neighbour-cell
// export stores the same lists and adds the filter, s-Measure and gap.
TEST_F(LteReconfiguration, IdentityListsQuantityAndGap) {
  const Bytes m = Encode(Reconfiguration(MeasConfig(
      "measObjectToRemoveList { 3, 32 }, reportConfigToRemoveList { 1 }, measIdToRemoveList { "
      "9 }, measIdToAddModList { { measId 2, measObjectId 5, reportConfigId 7 } }, quantityConfig "
      "{ quantityConfigEUTRA { filterCoefficientRSRP fc8 } }, measGapConfig setup : { gapOffset "
      "gp1 : 70 }, s-Measure 40")));
  Sentinel plain = Plain(3, m);
  EXPECT_EQ(plain.result, 1);
  // One measId entry is a count byte and three two-byte identities, so 7 bytes from 1676. Two
  // removed objects take 1 + 2 * 2 = 5 bytes, and a single removal takes 3.
  EXPECT_EQ(plain.Runs(kMeas), "1676+7 1802+5 1843+3 1884+3");
  EXPECT_EQ(plain.At(kMeas, 1677, 2), 2);
  EXPECT_EQ(plain.At(kMeas, 1679, 2), 5);
  EXPECT_EQ(plain.At(kMeas, 1681, 2), 7);
  EXPECT_EQ(plain.At(kMeas, 1802, 1), 2);
  // The second removed identity: the list's count is at 1802, so its entries are at 1803 and 1805.
  EXPECT_EQ(plain.At(kMeas, 1805, 2), 32);
  EXPECT_EQ(plain.At(kMeas, 1844, 2), 1);
  EXPECT_EQ(plain.At(kMeas, 1885, 2), 9);
  Sentinel neighbour = Neighbour(3, m);
  // filterCoefficientRSRQ was left to its default; the gap offset is gp1.
  EXPECT_EQ(neighbour.Runs(kMeas), "1676+7 1802+5 1843+3 1884+3 1925+5 1935+6 1947+6");
  EXPECT_EQ(neighbour.At(kMeas, 1929, 1), 8);  // fc8
  EXPECT_EQ(neighbour.At(kMeas, 1939, 2), 40);
  EXPECT_EQ(neighbour.At(kMeas, 1951, 2), 70);
}

// Objects of other technologies are placed before and between the E-UTRA ones. They must not use
// up an entry or raise the count, so identities 4 and 9 end up next to each other.
TEST_F(LteReconfiguration, MeasObjectsOnlyEutraAdvances) {
  const std::string eutra1 =
      "{ measObjectId 4, measObject measObjectEUTRA : { carrierFreq 1300, allowedMeasBandwidth "
      "mbw50, presenceAntennaPort1 FALSE, neighCellConfig '01'B, offsetFreq dB3, "
      "cellsToAddModList { { cellIndex 1, physCellId 101, cellIndividualOffset dB-2 }, { "
      "cellIndex 2, physCellId 503, cellIndividualOffset dB0 } } } }";
  const std::string eutra2 =
      "{ measObjectId 9, measObject measObjectEUTRA : { carrierFreq 3100, allowedMeasBandwidth "
      "mbw25, presenceAntennaPort1 TRUE, neighCellConfig '10'B } }";
  const std::string utra = "{ measObjectId 2, measObject measObjectUTRA : { carrierFreq 10700 } }";
  const std::string geran =
      "{ measObjectId 7, measObject measObjectGERAN : { carrierFreqs { startingARFCN 20, "
      "bandIndicator dcs1800, followingARFCNs explicitListOfARFCNs : { } } } }";
  const Bytes m = Encode(Reconfiguration(MeasConfig("measObjectToAddModList { " + utra + ", " +
                                                    eutra1 + ", " + geran + ", " + eutra2 + " }")));
  Sentinel neighbour = Neighbour(3, m);
  EXPECT_EQ(neighbour.result, 1);
  // An entry is 166 bytes, with room for 32 cells of 5 bytes between 4 and 164. The first entry
  // writes 14 bytes for two cells, then 164 and 165; the second starts at 166 with only its
  // identity and frequency, as it has no cell list.
  EXPECT_EQ(neighbour.Runs(kCells), "0+14 164+6 5312+2");
  EXPECT_EQ(neighbour.At(kCells, 0, 2), 4);
  EXPECT_EQ(neighbour.At(kCells, 2, 2), 1300);
  EXPECT_EQ(neighbour.At(kCells, 4, 2), 1);
  EXPECT_EQ(neighbour.At(kCells, 6, 2), 101);
  // The offset is stored as its position in the enumeration, not in dB: dB-24 is 0 and dB-2 is 13.
  EXPECT_EQ(neighbour.At(kCells, 8, 1), 13);  // dB-2
  // The second cell begins 5 bytes after the first, at 9, so its physical identity is at 11.
  EXPECT_EQ(neighbour.At(kCells, 11, 2), 503);
  EXPECT_EQ(neighbour.At(kCells, 164, 1), 2);
  EXPECT_EQ(neighbour.At(kCells, 165, 1), 1);
  EXPECT_EQ(neighbour.At(kCells, 166, 2), 9);
  EXPECT_EQ(neighbour.At(kCells, 168, 2), 3100);
  EXPECT_EQ(neighbour.At(kCells, 5312, 1), 1);
  // Two of the four objects are E-UTRA. The counter sits behind all 32 entries, at 32 * 166 + 1 =
  // 5313.
  EXPECT_EQ(neighbour.At(kCells, 5313, 1), 2);
  // The first export leaves the objects alone.
  EXPECT_EQ(Plain(3, m).Runs(kMeas), "");
}

// The handover fields follow the report table, each as a four-byte flag and then its value.
TEST_F(LteReconfiguration, MobilityControl) {
  Sentinel f = Plain(3, Encode(Reconfiguration(kMobility)));
  EXPECT_EQ(f.result, 1);
  // No ul-Bandwidth.
  EXPECT_EQ(f.Runs(kMeas), "1641+24 1671+5 1797+5");
  EXPECT_EQ(f.At(kMeas, 1645, 2), 301);
  EXPECT_EQ(f.At(kMeas, 1651, 2), 1300);
  EXPECT_EQ(f.At(kMeas, 1657, 2), 19300);
  // The bandwidth is stored as its position among n6, n15, n25 and n50, hence 3 for 50 resource
  // blocks.
  EXPECT_EQ(f.At(kMeas, 1663, 2), 3);
  EXPECT_EQ(f.At(kMeas, 1675, 1), 1);
  EXPECT_EQ(f.At(kMeas, 1801, 1), 44);  // 300's low eight bits
}

// Byte 0 tells the two handover types apart, 1 for intraLTE and 2 for interRAT. The bytes from 11
// on mean different things for each, so they can only be read after it.
TEST_F(LteReconfiguration, SecurityByHandoverType) {
  Sentinel intra =
      Plain(3, Encode(Reconfiguration("securityConfigHO { handoverType intraLTE : { "
                                      "securityAlgorithmConfig { cipheringAlgorithm eea2, "
                                      "integrityProtAlgorithm eia1 }, keyChangeIndicator TRUE, "
                                      "nextHopChainingCount 5 } }")));
  // Type byte, then ciphering, integrity and key change at 5 bytes each and a chaining count of 6:
  // 1 + 3 * 5 + 6 = 22.
  EXPECT_EQ(intra.Runs(kSecurity), "0+22");
  EXPECT_EQ(intra.At(kSecurity, 0, 1), 1);
  EXPECT_EQ(intra.At(kSecurity, 5, 1), 2);
  EXPECT_EQ(intra.At(kSecurity, 10, 1), 1);
  EXPECT_EQ(intra.At(kSecurity, 15, 1), 1);
  EXPECT_EQ(intra.At(kSecurity, 20, 2), 5);
  Sentinel bare = Plain(
      3, Encode(Reconfiguration("securityConfigHO { handoverType intraLTE : { keyChangeIndicator "
                                "FALSE, nextHopChainingCount 0 } }")));
  // Without an algorithm configuration bytes 1 to 10 are left alone. FALSE and 0 are still written
  // in full, so absent and zero can be told apart.
  EXPECT_EQ(bare.Runs(kSecurity), "0+1 11+11");
  Sentinel inter =
      Plain(3, Encode(Reconfiguration("securityConfigHO { handoverType interRAT : { "
                                      "securityAlgorithmConfig { cipheringAlgorithm eea1, "
                                      "integrityProtAlgorithm eia2 }, nas-SecurityParamToEUTRA "
                                      "'0102030405FF'H } }")));
  EXPECT_EQ(inter.Runs(kSecurity), "0+18");
  EXPECT_EQ(inter.At(kSecurity, 0, 1), 2);
  // For interRAT byte 11 is the length of the NAS parameter and its six octets follow, from 0x01
  // at 12 to 0xFF at 17.
  EXPECT_EQ(inter.At(kSecurity, 11, 1), 6);
  EXPECT_EQ(inter.At(kSecurity, 12, 1), 1);
  EXPECT_EQ(inter.At(kSecurity, 17, 1), 0xFF);
}

// An event or algorithm past the root of its extensible CHOICE or
// ENUMERATED keeps its number while the record's byte holds it. A larger one
// fails the call as a message that does not decode (0, nothing written, the
// report copied before it taken back), where wrapped into the byte it read as
// a root item: event A1, eea0 or eea2.
TEST_F(LteReconfiguration, EventsAndAlgorithmsPastTheRoot) {
  const struct {
    const char* event;  // an eventId alternative's 0-based number
    const char* ciphering;
    int result;
    int kind, cipheringByte;
  } cases[] = {
      {"20", "eea2", 1, 21, 2},        {"254", "8", 1, 255, 8},  {"0", "255", 1, 1, 255},
      {"255", "eea2", 0, 0, 0},        {"256", "eea2", 0, 0, 0}, {"65536", "eea2", 0, 0, 0},
      {"2147483645", "eea2", 0, 0, 0}, {"0", "256", 0, 0, 0},    {"0", "258", 0, 0, 0},
      {"0", "65536", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.ciphering);
    // Number 0 is the root alternative A1 and needs its real content. Any other number gets one
    // raw octet, since no known type describes it.
    const std::string event = std::string(c.event) == "0"
                                  ? "eventA1 : { a1-Threshold threshold-RSRP : 50 }"
                                  : std::string(c.event) + " : '00'H";
    const Bytes m = Encode(Reconfiguration(
        MeasConfig("reportConfigToAddModList { " + EutraReport(1, EutraEvent(event)) + " }") +
        ", securityConfigHO { handoverType intraLTE : { securityAlgorithmConfig { "
        "cipheringAlgorithm " +
        c.ciphering +
        ", integrityProtAlgorithm eia1 }, keyChangeIndicator TRUE, "
        "nextHopChainingCount 5 } }"));
    const Sentinel f = Plain(3, m);
    EXPECT_EQ(f.result, c.result);
    if (c.result == 0) {
      // The report comes before the security part, so in the rows with a bad algorithm it has
      // already been accepted when the failure shows. Both records must be unwritten all the same.
      EXPECT_EQ(f.Runs(kMeas) + f.Runs(kSecurity), "");
      continue;
    }
    EXPECT_EQ(f.At(kMeas, 0, 1), 1);
    EXPECT_EQ(f.At(kMeas, 1, 1), c.kind);
    EXPECT_EQ(f.At(kSecurity, 5, 1), c.cipheringByte);
    EXPECT_EQ(f.At(kSecurity, 10, 1), 1);
  }
}

// The second argument takes further members of physicalConfigDedicated, with their leading comma,
// so a release-9 element can stand beside antennaInfo.
std::string Antenna(const std::string& antennaInfo, const std::string& more = "") {
  return Reconfiguration("radioResourceConfigDedicated { physicalConfigDedicated { antennaInfo " +
                         antennaInfo + more + " } }");
}

// The antenna part begins at 22 of the security record, behind the handover fields. It has the
// mode, the codebook restriction with its bit length, and separate fields for a released and a
// set-up antenna selection.
TEST_F(LteReconfiguration, AntennaSettings) {
  Sentinel tm4 =
      Plain(3, Encode(Antenna("explicitValue : { transmissionMode tm4, codebookSubsetRestriction "
                              "n4TxAntenna-tm4 : '8000000000000001'H, ue-TransmitAntennaSelection "
                              "setup : openLoop }")));
  // 22 to 26 is the mode, 27 to 31 the restriction's flag and length, and 32 to 39 its bits. The
  // hole from 40 to 44 is the release field, which a set-up does not touch.
  EXPECT_EQ(tm4.Runs(kSecurity), "22+18 45+5");
  EXPECT_EQ(tm4.At(kSecurity, 26, 1), 3);
  EXPECT_EQ(tm4.At(kSecurity, 31, 1), 64);
  // The top bit is set, so the value is compared as unsigned. The pattern has only its first and
  // last bits set, which shows that all 64 are kept in order.
  EXPECT_EQ(uint64_t(tm4.At(kSecurity, 32, 8)), 0x8000000000000001ull);
  EXPECT_FALSE(tm4.Written(kSecurity, 40));
  EXPECT_EQ(tm4.At(kSecurity, 49, 1), 1);
  Sentinel release = Plain(3, Encode(Antenna("explicitValue : { transmissionMode tm2, "
                                             "ue-TransmitAntennaSelection release : NULL }")));
  EXPECT_EQ(release.Runs(kSecurity), "22+5 40+5");
  EXPECT_EQ(release.At(kSecurity, 44, 1), 1);
  // A default value carries no settings, so nothing is stored and no default is filled in.
  EXPECT_EQ(Plain(3, Encode(Antenna("defaultValue : NULL"))).Runs(kSecurity), "");
  // The release-9 restriction only through the neighbour-cell export.
  const Bytes v920 = Encode(Antenna(
      "explicitValue : { transmissionMode tm8-v920, ue-TransmitAntennaSelection release : NULL }",
      ", antennaInfo-v920 { codebookSubsetRestriction-v920 n2TxAntenna-tm8-r9 : '101010'B }"));
  // This export writes the same bytes as for tm2 with a release, with the restriction area from 27
  // to 39 untouched.
  EXPECT_EQ(Plain(3, v920).Runs(kSecurity), "22+5 40+5");
  Sentinel neighbour = Neighbour(3, v920);
  // With the restriction stored, mode, restriction and release join into one run: 5 + 13 + 5 = 23
  // bytes. '101010' is right-aligned in the eight bytes, so it reads as 0x2A.
  EXPECT_EQ(neighbour.Runs(kSecurity), "22+23");
  EXPECT_EQ(neighbour.At(kSecurity, 31, 1), 6);
  EXPECT_EQ(neighbour.At(kSecurity, 32, 8), 0x2A);
}

}  // namespace
}  // namespace ltetest
