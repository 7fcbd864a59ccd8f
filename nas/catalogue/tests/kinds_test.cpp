// Body decoders and converters of every field kind and type form, through a
// small test catalogue generated like the real one.

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas {
namespace {

struct Outcome {
  DecodeResult result;
  std::string err;
  rec::KINDS_TEST r;
};

// Runs the body decoder on a header plus the given body. The two header octets count in the
// result, so a body of 7 octets gives 16 + 56 = 72 bits. 0xD3 is 1101 0011: flag 1, then 101 for
// the value 5.
Outcome Decode(const std::vector<uint8_t>& body) {
  // TI header: flag 1, value 5; the message type octet is not looked at here.
  std::vector<uint8_t> msg = {0xD3, 0x01};
  msg.insert(msg.end(), body.begin(), body.end());
  // A heap copy with no spare octet at its end, so a read beyond the message leaves the allocation
  // and a memory checker can report it.
  auto exact = std::make_unique<uint8_t[]>(msg.size());
  std::copy(msg.begin(), msg.end(), exact.get());
  Outcome run{};
  testing::internal::CaptureStderr();
  run.result = DecodeL3_KINDS_TEST(BitSource(exact.get(), msg.size()), 0, &run.r,
                                   static_cast<int32_t>(msg.size() * 8));
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// LV of 1 octet, the mandatory TLV 0x30, then the optional elements.
const std::vector<uint8_t> kHead = {0x01, 0xAA, 0x30, 0x01, 0x11};

// Appends to the five-octet head, so a tail starts at bit 56 of the message: 16 for the header and
// 40 for the head.
std::vector<uint8_t> With(std::vector<uint8_t> tail) {
  std::vector<uint8_t> v = kHead;
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(Kinds, EveryElementPresent) {
  // In order: 0x46 with OptTv 7, 0x83 with OptHalf 3 in its low half, 0xA1 for OptFlag, 0x24 with
  // cause 0x22, 0x48 with length 2 and 0xBEEF, 0x7E with Last 9, and one octet left over. These 13
  // octets and the head's 5 make 18.
  Outcome run =
      Decode(With({0x46, 0x07, 0x83, 0xA1, 0x24, 0x22, 0x48, 0x02, 0xBE, 0xEF, 0x7E, 0x09, 0xFF}));
  ASSERT_EQ(run.result, (2 + 18) * 8) << run.err;
  EXPECT_EQ(run.err, "");
  const rec::KINDS_TEST& r = run.r;
  EXPECT_EQ(r.TI_Flag, 1);
  EXPECT_EQ(r.TI_Value, 5);
  EXPECT_EQ(r.Lv_bits, 8);
  EXPECT_EQ(r.Lv[0], 0xAA);
  EXPECT_EQ(r.MandTlv.value, 0x11);
  EXPECT_EQ(r.OptTv_present, 1);
  EXPECT_EQ(r.OptTv, 7);
  EXPECT_EQ(r.OptHalf_present, 1);
  EXPECT_EQ(r.OptHalf, 3);
  EXPECT_EQ(r.OptFlag_present, 1);
  EXPECT_EQ(r.OptCause_present, 1);
  EXPECT_EQ(r.OptCause.value, 0x22);
  EXPECT_EQ(r.OptBits_present, 1);
  EXPECT_EQ(r.OptBits_bits, 16);
  EXPECT_EQ(r.OptBits[0], 0xBE);
  EXPECT_EQ(r.Last, 9);
  EXPECT_EQ(r.spare_padding_bits, 8);

  std::unique_ptr<NasStructValue> v(ToValue_KINDS_TEST(&r));
  char text[2048] = "";
  int32_t n = 0;
  NasText out(text, sizeof text, &n);
  PrintValue(v.get(), 0, out);
  // A nested struct goes on lines of its own, indented by three spaces, and causes print in
  // decimal with their meaning, 0x11 as 17 and 0x22 as 34. TI_Value comes before TI_Flag, and
  // OptFlag has no line although it is present.
  EXPECT_EQ(std::string(text),
            "\n"
            "TI_Value: 5\n"
            "TI_Flag: 1\n"
            "Lv: 0xAA\n"
            "MandTlv: \n"
            "   RejectCauseValue: 17 (Network failure)\n"
            "OptTv: 7\n"
            "OptHalf: 3\n"
            "OptCause: \n"
            "   RejectCauseValue: 34 (Service option temporarily out of order)\n"
            "OptBits: 0xBEEF\n"
            "Last: 9\n"
            "spare_padding: 0xFF\n");
}

struct Case {
  const char* what;
  std::vector<uint8_t> body;
  DecodeResult want;
  const char* err;
  std::function<void(const rec::KINDS_TEST&)> check;
};

TEST(Kinds, Cases) {
  // Faults in an optional element end differently. A length outside its bounds gives -12 at once.
  // A value cut at the end is reported and the element dropped, so the -4 of that case comes from
  // the mandatory Last, which is then missing.
  const Case cases[] = {
      {"optional elements absent", With({0x7E, 0x01}), 2 * 8 + 7 * 8, "",
       [](const rec::KINDS_TEST& r) {
         EXPECT_EQ(r.OptTv_present + r.OptHalf_present + r.OptFlag_present + r.OptCause_present +
                       r.OptBits_present,
                   0);
         EXPECT_EQ(r.Last, 1);
       }},
      {"out of order: a later element ends the search for an earlier one",
       With({0x24, 0x01, 0x46, 0x02, 0x7E, 0x01}), 2 * 8 + 11 * 8, "",
       [](const rec::KINDS_TEST& r) {
         // The search for OptTv stops at 0x24 because OptCause is expected later. OptCause is then
         // read, and 0x46 0x02 is passed over in the search for Last, so all 11 body octets are
         // consumed.
         EXPECT_EQ(r.OptCause_present, 1);
         EXPECT_EQ(r.OptTv_present, 0);
       }},
      {"an unknown element in front of the mandatory one is skipped",
       With({0x31, 0x01, 0x55, 0x7E, 0x04}), 2 * 8 + 10 * 8, "",
       [](const rec::KINDS_TEST& r) { EXPECT_EQ(r.Last, 4); }},
      {"mandatory element missing at the end", With({}), -4, "", nullptr},
      {"size error of an optional element", With({0x48, 0x04, 1, 2, 3, 4, 0x7E, 0}), -12,
       "<ERRID:5028> Size error decoding IE OptBits\n", nullptr},
      {"empty optional bit string is present", With({0x48, 0x00, 0x7E, 0x03}), 2 * 8 + 9 * 8, "",
       [](const rec::KINDS_TEST& r) {
         EXPECT_EQ(r.OptBits_present, 1);
         EXPECT_EQ(r.OptBits_bits, 0);
       }},
      {"optional element cut at the end", With({0x48, 0x03, 0x01}), -4,
       "<ERRID:5030> Message too short decoding subfield OptBits\n", nullptr},
      {"LV size error", {0x03, 1, 2, 3}, -12, "<ERRID:5008> Size error decoding IE Lv\n", nullptr},
      {"LV past the end",
       {0x02, 0x01},
       -7,
       "<ERRID:5010> Message too short decoding subfield Lv\n",
       nullptr},
      {"no length octet", {}, -7, "<ERRID:5010> Message too short decoding subfield Lv\n", nullptr},
      {"mandatory element of the wrong length",
       {0x01, 0xAA, 0x30, 0x02, 0x11, 0x12},
       -12,
       "<ERRID:5012> Size error decoding IE MandTlv\n",
       nullptr},
  };
  for (const Case& c : cases) {
    Outcome run = Decode(c.body);
    EXPECT_EQ(run.result, c.want) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    if (c.check && run.result >= 0) c.check(run.r);
  }
}

TEST(Kinds, ArraysAndUnions) {
  rec::TestLists lists{};
  lists.Digits.count = 5;  // more than the maximum: only the slots there are
  for (int i = 0; i < 3; ++i) lists.Digits.data[i] = static_cast<uint8_t>(i + 1);
  // A negative count has to become an empty array, not wrap to a huge unsigned one.
  lists.Causes.count = -1;
  std::unique_ptr<NasStructValue> v(ToValue_TestLists(&lists));
  auto* digits = dynamic_cast<const NasArrayValue*>(v->Member(0));
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(digits->Count(), 3u);
  EXPECT_STREQ(digits->Type()->Name(), "TestLists_Digits");
  EXPECT_STREQ(digits->Type()->ElementType()->Name(), "TestLists_Digits_data");
  EXPECT_EQ(dynamic_cast<const NasArrayValue*>(v->Member(1))->Count(), 0u);
  // An absent member keeps its index and holds null, so the members behind it do not move: Filters
  // stays at 4.
  EXPECT_EQ(v->Member(2), nullptr);  // optional, absent
  EXPECT_EQ(v->Member(3), nullptr);

  // Structs built inline, alone and as array elements, named by their path.
  lists.Pair_present = 1;
  lists.Pair.Hi = 3;
  lists.Pair.Lo[0] = 0xAB;
  lists.Pair.loc[0] = 0x00050004;
  lists.Filters.count = 1;
  lists.Filters.data[0].Id = 7;
  lists.Filters.data[0].Parts.count = 2;
  lists.Filters.data[0].Parts.data[1].Kind = 9;
  // Converts the same record again, because v was made before these presence flags and counts were
  // set.
  std::unique_ptr<NasStructValue> w(ToValue_TestLists(&lists));
  auto* pair = dynamic_cast<const NasStructValue*>(w->Member(3));
  ASSERT_NE(pair, nullptr);
  EXPECT_STREQ(pair->Type()->Name(), "TestLists_Pair");
  EXPECT_STREQ(pair->Type()->MemberAt(1)->Type()->Name(), "TestLists_Pair_Lo");
  EXPECT_EQ(pair->Member(0)->location, 0x00050004u);
  // The test sets no length for Lo, so the 12 bits come from the type and not from the record.
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(pair->Member(1))->bitLength, 12u);
  auto* filters = dynamic_cast<const NasArrayValue*>(w->Member(4));
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(filters->Count(), 1u);
  auto* filter = dynamic_cast<const NasStructValue*>(filters->At(0));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(filter->Type()->Name(), "TestLists_Filters_data");
  auto* parts = dynamic_cast<const NasArrayValue*>(filter->Member(1));
  ASSERT_EQ(parts->Count(), 2u);
  // Each array level adds _data to the name, once for the element of Filters and once for the
  // element of Parts.
  EXPECT_STREQ(parts->At(1)->Type()->Name(), "TestLists_Filters_data_Parts_data");
  EXPECT_EQ(
      dynamic_cast<const NasIntValue*>(dynamic_cast<const NasStructValue*>(parts->At(1))->Member(0))
          ->value,
      9);

  rec::TestDigits top{};
  top.count = 2;
  top.data[1] = 9;
  top.loc[1] = 0x00100008;
  std::unique_ptr<NasArrayValue> a(ToValue_TestDigits(&top));
  ASSERT_EQ(a->Count(), 2u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(a->At(1))->value, 9);
  EXPECT_EQ(a->At(1)->location, 0x00100008u);

  rec::TestChoice choice{};
  // The record's choice counts from 1 and chosenIndex from 0, so 2 selects index 1.
  choice.choice = 2;
  choice.u.Second.Flag_present = 1;
  choice.u.Second.Flag = 1;
  std::unique_ptr<NasUnionValue> u(ToValue_TestChoice(&choice));
  EXPECT_EQ(u->chosenIndex, 1u);
  choice.choice = 7;  // outside: the default of the first alternative stays
  std::unique_ptr<NasUnionValue> d(ToValue_TestChoice(&choice));
  EXPECT_EQ(d->chosenIndex, 0u);
  ASSERT_NE(d->chosen, nullptr);
}

// Finds a struct's member value by its descriptor name, relying on value and descriptor sharing
// the same index. Null comes back for a null or non-struct value, for an unknown name and for a
// member that is itself absent.
const NasValue* Named(const NasValue* v, const char* name) {
  auto* s = dynamic_cast<const NasStructValue*>(v);
  if (s == nullptr) return nullptr;
  const auto* t = static_cast<const NasStructDesc*>(s->Type());
  for (uint32_t i = 0; i < t->MemberCount(); ++i)
    if (strcmp(name, t->MemberAt(i)->Name()) == 0) return s->Member(i);
  return nullptr;
}

TEST(Kinds, ChoicesOfInlineAlternatives) {
  EnsureTypesBuilt(BuildAllTypes);
  auto* t = static_cast<const NasUnionDesc*>(CatalogueType("TestInlineChoice"));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->MemberAt(0)->Type()->Name(), "TestInlineChoice_Flags");
  EXPECT_STREQ(t->MemberAt(1)->Type()->Name(), "TestInlineChoice_Pair");

  rec::TestInlineChoice c{};
  c.choice = 1;
  c.u.Flags.count = 9;  // more than the array holds
  c.u.Flags.data[3] = 1;
  c.u.Flags.loc[3] = 0x00070001;
  std::unique_ptr<NasUnionValue> flags(ToValue_TestInlineChoice(&c));
  auto* a = dynamic_cast<const NasArrayValue*>(flags->chosen);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 4u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(a->At(3))->value, 1);
  EXPECT_EQ(a->At(3)->location, 0x00070001u);

  c = rec::TestInlineChoice{};
  c.choice = 2;
  c.u.Pair.Hi = 5;
  c.u.Pair.Text_bits = 12;
  std::unique_ptr<NasUnionValue> pair(ToValue_TestInlineChoice(&c));
  EXPECT_EQ(pair->chosenIndex, 1u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(Named(pair->chosen, "Hi"))->value, 5);
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Named(pair->chosen, "Text"))->bitLength, 12u);

  // bound: the tag and both alternatives read the one record
  auto f = std::make_unique<rec::TestFrequencies>();
  memset(f.get(), 0, sizeof *f);
  f->format = 2;
  f->f0 = 1;
  // Above the 64 slots of w, so the value has to stop at 64 elements; slot 63 is filled to show
  // that the last one is still read.
  f->wCount = 70;
  f->w[63] = 1023;
  std::unique_ptr<NasUnionValue> range(ToValue_TestFrequencies(f.get()));
  EXPECT_EQ(range->chosenIndex, 1u);
  auto* w = dynamic_cast<const NasArrayValue*>(Named(range->chosen, "W"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Count(), 64u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(w->At(63))->value, 1023);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(Named(range->chosen, "F0"))->value, 1);
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Named(range->chosen, "Cells"))->bitLength, 0u);
  // The record keeps its earlier w fields; the tag alone makes the converter build the first
  // alternative, whose negative count gives an empty array.
  f->format = 1;
  f->flagCount = -3;
  std::unique_ptr<NasUnionValue> none(ToValue_TestFrequencies(f.get()));
  EXPECT_EQ(dynamic_cast<const NasArrayValue*>(none->chosen)->Count(), 0u);
}

