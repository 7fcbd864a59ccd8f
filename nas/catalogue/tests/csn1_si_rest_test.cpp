// The rest octets of system information 1, 2bis, 2ter, 3, 4, 6, 7, 8 and 14
// to 18: generated decoders and converters over the real program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/registry.h"
#include "si_rest_test_util.h"

namespace nas {
namespace {

using si_test::At;
using si_test::Bits;
using si_test::Count;
using si_test::Decode;
using si_test::FromHex;
using si_test::Int;
using si_test::Loc;
using si_test::Padding;
using si_test::Present;
using Names = std::vector<std::string>;

// Padding is eight L steps in bits 0 to 7, so every optional group stays out of the value.
// SI13alt_POSITION depends on the step that would carry RA_COLOUR: when that step is L, the
// position bit is read after the indicators. Here it is bit 8, the first bit of the second 0x2B
// octet, which is 0.
TEST(Csn1SiRest, Si3PaddingLeavesOnlyTheSi13altPosition) {
  auto r = std::make_unique<rec::SI3RestOctet>();
  ASSERT_EQ(Decode(DecodeCsn1_SI3RestOctet, Padding(4), r.get()), 32);
  std::unique_ptr<NasStructValue> v(ToValue_SI3RestOctet(r.get()));
  EXPECT_EQ(Present(v.get()), Names{"SI13alt_POSITION"});
  EXPECT_EQ(Int(v.get(), "SI13alt_POSITION"), 0);
  EXPECT_EQ(At(v.get(), "SI13alt_POSITION")->location, Loc(8, 1));
  // Always four octets: more bits are left alone, fewer do not fit.
  EXPECT_EQ(Decode(DecodeCsn1_SI3RestOctet, Padding(5), r.get()), 32);
  // The explicit bit count overrules the four octets of data, so a limit one bit short gives -1
  // instead of a shorter result.
  EXPECT_EQ(Decode(DecodeCsn1_SI3RestOctet, Padding(4), r.get(), 31), -1);
}

// All ones does not mean all H: H is the inverse of the padding bit, and in 0x2B (00101011) bits
// 2, 4, 6 and 7 are already 1, so a 1 there is L. Bits 0, 16, 19, 21 and 25 are read as H and open
// their groups. Bits 20, 30 and 31 are read as L, so both classmark indicators and
// SI2quater_Indicator are missing. The steps and their fields use exactly 32 bits.
TEST(Csn1SiRest, Si3AllOnes) {
  auto r = std::make_unique<rec::SI3RestOctet>();
  ASSERT_EQ(Decode(DecodeCsn1_SI3RestOctet, FromHex("FF FF FF FF"), r.get()), 32);
  std::unique_ptr<NasStructValue> v(ToValue_SI3RestOctet(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"CBQ", "CELL_RESELECT_OFFSET", "TEMPORARY_OFFSET",
                                     "PENALTY_TIME", "Power_Offset", "System_Information_2ter",
                                     "WHERE", "RA_COLOUR", "SI13_POSITION"}));
  // Bit 0 is the H step and bit 1 is CBQ, so the offset takes bits 2 to 7, and six ones make 63.
  EXPECT_EQ(Int(v.get(), "CELL_RESELECT_OFFSET"), 63);
  EXPECT_EQ(At(v.get(), "CELL_RESELECT_OFFSET")->location, Loc(2, 6));
  // A present-only member: the integer 0 without a location.
  EXPECT_EQ(Int(v.get(), "System_Information_2ter"), 0);
  EXPECT_EQ(At(v.get(), "System_Information_2ter")->location, 0u);
  // With the RA_COLOUR step at H, SI13_POSITION is read inside that group and SI13alt_POSITION
  // does not appear; a value holds one or the other.
  EXPECT_EQ(At(v.get(), "SI13_POSITION")->Type()->Kind(), kKindEnum);
}

TEST(Csn1SiRest, Si3IndicatorsAndSi2quaterPosition) {
  // L for steps 1 and 2, H for the three present-only indicators and the
  // SI2quater indicator, L for WHERE and RA_COLOUR.
  Bits b;
  // L and H depend on the bit position. These eight steps are written as 0001 1000, since the
  // pattern has 1 at bits 2, 4, 6 and 7. The two plain bits that follow are SI2quater_POSITION at
  // bit 8 and SI13alt_POSITION at bit 9.
  b.L().L().H().H().L().L().H().H().Put(1, 1).Put(1, 1).Pad(32);
  auto r = std::make_unique<rec::SI3RestOctet>();
  ASSERT_EQ(Decode(DecodeCsn1_SI3RestOctet, b, r.get()), 32);
  std::unique_ptr<NasStructValue> v(ToValue_SI3RestOctet(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"System_Information_2ter", "Early_Classmark_Sending_Control",
                                     "_3G_Early_Classmark_Sending_Restriction",
                                     "SI2quater_Indicator", "SI13alt_POSITION"}));
  EXPECT_EQ(Int(v.get(), "SI2quater_Indicator.SI2quater_POSITION"), 1);
  EXPECT_EQ(At(v.get(), "SI2quater_Indicator.SI2quater_POSITION")->location, Loc(8, 1));
  // A group has no location of its own; only the field inside it carries one.
  EXPECT_EQ(At(v.get(), "SI2quater_Indicator")->location, 0u);
  EXPECT_EQ(Int(v.get(), "SI13alt_POSITION"), 1);
}

