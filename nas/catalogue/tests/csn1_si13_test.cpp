// The SI 13 and SI 13alt rest octets: generated decoders and converters
// over the real program.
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

// Checks the result with EXPECT, so a mismatch is recorded while the caller still gets the record,
// which also lets a failed decode be inspected. The default result of 160 is 20 octets in bits.
std::unique_ptr<rec::SI13RestOctets> Si13(const Bits& b, DecodeResult want = 160) {
  auto r = std::make_unique<rec::SI13RestOctets>();
  EXPECT_EQ(Decode(DecodeCsn1_SI13RestOctets, b, r.get()), want);
  return r;
}

// H, BCCH_CHANGE_MARK 5, SI_CHANGE_FIELD 2.
Bits Si13Head() {
  // H() writes the opposite of the 0x2B padding bit at the current position, so its value depends
  // on where it stands. At bit 0 it gives 1; with 101 and 0010 that makes D2, the first octet of
  // the hex strings below.
  Bits b;
  b.H().Put(5, 3).Put(2, 4);
  return b;
}

// A PBCCH description in the non-hopping BCCH-carrier form, then L.
void PbcchAndEnd(Bits& b) {
  // The leading 1 selects the PBCCH branch; repeat period 3, Pb 1, TSC 2, TN 4 and the choice 00
  // follow. The caller must already have written the bit or the fields for the GPRS mobile
  // allocation.
  b.Put(1, 1).Put(3, 4).Put(1, 4).Put(2, 3).Put(4, 3).Put(0, 2).L().Pad(160);
}

TEST(Csn1Si13, PbcchDescriptionForms) {
  // After the head, 0 means no mobile allocation and 1 a PBCCH. In EB the first bit, 1, chooses
  // the hopping form, and the next six, 110101, are MAIO 53, which therefore starts at bit 25.
  auto r = Si13(FromHex("D2 4C 54 EB 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B"));
  std::unique_ptr<NasStructValue> v(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"BCCH_CHANGE_MARK", "SI_CHANGE_FIELD", "PSI1_REPEAT_PERIOD",
                                     "PBCCH_Description"}));
  EXPECT_EQ(Present(v.get(), "PBCCH_Description"), (Names{"Pb", "TSC", "TN", "MAIO"}));
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.Pb"), 1);
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.TSC"), 2);
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.TN"), 4);
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.MAIO"), 53);
  EXPECT_EQ(At(v.get(), "PBCCH_Description.MAIO")->location, Loc(25, 6));

  // Here 7E 8B starts with the two-bit choice 01, so the ten ARFCN bits, 1111101000 for 1000,
  // start at bit 26.
  r = Si13(FromHex("D2 4C 54 7E 8B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B"));
  v.reset(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Present(v.get(), "PBCCH_Description"), (Names{"Pb", "TSC", "TN", "ARFCN"}));
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.ARFCN"), 1000);
  EXPECT_EQ(At(v.get(), "PBCCH_Description.ARFCN")->location, Loc(26, 10));

  // 00: the PBCCH on the BCCH carrier, neither field.
  Bits b = Si13Head();
  b.Put(0, 1);
  PbcchAndEnd(b);
  r = Si13(b);
  v.reset(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Present(v.get(), "PBCCH_Description"), (Names{"Pb", "TSC", "TN"}));
}

TEST(Csn1Si13, PaddingOnlyAndLength) {
  auto r = Si13(Padding(20));
  std::unique_ptr<NasStructValue> v(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Present(v.get()), Names{});
  // The decoder takes its fixed 20 octets, so 21 octets also give 160. With a limit of 159 bits,
  // one short, it fails.
  EXPECT_EQ(Decode(DecodeCsn1_SI13RestOctets, Padding(21), r.get()), 160);
  EXPECT_EQ(Decode(DecodeCsn1_SI13RestOctets, Padding(20), r.get(), 159), -1);
}

