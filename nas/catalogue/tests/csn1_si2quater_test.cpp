// The SI 2quater rest octets: generated decoder and converter over the real
// program. Its record holds 20 x 20 PCID groups, so every record here lives
// on the heap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/bits.h"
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
using si_test::Present;
using Names = std::vector<std::string>;

using Record = rec::SI2quaterRestOctets;

// Members are destroyed in reverse order, so value goes before the record it was built from.
struct Decoded {
  std::unique_ptr<Record> record = std::make_unique<Record>();
  DecodeResult result = 0;
  std::unique_ptr<NasStructValue> value;
};

// Converts the record whatever the decode returned and checks nothing, so tests that expect
// kDecodeTooMany can use it too; each caller must look at result itself.
Decoded DecodeSi2quater(const Bits& b) {
  Decoded d;
  d.result = Decode(DecodeCsn1_SI2quaterRestOctets, b, d.record.get(), 160);
  d.value.reset(ToValue_SI2quaterRestOctets(d.record.get()));
  return d;
}

// BA_IND 0, 3G_BA_IND 1, MP_CHANGE_MARK 0, index 2 of count 3.
Bits Head() {
  Bits b;
  b.Put(0, 1).Put(1, 1).Put(0, 1).Put(2, 4).Put(3, 4);
  return b;
}

TEST(Csn1Si2quater, ReportPriorities) {
  // Bits 15 to 21 are 0100000, the count 32. The one-bit priorities start at bit 22, and the 01
  // pairs of the 55 octets give item k the value k % 2.
  const Decoded d =
      DecodeSi2quater(FromHex("40 02 81 55 55 55 54 03 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B"));
  ASSERT_EQ(d.result, 160);
  EXPECT_EQ(Int(d.value.get(), "GPRS_REPORT_PRIORITY_Description.Number_Cells"), 32);
  ASSERT_EQ(Count(d.value.get(), "GPRS_REPORT_PRIORITY_Description.REP_PRIORITY"), 32);
  for (int k = 0; k < 32; ++k) {
    const std::string item =
        "GPRS_REPORT_PRIORITY_Description.REP_PRIORITY[" + std::to_string(k) + "]";
    EXPECT_EQ(Int(d.value.get(), item), k % 2) << k;
    EXPECT_EQ(At(d.value.get(), item)->location, Loc(22 + k, 1)) << k;
  }
}

// Priorities for more cells than the former 20 items: all that the 7-bit
// Number_Cells announces and the rest octets can carry.
TEST(Csn1Si2quater, ReportPrioritiesBeyondTwenty) {
  // The largest case takes 11 + 3 + 1 + 7 + 121 + 6 + 1 = 150 bits and still fits. Items 0, 3, 6
  // and so on are 1, so the last one is 0 for 21 and 41 cells and 1 for 100 and 121.
  for (int cells : {21, 41, 100, 121}) {
    Bits b = Head();
    b.Put(0, 3).Put(1, 1).Put(cells, 7);
    for (int k = 0; k < cells; ++k) b.Put(k % 3 == 0, 1);
    b.Put(0, 6).L().Pad(160);
    const Decoded d = DecodeSi2quater(b);
    ASSERT_EQ(d.result, 160) << cells;
    ASSERT_EQ(d.record->GPRS_REPORT_PRIORITY_Description.REP_PRIORITY.list.count, cells);
    EXPECT_EQ(Int(d.value.get(), "GPRS_REPORT_PRIORITY_Description.REP_PRIORITY[" +
                                     std::to_string(cells - 1) + "]"),
              (cells - 1) % 3 == 0)
        << cells;
  }
}

// CCN support for 60 cells, past the former 40 items.
TEST(Csn1Si2quater, CcnSupportBeyondForty) {
  Bits b = Head();
  // The 8-bit length holds the size less one: 1 presence bit, 7 count bits and 60 flags are 68,
  // written as 67. With a 1 in the last flag alone, the checks on items 58 and 59 pin the end of
  // the list.
  b.Put(0, 6).Put(1, 1).Put(1 + 7 + 60 - 1, 8).Put(1, 1).Put(60, 7);
  for (int k = 0; k < 60; ++k) b.Put(k == 59, 1);
  b.Put(0, 3).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  ASSERT_EQ(Count(d.value.get(), "CCN_Support_Description.CCN_SUPPORTED"), 60);
  EXPECT_EQ(Int(d.value.get(), "CCN_Support_Description.CCN_SUPPORTED[58]"), 0);
  EXPECT_EQ(Int(d.value.get(), "CCN_Support_Description.CCN_SUPPORTED[59]"), 1);
}