// SI 4, SI 7 and SI 8 share their layout; SI 4 alone has the break
// indicator step.
TEST(Csn1SiRest, Si4Si7Si8Padding) {
  auto r4 = std::make_unique<rec::SI4_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI4_Rest_Octets, Padding(3), r4.get()), 24);
  std::unique_ptr<NasStructValue> v(ToValue_SI4_Rest_Octets(r4.get()));
  // The two identity lists are not optional members, so they show up as empty arrays even when no
  // list was sent. Test their count, not their presence.
  EXPECT_EQ(Present(v.get()), (Names{"LSA_ID", "ShortLSA_ID"}));
  EXPECT_EQ(Count(v.get(), "LSA_ID"), 0);
  EXPECT_EQ(Count(v.get(), "ShortLSA_ID"), 0);
  // A message that ends right before its rest octets.
  EXPECT_EQ(Decode(DecodeCsn1_SI4_Rest_Octets, Padding(3), r4.get(), 0), 0);

  auto r7 = std::make_unique<rec::SI7_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI7_Rest_Octets, Padding(20), r7.get()), 160);
  v.reset(ToValue_SI7_Rest_Octets(r7.get()));
  EXPECT_EQ(Present(v.get()), (Names{"LSA_ID", "ShortLSA_ID"}));
  auto r8 = std::make_unique<rec::SI8_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI8_Rest_Octets, Padding(20), r8.get()), 160);
  v.reset(ToValue_SI8_Rest_Octets(r8.get()));
  EXPECT_EQ(Present(v.get()), (Names{"LSA_ID", "ShortLSA_ID"}));
}

TEST(Csn1SiRest, Si4BreakIndicator) {
  Bits b;
  // L at step 4 leads to the break indicator, where H would lead to the LSA part. H at step 5 then
  // makes Break_Indicator appear; padding has L there, and the member is absent.
  b.L().L().L().L().H().Pad(24);
  auto r = std::make_unique<rec::SI4_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI4_Rest_Octets, b, r.get()), 24);
  std::unique_ptr<NasStructValue> v(ToValue_SI4_Rest_Octets(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"Break_Indicator", "LSA_ID", "ShortLSA_ID"}));
  // The value is 0 although the step was H, so presence carries the information here, not the
  // number.
  EXPECT_EQ(Int(v.get(), "Break_Indicator"), 0);
}

