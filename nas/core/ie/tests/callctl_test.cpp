/*
 * Feeds short octet strings to the decoders of bearer capability, BCD number, cause and high layer
 * compatibility elements, and compares bits used, field values and error text. Src turns a vector
 * into a BitSource, and Decode runs one decoder from bit 0 over the whole vector while capturing
 * stderr. In these elements a set top bit ends an octet group, and a clear one announces another
 * octet of the same group. Records are mostly reset with "= {}" between decodes so that presence
 * flags from an earlier input cannot satisfy a later check.
 */
#include "nas/ie/callctl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nas {
namespace {

BitSource Src(const std::vector<uint8_t>& v) {
  return BitSource(v.data(), v.size());
}

struct Outcome {
  int result;
  std::string err;
};

// The length passed on is whole octets times eight, so a test that needs a limit inside an octet
// has to call its decoder directly.
template <class Rec, class Fn>
Outcome Decode(Fn fn, const std::vector<uint8_t>& d, Rec* rec) {
  // googletest allows one stderr capture at a time, so each CaptureStderr must be paired with
  // GetCapturedStderr before the next Decode starts.
  testing::internal::CaptureStderr();
  int r = fn(Src(d), 0, rec, static_cast<int32_t>(d.size() * 8));
  return {r, testing::internal::GetCapturedStderr()};
}

TEST(BearerCapability, OctetGroups) {
  auto bc = std::make_unique<BearerCpblty>();
  // 0xA0 is 1 01 0 0 000: the set top bit closes octet 3 after 8 bits, the next two bits give
  // radio channel requirement 1, and the last three give transfer capability 0.
  Outcome r = Decode(DecodeIE_BearerCpblty, {0xA0}, bc.get());
  EXPECT_EQ(r.result, 8);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(bc->value[BearerCpblty::kRadioChannelRequirement], 1u);
  EXPECT_EQ(bc->value[BearerCpblty::kInfoTransferCapability], 0u);
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3a], 0);

  *bc = {};
  // 0x60 has its top bit clear, which promises octet 3a, but the input ends there.
  r = Decode(DecodeIE_BearerCpblty, {0x60}, bc.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:4987> Error decoding 0/1ext IE: information element too short\n");

  *bc = {};
  // 0x04 and 0x01 also have clear top bits, so 3a and 3b decode as speech versions 4 and 1 and the
  // failure comes at 3c. Fields read before the failure stay in the record.
  r = Decode(DecodeIE_BearerCpblty, {0x60, 0x04, 0x01}, bc.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:4996> Error decoding 0/1ext IE: information element too short\n");
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3a], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kSpeechVersion3a], 4u);
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3b], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kSpeechVersion3b], 1u);
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3c], 0);

  *bc = {};
  r = Decode(DecodeIE_BearerCpblty, {}, bc.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:4981> Error decoding 0/1ext IE: missing mandatory group 3\n");

  // A data call: octet 3, octet 4, octets 5 and 5a (5a announces a 5b that
  // is missing).
  *bc = {};
  // 0x21 is 0 01 00 001, so octet 5 continues into 5a. 0x40 is 0 10 00 000, which gives other
  // transfer capability 2 and again a clear top bit.
  r = Decode(DecodeIE_BearerCpblty, {0xA1, 0x88, 0x21, 0x40}, bc.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:5019> Error decoding 0/1ext IE: information element too short\n");
  EXPECT_EQ(bc->present[BearerCpblty::kCompression], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kEstablishment], 0u);
  EXPECT_EQ(bc->value[BearerCpblty::kStructure], 0u);
  EXPECT_EQ(bc->present[BearerCpblty::kAccessIdentity], 1);
  EXPECT_EQ(bc->present[BearerCpblty::kOtherInfoTransferCapability], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kOtherInfoTransferCapability], 2u);

  // Octets past the listed ones of a group are skipped; the optional later
  // groups may be missing.
  *bc = {};
  // The group of octet 3 runs on until 0x80 with its set top bit, so 0x88 at bit 56 is octet 4.
  r = Decode(DecodeIE_BearerCpblty, {0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x88}, bc.get());
  EXPECT_EQ(r.result, 64);
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3d], 1);
  EXPECT_EQ(bc->present[BearerCpblty::kCompression], 1);
  // A loc entry holds the start bit in its upper 16 bits and the width in its lower 16.
  // Compression follows the top bit of the octet at bit 56, hence bit 57 and width 1.
  EXPECT_EQ(bc->loc[BearerCpblty::kCompression], (57u << 16) | 1);
}

