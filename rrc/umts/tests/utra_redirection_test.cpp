// The UTRA system information of an LTE connection release: the blocks of a
// System-Information-Container at their record offsets. The record is
// allocated at its exact size and pre-filled with a sentinel (ASan), so a
// byte the export must not write shows as changed.

#include <cstring>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using RedirectionFn = int (*)(const unsigned char*, int, void*);

// The TDD flag is the last field: kTdd 36721 plus 4 bytes is exactly 36725, so a write beyond that
// flag leaves the allocation.
constexpr size_t kRecord = 36725;
// An int the export leaves alone reads as 0x5A5A5A5A, which is no usable count. A test that relies
// on a count already being in the record has to set it first.
constexpr uint8_t kSentinel = 0x5A;
// Offsets of the embedded records and of the fields outside them.
constexpr size_t kNeighbours = 25, kConnFlag = 14377, kConn = 14381, kT323 = 14403, kIdle = 14404,
                 kGsm = 14408, kRach = 24660, kIntraCodes = 24703, kIntraIds = 28708,
                 kCellIdentity = 36717, kTdd = 36721;
// NeighborListRecord int indexes, InterRatCellListRecord byte offsets.
constexpr size_t kIntraFlag = 0, kRemovedIntra = 1, kOwnIntraCodes = 513, kRemovedIntraCount = 1537,
                 kInterFlag = 1538, kRemovedInter = 1539, kInterCodes = 2051, kInterIds = 2563,
                 kInterFreqs = 3075, kRemovedInterCount = 3587;
// Byte offsets from kGsm. A cell takes four ints, so 8 to 8200 holds 512 cells, and 8200 to 10248
// holds 512 removed identities. The count after them ends at 14408 + 10252 = 24660, where kRach
// begins.
constexpr size_t kGsmRemoveAll = 0, kGsmCount = 4, kGsmCells = 8, kGsmRemoved = 8200,
                 kGsmRemovedCount = 10248;

using Record = std::vector<uint8_t>;

// Stores v low byte first, one byte at a time, because the fields are packed and many ints lie at
// odd offsets. Put<int16_t> of -25 becomes 0xFFE7, stored as E7 and then FF. The caller keeps at +
// sizeof(T) within kRecord.
template <class T>
void Put(Record& r, size_t at, T v) {
  const auto u = static_cast<std::make_unsigned_t<T>>(v);
  for (size_t i = 0; i < sizeof(T); ++i) r[at + i] = uint8_t(u >> (8 * i));
}
void Int(Record& r, size_t at, int32_t v) {
  Put<int32_t>(r, at, v);
}
// Int i of the embedded neighbour record.
void Neighbour(Record& r, size_t i, int32_t v) {
  // Turns an int index into a byte offset: kRemovedIntraCount, 1537, lands at 25 + 6148 = 6173.
  Int(r, kNeighbours + 4 * i, v);
}

Record Sentinel() {
  return Record(kRecord, kSentinel);
}

// Hands back the export's own result. An empty message goes in as a null pointer with length 0,
// whatever data() of an empty vector would give.
int Fill(UmtsLib& lib, const Bytes& m, Record& r) {
  return lib.fn<RedirectionFn>("Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE")(
      m.empty() ? nullptr : m.data(), int(m.size()), r.data());
}

// ---- fixtures

std::string FddInfo(int code) {
  return "cellInfo { modeSpecificInfo fdd : { primaryCPICH-Info { primaryScramblingCode " +
         std::to_string(code) + " }, readSFN-Indicator FALSE, tx-DiversityIndicator FALSE } }";
}
std::string Fdd(int id, int code) {
  // A negative id leaves the identity out, so the tests can see which number the export gives such
  // a cell. InterFdd and Gsm follow the same rule.
  return "{ " + (id >= 0 ? "intraFreqCellID " + std::to_string(id) + ", " : std::string()) +
         FddInfo(code) + " }";
}
std::string InterFdd(int id, int code, int uarfcn) {
  return "{ " + (id >= 0 ? "interFreqCellID " + std::to_string(id) + ", " : std::string()) +
         "frequencyInfo { modeSpecificInfo fdd : { uarfcn-DL " + std::to_string(uarfcn) + " } }, " +
         FddInfo(code) + " }";
}
const char kTddNoId[] =
    "{ intraFreqCellID 3, cellInfo { modeSpecificInfo tdd : { primaryCCPCH-Info tdd : { "
    "sctd-Indicator FALSE }, readSFN-Indicator FALSE } } }";
