// The measurement report exports over exact-size records filled with a
// sentinel: the bytes an element does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// Encodes measurement reports written as ASN.1 value text, runs the exports over them and checks
// both the values and the ranges of bytes written. Report, Eutra and Cgi nest into the message
// text, and the fixture wraps the record exports so that a test passes a message, with a channel
// where one is needed, and gets back a Sentinel with the result and the record. Runs gives the
// written ranges as offset+length: "0+4 6+11" means bytes 0 to 3 and 6 to 16. One string match
// thus also proves that the fields of absent elements were left alone.
constexpr size_t kHandoverSize = 920, kCgiSize = 168, kServFreqSize = 288;

using RecordFn = int (*)(int, const unsigned char*, int, void*);

// The serving cell is fixed at measId 3, RSRP 50 and RSRQ 20, which the tests look for again. An
// empty neighbours drops that element; more is pasted in as it stands, so it must bring its own
// leading comma.
std::string Report(const std::string& neighbours, const std::string& more = "") {
  return "value UL-DCCH-Message ::= { message c1 : measurementReport : { criticalExtensions c1 "
         ": measurementReport-r8 : { measResults { measId 3, measResultPCell { rsrpResult 50, "
         "rsrqResult 20 }" +
         (neighbours.empty() ? "" : ", measResultNeighCells " + neighbours) + more + " } } } }";
}

// result may be empty, for a cell that reports only its cgi-Info.
std::string Eutra(int pci, const std::string& result, const std::string& cgi = "") {
  return "{ physCellId " + std::to_string(pci) + (cgi.empty() ? "" : ", cgi-Info " + cgi) +
         ", measResult { " + result + " } }";
}

// The PLMN text comes from the caller so that the optional MCC can be left out. The 28 identity
// bits read as 0x1234567 and the tracking area code as 0x1234.
std::string Cgi(const std::string& plmn) {
  return "{ cellGlobalId { plmn-Identity { " + plmn +
         " }, cellIdentity '0001001000110100010101100111'B }, trackingAreaCode "
         "'0001001000110100'B }";
}

class LteMeasurement : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  // An empty message goes in as a null pointer with length 0. The callback holds references to
  // these parameters, so it has to run before Record returns.
  Sentinel Record(const char* name, size_t size, int channel, const Bytes& m) {
    return Sentinel({size}, [&](std::vector<void*> r) {
      return lib_.fn<RecordFn>(name)(channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0]);
    });
  }
  Sentinel Handover(int channel, const Bytes& m) {
    return Record("Sigvane_GetHandoverMeasRepoData", kHandoverSize, channel, m);
  }
  Sentinel CgiInfo(int channel, const Bytes& m) {
    return Record("Sigvane_GetHandoverMeasRepoCgiInfoData", kCgiSize, channel, m);
  }
  // This export takes no channel, so it cannot go through Record.
  Sentinel ServFreq(const Bytes& m) {
    return Sentinel({kServFreqSize}, [&](std::vector<void*> r) {
      return lib_.fn<decltype(&Sigvane_LTE_MeasResultServFreq_R10)>(
          "Sigvane_LTE_MeasResultServFreq_R10")(m.empty() ? nullptr : m.data(), int(m.size()),
                                                r[0]);
    });
  }
  LteLib lib_;
};

TEST_F(LteMeasurement, ResultsByChannelAndDecode) {
  const Bytes m = Encode(Report(""));
  const Bytes cut(m.begin(), m.begin() + 2);
  // A channel other than 1 gives 0 here, where the MCCH, paging and radio exports answer 1 for a
  // foreign channel.
  for (int channel : {0, 3}) {
    Sentinel h = Handover(channel, m), c = CgiInfo(channel, m);
    EXPECT_EQ(h.result + c.result, 0) << channel;
    EXPECT_EQ(h.Runs() + c.Runs(), "") << channel;
  }
  EXPECT_EQ(Handover(1, cut).result, 0);
  EXPECT_EQ(CgiInfo(1, {}).result, 0);
  // Another uplink message decodes and writes nothing.
  const Bytes other = Encode(UlInformationTransfer("dedicatedInfoCDMA2000-1XRTT : '030502C0'H"));
  EXPECT_EQ(Handover(1, other).Runs() + CgiInfo(1, other).Runs(), "");
  EXPECT_EQ(Handover(1, other).result, 1);
  // The serving-frequency export answers 1 for octets that do not decode.
  Sentinel s = ServFreq(cut);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.Runs(), "");
  EXPECT_EQ(ServFreq({}).result, 1);
}

