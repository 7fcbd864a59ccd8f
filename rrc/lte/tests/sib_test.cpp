// The SystemInformation walk over exact-size records of every block type,
// filled with a sentinel: the bytes a block does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// LteSib2Record to LteSib13Record.
const std::vector<size_t> kSizes = {419, 109, 403, 23365, 1810, 1361, 5358, 56, 340};
// The positions follow kSizes and the nine record pointers that the export takes after the message
// length, so a block added or moved has to change in the sizes, here and in Call together. kSib13
// is 8, right after kSib9.
enum { kSib2, kSib3, kSib4, kSib5, kSib6, kSib7, kSib8, kSib9, kSib13 };

using Sib2Fn = decltype(&Sigvane_GetSIB2Data);

// The fixture offers two ways in. Run hands over fresh sentinel-filled records and suits one
// message per check. Tests that need a null record, or records that live across calls, build
// zeroed ones themselves and go through Call.
class LteSib : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test looks up a symbol in a
  // library that did not load.
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  Sib2Fn Fn() { return lib_.fn<Sib2Fn>("Sigvane_GetSIB2Data"); }
  // r needs nine entries in the order of the kSib positions. An empty message is passed as a null
  // pointer with length 0. The return value is the export's own, 1 or 0 in the tests below.
  int Call(int channel, const Bytes& m, const std::vector<void*>& r) {
    return Fn()(channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0], r[1], r[2], r[3],
                r[4], r[5], r[6], r[7], r[8]);
  }
  // Channel 5 is where the SystemInformation messages decode. On the result, At reads a number at
  // an offset and width, signed when its last argument is true, and Runs lists the written
  // stretches as offset+length.
  Sentinel Run(const Bytes& m, int channel = 5) {
    return Sentinel(kSizes, [&](std::vector<void*> r) { return Call(channel, m, r); });
  }
  LteLib lib_;
};

// A SystemInformationBlockType2 with the given barring, sounding and MBSFN
// members.
std::string Sib2(const std::string& barring, const std::string& sounding,
                 const std::string& mbsfn = "") {
  // The three arguments differ in form: barring brings its own braces, sounding is a whole choice
  // value such as "release : NULL", and mbsfn is a bare list of entries. An empty barring or mbsfn
  // drops the member with its comma. Sounding has no such case and must be given, or the ASN.1
  // text is malformed.
  return "sib2 : { " + (barring.empty() ? "" : "ac-BarringInfo " + barring + ", ") +
         "radioResourceConfigCommon { rach-ConfigCommon { preambleInfo { numberOfRA-Preambles "
         "n52 }, powerRampingParameters { powerRampingStep dB2, "
         "preambleInitialReceivedTargetPower dBm-104 }, ra-SupervisionInfo { preambleTransMax "
         "n10, ra-ResponseWindowSize sf10, mac-ContentionResolutionTimer sf64 }, maxHARQ-Msg3Tx "
         "5 }, bcch-Config { modificationPeriodCoeff n4 }, pcch-Config { defaultPagingCycle "
         "rf128, nB oneT }, prach-Config { rootSequenceIndex 300, prach-ConfigInfo { "
         "prach-ConfigIndex 3, highSpeedFlag FALSE, zeroCorrelationZoneConfig 12, "
         "prach-FreqOffset 4 } }, pdsch-ConfigCommon { referenceSignalPower 18, p-b 1 }, "
         "pusch-ConfigCommon { pusch-ConfigBasic { n-SB 1, hoppingMode interSubFrame, "
         "pusch-HoppingOffset 4, enable64QAM FALSE }, ul-ReferenceSignalsPUSCH { "
         "groupHoppingEnabled TRUE, groupAssignmentPUSCH 0, sequenceHoppingEnabled FALSE, "
         "cyclicShift 0 } }, pucch-ConfigCommon { deltaPUCCH-Shift ds2, nRB-CQI 2, nCS-AN 6, "
         "n1PUCCH-AN 36 }, soundingRS-UL-ConfigCommon " +
         sounding +
         ", uplinkPowerControlCommon { p0-NominalPUSCH -85, alpha al08, p0-NominalPUCCH -117, "
         "deltaFList-PUCCH { deltaF-PUCCH-Format1 deltaF0, deltaF-PUCCH-Format1b deltaF3, "
         "deltaF-PUCCH-Format2 deltaF1, deltaF-PUCCH-Format2a deltaF2, deltaF-PUCCH-Format2b "
         "deltaF2 }, deltaPreambleMsg3 4 }, ul-CyclicPrefixLength len1 }, ue-TimersAndConstants "
         "{ t300 ms1000, t301 ms1000, t310 ms1000, n310 n10, t311 ms10000, n311 n1 }, freqInfo { "
         "additionalSpectrumEmission 1 }, " +
         (mbsfn.empty() ? "" : "mbsfn-SubframeConfigList { " + mbsfn + " }, ") +
         "timeAlignmentTimerCommon infinity }";
}

