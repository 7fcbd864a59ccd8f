// The measurement information body: its descriptor tree, the converter over
// hand-filled records, and the decoder over the real program.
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
using R = rec::Measurement_information_BODY;

// Steps from a structure to the structure type of its member i. The cast is not checked, so i must
// name a member whose type is a structure, not an array or a value.
const NasStructDesc* StructType(const NasStructDesc* s, uint32_t i) {
  return static_cast<const NasStructDesc*>(s->MemberAt(i)->Type());
}

TEST(Csn1MeasurementInfo, Descriptor) {
  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* d = TypeDesc_Measurement_information_BODY;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->MemberCount(), 22u);
  // The count includes the root itself.
  EXPECT_EQ(CountTree(d).types, 128) << "127 types below the root";
  EXPECT_STREQ(d->MemberAt(0)->Name(), "Short_layer_2_header");
  // The first ten members are the mandatory header and the other twelve are optional. The
  // Converter test relies on the same split at 10.
  for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(d->MemberAt(i)->optional, i >= 10) << i;
  // The path goes down by member index: 15, then 3, then the array at 1, its element type and that
  // element's first member. The name checked below spells out the same path, with _data for the
  // step into the element.
  const NasStructDesc* cells = StructType(d, 15);
  const NasStructDesc* fdd = StructType(cells, 3);
  const auto* rep = static_cast<const NasArrayDesc*>(fdd->MemberAt(1)->Type());
  const auto* elem = static_cast<const NasStructDesc*>(rep->ElementType());
  EXPECT_STREQ(elem->MemberAt(0)->Type()->Name(),
               "Measurement_information_BODY_p3G_Neighbour_Cell_Description_UTRAN_FDD_Description_"
               "Repeated_UTRAN_FDD_Neighbour_Cells_data_FDD_ARFCN");
  EXPECT_EQ(static_cast<const NasIntDesc*>(elem->MemberAt(0)->Type())->bitWidth, 14u);
  const NasStructDesc* rtd = StructType(d, 10);
  // Two is the limit that the other tests run into: a count of 5 is held to it on conversion, and
  // a third item stops the result pass.
  EXPECT_EQ(static_cast<const NasArrayDesc*>(rtd->MemberAt(0)->Type())->maxCount, 2u);
  const auto* fsc = static_cast<const NasBinaryDesc*>(
      static_cast<const NasArrayDesc*>(StructType(d, 11)->MemberAt(3)->Type())->ElementType());
  EXPECT_EQ(fsc->maxBits, 6u);
  // The length may vary up to the 6 bits, so each item in a record has to carry its own bit count.
  EXPECT_FALSE(fsc->fixed);
  // A 7-bit Number_Cells announces up to 127 priorities.
  EXPECT_EQ(static_cast<const NasArrayDesc*>(StructType(d, 12)->MemberAt(1)->Type())->maxCount,
            127u);
}

