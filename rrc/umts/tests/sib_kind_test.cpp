// The SIB message kind: every SIB of a BCCH-BCH payload in order, with the
// values of the complete ones; arrays pre-filled with a sentinel.

#include <array>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using SibKindFn = int (*)(int, const unsigned char*, int, short*, int*, int*, int*, void*);
// Different from -1, which the export itself writes for a part that is absent. An element still at
// -9 was not written.
constexpr int kSentinel = -9;
// A payload holds at most a last segment, 16 complete SIBs and a first one.
constexpr size_t kPositions = 18;

// One call's result and its four output arrays. The export gets plain pointers without a size, so
// each array has room for the fullest payload.
struct Out {
  int result;
  std::vector<short> kinds = std::vector<short>(kPositions, short(kSentinel));
  std::vector<int> v1 = std::vector<int>(kPositions, kSentinel);
  std::vector<int> v2 = std::vector<int>(kPositions, kSentinel);
  std::vector<int> v3 = std::vector<int>(kPositions, kSentinel);
};

// The defaults are the usual case: channel 4 and no URA records.
Out Call(UmtsLib& lib, const Bytes& b, void* ura = nullptr, int channel = 4) {
  Out o;
  o.result = lib.fn<SibKindFn>("Sigvane_GetChosen_SIB")(
      channel, b.data(), int(b.size()), o.kinds.data(), o.v1.data(), o.v2.data(), o.v3.data(), ura);
  return o;
}

const asn1::Schema& S() {
  return asn1::umts::schema();
}

Bytes Value(const char* type, const Paths& paths) {
  return Encode(std::string("value ") + type + " ::= " + Minimal(S(), S().findType(type), paths));
}

std::string BitsOf(const Bytes& b) {
  std::string out;
  // The highest bit of each octet comes first, as in the encoding: 0x12 becomes 00010010.
  for (size_t i = 0; i < b.size() * 8; ++i) out += ((b[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return "'" + out + "'B";
}

std::string Entry(const char* type, const Bytes& sib) {
  return std::string("{ sib-Type ") + type + ", sib-Data-variable " + BitsOf(sib) + " }";
}

const std::string kPayload = "message.payload.";

TEST(UmtsSibKind, LastCompleteAndFirstInPayloadOrder) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes mib =
      Value("MasterInformationBlock",
            {{"plmn-Type.gsm-MAP.plmn-Identity", "{ mcc { 4, 5, 0 }, mnc { 0, 5 } }"}});
  const Bytes sib3 = Value("SysInfoType3", {{"cellIdentity", "'0000000000000001001000110100'B"}});
  const std::string m = kPayload + "lastAndCompleteAndFirst.";
  Out o = Call(
      lib, Value("BCCH-BCH-Message",
                 {{m + "lastSegmentShort.sib-Type", "systemInformationBlockType5"},
                  {m + "completeSIB-List", "{ " + Entry("masterInformationBlock", mib) + ", " +
                                               Entry("systemInformationBlockType3", sib3) + " }"},
                  {m + "firstSegment.sib-Type", "systemInformationBlockType11"}}));
  EXPECT_EQ(o.result, 4);
  // The positions follow the payload: last segment 5, the two complete SIBs 0 and 3, first segment
  // 11. The fifth element shows that nothing is written behind the count.
  EXPECT_EQ(std::vector<short>(o.kinds.begin(), o.kinds.begin() + 5),
            (std::vector<short>{5, 0, 3, 11, kSentinel}));
  // The digits 4, 5, 0 become the number 450 and the MNC digits 0, 5 become 5. The cell identity
  // below is 28 bits long and has the value 0x1234.
  EXPECT_EQ(o.v1[1], 450);
  EXPECT_EQ(o.v2[1], 5);
  EXPECT_EQ(o.v3[1], -1);
  EXPECT_EQ(o.v1[2], 0x1234);
  EXPECT_EQ(o.v2[2], -1);
  EXPECT_EQ(o.v3[2], -1);
  // Positions 0 and 3 are mere segments, so they get a kind but no values.
  for (int p : {0, 3}) {
    EXPECT_EQ(o.v1[size_t(p)], kSentinel);
    EXPECT_EQ(o.v2[size_t(p)], kSentinel);
  }
}

TEST(UmtsSibKind, KindsOnlyWithoutValues) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes tdd = Value("SysInfoType7", {{"modeSpecificInfo.tdd", "NULL"}});
  std::string bits = BitsOf(tdd);
  // The text is a quote, the bits, a quote and B, so size() - 3 is the number of bits and size() -
  // 2 the place before the closing quote. Zeros go in there up to the 226 bits of a complete SIB.
  // The SIB must not be longer than that, as the subtraction is unsigned.
  bits.insert(bits.size() - 2, std::string(226 - (bits.size() - 3), '0'));
  Out o =
      Call(lib, Value("BCCH-BCH-Message",
                      {{kPayload + "completeSIB",
                        "{ sib-Type systemInformationBlockType7, sib-Data-fixed " + bits + " }"}}));
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.kinds[0], 7);
  EXPECT_EQ(o.v1[0], kSentinel);
  const Bytes ansi = Value("MasterInformationBlock", {{"plmn-Type.ansi-41.p-REV", "'00000001'B"}});
  const Bytes sib2 = Value("SysInfoType2", {{"ura-IdentityList", "{ '0001001000110100'B }"}});
  const Bytes list = Value(
      "BCCH-BCH-Message",
      {{kPayload + "completeSIB-List", "{ " + Entry("masterInformationBlock", ansi) + ", " +
                                           Entry("systemInformationBlockType2", sib2) + " }"}});
  o = Call(lib, list);
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.kinds[0], 0);
  EXPECT_EQ(o.kinds[1], 2);
  EXPECT_EQ(o.v1[0], kSentinel);
  EXPECT_EQ(o.v1[1], kSentinel);
  // With URA records: count at byte 0, the octets behind the pointer at 8.
  uint8_t records[2][16];
  memset(records, 0xAB, sizeof records);
  uint8_t buffer[2] = {0, 0};
  uint8_t* address = buffer;
  memcpy(&records[1][8], &address, sizeof address);
  o = Call(lib, list, records);
  EXPECT_EQ(o.result, 2);
  // The count is in octets, 2 for a single 16-bit identity, and takes two octets with the low one
  // first. The octet after it keeps its fill.
  EXPECT_EQ(records[1][0], 2);
  EXPECT_EQ(records[1][1], 0);
  EXPECT_EQ(records[1][2], 0xAB);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0x34);
  // Position 0 holds the master information block, so its record is left alone.
  EXPECT_EQ(records[0][0], 0xAB);
  // Another channel type: nothing.
  o = Call(lib, list, nullptr, 3);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.kinds[0], kSentinel);
}