// Optional members such as s-NonIntraSearch are left out, so the test can see that their bytes are
// not touched.
const std::string kSib3Block =
    "sib3 : { cellReselectionInfoCommon { q-Hyst dB4 }, cellReselectionServingFreqInfo { "
    "threshServingLow 2, cellReselectionPriority 5 }, intraFreqCellReselectionInfo { q-RxLevMin "
    "-60, presenceAntennaPort1 FALSE, neighCellConfig '01'B, t-ReselectionEUTRA 1 } }";

// Cells(2, 20) gives id 20 with dB1 and id 21 with dB2. n has to stay at 6 or below, because the
// offset names step from dB6 to dB8 and a dB7 would not encode.
std::string Cells(int n, int first) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += (i ? ", " : "") + std::string("{ physCellId ") + std::to_string(first + i) +
         ", q-OffsetCell dB" + std::to_string(i + 1) + " }";
  return s;
}

std::string Sib4(int cells, int first) {
  return "sib4 : { intraFreqNeighCellList { " + Cells(cells, first) + " } }";
}

// The SIB2 run list reads as follows: 39+5 covers 39 to 43, the gap from 44 to 58 is the group-A
// preamble part, and 327+11 ends at 337. The MBSFN count at 338 is therefore left alone too, so a
// list that was not sent does not show up as a count of zero.
TEST_F(LteSib, OnlyTheBlocksTheMessageCarries) {
  Sentinel s = Run(Encode(SystemInformation(Sib2("", "release : NULL") + ", " + kSib3Block)));
  EXPECT_EQ(s.result, 1);
  // The leading four bytes read 1 for a block the message carried. For the other blocks even these
  // stay untouched, which the loop below checks through an empty run list.
  EXPECT_EQ(s.At(kSib2, 0, 4), 1);
  EXPECT_EQ(s.At(kSib3, 0, 4), 1);
  for (int k : {kSib4, kSib5, kSib6, kSib7, kSib8, kSib9, kSib13})
    EXPECT_EQ(s.Runs(size_t(k)), "") << k;
  // Without ac-BarringInfo, with sounding released: the barring at 4-38,
  // the sounding at 213-232 and the optional frequencies keep the sentinel.
  EXPECT_EQ(s.Runs(kSib2), "0+4 39+5 59+154 233+83 327+11");
  EXPECT_EQ(s.At(kSib2, 105, 4), 1);
  EXPECT_EQ(s.At(kSib2, 109, 2), 300);
  // The last argument asks for a signed read: without it the two bytes of -117 would come back as
  // 65419.
  EXPECT_EQ(s.At(kSib2, 248, 2, true), -117);
  // Enumerated values are stored as their position in the ASN.1 list: al0, al04, al05, al06, al07,
  // al08 makes 5.
  EXPECT_EQ(s.At(kSib2, 243, 1), 5);  // al08
  EXPECT_EQ(s.At(kSib3, 57, 2), 5);
  EXPECT_EQ(s.At(kSib3, 91, 2), 1);  // neighCellConfig '01'B
  EXPECT_EQ(s.At(kSib3, 63, 2, true), -60);
  // The optional members of SIB3 that were not sent keep the sentinel.
  EXPECT_EQ(s.Runs(kSib3), "0+9 47+18 82+17");
}