// Long and short LSA identities are counted apart; the same layout fills
// the SI 7 and SI 8 records from step 5 on, as their step 4 comes first.
TEST(Csn1SiRest, LsaIdentitiesLongShortLong) {
  // The tail has to be appended through L and H, not as fixed octets: it starts at bit 4 for SI 4
  // and at bit 3 for SI 7, so the same steps give different raw bits.
  auto tail = [](Bits& b) {
    b.L().L().H();  // no LSA parameters, no cell identity; a list follows
    // An entry is a kind bit, the identity and a bit that says whether another follows. Kind 0 is
    // a long identity of 24 bits, kind 1 a short one of 10 bits.
    b.Put(0, 1).Put(0xABCDEF, 24).Put(1, 1);
    b.Put(1, 1).Put(1000, 10).Put(1, 1);
    b.Put(0, 1).Put(0x123456, 24).Put(0, 1);
    b.H().Put(2, 2).Put(1, 1).Put(1, 1);  // CBQ3 2, SI13alt_Position 1
    b.Pad(96);
  };
  Bits b4;
  b4.L().L().L().H();
  tail(b4);
  auto r4 = std::make_unique<rec::SI4_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI4_Rest_Octets, b4, r4.get()), 96);
  ASSERT_EQ(r4->LSA_ID.list.count, 2);
  // The short identity sent between the two long ones leaves no gap: each list numbers its own
  // entries, and the order across the lists survives only in the locations.
  EXPECT_EQ(r4->LSA_ID.list.item[0], 0xABCDEFu);
  EXPECT_EQ(r4->LSA_ID.list.item[1], 0x123456u);
  EXPECT_EQ(r4->LSA_ID.loc[0], Loc(8, 24));
  ASSERT_EQ(r4->ShortLSA_ID.list.count, 1);
  EXPECT_EQ(r4->ShortLSA_ID.list.item[0], 1000);
  // Seven steps and a kind bit put the first long identity at bits 8 to 31. Its follow bit is 32
  // and the next kind bit 33, so the short identity starts at bit 34.
  EXPECT_EQ(r4->ShortLSA_ID.loc[0], Loc(34, 10));
  std::unique_ptr<NasStructValue> v(ToValue_SI4_Rest_Octets(r4.get()));
  EXPECT_EQ(Int(v.get(), "CBQ3"), 2);
  EXPECT_EQ(Int(v.get(), "SI13alt_Position"), 1);
  EXPECT_EQ(Int(v.get(), "LSA_ID[1]"), 0x123456);
  EXPECT_EQ(At(v.get(), "ShortLSA_ID[0]")->location, Loc(34, 10));

  Bits b7;
  b7.L().L().L();
  tail(b7);
  auto r7 = std::make_unique<rec::SI7_Rest_Octets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI7_Rest_Octets, b7, r7.get()), 96);
  EXPECT_EQ(r7->LSA_ID.list.count, 2);
  EXPECT_EQ(r7->ShortLSA_ID.list.count, 1);
  EXPECT_EQ(r7->SI13alt_Position_present, 1);
}

TEST(Csn1SiRest, LsaIdentitiesOverTheirMaximum) {
  Bits b;
  b.L().L().L().L().L().H();
  // Each entry takes 1 + 10 + 1 = 12 bits, and the follow bit is cleared on the last one (k = 20).
  // The list is well formed and ends inside the data, so the only thing wrong with it is its
  // length.
  for (int k = 0; k < 21; ++k) b.Put(1, 1).Put(k, 10).Put(k < 20 ? 1 : 0, 1);
  b.L().Pad(b.n + 8);
  auto r = std::make_unique<rec::SI8_Rest_Octets>();
  EXPECT_EQ(Decode(DecodeCsn1_SI8_Rest_Octets, b, r.get()), kDecodeTooMany);
  // The 20 entries that fit stay in the record after the error, so a caller can still convert
  // them; the one with value 20 is dropped.
  EXPECT_EQ(r->ShortLSA_ID.list.count, 20);
  EXPECT_EQ(r->ShortLSA_ID.list.item[19], 19);
}

// DTM_support keeps the raw bit, not the meaning of L or H. Its place in both inputs has a 1 in
// the pattern, so H, which brings RAC and MAX_LAPDm, is stored as 0, and L, which brings neither,
// is stored as 1.
TEST(Csn1SiRest, Si6DtmSupportIsTheBitAsRead) {
  auto r = std::make_unique<rec::SI6RestOctet>();
  ASSERT_EQ(Decode(DecodeCsn1_SI6RestOctet, Padding(3), r.get()), 24);
  std::unique_ptr<NasStructValue> v(ToValue_SI6RestOctet(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"DTM_support", "BAND_INDICATOR"}));
  EXPECT_EQ(Int(v.get(), "DTM_support"), 1);  // L where the pattern has 1
  EXPECT_EQ(Int(v.get(), "BAND_INDICATOR"), 0);

  Bits b;
  // The indicator, one further bit, NLN_SACCH, a presence bit and the priority fill the first
  // octet, so NLN_status is bit 8. The L for the VBS and VGCS options is then bit 9, and DTM
  // support bit 10.
  b.H().Put(1, 1).Put(2, 2).Put(1, 1).Put(5, 3).Put(1, 1);  // NLN_SACCH 2, priority 5
  b.L().H().Put(0xA5, 8).Put(6, 3).Put(1, 1).Pad(32);       // DTM support, RAC, MAX_LAPDm
  ASSERT_EQ(Decode(DecodeCsn1_SI6RestOctet, b, r.get()), 32);
  v.reset(ToValue_SI6RestOctet(r.get()));
  EXPECT_EQ(Int(v.get(), "NLN_SACCH"), 2);
  EXPECT_EQ(Int(v.get(), "Call_priority"), 5);
  EXPECT_EQ(Int(v.get(), "NLN_status"), 1);
  EXPECT_EQ(At(v.get(), "VBS_VGCS_options"), nullptr);
  EXPECT_EQ(Int(v.get(), "DTM_support"), 0);  // H at bit 10, where the pattern has 1
  EXPECT_EQ(Int(v.get(), "RAC"), 0xA5);
  EXPECT_EQ(Int(v.get(), "MAX_LAPDm"), 6);
  EXPECT_EQ(Int(v.get(), "BAND_INDICATOR"), 1);
}