TEST(BearerCapability, BackupFormSkipsOctetThreeA) {
  auto bc = std::make_unique<BearerCpblty>();
  // The first octet has a clear top bit, so its group goes on to 0x84, yet no 3a field is recorded
  // from it. The four octets are still counted in the result.
  Outcome r = Decode(DecodeIE_BackupBearerCapability, {0x20, 0x84, 0x81, 0xA1}, bc.get());
  EXPECT_EQ(r.result, 32);
  EXPECT_EQ(bc->present[BearerCpblty::kCoding3a], 0);
  EXPECT_EQ(bc->present[BearerCpblty::kCompression], 1);
  EXPECT_EQ(bc->present[BearerCpblty::kAccessIdentity], 1);
  *bc = {};
  r = Decode(DecodeIE_BackupBearerCapability, {}, bc.get());
  EXPECT_EQ(r.err, "<ERRID:4927> Error decoding 0/1ext IE: missing mandatory group 3\n");

  // The channel codings of octets 6e and 6g are one field each.
  *bc = {};
  // Index 8 is octet 6e: 0x5B is 0 1011 011, giving codings 11 at bit 65 and traffic channels 3.
  // Index 10 is octet 6g: 0xD4 is 1 101 01 00, giving extended codings 5 and asymmetry 1.
  r = Decode(DecodeIE_BackupBearerCapability,
             {0xA0, 0x88, 0xA1, 0x20, 0x00, 0x00, 0x00, 0x00, 0x5B, 0x00, 0xD4}, bc.get());
  EXPECT_EQ(r.result, 88);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(bc->present[BearerCpblty::kAcceptableChannelCodings], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kAcceptableChannelCodings], 11u);
  EXPECT_EQ(bc->loc[BearerCpblty::kAcceptableChannelCodings], (65u << 16) | 4);
  EXPECT_EQ(bc->value[BearerCpblty::kMaxTrafficChannels], 3u);
  EXPECT_EQ(bc->present[BearerCpblty::kAcceptableChCodingsExt], 1);
  EXPECT_EQ(bc->value[BearerCpblty::kAcceptableChCodingsExt], 5u);
  EXPECT_EQ(bc->value[BearerCpblty::kAsymmetryIndication], 1u);
  EXPECT_EQ(bc->present[BearerCpblty::kAcceptableChannelCoding144], 0);
}

