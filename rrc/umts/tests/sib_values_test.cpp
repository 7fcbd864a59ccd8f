// The SIB family exports through the library: transmit power with band,
// RACH, E-UTRA priorities and UE timers, over complete and segmented SIBs.
// Caller storage has exactly its documented size and is pre-filled with a
// sentinel (ASan sees a write past it; bytes a rule does not name keep it).

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "sib_fixture.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using TxFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, int*, int*, int);
using TxBandFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, int*, void*, int*,
                         int);
using RecordFn = int (*)(const unsigned char*, int, void*, int*, int);
using TimersFn = int (*)(int, const unsigned char*, int, char*, char*);

// Four bytes of kByte, so an int read by I32 from storage still holding its fill compares equal to
// kSentinel. The two must be changed together.
constexpr int kSentinel = 0x5A5A5A5A;
constexpr uint8_t kByte = 0x5A;
constexpr size_t kPowerCells = 64;
// Sizes in bytes. A RACH record is seven fields of a four-byte flag and a two-byte value (7 * 6 =
// 42), and the priorities are a four-byte count and eight entries of 164 (4 + 8 * 164 = 1316). The
// band is three four-byte integers, and the timers take one byte each.
constexpr size_t kRach = 42, kPriorities = 1316, kBand = 12, kConnected = 23, kIdle = 4;

// A SIB as value text of its type, with the bits it encodes to.
struct Sib {
  Bytes octets;
  // The encoding need not end on an octet boundary, so the octets alone do not tell where the SIB
  // stops. Segmenting and the length checks in the tests go by this number.
  size_t bits = 0;
};

// Builds the value text from the type's minimal value plus the given paths, then encodes it. A
// path ending in # sets the length of a list. A failed encoding is reported here but does not stop
// the test, so later failures may only follow from this one.
Sib MakeSib(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  asn1::EncodeResult e =
      asn1::encodeValueText(s, s.findType(type), Minimal(s, s.findType(type), paths));
  EXPECT_TRUE(e.ok) << type << ": " << e.error;
  return {e.bytes, e.bits};
}

// Takes at least one bit, as sib-Data-variable cannot be an empty bit string. A SIB that encodes
// to 0 bits is therefore sent as a single bit. The upper limit of 214 bits is left to the callers,
// which assert it.
std::string Variable(const Sib& sib) {
  return Bits(sib.octets, 0, std::max<size_t>(sib.bits, 1));
}

// The SIB in four messages: a first segment, two subsequent segments and a
// last segment of 222 bits each (the SIB padded with zeros).
std::vector<Bytes> FourSegments(const Sib& sib, const std::string& sibType) {
  // Four segments carry 888 bits. Anything beyond would be left out of the messages, and the
  // collected SIB would then differ from the one that was built.
  EXPECT_LE(sib.bits, 4u * 222) << "too long for four segments";
  const std::string t = "sib-Type " + sibType;
  return {
      Encode(Bch("firstSegment : { " + t + ", seg-Count 4, sib-Data-fixed " +
                 Bits(sib.octets, 0, 222) + " }")),
      Encode(Bch("subsequentSegment : { " + t + ", segmentIndex 1, sib-Data-fixed " +
                 Bits(sib.octets, 222, 222) + " }")),
      Encode(Bch("subsequentSegment : { " + t + ", segmentIndex 2, sib-Data-fixed " +
                 Bits(sib.octets, 444, 222) + " }")),
      Encode(Bch("lastSegment : { " + t + ", segmentIndex 3, sib-Data-fixed " +
                 Bits(sib.octets, 666, 222) + " }")),
  };
}

// Takes a vector of pairs and not a map, because the order of the SIBs in the message matters to
// the exports: where two SIBs give the same value, the later one wins. A type may also occur
// twice.
Bytes CompleteList(const std::vector<std::pair<std::string, Sib>>& sibs) {
  std::string list;
  for (const auto& [type, sib] : sibs)
    list += (list.empty() ? "" : ", ") +
            ("{ sib-Type " + type + ", sib-Data-variable " + Variable(sib) + " }");
  return Encode(Bch("completeSIB-List : { " + list + " }"));
}

// Puts a little-endian integer together byte by byte, since the records are packed and their
// fields may start at unaligned offsets such as 6 or 18. The bytes 08 07 00 00 give 1800.
int32_t I32(const std::vector<uint8_t>& r, size_t at) {
  return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
                 uint32_t(r[at + 3]) << 24);
}
// The 16-bit counterpart of I32. Negative values come back through the cast: the bytes FD FF make
// 0xFFFD, which is -3.
int16_t I16(const std::vector<uint8_t>& r, size_t at) {
  return int16_t(uint16_t(r[at] | r[at + 1] << 8));
}

// Path prefix of the second PRACH entry, as list indices count from 0. The values set under it are
// the ones expected where the last entry wins.
const std::string kFdd1 = "prach-SystemInformationList[1].modeSpecificInfo.fdd.";