TEST(Csn1Si2quater, FiveLeadingFieldsOnly) {
  Bits b;
  // The ten 0 bits leave out the optional parts that follow. The member count of 26 belongs to the
  // type and includes absent members; SI2quater_COUNT starts at bit 1 + 1 + 1 + 4 = 7.
  b.Put(1, 1).Put(1, 1).Put(1, 1).Put(15, 4).Put(15, 4).Put(0, 10).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  EXPECT_EQ(Present(d.value.get()), (Names{"BA_IND", "p3G_BA_IND", "MP_CHANGE_MARK",
                                           "SI2quater_INDEX", "SI2quater_COUNT"}));
  EXPECT_EQ(d.value->MemberCount(), 26u);
  EXPECT_EQ(Int(d.value.get(), "SI2quater_INDEX"), 15);
  EXPECT_EQ(Int(d.value.get(), "SI2quater_COUNT"), 15);
  EXPECT_EQ(At(d.value.get(), "SI2quater_COUNT")->location, Loc(7, 4));
}

// Both RTD sections fill the same arrays in data order; each value keeps
// the width it came with.
TEST(Csn1Si2quater, RealTimeDifferences) {
  Bits b = Head();
  b.Put(0, 1).Put(1, 1);
  b.Put(1, 1).Put(1, 1).Put(3, 5);                        // 6-bit section, start 3
  // A 0 comes before each value and a 1 ends the struct; then a 0 announces another struct and a 1
  // ends the section. So 0 10 0 20 1 is one struct, and the 0 that opens the next line leads to
  // the one with 30.
  b.Put(0, 1).Put(10, 6).Put(0, 1).Put(20, 6).Put(1, 1);  // first RTD struct: 10, 20
  b.Put(0, 1).Put(0, 1).Put(30, 6).Put(1, 1);             // second: 30
  b.Put(1, 1);
  b.Put(1, 1).Put(1, 1).Put(7, 5);  // 12-bit section, start 7
  b.Put(0, 1).Put(4000, 12).Put(1, 1).Put(1, 1);
  b.Put(0, 8).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  const NasValue* rtd = At(d.value.get(), "GPRS_Real_Time_Difference_Description");
  ASSERT_EQ(Count(rtd, "BA_Index_Start_RTD"), 2);
  EXPECT_EQ(Int(rtd, "BA_Index_Start_RTD[0]"), 3);
  EXPECT_EQ(Int(rtd, "BA_Index_Start_RTD[1]"), 7);
  // The index runs on across both sections: two structs from the 6-bit one, then RTD[2] from the
  // 12-bit one.
  ASSERT_EQ(Count(rtd, "RTD"), 3);
  EXPECT_EQ(Count(rtd, "RTD[0].RTD"), 2);
  EXPECT_EQ(Count(rtd, "RTD[1].RTD"), 1);
  EXPECT_EQ(Count(rtd, "RTD[2].RTD"), 1);
  // Bits fill a byte from the top: the six bits of 20 leave the lowest two free, giving 20 << 2 =
  // 80. The twelve bits of 4000, 0xFA0, give 0xFA and then 0 in the upper half of the next byte.
  const auto* six = static_cast<const NasBinaryValue*>(At(rtd, "RTD[0].RTD[1]"));
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->bitLength, 6u);
  EXPECT_EQ(six->bytes[0], 20 << 2);
  const auto* twelve = static_cast<const NasBinaryValue*>(At(rtd, "RTD[2].RTD[0]"));
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(twelve->bitLength, 12u);
  EXPECT_EQ(twelve->bytes[0] << 4 | twelve->bytes[1] >> 4, 4000);
  EXPECT_EQ(static_cast<const NasBinaryDesc*>(twelve->Type())->maxBits, 12u);
}