// SI 1, SI 2bis and SI 2ter: one row per case.
TEST(Csn1SiRest, Si1Si2bisSi2ter) {
  auto r1 = std::make_unique<rec::SI1RestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI1RestOctets, Padding(1), r1.get()), 8);
  std::unique_ptr<NasStructValue> v(ToValue_SI1RestOctets(r1.get()));
  EXPECT_EQ(Present(v.get()), Names{"BAND_INDICATOR"});
  Bits b;
  // One step, five bits of position and the band bit make seven; Pad fills the last one. The band
  // bit is read as it stands, so 1 gives 1.
  b.H().Put(17, 5).Put(1, 1).Pad(8);
  ASSERT_EQ(Decode(DecodeCsn1_SI1RestOctets, b, r1.get()), 8);
  v.reset(ToValue_SI1RestOctets(r1.get()));
  EXPECT_EQ(Int(v.get(), "NCH_Position"), 17);
  EXPECT_EQ(Int(v.get(), "BAND_INDICATOR"), 1);

  // Whatever the octet held, one member "dummy" of value 0.
  auto r2 = std::make_unique<rec::SI2bisRestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI2bisRestOctets, Padding(1), r2.get()), 8);
  v.reset(ToValue_SI2bisRestOctets(r2.get()));
  EXPECT_EQ(Present(v.get()), Names{"dummy"});
  EXPECT_EQ(Int(v.get(), "dummy"), 0);
  EXPECT_EQ(At(v.get(), "dummy")->location, 0u);

  auto r3 = std::make_unique<rec::SI2terRestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI2terRestOctets, Padding(4), r3.get()), 32);
  v.reset(ToValue_SI2terRestOctets(r3.get()));
  // Unlike the LSA lists, everything in this structure hangs on its first step, so padding gives a
  // value without a single member.
  EXPECT_EQ(Present(v.get()), Names{});
  Bits t;
  t.H().Put(1, 1).Put(0, 1).Put(3, 3).Put(5, 3);
  // Bits 0 to 8 hold the step, both change marks, index and count. Bits 9 to 11 are 1, 0, 1, with
  // the 0 leaving out the bandwidth, so the ARFCN starts at bit 12.
  t.Put(1, 1).Put(1, 2).Put(10700, 14).Put(0, 1);  // FDD without bandwidth
  t.Put(0, 1).Put(0, 1).L().Pad(32);
  ASSERT_EQ(Decode(DecodeCsn1_SI2terRestOctets, t, r3.get()), 32);
  v.reset(ToValue_SI2terRestOctets(r3.get()));
  EXPECT_EQ(Present(v.get()), (Names{"SI2ter_MP_CHANGE_MARK", "SI2ter_3G_CHANGE_MARK",
                                     "SI2ter_INDEX", "SI2ter_COUNT", "UTRAN_FDD_Description"}));
  EXPECT_EQ(Present(v.get(), "UTRAN_FDD_Description"), Names{"FDD_ARFCN"});
  EXPECT_EQ(Int(v.get(), "UTRAN_FDD_Description.FDD_ARFCN"), 10700);
  EXPECT_EQ(At(v.get(), "UTRAN_FDD_Description.FDD_ARFCN")->location, Loc(12, 14));
}