std::string Gsm(int id, int ncc, int bcc, int arfcn) {
  return "{ " + (id >= 0 ? "interRATCellID " + std::to_string(id) + ", " : std::string()) +
         "technologySpecificInfo gsm : { interRATCellIndividualOffset 0, bsic { ncc " +
         std::to_string(ncc) + ", bcc " + std::to_string(bcc) +
         " }, frequency-band dcs1800BandUsed, bcch-ARFCN " + std::to_string(arfcn) + " } }";
}

// Each prefix ends in a dot so that a field name can follow, and each is built from an earlier
// one, so their order must stay. The GSM list hangs directly under hcs-not-used, while the intra
// and inter lists sit inside cpich-Ec-N0; a message can therefore carry GSM cells with the other
// quality measure.
const std::string kHcsNotUsed = "sysInfoType11.measurementControlSysInfo.use-of-HCS.hcs-not-used.";
const std::string kEcN0 = kHcsNotUsed + "cellSelectQualityMeasure.cpich-Ec-N0.";
const std::string kIntra = kEcN0 + "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.";
const std::string kInter = kEcN0 + "interFreqMeasurementSysInfo.interFreqCellInfoSI-List.";
const std::string kRat = kHcsNotUsed + "interRATMeasurementSysInfo.interRATCellInfoList.";
const std::string kPrach1 = "sysInfoType5.prach-SystemInformationList[1].modeSpecificInfo.fdd.";

// Paths pair a field's place in the container with its value text. A trailing # gives the length
// of a list and [1] picks its second entry; an empty set leaves just the minimal container.
Bytes Container(const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode("value System-Information-Container ::= " +
                Minimal(s, s.findType("System-Information-Container"), paths));
}

// Every block with the values this export takes.
Paths EveryBlock() {
  // The two PRACH entries below get different values so that the record shows which one wins, and
  // the neighbour lists mix cells with and without an identity.
  const std::string conn = "sysInfoType1.ue-ConnTimersAndConstants.";
  const std::string idle = "sysInfoType1.ue-IdleTimersAndConstants.";
  return {
      {"mib.plmn-Type.gsm-MAP.plmn-Identity.mcc", "{ 4, 1, 5 }"},
      {"mib.plmn-Type.gsm-MAP.plmn-Identity.mnc", "{ 3, 5, 8 }"},
      {"sysInfoType1.cn-CommonGSM-MAP-NAS-SysInfo", "'F102030405060708'H"},
      {conn + "t-301", "ms1000"},
      {conn + "n-301", "5"},
      {conn + "t-317", "infinity6"},
      {"sysInfoType1.v3a0NonCriticalExtensions.v860NonCriticalExtentions.sysInfoType1-v860ext."
       "ue-ConnTimersAndConstants.t-323",
       "s20"},
      {idle + "t-300", "ms1000"},
      {idle + "n-300", "3"},
      {idle + "t-312", "2"},
      {idle + "n-312", "s200"},
      {"sysInfoType3.cellIdentity", "'0000000000000001001000110100'B"},
      {"sysInfoType5.pich-PowerOffset", "-7"},
      {"sysInfoType5.modeSpecificInfo.fdd.aich-PowerOffset", "-4"},
      {"sysInfoType5.prach-SystemInformationList#", "2"},
      {"sysInfoType5.prach-SystemInformationList[0].modeSpecificInfo.fdd.primaryCPICH-TX-Power",
       "24"},
      {"sysInfoType5.prach-SystemInformationList[0].modeSpecificInfo.fdd.constantValue", "-20"},
      {kPrach1 + "primaryCPICH-TX-Power", "30"},
      {kPrach1 + "constantValue", "-25"},
      {kPrach1 + "prach-PowerOffset.powerRampStep", "3"},
      {kPrach1 + "prach-PowerOffset.preambleRetransMax", "20"},
      {kPrach1 + "rach-TransmissionParameters.mmax", "12"},
      {"sysInfoType7.modeSpecificInfo.fdd.ul-Interference", "-100"},
      {kIntra + "newIntraFreqCellList",
       "{ " + Fdd(5, 100) + ", " + kTddNoId + ", " + Fdd(-1, 300) + " }"},
      {kIntra + "removedIntraFreqCellList", "removeSomeIntraFreqCells : { 7, 8 }"},
      {kInter + "newInterFreqCellList",
       "{ " + InterFdd(8, 80, 10700) + ", " + InterFdd(-1, 81, 10712) + " }"},
      {kRat + "newInterRATCellList", "{ " + Gsm(9, 1, 2, 10) + ", " + Gsm(-1, 3, 4, 20) + " }"},
      {kRat + "removedInterRATCellList", "removeSomeInterRATCells : { 5 }"},
  };
}