// A SysInfoType5 of two fdd PRACH entries: powers 24 and 30, constant values
// -20 and -25; the second with its power offset and transmission parameters,
// the first with a power offset Pp-m in its TFCS.
Sib Sib5(const Paths& more = {}) {
  Paths p = {{"pich-PowerOffset", "-7"},
             {"modeSpecificInfo.fdd.aich-PowerOffset", "-4"},
             {"prach-SystemInformationList#", "2"},
             {"prach-SystemInformationList[0].modeSpecificInfo.fdd.primaryCPICH-TX-Power", "24"},
             {"prach-SystemInformationList[0].modeSpecificInfo.fdd.constantValue", "-20"},
             {"prach-SystemInformationList[0].rach-TFCS.normalTFCI-Signalling.complete.ctfcSize."
              "ctfc2Bit[0].powerOffsetInformation.powerOffsetPp-m",
              "6"},
             {kFdd1 + "primaryCPICH-TX-Power", "30"},
             {kFdd1 + "constantValue", "-25"},
             {kFdd1 + "prach-PowerOffset.powerRampStep", "3"},
             {kFdd1 + "prach-PowerOffset.preambleRetransMax", "20"},
             {kFdd1 + "rach-TransmissionParameters.mmax", "12"}};
  // Assigns by key, so a path in more replaces the default value of the same path, and a new path
  // is added to the set.
  for (const auto& [k, v] : more) p[k] = v;
  return MakeSib("SysInfoType5", p);
}

// A SysInfoType19 of three E-UTRA frequencies, the second with two excluded
// cells and a measurement bandwidth.
Sib Sib19() {
  const std::string l = "eutra-FrequencyAndPriorityInfoList";
  return MakeSib("SysInfoType19", {{l + "#", "3"},
                                   {l + "[0].earfcn", "100"},
                                   {l + "[0].priority", "4"},
                                   {l + "[0].qRxLevMinEUTRA", "-60"},
                                   {l + "[1].earfcn", "1800"},
                                   {l + "[1].measurementBandwidth", "mbw50"},
                                   {l + "[1].threshXhigh", "9"},
                                   {l + "[1].eutra-exclude-ListedCellList",
                                    "{ { physicalCellIdentity 7 }, { physicalCellIdentity 300 } }"},
                                   {l + "[1].eutraDetection", "TRUE"},
                                   {l + "[2].earfcn", "3000"},
                                   {l + "[2].threshXlow", "2"}});
}

const std::string kEcN0 =
    "measurementControlSysInfo.use-of-HCS.hcs-not-used.cellSelectQualityMeasure.cpich-Ec-N0."
    "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.newIntraFreqCellList";

// A SysInfoType11 of three new intra-frequency cells: fdd with code and
// power, tdd, fdd with a code only.
Sib Sib11(const std::string& list = kEcN0) {
  // The path of the cell list is a parameter because the same three cells can sit under different
  // choices of the SIB. The tests use this to compare cpich-Ec-N0, cpich-RSCP and the HCS branch
  // with equal cells.
  return MakeSib(
      "SysInfoType11",
      {{list + "#", "3"},
       {list + "[0].cellInfo.modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode", "17"},
       {list + "[0].cellInfo.modeSpecificInfo.fdd.primaryCPICH-TX-Power", "-8"},
       {list + "[1].cellInfo.modeSpecificInfo.tdd.readSFN-Indicator", "TRUE"},
       {list + "[2].cellInfo.modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode",
        "400"}});
}

// The transmit-power exports' storage, sentinel-filled.
struct Power {
  // count starts at 0 and not at the sentinel because the exports read it as well: they append
  // cells from that index on. The other fields are output only, so an untouched one can be told by
  // its fill.
  int tx = kSentinel, constant = kSentinel, count = 0, status = kSentinel;
  std::vector<int> codes = std::vector<int>(kPowerCells, kSentinel);
  std::vector<int> powers = std::vector<int>(kPowerCells, kSentinel);
  std::vector<uint8_t> band = std::vector<uint8_t>(kBand, kByte);

  // The fields are kept from call to call, which lets a test see what a later call overwrites or
  // appends. A test that asks whether one call wrote the status must set it back to the sentinel
  // first.
  int Call(UmtsLib& lib, const char* name, int channel, const Bytes& m, int key) {
    // An empty message goes in as a null pointer with length 0, so the result does not hang on
    // what data() gives for an empty vector.
    const unsigned char* d = m.empty() ? nullptr : m.data();
    // The two signatures differ by the band pointer ahead of the status. The name must select the
    // right function type, as a call through the wrong one would shift the last arguments.
    if (std::string(name).find("Band") != std::string::npos)
      return lib.fn<TxBandFn>(name)(channel, d, int(m.size()), &tx, &constant, &count, codes.data(),
                                    powers.data(), band.data(), &status, key);
    return lib.fn<TxFn>(name)(channel, d, int(m.size()), &tx, &constant, &count, codes.data(),
                              powers.data(), &status, key);
  }
};

// A record export's storage, sentinel-filled.
struct Rec {
  std::vector<uint8_t> bytes;
  int status = kSentinel;
  // The vector holds exactly n bytes, so a write one byte past the record leaves the allocation
  // and is seen by ASan.
  explicit Rec(size_t n) : bytes(n, kByte) {}
  int Call(UmtsLib& lib, const char* name, const Bytes& m, int key) {
    return lib.fn<RecordFn>(name)(m.empty() ? nullptr : m.data(), int(m.size()), bytes.data(),
                                  &status, key);
  }
};

// ---- collection through both exports