// The GPRS mobile allocation: bitmap of MA_LENGTH + 1 bits, the marker of
// the index form without a list, an index list, an RFL number list.
TEST(Csn1Si13, GprsMobileAllocationForms) {
  // 0 and 63 are the ends of the 6-bit MA_LENGTH and give bitmaps of 1 and 64 bits. The last row
  // puts an RFL list before the bitmap and so moves it by ten bits.
  const struct {
    int maLength;  // -1: index form
    int indexes;   // in the index form
    int rfls;
  } cases[] = {{0, 0, 0}, {63, 0, 0}, {-1, 0, 0}, {-1, 2, 0}, {5, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maLength << " " << c.indexes << " " << c.rfls);
    Bits b = Si13Head();
    b.Put(1, 1).Put(3, 2).Put(21, 6);  // SI13_CHANGE_MARK 3, HSN 21
    if (c.rfls > 0) {
      b.Put(1, 1);
      for (int k = 0; k < c.rfls; ++k) b.Put(3 + 9 * k, 4).Put(k + 1 < c.rfls, 1);
    } else {
      b.Put(0, 1);
    }
    // Kept because the part before it varies in length. One choice bit and six MA_LENGTH bits
    // follow, so the bitmap starts at form + 7, which is bit 25 without an RFL list.
    const int32_t form = b.n;
    if (c.maLength >= 0) {
      b.Put(0, 1).Put(c.maLength, 6);
      for (int k = 0; k <= c.maLength; ++k) b.Put(1, 1);
    } else if (c.indexes == 0) {
      b.Put(1, 1).Put(0, 1);
    } else {
      b.Put(1, 1).Put(1, 1);
      for (int k = 0; k < c.indexes; ++k) b.Put(5 + 55 * k, 6).Put(k + 1 < c.indexes, 1);
    }
    PbcchAndEnd(b);
    auto r = Si13(b);
    std::unique_ptr<NasStructValue> v(ToValue_SI13RestOctets(r.get()));
    const NasValue* ma = At(v.get(), "GPRS_Mobile_Allocation");
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(Int(ma, "HSN"), 21);
    if (c.maLength >= 0) {
      EXPECT_EQ(Int(ma, "MA_LENGTH"), c.maLength);
      const auto* bitmap = static_cast<const NasBinaryValue*>(At(ma, "MA_BITMAP"));
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(bitmap->bitLength, static_cast<uint32_t>(c.maLength + 1));
      EXPECT_EQ(bitmap->location, Loc(form + 7, c.maLength + 1));
      EXPECT_EQ(At(ma, "marker"), nullptr);
    } else if (c.indexes == 0) {
      // The marker records that the index form was chosen without a list; it is given no place in
      // the data, shown by location 0.
      EXPECT_EQ(Int(ma, "marker"), 0);
      EXPECT_EQ(At(ma, "marker")->location, 0u);
      EXPECT_EQ(At(ma, "ARFCN_index_list"), nullptr);
    } else {
      EXPECT_EQ(At(ma, "marker"), nullptr);
      EXPECT_EQ(Count(ma, "ARFCN_index_list.ARFCN_INDEX"), 2);
      EXPECT_EQ(Int(ma, "ARFCN_index_list.ARFCN_INDEX[1]"), 60);
    }
    if (c.rfls > 0) {
      EXPECT_EQ(Count(ma, "RFL_number_list.RFL_NUMBER"), 2);
      EXPECT_EQ(Int(ma, "RFL_number_list.RFL_NUMBER[0]"), 3);
      EXPECT_EQ(Int(ma, "RFL_number_list.RFL_NUMBER[1]"), 12);
    } else {
      EXPECT_EQ(At(ma, "RFL_number_list"), nullptr);
    }
  }
}

TEST(Csn1Si13, TwentyFirstRflNumber) {
  Bits b = Si13Head();
  b.Put(1, 1).Put(0, 2).Put(0, 6).Put(1, 1);
  // With the parts around it the message stays under 160 bits, so the failure comes from the
  // list's limit of 20 and not from lack of room. The first 20 numbers stay counted in the record.
  for (int k = 0; k < 21; ++k) b.Put(k % 16, 4).Put(k < 20, 1);
  b.Put(1, 1).Put(0, 1);
  PbcchAndEnd(b);
  auto r = Si13(b, kDecodeTooMany);
  EXPECT_EQ(r->GPRS_Mobile_Allocation.RFL_number_list.RFL_NUMBER.list.count, 20);
}

