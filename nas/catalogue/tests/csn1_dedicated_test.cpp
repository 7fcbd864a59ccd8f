// The CSN.1 structures of the dedicated and dual-transfer modes, the IAR,
// IAX and NT/N rest octets, the multirate configuration and the classmark 3
// value: generated decoders and converters over the real program.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "csn1_test_util.h"

namespace nas {
namespace {

using namespace csn1test;

// A whole message in hex that takes the LH branch. In CSN.1 a bit is L when it equals the 0x2B
// padding at its position and H when it differs. 0x48 begins 01 and the padding begins 00, so the
// first bit is L and the second H. The bits after that are plain: 00, then 10001, which is the 17
// expected in Extended_RA.
TEST(Csn1Dedicated, IaRestOctetsEgprsUplink) {
  auto r = std::make_unique<rec::IARestOctets>();
  const Bits b = FromHex("48 A9 AC 65 43 99 4E 6B 2B 2B 2B");
  ASSERT_EQ(Decode(DecodeCsn1_IARestOctets, b, r.get()), 88);
  EXPECT_EQ(r->LH_detected_present, 1);
  EXPECT_EQ(r->LL_detected_present + r->HH_detected_present, 0);
  ASSERT_EQ(r->EGPRS_Packet_Uplink_Assignment_present, 1);
  const auto& a = r->EGPRS_Packet_Uplink_Assignment;
  EXPECT_EQ(a.Extended_RA, 17);
  EXPECT_EQ(a.TFI_ASSIGNMENT, 9);
  EXPECT_EQ(a.USF, 5);
  EXPECT_EQ(a.EGPRS_CHANNEL_CODING_COMMAND.EGPRS_MCS, 3);
  EXPECT_EQ(a.EGPRS_Window_Size.EGPRS_Window_Size, 10);
  EXPECT_EQ(a.GAMMA, 7);
  EXPECT_EQ(a.PDCH_PAIR_INDICATION, 2);
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run if it is
  // empty.
  ASSERT_EQ(a.Additional_USF.list.count, 1);
  EXPECT_EQ(a.Additional_USF.list.item[0], 4);
  EXPECT_EQ(a.USF2, 6);
  ASSERT_EQ(a.Additional_USF2.list.count, 1);
  // A list inside a list: the outer one has a single item, and that item carries its own count of
  // 3.
  EXPECT_EQ(a.Additional_USF2.list.item[0].count, 3);
  // What the uplink-timeslot export reads.
  EXPECT_EQ(a.USF_present, 1);
  std::unique_ptr<NasStructValue> v(ToValue_IARestOctets(r.get()));
  // An absent member keeps its slot as a null pointer, so member indices stay fixed whichever
  // branch was decoded. Callers have to test for null before using a slot.
  EXPECT_NE(v->Member(2), nullptr);
  EXPECT_EQ(v->Member(0), nullptr);
}

// The handover indicator of the LL branch is present exactly when its bit
// is H; IAX reads the same field as a plain bit.
TEST(Csn1Dedicated, IaRestOctetsHandoverIndicator) {
  auto r = std::make_unique<rec::IARestOctets>();
  for (int h = 0; h < 2; ++h) {
    Bits b;
    // L and H depend on the position at which they are written, so these calls have to stay in
    // message order. Moving one would change the bit it writes.
    b.L().L();
    if (h)
      b.H();
    else
      b.L();
    // From here to bit 24 everything equals the padding, so the indicator's bit is the one
    // difference between the two rounds.
    b.L();
    while (b.n < 24) b.L();
    ASSERT_EQ(Decode(DecodeCsn1_IARestOctets, b, r.get()), 24) << h;
    EXPECT_EQ(r->LL_detected_present, 1);
    EXPECT_EQ(r->Compressed_Inter_RAT_HO_INFO_IND_present, h) << h;
    // A present-only member prints as its name and 0; an absent one not at all.
    std::unique_ptr<NasStructValue> v(ToValue_IARestOctets(r.get()));
    EXPECT_EQ(Print(v.get()),
              h ? "\nLL_detected: 0\nCompressed_Inter_RAT_HO_INFO_IND: 0\n" : "\nLL_detected: 0\n")
        << h;
  }
}

// Members of width 0 that are not present-only still print nothing: the
// padding member of the SI2bis rest octets and the spare bits of an element.
TEST(Csn1Dedicated, OnlyPresentOnlyMembersOfWidthZeroPrint) {
  auto r = std::make_unique<rec::SI2bisRestOctets>();
  Bits b;
  while (b.n < 8) b.L();
  ASSERT_EQ(Decode(DecodeCsn1_SI2bisRestOctets, b, r.get()), 8);
  std::unique_ptr<NasStructValue> v(ToValue_SI2bisRestOctets(r.get()));
  // The member exists in the value tree, yet the printed text is a lone newline. Absence from the
  // output therefore does not mean that a slot is null.
  ASSERT_NE(v->Member(0), nullptr);
  EXPECT_EQ(Print(v.get()), "\n");
  // The descriptor's presentOnly flag is what separates the two kinds of member, since their width
  // of 0 is the same.
  EXPECT_FALSE(TypeDesc_SI2bisRestOctets->MemberAt(0)->presentOnly);
  EXPECT_TRUE(TypeDesc_IARestOctets->MemberAt(0)->presentOnly);
}

TEST(Csn1Dedicated, IaRestOctetsDescriptor) {
  // Nothing is decoded or converted in this test beforehand, so it has the descriptors built
  // itself before reading the global pointers.
  EnsureTypesBuilt(BuildAllTypes);
  ASSERT_NE(TypeDesc_IARestOctets, nullptr);
  EXPECT_EQ(TypeDesc_IARestOctets->MemberCount(), 11u);
  const TreeCounts c = CountTree(TypeDesc_IARestOctets);
  // Totals over the whole descriptor tree, nested structures included. A member added, dropped or
  // made optional anywhere below the root shifts them, even where no named check looks.
  EXPECT_EQ(c.types, 95);
  EXPECT_EQ(c.members, 91);
  EXPECT_EQ(c.optional, 74);
  // The cast is unchecked: it holds because the member at index 3 is a structure. If the member
  // order changes, the index and the cast have to be looked at together.
  const auto* egprs = static_cast<const NasStructDesc*>(TypeDesc_IARestOctets->MemberAt(3)->Type());
  EXPECT_STREQ(egprs->Name(), "IARestOctets_EGPRS_Packet_Uplink_Assignment");
  const auto* pda = static_cast<const NasStructDesc*>(TypeDesc_IARestOctets->MemberAt(9)->Type());
  // Nested type names are built from the path: record, member, then inner member, joined by
  // underscores.
  EXPECT_STREQ(pda->MemberAt(10)->Type()->Name(),
               "IARestOctets_Packet_Downlink_Assignment_BTS_PWR_CRTL_MODE");
}

TEST(Csn1Dedicated, P1RestOctetsGroupCall) {
  auto r = std::make_unique<rec::P1RestOctets>();
  const Bits b = FromHex("D8 24 68 AC F1 3A BC DE FC 04 08 0C 10 14 18 1C 21 2B 2B 2B");
  ASSERT_EQ(Decode(DecodeCsn1_P1RestOctets, b, r.get()), 160);
  EXPECT_EQ(r->NLN_PCH, 2);
  EXPECT_EQ(r->NLN_status, 1);
  ASSERT_EQ(r->Group_Call_Reference_present, 1);
  EXPECT_EQ(r->Group_Call_Reference[0], 0x12);
  // The reference is 36 bits, stored from the top of the first byte. Four bytes hold 32 of them,
  // and the last four bits, 1001, fill the upper half of the fifth, giving 0x90 and not 0x09.
  EXPECT_EQ(r->Group_Call_Reference[4], 0x90);
  // Loc takes a bit offset and a width. Seven bits come first: a flag, two bits of NLN_PCH, one of
  // NLN_status and three more flags.
  EXPECT_EQ(r->loc[4], Loc(7, 36));
  EXPECT_EQ(r->Channel_Description, 0xABCDEFu);
  EXPECT_EQ(r->Frequency_Short_List_present, 1);
  // The list runs from bit 70 for 64 bits, so the two packet page indications are bits 134 and
  // 135. These are the 01 that ends octet 0x21, and they are stored as sent.
  EXPECT_EQ(r->loc[7], Loc(70, 64));
  EXPECT_EQ(r->Packet_Page_Indication_1_present, 1);
  EXPECT_EQ(r->Packet_Page_Indication_1, 0);
  EXPECT_EQ(r->Packet_Page_Indication_2, 1);
  std::unique_ptr<NasStructValue> v(ToValue_P1RestOctets(r.get()));
  // The text is not compared; the call just takes the printer through a record with long binary
  // members.
  Print(v.get());
}

TEST(Csn1Dedicated, IarRestOctets) {
  Bits b;
  // Four optional fields, each led by a plain flag bit. The first is absent, the second holds 17
  // and the last two are absent, which makes 9 bits. The next 7 complete the second octet and the
  // final 8 make 24.
  b.Put(0, 1).Put(1, 1).Put(17, 5).Put(0, 1).Put(0, 1).Put(0x2B, 7).Put(0x2B2B, 8);
  auto r = std::make_unique<rec::IARRestOctets>();
  ASSERT_EQ(Decode(DecodeCsn1_IARRestOctets, b, r.get(), 24), 24);
  EXPECT_EQ(r->Extended_RA_1_present + r->Extended_RA_3_present + r->Extended_RA_4_present, 0);
  EXPECT_EQ(r->Extended_RA_2_present, 1);
  EXPECT_EQ(r->Extended_RA_2, 17);
  EXPECT_EQ(r->loc[1], Loc(2, 5));
  std::unique_ptr<NasStructValue> v(ToValue_IARRestOctets(r.get()));
  // Exactly one of the four slots is filled, and it is the one whose flag was set.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v->Member(i) != nullptr, i == 1) << i;
  // The converter carries the decoded bit position over into the value.
  EXPECT_EQ(v->Member(1)->location, Loc(2, 5));
}

TEST(Csn1Dedicated, IaxRestOctets) {
  auto r = std::make_unique<rec::IAXRestOctets>();
  // A plain bit here: 1 is 1, whatever the padding would say.
  Bits b;
  b.Put(1, 1).Put(0x2B, 7);
  ASSERT_EQ(Decode(DecodeCsn1_IAXRestOctets, b, r.get()), 8);
  EXPECT_EQ(r->Compressed_Inter_RAT_HO_INFO_IND, 1);
  EXPECT_EQ(r->loc[0], Loc(0, 1));
  *r = rec::IAXRestOctets{};
  std::unique_ptr<NasStructValue> v(ToValue_IAXRestOctets(r.get()));
  ASSERT_NE(v->Member(0), nullptr) << "mandatory, converted from zeros";
  // The record was reset and not decoded again, so both the value and its location are zero. A
  // mandatory member has no presence flag that could leave its slot null.
  EXPECT_EQ(IntAt(v->Member(0)), 0);
  EXPECT_EQ(v->Member(0)->location, 0u);
}

TEST(Csn1Dedicated, ChReqDesc2) {
  auto r = std::make_unique<rec::ChReqDesc2>();
  Bits bare;
  // No PFI and no additions. The closing L falls on bit 28, where the padding bit is 1, so it is
  // written as a 1 and still means absent. A plain zero there would read as H.
  bare.Put(2, 2).Put(5, 4).Put(1, 2).Put(1, 1).Put(0, 1).Put(1000, 16).Put(0, 1).Put(1, 1).L();
  ASSERT_EQ(Decode(DecodeCsn1_ChReqDesc2, bare, r.get()), bare.n);
  EXPECT_EQ(r->PACKET_ESTABLISHMENT_CAUSE, 2);
  EXPECT_EQ(r->Channel_Request_Description.PEAK_THROUGHPUT_CLASS, 5);
  EXPECT_EQ(r->Channel_Request_Description.RLC_OCTET_COUNT, 1000);
  // The offset counts from the start of the message, not of the nested structure: 2 bits of cause,
  // then 4 + 2 + 1 + 1, puts the octet count at bit 10.
  EXPECT_EQ(r->Channel_Request_Description.loc[4], Loc(10, 16));
  EXPECT_EQ(r->Multiple_TBF_Capability, 1);
  std::unique_ptr<NasStructValue> v(ToValue_ChReqDesc2(r.get()));
  // Slot 2 is the PFI that was flagged absent, and the slots after 3 belong to the additions that
  // L left out.
  for (uint32_t i = 0; i < v->MemberCount(); ++i)
    EXPECT_EQ(v->Member(i) != nullptr, i <= 1 || i == 3) << i;

  Bits full;
  full.Put(1, 2).Put(0, 4).Put(0, 2).Put(0, 1).Put(1, 1).Put(7, 16).Put(1, 1).Put(0x55, 7);
  // H falls on bit 35, where the padding bit is 0, so it too is written as a 1. Compared with the
  // L at bit 28 above, the same bit value has the opposite meaning.
  full.Put(0, 1).H().Put(1, 1).Put(0, 1).Put(2, 2).Put(3, 2);
  ASSERT_EQ(Decode(DecodeCsn1_ChReqDesc2, full, r.get()), full.n);
  EXPECT_EQ(r->PFI_present, 1);
  EXPECT_EQ(r->PFI, 0x55);
  EXPECT_EQ(r->RLC_Non_persistent_Mode_Capability, 1);
  // Presence follows from H, not from the field's value: the capability is sent as 0 and still
  // counts as present.
  EXPECT_EQ(r->Reduced_Latency_Capability_present, 1);
  EXPECT_EQ(r->Reduced_Latency_Capability, 0);
  EXPECT_EQ(r->Uplink_EGPRS2, 2);
  EXPECT_EQ(r->Downlink_EGPRS2, 3);
  v.reset(ToValue_ChReqDesc2(r.get()));
  for (uint32_t i = 0; i < v->MemberCount(); ++i) EXPECT_NE(v->Member(i), nullptr) << i;
}

TEST(Csn1Dedicated, DtmInfoRestOctets) {
  auto r = std::make_unique<rec::DTMInfoRestOctets>();
  Bits b;
  // The fixed part is 3 + 5 + 16 = 24 bits. H opens the additions at bit 24, and the last bit,
  // MNCI_SUPPORT, is bit 27.
  b.Put(5, 3).Put(19, 5).Put(0xBEEF, 16).H().Put(1, 1).Put(1, 1).Put(0, 1);
  ASSERT_EQ(Decode(DecodeCsn1_DTMInfoRestOctets, b, r.get()), b.n);
  EXPECT_EQ(r->MAX_LAPDm, 5);
  EXPECT_EQ(r->GPRS_MS_TXPWR_MAX_CCH, 19);
  EXPECT_EQ(r->Cell_identity, 0xBEEF);
  EXPECT_EQ(r->DEDICATED_MODE_MBMS_NOTIFICATION_SUPPORT_present, 1);
  EXPECT_EQ(r->MNCI_SUPPORT_present, 1);
  EXPECT_EQ(r->MNCI_SUPPORT, 0);
  EXPECT_EQ(r->loc[4], Loc(27, 1));

  Bits bare;
  bare.Put(1, 3).Put(2, 5).Put(3, 16).L();
  ASSERT_EQ(Decode(DecodeCsn1_DTMInfoRestOctets, bare, r.get()), bare.n);
  // The same record held both flags as 1 from the decode above, so zeros here show that a new
  // decode does not leave old presence flags standing.
  EXPECT_EQ(r->DEDICATED_MODE_MBMS_NOTIFICATION_SUPPORT_present + r->MNCI_SUPPORT_present, 0);
}

TEST(Csn1Dedicated, DynamicArfcnMapping) {
  auto r = std::make_unique<rec::DynamicARFCNMapping>();
  Bits b;
  // A 1 opens a round and a 0 ends the run. A round is 1 + 4 + 10 + 10 + 7 = 32 bits, so the
  // second starts at bit 32 and its ARFCN_FIRST at 32 + 1 + 4 = 37.
  b.Put(1, 1).Put(3, 4).Put(512, 10).Put(100, 10).Put(90, 7);
  b.Put(1, 1).Put(8, 4).Put(128, 10).Put(0, 10).Put(127, 7).Put(0, 1);
  ASSERT_EQ(Decode(DecodeCsn1_DynamicARFCNMapping, b, r.get()), b.n);
  const auto& d = r->DYNAMIC_ARFCN_MAPPING_Description;
  // The rounds are not stored as a list of structures: each field has a list of its own, and one
  // index across the four lists gives one round.
  ASSERT_EQ(d.GSM_Band.list.count, 2);
  ASSERT_EQ(d.ARFCN_FIRST.list.count, 2);
  ASSERT_EQ(d.BAND_OFFSET.list.count, 2);
  ASSERT_EQ(d.ARFCN_RANGE.list.count, 2);
  EXPECT_EQ(d.GSM_Band.list.item[1], 8);
  EXPECT_EQ(d.ARFCN_FIRST.list.item[0], 512);
  EXPECT_EQ(d.BAND_OFFSET.list.item[0], 100);
  EXPECT_EQ(d.ARFCN_RANGE.list.item[1], 127);
  EXPECT_EQ(d.ARFCN_FIRST.loc[1], Loc(37, 10));

  // Four counts of their own, each converted with its own.
  *r = rec::DynamicARFCNMapping{};
  auto& m = r->DYNAMIC_ARFCN_MAPPING_Description;
  m.GSM_Band.list.count = 1;
  m.ARFCN_FIRST.list.count = 2;
  m.BAND_OFFSET.list.count = 3;
  m.ARFCN_RANGE.list.count = 4;
  // The fourth entry exists in this list alone. Converting with any of the other counts would lose
  // its value and its location.
  m.ARFCN_RANGE.list.item[3] = 9;
  m.ARFCN_RANGE.loc[3] = Loc(40, 7);
  std::unique_ptr<NasStructValue> v(ToValue_DynamicARFCNMapping(r.get()));
  const auto* group = StructAt(v->Member(0));
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(ArrayAt(group->Member(k))->Count(), k + 1) << k;
  EXPECT_EQ(IntAt(ArrayAt(group->Member(3))->At(3)), 9);
  EXPECT_EQ(ArrayAt(group->Member(3))->At(3)->location, Loc(40, 7));
}

// The first 27 bits of the message: 17 of fixed options, a flag and three 3-bit counters. It stops
// right before the extension flag, so a caller must add that flag, and the extension if it is 1,
// before the power control part.
Bits GprsCellOptionsHead() {
  Bits b;
  b.Put(1, 2).Put(3, 3).Put(4, 3).Put(2, 3).Put(1, 1).Put(0, 1).Put(9, 4);
  b.Put(1, 1).Put(1, 3).Put(2, 3).Put(3, 3);
  return b;
}

// These 19 bits directly follow the cell options. If the decoder left the extension at the wrong
// bit, the distinct values here would come out shifted.
void PutPowerControl(Bits& b) {
  b.Put(10, 4).Put(20, 5).Put(15, 5).Put(1, 1).Put(7, 4);
}

TEST(Csn1Dedicated, GprsBroadcastInfo) {
  auto r = std::make_unique<rec::GPRSBCastInfo>();
  Bits plain = GprsCellOptionsHead();
  plain.Put(0, 1);
  PutPowerControl(plain);
  ASSERT_EQ(Decode(DecodeCsn1_GPRSBCastInfo, plain, r.get()), plain.n);
  const auto& o = r->GPRS_Cell_Options;
  EXPECT_EQ(o.NMO, 1);
  EXPECT_EQ(o.T3192, 4);
  EXPECT_EQ(o.BS_CV_MAX, 9);
  EXPECT_EQ(o.PAN_MAX_present, 1);
  EXPECT_EQ(o.PAN_MAX, 3);
  EXPECT_EQ(o.ext_present, 0);
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.ALPHA, 10);
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.N_AVG_I, 7);
  // Whatever the extension's fields hold, no flag means no member.
  r->GPRS_Cell_Options.ext.CCN_ACTIVE = 1;
  // Set by hand after the decode, while ext_present stays 0. The outer flag decides, so the
  // converter must not look at the inner one.
  r->GPRS_Cell_Options.ext.CCN_ACTIVE_present = 1;
  std::unique_ptr<NasStructValue> v(ToValue_GPRSBCastInfo(r.get()));
  EXPECT_EQ(StructAt(v->Member(0))->Member(10), nullptr);
  EXPECT_NE(StructAt(v->Member(1)), nullptr);