TEST(Csn1SiRest, Si16TwoFullAndOneShortIdentity) {
  Bits b;
  // MCC and MNC are written as plain 12-bit numbers and come back unchanged; the decoder does no
  // digit conversion.
  b.H().Put(3, 3).Put(2, 3).Put(1, 1).Put(262, 12).Put(15, 12);
  // The entries go short, long, long, so the last one is LSA_ID[1] and not item 2 of a common
  // list.
  b.Put(1, 1).Put(77, 10).Put(1, 1).Put(0, 1).Put(0x10, 24).Put(1, 1);
  b.Put(0, 1).Put(0x20, 24).Put(0, 1).Pad(104);
  auto r = std::make_unique<rec::SI16RestOctet>();
  ASSERT_EQ(Decode(DecodeCsn1_SI16RestOctet, b, r.get()), 104);
  std::unique_ptr<NasStructValue> v(ToValue_SI16RestOctet(r.get()));
  EXPECT_EQ(Int(v.get(), "MCC"), 262);
  EXPECT_EQ(Int(v.get(), "MNC"), 15);
  EXPECT_EQ(Count(v.get(), "LSA_ID"), 2);
  EXPECT_EQ(Int(v.get(), "LSA_ID[1]"), 0x20);
  EXPECT_EQ(Count(v.get(), "ShortLSA_ID"), 1);
  EXPECT_EQ(Int(v.get(), "ShortLSA_ID[0]"), 77);
}

TEST(Csn1SiRest, Si18ContainerLists) {
  Bits b;
  b.Put(2, 2).Put(5, 3).Put(1, 1).Put(0, 2);
  // A message is a 3-bit discriminator, a 5-bit octet count and that many octets. The first starts
  // at bit 8 and takes 8 + 24 bits, so the second starts at bit 40 and its only octet at bit 48.
  b.Put(1, 3).Put(3, 5).Put(0xA1, 8).Put(0xA2, 8).Put(0xA3, 8);
  b.Put(2, 3).Put(1, 5).Put(0xB1, 8);
  b.Put(0, 3).Put(0, 5).Pad(b.n + 16);  // a message of no octets ends the list
  auto r = std::make_unique<rec::SI18RestOctet>();
  const int32_t bits = b.n;
  const DecodeResult res = Decode(DecodeCsn1_SI18RestOctet, b, r.get());
  // The result covers the filler behind the closing message too, not just the bits up to the end
  // of the list.
  ASSERT_EQ(res, bits);
  std::unique_ptr<NasStructValue> v(ToValue_SI18RestOctet(r.get()));
  EXPECT_EQ(Int(v.get(), "SI18_CHANGE_MARK"), 2);
  EXPECT_EQ(Int(v.get(), "SI18_LAST"), 1);
  // The message of no octets only ends the list and is not stored, so the count is 2 and not 3.
  ASSERT_EQ(Count(v.get(), "Non_GSM_Message"), 2);
  EXPECT_EQ(Count(v.get(), "Non_GSM_Message[0].CONTAINER"), 3);
  EXPECT_EQ(Int(v.get(), "Non_GSM_Message[0].CONTAINER[2]"), 0xA3);
  EXPECT_EQ(Int(v.get(), "Non_GSM_Message[1].Non_GSM_Protocol_Discriminator"), 2);
  EXPECT_EQ(Count(v.get(), "Non_GSM_Message[1].CONTAINER"), 1);
  EXPECT_EQ(Int(v.get(), "Non_GSM_Message[1].CONTAINER[0]"), 0xB1);
  EXPECT_EQ(At(v.get(), "Non_GSM_Message[1].CONTAINER[0]")->location, Loc(48, 8));
}