TEST(UmtsSibKind, CutAndFlippedMessages) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes sib2 = Value("SysInfoType2", {{"ura-IdentityList", "{ '0001001000110100'B }"}});
  const Bytes fixtures[] = {
      Value("BCCH-BCH-Message", {{kPayload + "completeSIB-List",
                                  "{ " + Entry("systemInformationBlockType2", sib2) + " }"}}),
      Hex("a908d817fc9f77e3424b55fd31dd6707ed5c16ac48b915b42567"),
  };
  std::vector<std::array<uint8_t, 16>> records(kPositions);
  std::vector<std::array<uint8_t, 2>> buffers(kPositions);
  for (const Bytes& f : fixtures) {
    auto run = [&](const Bytes& b) {
      // Every record is given its buffer again before each call, so the export does not follow a
      // pointer that an earlier call may have changed.
      for (size_t i = 0; i < kPositions; ++i) {
        uint8_t* a = buffers[i].data();
        memcpy(records[i].data() + 8, &a, sizeof a);
      }
      Out o = Call(lib, b, records.data());
      EXPECT_GE(o.result, 0);
      EXPECT_LE(o.result, int(kPositions));
    };
    // Runs from no octets at all up to the whole message.
    for (size_t cut = 0; cut <= f.size(); ++cut) run(Bytes(f.begin(), f.begin() + long(cut)));
    for (size_t bit = 0; bit < f.size() * 8; ++bit) {
      Bytes m = f;
      // Bit 9, for example, is in octet 1 with the mask 0x40. The change is made on a copy, so
      // each run differs from the fixture in one bit.
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      run(m);
    }
    CheckFixture(lib, 4, f);
  }
}

}  // namespace
}  // namespace umtstest
