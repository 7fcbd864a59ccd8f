// The MIB, SIB1 and block-type exports over exact-size records filled with a
// sentinel: the bytes an element does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// Exact sizes of the packed records, so a run of written bytes can be checked up to the last byte.
constexpr size_t kMibSize = 21;
constexpr size_t kSib1Size = 105;

using RecordFn = int (*)(int, const unsigned char*, int, void*);

// The export run twice, over records filled with 0xA5 and 0x5A; a byte is
// written when it differs from its fill in either run.
struct Filled {
  std::vector<uint8_t> a, b;
  int result = -1;
  // An empty message is passed as a null pointer with length 0.
  Filled(RecordFn fn, int channel, const Bytes& m, size_t size) : a(size, 0xA5), b(size, 0x5A) {
    const int ra = fn(channel, m.empty() ? nullptr : m.data(), int(m.size()), a.data());
    const int rb = fn(channel, m.empty() ? nullptr : m.data(), int(m.size()), b.data());
    // Two runs that disagree yield -999, which no test expects, so the comparison of the result
    // fails.
    result = ra == rb ? ra : -999;
  }
  // One fill would not be enough: a stored 0xA5 looks untouched in the first record but differs
  // from 0x5A in the second.
  bool written(size_t i) const { return a[i] != 0xA5 || b[i] != 0x5A; }
  // The written bytes as "offset+count" runs.
  std::string Runs() const {
    // Neighbouring fields merge into one run: bytes 0 to 2 and 13 to 14 read "0+3 13+2".
    std::string out;
    for (size_t i = 0; i < a.size();) {
      if (!written(i)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < a.size() && written(j)) ++j;
      out += (out.empty() ? "" : " ") + std::to_string(i) + "+" + std::to_string(j - i);
      i = j;
    }
    return out;
  }
  int64_t At(size_t offset, size_t width, bool isSigned = false) const {
    // Reads from the first record, low byte first. With isSigned the top bit of the field is
    // spread upwards, so the single byte 0xC4 becomes -60. The width test keeps the shift below 64
    // bits.
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t(a[offset + i]) << (8 * i);
    if (isSigned && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
    return int64_t(v);
  }
};

// Looks each export up by name in the library under test, which every test loads for itself.
class LteBroadcast : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  RecordFn Mib() { return lib_.fn<RecordFn>("Sigvane_GetMIBData"); }
  RecordFn Sib1() { return lib_.fn<RecordFn>("Sigvane_GetSIB1Data"); }
  int SibType(int channel, const Bytes& m, short* mask) {
    return lib_.fn<decltype(&Sigvane_GetSIBType)>("Sigvane_GetSIBType")(
        channel, m.empty() ? nullptr : m.data(), int(m.size()), mask);
  }
  LteLib lib_;
};

// A SIB1 with two PLMNs, the second without an MCC, and all the optional fields the record stores.
// Sib1StoresSixPlmns cuts the PLMN list out by searching for text in this string, so its spacing
// matters.
const char* const kSib1Body =
    "{ cellAccessRelatedInfo { plmn-IdentityList { { plmn-Identity { mcc { 4, 5, 0 }, mnc { 0, 5 "
    "} }, cellReservedForOperatorUse notReserved }, { plmn-Identity { mnc { 0, 8 } }, "
    "cellReservedForOperatorUse reserved } }, trackingAreaCode '0001001000110100'B, cellIdentity "
    "'0001001000110100010101100111'B, cellBarred barred, intraFreqReselection notAllowed, "
    "csg-Indication TRUE, csg-Identity '000000000000000000110101011'B }, cellSelectionInfo { "
    "q-RxLevMin -60, q-RxLevMinOffset 2 }, p-Max -10, freqBandIndicator 38, schedulingInfoList { { "
    "si-Periodicity rf8, sib-MappingInfo { } } }, tdd-Config { subframeAssignment sa2, "
    "specialSubframePatterns ssp7 }, si-WindowLength ms20, systemInfoValueTag 31 }";

const std::string kSib3 =
    "sib3 : { cellReselectionInfoCommon { q-Hyst dB4 }, cellReselectionServingFreqInfo { "
    "threshServingLow 2, cellReselectionPriority 5 }, intraFreqCellReselectionInfo { q-RxLevMin "
    "-60, presenceAntennaPort1 FALSE, neighCellConfig '01'B, t-ReselectionEUTRA 1 } }";