// Without PBCCH: both mandatory groups, and the extension read only within
// its window of length + 1 bits.
TEST(Csn1Si13, NoPbcchWithExtensionWindow) {
  Bits b = Si13Head();
  b.Put(0, 1).Put(0, 1).Put(0x5A, 8).Put(1, 1).Put(4, 3).Put(2, 2);
  b.Put(1, 2).Put(6, 3).Put(7, 3).Put(3, 3).Put(1, 1).Put(0, 1).Put(15, 4).Put(0, 1);
  // The field holds the length less one: 12 for 1 + 1 + 4 + 7 = 13 bits. The window covers bits 49
  // to 61, so power control must start at bit 62, which the location of ALPHA confirms.
  b.Put(1, 1).Put(12, 6);           // an extension of 13 bits
  b.Put(1, 1).Put(1, 1).Put(9, 4);  // EGPRS packet channel request, BEP period
  // Fields written as 0, such as DTM_SUPPORT, still count as present below, since the window
  // reaches them.
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1);  // 7 one-bit fields
  b.Put(10, 4).Put(3, 5).Put(4, 5).Put(1, 1).Put(8, 4);                     // power control
  b.L().Pad(160);
  auto r = Si13(b);
  std::unique_ptr<NasStructValue> v(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Present(v.get()), (Names{"BCCH_CHANGE_MARK", "SI_CHANGE_FIELD", "NoPBCCH"}));
  EXPECT_EQ(Int(v.get(), "NoPBCCH.RAC"), 0x5A);
  EXPECT_EQ(Int(v.get(), "NoPBCCH.PRIORITY_ACCESS_THR"), 4);
  const NasValue* options = At(v.get(), "NoPBCCH.GPRS_Cell_Options");
  EXPECT_EQ(Present(options), (Names{"NMO", "T3168", "T3192", "DRX_TIMER_MAX", "ACCESS_BURST_TYPE",
                                     "CONTROL_ACK_TYPE", "BS_CV_MAX", "ext"}));
  EXPECT_EQ(Int(options, "ACCESS_BURST_TYPE"), 1);
  EXPECT_EQ(Int(options, "BS_CV_MAX"), 15);
  EXPECT_EQ(Present(options, "ext"),
            (Names{"EGPRS_PACKET__CHANNEL_REQUEST", "BEP_PERIOD", "PFC_FEATURE_MODE", "DTM_SUPPORT",
                   "BSS_PAGING_COORDINATION", "CCN_ACTIVE", "NW_EXT_UTBF",
                   "MULTIPLE_TBF_CAPABILITY", "EXT_UTBF_NO_DATA"}));
  EXPECT_EQ(Int(options, "ext.BEP_PERIOD"), 9);
  EXPECT_EQ(Int(options, "ext.EXT_UTBF_NO_DATA"), 1);
  const NasValue* power = At(v.get(), "NoPBCCH.GPRS_Power_Control_Parameters");
  EXPECT_EQ(Int(power, "ALPHA"), 10);
  EXPECT_EQ(At(power, "ALPHA")->location, Loc(62, 4));
  EXPECT_EQ(Int(power, "N_AVG_I"), 8);
}

TEST(Csn1Si13, ReleaseAdditions) {
  Bits b = Si13Head();
  // Written out because PbcchAndEnd would close the message with L. Each H opens a further group;
  // the 0 before the final two bits leaves out LB_MS_TXPWR_MAX_CCH, and the padding supplies the L
  // that ends the chain.
  b.Put(0, 1).Put(1, 1).Put(3, 4).Put(1, 4).Put(2, 3).Put(4, 3).Put(0, 2);
  b.H().Put(1, 1).H().Put(0, 1).H().Put(0, 1).Put(2, 2).Pad(160);
  auto r = Si13(b);
  std::unique_ptr<NasStructValue> v(ToValue_SI13RestOctets(r.get()));
  EXPECT_EQ(Int(v.get(), "SGSNR"), 1);
  EXPECT_EQ(Int(v.get(), "SI_STATUS_IND"), 0);
  EXPECT_EQ(Int(v.get(), "SI2n_SUPPORT"), 2);
  EXPECT_EQ(At(v.get(), "LB_MS_TXPWR_MAX_CCH"), nullptr);
}

