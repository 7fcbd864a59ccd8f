// The TP field types of short messages: each field decoded by the core's
// decoder from its octets, then converted into its descriptor's value tree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"

namespace nas {
namespace {

using test::Hex;
using test::Member;

// Marks a location that is not to be checked. As a location word it would mean position 65535 and
// length 65535, which no field here has.
constexpr uint32_t kAnyLoc = 0xFFFFFFFF;

// One expected member of a field's tree. Unlike in the relay tests, a negative value here demands
// that the member be absent, so there is no way to ask for presence alone.
struct Want {
  const char* member;
  int32_t value;  // -1: the member is absent
  uint32_t loc = kAnyLoc;
};

// Reads an integer or enumerated node alike. It returns a value, so it cannot use ASSERT; it
// records the failure and returns -2, which matches no expected value.
int32_t ValueOf(const NasValue* v) {
  if (auto* i = dynamic_cast<const NasIntValue*>(v)) return static_cast<int32_t>(i->value);
  if (auto* e = dynamic_cast<const NasEnumValue*>(v)) return static_cast<int32_t>(e->value);
  ADD_FAILURE() << "not an integer node";
  return -2;
}

// A failed ASSERT leaves only this helper, not the calling test, so a caller that goes on to use
// the tree must check it again itself.
void Expect(const NasValue* tree, const std::vector<Want>& wants) {
  ASSERT_NE(tree, nullptr);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.member);
    const NasValue* m = Member(tree, w.member);
    if (w.value < 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ValueOf(m), w.value);
    if (w.loc != kAnyLoc) {
      EXPECT_EQ(m->location, w.loc);
    }
  }
}

constexpr uint32_t Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// Which members exist depends on the upper bits of the octet. 0x11 has a message class because bit
// 0x10 is set, while 0x08 has none. 0x64 is expected as Content 4, not 6, since its bit 0x20 is
// reported as Compressed. 0xF6 keeps its whole upper half, 15, with character set 1 and class 2
// from the lower half.
TEST(SmsTpFields, DataCodingScheme) {
  const struct {
    uint8_t octet;
    std::vector<Want> wants;
  } cases[] = {
      {0x00,
       {{"RawData", 0},
        {"Content", 0},
        {"Compressed", 0},
        {"CharSet", 0},
        {"MessageClass", -1},
        {"IndicatesIndicationSense", -1},
        {"IndicationType", -1}}},
      {0x11, {{"Content", 0}, {"MessageClass", 1}, {"CharSet", 0}}},
      {0x08, {{"Content", 0}, {"CharSet", 2}, {"MessageClass", -1}}},
      {0x64, {{"Content", 4}, {"Compressed", 1}, {"CharSet", 1}}},
      {0xF6,
       {{"RawData", 0xF6},
        {"Content", 15},
        {"Compressed", -1},
        {"CharSet", 1},
        {"MessageClass", 2}}},
      {0xC8,
       {{"Content", 12},
        {"Compressed", 0},
        {"CharSet", 0},
        {"MessageClass", -1},
        {"IndicatesIndicationSense", 1},
        {"IndicationType", 0}}},
      {0xE9,
       {{"Content", 14}, {"CharSet", 2}, {"IndicatesIndicationSense", 1}, {"IndicationType", 1}}},
      {0x84,
       {{"RawData", 0x84},
        {"Content", 8},
        {"Compressed", 0},
        {"CharSet", -1},
        {"MessageClass", -1},
        {"IndicationType", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.octet);
    rec::TP_DCS r{};
    EXPECT_EQ(DecodeIE_TP_DCS(BitSource(&c.octet, 1), 0, &r, 8), 8);
    std::unique_ptr<NasValue> v(ToValue_TP_DCS(&r));
    Expect(v.get(), c.wants);
    // the coding scheme's decoder keeps no location words
    auto* s = dynamic_cast<const NasStructValue*>(v.get());
    // Needed before the loop because a failure inside Expect does not stop this test.
    ASSERT_NE(s, nullptr);
    for (uint32_t i = 0; i < s->MemberCount(); ++i)
      if (s->Member(i) != nullptr) {
        EXPECT_EQ(s->Member(i)->location, 0u) << i;
      }
  }
}

TEST(SmsTpFields, ProtocolIdentifierAndParameterIndicator) {
  const struct {
    const char* what;
    uint8_t octet;
    std::vector<Want> wants;
  } pids[] = {
      {"plain",
       0x00,
       {{"DefinesFormatting", 0, Loc(8, 2)},
        {"IndTelematicIntterWording", 0, Loc(10, 1)},
        {"TelematicDevices0", 0, Loc(11, 5)},
        {"TelematicDevices1", -1}}},
      {"telematic", 0x32, {{"IndTelematicIntterWording", 1}, {"TelematicDevices0", 0x12}}},
      {"format 1",
       0x41,
       {{"DefinesFormatting", 1},
        {"IndTelematicIntterWording", -1},
        {"TelematicDevices0", -1},
        {"TelematicDevices1", 1, Loc(10, 6)}}},
      {"format 3",
       0xC5,
       {{"DefinesFormatting", 3},
        {"IndTelematicIntterWording", -1},
        {"TelematicDevices0", -1},
        {"TelematicDevices1", -1}}},
  };
  for (const auto& c : pids) {
    SCOPED_TRACE(c.what);
    // The field is placed behind a different octet and decoded from bit 8. A decoder that ignored
    // the start position would read 0xAA, and the expected locations count from the start of the
    // source, not of the field. For 0x41 the lower six bits sit at Loc(10, 6).
    const uint8_t two[2] = {0xAA, c.octet};
    rec::TP_PID r{};
    EXPECT_EQ(DecodeIE_TP_PID(BitSource(two, 2), 8, &r, 8), 8);
    std::unique_ptr<NasValue> v(ToValue_TP_PID(&r));
    Expect(v.get(), c.wants);
  }
  // 0x85 is 1 0000 1 0 1 in binary, read from the top bit down in the order of the members
  // expected below.
  const uint8_t pi = 0x85;  // extension, TP-UDL and TP-PID flagged
  rec::TP_PI r{};
  EXPECT_EQ(DecodeIE_TP_PI(BitSource(&pi, 1), 0, &r, 8), 8);
  std::unique_ptr<NasValue> v(ToValue_TP_PI(&r));
  Expect(v.get(), {{"Extension", 1, Loc(0, 1)},
                   {"Reserved", 0, Loc(1, 4)},
                   {"TP_UDL", 1, Loc(5, 1)},
                   {"TP_DCS", 0, Loc(6, 1)},
                   {"TP_PID", 1, Loc(7, 1)}});
}

TEST(SmsTpFields, TimeStampMessageTypeAndCommandData) {
  // The time stamp octets are kept as they arrive, without swapping their semi-octets: 30 is
  // expected as Month 0x30, not as 3.
  const std::vector<uint8_t> scts = Hex("99 30 92 51 61 95 80");
  rec::TTimeStamp t{};
  EXPECT_EQ(DecodeIE_TimeZoneAndTime(BitSource(scts.data(), scts.size()), 0, &t, 56), 56);
  std::unique_ptr<NasValue> ts(ToValue_TTimeStamp(&t));
  Expect(ts.get(), {{"Year", 0x99, Loc(0, 8)},
                    {"Month", 0x30, Loc(8, 8)},
                    {"Day", 0x92, Loc(16, 8)},
                    {"Hour", 0x51, Loc(24, 8)},
                    {"Minute", 0x61, Loc(32, 8)},
                    {"Second", 0x95, Loc(40, 8)},
                    {"TimeZone", 0x80, Loc(48, 8)}});

  const uint8_t first = 0x06;
  rec::TP_MTI m{};
  // The start position is 8 with 0 bits left, and nothing is consumed: the type comes from the
  // octet before the position. The low two bits of 0x06 give 2.
  EXPECT_EQ(DecodeIE_TP_MTI(BitSource(&first, 1), 8, &m, 0), 0);
  std::unique_ptr<NasValue> mti(ToValue_TP_MTI(&m));
  Expect(mti.get(), {{"TP_MTI", 2}});

  // The first octet counts the data octets that follow. A count of 0 must still give an array
  // node, only an empty one.
  const struct {
    const char* hex;
    uint32_t count;
  } cds[] = {{"00", 0}, {"03 0A 0B 0C", 3}};
  for (const auto& c : cds) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> in = Hex(c.hex);
    rec::TP_CD r{};
    EXPECT_EQ(
        DecodeIE_TP_CD(BitSource(in.data(), in.size()), 0, &r, static_cast<int32_t>(in.size() * 8)),
        static_cast<int>(in.size() * 8));
    std::unique_ptr<NasArrayValue> a(ToValue_TP_CD(&r));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Count(), c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      // The index is shifted by one to step over the length octet.
      EXPECT_EQ(ValueOf(a->At(i)), in[i + 1]);
      EXPECT_EQ(a->At(i)->location, 0u);
    }
  }
}

