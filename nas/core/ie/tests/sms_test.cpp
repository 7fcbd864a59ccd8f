/*
 * Tests the SMS fields from the coding scheme octet up to whole user data. Dcs decodes a coding
 * scheme, and DecodeIE_TP_UD takes the result to choose how characters are packed and what the
 * user-data length counts. DecodeUserDataHeader walks elements of identifier, length and value and
 * appends them to a record, so a record must be cleared before it is used for a new message. The
 * address, cause, validity period and command tests cover the remaining fields. Many checks on
 * failure also look at what stays in the record, since decoders keep what they read before
 * stopping.
 */
#include "nas/ie/sms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nas {
namespace {

BitSource Src(const std::vector<uint8_t>& v) {
  return BitSource(v.data(), v.size());
}

// EXPECT is used because ASSERT returns without a value and so cannot be used in a function that
// returns one.
TP_DCS Dcs(uint8_t octet) {
  TP_DCS d{};
  EXPECT_EQ(DecodeIE_TP_DCS(BitSource(&octet, 1), 0, &d, 8), 8);
  return d;
}

TEST(TpDcs, CodingGroups) {
  TP_DCS d = Dcs(0x00);
  EXPECT_EQ(d.codingGroup, 0u);
  EXPECT_EQ(d.characterSetPresent, 1);
  EXPECT_EQ(d.characterSet, 0u);
  EXPECT_EQ(d.messageClassPresent, 0);
  EXPECT_EQ(d.compressedPresent, 1);
  EXPECT_EQ(Dcs(0x08).characterSet, 2u);
  // Bit 0x10 says that the low two bits hold a message class. In 0x00 it is clear, so there the
  // class is absent and not merely 0.
  d = Dcs(0x11);
  EXPECT_EQ(d.messageClassPresent, 1);
  EXPECT_EQ(d.messageClass, 1u);
  EXPECT_EQ(d.characterSet, 0u);
  // In group 15 bit 0x04 selects the character set and the low two bits the class: 0110 gives 1
  // and 2.
  d = Dcs(0xF6);
  EXPECT_EQ(d.codingGroup, 15u);
  EXPECT_EQ(d.characterSet, 1u);
  EXPECT_EQ(d.messageClass, 2u);
  EXPECT_EQ(d.compressedPresent, 0);
  // 0xC8 is 1100 1 0 00: group 12, indication sense 1, type 0. The character set follows from the
  // group, which is why 0xE0 below reports 2.
  d = Dcs(0xC8);
  EXPECT_EQ(d.codingGroup, 12u);
  EXPECT_EQ(d.indicationSensePresent, 1);
  EXPECT_EQ(d.indicationSense, 1u);
  EXPECT_EQ(d.indicationType, 0u);
  EXPECT_EQ(d.characterSet, 0u);
  EXPECT_EQ(Dcs(0xE0).characterSet, 2u);
  // The upper half of 0x64 is 6, but bit 0x20 is the compression flag and is not counted in the
  // group, which leaves 4.
  EXPECT_EQ(Dcs(0x64).codingGroup, 4u);
  EXPECT_TRUE(Dcs(0x64).compressed);
  // For group 9 neither a character set nor a class is reported, so callers must test the presence
  // flags before using the values.
  d = Dcs(0x95);
  EXPECT_EQ(d.codingGroup, 9u);
  EXPECT_EQ(d.characterSetPresent, 0);
  EXPECT_EQ(d.messageClassPresent, 0);
}

// Packs septets after `fill` fill bits, the GSM way (least significant bit
// first).
std::vector<uint8_t> Pack(int fill, const std::string& text) {
  // The added 7 rounds up to whole octets: 1 fill bit and three septets are 22 bits, so 3 octets.
  std::vector<uint8_t> out((fill + 7 * text.size() + 7) / 8, 0);
  for (size_t k = 0; k < text.size(); ++k)
    for (int i = 0; i < 7; ++i)
      if ((text[k] >> i) & 1) {
        // Bit i of character k goes to stream position fill + 7 * k + i, where position 0 is the
        // lowest bit of the first octet. This is the reverse of the order in which header fields
        // are read.
        size_t b = fill + 7 * k + i;
        out[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
      }
  return out;
}

TEST(TpUserData, SevenBitAfterAHeader) {
  // The leading 10 counts septets, header included. The header takes 6 octets, 48 bits, and one
  // fill bit rounds that up to 7 septets, which leaves 3 characters.
  std::vector<uint8_t> d = {10, 5, 0x00, 0x03, 0x2A, 0x02, 0x01};
  std::vector<uint8_t> text = Pack(1, "abc");
  d.insert(d.end(), text.begin(), text.end());
  auto ud = std::make_unique<TP_UD>();
  EXPECT_EQ(DecodeIE_TP_UD(Src(d), 0, ud.get(), 80, true, Dcs(0x00)), 80);
  ASSERT_EQ(ud->chars.count, 3);
  EXPECT_EQ(ud->chars.item[0], uint32_t{'a'});
  EXPECT_EQ(ud->chars.item[2], uint32_t{'c'});
  ASSERT_EQ(ud->header.elements.count, 1);
  const TUserDataIEUnion& e = ud->header.elements.item[0];
  EXPECT_EQ(e.kind, TUserDataIEUnion::kConcat8);
  EXPECT_EQ(e.v.concat8.reference, 0x2Au);
  EXPECT_EQ(e.v.concat8.maximum, 2u);
  EXPECT_EQ(e.v.concat8.sequence, 1u);
  // The element starts after the two length octets, at bit 16, and covers identifier, length and
  // three value octets: 40 bits.
  EXPECT_EQ(ud->header.loc[0], (16u << 16) | 40);

  // Without a header: "Hi".
  std::vector<uint8_t> hi = {2, 0xC8, 0x34};
  *ud = {};
  EXPECT_EQ(DecodeIE_TP_UD(Src(hi), 0, ud.get(), 24, false, Dcs(0x00)), 24);
  ASSERT_EQ(ud->chars.count, 2);
  EXPECT_EQ(ud->chars.item[0], uint32_t{'H'});
  EXPECT_EQ(ud->chars.item[1], uint32_t{'i'});
}

TEST(TpUserData, Ucs2AfterAHeader) {
  // With this character set the length counts octets: 10 less 6 for the header leaves 4.
  std::vector<uint8_t> d = {10, 5, 0x00, 0x03, 0x2A, 0x02, 0x01, 0x00, 0x48, 0x00, 0x69};
  auto ud = std::make_unique<TP_UD>();
  EXPECT_EQ(DecodeIE_TP_UD(Src(d), 0, ud.get(), 88, true, Dcs(0x08)), 88);
  EXPECT_EQ(ud->characterSet, 2u);
  // Each octet is stored as its own item, so two UCS2 characters give four items with the high
  // octet first.
  ASSERT_EQ(ud->chars.count, 4);
  EXPECT_EQ(ud->chars.item[1], 0x48u);
  EXPECT_EQ(ud->chars.item[3], 0x69u);
}

TEST(TpUserData, Errors) {
  auto ud = std::make_unique<TP_UD>();
  // The user-data length does not cover the header.
  std::vector<uint8_t> d = {3, 5, 0x00, 0x03, 0x2A, 0x02, 0x01};
  // The header needs 6 octets, or 7 septets with fill, and the length says 3. Both ways of
  // counting are tried, because the subtraction would otherwise go below zero.
  EXPECT_EQ(DecodeIE_TP_UD(Src(d), 0, ud.get(), 56, true, Dcs(0x08)), kDecodeFieldError);
  *ud = {};
  EXPECT_EQ(DecodeIE_TP_UD(Src(d), 0, ud.get(), 56, true, Dcs(0x00)), kDecodeFieldError);
  // More characters than the TPDU holds.
  std::vector<uint8_t> hi = {5, 0xC8, 0x34};
  *ud = {};
  // Five septets need 35 bits, and 16 follow the length octet.
  EXPECT_EQ(DecodeIE_TP_UD(Src(hi), 0, ud.get(), 24, false, Dcs(0x00)), kDecodeFieldError);
  // A header element whose size is wrong fails the header, and so the user data.
  std::vector<uint8_t> bad = {8, 6, 0x00, 0x04, 1, 2, 3, 4, 0x41};
  *ud = {};
  testing::internal::CaptureStderr();
  // The element announces 4 octets where its identifier 0x00 calls for 3. The header decoder's own
  // error code is not passed on; the caller sees kDecodeFieldError.
  EXPECT_EQ(DecodeIE_TP_UD(Src(bad), 0, ud.get(), 72, true, Dcs(0x04)), kDecodeFieldError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<ERRID:4925> Size error decoding IE\n");
  // A header length past the TPDU.
  std::vector<uint8_t> longHeader = {20, 30, 0x00, 0x03, 1, 2, 3};
  *ud = {};
  EXPECT_EQ(DecodeIE_TP_UD(Src(longHeader), 0, ud.get(), 56, true, Dcs(0x04)), kDecodeFieldError);
  // More than 160 characters.
  std::vector<uint8_t> big(1 + 170, 0x41);
  big[0] = 170;
  *ud = {};
  // All 170 octets are present, so the result reports lack of room in the record and not a short
  // element.
  EXPECT_EQ(DecodeIE_TP_UD(Src(big), 0, ud.get(), 171 * 8, false, Dcs(0x04)), kDecodeTooMany);
}

// The element octets include the identifier and length, so element[0] is the identifier that the
// test compares later.
struct HeaderCase {
  std::vector<uint8_t> element;
  uint32_t kind;
};

// Each case is a complete header of one element, so the bits used must equal its full size and
// nothing may be printed. The last case has an identifier without a layout of its own and lands in
// the general kind 35.
TEST(UserDataHeader, EveryElementKind) {
  const std::vector<HeaderCase> cases = {
      {{0x00, 3, 1, 2, 3}, 1},
      {{0x01, 2, 0x80, 5}, 2},
      {{0x04, 2, 0x10, 0x20}, 3},
      {{0x05, 4, 0x0B, 0x84, 0x23, 0xF0}, 4},
      {{0x06, 1, 0xF3}, 5},
      {{0x07, 1, 1}, 6},
      {{0x08, 4, 0x12, 0x34, 2, 1}, 7},
      {{0x09, 2, 0xAA, 0xBB}, 8},
      {{0x0A, 3, 0, 5, 0x0F}, 9},
      {{0x0B, 2, 0, 3}, 10},
      {{0x0C, 3, 0, 0xAB, 0xCD}, 11},
      {{0x0D, 2, 1, 2}, 12},
      {{0x0E, 2, 0, 0xFF}, 13},
      {{0x0F, 2, 0, 0xFF}, 14},
      {{0x10, 2, 0, 0xFF}, 15},
      {{0x11, 2, 0, 0xFF}, 16},
      {{0x12, 4, 0, 8, 1, 0xFF}, 17},
      {{0x13, 1, 2}, 18},
      {{0x14, 8, 1, 0, 0x10, 0x03, 2, 0, 5, 0xAA}, 19},
      {{0x15, 3, 1, 0, 5}, 20},
      {{0x16, 4, 0x01, 0, 1, 0xAA}, 21},
      {{0x17, 2, 3, 1}, 22},
      {{0x18, 2, 0, 0xAA}, 23},
      {{0x19, 2, 0, 0xAA}, 24},
      {{0x1A, 0}, 25},
      {{0x20, 1, 5}, 26},
      {{0x21, 4, 0, 0x10, 5, 0x0A}, 27},
      {{0x22, 4, 4, 0x91, 0x21, 0x43}, 28},
      {{0x40, 1, 0xAA}, 29},
      {{0x41, 1, 0xBB}, 30},
      {{0x42, 1, 7}, 31},
      {{0x43, 1, 0xCC}, 32},
      {{0x44, 1, 8}, 33},
      {{0x50, 1, 0xDD}, 34},
      {{0x70, 2, 0x11, 0x22}, 35},
  };
  for (const HeaderCase& c : cases) {
    // A fresh record for each case is needed because the decoder appends; with a shared one the
    // count would not stay at 1.
    auto h = std::make_unique<TUserDataIE>();
    int bits = static_cast<int>(c.element.size() * 8);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeUserDataHeader(Src(c.element), 0, h.get(), bits), bits) << c.kind;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.kind;
    ASSERT_EQ(h->elements.count, 1) << c.kind;
    EXPECT_EQ(h->elements.item[0].kind, c.kind);
    EXPECT_EQ(h->elements.item[0].iei, c.element[0]);
  }
}

TEST(UserDataHeader, ElementValues) {
  auto h = std::make_unique<TUserDataIE>();
  std::vector<uint8_t> d = {0x04, 2,    0x10, 0x20, 0x05, 4,    0x0B, 0x84, 0x23, 0xF0,
                            0x0A, 4,    0,    5,    0x0F, 0x12, 0x14, 8,    1,    0,
                            0x10, 0x03, 2,    0,    5,    0xAA, 0x22, 4,    4,    0x91,
                            0x21, 0x43, 0x70, 2,    0x11, 0x22, 0x09, 2,    0xAA, 0xBB};
  int bits = static_cast<int>(d.size() * 8);
  ASSERT_EQ(DecodeUserDataHeader(Src(d), 0, h.get(), bits), bits);
  ASSERT_EQ(h->elements.count, 7);
  const auto& e = h->elements.item;
  EXPECT_EQ(e[0].v.port8.destinationPort, 0x10u);
  EXPECT_EQ(e[0].v.port8.originatorPort, 0x20u);
  EXPECT_EQ(e[1].v.port16.destinationPort, 0x0B84u);
  EXPECT_EQ(e[1].v.port16.originatorPort, 0x23F0u);
  EXPECT_EQ(e[2].v.textFmt.textColourPresent, 1);
  // The colour octet is optional: a length of 4 instead of 3 makes it present. The style octet
  // 0x0F is 0000 11 11, which gives font size 3 and alignment 3 with bold clear.
  EXPECT_EQ(e[2].v.textFmt.value[TTextFmt::kTextColour], 0x12u);
  EXPECT_EQ(e[2].v.textFmt.value[TTextFmt::kBold], 0u);
  EXPECT_EQ(e[2].v.textFmt.value[TTextFmt::kFontSize], 3u);
  EXPECT_EQ(e[2].v.textFmt.value[TTextFmt::kAlignment], 3u);
  EXPECT_EQ(e[3].v.extObj.length, 0x10u);
  EXPECT_EQ(e[3].v.extObj.doNotForward, 1u);
  EXPECT_EQ(e[3].v.extObj.userPrompt, 1u);
  EXPECT_EQ(e[3].v.extObj.objectType, 2u);
  EXPECT_EQ(e[3].v.extObj.position, 5u);
  // Seven of the eight value octets are fixed fields, so one octet of data remains, counted as 8
  // bits.
  EXPECT_EQ(e[3].v.extObj.data.count, 8);
  EXPECT_EQ(e[4].v.replyAddress.digits.count, 4);
  EXPECT_EQ(e[4].v.replyAddress.typeOfNumber, 1u);
  EXPECT_EQ(e[5].v.unknown.iei, 0x70u);
  EXPECT_EQ(e[5].v.unknown.value.count, 16);
  EXPECT_EQ(e[6].v.raw.value.count, 16);
  // For raw values loc points at the value and not at the identifier. This element begins at octet
  // 36, so its value begins at octet 38.
  EXPECT_EQ(e[6].v.raw.loc[0], ((8u * 38) << 16) | 16);

  // Appending: a second header goes after the first one's elements.
  std::vector<uint8_t> more = {0x07, 1, 1};
  EXPECT_EQ(DecodeUserDataHeader(Src(more), 0, h.get(), 24), 24);
  EXPECT_EQ(h->elements.count, 8);
}

TEST(UserDataHeader, Failures) {
  auto h = std::make_unique<TUserDataIE>();
  std::vector<uint8_t> d = {0x00, 4, 1, 2, 3, 4};
  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeUserDataHeader(Src(d), 0, h.get(), 48), kDecodeBadLength);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<ERRID:4925> Size error decoding IE\n");
  // An element that reaches past the header: its own size is wrong there.
  d = {0x04, 4, 1, 2};
  *h = {};
  testing::internal::CaptureStderr();
  // The size check is what reports this: identifier 0x04 takes 2 value octets and the element
  // announces 4.
  EXPECT_EQ(DecodeUserDataHeader(Src(d), 0, h.get(), 32), kDecodeBadLength);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<ERRID:4925> Size error decoding IE\n");
  // One of the right size that reaches past the header ends the walk past it,
  // without a text.
  d = {0x04, 2, 1};
  *h = {};
  testing::internal::CaptureStderr();
  // The result 32 is larger than the 24 bits given, so a caller must compare it with its length. A
  // result that is not an error code does not prove that the element fitted.
  EXPECT_EQ(DecodeUserDataHeader(Src(d), 0, h.get(), 24), 32);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(h->elements.count, 1);
  // A value shorter than its fixed prefix: its own text, then the size error.
  d = {0x12, 2, 1, 2};
  *h = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeUserDataHeader(Src(d), 0, h.get(), 32), kDecodeBadLength);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:4868> Error decoding subfield Animation\n"
            "<ERRID:4925> Size error decoding IE\n");
  // A twenty-first element.
  std::vector<uint8_t> many;
  for (int i = 0; i < 21; ++i) many.insert(many.end(), {0x07, 1, 1});
  *h = {};
  EXPECT_EQ(DecodeUserDataHeader(Src(many), 0, h.get(), 21 * 24), kDecodeTooMany);
  // The twenty elements before the failing one stay decoded.
  EXPECT_EQ(h->elements.count, 20);
}