// SI 13alt: the PBCCH frequency as a bare ARFCN, the GPRS mobile allocation
// with its marker or an index list, an MA frequency list beyond 64 bits.
TEST(Csn1Si13, Si13alt) {
  auto decode = [](const Bits& b, rec::SI13altRestOctets* r) {
    return Decode(DecodeCsn1_SI13altRestOctets, b, r);
  };
  auto r = std::make_unique<rec::SI13altRestOctets>();
  Bits a;
  // There is no head here: the repeat period 5 comes first. The choice 00 leads to the ten ARFCN
  // bits, whereas in SI 13 it means the BCCH carrier with no frequency field.
  a.Put(5, 4).Put(3, 4).Put(2, 3).Put(4, 3).Put(0, 2).Put(1000, 10).Pad(160);
  ASSERT_EQ(decode(a, r.get()), 160);
  std::unique_ptr<NasStructValue> v(ToValue_SI13altRestOctets(r.get()));
  const NasValue* f = At(v.get(), "PBCCH_Description.PBCCH_Frequency_Description");
  EXPECT_EQ(Present(f), (Names{"TSC", "ARFCN"}));
  EXPECT_EQ(Int(f, "ARFCN"), 1000);
  EXPECT_EQ(Int(v.get(), "PBCCH_Description.PSI1_REPEAT_PERIOD"), 5);

  for (int indexes : {0, 2}) {
    Bits b;
    // Choice 10 is direct encoding 1; the 9 is HSN, then 0 leaves out the RFL list and 1 takes the
    // index form. Both rounds reuse one record, so the exact name lists below would show a marker
    // left from the first.
    b.Put(5, 4).Put(3, 4).Put(2, 3).Put(4, 3).Put(2, 2).Put(7, 6).Put(9, 6).Put(0, 1).Put(1, 1);
    if (indexes == 0) {
      b.Put(0, 1);
    } else {
      b.Put(1, 1).Put(4, 6).Put(1, 1).Put(40, 6).Put(0, 1);
    }
    ASSERT_EQ(decode(b.Pad(160), r.get()), 160) << indexes;
    v.reset(ToValue_SI13altRestOctets(r.get()));
    const NasValue* ma = At(v.get(),
                            "PBCCH_Description.PBCCH_Frequency_Description.Direct_encoding_1."
                            "GPRS_Mobile_Allocation");
    ASSERT_NE(ma, nullptr) << indexes;
    EXPECT_EQ(Int(ma, "HSN"), 9);
    if (indexes == 0) {
      EXPECT_EQ(Present(ma), (Names{"HSN", "marker"}));
    } else {
      EXPECT_EQ(Present(ma), (Names{"HSN", "ARFCN_index_list"}));
      EXPECT_EQ(Int(ma, "ARFCN_index_list.ARFCN_INDEX[1]"), 40);
    }
  }

  Bits c;  // direct encoding 2 with 10 octets of contents
  // Length 7 stands for 7 + 3 = 10 octets. The value keeps the first 64 bits, so bytes[7] is its
  // last, while the location still spans the 80 bits from bit 32.
  c.Put(5, 4).Put(3, 4).Put(2, 3).Put(4, 3).Put(3, 2).Put(7, 6).Put(9, 6).Put(7, 4);
  for (int k = 0; k < 10; ++k) c.Put(0xC0 + k, 8);
  ASSERT_EQ(decode(c.Pad(160), r.get()), 160);
  v.reset(ToValue_SI13altRestOctets(r.get()));
  const auto* list = static_cast<const NasBinaryValue*>(
      At(v.get(),
         "PBCCH_Description.PBCCH_Frequency_Description.Direct_encoding_2."
         "MA_Frequency_List_contents"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->bitLength, 64u);
  EXPECT_EQ(list->bytes[7], 0xC7);
  EXPECT_EQ(list->location, Loc(32, 80));

  Bits d;  // 21 RFL numbers
  d.Put(5, 4).Put(3, 4).Put(2, 3).Put(4, 3).Put(2, 2).Put(7, 6).Put(9, 6).Put(1, 1);
  for (int k = 0; k < 21; ++k) d.Put(k % 16, 4).Put(k < 20, 1);
  d.Put(1, 1).Put(0, 1);
  EXPECT_EQ(decode(d.Pad(160), r.get()), kDecodeTooMany);
}

TEST(Csn1Si13, Descriptors) {
  EnsureTypesBuilt(BuildAllTypes);
  ASSERT_NE(TypeDesc_SI13RestOctets, nullptr);
  const auto* nopbcch =
      static_cast<const NasStructDesc*>(TypeDesc_SI13RestOctets->MemberAt(4)->Type());
  const auto* options = static_cast<const NasStructDesc*>(nopbcch->MemberAt(4)->Type());
  const NasTypeDesc* abt = options->MemberAt(4)->Type();
  EXPECT_STREQ(abt->Name(), "SI13RestOctets_NoPBCCH_GPRS_Cell_Options_ACCESS_BURST_TYPE");
  EXPECT_EQ(abt->Kind(), kKindEnum);
  // The enum type is 8 wide though the field takes one bit in the data; the next member's type
  // keeps width 1.
  EXPECT_EQ(static_cast<const NasIntDesc*>(abt)->bitWidth, 8u);
  EXPECT_EQ(static_cast<const NasIntDesc*>(options->MemberAt(5)->Type())->bitWidth, 1u);
  const auto* ma = static_cast<const NasStructDesc*>(TypeDesc_SI13RestOctets->MemberAt(3)->Type());
  EXPECT_STREQ(ma->MemberAt(4)->Type()->Name(), "SI13RestOctets_GPRS_Mobile_Allocation_marker");
  EXPECT_STREQ(TypeDesc_SI13altRestOctets->MemberAt(0)->Type()->Name(),
               "SI13altRestOctets_PBCCH_Description");
}

}  // namespace
}  // namespace nas
