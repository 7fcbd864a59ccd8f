// The generated CSN.1 structure decoders and converters of the real
// catalogue, run over the real program: BA list preference, UTRAN frequency
// list, P3 rest octets and the packet channel description.
#include "nas/catalogue/csn1_structures.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/print.h"
#include "nas/registry.h"

namespace nas {
namespace {

// Turns hex digits into octets, two digits each. Any other character is skipped, even between the
// two halves of an octet. Lower-case digits are skipped as well, and an unpaired last digit is
// dropped, so inputs have to be written in upper case and in full pairs.
std::vector<uint8_t> Hex(const char* s) {
  std::vector<uint8_t> out;
  int half = -1;
  for (; *s != '\0'; ++s) {
    const char c = *s;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    // -1 means that no high digit is waiting; 0 cannot serve for that, as it is a valid digit.
    if (half < 0) {
      half = v;
    } else {
      out.push_back(static_cast<uint8_t>(half << 4 | v));
      half = -1;
    }
  }
  return out;
}

// The text goes into a local buffer of 65536 characters and is copied into the returned string
// before the buffer goes away.
std::string Print(const NasValue* v) {
  std::vector<char> buf(1 << 16, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v, 0, text);
  return std::string(text.Data(), text.Size());
}

// The first bit goes in the upper half and the length in the lower: Loc(65, 10) is 65 * 65536 + 10
// = 4259850. A word of 0 therefore stands for no location, since a real field has a length.
LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// Decodes all of the octets (or `bits` of them) into a fresh record.
template <class R, class D>
DecodeResult Decode(D decoder, const std::vector<uint8_t>& octets, R* r, int32_t bits = -1) {
  *r = R{};
  // The source spans all octets even when a smaller bit count is passed, so a short limit is
  // tested apart from short data.
  const BitSource src(octets.data(), octets.size());
  return decoder(src, 0, r, bits < 0 ? src.bitEnd : bits);
}

// Each range is a 1 bit and two 10-bit numbers, 21 bits in all, so three of them end at bit 62 and
// the 0 at bit 63 closes the list. The frequencies follow as a 1 bit and 10 bits each, from bit
// 64, closed by the 0 at bit 86. Bit 87 is left over, yet the result is the full 88.
TEST(Csn1Structures, BaListPref) {
  const auto octets = Hex("80 20 14 64 32 3F F8 00 80 B9 60");
  auto r = std::make_unique<rec::BA_List_Pref>();
  ASSERT_EQ(Decode(DecodeCsn1_BA_List_Pref, octets, r.get()), 88);
  ASSERT_EQ(r->Range.list.count, 3);
  // The third range runs from 1023 to 0: the decoder stores both ends as sent and does not order
  // them.
  const uint16_t lower[] = {1, 100, 1023}, upper[] = {2, 200, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r->Range.list.item[k].RANGE_LOWER, lower[k]) << k;
    EXPECT_EQ(r->Range.list.item[k].RANGE_UPPER, upper[k]) << k;
    EXPECT_EQ(r->Range.list.item[k].loc[0], Loc(1 + 21 * k, 10)) << k;
    EXPECT_EQ(r->Range.loc[k], 0u) << "group items keep their own locations";
  }
  ASSERT_EQ(r->BA_FREQ.list.count, 2);
  EXPECT_EQ(r->BA_FREQ.list.item[0], 5);
  EXPECT_EQ(r->BA_FREQ.list.item[1], 600);
  EXPECT_EQ(r->BA_FREQ.loc[0], Loc(65, 10));
  EXPECT_EQ(r->BA_FREQ.loc[1], Loc(76, 10));