TEST(TpAddress, DigitsAndAlphanumeric) {
  // The first octet counts digits and not octets, so 11 tells that the upper half of the last
  // octet 0xF1 is filler.
  std::vector<uint8_t> d = {11, 0x91, 0x21, 0x43, 0x65, 0x87, 0x09, 0xF1};
  TAddress a{};
  EXPECT_EQ(DecodeIE_TAddress(Src(d), 0, &a, 64), 64);
  EXPECT_EQ(a.typeOfNumber, 1u);
  EXPECT_EQ(a.numberingPlan, 1u);
  ASSERT_EQ(a.digits.count, 11);
  EXPECT_EQ(a.digits.item[0], 1);
  EXPECT_EQ(a.digits.item[9], 0);
  EXPECT_EQ(a.digits.item[10], 1);

  std::vector<uint8_t> alpha = {14, 0xD0, 0xC8, 0x34, 0x28, 0xFF, 0x05, 0x06, 0x07};
  // The length counts half-octets for alphanumeric addresses as well. They are stored as they come
  // and are not unpacked into 7-bit characters.
  a = {};
  EXPECT_EQ(DecodeIE_TAddress(Src(alpha), 0, &a, 72), 72);
  EXPECT_EQ(a.typeOfNumber, 5u);
  ASSERT_EQ(a.digits.count, 14);
  EXPECT_EQ(a.digits.item[0], 8);  // low half of 0xC8 first
  EXPECT_EQ(a.digits.item[1], 0xC);

  // Thirteen octets are enough for 21 half-octets, so the limit of 20 in the record is what fails
  // here. The first 20 are kept and notWhole tells why the rest are not.
  std::vector<uint8_t> longer(13, 0x11);
  longer[0] = 21;
  a = {};
  EXPECT_EQ(DecodeIE_TAddress(Src(longer), 0, &a, 104), kDecodeTooMany);
  EXPECT_EQ(a.digits.count, 20);
  EXPECT_EQ(a.digits.item[19], 1);
  EXPECT_EQ(a.notWholePresent, 1);
  EXPECT_EQ(a.notWhole, TAddress::kOver20);
  // Half-octets announced past the element: the whole octets there are kept.
  a = {};
  // After the length and type octets 28 bits remain: three whole octets give six digits, and the
  // last 4 bits are left out.
  EXPECT_EQ(DecodeIE_TAddress(Src(d), 0, &a, 44), kDecodeFieldError);
  ASSERT_EQ(a.digits.count, 6);
  EXPECT_EQ(a.digits.item[5], 6);
  EXPECT_EQ(a.notWhole, TAddress::kHalfOctetsCut);
  // No type octet: an empty address still uses its two octets.
  const std::vector<uint8_t> empty = {0};
  a = {};
  // The result 16 is beyond the 8 bits given, so here too a caller has to check it against the
  // length.
  EXPECT_EQ(DecodeIE_TAddress(Src(empty), 0, &a, 8), 16);
  EXPECT_EQ(a.digits.count, 0);
  EXPECT_EQ(a.notWhole, TAddress::kTypeCut);
  // Whole: no mark, even where a decoder left one before.
  a.notWholePresent = 1;
  EXPECT_EQ(DecodeIE_TAddress(Src(d), 0, &a, 64), 64);
  EXPECT_EQ(a.notWholePresent, 0);
}