TEST(UmtsSibFamilies, FirstSegmentOfAnUntrackedSib) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes first = FourSegments(Sib5(), "systemInformationBlockType7")[0];
  Power p;
  EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, first, 31), 1);
  // The transmit-power export returns 1 and leaves the status alone for a SIB-Type it does not
  // use, whereas the RACH export below reports status 1 for the very same message. The meaning of
  // an untouched status thus depends on the export.
  EXPECT_EQ(p.status, kSentinel);
  Rec rach(kRach);
  EXPECT_EQ(rach.Call(lib, "Sigvane_WCDMA_GetRachData", first, 31), 1);
  EXPECT_EQ(rach.status, 1);
  EXPECT_EQ(rach.bytes, std::vector<uint8_t>(kRach, kByte));
}

TEST(UmtsSibFamilies, SegmentedSib5ThroughBothExports) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::vector<Bytes> parts = FourSegments(Sib5(), "systemInformationBlockType5");
  // RACH: the message export starts, the _SIB export starts again and
  // completes it with the values of the whole SIB.
  Rec message(kRach), collected(kRach);
  std::vector<int> messageStatus, collectedStatus;
  for (const Bytes& m : parts) {
    // Reset before each message, so that a status the export does not write is recorded as the
    // sentinel and not as the 1 of the first segment.
    message.status = kSentinel;
    EXPECT_EQ(message.Call(lib, "Sigvane_WCDMA_GetRachData", m, 32), 1);
    messageStatus.push_back(message.status);
    EXPECT_EQ(collected.Call(lib, "Sigvane_WCDMA_GetRachData_SIB", m, 32), 1);
    collectedStatus.push_back(collected.status);
  }
  // The message export writes a status for the first segment only. The later segments go into the
  // collection through the _SIB export, whose statuses read 1 for started, 2 for continuing and 3
  // for complete.
  EXPECT_EQ(messageStatus, (std::vector<int>{1, kSentinel, kSentinel, kSentinel}));
  EXPECT_EQ(collectedStatus, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(message.bytes, std::vector<uint8_t>(kRach, kByte));
  const std::vector<uint8_t>& r = collected.bytes;
  // Each field is a four-byte flag, 1 when present, followed by a two-byte value, with no padding
  // between them. The seven fields therefore start at 0, 6, 12, 18, 24, 30 and 36, and each value
  // lies 4 bytes behind its flag.
  EXPECT_EQ(I32(r, 0), 1);
  EXPECT_EQ(I16(r, 4), -25);  // the last entry's constant value
  EXPECT_EQ(I32(r, 6), 1);
  EXPECT_EQ(I16(r, 10), 3);
  EXPECT_EQ(I32(r, 12), 1);
  EXPECT_EQ(I16(r, 16), 20);
  EXPECT_EQ(I32(r, 18), 1);
  EXPECT_EQ(I16(r, 22), 12);
  EXPECT_EQ(I32(r, 24), 1);
  // This 6 was given to the first PRACH entry only, yet it is in the record after the second entry
  // was read. A later entry overwrites the values it carries and does not clear the others.
  EXPECT_EQ(I16(r, 28), 6);
  EXPECT_EQ(I32(r, 30), 1);
  EXPECT_EQ(I16(r, 34), -7);
  EXPECT_EQ(I32(r, 36), 1);
  EXPECT_EQ(I16(r, 40), -4);

  // A segment of the completed SIB: the collection is gone.
  EXPECT_EQ(collected.Call(lib, "Sigvane_WCDMA_GetRachData_SIB", parts[1], 32), 0);
  // Status 4 marks a segment that cannot be placed. It comes with the result 0, where the other
  // calls of this test return 1.
  EXPECT_EQ(collected.status, 4);

  // Transmit power over the same messages: the last fdd entry's values.
  Power p, q;
  for (const Bytes& m : parts) {
    EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, m, 33), 1);
    EXPECT_EQ(q.Call(lib, "Sigvane_GetTxPower_ContantValBand_SIB", 4, m, 33), 1);
  }
  // The message export sees single segments and never the whole SIB, so its power stays unwritten
  // even though it was given all four messages.
  EXPECT_EQ(p.tx, kSentinel);
  EXPECT_EQ(q.status, 3);
  // The first entry has 24 and the second 30. Both are fdd, so the second one's values are left at
  // the end.
  EXPECT_EQ(q.tx, 30);
  EXPECT_EQ(q.constant, -25);
  EXPECT_EQ(q.band, std::vector<uint8_t>(kBand, kByte));  // no band indicator
  // The _SIB export serves channel type 4 only.
  q.status = kSentinel;
  EXPECT_EQ(q.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 3, parts[0], 33), 1);
  EXPECT_EQ(q.status, kSentinel);
}