TEST_F(LteMeasurement, HandoverListsByTechnology) {
  Sentinel eutra =
      Handover(1, Encode(Report("measResultListEUTRA : { " + Eutra(101, "rsrpResult 40") + ", " +
                                Eutra(102, "rsrpResult 41, rsrqResult 12") + " }")));
  EXPECT_EQ(eutra.result, 1);
  // A cell entry takes 14 bytes from offset 18: the PCI and RSRP part is the first 8, the RSRQ
  // part the last 6. The first cell has no RSRQ and stops after byte 25; the second fills 32 to
  // 45.
  EXPECT_EQ(eutra.Runs(), "0+4 6+11 18+8 32+14");
  EXPECT_EQ(eutra.At(0, 6, 2), 3);
  EXPECT_EQ(eutra.At(0, 8, 4), 50);
  EXPECT_EQ(eutra.At(0, 12, 4), 20);
  EXPECT_EQ(eutra.At(0, 16, 1), 2);
  EXPECT_EQ(eutra.At(0, 18, 2), 101);
  EXPECT_EQ(eutra.At(0, 24, 2), 40);
  EXPECT_EQ(eutra.At(0, 32 + 12, 2), 12);
  // The first UTRA cell has only utra-EcN0: its RSCP flag keeps its bytes.
  Sentinel utra = Handover(
      1, Encode(Report("measResultListUTRA : { { physCellId fdd : 300, measResult { utra-EcN0 "
                       "30 } }, { physCellId tdd : 12, measResult { utra-RSCP 40 } } }")));
  // Entries take 15 bytes from 298. The first writes 298 to 300, skips its RSCP part at 301 to 306
  // and writes its Ec/N0 part up to 312. The second starts at 313 and ends with its RSCP at 321,
  // so the run 307+15 spans both cells.
  EXPECT_EQ(utra.Runs(), "0+4 6+10 297+4 307+15");
  EXPECT_EQ(utra.At(0, 297, 1), 2);
  EXPECT_EQ(utra.At(0, 298, 2), 300);
  EXPECT_EQ(utra.At(0, 300, 1), 0);
  EXPECT_EQ(utra.At(0, 307, 4), 1);
  EXPECT_EQ(utra.At(0, 311, 2), 30);
  EXPECT_EQ(utra.At(0, 315, 1), 1);
  EXPECT_EQ(utra.At(0, 320, 2), 40);
  Sentinel geran = Handover(
      1, Encode(Report("measResultListGERAN : { { carrierFreq { arfcn 20, bandIndicator pcs1900 "
                       "}, physCellId { networkColourCode '001'B, baseStationColourCode '010'B }, "
                       "measResult { rssi 33 } } }")));
  // The seven bytes are the count, ARFCN, band and RSSI, 1 + 2 + 2 + 2; the colour codes get none.
  EXPECT_EQ(geran.Runs(), "0+4 6+10 598+7");
  EXPECT_EQ(geran.At(0, 599, 2), 20);
  EXPECT_EQ(geran.At(0, 601, 2), 1);
  EXPECT_EQ(geran.At(0, 603, 2), 33);
  Sentinel cdma = Handover(
      1, Encode(Report("measResultsCDMA2000 : { preRegistrationStatusHRPD FALSE, "
                       "measResultListCDMA2000 { { physCellId 5, measResult { pilotPnPhase 100, "
                       "pilotStrength 20 } }, { physCellId 6, measResult { pilotStrength 21 } } "
                       "} }")));
  // Entries take 10 bytes from 720. The first run goes on into the second cell's PCI at 730; that
  // cell has no pilotPnPhase, so 732 to 737 are skipped before its strength at 738.
  EXPECT_EQ(cdma.Runs(), "0+4 6+10 719+13 738+2");
  EXPECT_EQ(cdma.At(0, 719, 1), 2);
  EXPECT_EQ(cdma.At(0, 726, 2), 100);
  EXPECT_EQ(cdma.At(0, 738, 2), 21);
}

TEST_F(LteMeasurement, EightEutraCellsStopBeforeTheUtraCount) {
  std::string cells;
  for (int i = 0; i < 8; ++i) cells += (i ? ", " : "") + Eutra(i, "rsrpResult 40, rsrqResult 12");
  Sentinel f = Handover(1, Encode(Report("measResultListEUTRA : { " + cells + " }")));
  // Eight full entries are 8 * 14 = 112 bytes without a hole and end at 129, well short of the
  // UTRA count at 297.
  EXPECT_EQ(f.Runs(), "0+4 6+11 18+112");
  EXPECT_EQ(f.At(0, 16, 1), 8);
}