TEST(Csn1SiRest, Si14AndSi15DynamicArfcnMapping) {
  auto r14 = std::make_unique<rec::SI14RestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI14RestOctets, Padding(16), r14.get()), 128);
  std::unique_ptr<NasStructValue> v(ToValue_SI14RestOctets(r14.get()));
  // The index, count and change mark have no presence step, so the padding pattern itself is
  // decoded into them. The mapping is likewise there, with its lists empty.
  EXPECT_EQ(Present(v.get()), (Names{"SI14_INDEX", "SI14_COUNT", "DM_CHANGE_MARK",
                                     "DYNAMIC_ARFCN_MAPPING_Description"}));
  for (const char* list : {"GSM_Band", "ARFCN_FIRST", "BAND_OFFSET", "ARFCN_RANGE"})
    EXPECT_EQ(Count(v.get(), std::string("DYNAMIC_ARFCN_MAPPING_Description.") + list), 0) << list;

  Bits b;
  b.Put(1, 2).Put(3, 2).Put(9, 4);
  // An entry is 1 + 4 + 10 + 10 + 7 = 32 bits after an 8-bit head, so the closing 0 is bit 72. The
  // values 1023 and 127 fill their fields with ones, so a field cut at the wrong bit would disturb
  // its neighbours.
  for (int k = 0; k < 2; ++k)
    b.Put(1, 1).Put(k + 1, 4).Put(100 * k + 1, 10).Put(1023, 10).Put(127, 7);
  b.Put(0, 1).Pad(160);
  auto r15 = std::make_unique<rec::SI15RestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_SI15RestOctets, b, r15.get()), 160);
  v.reset(ToValue_SI15RestOctets(r15.get()));
  EXPECT_EQ(Int(v.get(), "DM_CHANGE_MARK"), 9);
  EXPECT_EQ(Count(v.get(), "DYNAMIC_ARFCN_MAPPING_Description.ARFCN_FIRST"), 2);
  // The mapping is held as parallel lists: index 1 in each belongs to the second entry, whose
  // first ARFCN is 100 * 1 + 1 = 101.
  EXPECT_EQ(Int(v.get(), "DYNAMIC_ARFCN_MAPPING_Description.ARFCN_FIRST[1]"), 101);
  EXPECT_EQ(Int(v.get(), "DYNAMIC_ARFCN_MAPPING_Description.BAND_OFFSET[1]"), 1023);
  EXPECT_EQ(Int(v.get(), "DYNAMIC_ARFCN_MAPPING_Description.ARFCN_RANGE[0]"), 127);
}

TEST(Csn1SiRest, Descriptors) {
  EnsureTypesBuilt(BuildAllTypes);
  ASSERT_NE(TypeDesc_SI3RestOctet, nullptr);
  // Members are fetched by position, so adding or moving one in the catalogue shifts the indexes
  // used in this test.
  const NasMemberDesc* m = TypeDesc_SI3RestOctet->MemberAt(10);
  EXPECT_STREQ(m->Name(), "_3G_Early_Classmark_Sending_Restriction");
  // The owner's name and the member's are joined by an underscore; this member begins with one
  // itself, hence the two in a row.
  EXPECT_STREQ(m->Type()->Name(), "SI3RestOctet__3G_Early_Classmark_Sending_Restriction");
  // Width 0 marks a present-only member: no bits are stored for it beyond the fact that its step
  // was H.
  EXPECT_EQ(static_cast<const NasIntDesc*>(m->Type())->bitWidth, 0u);
  EXPECT_TRUE(m->optional);
  const NasMemberDesc* dummy = TypeDesc_SI2bisRestOctets->MemberAt(0);
  EXPECT_STREQ(dummy->Type()->Name(), "SI2bisRestOctets_dummy");
  EXPECT_FALSE(dummy->optional);
  const auto* lsa =
      static_cast<const NasArrayDesc*>(TypeDesc_SI7_Rest_Octets->MemberAt(12)->Type());
  EXPECT_STREQ(lsa->ElementType()->Name(), "SI7_Rest_Octets_LSA_ID_data");
  EXPECT_EQ(static_cast<const NasIntDesc*>(lsa->ElementType())->bitWidth, 24u);
  EXPECT_STREQ(TypeDesc_SI8_Rest_Octets->MemberAt(4)->Type()->Name(),
               "SI8_Rest_Octets_Power_Offset");
  // The one member more than in SI 7 is the break indicator, which also moves the members behind
  // it by one place.
  EXPECT_EQ(TypeDesc_SI4_Rest_Octets->MemberCount(), 17u);
  EXPECT_EQ(TypeDesc_SI7_Rest_Octets->MemberCount(), 16u);
  EXPECT_STREQ(TypeDesc_SI2terRestOctets->MemberAt(6)->Type()->Name(),
               "SI2terRestOctets__3G_MEASUREMENT_Parameters_Description");
  EXPECT_STREQ(TypeDesc_SI18RestOctet->MemberAt(3)->Type()->Name(),
               "SI18RestOctet_Non_GSM_Message");
}

}  // namespace
}  // namespace nas
