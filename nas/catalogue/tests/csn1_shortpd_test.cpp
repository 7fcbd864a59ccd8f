// The CSN.1 bodies of the short-PD RR messages: group call, the SI 10
// family, VGCS neighbour cell information, the enhanced measurement report
// and application data. Descriptors,
// converters over hand-filled records, and the decoders over the real
// program.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "csn1_test_util.h"

namespace nas {
namespace {

using namespace csn1test;

// Returns the base type. Callers cast it with static_cast to the kind they expect at that index,
// and the cast checks nothing, so the indexes have to match the descriptor.
const NasTypeDesc* MemberType(const NasStructDesc* s, uint32_t i) {
  return s->MemberAt(i)->Type();
}

TEST(Csn1ShortPd, Descriptors) {
  EnsureTypesBuilt(BuildAllTypes);
  const struct {
    const NasStructDesc* const* desc;
    uint32_t members;
    // Counted over the whole tree, while members are the root's own, so this number can be the
    // larger one: the SMS information body has 3 members and 5 optional ones.
    int optional;
  } cases[] = {
      {&TypeDesc_NOTIFICATION_FACCH_BODY, 17, 16},
      {&TypeDesc_VBS_VGCS_RECONFIGURE_BODY, 6, 2},
      {&TypeDesc_UPLINK_FREE_BODY, 4, 2},
      {&TypeDesc_VGCS_ADDITIONAL_INFORMATION_BODY, 4, 0},
      {&TypeDesc_VGCS_SMS_INFORMATION_BODY, 3, 5},
      {&TypeDesc_SYSTEM_INFORMATION_TYPE_10bis_BODY, 18, 0},
      {&TypeDesc_VGCS_NEIGHBOUR_CELL_INFORMATION_BODY, 17, 0},
      {&TypeDesc_SYSTEM_INFORMATION_TYPE_10ter_BODY, 6, 3},
      {&TypeDesc_NOTIFY_APPLICATION_DATA_BODY, 5, 2},
      {&TypeDesc_SYSTEM_INFORMATION_TYPE_10_BODY, 12, 18},
      {&TypeDesc_Enhanced_Measurement_report_BODY, 8, 2},
  };
  for (const auto& c : cases) {
    const NasStructDesc* d = *c.desc;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MemberCount(), c.members) << d->Name();
    EXPECT_EQ(CountTree(d).optional, c.optional) << d->Name();
    // One message spells its first member with a capital S, and the comparison is exact.
    const bool capital = d == TypeDesc_Enhanced_Measurement_report_BODY;
    EXPECT_STREQ(d->MemberAt(0)->Name(), capital ? "Short_layer_2_header" : "short_layer_2_header")
        << d->Name();
    // The header is sent in two bits, yet its type has width 8, as the rule below gives for
    // anything from two to eight bits.
    EXPECT_EQ(static_cast<const NasIntDesc*>(MemberType(d, 0))->bitWidth, 8u) << d->Name();
  }
  // Widths: 1 for one bit, 8 up to eight, the element's own above.
  const auto* facch = TypeDesc_NOTIFICATION_FACCH_BODY;
  EXPECT_EQ(static_cast<const NasIntDesc*>(MemberType(facch, 2))->bitWidth, 24u);
  EXPECT_EQ(static_cast<const NasIntDesc*>(MemberType(facch, 9))->bitWidth, 1u);
  const auto* gcr = static_cast<const NasBinaryDesc*>(MemberType(facch, 1));
  EXPECT_EQ(gcr->maxBits, 36u);
  // For a fixed string the length comes from the type and the record needs no bit count.
  // NotificationFacch and Si10bisLists below rely on that.
  EXPECT_TRUE(gcr->fixed);
  const auto* ma = static_cast<const NasBinaryDesc*>(MemberType(facch, 3));
  EXPECT_EQ(ma->maxBits, 64u);
  EXPECT_FALSE(ma->fixed);
  EXPECT_STREQ(ma->Name(), "NOTIFICATION_FACCH_BODY_Mobile_Allocation");
  const auto* si10bis = TypeDesc_SYSTEM_INFORMATION_TYPE_10bis_BODY;
  const auto* arfcn = static_cast<const NasArrayDesc*>(MemberType(si10bis, 3));
  EXPECT_STREQ(arfcn->Name(), "SYSTEM_INFORMATION_TYPE_10bis_BODY_BCCH_ARFCN");
  EXPECT_EQ(arfcn->maxCount, 20u);
  EXPECT_FALSE(arfcn->fixed);
  EXPECT_STREQ(arfcn->ElementType()->Name(), "SYSTEM_INFORMATION_TYPE_10bis_BODY_BCCH_ARFCN_data");
  // Above eight bits the real width is kept: 10 here, for numbers up to 1023.
  EXPECT_EQ(static_cast<const NasIntDesc*>(arfcn->ElementType())->bitWidth, 10u);
  const auto* vgcs = TypeDesc_VGCS_NEIGHBOUR_CELL_INFORMATION_BODY;
  EXPECT_STREQ(vgcs->MemberAt(3)->Name(), "Validity_bitmap");
  EXPECT_STREQ(vgcs->MemberAt(16)->Name(), "Tx_Integer");
  const auto* app =
      static_cast<const NasBinaryDesc*>(MemberType(TypeDesc_NOTIFY_APPLICATION_DATA_BODY, 1));
  EXPECT_EQ(app->maxBits, 72u);
  EXPECT_TRUE(app->fixed);