TEST(BcdNumbers, DigitsAndOctetThreeA) {
  auto n = std::make_unique<BcdNumber>();
  // Digits come low half first: 0x21, 0x43 and 0xF5 give 1 2 3 4 5, and the closing 0xF half is
  // filler that is not counted.
  Outcome r = Decode(DecodeIE_CalledPartyBcdNum, {0x81, 0x21, 0x43, 0xF5}, n.get());
  EXPECT_EQ(r.result, 32);
  EXPECT_EQ(n->value[BcdNumber::kTypeOfNumber], 0u);
  EXPECT_EQ(n->value[BcdNumber::kNumberingPlan], 1u);
  ASSERT_EQ(n->digits.count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n->digits.item[i], static_cast<uint32_t>(i + 1));

  *n = {};
  // 0x11 is 0 001 0001, so octet 3a follows. 0xA3 is 1 01 000 11, which gives presentation 1 and
  // screening 3, and the digits start one octet later than in the called number above.
  r = Decode(DecodeIE_CallingPartyBcdNum, {0x11, 0xA3, 0x21}, n.get());
  EXPECT_EQ(r.result, 24);
  EXPECT_EQ(n->value[BcdNumber::kTypeOfNumber], 1u);
  EXPECT_EQ(n->present[BcdNumber::kPresentationIndicator], 1);
  EXPECT_EQ(n->value[BcdNumber::kPresentationIndicator], 1u);
  EXPECT_EQ(n->value[BcdNumber::kScreeningIndicator], 3u);
  EXPECT_EQ(n->digits.count, 2);

  *n = {};
  r = Decode(DecodeIE_ConnNum, {0x11}, n.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:5098> Error decoding 0/1ext IE: information element too short\n");
  r = Decode(DecodeIE_RedirPartyBcdNum, {}, n.get());
  EXPECT_EQ(r.err, "<ERRID:5112> Error decoding 0/1ext IE: missing mandatory group 3\n");

  // Digits past the list's capacity are dropped.
  std::vector<uint8_t> many(21, 0x99);
  many[0] = 0x81;
  *n = {};
  // Twenty digit octets carry 40 digits. The list keeps 32, but the result still covers 21 * 8 =
  // 168 bits, so a caller moves past the whole element.
  r = Decode(DecodeIE_CalledPartyBcdNum, many, n.get());
  EXPECT_EQ(r.result, 168);
  EXPECT_EQ(n->digits.count, 32);
}

TEST(Cause, ValueAndDiagnostics) {
  auto c = std::make_unique<Cause>();
  // Diagnostics are counted in bits, not octets: the two octets after the cause value make 16 bits
  // starting at bit 16.
  Outcome r = Decode(DecodeIE_Cause, {0x80, 0x90, 0x12, 0x34}, c.get());
  EXPECT_EQ(r.result, 32);
  EXPECT_EQ(c->value[Cause::kCodingStandard], 0u);
  EXPECT_EQ(c->value[Cause::kLocation], 0u);
  EXPECT_EQ(c->value[Cause::kCauseValue], 16u);
  EXPECT_EQ(c->diagnostics.count, 16);
  EXPECT_EQ(c->diagnostics.bits[0], 0x12);
  EXPECT_EQ(c->diagnostics.bits[1], 0x34);
  EXPECT_EQ(c->loc[Cause::kDiagnostics], (16u << 16) | 16);

  *c = {};
  // A clear top bit in 0x60 brings in the recommendation octet, which moves the cause value to the
  // third octet: 0x9F less its top bit is 31.
  r = Decode(DecodeIE_Cause, {0x60, 0x81, 0x9F}, c.get());
  EXPECT_EQ(r.result, 24);
  EXPECT_EQ(c->present[Cause::kRecommendation], 1);
  EXPECT_EQ(c->value[Cause::kRecommendation], 1u);
  EXPECT_EQ(c->value[Cause::kCauseValue], 31u);

  r = Decode(DecodeIE_Cause, {0x80}, c.get());
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:5089> Error decoding 0/1ext IE: missing mandatory group 4\n");

  std::vector<uint8_t> d = {0x80, 0x90};
  testing::internal::CaptureStderr();
  // The source holds 16 bits but the length allows 12, so it is the length that makes octet 4
  // fail. Decode cannot express this, hence the capture by hand.
  EXPECT_EQ(DecodeIE_Cause(Src(d), 0, c.get(), 12), kDecodeFieldError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:5092> Error decoding remainder of Cause\n");

  std::vector<uint8_t> big(34, 0xFF);
  big[0] = 0x80;
  *c = {};
  // After the two leading octets 32 remain, which is 256 bits. The record keeps 239 of them, and
  // the result still counts all 34 octets.
  r = Decode(DecodeIE_Cause, big, c.get());
  EXPECT_EQ(r.result, 272);
  EXPECT_EQ(c->diagnostics.count, 239);
}

TEST(HighLayerCompatibility, Groups) {
  HighLayerCpbility h{};
  // An empty element is accepted here and uses 0 bits, unlike the elements above with a mandatory
  // group.
  EXPECT_EQ(Decode(DecodeIE_HighLayerCpbility, {}, &h).result, 0);
  Outcome r = Decode(DecodeIE_HighLayerCpbility, {0x91, 0x01, 0x81}, &h);
  EXPECT_EQ(r.result, 24);
  EXPECT_EQ(h.value[HighLayerCpbility::kCodingStandard], 0u);
  // These two values are left-aligned in an octet. 0x91 is 1 00 100 01: interpretation 100 moved
  // up by 5 is 0x80, and presentation 01 moved up by 6 is 0x40.
  EXPECT_EQ(h.value[HighLayerCpbility::kInterpretation], 0x80u);
  EXPECT_EQ(h.value[HighLayerCpbility::kPresentationMethod], 0x40u);
  EXPECT_EQ(h.value[HighLayerCpbility::kCharacteristicsId], 1u);
  EXPECT_EQ(h.present[HighLayerCpbility::kExtCharacteristicsId], 1);
  EXPECT_EQ(h.value[HighLayerCpbility::kExtCharacteristicsId], 1u);
  r = Decode(DecodeIE_HighLayerCpbility, {0x91, 0x01}, &h);
  EXPECT_EQ(r.result, kDecodeFieldError);
  EXPECT_EQ(r.err, "<ERRID:5109> Error decoding 0/1ext IE: information element too short\n");
}

}  // namespace
}  // namespace nas