// The result says whether the message decoded on that channel, not whether a block was found. A
// SIB1 on channel 5 gives 1 with no record touched, while the same octets on channel 4 give 0, as
// does a lone zero octet.
TEST_F(LteSib, ResultsByChannelAndMessage) {
  const Bytes sib1 = Fixture("sib1");
  Sentinel onBcch = Run(sib1);
  EXPECT_EQ(onBcch.result, 1);
  Sentinel wrongChannel = Run(sib1, 4);
  EXPECT_EQ(wrongChannel.result, 0);
  Sentinel broken = Run(Bytes{0x00});
  EXPECT_EQ(broken.result, 0);
  for (size_t k = 0; k < kSizes.size(); ++k) {
    EXPECT_EQ(onBcch.Runs(k), "") << k;
    EXPECT_EQ(wrongChannel.Runs(k), "") << k;
    EXPECT_EQ(broken.Runs(k), "") << k;
  }
  // A null sib13 passes the block over.
  const Bytes m = Encode(SystemInformation(
      "sib13-v920 : { mbsfn-AreaInfoList-r9 { { mbsfn-AreaId-r9 1, non-MBSFNregionLength s2, "
      "notificationIndicator-r9 0, mcch-Config-r9 { mcch-RepetitionPeriod-r9 rf32, "
      "mcch-Offset-r9 0, mcch-ModificationPeriod-r9 rf512, sf-AllocInfo-r9 '100000'B, "
      "signallingMCS-r9 n2 } } }, notificationConfig-r9 { notificationRepetitionCoeff-r9 n2, "
      "notificationOffset-r9 0, notificationSF-Index-r9 1 } }"));
  // These records are built by hand because Run always passes nine real pointers, and here one has
  // to be null.
  std::vector<std::vector<uint8_t>> r;
  std::vector<void*> p;
  for (size_t n : kSizes) r.emplace_back(n, 0);
  for (auto& x : r) p.push_back(x.data());
  p[kSib13] = nullptr;
  // The result is still 1, although the one block in the message had no record to go to.
  EXPECT_EQ(Call(5, m, p), 1);
}