// The bits of 69 68 00 split into 011 for the bandwidth, 0 for the duration, 10 for the resource
// and 01011010 = 90 for the frame number.
TEST_F(LteBroadcast, MibFillsTheWholeRecord) {
  Filled f(Mib(), 4, Hex("696800"), kMibSize);
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.Runs(), "0+21");
  EXPECT_EQ(f.At(0, 4), 1);
  EXPECT_EQ(f.At(4, 1), 3);   // n50
  EXPECT_EQ(f.At(9, 1), 0);   // normal
  EXPECT_EQ(f.At(14, 1), 2);  // one
  EXPECT_EQ(f.At(15, 4), 1);
  // 90 is 0x5A, the fill of the second record, so byte 19 shows as written through the first
  // record alone.
  EXPECT_EQ(f.At(19, 2), 90);
}

// Result 1 does not mean that the record was filled: a channel the export does not handle also
// answers 1, while a missing or cut message answers 0. In none of these cases is a byte written.
TEST_F(LteBroadcast, ResultsByChannelAndDecode) {
  struct Case {
    RecordFn fn;
    int channel;
    Bytes message;
    int result;
  };
  const Bytes sib1 = Fixture("sib1");
  const Case cases[] = {
      {Mib(), 5, Hex("696800"), 1},  // another channel type: nothing decoded
      {Mib(), 4, {}, 0},
      {Mib(), 4, Hex("69"), 0},
      {Sib1(), 4, sib1, 1},
      {Sib1(), 5, Bytes(sib1.begin(), sib1.begin() + 3), 0},
      {Sib1(), 11, sib1, 0},  // a whole message is no bare block
  };
  for (const Case& c : cases) {
    // The record must have the size that belongs to the export. Both lookups of one name give the
    // same address, so the pointers can be compared.
    Filled f(c.fn, c.channel, c.message, c.fn == Mib() ? kMibSize : kSib1Size);
    EXPECT_EQ(f.result, c.result) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(f.Runs(), "") << c.channel << " " << HexText(c.message);
  }
  // A BCCH-DL-SCH message that is no SIB1 decodes and writes nothing.
  Filled other(Sib1(), 5, Encode(SystemInformation(kSib3)), kSib1Size);
  EXPECT_EQ(other.result, 1);
  EXPECT_EQ(other.Runs(), "");
}

TEST_F(LteBroadcast, Sib1WithoutOptionalFields) {
  Filled f(Sib1(), 5, Fixture("sib1"), kSib1Size);
  EXPECT_EQ(f.result, 1);
  // Only the first PLMN entry; no q-RxLevMinOffset, p-Max, tdd-Config or
  // csg-Identity.
  EXPECT_EQ(f.Runs(), "0+3 13+2 25+1 31+29 65+5 80+5 95+10");
  EXPECT_EQ(f.At(0, 1), 1);
  // The digits 4, 5, 0 are stored as one number.
  EXPECT_EQ(f.At(1, 2), 450);
  EXPECT_EQ(f.At(13, 2), 5);
  EXPECT_EQ(f.At(25, 1), 1);
  EXPECT_EQ(f.At(35, 2), 1);
  EXPECT_EQ(f.At(41, 4), 0x1234567);
  EXPECT_EQ(f.At(49, 1), 1);
  EXPECT_EQ(f.At(59, 1), 0);
  EXPECT_EQ(f.At(69, 1, true), -60);
  EXPECT_EQ(f.At(84, 1), 3);
  EXPECT_EQ(f.At(99, 1), 3);
  EXPECT_EQ(f.At(104, 1), 0);
}

