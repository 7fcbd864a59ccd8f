/*
 * Checks which message set is picked for a message and which octets its decoder would be handed,
 * without decoding anything. One planner is steered by a mode word and may build the octets in a
 * caller's work buffer; the other takes direction and protocol discriminator as separate arguments
 * and has no such buffer. Both report through a DispatchPlan, whose fields the tests read only
 * after the planner has returned true. The last tests pin the classification of radio-resource
 * types and the pseudo-length octet supplied for some of them, which the mode cases show at work.
 */
#include "nas/dispatch.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <set>
#include <vector>

#include "nas/lib/print_message.h"
#include "test_util.h"

namespace nas {
namespace {

using test::Hex;

// A copy of exactly the message's size, so that a read past it is caught.
struct Exact {
  explicit Exact(const std::vector<uint8_t>& v)
      : octets(std::make_unique<uint8_t[]>(v.size())), size(static_cast<int32_t>(v.size())) {
    std::copy(v.begin(), v.end(), octets.get());
  }
  std::unique_ptr<uint8_t[]> octets;
  int32_t size;
};

struct ModeCase {
  const char* what;
  const char* hex;
  // Read by decimal digits: units are the direction, tens the offset of the protocol octet,
  // hundreds the radio-resource framing. So 111 is framing on, one octet in front, direction 1.
  int32_t mode;
  bool decodes;
  // Not compared when decodes is false; those rows hold kSetCM_CP only to fill the field.
  MessageSetId set;
  const char* buffer;  // the octets the set decoder gets, or nullptr: the message itself
};

// A copied message lands at framing minus offset. Mode 101 puts 061B0102 at 1 and leaves octet 0
// for the supplied 49; mode 111 puts the whole message at 0 and overwrites its first octet. Mode
// 11 would land at -1, so it is refused.
TEST(Dispatch, ModeWord) {
  const ModeCase cases[] = {
      {"pseudo length supplied", "061B0102", 101, true, kSetRRPLENDownlink, "49061B0102"},
      {"pseudo length given and rewritten", "00061B0102", 111, true, kSetRRPLENDownlink,
       "49061B0102"},
      {"pseudo length kept", "49061B0102", 111, true, kSetRRPLENDownlink, "49061B0102"},
      {"type without a synthesised octet", "77061C", 111, true, kSetRRPLENDownlink, "77061C"},
      {"pseudo length read as CP header", "49061B", 1, true, kSetCM_CP, nullptr},
      {"copy before the buffer", "49061B", 11, false, kSetCM_CP, nullptr},
      {"short header with framing", "08000000", 101, true, kSetRRShortPD, nullptr},
      {"GMM without framing", "0801", 1, true, kSetL3Downlink, nullptr},
      {"GMM uplink", "0801", 0, true, kSetL3Uplink, nullptr},
      {"additional assignment", "063B", 1, true, kSetRRDownlink, nullptr},
      {"both-direction type uplink", "0612", 0, true, kSetRRUplink, nullptr},
      {"both-direction type downlink", "0612", 1, true, kSetRRDownlink, nullptr},
      {"both-direction type other direction", "0612", 2, true, kSetRRDownlink, nullptr},
      {"uplink type whatever the direction", "0629", 1, true, kSetRRUplink, nullptr},
      {"type without a message", "060B", 1, false, kSetCM_CP, nullptr},
      {"RR without its type", "06", 1, false, kSetCM_CP, nullptr},
      {"CP whatever the direction", "1901", 7, true, kSetCM_CP, nullptr},
      {"session management down", "8A42", 1, true, kSetXTIDDownlink, nullptr},
      {"session management up", "8A41", 0, true, kSetXTIDUplink, nullptr},
      {"direction 2: MM", "0521", 2, false, kSetCM_CP, nullptr},
      {"direction 2: CC", "0301", 2, false, kSetCM_CP, nullptr},
      {"direction 2: GMM", "0801", 2, false, kSetCM_CP, nullptr},
      {"direction 2: SM", "0A41", 2, false, kSetCM_CP, nullptr},
      {"direction 2: SS", "0B3A", 2, false, kSetCM_CP, nullptr},
      {"direction 2: RR downlink", "063B", 2, true, kSetRRDownlink, nullptr},
      {"unknown protocol", "0E01", 1, false, kSetCM_CP, nullptr},
      {"offset past the message", "0521", 21, false, kSetCM_CP, nullptr},
  };
  for (const ModeCase& c : cases) {
    Exact msg(Hex(c.hex));
    // The 0xEE fill makes the zero check below meaningful: octets after the message are zero only
    // if the planner cleared them.
    std::vector<uint8_t> work(kWorkBufferOctets, 0xEE);
    DispatchPlan plan;
    ASSERT_EQ(PlanModeDispatch(msg.octets.get(), msg.size, c.mode, work.data(), &plan), c.decodes)
        << c.what;
    if (!c.decodes) continue;
    EXPECT_EQ(plan.set, c.set) << c.what;
    // No copy is expected here, so the plan must point into the message itself. A short header
    // starts at the offset, any other message at octet 0, and the bit length shrinks by the same
    // amount: 0801 gives 2 * 8 = 16 bits.
    if (c.buffer == nullptr) {
      const int32_t t = SplitMode(c.mode).offset;
      const bool shortHeader = c.set == kSetRRShortPD;
      EXPECT_EQ(plan.data, msg.octets.get() + (shortHeader ? t : 0)) << c.what;
      EXPECT_EQ(plan.bitLength, (msg.size - (shortHeader ? t : 0)) * 8) << c.what;
    } else {
      const std::vector<uint8_t> want = Hex(c.buffer);
      ASSERT_EQ(plan.data, work.data()) << c.what;
      EXPECT_EQ(plan.bitLength, static_cast<int32_t>(want.size() * 8)) << c.what;
      EXPECT_EQ(std::vector<uint8_t>(work.begin(), work.begin() + want.size()), want) << c.what;
      for (size_t i = want.size(); i < work.size(); ++i) ASSERT_EQ(work[i], 0) << c.what;
    }
  }
}

TEST(Dispatch, WorkBufferBounds) {
  std::vector<uint8_t> big(1000, 0);
  // 06 1B is a type that goes through the work buffer, so the size limit applies to it; other
  // types are planned in place.
  big[0] = 0x06;
  big[1] = 0x1B;
  Exact fits(std::vector<uint8_t>(big.begin(), big.begin() + 999));
  Exact tooLong(big);
  std::vector<uint8_t> work(kWorkBufferOctets);
  DispatchPlan plan;
  // With framing the copy starts at 1, so 999 octets end exactly at 1000. One octet more would
  // need 1001 and is refused below.
  EXPECT_TRUE(PlanModeDispatch(fits.octets.get(), fits.size, 101, work.data(), &plan));
  EXPECT_EQ(plan.bitLength, 1000 * 8);
  EXPECT_FALSE(PlanModeDispatch(tooLong.octets.get(), tooLong.size, 101, work.data(), &plan));
  // Without framing the copy lands at 0, and 1000 octets fit.
  ASSERT_TRUE(PlanModeDispatch(tooLong.octets.get(), tooLong.size, 1, work.data(), &plan));
  EXPECT_EQ(plan.set, kSetRRPLENDownlink);
  EXPECT_EQ(plan.bitLength, 1000 * 8);
  // A null message is refused even with a positive length, and so is a zero or negative length
  // with a good pointer.
  EXPECT_FALSE(PlanModeDispatch(nullptr, 3, 1, work.data(), &plan));
  EXPECT_FALSE(PlanModeDispatch(fits.octets.get(), 0, 1, work.data(), &plan));
  EXPECT_FALSE(PlanModeDispatch(fits.octets.get(), -1, 1, work.data(), &plan));
}

struct RawCase {
  const char* hex;
  // The discriminator is the caller's and is not taken from the message: 0521 with pd 5 decodes,
  // the same octets with pd 4 do not.
  int32_t direction, pd;
  bool decodes;
  MessageSetId set;
};

TEST(Dispatch, Raw) {
  const RawCase cases[] = {
      {"49061B", 1, 6, true, kSetRRPLENDownlink},  // the pseudo-length octet is included
      {"04000000", 1, 6, true, kSetRRShortPD},    {"0612", 0, 6, true, kSetRRUplink},
      {"0612", 1, 6, true, kSetRRDownlink},       {"060B", 1, 6, false, kSetCM_CP},
      {"1901", 1, 9, false, kSetCM_CP},  // CP is never decoded raw
      {"1901", 0, 9, false, kSetCM_CP},           {"0521", 1, 5, true, kSetL3Downlink},
      {"0524", 0, 5, true, kSetL3Uplink},         {"0A42", 1, 10, true, kSetXTIDDownlink},
      {"0A41", 0, 10, true, kSetXTIDUplink},      {"0521", 2, 5, false, kSetCM_CP},
      {"0521", 1, 4, false, kSetCM_CP},
  };
  for (const RawCase& c : cases) {
    Exact msg(Hex(c.hex));
    DispatchPlan plan;
    ASSERT_EQ(PlanRawDispatch(msg.octets.get(), msg.size, c.direction, c.pd, &plan), c.decodes)
        << c.hex << " pd " << c.pd;
    if (c.decodes) {
      EXPECT_EQ(plan.set, c.set) << c.hex;
      // The raw plan covers the message from its first octet, pseudo length included: 49061B gives
      // 24 bits.
      EXPECT_EQ(plan.data, msg.octets.get()) << c.hex;
      EXPECT_EQ(plan.bitLength, msg.size * 8) << c.hex;
    }
  }
}

// Both ends of a range are included, so {0, 7} adds eight values and {36, 36} adds one.
std::set<int> Expand(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> s;
  for (auto [lo, hi] : ranges)
    for (int v = lo; v <= hi; ++v) s.insert(v);
  return s;
}

// The four sets share no value, so the order of the tests below does not matter. A type in none of
// them must be downlink, such as 59 (0x3B), the additional assignment of the mode cases.
TEST(Dispatch, RadioResourceTypeClasses) {
  const std::set<int> plen = Expand({{0, 7}, {24, 34}, {36, 36}, {55, 55}, {57, 58}, {61, 68}});
  const std::set<int> none = Expand({{11, 12}, {37, 37}, {69, 71}, {79, 95}, {97, 97}, {105, 255}});
  const std::set<int> both = {14, 18, 56, 76};
  const std::set<int> up = Expand({{15, 15},
                                   {17, 17},
                                   {21, 23},
                                   {38, 41},
                                   {44, 44},
                                   {47, 47},
                                   {49, 52},
                                   {54, 54},
                                   {60, 60},
                                   {72, 72},
                                   {74, 74},
                                   {96, 96},
                                   {98, 98},
                                   {101, 104}});
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int y = 0; y < 256; ++y) {
    RrTypeClass want = plen.count(y)   ? RrTypeClass::kPseudoLength
                       : none.count(y) ? RrTypeClass::kNoMessage
                       : both.count(y) ? RrTypeClass::kBoth
                       : up.count(y)   ? RrTypeClass::kUplink
                                       : RrTypeClass::kDownlink;
    EXPECT_EQ(ClassifyRrType(static_cast<uint8_t>(y)), want) << y;
  }
  uint8_t o = 0;
  // The octet holds the length in its upper six bits and 01 below them: 0x49 is 18 * 4 + 1, 0x2D
  // is 11 * 4 + 1.
  EXPECT_TRUE(SynthesisedPseudoLength(27, &o));
  EXPECT_EQ(o, 0x49);
  EXPECT_TRUE(SynthesisedPseudoLength(30, &o));
  EXPECT_EQ(o, 0x2D);
  // These types are in the pseudo-length class yet have no octet to supply. That is why 77061C,
  // type 28, keeps its 77 in the mode cases.
  for (int y : {28, 33, 34, 57, 63}) EXPECT_FALSE(SynthesisedPseudoLength(y, &o)) << y;
}

// A short header is recognised only with radio-resource framing.
TEST(Dispatch, ShortHeaderOctet08) {
  Exact msg(Hex("0800"));
  std::vector<uint8_t> work(kWorkBufferOctets);
  DispatchPlan plan;
  ASSERT_TRUE(PlanModeDispatch(msg.octets.get(), msg.size, 100, work.data(), &plan));
  EXPECT_EQ(plan.set, kSetRRShortPD);
  // The same octets without the hundreds digit: 08 is now read as a protocol discriminator, and
  // direction 0 selects the uplink set.
  ASSERT_TRUE(PlanModeDispatch(msg.octets.get(), msg.size, 0, work.data(), &plan));
  EXPECT_EQ(plan.set, kSetL3Uplink);
}

}  // namespace
}  // namespace nas