TEST_F(LteSib, BarringSoundingAndMbsfn) {
  const std::string barring =
      "{ ac-BarringForEmergency TRUE, ac-BarringForMO-Signalling { ac-BarringFactor p50, "
      "ac-BarringTime s16, ac-BarringForSpecialAC '10110'B }, ac-BarringForMO-Data { "
      "ac-BarringFactor p95, ac-BarringTime s512, ac-BarringForSpecialAC '00001'B } }";
  std::string mbsfn;
  // Entry i carries offset i, so a misplaced entry shows by its number. The second entry alone
  // uses the fourFrames form, which puts both forms side by side in one list.
  for (int i = 0; i < 8; ++i)
    mbsfn += (i ? ", " : "") + std::string("{ radioframeAllocationPeriod n4, ") +
             "radioframeAllocationOffset " + std::to_string(i % 8) +
             (i == 1 ? ", subframeAllocation fourFrames : '000000000000000000000001'B }"
                     : ", subframeAllocation oneFrame : '100001'B }");
  Sentinel s = Run(
      Encode(SystemInformation(Sib2(barring,
                                    "setup : { srs-BandwidthConfig bw3, srs-SubframeConfig sc2, "
                                    "ackNackSRS-SimultaneousTransmission TRUE, srs-MaxUpPts true }",
                                    mbsfn))));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.At(kSib2, 8, 1), 1);
  EXPECT_EQ(s.At(kSib2, 19, 4), 1);
  // 10110 is 16 + 4 + 2 = 22; the first bit of the string is the highest.
  EXPECT_EQ(s.At(kSib2, 23, 1), 22);  // 10110
  // The factors run p00, p05 to p30 in steps of 5, p40 to p70 in steps of 10, then p75 to p95 in
  // steps of 5, which puts p95 at position 15.
  EXPECT_EQ(s.At(kSib2, 28, 1), 15);  // p95
  EXPECT_EQ(s.At(kSib2, 38, 1), 1);
  EXPECT_EQ(s.At(kSib2, 217, 1), 3);
  EXPECT_EQ(s.At(kSib2, 227, 1), 1);
  EXPECT_EQ(s.At(kSib2, 228, 4), 1);
  EXPECT_EQ(s.At(kSib2, 338, 1), 8);
  // Entries are 10 bytes wide from 339 on: the second starts at 349, the eighth at 409, and eight
  // of them end at 419, the size of the record.
  const size_t four = 339 + 10;
  EXPECT_EQ(s.At(kSib2, four + 1, 2), 1);
  EXPECT_EQ(s.At(kSib2, four + 5, 1), 1);
  EXPECT_EQ(s.At(kSib2, four + 6, 4), 1);
  EXPECT_FALSE(s.Written(kSib2, four + 3));  // oneFrame's flag is not its form's
  // In the run list below, 327+17 ends at 343, the fifth byte of the first entry. 349+3 and bytes
  // 354 to 358 belong to the second entry, and 359 to 363 open the third. A oneFrame entry thus
  // writes its bytes 0 to 4, a fourFrames entry its bytes 0 to 2 and 5 to 9.
  const size_t one = 339 + 70;               // the eighth
  EXPECT_EQ(s.At(kSib2, one + 1, 2), 7);
  EXPECT_EQ(s.At(kSib2, one + 3, 1), 1);
  EXPECT_EQ(s.At(kSib2, one + 4, 1), 33);  // 100001
  // Only the group-A preambles, the uplink carrier and bandwidth and each
  // entry's other allocation form keep the sentinel.
  EXPECT_EQ(s.Runs(kSib2), "0+44 59+257 327+17 349+3 354+10 369+5 379+5 389+5 399+5 409+5");
}

// The cell list is appended to what the record already holds, so the records start zeroed and are
// kept between the calls. A caller who wants one message's cells alone has to clear the record
// first.
TEST_F(LteSib, Sib4ListsGrowAcrossCalls) {
  std::vector<std::vector<uint8_t>> r;
  std::vector<void*> p;
  for (size_t n : kSizes) r.emplace_back(n, 0);
  for (auto& x : r) p.push_back(x.data());
  ASSERT_EQ(Call(5, Encode(SystemInformation(Sib4(3, 10))), p), 1);
  ASSERT_EQ(Call(5,
                 Encode(SystemInformation(
                     "sib4 : { intraFreqNeighCellList { " + Cells(2, 20) +
                     " }, intraFreqExcludedCellList { { start 7 }, { start 9, range n8 } }, "
                     "csg-PhysCellIdRange { start 100, range n4 } }")),
                 p),
            1);
  const auto& s4 = r[kSib4];
  // The 16-bit fields are read low byte first; the shift binds tighter than the bitwise or.
  auto at16 = [&](size_t o) { return int(s4[o] | s4[o + 1] << 8); };
  EXPECT_EQ(at16(4), 5);
  const int order[] = {10, 11, 12, 20, 21};
  // Ids take two bytes each from 6, so slot 4 is at 14. The 64 slots end at 134, where the
  // one-byte offsets begin, and those end at 198, the count of excluded cells.
  for (size_t j = 0; j < 5; ++j) EXPECT_EQ(at16(6 + 2 * j), order[j]) << j;
  EXPECT_EQ(s4[134 + 3], 16);  // dB1 of the second call's first cell
  EXPECT_EQ(at16(198), 2);
  EXPECT_EQ(at16(202), 9);
  EXPECT_EQ(s4[328], 0);  // no range
  EXPECT_EQ(s4[329], 1);  // n8
  EXPECT_EQ(at16(396), 100);
  EXPECT_EQ(s4[392], 1);

  // Past 64 cells nothing is stored or counted.
  std::vector<uint8_t> full(403, 0);
  // A count of 63 leaves one free slot. Cell 40 fills it at 6 + 126 = 132. Without the limit, cell
  // 41 would overwrite the first offset at 134 and its own offset would land on 198, the excluded
  // count checked last.
  full[4] = 63;
  p[kSib4] = full.data();
  ASSERT_EQ(Call(5, Encode(SystemInformation(Sib4(3, 40))), p), 1);
  EXPECT_EQ(full[4], 64);
  EXPECT_EQ(full[6 + 2 * 63], 40);
  EXPECT_EQ(full[134 + 64], 0);  // the excluded count stays
}

