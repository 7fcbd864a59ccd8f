// The packet uplink and downlink assignments, the VGCS ciphering parameters
// and the individual priorities over the real program, and the result pass
// over hand-made result lists for what the program alone cannot reach.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "csn1_test_util.h"
#include "nas/csn1_fields.h"

namespace nas {
namespace {

using namespace csn1test;
using namespace csn1;

// Compares the raw bytes of a record with a zeroed one, so a stray flag, count, value or location
// anywhere in it shows up. The record passed in must have been cleared completely beforehand.
template <class R>
bool AllZero(const R& r) {
  static const R zero{};
  return memcmp(&r, &zero, sizeof r) == 0;
}

// ---- packet uplink assignment -------------------------------------------------

TEST(Csn1Assignment, UplinkDynamicAllocation) {
  // Decodes a fixed message of 6 octets and follows single fields back to their bits.
  auto r = std::make_unique<rec::RRPacketUplinkAssignment>();
  // The first two bits of 52, which are 01, give the channel coding command 1. The result covers
  // all 48 bits, padding included.
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, FromHex("52 89 9C 2C 03 2B"), r.get()), 48);
  EXPECT_EQ(r->CHANNEL_CODING_COMMAND, 1);
  EXPECT_EQ(r->Packet_Timing_Advance.TIMING_ADVANCE_VALUE_present, 1);
  // Bits 4 to 9 across the first two octets are 001010, which is 10. Bit 3 before them is the
  // flag.
  EXPECT_EQ(r->Packet_Timing_Advance.TIMING_ADVANCE_VALUE, 10);
  ASSERT_EQ(r->Dynamic_Allocation_present, 1);
  const auto& d = r->Dynamic_Allocation;
  EXPECT_EQ(d.USF_GRANULARITY, 1);
  // Bits 17 to 21 are 00111, which is 7, announced by the flag in bit 16.
  EXPECT_EQ(d.UPLINK_TFI_ASSIGNMENT, 7);
  EXPECT_EQ(d.USF_TN2_present, 1);
  EXPECT_EQ(d.USF_TN2, 3);
  // The octet 2C starts at bit 24: two zero flags for timeslots 0 and 1, the flag of timeslot 2 at
  // bit 26, then 011, the value 3. The location starts at the value, bit 27, and leaves the flag
  // out.
  EXPECT_EQ(d.loc[8], Loc(27, 3));
  // Summing the flags checks in one comparison that all of them are 0.
  EXPECT_EQ(d.USF_TN0_present + d.USF_TN1_present + d.USF_TN3_present + d.ALPHA_present, 0);
  // Nothing after the allocation: the later-release bits are 0 and the
  // rest is padding.
  EXPECT_EQ(r->EGPRS_MCS_MODE_present + r->Packet_Extended_Timing_Advance_present +
                r->RLC_MODE_present + r->Uplink_EGPRS_Level_present,
            0);
  std::unique_ptr<NasStructValue> v(ToValue_RRPacketUplinkAssignment(r.get()));
  EXPECT_NE(Print(v.get()).find("transmit four consecutive RLC/MAC blocks."), std::string::npos);
}

// Converts an all-zero record, so the nodes that appear are those that need no flag.
TEST(Csn1Assignment, UplinkWithoutOptions) {
  rec::RRPacketUplinkAssignment r{};
  std::unique_ptr<NasStructValue> v(ToValue_RRPacketUplinkAssignment(&r));
  ASSERT_EQ(v->MemberCount(), 21u);
  // The names of the members that must be there even so. The loop below compares in both
  // directions: a listed member that is missing fails, and so does an unlisted one that is
  // present.
  const char* present[] = {"CHANNEL_CODING_COMMAND",      "TLLI_BLOCK_CHANNEL_CODING",
                           "Packet_Timing_Advance",       "NPM_Transfer_Time",
                           "Measurement_Control_E_UTRAN", "E_UTRAN_FREQUENCY_INDEX",
                           "Measurement_Control_UTRAN",   "UTRAN_FREQUENCY_INDEX"};
  for (uint32_t i = 0; i < v->MemberCount(); ++i) {
    const char* name = v->Type()->MemberAt(i)->Name();
    bool want = false;
    for (const char* p : present) want = want || strcmp(p, name) == 0;
    EXPECT_EQ(v->Member(i) != nullptr, want) << name;
  }
  // The timing advance group exists as a struct although none of its own three members does.
  const auto* pta = StructAt(v->Member(2));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pta->Member(i), nullptr) << i;
  // An array without elements is a node with count 0, not an absent member.
  EXPECT_EQ(ArrayAt(v->Member(12))->Count(), 0u);
}