TEST(UmtsUtraRedirection, EveryBlockAtItsOffsets) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = Container(EveryBlock());
  Record r = Sentinel();
  // Counts the caller's record holds: the removed intra-frequency ids start
  // again at 0, the removed GSM ids are appended.
  Neighbour(r, kRemovedIntraCount, 3);
  // With one removed identity already counted, identity 5 must go to slot 1 and raise the count to
  // 2. Starting again would put it in slot 0 with a count of 1.
  Int(r, kGsm + kGsmRemovedCount, 1);
  // Copied after the presets and before the call, so a byte not named below is expected to keep
  // its old value.
  Record want = r;
  ASSERT_EQ(Fill(lib, m, r), 1);

  Put<uint8_t>(want, 0, 1);
  // The digits are read as one decimal number: { 3, 5, 8 } becomes 358, and the country code after
  // it 415. Bytes 5 to 7 must stay untouched.
  Put<uint16_t>(want, 1, 358);
  Put<uint16_t>(want, 3, 415);
  Put<uint8_t>(want, 8, 1);
  // The octets count as one big-endian number that is stored low byte first, so 08 is expected at
  // byte 9 and F1 at byte 16, the reverse of the message.
  Put<uint64_t>(want, 9, 0xF102030405060708ull);
  Put<uint8_t>(want, 17, 1);
  Put<int16_t>(want, 18, 30);  // the last fdd PRACH entry
  Put<int16_t>(want, 20, -25);
  Put<uint8_t>(want, 22, 1);
  Put<int16_t>(want, 23, -100);
  // The SysInfoType11 lists: new intra cells and the TDD flag outside the
  // embedded record.
  Neighbour(want, kIntraFlag, 1);
  Neighbour(want, kRemovedIntra, 7);
  Neighbour(want, kRemovedIntra + 1, 8);
  Neighbour(want, kRemovedIntraCount, 2);
  Neighbour(want, kInterFlag, 1);
  Neighbour(want, kInterCodes, 80);
  Neighbour(want, kInterCodes + 1, 81);
  Neighbour(want, kInterIds, 8);
  Neighbour(want, kInterIds + 1, 1);
  Neighbour(want, kInterFreqs, 10700);
  Neighbour(want, kInterFreqs + 1, 10712);
  // Only the FDD cells take slots. Code 300 is third in the message but goes to slot 1, and having
  // no identity it gets that slot number, 1, not its list position 2.
  Int(want, kIntraCodes, 100);
  Int(want, kIntraCodes + 4, 300);
  Int(want, kIntraIds, 5);
  Int(want, kIntraIds + 4, 1);
  Int(want, kTdd, 1);
  // The timers: the flag, t-301, n-301, t-317, t-323, then idle.
  Int(want, kConnFlag, 1);
  // Enumerated values are stored as their position counted from 0: ms1000 is 5 for t-301, s20 is 3
  // for t-323 and s200 is 3 for n-312. Plain integers such as n-301 are stored as they are. Bytes
  // 2 to 20 of this block stay untouched.
  Put<uint8_t>(want, kConn + 0, 5);
  Put<uint8_t>(want, kConn + 1, 5);
  Put<uint8_t>(want, kConn + 21, 6);
  Put<uint8_t>(want, kT323, 3);
  Put<uint8_t>(want, kIdle + 0, 5);
  Put<uint8_t>(want, kIdle + 1, 3);
  Put<uint8_t>(want, kIdle + 2, 2);
  Put<uint8_t>(want, kIdle + 3, 3);
  // GSM cells, the second under its position; removeAll as it was.
  Int(want, kGsm + kGsmCount, 2);
  // Four ints a cell, in the order identity, ncc, bcc, bcch-ARFCN.
  const int32_t cells[] = {9, 1, 2, 10, 1, 3, 4, 20};
  for (size_t i = 0; i < 8; ++i) Int(want, kGsm + kGsmCells + 4 * i, cells[i]);
  Int(want, kGsm + kGsmRemoved + 4, 5);
  Int(want, kGsm + kGsmRemovedCount, 2);
  // RACH parameters of the SysInfoType5.
  for (auto [at, v] : std::vector<std::pair<size_t, int16_t>>{
           {4, -25}, {10, 3}, {16, 20}, {22, 12}, {34, -7}, {40, -4}}) {
    // Each parameter is an int flag followed by a 16-bit value, 6 bytes together, so the value at
    // 10 has its flag at 6. The slot with its value at 28 is not in the list and must keep the
    // sentinel.
    Int(want, kRach + at - 4, 1);
    Put<int16_t>(want, kRach + at, v);
  }
  // The 28-bit string read as a number: twelve zero bits, then 0001 0010 0011 0100.
  Int(want, kCellIdentity, 0x1234);

  for (size_t i = 0; i < kRecord; ++i) ASSERT_EQ(int(r[i]), int(want[i])) << "byte " << i;
}