// The first cell id is arfcn % 100, so 1300 and 3100 both start at id 0. p-Max and q-OffsetFreq
// are left out on purpose; the test checks that their bytes stay untouched.
std::string Sib5Carrier(int arfcn, int cells) {
  return "{ dl-CarrierFreq " + std::to_string(arfcn) +
         ", q-RxLevMin -64, t-ReselectionEUTRA 2, threshX-High 10, threshX-Low 4, "
         "allowedMeasBandwidth mbw50, presenceAntennaPort1 TRUE, cellReselectionPriority 3, "
         "neighCellConfig '10'B, interFreqNeighCellList { " +
         Cells(cells, arfcn % 100) + " }, interFreqExcludedCellList { { start 4, range n12 } } }";
}

// The two carriers have different numbers of cells, 3 and 2, so cells counted under the wrong
// carrier would show.
TEST_F(LteSib, Sib5CarriersPlaceTheirOwnCells) {
  Sentinel s =
      Run(Encode(SystemInformation("sib5 : { interFreqCarrierFreqList { " + Sib5Carrier(1300, 3) +
                                   ", " + Sib5Carrier(3100, 2) + " } }")));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.At(kSib5, 4, 1), 2);
  // A carrier takes 365 bytes from 5 on; 5 + 64 * 365 = 23365 is the size of the record.
  const size_t first = 5, second = 5 + 365;
  EXPECT_EQ(s.At(kSib5, first, 2), 1300);
  EXPECT_EQ(s.At(kSib5, first + 43, 1), 3);
  EXPECT_EQ(s.At(kSib5, second + 43, 1), 2);
  EXPECT_EQ(s.At(kSib5, second + 44, 2), 0);  // 3100 % 100, from index 0
  // Cell entries are three bytes apart, so the second id is at 47.
  EXPECT_EQ(s.At(kSib5, second + 47, 2), 1);
  EXPECT_EQ(s.At(kSib5, first + 34, 4), 2);  // neighCellConfig '10'B
  EXPECT_EQ(s.At(kSib5, first + 32, 2), 3);
  EXPECT_EQ(s.At(kSib5, first + 140, 1), 1);
  EXPECT_EQ(s.At(kSib5, first + 143, 4), 1);
  // The ranges begin n4, n8, n12, hence 2.
  EXPECT_EQ(s.At(kSib5, first + 147, 1), 2);
  EXPECT_FALSE(s.Written(kSib5, first + 4));   // p-Max not sent
  EXPECT_FALSE(s.Written(kSib5, first + 38));  // q-OffsetFreq left to its default
  // This is byte 735, the first of a third carrier, which was not sent.
  EXPECT_FALSE(s.Written(kSib5, second + 365));
}