  // SI 10: a null member of width 0; the information fields' next-frequency
  // run holds the registered LHBit, shared.
  const auto* si10 = TypeDesc_SYSTEM_INFORMATION_TYPE_10_BODY;
  // This member is cell_barred. Its presence is all the information it has, so its value is 0
  // whenever it is there.
  EXPECT_EQ(static_cast<const NasIntDesc*>(MemberType(si10, 4))->bitWidth, 0u);
  const auto* info = static_cast<const NasArrayDesc*>(MemberType(si10, 11));
  EXPECT_EQ(info->maxCount, 20u);
  const auto* elem = static_cast<const NasStructDesc*>(info->ElementType());
  EXPECT_STREQ(elem->Name(), "SYSTEM_INFORMATION_TYPE_10_BODY_InfoField_data");
  EXPECT_EQ(elem->MemberCount(), 10u);
  EXPECT_STREQ(elem->MemberAt(1)->Type()->Name(),
               "SYSTEM_INFORMATION_TYPE_10_BODY_InfoField_data_BCC");
  const auto* next = static_cast<const NasArrayDesc*>(elem->MemberAt(0)->Type());
  EXPECT_EQ(next->ElementType(), TypeDesc_LHBit);
  // Mandatory, since a run of no steps is an empty array and not a missing member.
  EXPECT_FALSE(elem->MemberAt(0)->optional);
  // The report: a group, an array of groups and the registered bitmap type.
  const auto* emr = TypeDesc_Enhanced_Measurement_report_BODY;
  EXPECT_STREQ(MemberType(emr, 5)->Name(), "Enhanced_Measurement_report_BODY_Serving_cell_data");
  EXPECT_STREQ(static_cast<const NasArrayDesc*>(MemberType(emr, 6))->ElementType()->Name(),
               "Enhanced_Measurement_report_BODY_Repeated_Invalid_BSIC_Information_data");
  EXPECT_EQ(MemberType(emr, 7), TypeDesc_BitmapTypeReporting);
  EXPECT_TRUE(emr->MemberAt(7)->optional);
}

TEST(Csn1ShortPd, Si10) {
  using R = rec::SYSTEM_INFORMATION_TYPE_10_BODY;
  auto r = std::make_unique<R>();
  *r = {};
  r->BA_ind = 1;
  r->loc[1] = Loc(8, 1);
  std::unique_ptr<NasStructValue> v(ToValue_SYSTEM_INFORMATION_TYPE_10_BODY(r.get()));
  // BA_ind alone: nine empty optional slots and an empty InfoField.
  EXPECT_EQ(IntAt(v->Member(1)), 1);
  EXPECT_EQ(v->Member(1)->location, Loc(8, 1));
  for (uint32_t i = 2; i < 11; ++i) EXPECT_EQ(v->Member(i), nullptr) << i;
  ASSERT_NE(v->Member(11), nullptr);
  EXPECT_EQ(ArrayAt(v->Member(11))->Count(), 0u);

  // cell_barred at the root and in an element: 0 without a location; one
  // element's next_frequency empty, the other's three LHBit values.
  r->cell_barred_present = 1;
  // The converter goes by the count, so raising it turns zeroed items into elements. Item 0 then
  // gets nothing but its barred flag.
  r->InfoField.list.count = 2;
  r->InfoField.list.item[0].cell_barred_present = 1;
  auto& nf = r->InfoField.list.item[1].next_frequency;
  nf.list.count = 3;
  for (int k = 0; k < 3; ++k) {
    // Gives 1, 0, 1, so a converter that repeated one value for the whole run would be noticed.
    nf.list.item[k].LHValue = static_cast<uint8_t>(k != 1);
    nf.list.item[k].loc[0] = Loc(20 + k, 1);
  }
  r->InfoField.list.item[1].BCC = 7;
  r->InfoField.list.item[1].BCC_present = 1;
  // An element's loc[0] belongs to BCC, although BCC is member 1 of the converted element. Member
  // 0, the next_frequency run, keeps its locations in its own record.
  r->InfoField.list.item[1].loc[0] = Loc(30, 3);
  // The reset frees the tree built before it, so the pointers below are taken from the new one.
  v.reset(ToValue_SYSTEM_INFORMATION_TYPE_10_BODY(r.get()));
  ASSERT_NE(v->Member(4), nullptr);
  EXPECT_EQ(IntAt(v->Member(4)), 0);
  EXPECT_EQ(v->Member(4)->location, 0u);
  const NasArrayValue* info = ArrayAt(v->Member(11));
  ASSERT_EQ(info->Count(), 2u);
  const NasStructValue* e0 = StructAt(info->At(0));
  // An element has no location of its own. In the other element BCC still carries one.
  EXPECT_EQ(e0->location, 0u);
  EXPECT_EQ(ArrayAt(e0->Member(0))->Count(), 0u);
  EXPECT_EQ(IntAt(e0->Member(3)), 0);
  EXPECT_EQ(e0->Member(3)->location, 0u);
  const NasStructValue* e1 = StructAt(info->At(1));
  EXPECT_EQ(e1->Member(3), nullptr);
  EXPECT_EQ(IntAt(e1->Member(1)), 7);
  EXPECT_EQ(e1->Member(1)->location, Loc(30, 3));
  const NasArrayValue* run = ArrayAt(e1->Member(0));
  ASSERT_EQ(run->Count(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    const NasStructValue* lh = StructAt(run->At(k));
    EXPECT_EQ(lh->Type(), TypeDesc_LHBit);
    EXPECT_EQ(static_cast<const NasEnumValue*>(lh->Member(0))->value, k != 1 ? 1 : 0) << k;
    EXPECT_EQ(lh->Member(0)->location, Loc(20 + k, 1)) << k;
  }
  // The text is not compared. The call makes the printer walk a tree with null members, an empty
  // array and a nested run.
  Print(v.get());
}

// SI 10 over the program: the first neighbour without further information,
// then one information field with a two-H next-frequency run, a BCC and a
// barred cell.
TEST(Csn1ShortPd, Si10Decodes) {
  Bits b;
  // Header in bits 0 and 1, BA_ind in 2, the H in 3, the frequency in 4 to 8, the BSIC in 9 to 14
  // and the L in 15: 16 bits in all.
  b.Put(0, 2).Put(1, 1).H().Put(9, 5).Put(33, 6).L();
  // The H at 16 starts the field, the H bits at 17 and 18 are the run, the L at 19 ends it and the
  // H at 20 announces BCC, which therefore fills bits 21 to 23.
  b.H().H().H().L().H().Put(5, 3).H().H();
  b.L().Pad();
  auto r = std::make_unique<rec::SYSTEM_INFORMATION_TYPE_10_BODY>();
  ASSERT_EQ(Decode(DecodeCsn1_SYSTEM_INFORMATION_TYPE_10_BODY, b, r.get()), b.n);
  EXPECT_EQ(r->first_frequency, 9);
  EXPECT_EQ(r->bsic, 33);
  EXPECT_EQ(r->cell_barred_present, 0);
  // The first neighbour is held in the root's own fields, so InfoField counts what follows it.
  ASSERT_EQ(r->InfoField.list.count, 1);
  const auto& f = r->InfoField.list.item[0];
  ASSERT_EQ(f.next_frequency.list.count, 2);
  for (int k = 0; k < 2; ++k) {
    // LHValue tells L from H and is not the raw bit. The second H is at bit 18, where the padding
    // has 1, so it is sent as 0 and still has to read 1.
    EXPECT_EQ(f.next_frequency.list.item[k].LHValue, 1) << k;
    // The decoder gives the items of a run no location, though the converter passes one on when
    // the record has it, as Si10 shows.
    EXPECT_EQ(f.next_frequency.list.item[k].loc[0], 0u) << k;
    EXPECT_EQ(f.next_frequency.loc[k], 0u) << k;
  }
  EXPECT_EQ(f.BCC, 5);
  EXPECT_EQ(f.loc[0], Loc(21, 3));
  EXPECT_EQ(f.cell_barred_present, 1);
  EXPECT_EQ(f.bsic_present, 0);
  EXPECT_EQ(r->InfoField.loc[0], 0u);
  std::unique_ptr<NasStructValue> v(ToValue_SYSTEM_INFORMATION_TYPE_10_BODY(r.get()));
  Print(v.get());
}

TEST(Csn1ShortPd, EnhancedMeasurementReport) {
  using R = rec::Enhanced_Measurement_report_BODY;
  auto r = std::make_unique<R>();
  *r = {};
  std::unique_ptr<NasStructValue> v(ToValue_Enhanced_Measurement_report_BODY(r.get()));
  // An empty report: the header and the four flags.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(v->Member(i), nullptr) << i;
  EXPECT_EQ(v->Member(5), nullptr);
  EXPECT_EQ(ArrayAt(v->Member(6))->Count(), 0u);
  EXPECT_EQ(v->Member(7), nullptr);

  auto& inv = r->Repeated_Invalid_BSIC_Information;
  // Item 0 stays zeroed and item 1 is filled in, so the checks on At(1) also show that the two are
  // not mixed up.
  inv.list.count = 2;
  inv.list.item[1].BSIC = 63;
  inv.list.item[1].loc[1] = Loc(40, 6);
  r->BitmapTypeReporting_present = 1;
  r->BitmapTypeReporting.bitmapLength = 4;
  r->BitmapTypeReporting.entries.count = 1;
  r->BitmapTypeReporting.entries.item[0].value = 42;
  v.reset(ToValue_Enhanced_Measurement_report_BODY(r.get()));
  const NasArrayValue* a = ArrayAt(v->Member(6));
  ASSERT_EQ(a->Count(), 2u);
  EXPECT_EQ(a->At(1)->location, 0u);
  EXPECT_EQ(IntAt(StructAt(a->At(1))->Member(1)), 63);
  EXPECT_EQ(StructAt(a->At(1))->Member(1)->location, Loc(40, 6));
  ASSERT_NE(v->Member(7), nullptr);
  EXPECT_EQ(v->Member(7)->Type(), TypeDesc_BitmapTypeReporting);
  EXPECT_EQ(v->Member(7)->location, 0u);
  EXPECT_NE(Print(v.get()).find("42"), std::string::npos);
}

// The report over the program, behind its 6-bit message header: serving cell
// data with RXLEV_VAL 40, no invalid-BSIC entry, no bitmap; then a report
// with one entry and a bitmap whose last set flag lacks its six bits.
TEST(Csn1ShortPd, EnhancedMeasurementReportDecodes) {
  Bits b = FromHex("100A800003 2B2B2B2B2B2B2B2B2B2B2B2B2B");
  auto r = std::make_unique<rec::Enhanced_Measurement_report_BODY>();
  // Called directly because the body starts inside the first octet: 6 is its first bit and b.n - 6
  // the number of bits left. The return value counts from that start, not from the beginning of
  // the buffer.
  ASSERT_EQ(DecodeCsn1_Enhanced_Measurement_report_BODY(BitSource(b.octets.data(), b.octets.size()),
                                                        6, r.get(), b.n - 6),
            b.n - 6);
  EXPECT_EQ(r->BA_USED, 0);
  ASSERT_EQ(r->Serving_cell_data_present, 1);
  EXPECT_EQ(r->Serving_cell_data.RXLEV_VAL, 40);
  // Locations count from the start of the buffer, not of the body. The message header, the two
  // header bits, four flags, the presence bit and one bit of serving cell data come first: 6 + 2 +
  // 4 + 1 + 1 = 14.
  EXPECT_EQ(r->Serving_cell_data.loc[1], Loc(14, 6));
  EXPECT_EQ(r->Repeated_Invalid_BSIC_Information.list.count, 0);
  EXPECT_EQ(r->BitmapTypeReporting_present, 0);

  Bits c;
  // Two header bits, four flags that are all set, and a 0 for no serving cell data fill bits 0 to
  // 6.
  c.Put(0, 2).Put(0xF, 4).Put(0, 1);
  // The 1 at bit 7 starts the entry, five bits fill 8 to 12, and BSIC fills 13 to 18, as e.loc[1]
  // checks below. The last 0 ends the list.
  c.Put(1, 1).Put(3, 5).Put(7, 6).Put(50, 6).Put(0, 1);
  // After the presence bit come a flag of 0, a flag of 1 with the value 21, and a flag of 1 with
  // three bits where six are needed. There is no Pad, because padding would supply the missing
  // bits.
  c.Put(1, 1).Put(0, 1).Put(1, 1).Put(21, 6).Put(1, 1).Put(5, 3);
  // The cut value does not fail the decode: all 7 + 19 + 13 = 39 bits count as consumed.
  ASSERT_EQ(Decode(DecodeCsn1_Enhanced_Measurement_report_BODY, c, r.get()), c.n);
  ASSERT_EQ(r->Repeated_Invalid_BSIC_Information.list.count, 1);
  const auto& e = r->Repeated_Invalid_BSIC_Information.list.item[0];
  EXPECT_EQ(e.BSIC, 7);
  EXPECT_EQ(e.loc[1], Loc(13, 6));
  EXPECT_EQ(r->Repeated_Invalid_BSIC_Information.loc[0], 0u);
  ASSERT_EQ(r->BitmapTypeReporting_present, 1);
  EXPECT_EQ(r->BitmapTypeReporting.entries.count, 1);
  EXPECT_EQ(r->BitmapTypeReporting.entries.item[0].value, 21u);
  // The flag whose value is cut short is not counted. That leaves the 0 and the first 1, so the
  // length is 2 with one entry.
  EXPECT_EQ(r->BitmapTypeReporting.bitmapLength, 2u);
  std::unique_ptr<NasStructValue> v(ToValue_Enhanced_Measurement_report_BODY(r.get()));
  Print(v.get());
}

TEST(Csn1ShortPd, NotificationFacch) {
  auto r = std::make_unique<rec::NOTIFICATION_FACCH_BODY>();
  *r = {};
  r->short_layer_2_header = 2;
  r->loc[0] = Loc(6, 2);
  memset(r->Group_Call_Reference, 0xFF, sizeof r->Group_Call_Reference);
  r->Group_Call_Reference_present = 1;
  r->loc[1] = Loc(9, 36);
  {
    // The inner scope frees this tree before the record is changed and converted again.
    std::unique_ptr<NasStructValue> v(ToValue_NOTIFICATION_FACCH_BODY(r.get()));
    EXPECT_EQ(IntAt(v->Member(0)), 2);
    EXPECT_EQ(v->Member(0)->location, Loc(6, 2));
    // No bit count was set in the record; the 36 comes from the fixed type.
    EXPECT_EQ(BinaryAt(v->Member(1))->bitLength, 36u);
    EXPECT_EQ(v->Member(1)->location, Loc(9, 36));
    for (uint32_t i = 2; i < 17; ++i) EXPECT_EQ(v->Member(i), nullptr) << i;
  }
  // Fixed strings are always full; a dynamic one over its maximum keeps
  // 64 bits and its location the element's whole length.
  r->Channel_Description = 0xFFFFFF;
  r->Channel_Description_present = 1;
  r->Frequency_Short_List_present = 1;
  r->VSTK_RAND_present = 1;
  // More than the 64 bits the type allows, so the converter has to cut the data at 64 and not go
  // by this count.
  r->mobile_identity_bits = 80;
  r->mobile_identity_present = 1;
  r->loc[5] = Loc(60, 80);
  std::unique_ptr<NasStructValue> v(ToValue_NOTIFICATION_FACCH_BODY(r.get()));
  EXPECT_EQ(IntAt(v->Member(2)), 16777215);
  // Frequency_Short_List and VSTK_RAND had only their presence flags set, so both are zero-filled
  // strings of full length, 64 and 36 bits.
  EXPECT_EQ(BinaryAt(v->Member(4))->bitLength, 64u);
  EXPECT_EQ(BinaryAt(v->Member(10))->bitLength, 36u);
  EXPECT_EQ(BinaryAt(v->Member(5))->bitLength, 64u);
  EXPECT_EQ(v->Member(5)->location, Loc(60, 80));
  Print(v.get());
}

TEST(Csn1ShortPd, GroupCallBodies) {
  auto re = std::make_unique<rec::VBS_VGCS_RECONFIGURE_BODY>();
  *re = {};
  re->Starting_Time = 65535;
  re->Channel_Description = 16777215;
  std::unique_ptr<NasStructValue> v(ToValue_VBS_VGCS_RECONFIGURE_BODY(re.get()));
  EXPECT_EQ(IntAt(v->Member(1)), 16777215);
  EXPECT_EQ(IntAt(v->Member(4)), 65535);
  EXPECT_EQ(v->Member(2), nullptr);

  // No optional member: an empty talker identity keeps its location.
  auto add = std::make_unique<rec::VGCS_ADDITIONAL_INFORMATION_BODY>();
  *add = {};
  // Length 0 but a start of 14, so a field that was sent empty can still be told from one with no
  // location at all.
  add->loc[3] = Loc(14, 0);
  v.reset(ToValue_VGCS_ADDITIONAL_INFORMATION_BODY(add.get()));
  ASSERT_NE(v->Member(3), nullptr);
  EXPECT_EQ(BinaryAt(v->Member(3))->bitLength, 0u);
  EXPECT_EQ(v->Member(3)->location, Loc(14, 0));

  auto sms = std::make_unique<rec::VGCS_SMS_INFORMATION_BODY>();
  *sms = {};
  sms->Segmented_SMS_Description_present = 1;
  sms->Segmented_SMS_Description.SMS_Reference_Number = 9;
  sms->Segmented_SMS_Description.Segment_Number = 3;
  sms->Segmented_SMS_Description.loc[0] = Loc(9, 4);
  v.reset(ToValue_VGCS_SMS_INFORMATION_BODY(sms.get()));
  EXPECT_EQ(v->Member(1), nullptr);
  const NasStructValue* seg = StructAt(v->Member(2));
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->location, 0u);
  EXPECT_EQ(IntAt(seg->Member(0)), 9);
  EXPECT_EQ(seg->Member(0)->location, Loc(9, 4));
  EXPECT_EQ(IntAt(seg->Member(1)), 3);
  // These three have presence flags of their own, so the group being present does not bring them
  // in. Length, member 3, appears once its flag is set below.
  for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(seg->Member(i), nullptr) << i;
  sms->Segmented_SMS_Description.Length = 200;
  sms->Segmented_SMS_Description.Length_present = 1;
  v.reset(ToValue_VGCS_SMS_INFORMATION_BODY(sms.get()));
  EXPECT_EQ(IntAt(StructAt(v->Member(2))->Member(3)), 200);
}

TEST(Csn1ShortPd, Si10bisLists) {
  auto r = std::make_unique<rec::SYSTEM_INFORMATION_TYPE_10bis_BODY>();
  *r = {};
  auto& fsl = r->Frequency_Short_List;
  fsl.list.count = 20;
  for (int e = 0; e < 20; ++e) {
    // Each string is filled with its own index, so the check on bytes[7] shows both that the right
    // item was converted and that its last byte was copied.
    memset(fsl.list.item[e].bits, e, 8);
    fsl.loc[e] = Loc(10 + 70 * e, 64);
  }
  r->BCCH_ARFCN.list.count = 1;
  r->BCCH_ARFCN.list.item[0] = 1023;
  r->BCCH_ARFCN.loc[0] = Loc(12, 10);
  r->Mobile_Allocation.list.count = 1;
  r->Mobile_Allocation.loc[0] = Loc(40, 0);
  // Past the array's maximum of 20, so the converter has to stop by itself. Member 17 of the value
  // is checked for exactly 20 items below.
  r->Tx_Integer.list.count = 25;  // held to the maximum
  std::unique_ptr<NasStructValue> v(ToValue_SYSTEM_INFORMATION_TYPE_10bis_BODY(r.get()));
  ASSERT_EQ(v->MemberCount(), 18u);
  const NasArrayValue* f = ArrayAt(v->Member(7));
  ASSERT_EQ(f->Count(), 20u);
  for (uint32_t e = 0; e < 20; ++e) {
    EXPECT_EQ(BinaryAt(f->At(e))->bitLength, 64u) << e;
    EXPECT_EQ(BinaryAt(f->At(e))->bytes[7], e) << e;
    EXPECT_EQ(f->At(e)->location, Loc(10 + 70 * e, 64)) << e;
  }
  EXPECT_EQ(IntAt(ArrayAt(v->Member(3))->At(0)), 1023);
  EXPECT_EQ(ArrayAt(v->Member(3))->At(0)->location, Loc(12, 10));
  const NasArrayValue* ma = ArrayAt(v->Member(6));
  ASSERT_EQ(ma->Count(), 1u);
  EXPECT_EQ(BinaryAt(ma->At(0))->bitLength, 0u);
  EXPECT_EQ(ma->At(0)->location, Loc(40, 0));
  // Every array is there, the empty ones too.
  for (uint32_t i = 2; i < 18; ++i) ASSERT_NE(v->Member(i), nullptr) << i;
  EXPECT_EQ(ArrayAt(v->Member(16))->Count(), 0u);
  EXPECT_EQ(ArrayAt(v->Member(17))->Count(), 20u);
  Print(v.get());
}

TEST(Csn1ShortPd, Si10terAndApplicationData) {
  auto ter = std::make_unique<rec::SYSTEM_INFORMATION_TYPE_10ter_BODY>();
  *ter = {};
  std::unique_ptr<NasStructValue> v(ToValue_SYSTEM_INFORMATION_TYPE_10ter_BODY(ter.get()));
  // Member 5 is mandatory and is there even for a zeroed record, while members 2 to 4 are
  // optional.
  ASSERT_NE(v->Member(5), nullptr);
  for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(v->Member(i), nullptr) << i;
  ter->BCCH_ARFCN = 1023;
  ter->BCCH_ARFCN_present = 1;
  v.reset(ToValue_SYSTEM_INFORMATION_TYPE_10ter_BODY(ter.get()));
  EXPECT_EQ(IntAt(v->Member(3)), 1023);

  auto app = std::make_unique<rec::NOTIFY_APPLICATION_DATA_BODY>();
  *app = {};
  app->data_identity = 0xA5;
  v.reset(ToValue_NOTIFY_APPLICATION_DATA_BODY(app.get()));
  // Nothing was written to the application data, yet it converts to its full 72 bits, as the type
  // is fixed.
  EXPECT_EQ(BinaryAt(v->Member(1))->bitLength, 72u);
  EXPECT_EQ(IntAt(v->Member(2)), 0xA5);
  EXPECT_EQ(v->Member(3), nullptr);
  EXPECT_EQ(v->Member(4), nullptr);
  app->MSISDN_length_present = 1;
  // Present with no bits differs from absent: member 4 was null before and is now an empty string
  // located at bit 90.
  app->MSISDN_present = 1;
  app->loc[4] = Loc(90, 0);
  v.reset(ToValue_NOTIFY_APPLICATION_DATA_BODY(app.get()));
  ASSERT_NE(v->Member(4), nullptr);
  EXPECT_EQ(BinaryAt(v->Member(4))->bitLength, 0u);
  EXPECT_EQ(v->Member(4)->location, Loc(90, 0));
}

// SI 10ter over the program: header, the description passed over, sequence,
// the ARFCN branch, a BSIC and the NCH position, then padding.
TEST(Csn1ShortPd, Si10terDecodes) {
  Bits b;
  // Two header bits and 2 * 64 = 128 bits of description put the next field at bit 130.
  b.Put(1, 2).Put(0, 64).Put(0, 64);  // the cell channel description, passed over
  // The sequence takes bits 130 and 131 and the branch bit is 132, so the ARFCN starts at 133, as
  // checked at the end. A 1 in the branch bit chooses the ARFCN over the position in the SI 5
  // list.
  b.Put(2, 2).Put(1, 1).Put(1023, 10).Put(1, 1).Put(63, 6).Put(17, 5).Pad();
  auto r = std::make_unique<rec::SYSTEM_INFORMATION_TYPE_10ter_BODY>();
  ASSERT_EQ(Decode(DecodeCsn1_SYSTEM_INFORMATION_TYPE_10ter_BODY, b, r.get()), b.n);
  EXPECT_EQ(r->SI10bis_Sequence, 2);
  EXPECT_EQ(r->Position_in_SI5_list_present, 0);
  EXPECT_EQ(r->BCCH_ARFCN_present, 1);
  EXPECT_EQ(r->BCCH_ARFCN, 1023);
  EXPECT_EQ(r->BSIC, 63);
  EXPECT_EQ(r->NCH_Position, 17);
  std::unique_ptr<NasStructValue> v(ToValue_SYSTEM_INFORMATION_TYPE_10ter_BODY(r.get()));
  EXPECT_EQ(v->Member(3)->location, Loc(133, 10));
}

TEST(Csn1ShortPd, RandomInputsConvertAndPrint) {
  // The last argument lists the inputs to start from. The first nine messages give none, while SI
  // 10 and the measurement report get one each.
  Hammer<rec::NOTIFICATION_FACCH_BODY>(DecodeCsn1_NOTIFICATION_FACCH_BODY,
                                       ToValue_NOTIFICATION_FACCH_BODY, {});
  Hammer<rec::VBS_VGCS_RECONFIGURE_BODY>(DecodeCsn1_VBS_VGCS_RECONFIGURE_BODY,
                                         ToValue_VBS_VGCS_RECONFIGURE_BODY, {});
  Hammer<rec::UPLINK_FREE_BODY>(DecodeCsn1_UPLINK_FREE_BODY, ToValue_UPLINK_FREE_BODY, {});
  Hammer<rec::VGCS_ADDITIONAL_INFORMATION_BODY>(DecodeCsn1_VGCS_ADDITIONAL_INFORMATION_BODY,
                                                ToValue_VGCS_ADDITIONAL_INFORMATION_BODY, {});
  Hammer<rec::VGCS_SMS_INFORMATION_BODY>(DecodeCsn1_VGCS_SMS_INFORMATION_BODY,
                                         ToValue_VGCS_SMS_INFORMATION_BODY, {});
  Hammer<rec::SYSTEM_INFORMATION_TYPE_10bis_BODY>(DecodeCsn1_SYSTEM_INFORMATION_TYPE_10bis_BODY,
                                                  ToValue_SYSTEM_INFORMATION_TYPE_10bis_BODY, {});
  Hammer<rec::VGCS_NEIGHBOUR_CELL_INFORMATION_BODY>(DecodeCsn1_VGCS_NEIGHBOUR_CELL_INFORMATION_BODY,
                                                    ToValue_VGCS_NEIGHBOUR_CELL_INFORMATION_BODY,
                                                    {});
  Hammer<rec::SYSTEM_INFORMATION_TYPE_10ter_BODY>(DecodeCsn1_SYSTEM_INFORMATION_TYPE_10ter_BODY,
                                                  ToValue_SYSTEM_INFORMATION_TYPE_10ter_BODY, {});
  Hammer<rec::NOTIFY_APPLICATION_DATA_BODY>(DecodeCsn1_NOTIFY_APPLICATION_DATA_BODY,
                                            ToValue_NOTIFY_APPLICATION_DATA_BODY, {});
  Bits si10;
  si10.Put(0, 2).Put(1, 1).H().Put(9, 5).Put(33, 6).L();
  // Three fields, each with a run of one H. The L before the six bits stands where Si10Decodes has
  // an H before the three-bit BCC, so this input covers the other form.
  for (int k = 0; k < 3; ++k) si10.H().H().L().L().Put(7, 6).L();
  // This L ends the list of fields, as it does in Si10Decodes.
  si10.L().Pad();
  Hammer<rec::SYSTEM_INFORMATION_TYPE_10_BODY>(DecodeCsn1_SYSTEM_INFORMATION_TYPE_10_BODY,
                                               ToValue_SYSTEM_INFORMATION_TYPE_10_BODY, {si10});
  Hammer<rec::Enhanced_Measurement_report_BODY>(DecodeCsn1_Enhanced_Measurement_report_BODY,
                                                ToValue_Enhanced_Measurement_report_BODY,
                                                {FromHex("0A800003FFFF")});
}

}  // namespace
}  // namespace nas