  // A short window: the fields it holds, none beyond it.
  Bits shortext = GprsCellOptionsHead();
  // The length field holds the window size less one: 5 announces the 6 bits that follow. They
  // reach as far as NW_EXT_UTBF, and the later fields stay absent although more message follows.
  shortext.Put(1, 1).Put(5, 6).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(0, 1);
  // 27 bits of head, 1 flag, 6 of length and 6 of window put the power control part at bit 40.
  const int32_t power = shortext.n;
  PutPowerControl(shortext);
  ASSERT_EQ(Decode(DecodeCsn1_GPRSBCastInfo, shortext, r.get()), shortext.n);
  // A reference into the record, not a copy: after the next decode the same name shows the fields
  // of the long window.
  const auto& e = r->GPRS_Cell_Options.ext;
  EXPECT_EQ(r->GPRS_Cell_Options.ext_present, 1);
  EXPECT_EQ(e.EGPRS_PACKET__CHANNEL_REQUEST_present, 0);
  EXPECT_EQ(e.PFC_FEATURE_MODE, 1);
  EXPECT_EQ(e.NW_EXT_UTBF_present, 1);
  EXPECT_EQ(e.MULTIPLE_TBF_CAPABILITY_present + e.EXT_UTBF_NO_DATA_present +
                e.DTM_ENHANCEMENTS_CAPABILITY_present + e.MNCI_SUPPORT_present +
                e.REDUCED_LATENCY_ACCESS_present,
            0);
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.loc[0], Loc(power, 4));
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.ALPHA, 10);

  // A long window: what a later release adds is passed over.
  Bits longext = GprsCellOptionsHead();
  // 26 announces 27 bits: 1 + 1 + 4 + 8 + 4 for the fields known here, then 9 that no field takes.
  // The decoder has to step over those 9 for the power control part to line up.
  longext.Put(1, 1).Put(26, 6).Put(1, 1).Put(1, 1).Put(6, 4).Put(0xFF, 8).Put(1, 1).Put(1, 1);
  longext.Put(0, 1).Put(1, 1).Put(0x155, 9);
  PutPowerControl(longext);
  ASSERT_EQ(Decode(DecodeCsn1_GPRSBCastInfo, longext, r.get()), longext.n);
  EXPECT_EQ(e.EGPRS_PACKET__CHANNEL_REQUEST, 1);
  EXPECT_EQ(e.BEP_PERIOD, 6);
  EXPECT_EQ(e.DEDICATED_MODE_MBMS_NOTIFICATION_SUPPORT, 1);
  EXPECT_EQ(e.MNCI_SUPPORT, 0);
  EXPECT_EQ(e.REDUCED_LATENCY_ACCESS, 1);
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.T_AVG_W, 20);
  EXPECT_EQ(r->GPRS_Power_Control_Parameters.N_AVG_I, 7);
}