// With only a TDD list sent for SIB6, bytes 4 to 964 stay untouched and the written part starts at
// the TDD count at 965. Both blocks travel in one message, so the walk has to go on from one to
// the next.
TEST_F(LteSib, Sib6TddAndSib7Groups) {
  Sentinel s = Run(Encode(SystemInformation(
      "sib6 : { carrierFreqListUTRA-TDD { { carrierFreq 10055, cellReselectionPriority 5, "
      "threshX-High 3, threshX-Low 2, q-RxLevMin -50, p-MaxUTRA 21 } }, t-ReselectionUTRA 4 }, "
      "sib7 : { t-ReselectionGERAN 3, carrierFreqsInfoList { { carrierFreqs { startingARFCN 19, "
      "bandIndicator dcs1800, followingARFCNs explicitListOfARFCNs : { } }, commonInfo { "
      "ncc-Permitted '11000000'B, q-RxLevMin 5, p-MaxGERAN 30, threshX-High 6, threshX-Low 1 } } "
      "} }")));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.At(kSib6, 965, 1), 1);
  EXPECT_EQ(s.At(kSib6, 966, 1), 1);
  EXPECT_EQ(s.At(kSib6, 967, 2), 5);
  EXPECT_EQ(s.At(kSib6, 969, 2), 10055);
  EXPECT_EQ(s.At(kSib6, 975, 2, true), -50);
  EXPECT_EQ(s.At(kSib6, 1798, 2), 4);
  EXPECT_EQ(s.Runs(kSib6), "0+4 965+14 1798+2");
  EXPECT_EQ(s.At(kSib7, 16, 1), 1);
  EXPECT_EQ(s.At(kSib7, 17 + 3, 2), 19);
  // The eight bits 11000000 are stored as the number 128 + 64 in a four-byte field.
  EXPECT_EQ(s.At(kSib7, 17 + 5, 4), 0xC0);
  EXPECT_EQ(s.At(kSib7, 17 + 11, 4), 1);
  EXPECT_EQ(s.At(kSib7, 17 + 15, 2), 30);
  EXPECT_FALSE(s.Written(kSib7, 17));  // no priority
}

// The six ids are spread over two frequencies, three each, but the record counts them in a single
// list.
std::string RttCells() {
  return "cellReselectionParameters1XRTT { bandClassList { { bandClass bc0, threshX-High 10, "
         "threshX-Low 5 } }, neighCellList { { bandClass bc0, neighCellsPerFreqList { { arfcn "
         "283, physCellIdList { 1, 2, 3 } }, { arfcn 384, physCellIdList { 4, 5, 6 } } } } }, "
         "t-ReselectionCDMA2000 2 }";
}

// The registration period shows how a bit string is folded onto the old value: 0xA5A5 shifted up
// by 7 leaves 0xD280 in 16 bits, and the period 0000111 makes it 0xD287. In a record that was
// cleared first the field would read plain 7.
TEST_F(LteSib, Sib8SystemTimeAndOneXRttNeighbours) {
  // The last 16 of 39 bits are 0x1234.
  Sentinel s = Run(Encode(SystemInformation(
      "sib8 : { systemTimeInfo { cdma-EUTRA-Synchronisation TRUE, cdma-SystemTime "
      "synchronousSystemTime : '111111111111111111111110001001000110100'B }, searchWindowSize "
      "5, parameters1XRTT { csfb-RegistrationParam1XRTT { sid '000000000000011'B, nid "
      "'0000000000000101'B, multipleSID FALSE, multipleNID TRUE, homeReg TRUE, foreignSIDReg "
      "FALSE, foreignNIDReg FALSE, parameterReg TRUE, powerUpReg FALSE, registrationPeriod "
      "'0000111'B, registrationZone '000000000011'B, totalZone '001'B, zoneTimer '010'B }, "
      "longCodeState1XRTT '111111111100000000000000000000000000000001'B, " +
      RttCells() + " } }")));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.At(kSib8, 13, 2), 0x1234);
  EXPECT_EQ(s.At(kSib8, 9, 4), 1);
  EXPECT_FALSE(s.Written(kSib8, 15));
  EXPECT_EQ(s.At(kSib8, 3146, 4), 1);
  EXPECT_EQ(s.At(kSib8, 3151, 4), 2);
  // Both frequencies are stored, two bytes each from 3155, even though their cells are not.
  EXPECT_EQ(s.At(kSib8, 3155, 2), 283);
  EXPECT_EQ(s.At(kSib8, 3157, 2), 384);
  // The cells count on from the sentinel's count, past the region: none is
  // stored (a cleared record is counted below).
  EXPECT_FALSE(s.Written(kSib8, 3219));
  EXPECT_FALSE(s.Written(kSib8, 3223));
  EXPECT_EQ(s.At(kSib8, 2790, 4), 1);
  // The state has 42 bits. The ten leading ones fall outside the 32 that are kept, which leaves 1.
  EXPECT_EQ(s.At(kSib8, 2786, 4), 1);  // the last 32 bits
  EXPECT_EQ(s.At(kSib8, 2750, 4), 1);
  // Folded onto the value held: the sentinel's low bits move up.
  EXPECT_EQ(s.At(kSib8, 2774, 2), ((0xA5A5 << 7) | 7) & 0xFFFF);
  EXPECT_FALSE(s.Written(kSib8, 27));  // no parametersHRPD
  EXPECT_FALSE(s.Written(kSib8, 170));
}