TEST(UmtsSibFamilies, LastAndCompleteAndFirst) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // A SysInfoType19 collected in segments ends in a message that also
  // carries a complete SysInfoType19 and the first segment of another one.
  const Sib collected = Sib19();
  const Sib complete =
      MakeSib("SysInfoType19", {{"eutra-FrequencyAndPriorityInfoList#", "1"},
                                {"eutra-FrequencyAndPriorityInfoList[0].earfcn", "555"}});
  // A SIB in a complete list travels as sib-Data-variable, which holds at most 214 bits. The same
  // limit applies to the short last segment below.
  ASSERT_LE(complete.bits, 214u);
  const std::string t = "sib-Type extensionType";
  // The first segment holds 222 bits; the last one the rest, at least one.
  const size_t rest = collected.bits > 222 ? collected.bits - 222 : 1;
  ASSERT_LE(rest, 214u);
  const Bytes first = Encode(Bch("firstSegment : { " + t + ", seg-Count 2, sib-Data-fixed " +
                                 Bits(collected.octets, 0, 222) + " }"));
  const Bytes end =
      Encode(Bch("lastAndCompleteAndFirst : { lastSegmentShort { " + t +
                 ", segmentIndex 1, sib-Data-variable " + Bits(collected.octets, 222, rest) +
                 " }, completeSIB-List { { " + t + ", sib-Data-variable " + Variable(complete) +
                 " } }, firstSegment { " + t + ", seg-Count 2, sib-Data-variable '0101'B } }"));
  // The _SIB export completes the collection and does not store the first
  // segment.
  Rec sib(kPriorities);
  EXPECT_EQ(sib.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB", first, 40), 1);
  EXPECT_EQ(sib.status, 1);
  EXPECT_EQ(sib.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB", end, 40), 1);
  EXPECT_EQ(sib.status, 3);
  // The 3 frequencies and the 100 belong to the collected SIB. The complete SIB in the same
  // message, with its single frequency 555, leaves no trace in this record.
  EXPECT_EQ(I32(sib.bytes, 0), 3);
  EXPECT_EQ(I32(sib.bytes, 4), 100);
  sib.status = kSentinel;
  EXPECT_EQ(sib.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB", Bytes{0x00, 0x00}, 40), 1);
  EXPECT_EQ(sib.status, kSentinel);  // inactive: no collection goes on
  // The message export takes the listed SIB, then stores the first segment.
  Rec message(kPriorities);
  // Key 41 has not been used before, so no collection is open for the last segment in this
  // message. The record is filled from the listed SIB alone, and the status 1 comes from the first
  // segment at the end of the message.
  EXPECT_EQ(message.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo", end, 41), 1);
  EXPECT_EQ(message.status, 1);
  EXPECT_EQ(I32(message.bytes, 0), 1);
  EXPECT_EQ(I32(message.bytes, 4), 555);
}

// ---- transmit power

TEST(UmtsTxPower, CompleteSibsListsAndBands) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // A SysInfoType5 without constant values, its band an extension indicator
  // without the second indicator; a SysInfoType6 with bandXIX behind it.
  const Sib sib5 =
      MakeSib("SysInfoType5",
              {{"prach-SystemInformationList[0].modeSpecificInfo.fdd.primaryCPICH-TX-Power", "24"},
               {"v4b0NonCriticalExtensions.sysInfoType5-v4b0ext.frequencyBandIndicator",
                "extension-indicator"}});
  // The first indicator only says that the band is given elsewhere. The second one lies two
  // extension levels further in, so the encoding has to carry the whole chain down to v650.
  const Sib sib6 =
      MakeSib("SysInfoType6",
              {{"prach-SystemInformationList[0].modeSpecificInfo.fdd.primaryCPICH-TX-Power", "33"},
               {"v4b0NonCriticalExtensions.sysInfoType6-v4b0ext.frequencyBandIndicator",
                "extension-indicator"},
               {"v4b0NonCriticalExtensions.v590NonCriticalExtensions.v650nonCriticalExtensions."
                "sysInfoType6-v650ext.frequencyBandIndicator2",
                "bandXIX"}});
  ASSERT_LE(sib5.bits, 214u);
  ASSERT_LE(sib6.bits, 214u);
  Power p;
  // Any value other than 0 will do here. It lets the check below tell an absent constant value,
  // written as 0, from one that was not written.
  p.constant = 99;
  const Bytes list5 = CompleteList({{"systemInformationBlockType5", sib5}});
  EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, list5, 50), 1);
  EXPECT_EQ(p.tx, 24);
  EXPECT_EQ(p.constant, 0);  // absent: written as 0
  // The band is three integers: a flag for the first indicator at 0, a flag for the second at 4,
  // and the band value at 8. With an extension indicator and no second indicator the flags are 1
  // and 0 and the value is -1.
  EXPECT_EQ(I32(p.band, 0), 1);
  EXPECT_EQ(I32(p.band, 4), 0);
  EXPECT_EQ(I32(p.band, 8), -1);
  // In a list a SysInfoType6 gives its power too; SIB-Type 30 reads as 5.
  const Bytes list6 = CompleteList(
      {{"systemInformationBlockType6", sib6}, {"systemInformationBlockType5bis", sib5}});
  EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, list6, 50), 1);
  // The SysInfoType6 comes first with 33 and the SysInfoType5 second with 24. The band follows the
  // same order, so the value of bandXIX does not stay either.
  EXPECT_EQ(p.tx, 24);  // the last SIB of the call wins
  EXPECT_EQ(I32(p.band, 8), -1);
  const Bytes only6 = CompleteList({{"systemInformationBlockType6", sib6}});
  EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, only6, 50), 1);
  EXPECT_EQ(p.tx, 33);
  EXPECT_EQ(I32(p.band, 4), 1);
  // bandXIX is reported as 11, so this field is a code of the export and not the band's own
  // number.
  EXPECT_EQ(I32(p.band, 8), 11);
  // A completeSIB of SIB-Type 6: the band variant takes only the band, the
  // plain export nothing.
  const Bytes complete6 =
      Encode(Bch("completeSIB : { sib-Type systemInformationBlockType6, "
                 "sib-Data-fixed " +
                 Bits(sib6.octets, 0, 226) + " }"));
  Power q;
  // The SIB has at most 214 bits and is filled up with zeros to the 226 bits of a completeSIB. The
  // extensions still decode, as the band below shows.
  EXPECT_EQ(q.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, complete6, 51), 1);
  EXPECT_EQ(q.tx, kSentinel);
  EXPECT_EQ(I32(q.band, 8), 11);
  Power r;
  EXPECT_EQ(r.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, complete6, 51), 1);
  EXPECT_EQ(r.tx, kSentinel);
  EXPECT_EQ(r.band, std::vector<uint8_t>(kBand, kByte));
  // Other channel types decode nothing.
  EXPECT_EQ(r.Call(lib, "Sigvane_GetTxPower_ContantVal", 2, list5, 51), 1);
  EXPECT_EQ(r.tx, kSentinel);
}