// ALPHA and the gammas of timeslots 0 to 6 as bit strings, timeslot 7 a
// value; each USF in its own member.
TEST(Csn1Assignment, UplinkPowerControl) {
  // Builds the message bit by bit. Put takes a value and its width, so each optional field appears
  // below as a 1 for its flag followed by the field itself.
  auto r = std::make_unique<rec::RRPacketUplinkAssignment>();
  Bits b;
  b.Put(0, 2).Put(1, 1).Put(0, 1).Put(0, 1).Put(1, 2);
  b.Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  // ALPHA is 9 in 4 bits, 1001. The record keeps bit strings aligned to the left, so the octet
  // becomes 1001 0000, 0x90.
  b.Put(1, 1).Put(9, 4);
  // Timeslot 0: flag, USF 1 in 3 bits, gamma 17 in 5 bits. The gamma 10001 is stored from the left
  // as 1000 1000, 0x88.
  b.Put(1, 1).Put(1, 3).Put(17, 5);
  b.Put(0, 1);
  // Timeslot 2, after the single 0 that leaves out timeslot 1.
  b.Put(1, 1).Put(2, 3).Put(3, 5);
  for (int k = 0; k < 4; ++k) b.Put(0, 1);
  // Timeslot 7, after four zero flags for timeslots 3 to 6. USF and gamma both take their largest
  // value, 7 and 31.
  b.Put(1, 1).Put(7, 3).Put(31, 5);
  b.Put(0, 3).Pad();
  // The decoder must use up exactly the bits that were put in, padding included; a field read with
  // the wrong width would also shift everything after it.
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, b, r.get()), b.n);
  const auto& d = r->Dynamic_Allocation;
  EXPECT_EQ(d.ALPHA_bits, 4);
  EXPECT_EQ(d.ALPHA[0], 0x90);
  EXPECT_EQ(d.GAMMA_TN0_bits, 5);
  EXPECT_EQ(d.GAMMA_TN0[0], 0x88);
  // A timeslot whose flag is 0 has neither a USF nor a gamma.
  EXPECT_EQ(d.GAMMA_TN1_present, 0);
  EXPECT_EQ(d.USF_TN0, 1);
  EXPECT_EQ(d.USF_TN2, 2);
  EXPECT_EQ(d.USF_TN7, 7);
  EXPECT_EQ(d.GAMMA_TN7, 31);

  std::unique_ptr<NasStructValue> v(ToValue_RRPacketUplinkAssignment(r.get()));
  const auto* dv = StructAt(v->Member(3));
  const NasStructDesc* dt = dv->Type();
  // Looks a member up by its described name and returns its node. An unknown name records a
  // failure; a known member that is absent also gives null, but without one.
  auto member = [&](const char* name) -> const NasValue* {
    for (uint32_t i = 0; i < dt->MemberCount(); ++i)
      if (strcmp(dt->MemberAt(i)->Name(), name) == 0) return dv->Member(i);
    ADD_FAILURE() << name;
    return nullptr;
  };
  EXPECT_EQ(BinaryAt(member("ALPHA"))->bitLength, 4u);
  // The gamma of timeslot 0 converts to a bit string while that of timeslot 7 converts to an
  // integer, so the kinds are pinned as well as the contents.
  EXPECT_EQ(member("GAMMA_TN0")->Type()->Kind(), kKindBinary);
  EXPECT_EQ(BinaryAt(member("GAMMA_TN2"))->bitLength, 5u);
  EXPECT_EQ(member("GAMMA_TN7")->Type()->Kind(), kKindInt);
  EXPECT_EQ(IntAt(member("GAMMA_TN7")), 31);
  EXPECT_EQ(IntAt(member("USF_TN7")), 7);
  // The single block and the fixed allocation's power control keep values.
  const auto* sb =
      static_cast<const NasStructDesc*>(TypeDesc_RRPacketUplinkAssignment->MemberAt(4)->Type());
  EXPECT_EQ(sb->MemberAt(1)->Type()->Kind(), kKindInt);
  const auto* fixed =
      static_cast<const NasStructDesc*>(TypeDesc_RRPacketUplinkAssignment->MemberAt(5)->Type());
  const auto* pcp = static_cast<const NasStructDesc*>(fixed->MemberAt(7)->Type());
  // The name is checked before the next line indexes into the group, so a shift in member numbers
  // shows here first.
  EXPECT_STREQ(pcp->Name(), "RRPacketUplinkAssignment_Fixed_Allocation_Power_Control_Parameters");
  EXPECT_EQ(pcp->MemberAt(1)->Type()->Kind(), kKindInt);
}

// Covers nested lists, in which a 1 announces another element and a 0 ends the list. The three
// TBFs differ in how they give their USF allocation: directly, as a list of two, and as a list of
// one.
TEST(Csn1Assignment, UplinkMultipleTbf) {
  auto r = std::make_unique<rec::RRPacketUplinkAssignment>();
  Bits b;
  b.Put(0, 2).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 1);
  b.Put(1, 1).Put(0, 1).Put(1, 1);
  // Timeslot description: granularity of timeslots 0 and 1.
  b.Put(0, 1).Put(1, 1).Put(1, 1).Put(1, 1).Put(0, 1);
  // Timeslots 2 to 7 have no granularity, so the decoded list holds only two entries.
  for (int k = 0; k < 6; ++k) b.Put(0, 1);
  // Three TBFs; the second with two USF assignments, the third with one.
  b.Put(1, 1).Put(5, 7).Put(1, 1).Put(1, 5).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(2, 3);
  // Second TBF: identifier 6, then channel coding command 3 and the EGPRS coding scheme 4, each
  // behind its own flag.
  b.Put(1, 1).Put(6, 7).Put(0, 1).Put(2, 5).Put(1, 1).Put(3, 2).Put(1, 1).Put(4, 4);
  // Window size 10, then the 1 that selects the list form: one element with USF 4, one element
  // with its USF flag 0, and the 0 that ends the list.
  b.Put(1, 1).Put(10, 5).Put(1, 1).Put(1, 1).Put(1, 1).Put(4, 3).Put(1, 1).Put(0, 1).Put(0, 1);
  // Third TBF: identifier 7 with the three optional fields left out, again in the list form.
  b.Put(1, 1).Put(7, 7).Put(1, 1).Put(3, 5).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1);
  b.Put(1, 1).Put(1, 1).Put(7, 3).Put(0, 1);
  // Ends the list of TBFs.
  b.Put(0, 1);
  b.Put(0, 3).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, b, r.get()), b.n);
  ASSERT_EQ(r->Multiple_TBF_Allocation_present, 1);
  const auto& m = r->Multiple_TBF_Allocation;
  EXPECT_EQ(m.EXTENDED_DYNAMIC_ALLOCATION, 1);
  ASSERT_EQ(m.Timeslot_description.USF_GRANULARITY.list.count, 2);
  EXPECT_EQ(m.Timeslot_description.USF_GRANULARITY.list.item[0], 1);
  EXPECT_EQ(m.Timeslot_description.USF_GRANULARITY.list.item[1], 0);
  const auto& t = m.Uplink_TBF_Assignment;
  ASSERT_EQ(t.list.count, 3);
  EXPECT_EQ(t.list.item[0].PFI, 5);
  EXPECT_EQ(t.list.item[0].USF_ALLOCATION, 2);
  // The first TBF gave its allocation directly, so its list stays empty.
  EXPECT_EQ(t.list.item[0].USF_Assignment.list.count, 0);
  const auto& t1 = t.list.item[1];
  EXPECT_EQ(t1.PFI, 6);
  EXPECT_EQ(t1.CHANNEL_CODING_COMMAND, 3);
  EXPECT_EQ(t1.EGPRS_Channel_Coding_Command.EGPRS_Modulation_and_Coding_Scheme, 4);
  EXPECT_EQ(t1.EGPRS_Window_Size.EGPRS_Window_Size, 10);
  // The reverse of the first TBF: with the list form the direct allocation is not there.
  EXPECT_EQ(t1.USF_ALLOCATION_present, 0);
  ASSERT_EQ(t1.USF_Assignment.list.count, 2);
  EXPECT_EQ(t1.USF_Assignment.list.item[0].USF_ALLOCATION, 4);
  // An element whose USF flag is 0 still takes its place in the list and counts towards the 2.
  EXPECT_EQ(t1.USF_Assignment.list.item[1].USF_ALLOCATION_present, 0);
  ASSERT_EQ(t.list.item[2].USF_Assignment.list.count, 1);
  EXPECT_EQ(t.list.item[2].USF_Assignment.list.item[0].USF_ALLOCATION, 7);

  std::unique_ptr<NasStructValue> v(ToValue_RRPacketUplinkAssignment(r.get()));
  const auto* tbfs = ArrayAt(StructAt(v->Member(6))->Member(4));
  ASSERT_EQ(tbfs->Count(), 3u);
  // The inner list is converted inside its own TBF, so the second TBF again shows two elements.
  EXPECT_EQ(ArrayAt(StructAt(tbfs->At(1))->Member(7))->Count(), 2u);
}