TEST(Csn1Dedicated, MultirateSpeechConfiguration) {
  auto r = std::make_unique<rec::MultirateSpeechCfgIE>();
  Bits b;
  // 0x2A is 001 0 1 0 10: version 1, NSCB 0, ICMI 1, a spare bit and start mode 2. Two more bits
  // follow the mode octet, so the first pair starts at bit 18 and the next ones 10 bits apart.
  b.Put(0x2A, 8).Put(0x95, 8).Put(0, 2);
  const uint8_t thr[] = {10, 20, 30}, hyst[] = {3, 5, 7};
  for (int k = 0; k < 3; ++k) b.Put(thr[k], 6).Put(hyst[k], 4);
  ASSERT_EQ(Decode(DecodeCsn1_MultirateSpeechCfgIE, b, r.get()), 48);
  EXPECT_EQ(r->MR_version, 1);
  EXPECT_EQ(r->NSCB, 0);
  EXPECT_EQ(r->ICMI, 1);
  EXPECT_EQ(r->Start_mode, 2);
  const uint8_t modes[] = {r->Set_of_AMR_codec_modes1, r->Set_of_AMR_codec_modes2,
                           r->Set_of_AMR_codec_modes3, r->Set_of_AMR_codec_modes4,
                           r->Set_of_AMR_codec_modes5, r->Set_of_AMR_codec_modes6,
                           r->Set_of_AMR_codec_modes7, r->Set_of_AMR_codec_modes8};
  // Mode 1 is the top bit of the octet and mode 8 the lowest, so 0x95 gives 1, 0, 0, 1, 0, 1, 0,
  // 1.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(modes[k], (0x95 >> (7 - k)) & 1) << k;
  ASSERT_EQ(r->codec.list.count, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r->codec.list.item[k].Threshold, thr[k]) << k;
    EXPECT_EQ(r->codec.list.item[k].Hysteresis, hyst[k]) << k;
    EXPECT_EQ(r->codec.list.item[k].loc[0], Loc(18 + 10 * k, 6)) << k;
  }

  Bits two;
  two.Put(0x2A, 8).Put(0x95, 8);
  ASSERT_EQ(Decode(DecodeCsn1_MultirateSpeechCfgIE, two, r.get()), 16);
  // The message may end after two octets. The count drops from the 3 of the earlier decode to 0.
  EXPECT_EQ(r->codec.list.count, 0);
  std::unique_ptr<NasStructValue> v(ToValue_MultirateSpeechCfgIE(r.get()));
  for (uint32_t i = 0; i < 12; ++i) EXPECT_NE(v->Member(i), nullptr) << i;
  // A list without entries becomes an empty array, not a null slot, unlike an absent optional
  // member.
  EXPECT_EQ(ArrayAt(v->Member(12))->Count(), 0u);

  // A 21st pair: refused, the first 20 kept.
  Bits many;
  many.Put(0x2A, 8).Put(0x95, 8).Put(0, 2);
  // The threshold equals the pair's index, so the last one kept can be recognised. The hysteresis
  // wraps at 16 because it has 4 bits.
  for (int k = 0; k < 21; ++k) many.Put(k, 6).Put(k % 16, 4);
  EXPECT_EQ(Decode(DecodeCsn1_MultirateSpeechCfgIE, many, r.get()), kDecodeTooMany);
  ASSERT_EQ(r->codec.list.count, 20);
  EXPECT_EQ(r->codec.list.item[19].Threshold, 19);
}