TEST_F(LteMeasurement, CgiInfo) {
  Sentinel f =
      CgiInfo(1, Encode(Report("measResultListEUTRA : { " + Eutra(101, "rsrpResult 40") + ", " +
                               Eutra(102, "", Cgi("mcc { 4, 5, 0 }, mnc { 0, 5 }")) + ", " +
                               Eutra(103, "", Cgi("mnc { 1, 2, 3 }")) + " }")));
  EXPECT_EQ(f.result, 1);
  // The second entry has no MCC.
  EXPECT_EQ(f.Runs(), "0+32 36+8 164+4");
  // Slots take 20 bytes from offset 4, and 4 + 8 * 20 = 164 is where the count lies. Cell 101 has
  // no cgi-Info and uses no slot, so 102 comes first and 103 starts at 24; the missing MCC leaves
  // the hole at 32 to 35.
  EXPECT_EQ(f.At(0, 0, 4), 1);
  EXPECT_EQ(f.At(0, 4, 4), 102);
  EXPECT_EQ(f.At(0, 8, 4), 0x1234567);
  EXPECT_EQ(f.At(0, 12, 4), 450);
  EXPECT_EQ(f.At(0, 16, 4), 5);
  EXPECT_EQ(f.At(0, 20, 4), 0x1234);
  EXPECT_EQ(f.At(0, 24, 4), 103);
  EXPECT_EQ(f.At(0, 36, 4), 123);
  EXPECT_EQ(f.At(0, 164, 4), 2);
  // Without cgi-Info: count 0, offset 0 untouched.
  Sentinel none =
      CgiInfo(1, Encode(Report("measResultListEUTRA : { " + Eutra(101, "rsrpResult 40") + " }")));
  EXPECT_EQ(none.Runs(), "164+4");
  EXPECT_EQ(none.At(0, 164, 4), 0);
}

TEST_F(LteMeasurement, MeasurementIdAndReport) {
  auto id = lib_.fn<decltype(&Sigvane_LTE_MEASUREMENT_ID)>("Sigvane_LTE_MEASUREMENT_ID");
  auto report =
      lib_.fn<decltype(&Sigvane_LTE_MEASUREMENT_REPORT)>("Sigvane_LTE_MEASUREMENT_REPORT");
  const Bytes m = Encode(Report("measResultListEUTRA : { " + Eutra(101, "rsrpResult 40") + ", " +
                                Eutra(102, "rsrqResult 12") + " }"));
  int measId = -1;
  EXPECT_EQ(id(m.data(), int(m.size()), &measId), 1);
  EXPECT_EQ(measId, 3);
  // Another message: 1 and nothing written.
  const Bytes other = Encode(UlInformationTransfer("dedicatedInfoCDMA2000-1XRTT : '030502C0'H"));
  measId = -1;
  EXPECT_EQ(id(other.data(), int(other.size()), &measId), 1);
  EXPECT_EQ(measId, -1);
  EXPECT_EQ(id(m.data(), 2, &measId), 0);
  int rsrp = -1, rsrq = -1, count = -1;
  int pci[8], rsrpList[8], rsrqList[8];
  // A cell may lack either value, and the export then leaves that list element alone; the preset
  // of -1 makes this visible.
  std::fill(std::begin(rsrpList), std::end(rsrpList), -1);
  std::fill(std::begin(rsrqList), std::end(rsrqList), -1);
  EXPECT_EQ(report(m.data(), int(m.size()), &rsrp, &rsrq, &count, pci, rsrpList, rsrqList), 1);
  EXPECT_EQ(rsrp, 50);
  EXPECT_EQ(rsrq, 20);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pci[1], 102);
  EXPECT_EQ(rsrpList[0], 40);
  EXPECT_EQ(rsrpList[1], -1);
  EXPECT_EQ(rsrqList[0], -1);
  EXPECT_EQ(rsrqList[1], 12);
  count = -1;
  // A failed decode still sets the count to 0, so the caller finds an empty list rather than an
  // old count.
  EXPECT_EQ(report(m.data(), 2, &rsrp, &rsrq, &count, pci, rsrpList, rsrqList), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(LteMeasurement, ServingFrequencies) {
  Sentinel f = ServFreq(Encode(
      Report("",
             ", measResultServFreqList-r10 { { servFreqId-r10 1, measResultSCell-r10 { "
             "rsrpResultSCell-r10 60, rsrqResultSCell-r10 25 }, measResultBestNeighCell-r10 { "
             "physCellId-r10 7, rsrpResultNCell-r10 55, rsrqResultNCell-r10 22 } }, { "
             "servFreqId-r10 2, measResultBestNeighCell-r10 { physCellId-r10 8, "
             "rsrpResultNCell-r10 56, rsrqResultNCell-r10 23 } } }")));
  EXPECT_EQ(f.result, 1);
  // Two lists with a count each: serving cells from 4 in steps of 12, best neighbours from 128 in
  // steps of 16. Frequency 2 has no measResultSCell and enters only the second list, so the runs
  // end at 4 + 12 = 16 and 128 + 2 * 16 = 160.
  EXPECT_EQ(f.Runs(), "0+16 124+36");
  EXPECT_EQ(f.At(0, 0, 4), 1);
  EXPECT_EQ(f.At(0, 8, 4), 60);
  EXPECT_EQ(f.At(0, 124, 4), 2);
  EXPECT_EQ(f.At(0, 128, 4), 1);
  EXPECT_EQ(f.At(0, 132, 4), 7);
  EXPECT_EQ(f.At(0, 144, 4), 2);
  EXPECT_EQ(f.At(0, 156, 4), 23);
  // Without the list not even the two counts are written.
  EXPECT_EQ(ServFreq(Encode(Report(""))).Runs(), "");
}

}  // namespace
}  // namespace ltetest