// The 12 bits shared by the messages that carry NPM transfer times. It stops just before the first
// list element, so the caller must add the list, its ending 0 and the rest.
Bits UplinkRelease7Head() {
  Bits b;
  b.Put(0, 2).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 2).Put(1, 1).Put(0, 1).Put(0, 1);
  return b.Put(1, 1).Put(0, 1);
}

TEST(Csn1Assignment, UplinkLaterReleaseAndStartingTime) {
  auto r = std::make_unique<rec::RRPacketUplinkAssignment>();
  // Twenty-one NPM transfer times: refused, the first 20 kept.
  Bits npm = UplinkRelease7Head();
  // Each element takes 7 bits, two flags and a 5-bit value. The value is the loop index, so the
  // order can be checked afterwards.
  for (int k = 0; k < 21; ++k) npm.Put(1, 1).Put(1, 1).Put(k, 5);
  npm.Put(0, 1).Put(1, 2).Put(0, 1).Put(0, 1).Put(0, 1).Pad();
  // The 21st element makes the decoder return an error, but the record stays readable with the
  // elements that fitted.
  EXPECT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, npm, r.get()), kDecodeTooMany);
  ASSERT_EQ(r->NPM_Transfer_Time.list.count, 20);
  // The last one kept is the 20th, which carries the value 19. The 21st, with 20, has not replaced
  // it.
  EXPECT_EQ(r->NPM_Transfer_Time.list.item[19], 19);

  // Twenty of them, the EGPRS level and the reported timeslots.
  Bits ok = UplinkRelease7Head();
  // Exactly 20 elements are accepted, which fixes the limit from the other side.
  for (int k = 0; k < 20; ++k) ok.Put(1, 1).Put(1, 1).Put(k, 5);
  // The 0 ends the list; the fields after it carry level 1, the timeslot bitmap A5 and the value 2
  // for TSH.
  ok.Put(0, 1).Put(1, 2).Put(0, 1).Put(1, 1).Put(1, 1).Put(0xA5, 8).Put(2, 2).Put(0, 1).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, ok, r.get()), ok.n);
  EXPECT_EQ(r->NPM_Transfer_Time.list.count, 20);
  EXPECT_EQ(r->Uplink_EGPRS_Level.EGPRS_Level, 1);
  EXPECT_EQ(r->REPORTED_TIMESLOTS, 0xA5);
  EXPECT_EQ(r->TSH, 2);

  // A relative starting time of 8191.
  Bits sb;
  // The 2-bit choice 2 selects the single block allocation, where the power control message used 1
  // for the dynamic one. Timeslot 4 follows in 3 bits.
  sb.Put(0, 2).Put(0, 1).Put(0, 1).Put(0, 1).Put(2, 2).Put(4, 3).Put(0, 1).Put(0, 1);
  // 8191 is 2^13 - 1, the largest value the 13 bits can hold.
  sb.Put(1, 1).Put(8191, 13).Put(0, 3).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketUplinkAssignment, sb, r.get()), sb.n);
  const auto& st = r->Single_Block_Allocation.TBF_Starting_Time;
  EXPECT_EQ(r->Single_Block_Allocation.TIMESLOT_NUMBER, 4);
  EXPECT_EQ(st.k, 8191);
  // The relative form fills only k; the three parts of the absolute form stay absent.
  EXPECT_EQ(st.T1_present + st.T2_present + st.T3_present, 0);
  std::unique_ptr<NasStructValue> v(ToValue_RRPacketUplinkAssignment(r.get()));
  EXPECT_NE(Print(v.get()).find("k: 8191"), std::string::npos);
}