TEST(UmtsTxPower, IntraFrequencyCells) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // A SysInfoType11 too long for one message, collected: fdd cells only,
  // appended at the caller's count over two calls.
  const std::vector<Bytes> parts = FourSegments(Sib11(), "systemInformationBlockType11");
  Power p;
  // The second round runs the same four messages with the same Power, so its two cells must land
  // behind the first two and not on top of them.
  for (int round = 0; round < 2; ++round)
    for (const Bytes& m : parts) {
      p.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, m, 60);
      EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 4, m, 60), 1);
    }
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.count, 4);
  // Codes 17 and 400 are the two fdd cells; the tdd cell between them takes no slot. The fifth
  // element is compared as well, to show that nothing was written at or behind the count.
  EXPECT_EQ((std::vector<int>(p.codes.begin(), p.codes.begin() + 5)),
            (std::vector<int>{17, 400, 17, 400, kSentinel}));
  // The second fdd cell has a code but no power. Its power slot is skipped and keeps the fill, so
  // that codes and powers stay aligned by index.
  EXPECT_EQ((std::vector<int>(p.powers.begin(), p.powers.begin() + 4)),
            (std::vector<int>{-8, kSentinel, -8, kSentinel}));
  EXPECT_EQ(p.tx, kSentinel);
  // With HCS: no cells.
  const std::string hcs =
      "measurementControlSysInfo.use-of-HCS.hcs-used.cellSelectQualityMeasure.cpich-Ec-N0."
      "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.newIntraFreqCellList";
  Power h;
  for (const Bytes& m : FourSegments(Sib11(hcs), "systemInformationBlockType11")) {
    h.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, m, 61);
    h.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 4, m, 61);
  }
  // Status 3 shows that the SIB was collected in full. The count of 0 below is therefore due to
  // its content and not to a lost segment.
  EXPECT_EQ(h.status, 3);
  EXPECT_EQ(h.count, 0);
  // cpich-RSCP lists alike; without the cell list, no cells.
  const std::string rscp =
      "measurementControlSysInfo.use-of-HCS.hcs-not-used.cellSelectQualityMeasure.cpich-RSCP."
      "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.newIntraFreqCellList";
  Power r;
  for (const Bytes& m : FourSegments(Sib11(rscp), "systemInformationBlockType11")) {
    r.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, m, 63);
    r.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 4, m, 63);
  }
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.codes[1], 400);
  // Only the measurement identity is set, which brings in the intra-frequency part of the SIB
  // without a cell list.
  const Sib bare = MakeSib(
      "SysInfoType11",
      {{"measurementControlSysInfo.use-of-HCS.hcs-not-used.cellSelectQualityMeasure.cpich-RSCP."
        "intraFreqMeasurementSysInfo.intraFreqMeasurementID",
        "3"}});
  Power none;
  for (const Bytes& m : FourSegments(bare, "systemInformationBlockType11")) {
    none.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, m, 64);
    none.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 4, m, 64);
  }
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.count, 0);
  // A count at the documented capacity stops there.
  Power full;
  // One free slot is left for two fdd cells. The cell with code 17 takes index 63 and the count
  // becomes 64; the cell with code 400 is then not stored.
  full.count = int(kPowerCells) - 1;
  for (const Bytes& m : parts) {
    full.Call(lib, "Sigvane_GetTxPower_ContantVal", 4, m, 62);
    full.Call(lib, "Sigvane_GetTxPower_ContantVal_SIB", 4, m, 62);
  }
  EXPECT_EQ(full.count, int(kPowerCells));
  EXPECT_EQ(full.codes[kPowerCells - 1], 17);
}