TEST(Csn1Dedicated, NtnRestOctets) {
  auto r = std::make_unique<rec::NTNRestOctets>();
  // Two group calls, only the second with a channel description and a
  // frequency short list; release 6 with one reduced reference; release 7
  // with three emergency marks.
  Bits b;
  b.Put(1, 1).Put(1, 2);
  b.Put(1, 1).Put(0x123456789ull, 36).Put(0, 1);
  // The 1 that opens the second round comes first, so its reference starts one bit further on: 3 +
  // 1 + 36 + 1 + 1 = 42.
  const int32_t second = b.n + 1;
  b.Put(1, 1).Put(0xFEDCBA987ull, 36).Put(1, 1).Put(0xABCDEF, 24).Put(1, 1).Put(1, 1);
  b.Put(0x0102030405060708ull, 64);
  b.Put(0, 1);
  b.H().Put(0, 1).Put(1, 1).Put(0xABCDEF1, 28).Put(0, 1).Put(0, 1);
  // Each 1 opens a round and the 0 ends the run. The marks in the three rounds are H, L and H, and
  // the count expected below is 3, so the round with L counts too.
  b.H().Put(1, 1).H().Put(1, 1).L().Put(1, 1).H().Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(0, 1).Put(0, 1);
  ASSERT_EQ(Decode(DecodeCsn1_NTNRestOctets, b, r.get()), b.n);
  EXPECT_EQ(r->NLN_PCH, 1);
  ASSERT_EQ(r->Group_Call_Reference.list.count, 2);
  EXPECT_EQ(r->Group_Call_Reference.list.item[1].bits[0], 0xFE);
  EXPECT_EQ(r->Group_Call_Reference.list.item[1].bits[4], 0x70);
  EXPECT_EQ(r->Group_Call_Reference.loc[1], Loc(second, 36));
  // The lists fill independently. The one description came with the second group call, yet it sits
  // at index 0, so an index in this list does not lead to the matching reference.
  ASSERT_EQ(r->Channel_Description.list.count, 1);
  EXPECT_EQ(r->Channel_Description.list.item[0], 0xABCDEFu);
  EXPECT_EQ(r->Mobile_Allocation.list.count, 0);
  ASSERT_EQ(r->Frequency_Short_List.list.count, 1);
  EXPECT_EQ(r->Frequency_Short_List.list.item[0].bits[7], 0x08);
  // From the second reference: 36 bits of it, a flag, 24 bits of channel description and two
  // flags, so 42 + 63 = bit 105.
  EXPECT_EQ(r->Frequency_Short_List.loc[0], Loc(second + 36 + 1 + 24 + 2, 64));
  ASSERT_EQ(r->Reduced_GCR.list.count, 1);
  EXPECT_EQ(r->Reduced_GCR.list.item[0], 0xABCDEF1u);
  EXPECT_EQ(r->Emergency_Ind.count, 3);
  EXPECT_EQ(r->Priority_Uplink_access_present, 1);
  EXPECT_EQ(r->FR_AMR_Config_present + r->HR_AMR_Config_present, 0);

  std::unique_ptr<NasStructValue> v(ToValue_NTNRestOctets(r.get()));
  const auto* gcr = static_cast<const NasBinaryValue*>(ArrayAt(v->Member(1))->At(1));
  // The value keeps the exact length in bits, not the 40 bits that its five bytes could hold.
  EXPECT_EQ(gcr->bitLength, 36u);
  const auto* fsl = static_cast<const NasBinaryValue*>(ArrayAt(v->Member(4))->At(0));
  EXPECT_EQ(fsl->bitLength, 64u);
  const auto* marks = ArrayAt(v->Member(9));
  ASSERT_EQ(marks->Count(), 3u);
  // The marks have no width, so their values and locations are zero and the array's length is all
  // they convey.
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(IntAt(marks->At(k)), 0);
    EXPECT_EQ(marks->At(k)->location, 0u);
  }
}