TEST(Csn1Assignment, UplinkResultPass) {
  using R = rec::RRPacketUplinkAssignment;
  // Feeds hand-made results to the store function. Each row holds a description, a function that
  // fills the result list, the expected return value and a check of the record.
  RunPass<R>(
      StoreCsn1_RRPacketUplinkAssignment,
      {
          {"an allocation bitmap of 70 bits keeps 64 and locates 70",
           [](Results& r) {
             // Open starts a group and returns its index, which a leaf passes as its last argument
             // to name the group it belongs to.
             const int f = r.Open(kField_RRPacketUplinkAssignment_Fixed_Allocation, 0, 0);
             // The leaf starts at bit 9 and is 70 bits long, so the group is closed at bit 79.
             r.Leaf(kField_RRPacketUplinkAssignment_Fixed_Allocation_ALLOCATION_BITMAP, 0, 9, 70,
                    f);
             r.Close(kField_RRPacketUplinkAssignment_Fixed_Allocation, 79);
           },
           0,
           [](const R& r) {
             EXPECT_EQ(r.Fixed_Allocation_present, 1);
             EXPECT_EQ(r.Fixed_Allocation.ALLOCATION_BITMAP_bits, 64);
             // The eighth and last octet kept holds the source bits from 9 + 56 = 65 onwards. The
             // 6 bits beyond 64 are not stored, but the location still tells the full length.
             EXPECT_EQ(r.Fixed_Allocation.ALLOCATION_BITMAP[7], PatternBits(9 + 56, 8));
             EXPECT_EQ(r.Fixed_Allocation.loc[10], Loc(9, 70));
           }},
          {"a 9th USF granularity",
           [](Results& r) {
             const int m = r.Open(kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation, 0, 0);
             const int t = r.Open(
                 kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Timeslot_description, 0, 0,
                 m);
             // Nine one-bit leaves at bits 0, 2, 4 and so on up to 16, one more than the list
             // holds.
             for (int k = 0; k < 9; ++k)
               r.Leaf(
                   kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Timeslot_description_USF_GRANULARITY,
                   k, 2 * k, 1, t);
           },
           kDecodeTooMany,
           [](const R& r) {
             const auto& g = r.Multiple_TBF_Allocation.Timeslot_description.USF_GRANULARITY;
             ASSERT_EQ(g.list.count, 8);
             // Entry 7 must still come from bit 2 * 7 = 14 and not from the refused ninth at bit
             // 16.
             EXPECT_EQ(g.list.item[7], PatternBits(14, 1));
             EXPECT_EQ(g.loc[7], Loc(14, 1));
           }},
          {"the two mandatory groups store nothing",
           [](Results& r) {
             // These ids stand for the groups themselves, not for a field inside them. A leaf with
             // such an id is accepted and leaves the whole record at 0.
             r.Leaf(kField_RRPacketUplinkAssignment_Packet_Timing_Advance, 0, 3, 1);
             r.Leaf(kField_RRPacketUplinkAssignment_Single_Block_Allocation_TBF_Starting_Time, 0, 9,
                    14);
           },
           0, [](const R& r) { EXPECT_TRUE(AllZero(r)); }},
      });
}

// ---- packet downlink assignment ---------------------------------------------------

TEST(Csn1Assignment, DownlinkTbfAssignments) {
  // Two assignment elements, the first with three TBFs and the second with one, check that the
  // inner list starts afresh in each outer element.
  auto r = std::make_unique<rec::RRPktDownlinkAssi>();
  Bits b;
  b.Put(1, 2).Put(1, 1).Put(0xF0, 8).Put(0, 1).Put(0, 1);
  b.Put(0, 1).Put(0, 1).Put(1, 1).Put(9, 5);
  // The starting time has all 16 bits set, so a signed 16-bit field anywhere on the way would show
  // -1 instead of 65535.
  b.Put(1, 1).Put(0xFFFF, 16).Put(5, 5).Put(0xAA, 8);
  b.Put(0, 1).Put(0, 1).Put(1, 1);
  // First element: the 1 announces it, the 0 leaves out the uplink control timeslot, and 0F is its
  // timeslot allocation.
  b.Put(1, 1).Put(0, 1).Put(0x0F, 8);
  // Three TBFs with the identifiers 1, 2 and 3; the 0 on the next line ends this inner list.
  for (int k = 0; k < 3; ++k) b.Put(1, 1).Put(k + 1, 7).Put(1, 1).Put(2, 5).Put(0, 1).Put(0, 1);
  b.Put(0, 1);
  // Second element, this time with the uplink control timeslot 5 in front of its allocation 33.
  b.Put(1, 1).Put(1, 1).Put(5, 3).Put(0x33, 8);
  b.Put(1, 1).Put(9, 7).Put(0, 1).Put(4, 5).Put(1, 1).Put(1, 1).Put(12, 5);
  // Ends the inner list; the 0 on the next line ends the outer one.
  b.Put(0, 1);
  b.Put(0, 1);
  b.Put(0, 1).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_RRPktDownlinkAssi, b, r.get()), b.n);
  EXPECT_EQ(r->MAC_MODE, 1);
  EXPECT_EQ(r->TIMESLOT_ALLOCATION, 0xF0);
  EXPECT_EQ(r->DOWNLINK_TFI_ASSIGNMENT, 9);
  EXPECT_EQ(r->MEASUREMENT_STARTING_TIME, 65535);
  EXPECT_EQ(r->MEASUREMENT_BITMAP, 0xAA);
  const auto& m = r->Multiple_Downlink_TBF_Assignment;
  ASSERT_EQ(m.list.count, 2);
  ASSERT_EQ(m.list.item[0].Downlink_TBF_assignment.list.count, 3);
  EXPECT_EQ(m.list.item[0].Uplink_Control_Timeslot_present, 0);
  EXPECT_EQ(m.list.item[0].Downlink_TBF_assignment.list.item[2].PFI, 3);
  EXPECT_EQ(m.list.item[1].Uplink_Control_Timeslot, 5);
  EXPECT_EQ(m.list.item[1].TIMESLOT_ALLOCATION, 0x33);
  ASSERT_EQ(m.list.item[1].Downlink_TBF_assignment.list.count, 1);
  const auto& d = m.list.item[1].Downlink_TBF_assignment.list.item[0];
  EXPECT_EQ(d.PFI, 9);
  EXPECT_EQ(d.CONTROL_ACK, 1);
  EXPECT_EQ(d.EGPRS_Window_Size.EGPRS_Window_Size, 12);

  std::unique_ptr<NasStructValue> v(ToValue_RRPktDownlinkAssi(r.get()));
  // The name is compared letter for letter, so the doubled T is part of the expected result.
  EXPECT_STREQ(v->Type()->MemberAt(14)->Name(), "Packet_Extended_Ttiming_Advance");
  // The full 16-bit value must survive the conversion into an integer node as well.
  EXPECT_EQ(IntAt(v->Member(9)), 65535);
  const auto* elems = ArrayAt(v->Member(15));
  ASSERT_EQ(elems->Count(), 2u);
  EXPECT_EQ(ArrayAt(StructAt(elems->At(0))->Member(2))->Count(), 3u);
}