TEST(RpFields, AddressAndCause) {
  std::vector<uint8_t> d = {0x91, 0x21, 0x43, 0xF5};
  T24011Address a{};
  // This address has no digit count of its own, and the length of the field sets the number. The
  // filler half of 0xF5 is therefore kept as a sixth digit, 0xF, and a user of the digits must
  // deal with it.
  EXPECT_EQ(DecodeIE_T24011Address(Src(d), 0, &a, 32), 32);
  EXPECT_EQ(a.present, 1);
  EXPECT_EQ(a.typeOfNumber, 1u);
  ASSERT_EQ(a.digits.count, 6);
  EXPECT_EQ(a.digits.item[5], 0xF);
  a = {};
  // A length of 0 is no error; it leaves the address marked as absent.
  EXPECT_EQ(DecodeIE_T24011Address(Src(d), 0, &a, 0), 0);
  EXPECT_EQ(a.present, 0);

  TRPCause c{};
  std::vector<uint8_t> cd = {0x2A, 0x07};
  EXPECT_EQ(DecodeIE_TRPCause(Src(cd), 0, &c, 16), 16);
  EXPECT_EQ(c.causeValue, 0x2Au);
  EXPECT_EQ(c.diagnosticPresent, 1);
  EXPECT_EQ(c.diagnostic, 7u);
  c = {};
  // The second octet is still in the source, but the length ends before it, so no diagnostic is
  // read.
  EXPECT_EQ(DecodeIE_TRPCause(Src(cd), 0, &c, 8), 8);
  EXPECT_EQ(c.diagnosticPresent, 0);
}

