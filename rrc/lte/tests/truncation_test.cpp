// Every LTE fixture cut at every octet and with each bit flipped, through
// every export: the sanitizers watch for reads and writes out of bounds.

#include "lte_test.h"

namespace ltetest {
namespace {

// Runs hostile variants of known-good messages through the LTE decoder's C exports. Cases() pairs
// each message with its channel type; the test first requires the intact message to print, then
// hands shortened and bit-flipped copies to RunAll, which calls the exports one after another. A
// damaged message may or may not still decode, so RunAll checks no decoded values, only result
// ranges and the text length. All calls go through one LteLib, so whatever state the library keeps
// carries over from one input to the next.
struct Case {
  int channel;
  Bytes bytes;
};

// Builds the inputs when the test runs: raw hex, stored fixtures, and messages encoded here for
// branches such as a warning with two segments or a nested capability container. A new entry must
// decode under its channel, since the test asserts that before damaging it.
std::vector<Case> Cases() {
  return {
      {4, Hex("696800")},
      {100, Fixture("ue_capability")},
      {5, Fixture("sib1")},
      {5, Fixture("sib1_two_plmns")},
      {5, Fixture("warning_sib10")},
      {5, Encode(SystemInformation(WarningSegment(false, false, 0, "02414243", "94") + ", " +
                                   WarningSegment(true, true, 0, "0100480069", "48")))},
      {3, Fixture("reconfiguration")},
      {3, Fixture("reconfiguration_measurement")},
      {3, Fixture("dl_gcsna")},
      {3, Encode(MobilityCommand("r9", false,
                                 "e-CSFB-r9 : { messageContCDMA2000-1XRTT-r9 "
                                 "'0500010C00020104'H }"))},
      {3, Encode(MobilityCommand("r8", false,
                                 "handover : { targetRAT-Type utra, "
                                 "targetRAT-MessageContainer '0A0B'H }"))},
      {6, Fixture("paging")},
      {2, Fixture("setup_radio")},
      {3, Fixture("release_idle")},
      {1, Fixture("measurement_report")},
      {0, Fixture("connection_request")},
      {1, Encode(UeCapabilityInformation("{ rat-Type eutra, ueCapabilityRAT-Container '" +
                                         HexText(Fixture("ue_capability")) +
                                         "'H }, { rat-Type utra, ueCapabilityRAT-Container "
                                         "'0A'H }"))},
      {1, Encode(UlInformationTransfer("dedicatedInfoCDMA2000-1XRTT : '030502C0'H"))},
      {5, Fixture("system_information_2_4")},
      {5, Fixture("system_information_5_13")},
      {7, Fixture("mcch")},
      {3, Fixture("release_containers")},
  };
}

// Returns void because the ASSERT_ macros need it. A failed one leaves only this call, so the
// remaining exports are skipped for that input and the test goes on to the next.
void RunAll(LteLib& lib, int channel, const Bytes& b) {
  // An exact-size copy, so that a read past the end is seen.
  std::vector<uint8_t> exact(b);
  // A cut at 0 leaves no octets, so the exports are then called with a null pointer and length 0.
  const uint8_t* d = exact.empty() ? nullptr : exact.data();
  const int len = int(exact.size());
  int n = 0;
  // The channel sits in the low byte and 0x48 in bits 8-15, the data coding scheme for warnings
  // that carry none: channel 5 becomes 0x4805. Channels up to 255 leave the two parts apart.
  const char* t = lib.fn<decltype(&Sigvane)>("Sigvane")(channel | 0x4800, d, len, &n, 0);
  if (t != nullptr) {
    // Equality shows two things at once: the text ends with a zero at n, and no zero octet lies
    // inside it.
    ASSERT_EQ(size_t(n), strlen(t));
    // A ceiling on the output, so that a damaged count that makes the printer run on is caught.
    ASSERT_LT(n, 1000000);
  }
  lib.fn<decltype(&Sigvane_RRCMessage)>("Sigvane_RRCMessage")(channel, d, len, 5);
  int record[16] = {};
  short kind = 0;
  lib.Chosen(channel, exact, &kind, record, 7);
  int v[8] = {};
  lib.fn<decltype(&Sigvane_LTE_GetNas_GUTI_Info)>("Sigvane_LTE_GetNas_GUTI_Info")(
      channel, d, len, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], 3);
  // The extraction exports over exact-size heap records, so that a write
  // past one is seen; the SIB1 export also as a bare block.
  using RecordFn = int (*)(int, const unsigned char*, int, void*);
  // The sizes must match the records the exports fill: one too large would hide a write past the
  // end, one too small would report a correct write.
  const struct {
    const char* name;
    size_t size;
  } records[] = {{"Sigvane_GetMIBData", 21},
                 {"Sigvane_GetSIB1Data", 105},
                 {"Sigvane_LTE_GetPaging_Data", 65},
                 {"Sigvane_LTE_GetPagingRecord_Data", 1604},
                 {"Sigvane_LTE_GetMCCH_Data", 7568}};
  for (const auto& r : records) {
    // A fresh buffer for each export puts the end of the allocation right at the end of the
    // record. It starts as 0xA5 octets, so no export is handed a cleared record.
    std::vector<uint8_t> record(r.size, 0xA5);
    const int result = lib.fn<RecordFn>(r.name)(channel, d, len, record.data());
    ASSERT_TRUE(result == 0 || result == 1) << r.name;
  }
  // Channel 11 replaces the case's own channel here, so every input, whatever its message type, is
  // also tried as a bare block.
  std::vector<uint8_t> bare(105, 0xA5);
  lib.fn<RecordFn>("Sigvane_GetSIB1Data")(11, d, len, bare.data());
  // Both capability exports write to this one buffer, so the second finds what the first left. The
  // second takes no channel and gets the octets of every case.
  std::vector<uint8_t> capability(2444, 0xA5);
  lib.fn<RecordFn>("Sigvane_GetUE_CapabilityData")(channel, d, len, capability.data());
  lib.fn<decltype(&Sigvane_GetUE_EUTRA_CapabilityData)>("Sigvane_GetUE_EUTRA_CapabilityData")(
      d, len, capability.data());
  // The second reconfiguration export reuses the first two records and adds the cells. For both,
  // only the upper limit of the result is checked.
  std::vector<uint8_t> meas(1953, 0xA5), security(50, 0xA5), cells(5314, 0xA5);
  ASSERT_LE(lib.fn<decltype(&Sigvane_GetrrcConnectionReconfigurationData)>(
                "Sigvane_GetrrcConnectionReconfigurationData")(channel, d, len, meas.data(),
                                                               security.data()),
            1);
  ASSERT_LE(lib.fn<decltype(&Sigvane_GetrrcConnectionReconfigurationDataNeighborCell)>(
                "Sigvane_GetrrcConnectionReconfigurationDataNeighborCell")(
                channel, d, len, meas.data(), security.data(), cells.data()),
            1);
  std::vector<uint8_t> physical(304, 0xA5), mac(104, 0xA5), sps(100, 0xA5), bearers(6084, 0xA5);
  // Both exports are called through the type of the second, so their signatures must stay
  // identical.
  for (const char* name :
       {"Sigvane_GetrrcConnectionSetupRadioPHYConfigData", "Sigvane_GetRRC_RadioPHYConfig_Data"})
    ASSERT_LE(lib.fn<decltype(&Sigvane_GetRRC_RadioPHYConfig_Data)>(name)(
                  channel, d, len, physical.data(), mac.data(), sps.data(), bearers.data()),
              1);
  std::vector<uint8_t> tpc(96, 0xA5), common(60, 0xA5);
  lib.fn<decltype(&Sigvane_GetrrcConnectionSetupTPCSoundRS)>(
      "Sigvane_GetrrcConnectionSetupTPCSoundRS")(channel, d, len, tpc.data());
  lib.fn<decltype(&Sigvane_GetTPCSoundingRSData)>("Sigvane_GetTPCSoundingRSData")(
      channel, d, len, tpc.data(), common.data());
  std::vector<uint16_t> state(12, 0);
  int pilots = 0;
  lib.fn<decltype(&Sigvane_GetPilotPN)>("Sigvane_GetPilotPN")(channel, d, len, &pilots,
                                                              state.data());
  std::vector<uint8_t> antenna(28, 0xA5), redirect(270, 0xA5), idle(3487, 0xA5);
  lib.fn<decltype(&Sigvane_GetrrcConnectionSetupData)>("Sigvane_GetrrcConnectionSetupData")(
      channel, d, len, antenna.data());
  lib.fn<decltype(&Sigvane_GetrrcConnectionReleaseData)>("Sigvane_GetrrcConnectionReleaseData")(
      channel, d, len, redirect.data());
  lib.fn<decltype(&Sigvane_GetrrcConnectionReleaseData_IdleMode)>(
      "Sigvane_GetrrcConnectionReleaseData_IdleMode")(channel, d, len, redirect.data(),
                                                      idle.data());
  std::vector<uint8_t> handover(920, 0xA5), cgi(168, 0xA5), servFreq(288, 0xA5);
  lib.fn<RecordFn>("Sigvane_GetHandoverMeasRepoData")(channel, d, len, handover.data());
  lib.fn<RecordFn>("Sigvane_GetHandoverMeasRepoCgiInfoData")(channel, d, len, cgi.data());
  lib.fn<decltype(&Sigvane_LTE_MeasResultServFreq_R10)>("Sigvane_LTE_MeasResultServFreq_R10")(
      d, len, servFreq.data());
  int measId = 0, rsrp = 0, rsrq = 0, reported = 0, pci[8], rsrpList[8], rsrqList[8];
  lib.fn<decltype(&Sigvane_LTE_MEASUREMENT_ID)>("Sigvane_LTE_MEASUREMENT_ID")(d, len, &measId);
  lib.fn<decltype(&Sigvane_LTE_MEASUREMENT_REPORT)>("Sigvane_LTE_MEASUREMENT_REPORT")(
      d, len, &rsrp, &rsrq, &reported, pci, rsrpList, rsrqList);
  // The two calls share row 0 of byId; row 1 belongs to the first call alone, rows 2 and 3 to the
  // second.
  int byId[4][32], byChannel[3][100], cleared = 0, target = 0, measIdFlag = 0;
  short dl = 0;
  lib.fn<decltype(&Sigvane_LTE_MEASUREMENT_OBJECTID)>("Sigvane_LTE_MEASUREMENT_OBJECTID")(
      d, len, &cleared, byId[0], 0, byId[1]);
  lib.fn<decltype(&Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA)>(
      "Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA")(d, len, 0, byId[0], byId[2], byId[3], &target,
                                                     &dl, &measIdFlag);
  lib.fn<decltype(&Sigvane_LTE_RLC_Info)>("Sigvane_LTE_RLC_Info")(d, len, byChannel[0],
                                                                  byChannel[1], byChannel[2]);
  std::vector<uint8_t> sCellAdd(100, 0xA5), sCellRelease(20, 0xA5), configR9(15, 0xA5);
  using PlainRecordFn = int (*)(const unsigned char*, int, void*);
  lib.fn<PlainRecordFn>("Sigvane_LTE_CELLTOMODELIST_R10")(d, len, sCellAdd.data());
  lib.fn<PlainRecordFn>("Sigvane_LTE_SCellToReleaseList_R10")(d, len, sCellRelease.data());
  lib.fn<PlainRecordFn>("Sigvane_LTE_Config_R9")(d, len, configR9.data());
  // The block records: exact sizes, and a null sib13.
  std::vector<std::vector<uint8_t>> sibs;
  // The order is that of the export's arguments, since the buffers are passed by index: sibs[0]
  // has 419 bytes, and sibs[8], with 340, is sib13.
  for (size_t size : {419, 109, 403, 23365, 1810, 1361, 5358, 56, 340})
    sibs.emplace_back(size, 0xA5);
  for (void* sib13 : {static_cast<void*>(sibs[8].data()), static_cast<void*>(nullptr)})
    ASSERT_LE(lib.fn<decltype(&Sigvane_GetSIB2Data)>("Sigvane_GetSIB2Data")(
                  channel, d, len, sibs[0].data(), sibs[1].data(), sibs[2].data(), sibs[3].data(),
                  sibs[4].data(), sibs[5].data(), sibs[6].data(), sibs[7].data(), sib13),
              1);
  // Exact-size container buffers.
  int listKind = 0, cellCount = 0;
  std::vector<int> physCellIds(16);
  std::vector<unsigned> lengths(16);
  std::vector<uint8_t> containers(65536);
  // The result must be 1 even for empty or undecodable input, so it says nothing about whether a
  // container was found.
  ASSERT_EQ(lib.fn<decltype(&Sigvane_LTE_GetSystemInformationContainer)>(
                "Sigvane_LTE_GetSystemInformationContainer")(channel, d, len, &listKind, &cellCount,
                                                             physCellIds.data(), lengths.data(),
                                                             containers.data()),
            1);
  short mask = 0;
  lib.fn<decltype(&Sigvane_GetSIBType)>("Sigvane_GetSIBType")(channel, d, len, &mask);
}

TEST(LteTruncation, EveryExportOnCutAndFlippedFixtures) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  for (const Case& c : Cases()) {
    // A message that did not decode intact would send its damaged copies down the rejection path
    // only, and the run would pass while testing little.
    ASSERT_NE(lib.Text(c.channel, c.bytes), "<NULL>") << c.channel << " " << HexText(c.bytes);
    // Both ends are included: 0 gives the empty message, size() the intact one. The three-octet
    // case gets four runs here and 24 more from the flips below.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
      RunAll(lib, c.channel, Bytes(c.bytes.begin(), c.bytes.begin() + long(cut)));
    for (size_t bit = 0; bit < c.bytes.size() * 8; ++bit) {
      // Starts from the intact message each time, so that exactly one bit differs.
      Bytes m = c.bytes;
      // Bits count from the most significant one. For 696800, bit 10 is in octet 1 with mask 0x80
      // >> 2 = 0x20, turning 0x68 into 0x48.
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      RunAll(lib, c.channel, m);
    }
  }
}

}  // namespace
}  // namespace ltetest