// The same level must print the same label in all three assignment messages, which each have a
// converter of their own.
TEST(Csn1Assignment, EgprsLevelLabels) {
  struct Case {
    uint8_t level;
    const char* label;
  };
  for (const Case& c :
       {Case{1, "EGPRS_Level: 1 (EGPRS2-A)"}, Case{3, "EGPRS_Level: 3 (Reserved.)"}}) {
    auto dl = std::make_unique<rec::RRPktDownlinkAssi>();
    // In this message the level is optional, so it needs its flag to be printed; the uplink
    // message below needs one too.
    dl->Downlink_EGPRS_Level_present = 1;
    dl->Downlink_EGPRS_Level.EGPRS_Level = c.level;
    std::unique_ptr<NasStructValue> v(ToValue_RRPktDownlinkAssi(dl.get()));
    EXPECT_NE(Print(v.get()).find(c.label), std::string::npos) << Print(v.get());
    auto t2 = std::make_unique<rec::RRPacketDownlinkAssignmentType2>();
    // No flag is set here because in the type 2 message the level is a mandatory group.
    t2->Downlink_EGPRS_Level.EGPRS_Level = c.level;
    v.reset(ToValue_RRPacketDownlinkAssignmentType2(t2.get()));
    EXPECT_NE(Print(v.get()).find(c.label), std::string::npos) << Print(v.get());
    auto ul = std::make_unique<rec::RRPacketUplinkAssignment>();
    ul->Uplink_EGPRS_Level_present = 1;
    ul->Uplink_EGPRS_Level.EGPRS_Level = c.level;
    v.reset(ToValue_RRPacketUplinkAssignment(ul.get()));
    EXPECT_NE(Print(v.get()).find(c.label), std::string::npos) << Print(v.get());
  }
}

constexpr int32_t kMdta = kField_RRPktDownlinkAssi_Multiple_Downlink_TBF_Assignment;
constexpr int32_t kMdtaTbf =
    kField_RRPktDownlinkAssi_Multiple_Downlink_TBF_Assignment_Downlink_TBF_assignment;
// Relies on the field ids being consecutive: the PFI is the first field inside the TBF group, so
// its id is one higher.
constexpr int32_t kMdtaTbfPfi = kMdtaTbf + 1;

TEST(Csn1Assignment, DownlinkResultPass) {
  using R = rec::RRPktDownlinkAssi;
  RunPass<R>(
      StoreCsn1_RRPktDownlinkAssi,
      {
          {"a 21st TBF in the second element, the first holding one",
           [](Results& r) {
             // The first element gets a single TBF and is closed before the second one opens, so
             // the store pass has to keep a separate inner count for each.
             int e = r.Open(kMdta, 0, 0);
             int t = r.Open(kMdtaTbf, 0, 0, e);
             r.Leaf(kMdtaTbfPfi, 0, 1, 7, t);
             r.Close(kMdtaTbf, 8);
             r.Close(kMdta, 8);
             e = r.Open(kMdta, 1, 10);
             // The second element starts at bit 10, and TBF k places its 7-bit PFI at bit 10 + k.
             // The PFIs overlap in the source, which does not matter as each leaf states its own
             // position.
             for (int k = 0; k < 21; ++k) {
               t = r.Open(kMdtaTbf, k, 10 + k, e);
               r.Leaf(kMdtaTbfPfi, 0, 10 + k, 7, t);
               r.Close(kMdtaTbf, 17 + k);
             }
           },
           kDecodeTooMany,
           [](const R& r) {
             const auto& m = r.Multiple_Downlink_TBF_Assignment;
             ASSERT_EQ(m.list.count, 2);
             // The overflow in the second element leaves the first one's single TBF alone.
             EXPECT_EQ(m.list.item[0].Downlink_TBF_assignment.list.count, 1);
             ASSERT_EQ(m.list.item[1].Downlink_TBF_assignment.list.count, 20);
             // The last TBF kept is k = 19, read from bit 10 + 19 = 29.
             EXPECT_EQ(m.list.item[1].Downlink_TBF_assignment.list.item[19].PFI,
                       PatternBits(29, 7));
           }},
          {"the timing advance group's own id stores nothing",
           [](Results& r) { r.Leaf(kField_RRPktDownlinkAssi_Packet_Timing_Advance, 0, 11, 2); }, 0,
           [](const R& r) { EXPECT_TRUE(AllZero(r)); }},
      });
}

// ---- packet downlink assignment type 2 ----------------------------------------------

constexpr int32_t kSc = kField_RRPacketDownlinkAssignmentType2_RTTI_Multiple_Downlink_Assignment_SC;
constexpr int32_t kDc = kField_RRPacketDownlinkAssignmentType2_RTTI_Multiple_Downlink_Assignment_DC;

// One single-carrier RTTI element at pos: its PDCH pair value, then n TBFs
// whose PFIs lie at pos + 10 * (k + 1).
void RttiElement(Results& r, int32_t id, int32_t rep, int32_t pos, int n) {
  // The ids of the inner fields are fixed distances from the element's id: 40 for the pair value,
  // 41 for the TBF group, 42 for its PFI. With pos 40 and n 2 the PFIs lie at bits 50 and 60 and
  // the element is closed at bit 70.
  const int e = r.Open(id, rep, pos);
  r.Leaf(id + 40, 0, pos, 4, e);  // RTTI_DOWNLINK_PDCH_PAIR_ASSIGNMENT_SC
  for (int k = 0; k < n; ++k) {
    const int t = r.Open(id + 41, k, pos + 10 * (k + 1), e);  // Downlink_TBF_assignment
    r.Leaf(id + 42, 0, pos + 10 * (k + 1), 7, t);             // its PFI
    r.Close(id + 41, pos + 10 * (k + 1) + 7);
  }
  r.Close(id, pos + 10 * (n + 1));
}