TEST(TpFields, ValidityPeriodAndOthers) {
  std::vector<uint8_t> d = {0x21, 0x30, 0x11, 0x41, 0x52, 0x63, 0x80};
  TP_VP vp{};
  // The last argument is the validity period format: 3 is absolute, 2 relative and 1 enhanced,
  // while 0 means no such field and is refused. The 14 half-octets are stored low half first, so
  // 0x21 gives 1 and 2.
  EXPECT_EQ(DecodeIE_TP_VP(Src(d), 0, &vp, 56, 3), 56);
  EXPECT_EQ(vp.kind, TP_VP::kAbsolute);
  EXPECT_EQ(vp.absolute[0], 1);
  EXPECT_EQ(vp.absolute[1], 2);
  EXPECT_EQ(vp.absolute[13], 8);
  vp = {};
  EXPECT_EQ(DecodeIE_TP_VP(Src(d), 0, &vp, 56, 0), kDecodeFieldError);
  // The relative form takes a single octet, whatever the length offers beyond it.
  EXPECT_EQ(DecodeIE_TP_VP(Src(d), 0, &vp, 56, 2), 8);
  EXPECT_EQ(vp.relative, 0x21u);
  std::vector<uint8_t> enh = {0x43, 0x21, 0x43, 0x65, 0, 0, 0};
  vp = {};
  // 0x43 is 0 1 000 011: single shot, format 3. The time digits follow low half first. The
  // enhanced form uses its full 7 octets for each format tried here.
  EXPECT_EQ(DecodeIE_TP_VP(Src(enh), 0, &vp, 56, 1), 56);
  EXPECT_EQ(vp.kind, TP_VP::kEnhanced);
  EXPECT_EQ(vp.singleShot, 1u);
  EXPECT_EQ(vp.enhancedFormat, 3u);
  EXPECT_EQ(vp.hhmmss[0], 1);
  EXPECT_EQ(vp.hhmmss[5], 6);
  // Both 0x81 and 0x87 have the top bit set, but the record shows extension 1 for the second only.
  // For format 1 the next octet becomes the value.
  enh[0] = 0x81;
  vp = {};
  EXPECT_EQ(DecodeIE_TP_VP(Src(enh), 0, &vp, 56, 1), 56);
  EXPECT_EQ(vp.enhancedFormat, 1u);
  EXPECT_EQ(vp.extension, 0u);
  EXPECT_EQ(vp.enhancedValue, 0x21u);
  enh[0] = 0x87;
  vp = {};
  EXPECT_EQ(DecodeIE_TP_VP(Src(enh), 0, &vp, 56, 1), 56);
  EXPECT_EQ(vp.extension, 1u);
  // The octets array starts after the indicator octet, so index 2 is the fourth octet of the
  // input.
  EXPECT_EQ(vp.octets[2], 0x65);

  std::vector<uint8_t> first = {0x41, 0x05};
  TP_MTI mti{};
  // The result is 0 although two bits were read: the type shares its octet with other fields, so
  // the caller's position must not move.
  EXPECT_EQ(DecodeIE_TP_MTI(Src(first), 8, &mti, 8), 0);
  EXPECT_EQ(mti.mti, 1u);
  TP_PID pid{};
  std::vector<uint8_t> p = {0x21};
  // 0x21 is 00 1 00001: format 0, interworking 1, device type 1. In this format there is no
  // message type.
  EXPECT_EQ(DecodeIE_TP_PID(Src(p), 0, &pid, 8), 8);
  EXPECT_EQ(pid.format, 0u);
  EXPECT_EQ(pid.telematicInterworkingPresent, 1);
  EXPECT_EQ(pid.telematicInterworking, 1u);
  EXPECT_EQ(pid.deviceType, 1u);
  EXPECT_EQ(pid.messageTypePresent, 0);
  TP_PI pi{};
  p = {0x07};
  EXPECT_EQ(DecodeIE_TP_PI(Src(p), 0, &pi, 8), 8);
  EXPECT_EQ(pi.udlPresent, 1u);
  EXPECT_EQ(pi.pidPresent, 1u);
  EXPECT_EQ(pi.extension, 0u);

  auto cd = std::make_unique<TP_CD>();
  std::vector<uint8_t> c = {3, 1, 2, 3};
  EXPECT_EQ(DecodeIE_TP_CD(Src(c), 0, cd.get(), 32), 32);
  EXPECT_EQ(cd->data.count, 3);
  EXPECT_EQ(cd->data.item[2], 3);
  // The count octet announces 3, but a length of 24 bits leaves room for 2.
  EXPECT_EQ(DecodeIE_TP_CD(Src(c), 0, cd.get(), 24), kDecodeFieldError);
  std::vector<uint8_t> big(200, 0);
  big[0] = 158;
  // The source has more than 158 octets after the count, so the failure is one of capacity and not
  // of length.
  EXPECT_EQ(DecodeIE_TP_CD(Src(big), 0, cd.get(), 1600), kDecodeTooMany);
}

}  // namespace
}  // namespace nas