// Each case against the same container without it: what the case adds to
// the record, nothing else; counts the caller left are preset in both.
TEST(UmtsUtraRedirection, ListsCountsAndBlocks) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string hcsUsed =
      "sysInfoType11.measurementControlSysInfo.use-of-HCS.hcs-used.interRATMeasurementSysInfo."
      "interRATCellInfoList.";
  const Record untouched = Sentinel();
  struct Case {
    const char* name;
    Paths paths;
    // Runs on both records before the export does; change then edits only the expectation. Both
    // are plain function pointers, so their lambdas cannot capture anything.
    void (*preset)(Record&);
    void (*change)(Record&);
  };
  const Case cases[] = {
      {"a TDD cell without identity: the flag at the end, not in the embedded record",
       {{kIntra + "newIntraFreqCellList", std::string("{ ") + kTddNoId + " }"}},
       [](Record&) {},
       [](Record& r) {
         // The TDD cell carries identity 3, yet neither a code nor an identity is expected for it,
         // only the two flags.
         Neighbour(r, kIntraFlag, 1);
         Int(r, kTdd, 1);
       }},
      {"removed inter-frequency cells start again at 0",
       {{kInter + "removedInterFreqCellList", "removeSomeInterFreqCells : { 4 }"}},
       [](Record& r) { Neighbour(r, kRemovedInterCount, 6); },
       [](Record& r) {
         // A removal without new cells is enough to raise the flag. The preset 6 is replaced by 1,
         // not raised to 7.
         Neighbour(r, kInterFlag, 1);
         Neighbour(r, kRemovedInter, 4);
         Neighbour(r, kRemovedInterCount, 1);
       }},
      {"removeAll of the intra-frequency list carries no identities",
       {{kIntra + "removedIntraFreqCellList", "removeAllIntraFreqCells : NULL"}},
       [](Record& r) { Neighbour(r, kRemovedIntraCount, 6); },
       [](Record& r) { Neighbour(r, kIntraFlag, 1); }},
      {"cpich-RSCP: the GSM cells only",
       {{kHcsNotUsed + "cellSelectQualityMeasure.cpich-RSCP.intraFreqMeasurementSysInfo."
                       "intraFreqCellInfoSI-List.newIntraFreqCellList",
         "{ " + Fdd(1, 10) + " }"},
        {kRat + "newInterRATCellList", "{ " + Gsm(2, 1, 1, 30) + " }"},
        {kRat + "removedInterRATCellList", "removeAllInterRATCells : NULL"}},
       [](Record&) {},
       [](Record& r) {
         // The FDD cell under cpich-RSCP leaves no trace, not even kIntraFlag. Removing all sets
         // this flag and leaves the removed count alone.
         Int(r, kGsm + kGsmRemoveAll, 1);
         Int(r, kGsm + kGsmCount, 1);
         const int32_t cell[] = {2, 1, 1, 30};
         for (size_t i = 0; i < 4; ++i) Int(r, kGsm + kGsmCells + 4 * i, cell[i]);
       }},
      {"hcs-used: GSM cells, removed identities from 0, removeAll kept",
       {{hcsUsed + "newInterRATCellList", "{ " + Gsm(-1, 5, 6, 40) + " }"},
        {hcsUsed + "removedInterRATCellList", "removeSomeInterRATCells : { 6 }"},
        {"sysInfoType11.measurementControlSysInfo.use-of-HCS.hcs-used.cellSelectQualityMeasure."
         "cpich-Ec-N0.intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.newIntraFreqCellList[0]."
         "intraFreqCellID",
         "1"}},
       [](Record& r) {
         // 7 is neither the sentinel nor the 1 that a removeAll writes, so an overwrite would
         // show.
         Int(r, kGsm + kGsmRemoveAll, 7);
         Int(r, kGsm + kGsmRemovedCount, 5);
       },
       [](Record& r) {
         Int(r, kGsm + kGsmCount, 1);
         // A cell without identity in slot 0 gets identity 0.
         Int(r, kGsm + kGsmCells, 0);
         Int(r, kGsm + kGsmCells + 4, 5);
         Int(r, kGsm + kGsmCells + 8, 6);
         Int(r, kGsm + kGsmCells + 12, 40);
         // Under hcs-used the preset count 5 is dropped and the list starts at slot 0, unlike
         // hcs-not-used, where identities are appended.
         Int(r, kGsm + kGsmRemoved, 6);
         Int(r, kGsm + kGsmRemovedCount, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record base = Sentinel(), r = Sentinel();
    c.preset(base);
    c.preset(r);
    // Even the minimal container writes some fields, such as the MIB flag and the cell identity,
    // so the expectation starts from this result and not from a bare sentinel.
    ASSERT_EQ(Fill(lib, Container({}), base), 1);
    ASSERT_EQ(Fill(lib, Container(c.paths), r), 1);
    Record want = base;
    c.change(want);
    for (size_t i = 0; i < kRecord; ++i) ASSERT_EQ(int(r[i]), int(want[i])) << "byte " << i;
    // Only the timers write the bytes of the embedded record's TDD flag.
    EXPECT_EQ(Record(r.begin() + kConnFlag, r.begin() + kConnFlag + 4), Record(4, kSentinel));
    // Scrambling codes go to kIntraCodes, so the embedded record's own code list, at byte 25 +
    // 2052 = 2077, must stay untouched.
    EXPECT_EQ(Record(r.begin() + kNeighbours + 4 * kOwnIntraCodes,
                     r.begin() + kNeighbours + 4 * kOwnIntraCodes + 4),
              Record(4, kSentinel));
  }

  // A block that does not decode is not read; the others are.
  {
    Record base = Sentinel(), r = Sentinel();
    ASSERT_EQ(Fill(lib, Container({}), base), 1);
    ASSERT_EQ(Fill(lib, Container({{"sysInfoType3", "'00'H"}, {"sysInfoType11", "'00'H"}}), r), 1);
    Record want = base;
    // Only the cell identity differs from the base. The broken SysInfoType11 needs no correction
    // here, because the minimal one adds nothing to the record either.
    for (size_t i = 0; i < 4; ++i) want[kCellIdentity + i] = kSentinel;
    EXPECT_EQ(r, want);
    EXPECT_EQ(base[0], 1);  // the MIB was read
  }
  // A container that does not decode, or no octets: 1, the record untouched.
  Record r = Sentinel();
  const Bytes bad = Hex("ff");
  EXPECT_EQ(Fill(lib, bad, r), 1);
  EXPECT_EQ(Fill(lib, Bytes(), r), 1);
  EXPECT_EQ(r, untouched);
  // No record: nothing to write into, 0.
  const Bytes good = Container({});
  // Called directly because Fill always passes a record.
  EXPECT_EQ(lib.fn<RedirectionFn>("Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE")(
                good.data(), int(good.size()), nullptr),
            0);
}

// The container with every block through every export, cut and bit-flipped.
TEST(UmtsUtraRedirection, EveryExportOnTheContainer) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Uses the full container so that the lists, removed identities and timers are all present in
  // the bytes handed over.
  CheckFixture(lib, 60, Container(EveryBlock()));
}

}  // namespace
}  // namespace umtstest