struct OuterRun {
  DecodeResult result;
  std::string err;
  rec::KINDS_OUTER r;
};

// Takes the same steps as Decode, with a plain two-octet header, so results again count 16 bits
// more than the body.
OuterRun DecodeOuter(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> msg = {0x05, 0x00};
  msg.insert(msg.end(), body.begin(), body.end());
  auto exact = std::make_unique<uint8_t[]>(msg.size());
  std::copy(msg.begin(), msg.end(), exact.get());
  OuterRun run{};
  testing::internal::CaptureStderr();
  run.result = DecodeL3_KINDS_OUTER(BitSource(exact.get(), msg.size()), 0, &run.r,
                                    static_cast<int32_t>(msg.size() * 8));
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// A length field read as one octet, and a message carried inside another and
// filled by its own body decoder.
TEST(Kinds, ReadLengthFieldAndMessageMember) {
  // ReadLv takes 3 octets and Inner 9: a tag, the length 7 and a KINDS_TEST body without its two
  // header octets. With the outer header that is 14.
  OuterRun ok =
      DecodeOuter({0x10, 0x01, 0x07, 0x20, 0x07, 0x01, 0xAA, 0x30, 0x01, 0x11, 0x7E, 0x01});
  ASSERT_EQ(ok.result, 14 * 8) << ok.err;
  EXPECT_EQ(ok.r.ReadLv_present, 1);
  EXPECT_EQ(ok.r.ReadLv, 7);
  // The value follows 16 bits of header, 8 of tag and 8 of length, so it starts at bit 32.
  EXPECT_EQ(ok.r.loc[0], (32u << 16) | 8);
  EXPECT_EQ(ok.r.Inner_present, 1);
  EXPECT_EQ(ok.r.Inner.MandTlv.value, 0x11);
  EXPECT_EQ(ok.r.Inner.Last, 1);
  std::unique_ptr<NasStructValue> v(ToValue_KINDS_OUTER(&ok.r));
  // The member uses the very descriptor of KINDS_TEST instead of a copy, and the outer type must
  // not be marked as its owner.
  EXPECT_EQ(v->Member(1)->Type(), TypeDesc_KINDS_TEST);
  EXPECT_FALSE(TypeDesc_KINDS_OUTER->MemberAt(1)->type.owns);

  // The inner body stops after Lv, short of its mandatory 0x30 element. The outer decode reports
  // this, leaves Inner absent and still returns all 48 bits, whereas the wrong length of ReadLv
  // tried next fails the whole message.
  OuterRun badInner = DecodeOuter({0x20, 0x02, 0x01, 0xAA});
  EXPECT_EQ(badInner.result, 6 * 8);
  EXPECT_EQ(badInner.err, "<ERRID:6009> Error decoding subfield Inner\n");
  EXPECT_EQ(badInner.r.Inner_present, 0);

  OuterRun badLength = DecodeOuter({0x10, 0x02, 0x07, 0x00});
  EXPECT_EQ(badLength.result, -12);
  EXPECT_EQ(badLength.err, "<ERRID:6004> Size error decoding IE ReadLv\n");
}

TEST(Kinds, EnumArraysAndMessagesWithoutLayout) {
  rec::MsRadioAccessCpblty_MS_RA_capability_value_part_Access_Technology_Type a{};
  a.count = 2;
  a.data[1] = 3;
  a.loc[1] = 0x00200004;
  std::unique_ptr<NasArrayValue> av(
      ToValue_MsRadioAccessCpblty_MS_RA_capability_value_part_Access_Technology_Type(&a));
  ASSERT_EQ(av->Count(), 2u);
  auto* e = dynamic_cast<const NasEnumValue*>(av->At(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 3);
  EXPECT_EQ(e->location, 0x00200004u);

  // The record is filled by hand and converted twice, without and with Cause_present, as the flag
  // decides whether member 1 is a value or null.
  rec::KINDS_LAYOUTLESS l{};
  l.Flag = 1;
  std::unique_ptr<NasStructValue> lv(ToValue_KINDS_LAYOUTLESS(&l));
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(lv->Member(0))->value, 1);
  EXPECT_EQ(lv->Member(1), nullptr);
  l.Cause_present = 1;
  l.Cause.value = 17;
  std::unique_ptr<NasStructValue> with(ToValue_KINDS_LAYOUTLESS(&l));
  EXPECT_NE(with->Member(1), nullptr);
}

// Bound records: presence flags, counted lists cut at their capacity, a
// dynamic bit string with its count and location.
TEST(Kinds, BoundRecords) {
  rec::TestChannel ch{};
  ch.tsc = 5;
  ch.h = 0;
  ch.arfcnPresent = 1;
  ch.arfcn = 1023;
  // Locations are indexed by the TChDesc3 constants, not by member number: the word stored under
  // kArfcn turns up on member 4. Position 6 and length 10 are packed as (6 << 16) | 10.
  SetLocation(&ch.loc[TChDesc3::kArfcn], 6, 10);
  std::unique_ptr<NasStructValue> cv(ToValue_TestChannel(&ch));
  EXPECT_EQ(cv->Member(2), nullptr);
  EXPECT_EQ(cv->Member(3), nullptr);
  ASSERT_NE(cv->Member(4), nullptr);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(cv->Member(4))->value, 1023);
  EXPECT_EQ(cv->Member(4)->location, (6u << 16) | 10);

  // Seven PLMNs: the list keeps five and the rest of the value is passed over.
  std::vector<uint8_t> msg = {0x05, 0x00, 0x4A, 21};
  // At three octets per PLMN, the five kept take 15 of the 21; the decoder must still move past
  // the other six to find the next tag, 0x43.
  for (int i = 0; i < 21; ++i) msg.push_back(static_cast<uint8_t>(i));
  msg.insert(msg.end(), {0x43, 0x03, 0x80, 0xC1, 0x20, 0xEE});
  rec::KINDS_LISTS r{};
  testing::internal::CaptureStderr();
  const DecodeResult got = DecodeL3_KINDS_LISTS(BitSource(msg.data(), msg.size()), 0, &r,
                                                static_cast<int32_t>(msg.size() * 8));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // 31 octets, 248 bits: 4 up to the list, 21 of list, 5 of Name and the 0xEE that ends in
  // spare_padding.
  EXPECT_EQ(got, static_cast<DecodeResult>(msg.size() * 8));
  EXPECT_EQ(r.Plmns_present, 1);
  EXPECT_EQ(r.Plmns.entries.count, 5);
  EXPECT_EQ(r.Name_present, 1);
  EXPECT_EQ(r.spare_padding_bits, 8);
  std::unique_ptr<NasStructValue> v(ToValue_KINDS_LISTS(&r));
  EXPECT_EQ(dynamic_cast<const NasArrayValue*>(v->Member(0))->Count(), 5u);
  auto* name = dynamic_cast<const NasStructValue*>(v->Member(1));
  ASSERT_NE(name, nullptr);
  auto* text = dynamic_cast<const NasBinaryValue*>(name->Member(4));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->bitLength, 16u);
  EXPECT_EQ(text->bytes[0], 0xC1);
  // The tag, the length and the octet 0x80 stand at octets 25 to 27, so the text starts at octet
  // 28, bit 224.
  EXPECT_EQ(text->location, ((28u * 8) << 16) | 16);
}

}  // namespace
}  // namespace nas