// A TP address keeps as many semi-octets as its length octet counts: the
// filler half of an odd count is left out, a counted filler is kept.
TEST(SmsTpFields, Address) {
  const struct {
    const char* hex;
    int bits;
    std::vector<int32_t> digits;
  } cases[] = {
      {"0B 91 72 38 88 09 00 F1", 64, {2, 7, 8, 3, 8, 8, 9, 0, 0, 0, 1}},
      {"0C 91 72 38 88 09 00 F1", 64, {2, 7, 8, 3, 8, 8, 9, 0, 0, 0, 1, 15}},
      {"00 80", 16, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> in = Hex(c.hex);
    rec::TAddress r{};
    EXPECT_EQ(DecodeIE_TAddress(BitSource(in.data(), in.size()), 0, &r,
                                static_cast<int32_t>(in.size() * 8)),
              c.bits);
    std::unique_ptr<NasValue> v(ToValue_TAddress(&r));
    // Only the empty address takes 16 bits, so the size tells the rows apart: its type octet 80
    // gives 0 and 0, while 91 gives 1 and 1.
    Expect(v.get(), {{"TypeOfNumber", c.bits == 16 ? 0 : 1}, {"NumPlanId", c.bits == 16 ? 0 : 1}});
    auto* a = dynamic_cast<const NasArrayValue*>(Member(v.get(), "SMSAddress"));
    ASSERT_NE(a, nullptr);
    // Must stop the test on a mismatch, since the loop below indexes digits by the array's own
    // count.
    ASSERT_EQ(a->Count(), c.digits.size());
    for (uint32_t i = 0; i < a->Count(); ++i) EXPECT_EQ(ValueOf(a->At(i)), c.digits[i]) << i;
  }
}

}  // namespace
}  // namespace nas