TEST(Csn1Dedicated, CellSelectionIndicator) {
  auto r = std::make_unique<rec::CellSelIndAfterReleaseTCHandSDCCH>();
  Bits b;
  b.Put(3, 3);
  // The first cell gives an EARFCN and three zero flags, leaving out its optional parts. The
  // second sets the flags for bandwidth, excluded cells and target cell.
  b.Put(1, 1).Put(6300, 16).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(1575, 16).Put(1, 1).Put(5, 3).Put(1, 1);
  const uint16_t pcid[] = {1, 200, 503};
  // The excluded cells form a run within the outer run, with a 1 before each 9-bit number and a 0
  // after the last.
  for (uint16_t p : pcid) b.Put(1, 1).Put(p, 9);
  b.Put(0, 1).Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(77, 9);
  b.Put(0, 1);
  ASSERT_EQ(Decode(DecodeCsn1_CellSelIndAfterReleaseTCHandSDCCH, b, r.get()), b.n);
  ASSERT_EQ(r->E_UTRAN_Description.list.count, 2);
  const auto& e0 = r->E_UTRAN_Description.list.item[0];
  const auto& e1 = r->E_UTRAN_Description.list.item[1];
  EXPECT_EQ(e0.EARFCN, 6300);
  EXPECT_EQ(e0.Not_Allowed_Cells_present, 0);
  // The inner list is empty as well as unflagged, so no entries from elsewhere show up under the
  // first cell.
  EXPECT_EQ(e0.Not_Allowed_Cells.PCID.list.count, 0);
  EXPECT_EQ(e1.EARFCN, 1575);
  EXPECT_EQ(e1.Measurement_Bandwidth, 5);
  EXPECT_EQ(e1.Not_Allowed_Cells_present, 1);
  ASSERT_EQ(e1.Not_Allowed_Cells.PCID.list.count, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(e1.Not_Allowed_Cells.PCID.list.item[k], pcid[k]) << k;
  EXPECT_EQ(e1.TARGET_PCID, 77);
  EXPECT_EQ(r->GSM_Description.list.count + r->UTRAN_FDD_Description.list.count, 0);

  std::unique_ptr<NasStructValue> v(ToValue_CellSelIndAfterReleaseTCHandSDCCH(r.get()));
  const auto* item0 = StructAt(ArrayAt(v->Member(3))->At(0));
  // Presence is decided per list item: slot 2 is null in the first cell and a structure in the
  // second.
  EXPECT_EQ(item0->Member(2), nullptr);
  const auto* nac = StructAt(StructAt(ArrayAt(v->Member(3))->At(1))->Member(2));
  ASSERT_NE(nac, nullptr);
  EXPECT_EQ(ArrayAt(nac->Member(0))->Count(), 3u);
}

TEST(Csn1Dedicated, Classmark3Value) {
  auto r = std::make_unique<rec::RRClassmark3Value>();
  Bits b;
  b.Put(0, 1).Put(5, 3).Put(1, 4).Put(3, 4).Put(5, 4);
  b.Put(0, 1).Put(1, 1).Put(10, 5).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1);
  // 16 + 11 = 27 bits. The decode is expected to return this figure, not the 31 bits supplied, and
  // to leave the EDGE class flag at 0 although its leading 1 was there.
  const int32_t kept = b.n;
  // An EDGE class cut short: what precedes it is kept, the run ends there.
  b.Put(1, 1).Put(3, 3);
  ASSERT_EQ(Decode(DecodeCsn1_RRClassmark3Value, b, r.get()), kept);
  EXPECT_EQ(r->Multiband_supported, 5);
  EXPECT_EQ(r->A5_4, 1);
  EXPECT_EQ(r->Associated_Radio_Capability_2, 3);
  EXPECT_EQ(r->Associated_Radio_Capability_1, 5);
  EXPECT_EQ(r->Multi_Slot_Class_present, 1);
  EXPECT_EQ(r->Multi_Slot_Class, 10);
  EXPECT_EQ(r->Extended_Measurement_Capability, 1);
  EXPECT_EQ(r->EDGE_Multi_Slot_Class_present, 0);

  // A value of a later release: its added bits are spare here.
  Bits later;
  // With no multiband bits set, the two radio capability fields are not sent, and the optional
  // parts follow straight after the four A5 bits.
  later.Put(0, 1).Put(0, 3).Put(0xF, 4);
  later.Put(0, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  later.Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  // The ten trailing bits are all 1, so a known field read from them by mistake would not be 0, as
  // MS_EXT_UTBF must be. They still count towards the length returned.
  later.Put(0, 1).Put(0, 1).Put(0, 1).Put(0x3FF, 10);
  ASSERT_EQ(Decode(DecodeCsn1_RRClassmark3Value, later, r.get()), later.n);
  EXPECT_EQ(r->A5_7, 1);
  EXPECT_EQ(r->UMTS_FDD_Radio_Access_Technology_Capability, 1);
  EXPECT_EQ(r->MS_EXT_UTBF, 0);
}

TEST(Csn1Dedicated, RandomAndCutInputs) {
  // The record type, decoder and converter on a line must belong together, since the decoder fills
  // the record that the converter reads.
  Hammer<rec::IARRestOctets>(DecodeCsn1_IARRestOctets, ToValue_IARRestOctets, {});
  Hammer<rec::IAXRestOctets>(DecodeCsn1_IAXRestOctets, ToValue_IAXRestOctets, {});
  Hammer<rec::ChReqDesc2>(DecodeCsn1_ChReqDesc2, ToValue_ChReqDesc2, {});
  Hammer<rec::DTMInfoRestOctets>(DecodeCsn1_DTMInfoRestOctets, ToValue_DTMInfoRestOctets, {});
  Hammer<rec::DynamicARFCNMapping>(DecodeCsn1_DynamicARFCNMapping, ToValue_DynamicARFCNMapping, {});
  Hammer<rec::GPRSBCastInfo>(DecodeCsn1_GPRSBCastInfo, ToValue_GPRSBCastInfo, {});
  Hammer<rec::MultirateSpeechCfgIE>(DecodeCsn1_MultirateSpeechCfgIE, ToValue_MultirateSpeechCfgIE,
                                    {});
  Hammer<rec::NTNRestOctets>(DecodeCsn1_NTNRestOctets, ToValue_NTNRestOctets, {});
  Hammer<rec::CellSelIndAfterReleaseTCHandSDCCH>(DecodeCsn1_CellSelIndAfterReleaseTCHandSDCCH,
                                                 ToValue_CellSelIndAfterReleaseTCHandSDCCH, {});
  // The sample is the message from the first test, which decodes in full and reaches the nested
  // uplink assignment.
  Hammer<rec::IARestOctets>(DecodeCsn1_IARestOctets, ToValue_IARestOctets,
                            {FromHex("48 A9 AC 65 43 99 4E 6B 2B 2B 2B")});
  Hammer<rec::RRClassmark3Value>(DecodeCsn1_RRClassmark3Value, ToValue_RRClassmark3Value, {});
}

}  // namespace
}  // namespace nas