TEST(Csn1Assignment, DownlinkType2ResultPass) {
  using R = rec::RRPacketDownlinkAssignmentType2;
  // Stops the build if the ids are renumbered, since the distances written as plain numbers in
  // this test and its helper would then point at other fields.
  static_assert(
      kSc + 40 ==
      kField_RRPacketDownlinkAssignmentType2_RTTI_Multiple_Downlink_Assignment_SC_RTTI_DOWNLINK_PDCH_PAIR_ASSIGNMENT_SC);
  // The dual group has more fields in front of its pair value, so its distance is 47 and the
  // single-carrier helper cannot be used for it.
  static_assert(
      kDc + 47 ==
      kField_RRPacketDownlinkAssignmentType2_RTTI_Multiple_Downlink_Assignment_DC_RTTI_DOWNLINK_PDCH_PAIR_ASSIGNMENT_DC);
  RunPass<R>(StoreCsn1_RRPacketDownlinkAssignmentType2,
             {
                 {"SC and DC assignments kept apart, the TBF index restarting",
                  [](Results& r) {
                    RttiElement(r, kSc, 0, 0, 2);
                    // The second element starts at bit 40, behind the end of the first at bit 30.
                    // Its TBF numbers begin at 0 again.
                    RttiElement(r, kSc, 1, 40, 2);
                    const int e = r.Open(kDc, 0, 100);
                    // The pair value is 8 bits wide here, against 4 in the single-carrier element.
                    r.Leaf(kDc + 47, 0, 100, 8, e);
                    const int t = r.Open(kDc + 48, 0, 110, e);
                    r.Leaf(kDc + 49, 0, 110, 7, t);
                    r.Close(kDc + 48, 117);
                    r.Close(kDc, 117);
                  },
                  0,
                  [](const R& r) {
                    const auto& sc = r.RTTI_Multiple_Downlink_Assignment_SC;
                    ASSERT_EQ(sc.list.count, 2);
                    for (int k = 0; k < 2; ++k) {
                      ASSERT_EQ(sc.list.item[k].Downlink_TBF_assignment.list.count, 2) << k;
                      // Element k was placed at bit 40 * k, so mixing up the two would give the
                      // wrong source bits.
                      EXPECT_EQ(sc.list.item[k].RTTI_DOWNLINK_PDCH_PAIR_ASSIGNMENT_SC,
                                PatternBits(40 * k, 4));
                    }
                    // The second TBF of the second element: 40 + 10 * 2 = 60.
                    EXPECT_EQ(sc.list.item[1].Downlink_TBF_assignment.list.item[1].PFI,
                              PatternBits(60, 7));
                    const auto& dc = r.RTTI_Multiple_Downlink_Assignment_DC;
                    ASSERT_EQ(dc.list.count, 1);
                    EXPECT_EQ(dc.list.item[0].RTTI_DOWNLINK_PDCH_PAIR_ASSIGNMENT_DC,
                              PatternBits(100, 8));
                    ASSERT_EQ(dc.list.item[0].Downlink_TBF_assignment.list.count, 1);
                    EXPECT_EQ(dc.list.item[0].Downlink_TBF_assignment.list.item[0].PFI,
                              PatternBits(110, 7));
                    // The third kind of assignment was not fed, and nothing from the other two may
                    // end up in it.
                    EXPECT_EQ(r.BTTI_Multiple_Downlink_TBF_Assignment.list.count, 0);
                  }},
                 {"the window size and EGPRS level groups' own ids store nothing",
                  [](Results& r) {
                    // As in the other assignments, the id of a group stores nothing by itself.
                    r.Leaf(kField_RRPacketDownlinkAssignmentType2_EGPRS_Window_Size, 0, 5, 5);
                    r.Leaf(kField_RRPacketDownlinkAssignmentType2_Downlink_EGPRS_Level, 0, 10, 2);
                  },
                  0, [](const R& r) { EXPECT_TRUE(AllZero(r)); }},
             });
}