TEST(Csn1MeasurementInfo, Converter) {
  auto r = std::make_unique<R>();
  *r = {};
  r->MI_INDEX = 15;
  // The positions 6 to 15 are markers, one for each header member, and not the layout of a real
  // header, where the first member has 2 bits. As they all differ, a location given to the wrong
  // member would show.
  for (int k = 0; k < 10; ++k) r->loc[k] = Loc(6 + k, 1);
  std::unique_ptr<NasStructValue> v(ToValue_Measurement_information_BODY(r.get()));
  // The header alone: ten members with their locations, twelve empty slots.
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_NE(v->Member(i), nullptr) << i;
    EXPECT_EQ(v->Member(i)->location, Loc(6 + i, 1)) << i;
  }
  EXPECT_EQ(IntAt(v->Member(4)), 15);
  for (uint32_t i = 10; i < 22; ++i) EXPECT_EQ(v->Member(i), nullptr) << i;

  // Empty nested RTD arrays; a BA_Index_Start_RTD count beyond two is held.
  r->Real_Time_Difference_Description_present = 1;
  // The element's contents stay zero, so the array inside it is present with no items.
  r->Real_Time_Difference_Description.RTD_Struct.list.count = 1;
  // A cell information field of 0 bits keeps its location; a TDD element
  // without its frequency; the widest values of the wide fields.
  r->p3G_Neighbour_Cell_Description_present = 1;
  auto& n = r->p3G_Neighbour_Cell_Description;
  n.UTRAN_FDD_Description_present = 1;
  n.UTRAN_FDD_Description.Repeated_UTRAN_FDD_Neighbour_Cells.list.count = 1;
  // f refers into the record itself, so the lines below change what the next conversion reads.
  auto& f = n.UTRAN_FDD_Description.Repeated_UTRAN_FDD_Neighbour_Cells.list.item[0];
  // 16383 is 2^14 - 1, the largest value of the 14-bit type checked in the Descriptor test.
  f.FDD_ARFCN = 16383;
  // The bit count is left at 0 and the location alone is set. Loc(80, 0) is not 0, so it can be
  // told from a missing location.
  f.loc[3] = Loc(80, 0);
  n.UTRAN_TDD_Description_present = 1;
  n.UTRAN_TDD_Description.Repeated_UTRAN_TDD_Neighbour_Cells.list.count = 1;
  auto& t = n.UTRAN_TDD_Description.Repeated_UTRAN_TDD_Neighbour_Cells.list.item[0];
  t.NR_OF_TDD_CELLS = 31;
  t.TDD_CELL_INFORMATION_Field_bits = 126;
  n.CDMA2000_Description_present = 1;
  n.CDMA2000_Description.cdma2000_frequency = 2047;
  n.CDMA2000_Description.Pilot_PN_offset.list.count = 1;
  n.CDMA2000_Description.Pilot_PN_offset.list.item[0] = 511;
  // The first tree is destroyed here, and the new one is built from the changed record.
  v.reset(ToValue_Measurement_information_BODY(r.get()));
  const NasStructValue* rtd = StructAt(v->Member(10));
  ASSERT_NE(rtd, nullptr);
  EXPECT_EQ(rtd->location, 0u);
  EXPECT_EQ(ArrayAt(rtd->Member(0))->Count(), 0u);
  const NasArrayValue* rs = ArrayAt(rtd->Member(1));
  ASSERT_EQ(rs->Count(), 1u);
  EXPECT_EQ(rs->At(0)->location, 0u);
  EXPECT_EQ(ArrayAt(StructAt(rs->At(0))->Member(0))->Count(), 0u);
  const NasStructValue* cells = StructAt(v->Member(15));
  const NasStructValue* fe = StructAt(ArrayAt(StructAt(cells->Member(3))->Member(1))->At(0));
  EXPECT_EQ(IntAt(fe->Member(0)), 16383);
  EXPECT_EQ(BinaryAt(fe->Member(3))->bitLength, 0u);
  EXPECT_EQ(fe->Member(3)->location, Loc(80, 0));
  const NasStructValue* te = StructAt(ArrayAt(StructAt(cells->Member(4))->Member(1))->At(0));
  // Both presence flags were left at 0, so these slots are null, while the mandatory members after
  // them exist even with a zero value.
  EXPECT_EQ(te->Member(0), nullptr);
  EXPECT_EQ(te->Member(1), nullptr);
  EXPECT_NE(te->Member(2), nullptr);
  EXPECT_EQ(IntAt(te->Member(3)), 31);
  EXPECT_EQ(BinaryAt(te->Member(4))->bitLength, 126u);
  const NasStructValue* cdma = StructAt(cells->Member(5));
  EXPECT_EQ(IntAt(cdma->Member(1)), 2047);
  EXPECT_EQ(IntAt(ArrayAt(cdma->Member(3))->At(0)), 511);
  Print(v.get());

  r->Real_Time_Difference_Description.BA_Index_Start_RTD.list.count = 5;
  v.reset(ToValue_Measurement_information_BODY(r.get()));
  EXPECT_EQ(ArrayAt(StructAt(v->Member(10))->Member(0))->Count(), 2u);
}

// The pass stores a third BA_Index_Start_RTD as too many.
TEST(Csn1MeasurementInfo, ThirdRtdStartIsTooMany) {
  RunPass<R>(
      StoreCsn1_Measurement_information_BODY,
      {{"three starts",
        [](Results& res) {
          // The three items link to this group. They are 5 bits each at 0, 5 and 10, so the group
          // closes at 15.
          const int g =
              res.Open(kField_Measurement_information_BODY_Real_Time_Difference_Description, 0, 0);
          for (int k = 0; k < 3; ++k)
            res.Leaf(
                kField_Measurement_information_BODY_Real_Time_Difference_Description_BA_Index_Start_RTD,
                k, 5 * k, 5, g);
          res.Close(kField_Measurement_information_BODY_Real_Time_Difference_Description, 15);
        },
        kDecodeTooMany,
        [](const R& r) {
          // The two items stored before the pass stopped stay in the record.
          EXPECT_EQ(r.Real_Time_Difference_Description.BA_Index_Start_RTD.list.count, 2);
        }}});
}