TEST(Csn1Si2quater, TwentyFirstRtdStruct) {
  Bits b = Head();
  // The last 1 here already ends a first, empty struct, so the 20 rounds of the loop, each a 0 for
  // another struct and a 1 to end it, make 21. The record keeps 20.
  b.Put(0, 1).Put(1, 1).Put(1, 1).Put(0, 1).Put(1, 1);
  for (int k = 0; k < 20; ++k) b.Put(0, 1).Put(1, 1);
  b.Put(1, 1).Put(0, 1).Put(0, 8).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  EXPECT_EQ(d.result, kDecodeTooMany);
  EXPECT_EQ(d.record->GPRS_Real_Time_Difference_Description.RTD.list.count, 20);
}

TEST(Csn1Si2quater, BsicsInDataOrder) {
  Bits b = Head();
  // The first BSIC stands before the 7-bit count of the remaining ones, and each of those follows
  // its own scrolling bit. A count of 2 thus gives three BSICs but two Frequency_Scrolling
  // entries.
  b.Put(0, 2).Put(1, 1).Put(1, 1).Put(4, 5).Put(11, 6).Put(2, 7);
  b.Put(1, 1).Put(22, 6).Put(0, 1).Put(33, 6);
  b.Put(0, 7).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  const NasValue* bsic = At(d.value.get(), "GPRS_BSIC_Description");
  EXPECT_EQ(Int(bsic, "BA_Index_Start_BSIC"), 4);
  ASSERT_EQ(Count(bsic, "BSIC"), 3);
  EXPECT_EQ(Int(bsic, "BSIC[0]"), 11);
  EXPECT_EQ(Int(bsic, "BSIC[2]"), 33);
  EXPECT_EQ(Int(bsic, "Number_Remaining_BSIC"), 2);
  ASSERT_EQ(Count(bsic, "Frequency_Scrolling"), 2);
  const auto* scroll = static_cast<const NasBinaryValue*>(At(bsic, "Frequency_Scrolling[0]"));
  EXPECT_EQ(scroll->bitLength, 1u);
  EXPECT_EQ(scroll->bytes[0], 0x80);
}