TEST(UmtsTxPower, MeasurementControlsOnChannel3) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string cells = ".intraFrequencyMeasurement.intraFreqCellInfoList.newIntraFreqCellList";
  const std::string r3 = "message.measurementControl.r3.measurementControl-r3.measurementCommand";
  const std::string r4 =
      "message.measurementControl.later-than-r3.criticalExtensions.r4.measurementControl-r4."
      "measurementCommand";
  const std::string r6 =
      "message.measurementControl.later-than-r3.criticalExtensions.later-than-r4."
      "criticalExtensions.r6.measurementControl-r6.measurementCommand";
  const asn1::Schema& s = asn1::umts::schema();
  // Builds a message with two cells under the given list path, the first with a power and no code,
  // the second with a code and no power. Each array thus gets one value and one gap.
  auto control = [&](const std::string& list) {
    return Encode("value DL-DCCH-Message ::= " +
                  Minimal(s, s.findType("DL-DCCH-Message"),
                          {{list + "#", "2"},
                           {list + "[0].cellInfo.modeSpecificInfo.fdd.primaryCPICH-TX-Power", "5"},
                           {list + "[1].cellInfo.modeSpecificInfo.fdd.primaryCPICH-Info."
                                   "primaryScramblingCode",
                            "9"}}));
  };
  struct Case {
    std::string list;
    int count;
  };
  // Setup and modify are read alike in the r3 and r4 forms. The r6 form holds the same cells but
  // yields none, so its row expects a count of 0.
  const Case cases[] = {{r3 + ".setup" + cells, 2},
                        {r3 + ".modify.measurementType" + cells, 2},
                        {r4 + ".setup" + cells, 2},
                        {r4 + ".modify.measurementType" + cells, 2},
                        {r6 + ".setup" + cells, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Bytes m = control(c.list);
    Power p;
    EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 3, m, 70), 1);
    EXPECT_EQ(p.count, c.count);
    if (c.count) {
      EXPECT_EQ(p.powers[0], 5);
      // Cell 0 has no scrambling code. It still takes a slot, and the code is left as the caller
      // had it.
      EXPECT_EQ(p.codes[0], kSentinel);
      EXPECT_EQ(p.codes[1], 9);
    }
    // A measurement control only adds cells. Transmit power, status and band are not written on
    // channel type 3, even by the band variant.
    EXPECT_EQ(p.tx, kSentinel);
    EXPECT_EQ(p.status, kSentinel);
    EXPECT_EQ(p.band, std::vector<uint8_t>(kBand, kByte));
  }
}

// ---- RACH and priorities

TEST(UmtsRach, TddEntryAndLastEntryWins) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // A single tdd PRACH entry: only the SIB's own offsets.
  const Sib tdd =
      MakeSib("SysInfoType5", {{"pich-PowerOffset", "2"},
                               {"modeSpecificInfo.fdd.aich-PowerOffset", "-3"},
                               {"prach-SystemInformationList[0].modeSpecificInfo.tdd", "NULL"}});
  ASSERT_LE(tdd.bits, 214u);
  Rec r(kRach);
  EXPECT_EQ(r.Call(lib, "Sigvane_WCDMA_GetRachData",
                   CompleteList({{"systemInformationBlockType5", tdd}}), 80),
            1);
  std::vector<uint8_t> expected(kRach, kByte);
  // The last two fields of the record, from offset 30 to its end at 42: flag 1 with value 2, then
  // flag 1 with value -3 as FD FF. The five fields before them come from fdd entries and keep the
  // fill.
  const uint8_t pich[] = {1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0xFD, 0xFF};
  std::copy(std::begin(pich), std::end(pich), expected.begin() + 30);
  EXPECT_EQ(r.bytes, expected);
  // The SIB arrived complete, so no collection was involved and the status is not written.
  EXPECT_EQ(r.status, kSentinel);
}

TEST(UmtsPriority, ThreeFrequenciesTheSecondWithExcludedCells) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  Rec r(kPriorities);
  for (const Bytes& m : FourSegments(Sib19(), "extensionType")) {
    r.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo", m, 90);
    EXPECT_EQ(r.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB", m, 90), 1);
  }
  EXPECT_EQ(r.status, 3);
  const std::vector<uint8_t>& b = r.bytes;
  EXPECT_EQ(I32(b, 0), 3);
  // Entries of 164 bytes follow the four-byte count. The first excluded cell of the second entry,
  // entry(1, 32), is thus read at 4 + 164 + 32 = 200.
  auto entry = [&](int n, size_t field) { return I32(b, 4 + 164 * size_t(n) + field); };
  EXPECT_EQ(entry(0, 0), 100);
  EXPECT_EQ(entry(0, 4), kSentinel);  // no bandwidth
  EXPECT_EQ(entry(0, 12), 4);
  EXPECT_EQ(entry(0, 16), -60);
  EXPECT_EQ(entry(0, 28), kSentinel);  // no excluded cells
  EXPECT_EQ(entry(0, 160), 0);
  EXPECT_EQ(entry(1, 0), 1800);
  // The bandwidth is a flag at 4 and a value at 8, where mbw50 is reported as 3. In the first
  // entry the flag is not even cleared to 0, so a caller that wants to test it has to initialise
  // the storage.
  EXPECT_EQ(entry(1, 4), 1);
  EXPECT_EQ(entry(1, 8), 3);
  EXPECT_EQ(entry(1, 20), 9);
  EXPECT_EQ(entry(1, 28), 2);
  EXPECT_EQ(entry(1, 32), 7);
  EXPECT_EQ(entry(1, 36), 300);
  EXPECT_EQ(entry(1, 40), kSentinel);
  // The detection flag at 160 is written for both values: 0 in the first entry, 1 here. The
  // excluded cell count at 28 is written only when there is a list.
  EXPECT_EQ(entry(1, 160), 1);
  EXPECT_EQ(entry(2, 0), 3000);
  EXPECT_EQ(entry(2, 24), 2);
  EXPECT_EQ(entry(2, 28), kSentinel);
  // Three entries end at 4 + 492 = 496. The remaining 820 bytes, room for five more entries, must
  // be left as they were.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4 + 164 * 3, b.end()),
            std::vector<uint8_t>(kPriorities - 4 - 164 * 3, kByte));
}