// The program over the body: the header alone, then padding.
TEST(Csn1MeasurementInfo, Decodes) {
  Bits b = FromHex("140000032B2B2B2B2B2B2B2B2B2B2B2B2B2B");
  auto r = std::make_unique<R>();
  // Decoding starts at bit 6, so the length passed is what remains after it. The result equals
  // that length: the padding counts as consumed too.
  ASSERT_EQ(DecodeCsn1_Measurement_information_BODY(BitSource(b.octets.data(), b.octets.size()), 6,
                                                    r.get(), b.n - 6),
            b.n - 6);
  EXPECT_EQ(r->Short_layer_2_header, 0);
  // Positions count from the start of the source, not of the body, so the first member is at 6 and
  // not at 0.
  EXPECT_EQ(r->loc[0], Loc(6, 2));
  EXPECT_EQ(r->loc[9], Loc(22, 1));
  EXPECT_EQ(r->Real_Time_Difference_Description_present, 0);
  EXPECT_EQ(r->p3G_Neighbour_Cell_Description_present, 0);

  // A BSIC description and thirty report priorities.
  Bits c;
  // The first 17 bits are the header, which matches the run from 6 to 22 above. The single 0 after
  // them leaves out the first optional member.
  c.Put(0, 2).Put(0, 15).Put(0, 1);
  c.Put(1, 1).Put(0, 1).Put(10, 6).Put(3, 7);
  // The 3 put just before in seven bits has to match these three rounds. Each adds one scrolling
  // bit and a six-bit BSIC; with the 10 put earlier that makes four BSIC values, the last of them
  // 2.
  for (int k = 0; k < 3; ++k) c.Put(1, 1).Put(k, 6);
  // The 30 likewise has to match the number of priority bits that follow. They alternate 0 and 1,
  // so the last, at index 29, is 1.
  c.Put(1, 1).Put(30, 7);
  for (int k = 0; k < 30; ++k) c.Put(k & 1, 1);
  c.Put(0, 4).L().Pad();
  ASSERT_EQ(Decode(DecodeCsn1_Measurement_information_BODY, c, r.get()), c.n);
  ASSERT_EQ(r->BSIC_Description_present, 1);
  EXPECT_EQ(r->BSIC_Description.BSIC.list.count, 4);
  EXPECT_EQ(r->BSIC_Description.BSIC.list.item[3], 2);
  EXPECT_EQ(r->BSIC_Description.Frequency_Scrolling.list.count, 3);
  EXPECT_EQ(r->BSIC_Description.Frequency_Scrolling.list.item[0].count, 1);
  ASSERT_EQ(r->REPORT_PRIORITY_Description_present, 1);
  EXPECT_EQ(r->REPORT_PRIORITY_Description.REP_PRIORITY.list.count, 30);
  EXPECT_EQ(r->REPORT_PRIORITY_Description.REP_PRIORITY.list.item[29], 1);
  std::unique_ptr<NasStructValue> v(ToValue_Measurement_information_BODY(r.get()));
  Print(v.get());
}

TEST(Csn1MeasurementInfo, RandomInputsConvertAndPrint) {
  Bits cdma;
  // The same 17 header bits as in the Decodes test. The 2047 in 11 bits and 511 in 9 bits further
  // down are the largest values of those widths.
  cdma.Put(0, 2).Put(0, 15).Put(0, 6).Put(1, 1);
  cdma.Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1);
  cdma.Put(3, 5).Put(2047, 11).Put(2, 5);
  cdma.Put(511, 9).Put(1, 1).Put(1, 3).Put(2, 2).Put(5, 3).Put(0x7FF, 11);
  cdma.Put(7, 9).Put(1, 1).Put(6, 3).Put(1, 2).Put(2, 3).Put(3, 3).Put(0, 2).Put(0, 3).Put(0, 6);
  cdma.Put(0, 2).Put(0, 2).Put(0, 1).L().Pad();
  // The two starting inputs differ in depth: the long one goes into nested optional parts, and the
  // other is five octets of header and padding.
  Hammer<R>(DecodeCsn1_Measurement_information_BODY, ToValue_Measurement_information_BODY,
            {cdma, FromHex("0000032B2B")});
}

}  // namespace
}  // namespace nas