// The extension holds the CCN support description and bits of later
// releases, which are passed over; what follows begins after it.
TEST(Csn1Si2quater, CcnSupportAndLabels) {
  Bits b = Head();
  b.Put(0, 6).Put(1, 1).Put(14, 8);
  // CCN support takes ten bits. The other five are ones, so a decoder that did not skip to the end
  // of the window would read them as presence bits of the next parts.
  b.Put(1, 1).Put(2, 7).Put(0, 1).Put(1, 1).Put(0x1F, 5);  // 15 bits of extension
  b.Put(0, 3).H().Put(0, 2).H().Put(1, 1).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  EXPECT_EQ(Int(d.value.get(), "extension_length"), 14);
  EXPECT_EQ(Count(d.value.get(), "CCN_Support_Description.CCN_SUPPORTED"), 2);
  EXPECT_EQ(Int(d.value.get(), "_3G_CCN_ACTIVE"), 1);
  const std::string text = si_test::Print(d.value.get());
  // The print counts items from 1, while paths count from 0. The meanings run opposite ways: 0 is
  // enabled for CCN_SUPPORTED, 1 is enabled for _3G_CCN_ACTIVE.
  EXPECT_NE(text.find("01: 0 (CCN is enabled towards the corresponding cell)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("02: 1 (CCN is disabled towards the corresponding cell)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("_3G_CCN_ACTIVE: 1 (CCN towards 3G cells is enabled in the cell)"),
            std::string::npos)
      << text;
}

TEST(Csn1Si2quater, UtranNeighbourCells) {
  // The data carries no length for the cell information field; its width follows from the number
  // of cells, here 1.
  const int infoBits = Range1024BitEnd(1);
  Bits b = Head();
  b.Put(0, 7).Put(1, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(0, 1);
  // A 1 comes before each neighbour and a 0 ends the list. The first has a cell count of 0 and so
  // no information field; the second has count 1 and the highest 14-bit ARFCN.
  b.Put(1, 1).Put(0, 1).Put(100, 14).Put(0, 1).Put(0, 5);
  b.Put(1, 1).Put(0, 1).Put(16383, 14).Put(1, 1).Put(1, 5);
  const int32_t info = b.n;
  for (int k = 0; k < infoBits; ++k) b.Put(1, 1);
  b.Put(0, 1).Put(0, 1).Put(0, 2).L().Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  const NasValue* fdd = At(d.value.get(), "p3G_Neighbour_Cell_Description.UTRAN_FDD_Description");
  EXPECT_EQ(Present(fdd), Names{"Repeated_UTRAN_FDD_Neighbour_Cells"});
  ASSERT_EQ(Count(fdd, "Repeated_UTRAN_FDD_Neighbour_Cells"), 2);
  EXPECT_EQ(Int(fdd, "Repeated_UTRAN_FDD_Neighbour_Cells[0].FDD_ARFCN"), 100);
  EXPECT_EQ(Int(fdd, "Repeated_UTRAN_FDD_Neighbour_Cells[1].FDD_ARFCN"), 16383);
  EXPECT_EQ(Int(fdd, "Repeated_UTRAN_FDD_Neighbour_Cells[1].FDD_Indic0"), 1);
  const auto* field = static_cast<const NasBinaryValue*>(
      At(fdd, "Repeated_UTRAN_FDD_Neighbour_Cells[1].FDD_CELL_INFORMATION_Field"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->bitLength, static_cast<uint32_t>(infoBits));
  EXPECT_EQ(field->location, Loc(info, infoBits));
  EXPECT_EQ(At(d.value.get(), "p3G_Neighbour_Cell_Description.UTRAN_TDD_Description"), nullptr);
}

// The E-UTRAN parameters down to the PCID groups of the PCID to TA mapping.
TEST(Csn1Si2quater, EutranPcidGroups) {
  Bits b = Head();
  // Each H opens a further group of additions; four are needed to reach the priority and E-UTRAN
  // description.
  b.Put(0, 10).H().Put(0, 2).H().Put(0, 1).H().Put(0, 2).H();
  b.Put(1, 1).Put(0, 2).Put(1, 1).Put(4, 3).Put(0, 2);  // E-UTRAN parameters, CCN active
  b.Put(1, 1).Put(1, 1).Put(65535, 16).Put(0, 1).Put(0, 1).Put(0, 1).Put(7, 5).Put(0, 2);
  b.Put(0, 1);
  // The three 0 bits empty the PCID group, the next 0 ends the element's frequency indexes and the
  // last ends the list. An empty group still counts as present, with arrays of count 0.
  b.Put(1, 1).Put(0, 3).Put(0, 1).Put(0, 1);  // one not-allowed element, an empty group
  // Two mappings without groups come before the third, whose first group is empty and whose second
  // holds 511, the highest 9-bit PCID. Each empty one must keep its place, or the indexes below
  // would shift.
  for (int k = 0; k < 2; ++k) b.Put(1, 1).Put(0, 2);
  b.Put(1, 1).Put(1, 1).Put(0, 3).Put(1, 1).Put(1, 1).Put(511, 9).Put(0, 3).Put(0, 2);
  b.Put(0, 1).Put(0, 2).Pad(160);
  const Decoded d = DecodeSi2quater(b);
  ASSERT_EQ(d.result, 160);
  const NasValue* e = At(
      d.value.get(), "Priority_and_E_UTRAN_Parameters_Description.E_UTRAN_Parameters_Description");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Int(e, "E_UTRAN_CCN_ACTIVE"), 1);
  EXPECT_EQ(Int(e, "Repeated_E_UTRAN_Neighbour_Cells[0].EARFCN[0]"), 65535);
  EXPECT_EQ(Int(e, "Repeated_E_UTRAN_Neighbour_Cells[0].THRESH_E_UTRAN_high"), 7);
  EXPECT_EQ(Present(e, "Repeated_E_UTRAN_Not_Allowed_Cells[0].Not_Allowed_Cells"),
            (Names{"PCID", "PCID_Pattern_length", "PCID_Pattern", "PCID_pattern_sense"}));
  EXPECT_EQ(Count(e, "Repeated_E_UTRAN_Not_Allowed_Cells[0].Not_Allowed_Cells.PCID"), 0);
  EXPECT_EQ(Count(e, "Repeated_E_UTRAN_Not_Allowed_Cells[0].E_UTRAN_FREQUENCY_INDEX"), 0);
  ASSERT_EQ(Count(e, "Repeated_E_UTRAN_PCID_to_TA_mapping"), 3);
  EXPECT_EQ(Count(e, "Repeated_E_UTRAN_PCID_to_TA_mapping[1].PCID_to_TA_mapping"), 0);
  ASSERT_EQ(Count(e, "Repeated_E_UTRAN_PCID_to_TA_mapping[2].PCID_to_TA_mapping"), 2);
  EXPECT_EQ(Count(e, "Repeated_E_UTRAN_PCID_to_TA_mapping[2].PCID_to_TA_mapping[0].PCID"), 0);
  EXPECT_EQ(Int(e, "Repeated_E_UTRAN_PCID_to_TA_mapping[2].PCID_to_TA_mapping[1].PCID[0]"), 511);
  // Read straight from the record, the same PCID tells a decoder fault from a converter one.
  const auto& mapping = d.record->Priority_and_E_UTRAN_Parameters_Description
                            .E_UTRAN_Parameters_Description.Repeated_E_UTRAN_PCID_to_TA_mapping;
  EXPECT_EQ(mapping.list.item[2].PCID_to_TA_mapping.list.item[1].PCID.list.item[0], 511);
}

TEST(Csn1Si2quater, Descriptors) {
  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* root = TypeDesc_SI2quaterRestOctets;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->MemberCount(), 26u);
  // Members are picked by position and cast unchecked, so these indexes must follow the member
  // order. The limit of 127 is the highest count that the 7-bit Number_Cells can give.
  const auto* rep = static_cast<const NasStructDesc*>(root->MemberAt(8)->Type());
  const auto* items = static_cast<const NasArrayDesc*>(rep->MemberAt(1)->Type());
  EXPECT_EQ(items->maxCount, 127u);
  EXPECT_STREQ(items->ElementType()->Name(),
               "SI2quaterRestOctets_GPRS_REPORT_PRIORITY_Description_REP_PRIORITY_data");
  EXPECT_STREQ(root->MemberAt(1)->Name(), "p3G_BA_IND");
  // Type names join the path with underscores, so a member name that starts with one gives two in
  // a row; array elements add _data.
  EXPECT_STREQ(root->MemberAt(18)->Type()->Name(), "SI2quaterRestOctets__3G_CCN_ACTIVE");
  // The PCID group at its three places, each a type of its own.
  const auto* prio = static_cast<const NasStructDesc*>(root->MemberAt(23)->Type());
  const auto* eutran = static_cast<const NasStructDesc*>(prio->MemberAt(2)->Type());
  const auto* na = static_cast<const NasArrayDesc*>(eutran->MemberAt(6)->Type());
  const auto* naElem = static_cast<const NasStructDesc*>(na->ElementType());
  EXPECT_STREQ(naElem->MemberAt(0)->Type()->Name(),
               "SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_"
               "Description_Repeated_E_UTRAN_Not_Allowed_Cells_data_Not_Allowed_Cells");
  const auto* ta = static_cast<const NasArrayDesc*>(eutran->MemberAt(7)->Type());
  const auto* inner = static_cast<const NasArrayDesc*>(
      static_cast<const NasStructDesc*>(ta->ElementType())->MemberAt(0)->Type());
  EXPECT_STREQ(inner->ElementType()->Name(),
               "SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_"
               "Description_Repeated_E_UTRAN_PCID_to_TA_mapping_data_PCID_to_TA_mapping_data");
  const auto* csg = static_cast<const NasStructDesc*>(root->MemberAt(25)->Type());
  EXPECT_STREQ(static_cast<const NasArrayDesc*>(csg->MemberAt(0)->Type())->ElementType()->Name(),
               "SI2quaterRestOctets_E_UTRAN_CSG_Description_CSG_PCI_SPLIT_data");
}

}  // namespace
}  // namespace nas