TEST(Csn1Assignment, DownlinkType2Bits) {
  auto r = std::make_unique<rec::RRPacketDownlinkAssignmentType2>();
  // Nothing stored: the mandatory members and the empty arrays.
  std::unique_ptr<NasStructValue> v(ToValue_RRPacketDownlinkAssignmentType2(r.get()));
  for (uint32_t i = 0; i < v->MemberCount(); ++i) {
    const char* name = v->Type()->MemberAt(i)->Name();
    // With an empty record a member must be a node exactly when its description does not call it
    // optional, so this check follows the description and needs no list of names.
    EXPECT_EQ(v->Member(i) != nullptr, !v->Type()->MemberAt(i)->optional) << name;
  }

  // A BTTI assignment of two TBFs, the second with its NPM transfer time.
  Bits b;
  b.Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(9, 5).Put(2, 2);
  b.Put(0, 1).Put(1, 1);
  // The allocation C0 is followed by a 0, which leaves the second carrier's allocation out.
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(0xC0, 8).Put(0, 1);
  // First TBF: identifier 1 without a transfer time, but with the event based bit set.
  b.Put(1, 1).Put(1, 7).Put(0, 1).Put(3, 5).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1);
  // Second TBF: identifier 2 with the transfer time 17 and a window size of its own, 30.
  b.Put(1, 1).Put(2, 7).Put(1, 1).Put(4, 5).Put(0, 1).Put(1, 1).Put(17, 5).Put(0, 1).Put(1, 1).Put(
      30, 5);
  // Two zeros end the inner list of TBFs and then the outer list of assignments.
  b.Put(0, 1).Put(0, 1);
  b.Put(3, 2).Put(0, 1).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_RRPacketDownlinkAssignmentType2, b, r.get()), b.n);
  EXPECT_EQ(r->RLC_MODE, 1);
  EXPECT_EQ(r->EGPRS_Window_Size.EGPRS_Window_Size, 9);
  EXPECT_EQ(r->LINK_QUALITY_MEASUREMENT_MODE, 2);
  EXPECT_EQ(r->FANR, 1);
  ASSERT_EQ(r->BTTI_Multiple_Downlink_TBF_Assignment.list.count, 1);
  const auto& e = r->BTTI_Multiple_Downlink_TBF_Assignment.list.item[0];
  EXPECT_EQ(e.TIMESLOT_ALLOCATION_C1, 0xC0);
  EXPECT_EQ(e.TIMESLOT_ALLOCATION_C2_present, 0);
  ASSERT_EQ(e.Downlink_TBF_assignment.list.count, 2);
  EXPECT_EQ(e.Downlink_TBF_assignment.list.item[0].NPM_Transfer_Time_present, 0);
  EXPECT_EQ(e.Downlink_TBF_assignment.list.item[0].EVENT_BASED_FANR, 1);
  EXPECT_EQ(e.Downlink_TBF_assignment.list.item[1].NPM_Transfer_Time, 17);
  EXPECT_EQ(e.Downlink_TBF_assignment.list.item[1].Downlink_EGPRS_Window_Size.EGPRS_Window_Size,
            30);
  EXPECT_EQ(r->Downlink_EGPRS_Level.EGPRS_Level, 3);
  v.reset(ToValue_RRPacketDownlinkAssignmentType2(r.get()));
  const auto* tbfs = ArrayAt(StructAt(ArrayAt(v->Member(11))->At(0))->Member(3));
  ASSERT_EQ(tbfs->Count(), 2u);
  // The transfer time is optional per TBF: the first has no node for it, the second has one with
  // 17.
  EXPECT_EQ(StructAt(tbfs->At(0))->Member(4), nullptr);
  EXPECT_EQ(IntAt(StructAt(tbfs->At(1))->Member(4)), 17);
}

// ---- VGCS ciphering parameters and individual priorities ---------------------------

TEST(Csn1Assignment, VgcsCipheringParameters) {
  struct Case {
    const char* hex;
    int32_t bits;  // the value part's length; -1: all of it
    DecodeResult want;
    // Whether the cell identity, the location area and the random number are expected to be
    // present.
    int cell, lai, rand;
  };
  // The first octet carries the indicators: 3A is 0011 1010, with the random number, location area
  // and cell bits set. The parts then take 16, 40 and 40 bits, so a full value has 8 + 16 + 40 +
  // 40 = 104. Cut to 40 bits, only the cell identity fits and the result is 24. Cut to 96, the
  // random number finds 32 of its 40 bits and the result is 64.
  const Case cases[] = {
      {"3A 12 34 32 F4 51 12 34 AB CD EF 01 20", -1, 104, 1, 1, 1},
      {"12 32 F4 51 12 34", -1, 48, 0, 1, 0},
      {"02", -1, 8, 0, 0, 0},
      // Indicators that announce more than the value holds: what fits.
      {"3A 12 34 32 F4", -1, 24, 1, 0, 0},
      {"2A 12", -1, 8, 0, 0, 0},
      {"3A 12 34 32 F4 51 12 34 AB CD EF 01", -1, 64, 1, 1, 0},
  };
  auto r = std::make_unique<rec::VGCSCipheringParameters>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bits b = FromHex(c.hex);
    // One record serves all cases. The first sets all three flags and the second expects two of
    // them to be 0, so leftovers from an earlier case would be noticed.
    ASSERT_EQ(Decode(DecodeCsn1_VGCSCipheringParameters, b, r.get(), c.bits), c.want);
    EXPECT_EQ(r->Cell_Identity_present, c.cell);
    EXPECT_EQ(r->Location_Area_Identification_present, c.lai);
    EXPECT_EQ(r->VSTK_RAND_present, c.rand);
  }
  // Decodes the full value again, because the last case of the loop left the record without its
  // random number.
  ASSERT_EQ(Decode(DecodeCsn1_VGCSCipheringParameters, FromHex(cases[0].hex), r.get()), 104);
  EXPECT_EQ(r->RAND_IND + r->LAC_IND + r->CELL_IND, 3);
  EXPECT_EQ(r->CELL_GLOBAL_COUNT, 2);
  EXPECT_EQ(r->Cell_Identity, 0x1234);
  const uint8_t lai[] = {0x32, 0xF4, 0x51, 0x12, 0x34};
  const uint8_t rand[] = {0xAB, 0xCD, 0xEF, 0x01, 0x20};
  EXPECT_EQ(memcmp(r->Location_Area_Identification, lai, 5), 0);
  EXPECT_EQ(memcmp(r->VSTK_RAND, rand, 5), 0);
  // The location area starts behind the indicator octet and the cell identity, 8 + 16 = 24, and
  // the random number 40 bits later at 64.
  EXPECT_EQ(r->loc[6], Loc(24, 40));
  EXPECT_EQ(r->loc[7], Loc(64, 40));
  std::unique_ptr<NasStructValue> v(ToValue_VGCSCipheringParameters(r.get()));
  EXPECT_EQ(BinaryAt(v->Member(6))->bitLength, 40u);
  EXPECT_EQ(BinaryAt(v->Member(7))->bitLength, 40u);

  // An 8-bit value with the three indicators 0: five members.
  ASSERT_EQ(Decode(DecodeCsn1_VGCSCipheringParameters, FromHex("06"), r.get()), 8);
  // 06 is 0000 0110: the three indicators are 0, the next bit is 1 and the last two bits are 2.
  EXPECT_EQ(r->B22_COUNT, 1);
  EXPECT_EQ(r->CELL_GLOBAL_COUNT, 2);
  v.reset(ToValue_VGCSCipheringParameters(r.get()));
  // Only the first five members are nodes; the three optional parts behind them are not.
  for (uint32_t i = 0; i < v->MemberCount(); ++i) EXPECT_EQ(v->Member(i) != nullptr, i < 5) << i;
}