  // The converter hands over a new value tree that the caller has to delete, hence the unique_ptr
  // around each call.
  std::unique_ptr<NasStructValue> v(ToValue_BA_List_Pref(r.get()));
  const std::string text = Print(v.get());
  EXPECT_NE(text.find("RANGE_LOWER: 1023"), std::string::npos) << text;
  EXPECT_NE(text.find("BA_FREQ"), std::string::npos) << text;
  const auto* freq = static_cast<const NasArrayValue*>(v->Member(1));
  ASSERT_EQ(freq->Count(), 2u);
  EXPECT_EQ(freq->At(1)->location, Loc(76, 10));
  // The array as a whole has no location; its items do.
  EXPECT_EQ(freq->location, 0u);
}

// 21 ranges: the 21st is refused at once, the first 20 stay.
TEST(Csn1Structures, BaListPrefOverItsMaximum) {
  std::vector<uint8_t> bits;
  int32_t n = 0;
  // Appends the low w bits of v, highest first, and adds a zero octet whenever the next bit falls
  // outside the vector.
  auto put = [&](uint32_t v, int w) {
    for (int i = w - 1; i >= 0; --i, ++n) {
      if (n / 8 >= static_cast<int32_t>(bits.size())) bits.push_back(0);
      if ((v >> i) & 1) bits[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
  };
  // Bit 20 is the leading 1 of the entry, bits 10 to 19 the lower end k and bits 0 to 9 the upper
  // end k + 1.
  for (uint32_t k = 0; k < 21; ++k) put(1u << 20 | k << 10 | (k + 1), 21);
  // Both lists are properly closed, so the error can come only from the 21st range and not from
  // data running out.
  put(0, 2);
  auto r = std::make_unique<rec::BA_List_Pref>();
  EXPECT_EQ(Decode(DecodeCsn1_BA_List_Pref, bits, r.get()), kDecodeTooMany);
  ASSERT_EQ(r->Range.list.count, 20);
  EXPECT_EQ(r->Range.list.item[19].RANGE_LOWER, 19);
  EXPECT_EQ(r->Range.list.item[19].RANGE_UPPER, 20);
  // Decoding stops at the refused range, so the frequency list is never reached.
  EXPECT_EQ(r->BA_FREQ.list.count, 0);
}

TEST(Csn1Structures, UtranFreqList) {
  // FDD 10700 and 10750, no TDD, then padding.
  std::vector<uint8_t> bits(6, 0);
  int32_t n = 0;
  // This version does not grow the vector: the fields must stay within the 48 bits set aside
  // above. They use 1 + 14 + 1 + 14 + 1 + 1 = 32.
  auto put = [&](uint32_t v, int w) {
    for (int i = w - 1; i >= 0; --i, ++n)
      if ((v >> i) & 1) bits[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
  };
  put(1, 1), put(10700, 14), put(1, 1), put(10750, 14), put(0, 1), put(0, 1);
  auto r = std::make_unique<rec::UTRANFreqList>();
  // The 16 bits behind the two closing zeros count towards the result, although they are zero and
  // not the 0x2B pattern.
  ASSERT_EQ(Decode(DecodeCsn1_UTRANFreqList, bits, r.get()), 48);
  ASSERT_EQ(r->FDD_ARFCN.list.count, 2);
  EXPECT_EQ(r->FDD_ARFCN.list.item[1], 10750);
  EXPECT_EQ(r->FDD_ARFCN.loc[1], Loc(16, 14));
  EXPECT_EQ(r->TDD_ARFCN.list.count, 0);
  std::unique_ptr<NasStructValue> v(ToValue_UTRANFreqList(r.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(v->Member(1))->Count(), 0u) << "empty, yet present";
}

TEST(Csn1Structures, P3RestOctets) {
  auto r = std::make_unique<rec::P3RestOctets>();
  const auto padding = Hex("2B 2B 2B");
  // 24 bits, 32 bits of padding, and 32 bits passed with only three octets
  // given: the decoder holds the length to the data.
  const struct {
    size_t octets;
    int32_t bits;
  } runs[] = {{3, 24}, {4, 32}, {3, 32}};
  for (const auto& run : runs) {
    std::vector<uint8_t> data(run.octets, 0x2B);
    // The structure is exactly three octets long, so a fourth is left unread and the result stays
    // 24.
    EXPECT_EQ(Decode(DecodeCsn1_P3RestOctets, data, r.get(), run.bits), 24) << run.bits;
    const rec::P3RestOctets zero{};
    // The record is compared byte by byte with a cleared one, so a stray presence flag, value or
    // location would show.
    EXPECT_EQ(memcmp(r.get(), &zero, sizeof zero), 0) << "padding alone stores nothing";
    std::unique_ptr<NasStructValue> v(ToValue_P3RestOctets(r.get()));
    EXPECT_EQ(v->MemberCount(), 8u);
    for (uint32_t i = 0; i < v->MemberCount(); ++i) EXPECT_EQ(v->Member(i), nullptr) << i;
  }
  // With 16 bits the fixed length does not fit, and the decoder reports an error even though those
  // bits are valid padding.
  EXPECT_EQ(Decode(DecodeCsn1_P3RestOctets, padding, r.get(), 16), kDecodeFieldError);

  // 0x17 is 00010111. Bits 0 and 1 match the pattern and are L; bit 2 is 0 where the pattern has
  // 1, so it is H and opens the first priority. Bits 3 to 5 are 101, which is 5, and bits 6 and 7
  // are L again.
  ASSERT_EQ(Decode(DecodeCsn1_P3RestOctets, Hex("17 2B 2B"), r.get()), 24);
  EXPECT_EQ(r->Priority1_present, 1);
  EXPECT_EQ(r->Priority1, 5);
  // Locations are indexed by member order, and Priority1 is the fifth member.
  EXPECT_EQ(r->loc[4], Loc(3, 3));
  for (uint8_t other : {r->CN3_present, r->CN4_present, r->NLN_present, r->NLN_status_present,
                        r->Priority2_present, r->Priority3_present, r->Priority4_present})
    EXPECT_EQ(other, 0);
}

TEST(Csn1Structures, PacketChannelDescription) {
  auto r = std::make_unique<rec::PacketChannelDescription>();
  // Five bits of type, three of TN and three of TSC come first. Bits 11 and 12 then choose the
  // form: 0 0 is a single ARFCN, held in bits 14 to 23, here ten ones.
  ASSERT_EQ(Decode(DecodeCsn1_PacketChannelDescription, Hex("08 03 FF"), r.get()), 24);
  EXPECT_EQ(r->Channel_type, 1);
  EXPECT_EQ(r->TN, 0);
  EXPECT_EQ(r->TSC, 0);
  EXPECT_EQ(r->ARFCN_present, 1);
  EXPECT_EQ(r->ARFCN, 1023);
  EXPECT_EQ(r->MAIO_present + r->MA_NUMBER_IND_present + r->spare_bits_present +
                r->CHANGE_MARK_1_present + r->HSN_present,
            0);

  // Bits 11 and 12 are 0 1, the indirect form: MAIO is bits 14 to 19 (000101), MA_NUMBER_IND bit
  // 20, and the 1 at bit 21 announces the change mark in bits 22 and 23 (10).
  ASSERT_EQ(Decode(DecodeCsn1_PacketChannelDescription, Hex("0A 68 5E"), r.get()), 24);
  EXPECT_EQ(r->ARFCN_present, 0);
  EXPECT_EQ(r->MAIO, 5);
  EXPECT_EQ(r->MA_NUMBER_IND, 1);
  EXPECT_EQ(r->CHANGE_MARK_1_present, 1);
  EXPECT_EQ(r->CHANGE_MARK_1, 2);
  EXPECT_EQ(r->spare_bits_present, 0);
  std::unique_ptr<NasStructValue> v(ToValue_PacketChannelDescription(r.get()));
  // This member is an enumeration, so it prints its number together with the text for it.
  EXPECT_NE(Print(v.get()).find("1 (MA_NUMBER = 15)"), std::string::npos) << Print(v.get());

  // A 1 at bit 11 is the direct form: MAIO is bits 12 to 17 (100000, so 32) and HSN bits 18 to 23
  // (000011).
  ASSERT_EQ(Decode(DecodeCsn1_PacketChannelDescription, Hex("08 18 03"), r.get()), 24);
  EXPECT_EQ(r->MAIO_present, 1);
  EXPECT_EQ(r->MAIO, 32);
  EXPECT_EQ(r->HSN_present, 1);
  EXPECT_EQ(r->HSN, 3);
  EXPECT_EQ(r->ARFCN_present + r->MA_NUMBER_IND_present + r->spare_bits_present +
                r->CHANGE_MARK_1_present,
            0);

  *r = rec::PacketChannelDescription{};
  v.reset(ToValue_PacketChannelDescription(r.get()));
  // The first three members have no presence flag, so even a cleared record yields them; the other
  // six stay null.
  for (uint32_t i = 0; i < v->MemberCount(); ++i) EXPECT_EQ(v->Member(i) != nullptr, i < 3) << i;
}

// Type names follow the path rule; widths are the declared ones.
TEST(Csn1Structures, Descriptors) {
  EnsureTypesBuilt(BuildAllTypes);
  const auto* ba = TypeDesc_BA_List_Pref;
  ASSERT_NE(ba, nullptr);
  const auto* range = static_cast<const NasArrayDesc*>(ba->MemberAt(0)->Type());
  EXPECT_STREQ(range->Name(), "BA_List_Pref_Range");
  EXPECT_EQ(range->maxCount, 20u);
  const auto* element = static_cast<const NasStructDesc*>(range->ElementType());
  // An array is named after its owner and member, its element adds "_data", and a member of that
  // element adds its own name in turn.
  EXPECT_STREQ(element->Name(), "BA_List_Pref_Range_data");
  EXPECT_STREQ(element->MemberAt(0)->Type()->Name(), "BA_List_Pref_Range_data_RANGE_LOWER");
  EXPECT_EQ(static_cast<const NasIntDesc*>(element->MemberAt(0)->Type())->bitWidth, 10u);
  const auto* fdd = static_cast<const NasArrayDesc*>(TypeDesc_UTRANFreqList->MemberAt(0)->Type());
  EXPECT_STREQ(fdd->ElementType()->Name(), "UTRANFreqList_FDD_ARFCN_data");
  EXPECT_EQ(static_cast<const NasIntDesc*>(fdd->ElementType())->bitWidth, 14u);
  const auto* p3 = TypeDesc_P3RestOctets;
  EXPECT_STREQ(p3->MemberAt(3)->Type()->Name(), "P3RestOctets_NLN_status");
  EXPECT_EQ(static_cast<const NasIntDesc*>(p3->MemberAt(3)->Type())->bitWidth, 1u);
  EXPECT_EQ(static_cast<const NasIntDesc*>(p3->MemberAt(0)->Type())->bitWidth, 8u);
  const auto* pcd = TypeDesc_PacketChannelDescription;
  ASSERT_EQ(pcd->MemberCount(), 9u);
  EXPECT_EQ(static_cast<const NasIntDesc*>(pcd->MemberAt(3)->Type())->bitWidth, 10u);
  EXPECT_EQ(pcd->MemberAt(5)->Type()->Kind(), kKindEnum);
  EXPECT_STREQ(pcd->MemberAt(5)->Type()->Name(), "PacketChannelDescription_MA_NUMBER_IND");
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pcd->MemberAt(i)->optional, i >= 3) << i;
}

// Every bound structure fed random bits, and each of the inputs above cut
// at every bit: a result, -1 or -13, counts within their maxima, and the
// conversion and printing of whatever was stored.
template <class R, class D, class C, class K>
void Hammer(D decoder, C converter, K countsHeld, const std::vector<std::vector<uint8_t>>& inputs) {
  // The fixed seed makes each run use the same inputs, so a failure can be repeated. Lengths run
  // from 0 to 23 octets.
  std::mt19937 rng(20);
  std::vector<std::vector<uint8_t>> all = inputs;
  for (int k = 0; k < 150; ++k) {
    std::vector<uint8_t> data(rng() % 24);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    all.push_back(data);
  }
  auto r = std::make_unique<R>();
  for (const auto& data : all) {
    const int32_t total = static_cast<int32_t>(data.size() * 8);
    for (int32_t cut = 0; cut <= total; ++cut) {
      // An exact-size copy: nothing behind the cut can be read.
      std::vector<uint8_t> exact(data.begin(), data.begin() + (cut + 7) / 8);
      *r = R{};
      const BitSource src = BitSource::FromBits(exact.data(), cut);
      // The decoder is given the uncut bit count on purpose: it has to stop at the end of the
      // source by itself, which is why res is checked against cut and not total.
      const DecodeResult res = decoder(src, 0, r.get(), total);
      ASSERT_TRUE(res == -1 || res == kDecodeTooMany || (res >= 0 && res <= cut)) << res;
      ASSERT_TRUE(countsHeld(*r));
      // The conversion also runs after an error result, so a partly filled record has to be
      // convertible.
      std::unique_ptr<NasStructValue> v(converter(r.get()));
      ASSERT_NE(v, nullptr);
      Print(v.get());
    }
  }
}

TEST(Csn1Structures, RandomAndCutInputs) {
  // The limit of 20 is the declared maximum of these lists; it has to hold even when decoding
  // ended with an error.
  auto held = [](const auto& a) { return a.list.count >= 0 && a.list.count <= 20; };
  Hammer<rec::BA_List_Pref>(
      DecodeCsn1_BA_List_Pref, ToValue_BA_List_Pref,
      [&](const rec::BA_List_Pref& r) { return held(r.Range) && held(r.BA_FREQ); },
      {Hex("80 20 14 64 32 3F F8 00 80 B9 60")});
  Hammer<rec::UTRANFreqList>(
      DecodeCsn1_UTRANFreqList, ToValue_UTRANFreqList,
      [&](const rec::UTRANFreqList& r) { return held(r.FDD_ARFCN) && held(r.TDD_ARFCN); },
      {Hex("D3 9A 7D 0A E0 00")});
  // These two structures have no lists, so there is no count to check.
  auto none = [](const auto&) { return true; };
  Hammer<rec::P3RestOctets>(DecodeCsn1_P3RestOctets, ToValue_P3RestOctets, none,
                            {Hex("2B 2B 2B"), Hex("17 2B 2B")});
  Hammer<rec::PacketChannelDescription>(DecodeCsn1_PacketChannelDescription,
                                        ToValue_PacketChannelDescription, none,
                                        {Hex("08 03 FF"), Hex("0A 68 5E"), Hex("08 18 03")});
}

}  // namespace
}  // namespace nas