// ---- timers

TEST(UmtsTimers, SibsAndMobilityInformation) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto timers = lib.fn<TimersFn>("Sigvane_GetUETimersAndConstants");
  std::vector<char> connected(kConnected, char(kByte)), idle(kIdle, char(kByte));
  auto call = [&](int channel, const Bytes& m) {
    return timers(channel, m.data(), int(m.size()), connected.data(), idle.data());
  };
  // This SIB holds none of the timers the export looks for. It stands first in the list, so the
  // export has to go on past it to reach the SysInfoType13.
  const Sib sib3 = MakeSib("SysInfoType3", {});
  const Sib sib13 = MakeSib("SysInfoType13", {{"ue-IdleTimersAndConstants.t-300", "ms1000"},
                                              {"ue-IdleTimersAndConstants.n-300", "6"},
                                              {"ue-IdleTimersAndConstants.t-312", "9"},
                                              {"ue-IdleTimersAndConstants.n-312", "s200"}});
  ASSERT_LE(sib3.bits, 214u);
  ASSERT_LE(sib13.bits, 214u);
  const Bytes list = CompleteList(
      {{"systemInformationBlockType3", sib3}, {"systemInformationBlockType13", sib13}});
  EXPECT_EQ(call(0, list), 0);
  EXPECT_EQ(idle, std::vector<char>(kIdle, char(kByte)));
  EXPECT_EQ(call(4, list), 1);
  // Enumerated timers are given by their position and integers as they are: ms1000 becomes 5, 6
  // and 9 stay, and s200 becomes 3.
  EXPECT_EQ(idle, (std::vector<char>{5, 6, 9, 3}));
  EXPECT_EQ(connected, std::vector<char>(kConnected, char(kByte)));

  // SysInfoType1: the connected timers that are present and t-323.
  const Sib sib1 = MakeSib(
      "SysInfoType1", {{"ue-ConnTimersAndConstants.t-302", "ms600"},
                       {"ue-ConnTimersAndConstants.n-315", "s50"},
                       {"v3a0NonCriticalExtensions.v860NonCriticalExtentions.sysInfoType1-v860ext."
                        "ue-ConnTimersAndConstants.t-323",
                        "s20"}});
  ASSERT_LE(sib1.bits, 214u);
  EXPECT_EQ(call(4, CompleteList({{"systemInformationBlockType1", sib1}})), 1);
  std::vector<char> expected(kConnected, char(kByte));
  // Each timer has a fixed byte: t-302 at 2, n-315 at 19 and t-323 at 22. An absent timer leaves
  // its byte alone and does not move the others.
  expected[2] = 3;
  expected[19] = 1;
  expected[22] = 3;
  EXPECT_EQ(connected, expected);
  // No SysInfoType1 or 13 among the complete SIBs: 0.
  EXPECT_EQ(call(4, CompleteList({{"systemInformationBlockType3", sib3}})), 0);

  // A UTRAN mobility information: r3 with its timers, r7 with only t-323.
  const asn1::Schema& s = asn1::umts::schema();
  auto dcch = [&](const Paths& p) {
    return Encode("value DL-DCCH-Message ::= " + Minimal(s, s.findType("DL-DCCH-Message"), p));
  };
  // The SysInfoType1 check has written into this buffer. Without the refill its bytes would be
  // mistaken for output of the mobility messages.
  std::fill(connected.begin(), connected.end(), char(kByte));
  const std::string r3 = "message.utranMobilityInformation.r3.utranMobilityInformation-r3.";
  EXPECT_EQ(call(3, dcch({{r3 + "ue-ConnTimersAndConstants.t-317", "infinity2"}})), 1);
  expected.assign(kConnected, char(kByte));
  expected[21] = 2;
  EXPECT_EQ(connected, expected);
  // The presence of the timer group decides the result: an empty group gives 1, a message without
  // the group gives 0. Neither call may change a byte, which the next comparison of the buffer
  // covers too.
  EXPECT_EQ(call(3, dcch({{r3 + "ue-ConnTimersAndConstants", "{ }"}})), 1);
  EXPECT_EQ(call(3, dcch({{r3 + "rrc-TransactionIdentifier", "1"}})), 0);
  const std::string r7 =
      "message.utranMobilityInformation.later-than-r3.criticalExtensions.criticalExtensions.r7.";
  EXPECT_EQ(call(3, dcch({{r7 + "v860NonCriticalExtensions.utranMobilityInformation-v860ext."
                                "ue-ConnTimersAndConstants.t-323",
                           "s120"}})),
            1);
  // The expected bytes are not reset, so the 2 of t-317 from the r3 message must still be there
  // beside the new 7 for s120.
  expected[22] = 7;
  EXPECT_EQ(connected, expected);
  EXPECT_EQ(
      call(3,
           dcch({{r7 + "utranMobilityInformation-r7.ue-ConnTimersAndConstants.t-301", "ms400"}})),
      0);
  // In the r7 form the export reads t-323 from the extension only. The t-301 in the message body
  // gives result 0 and leaves the buffer as it was.
  EXPECT_EQ(connected, expected);
}