TEST_F(LteSib, Sib8PhysCellIdsCountOnFromTheRecord) {
  // The neighbour's cell count goes on from what the record holds (0 in a
  // cleared record, 6 after one call).
  std::vector<std::vector<uint8_t>> r;
  // Zeroed records make the count at 3219 start from 0; with the sentinel there no cell would be
  // stored.
  std::vector<void*> p;
  for (size_t n : kSizes) r.emplace_back(n, 0);
  for (auto& x : r) p.push_back(x.data());
  const Bytes m = Encode(SystemInformation("sib8 : { parameters1XRTT { " + RttCells() + " } }"));
  ASSERT_EQ(Call(5, m, p), 1);
  EXPECT_EQ(r[kSib8][3219], 6);
  ASSERT_EQ(Call(5, m, p), 1);
  EXPECT_EQ(r[kSib8][3219], 12);
  // The ids start at 3150 + 73 = 3223, so slot 6 is at 3235. It holds id 1 again: the same message
  // sent twice is appended, not merged.
  EXPECT_EQ(r[kSib8][3150 + 73 + 2 * 6], 1);
}

TEST_F(LteSib, Sib9NameAndSib13Areas) {
  // 96 hex digits are 48 octets, the longest hnb-Name. Its last octet falls on 55, the last byte
  // of the 56-byte record.
  std::string name(96, 'A');
  std::string areas;
  // Eight areas are the most a list can carry, with ids 200 to 207, so the last one is told from
  // its neighbours by 207.
  for (int i = 0; i < 8; ++i)
    areas += (i ? ", " : "") + std::string("{ mbsfn-AreaId-r9 ") + std::to_string(200 + i) +
             ", non-MBSFNregionLength s2, notificationIndicator-r9 3, mcch-Config-r9 { "
             "mcch-RepetitionPeriod-r9 rf64, mcch-Offset-r9 7, mcch-ModificationPeriod-r9 "
             "rf1024, sf-AllocInfo-r9 '000011'B, signallingMCS-r9 n13 } }";
  Sentinel s = Run(Encode(SystemInformation(
      "sib9 : { hnb-Name '" + name + "'H }, sib13-v920 : { mbsfn-AreaInfoList-r9 { " + areas +
      " }, notificationConfig-r9 { notificationRepetitionCoeff-r9 n4, notificationOffset-r9 "
      "9, notificationSF-Index-r9 6 } }")));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.Runs(kSib9), "0+56");
  EXPECT_EQ(s.At(kSib9, 55, 1), 0xAA);
  EXPECT_EQ(s.At(kSib13, 4, 1), 8);
  // Areas are 40 bytes wide from 5 on, which puts the eighth at 285 and the end of the list at
  // 325.
  const size_t last = 5 + 40 * 7;
  EXPECT_EQ(s.At(kSib13, last + 4, 1), 207);
  EXPECT_EQ(s.At(kSib13, last + 19, 1), 1);
  EXPECT_EQ(s.At(kSib13, last + 24, 1), 7);
  // The allocation has six bits, so only the low six are compared.
  EXPECT_EQ(s.At(kSib13, last + 34, 1) & 0x3F, 3);
  // The codes run n2, n7, n13, n19, so n13 is 2.
  EXPECT_EQ(s.At(kSib13, last + 39, 1), 2);
  EXPECT_EQ(s.At(kSib13, 329, 1), 1);
  EXPECT_EQ(s.At(kSib13, 339, 1), 6);
  EXPECT_EQ(s.Runs(kSib13), "0+340");
}

}  // namespace
}  // namespace ltetest