TEST(Csn1Assignment, IndividualPriorities) {
  auto r = std::make_unique<rec::IndividualPriorities>();
  const Bits a0 = FromHex("A0");
  // A0 is 1010 0000: one leading bit, the priority 010 = 2 and three zero flags, 7 bits in all.
  // The value is complete at 7, and with 8 the last bit is padding that the result still counts.
  for (int32_t bits : {7, 8}) {
    ASSERT_EQ(Decode(DecodeCsn1_IndividualPriorities, a0, r.get(), bits), bits);
    EXPECT_EQ(r->GERAN_PRIORITY, 2);
    EXPECT_EQ(r->_3G_Individual_Priority_Parameters_Description_present +
                  r->E_UTRAN_Individual_Priority_Parameters_Description_present +
                  r->T3230_timeout_value_present,
              0);
  }

  // Two UTRAN entries: three FDD ARFCNs, then one TDD ARFCN.
  Bits u;
  u.Put(1, 1).Put(3, 3).Put(1, 1).Put(0, 1);
  // The 1 announces an entry and the 0 after it selects the FDD form.
  u.Put(1, 1).Put(0, 1);
  // Each frequency is a 1 followed by 14 bits; the values 10000 to 10002 show the order.
  for (int k = 0; k < 3; ++k) u.Put(1, 1).Put(10000 + k, 14);
  u.Put(0, 1).Put(5, 3);
  // The second entry selects the TDD form with a 1, then gives one frequency, 100, and the
  // priority 6.
  u.Put(1, 1).Put(1, 1).Put(1, 1).Put(100, 14).Put(0, 1).Put(6, 3);
  // Ends the list of entries and leaves out both the E-UTRAN part and the timeout.
  u.Put(0, 1).Put(0, 1).Put(0, 1).Pad();
  ASSERT_EQ(Decode(DecodeCsn1_IndividualPriorities, u, r.get()), u.n);
  const auto& rep = r->_3G_Individual_Priority_Parameters_Description
                        .Repeated_Individual_UTRAN_Priority_Parameters;
  ASSERT_EQ(rep.list.count, 2);
  ASSERT_EQ(rep.list.item[0].FDD_ARFCN.list.count, 3);
  EXPECT_EQ(rep.list.item[0].FDD_ARFCN.list.item[2], 10002);
  // An entry fills only the list of the form it selected; the other one stays empty.
  EXPECT_EQ(rep.list.item[0].TDD_ARFCN.list.count, 0);
  EXPECT_EQ(rep.list.item[0].UTRAN_PRIORITY, 5);
  EXPECT_EQ(rep.list.item[1].FDD_ARFCN.list.count, 0);
  ASSERT_EQ(rep.list.item[1].TDD_ARFCN.list.count, 1);
  EXPECT_EQ(rep.list.item[1].TDD_ARFCN.list.item[0], 100);
  EXPECT_EQ(rep.list.item[1].UTRAN_PRIORITY, 6);
  std::unique_ptr<NasStructValue> v(ToValue_IndividualPriorities(r.get()));
  const auto* entries = ArrayAt(StructAt(v->Member(1))->Member(1));
  ASSERT_EQ(entries->Count(), 2u);
  // In the value tree both lists are nodes in each entry, so the unused one shows as an empty
  // array and not as null.
  EXPECT_EQ(ArrayAt(StructAt(entries->At(0))->Member(1))->Count(), 0u);
  EXPECT_EQ(ArrayAt(StructAt(entries->At(1))->Member(1))->Count(), 1u);

  // A 21st E-UTRAN entry.
  Bits e;
  e.Put(1, 1).Put(1, 3).Put(0, 1).Put(1, 1).Put(0, 1);
  // Each entry holds one frequency equal to its index, in 16 bits, and the priority 1.
  for (int k = 0; k < 21; ++k) e.Put(1, 1).Put(1, 1).Put(k, 16).Put(0, 1).Put(1, 3);
  e.Put(0, 1).Put(0, 1).Pad();
  EXPECT_EQ(Decode(DecodeCsn1_IndividualPriorities, e, r.get()), kDecodeTooMany);
  const auto& eu = r->E_UTRAN_Individual_Priority_Parameters_Description
                       .Repeated_Individual_E_UTRAN_Priority_Parameters;
  ASSERT_EQ(eu.list.count, 20);
  // Entry 19 is the 20th and last kept, with the frequency 19; the 21st was refused with an error
  // and did not overwrite it.
  EXPECT_EQ(eu.list.item[19].EARFCN.list.item[0], 19);
}

// Goes through the five decoders of these tests together with their converters. Three of them also
// pass a known good message as an example input, and the two downlink ones pass an empty list.
TEST(Csn1Assignment, RandomAndCutInputs) {
  Hammer<rec::RRPacketUplinkAssignment>(DecodeCsn1_RRPacketUplinkAssignment,
                                        ToValue_RRPacketUplinkAssignment,
                                        {FromHex("52 89 9C 2C 03 2B")});
  Hammer<rec::RRPktDownlinkAssi>(DecodeCsn1_RRPktDownlinkAssi, ToValue_RRPktDownlinkAssi, {});
  Hammer<rec::RRPacketDownlinkAssignmentType2>(DecodeCsn1_RRPacketDownlinkAssignmentType2,
                                               ToValue_RRPacketDownlinkAssignmentType2, {});
  Hammer<rec::VGCSCipheringParameters>(DecodeCsn1_VGCSCipheringParameters,
                                       ToValue_VGCSCipheringParameters,
                                       {FromHex("3A 12 34 32 F4 51 12 34 AB CD EF 01 20")});
  Hammer<rec::IndividualPriorities>(DecodeCsn1_IndividualPriorities, ToValue_IndividualPriorities,
                                    {FromHex("A0")});
}

}  // namespace
}  // namespace nas