// Shows where the optional fields go: bytes 60 to 64, 70 to 79 and 85 to 94 were gaps in the test
// above and now close into one run from 31 to the end at 104.
TEST_F(LteBroadcast, Sib1TwoPlmnsAndEveryOptionalField) {
  Filled f(Sib1(), 5, Fixture("sib1_two_plmns"), kSib1Size);
  EXPECT_EQ(f.result, 1);
  // The second PLMN has no MCC: its MCC slot keeps the caller's bytes.
  EXPECT_EQ(f.Runs(), "0+3 13+4 25+2 31+74");
  EXPECT_EQ(f.At(0, 1), 2);
  EXPECT_EQ(f.At(1, 2), 450);
  EXPECT_EQ(f.At(13, 2), 5);
  EXPECT_EQ(f.At(15, 2), 8);
  EXPECT_EQ(f.At(25, 1), 1);
  // The flag holds the enumeration's index: reserved is 0 and notReserved is 1.
  EXPECT_EQ(f.At(26, 1), 0);
  EXPECT_EQ(f.At(35, 2), 0x1234);
  EXPECT_EQ(f.At(49, 1), 0);
  EXPECT_EQ(f.At(54, 1), 1);
  EXPECT_EQ(f.At(59, 1), 1);
  EXPECT_EQ(f.At(64, 1), 0xAB);  // the identity's last eight bits
  EXPECT_EQ(f.At(74, 1), 2);
  EXPECT_EQ(f.At(79, 1, true), -10);
  EXPECT_EQ(f.At(84, 1), 38);
  EXPECT_EQ(f.At(89, 1), 2);
  EXPECT_EQ(f.At(94, 1), 7);
  // An index again, not a time: ms20 is the sixth value, hence 5.
  EXPECT_EQ(f.At(99, 1), 5);
  EXPECT_EQ(f.At(104, 1), 31);
}

// Channel 11 takes a SIB1 without the message around it. Both fills are compared in full, so the
// bytes left untouched must agree as well.
TEST_F(LteBroadcast, BareSib1FillsTheSameRecord) {
  Filled whole(Sib1(), 5, Fixture("sib1_two_plmns"), kSib1Size);
  Filled bare(Sib1(), 11, Encode(std::string("value SystemInformationBlockType1 ::= ") + kSib1Body),
              kSib1Size);
  EXPECT_EQ(bare.result, 1);
  EXPECT_EQ(bare.a, whole.a);
  EXPECT_EQ(bare.b, whole.b);
}

// Fills the last slot of each group, at 1 + 2 * 5 = 11, 13 + 2 * 5 = 23 and 25 + 5 = 30.
TEST_F(LteBroadcast, Sib1StoresSixPlmns) {
  std::string plmns;
  for (int i = 0; i < 6; ++i)
    plmns += std::string(i ? ", " : "") + "{ plmn-Identity { mcc { 0, 0, " + std::to_string(i) +
             " }, mnc { 0, 1 } }, cellReservedForOperatorUse notReserved }";
  std::string body = kSib1Body;
  const size_t from = body.find("{ {"), to = body.find("} }, trackingAreaCode");
  // Skipping two characters drops the last old entry's closing brace and keeps the brace that
  // closes the list.
  body = body.substr(0, from) + "{ " + plmns + " " + body.substr(to + 2);
  Filled f(Sib1(), 11, Encode("value SystemInformationBlockType1 ::= " + body), kSib1Size);
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.At(0, 1), 6);
  EXPECT_EQ(f.At(11, 2), 5);
  EXPECT_EQ(f.At(23, 2), 1);
  EXPECT_EQ(f.At(30, 1), 1);
}

// SIB n sets bit n - 1: sib3 gives 0x0004, sib11 0x0400 and sib12 0x0800. Bits are added, so the
// caller has to clear the mask before a fresh count.
TEST_F(LteBroadcast, SibTypeAddsToTheCallersMask) {
  short mask = 0x0001;
  EXPECT_EQ(SibType(5,
                    Encode(SystemInformation(kSib3 + ", " + WarningSegment(false, true, 0, "01") +
                                             ", " + WarningSegment(true, true, 0, "01"))),
                    &mask),
            1);
  EXPECT_EQ(mask, 0x0C05);  // sib3, sib11 and sib12-v920 beside the caller's bit 0
  mask = 0x0100;
  EXPECT_EQ(SibType(5, Encode(SystemInformation(kSib3)), &mask), 1);
  EXPECT_EQ(mask, 0x0104);
  // A SIB1, another channel type, a cut message.
  mask = 0;
  EXPECT_EQ(SibType(5, Fixture("sib1"), &mask), 1);
  EXPECT_EQ(SibType(4, Encode(SystemInformation(kSib3)), &mask), 0);
  const Bytes si = Encode(SystemInformation(kSib3));
  EXPECT_EQ(SibType(5, Bytes(si.begin(), si.begin() + 2), &mask), 0);
  // Checked once after three calls: neither a SIB1 nor a failed call touches the mask.
  EXPECT_EQ(mask, 0);
  // A null mask is accepted and the message still counts as decoded.
  EXPECT_EQ(SibType(5, si, nullptr), 1);
}

}  // namespace
}  // namespace ltetest