// ---- every export over cut, flipped and shuffled messages

// The messages of these tests: SIB segments of three families, complete SIB
// lists, and DL-DCCH messages.
std::vector<Bytes> SegmentMessages() {
  std::vector<Bytes> all;
  for (const Bytes& m : FourSegments(Sib5(), "systemInformationBlockType5")) all.push_back(m);
  for (const Bytes& m : FourSegments(Sib19(), "extensionType")) all.push_back(m);
  for (const Bytes& m : FourSegments(Sib11(), "systemInformationBlockType11")) all.push_back(m);
  return all;
}

TEST(UmtsSibFamilies, ShuffledSegmentSequences) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  std::vector<Bytes> messages = SegmentMessages();
  // The fixed seed makes each run with the same standard library see the same orders, so a failing
  // round can be repeated.
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    std::shuffle(messages.begin(), messages.end(), rng);
    // The caller's storage is new in each round, but the library is not. Collections left open by
    // one round go on into the next under the same keys, which adds sequences that a single
    // shuffle would not give.
    Power p;
    Rec rach(kRach), prio(kPriorities);
    for (const Bytes& m : messages) {
      // A break is the only 0, and always comes with status 4.
      auto check = [](int result, int status) {
        if (result == 0) {
          EXPECT_EQ(status, 4);
        } else {
          EXPECT_EQ(result, 1);
        }
      };
      EXPECT_EQ(p.Call(lib, "Sigvane_GetTxPower_ContantValBand", 4, m, 100), 1);
      // Set back after the message export, so that a status 4 seen by the check can only come from
      // the _SIB call that follows.
      p.status = kSentinel;
      int result = p.Call(lib, "Sigvane_GetTxPower_ContantValBand_SIB", 4, m, 100);
      check(result, p.status);
      EXPECT_EQ(rach.Call(lib, "Sigvane_WCDMA_GetRachData", m, 101), 1);
      rach.status = kSentinel;
      result = rach.Call(lib, "Sigvane_WCDMA_GetRachData_SIB", m, 101);
      check(result, rach.status);
      EXPECT_EQ(prio.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo", m, 102), 1);
      prio.status = kSentinel;
      result = prio.Call(lib, "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB", m, 102);
      check(result, prio.status);
      ASSERT_LE(p.count, int(kPowerCells));
    }
    // The sentinel means that no SysInfoType19 was read in this round, and it counts as 0.
    // Otherwise the count may not pass 8, the number of entries the record has room for.
    EXPECT_LE(I32(prio.bytes, 0) == kSentinel ? 0 : I32(prio.bytes, 0), 8);
  }
}

TEST(UmtsSibFamilies, EveryExportOnCutAndFlippedFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::vector<Bytes> parts = FourSegments(Sib5(), "systemInformationBlockType5");
  // The first and last segments take different paths, one starting a collection and the other
  // ending one. The list below adds a message that is decoded without any collection.
  CheckFixture(lib, 4, parts[0]);
  CheckFixture(lib, 4, parts[3]);
  CheckFixture(
      lib, 4,
      CompleteList({{"systemInformationBlockType13",
                     MakeSib("SysInfoType13", {{"ue-IdleTimersAndConstants.t-300", "ms1000"}})}}));
}

}  // namespace

// The SIB family exports over one message, storage at its documented size.
void SibFamilyExports(UmtsLib& lib, int channel, const Bytes& b) {
  // One Power serves all twelve calls, so the count carries over and cells pile up from call to
  // call. The limit on the count has to hold for the sum and not just for one message.
  Power p;
  for (int ch : {channel, 3, 4}) {
    for (const char* name :
         {"Sigvane_GetTxPower_ContantVal", "Sigvane_GetTxPower_ContantVal_SIB",
          "Sigvane_GetTxPower_ContantValBand", "Sigvane_GetTxPower_ContantValBand_SIB"}) {
      // All calls share key 9, and each plain export runs ahead of its _SIB variant. A first
      // segment can therefore open a collection that the next calls find. On arbitrary input only
      // the result range is checked, as 0 is a valid answer.
      const int result = p.Call(lib, name, ch, b, 9);
      EXPECT_TRUE(result == 0 || result == 1);
      ASSERT_LE(p.count, int(kPowerCells));
    }
  }
  for (const char* name : {"Sigvane_WCDMA_GetRachData", "Sigvane_WCDMA_GetRachData_SIB"}) {
    Rec r(kRach);
    // The result is not looked at: what matters here is that the call stays within the 42 bytes.
    r.Call(lib, name, b, 9);
  }
  for (const char* name :
       {"Sigvane_Get_BCCH_BCH_PriorityInfo", "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB"}) {
    Rec r(kPriorities);
    r.Call(lib, name, b, 9);
    const int32_t count = I32(r.bytes, 0);
    EXPECT_TRUE(count == kSentinel || (count >= 0 && count <= 8));
  }
  // Zero-filled and not set to the sentinel, as no content is compared. The exact sizes are enough
  // for ASan to see a write past the end.
  std::vector<char> connected(kConnected), idle(kIdle);
  for (int ch : {channel, 3, 4})
    lib.fn<TimersFn>("Sigvane_GetUETimersAndConstants")(
        ch, b.empty() ? nullptr : b.data(), int(b.size()), connected.data(), idle.data());
}

}  // namespace umtstest
