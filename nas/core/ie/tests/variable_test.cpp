/*
 * Decodes small hand-made elements and compares the returned position, the stored fields and, for
 * some failures, the exact line on stderr. Positions and lengths are in bits: a decoder gets a
 * source, a start, a record and a length, and returns where it stopped or an error code. Records
 * are reset between most decodes, because fields that a decoder does not reach are expected to
 * stay zero. Much of the code pins what happens at a limit, where some lists stop quietly, some
 * drop the surplus and one reports an error.
 */
#include "nas/ie/variable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nas {
namespace {

// Passes on the vector's pointer and its size in octets, so the vector has to stay alive and
// unchanged in size until the decode is done.
BitSource Src(const std::vector<uint8_t>& v) {
  return BitSource(v.data(), v.size());
}

TEST(QualityOfServ, StopsWhereTheLengthEnds) {
  std::vector<uint8_t> d(17, 0xFF);
  auto q = std::make_unique<QualityOfServ>();
  EXPECT_EQ(DecodeIE_QualityOfServ(Src(d), 0, q.get(), 24), 24);
  EXPECT_EQ(q->value[QualityOfServ::kDelayClass], 7u);
  EXPECT_EQ(q->value[QualityOfServ::kMeanThroughput], 31u);
  // A loc packs the start bit in the upper half and the width in the lower. This field starts at
  // bit 19 and is 5 wide, so it ends exactly at the length of 24.
  EXPECT_EQ(q->loc[QualityOfServ::kMeanThroughput], (19u << 16) | 5);
  // A zero loc marks a field that was not read; its value stays zero too.
  EXPECT_EQ(q->loc[QualityOfServ::kTrafficClass], 0u);
  EXPECT_EQ(q->value[QualityOfServ::kTrafficClass], 0u);

  *q = {};
  // Two bits come before the first field. They already lead past a length of 1, so the result is 2
  // and no field is read.
  EXPECT_EQ(DecodeIE_QualityOfServ(Src(d), 0, q.get(), 1), 2);
  EXPECT_EQ(q->loc[QualityOfServ::kDelayClass], 0u);

  *q = {};
  // The fields end after 128 bits, so the seventeenth octet is left unread although the length
  // covers it.
  EXPECT_EQ(DecodeIE_QualityOfServ(Src(d), 0, q.get(), 136), 128);
  EXPECT_EQ(q->value[QualityOfServ::kGuaranteedBitRateUplinkExt], 0xFFu);

  // A length that reaches into the middle of a field reads nothing past it.
  *q = {};
  EXPECT_EQ(DecodeIE_QualityOfServ(Src(d), 0, q.get(), 21), 24);
  // Bits 19 and 20 lie inside the length and the other three count as zero: 11000 is 0x18. The
  // position still moves by the full width, to 24.
  EXPECT_EQ(q->value[QualityOfServ::kMeanThroughput], 0x18u);
}

TEST(RawTail, CapacityLocationAndShortPrefix) {
  std::vector<uint8_t> d(113, 0xA5);
  auto a = std::make_unique<ASCII>();
  EXPECT_EQ(DecodeIE_ASCII(Src(d), 0, a.get(), 900), 900);
  // Counts are in bits: the text keeps 800, or 100 octets, while the loc below still records the
  // 900 bits present in the element.
  EXPECT_EQ(a->text.count, 800);
  EXPECT_EQ(a->loc[ASCII::kText], 900u);
  EXPECT_EQ(a->text.bits[99], 0xA5);

  auto u = std::make_unique<UserUser>();
  testing::internal::CaptureStderr();
  // Four bits end before the tail can begin, so the decoder fails and names the tail as the
  // subfield.
  EXPECT_EQ(DecodeIE_UserUser(Src(d), 0, u.get(), 4), kDecodeFieldError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:3982> Error decoding subfield UserUserInformation\n");

  // The tail ends with the element even when the data goes on.
  Subaddress s{};
  std::vector<uint8_t> sd = {0xA8, 0x11, 0x22, 0x33};
  // The length covers three of the four octets. One goes to the leading fields, leaving 16 bits of
  // information, and 0x33 must not appear in the record.
  EXPECT_EQ(DecodeIE_CalledPartySubaddr(Src(sd), 0, &s, 24), 24);
  EXPECT_EQ(s.typeOfSubaddress, 2u);
  EXPECT_EQ(s.oddEven, 1u);
  EXPECT_EQ(s.information.count, 16);
  EXPECT_EQ(s.information.bits[1], 0x22);
  EXPECT_EQ(s.information.bits[2], 0);
}

TEST(MobileId, ImsiAndTmsi) {
  auto m = std::make_unique<MobileId>();
  // The low three bits of 0x29 give type 1 and its high half the first digit, 2. Later octets hold
  // two digits, low half first: 0x43 is 3, then 4.
  std::vector<uint8_t> imsi = {0x29, 0x43, 0x65};
  EXPECT_EQ(DecodeIE_MobileId(Src(imsi), 0, m.get(), 24), 24);
  EXPECT_EQ(m->kind, 1u);
  EXPECT_EQ(m->identity.typeOfIdentity, 1u);
  ASSERT_EQ(m->identity.digits.count, 5);
  const uint32_t want[] = {2, 3, 4, 5, 6};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m->identity.digits.item[i], want[i]) << i;

  *m = {};
  std::vector<uint8_t> tmsi = {0xF4, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(DecodeIE_MobileId(Src(tmsi), 0, m.get(), 40), 40);
  EXPECT_EQ(m->identity.typeOfIdentity, 4u);
  // For this type the list holds whole octets rather than half-octet digits.
  ASSERT_EQ(m->identity.digits.count, 4);
  EXPECT_EQ(m->identity.digits.item[0], 0x12u);
  EXPECT_EQ(m->identity.digits.item[3], 0x78u);

  // An identity longer than the digit list keeps the list empty.
  *m = {};
  std::vector<uint8_t> longer(12, 0x11);
  longer[0] = 0x19;
  // One digit in the first octet and two in each of the other eleven make 23, too many for the
  // list. The position still reaches the end, so an empty list is the one sign of it.
  EXPECT_EQ(DecodeIE_MobileId(Src(longer), 0, m.get(), 96), 96);
  EXPECT_EQ(m->identity.digits.count, 0);

  // The RR record keeps the first sixteen digits.
  RRMobileId rr{};
  EXPECT_EQ(DecodeIE_RRMobileId(Src(longer), 0, &rr, 96), 96);
  EXPECT_EQ(rr.count, 16);
  EXPECT_EQ(rr.digit[0], 1u);

  // TMGI form.
  *m = {};
  std::vector<uint8_t> tmgi = {0x3D, 0xAA, 0xBB, 0xCC, 0x21, 0xF3, 0x54, 0x07};
  EXPECT_EQ(DecodeIE_MobileId(Src(tmgi), 0, m.get(), 64), 64);
  EXPECT_EQ(m->kind, 2u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMbmsServiceId], 0xAABBCCu);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMcc1], 1u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMcc2], 2u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMcc3], 3u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMnc1], 4u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMnc2], 5u);
  // This digit shares octet 0xF3 with the third MCC digit, ahead of the other two MNC digits; 15
  // is the filler for a two-digit MNC.
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMnc3], 15u);
  EXPECT_EQ(m->tmgi.value[MobileId_TMGI::kMbmsSessionId], 7u);
}

TEST(Lists, PlmnListOfSevenKeepsFive) {
  std::vector<uint8_t> d;
  // The last octet differs per entry, so the checks can tell which ones were kept: entry 4 ends in
  // 0x14, giving digits 4 and 1.
  for (int i = 0; i < 7; ++i) d.insert(d.end(), {0x32, 0xF4, static_cast<uint8_t>(0x10 + i)});
  PlmnList l{};
  // Five entries of 24 bits end at 120. A full list stops the decoding there without an error.
  EXPECT_EQ(DecodeIE_PlmnList(Src(d), 0, &l, 168), 120);
  ASSERT_EQ(l.entries.count, 5);
  EXPECT_EQ(l.entries.item[4].mnc1, 4u);
  EXPECT_EQ(l.entries.item[4].mnc2, 1u);
  EXPECT_EQ(l.entries.item[0].mcc1, 2u);

  // A partial last entry is an error, not a read past the element.
  testing::internal::CaptureStderr();
  // 40 bits are one entry and 16 bits of a second. The record was not reset, so its contents are
  // not checked.
  EXPECT_EQ(DecodeIE_PlmnList(Src(d), 0, &l, 40), kDecodeFieldError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:5122> Error decoding sequence PlmnList\n");
}

TEST(Lists, EmergencyNumbersAndCodecs) {
  // 911 with police and ambulance; 112 with fire brigade (even digit count).
  std::vector<uint8_t> d = {0x03, 0x03, 0x19, 0xF1, 0x03, 0x04, 0x11, 0x32};
  auto l = std::make_unique<EmergencyNumberList>();
  EXPECT_EQ(DecodeIE_EmergencyNumberList(Src(d), 0, l.get(), 64), 64);
  ASSERT_EQ(l->entries.count, 2);
  const TBCDEmergencyNumber& a = l->entries.item[0];
  EXPECT_EQ(a.serviceCategory.police, 1u);
  EXPECT_EQ(a.serviceCategory.ambulance, 1u);
  // The entry length of 3 covers the category octet and two digit octets. The half-octet 0xF in
  // 0xF1 is filler, which leaves three digits.
  ASSERT_EQ(a.digits.count, 3);
  EXPECT_EQ(a.digits.item[0], 9);
  EXPECT_EQ(a.digits.item[1], 1);
  EXPECT_EQ(a.digits.item[2], 1);
  EXPECT_EQ(l->entries.item[1].digits.count, 4);
  EXPECT_EQ(l->entries.item[1].serviceCategory.fireBrigade, 1u);

  // A length octet that claims more than the element holds.
  d[4] = 0x09;
  testing::internal::CaptureStderr();
  // The second entry now claims 9 octets where 3 remain, and the whole call fails even though the
  // first entry is sound.
  EXPECT_EQ(DecodeIE_EmergencyNumberList(Src(d), 0, l.get(), 64), kDecodeFieldError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:5124> Error decoding sequence EmergencyNumberList\n");

  std::vector<uint8_t> c = {0x04, 0x02, 0x60, 0x04, 0x00, 0x01, 0x1F};
  SupportedCodecList cl{};
  EXPECT_EQ(DecodeIE_SupportedCodecList(Src(c), 0, &cl, 56), 56);
  ASSERT_EQ(cl.entries.count, 2);
  EXPECT_EQ(cl.entries.item[0].systemIdentification, 4u);
  // The bitmap count is in bits, so the length octet of 2 becomes 16.
  EXPECT_EQ(cl.entries.item[0].bitmap.count, 16);
  EXPECT_EQ(cl.entries.item[0].bitmap.bits[0], 0x60);
  EXPECT_EQ(cl.entries.item[1].bitmap.bits[0], 0x1F);
}

TEST(LinkedTi, ShortAndExtendedForms) {
  std::vector<uint8_t> d = {0xF0, 0x85};
  LinkedTi t{};
  // The three value bits of 0xF0 are all ones, which moves the value to the next octet: the low
  // seven bits of 0x85 are 5.
  EXPECT_EQ(DecodeIE_LinkedTi(Src(d), 0, &t, 16), 16);
  EXPECT_EQ(t.tiFlag, 1u);
  EXPECT_EQ(t.tiValue, 5u);
  d = {0xB0};
  t = {};
  // 0xB0 carries the value 3 itself, so one octet is enough.
  EXPECT_EQ(DecodeIE_LinkedTi(Src(d), 0, &t, 8), 8);
  EXPECT_EQ(t.tiFlag, 1u);
  EXPECT_EQ(t.tiValue, 3u);
}

TEST(TrafficFlowTemplate, OperationsFiltersAndParameters) {
  auto t = std::make_unique<TrafficFlowTemplate>();
  std::vector<uint8_t> del = {0x43};  // delete existing TFT, 3 filters announced
  EXPECT_EQ(DecodeIE_TrafficFlowTemplate(Src(del), 0, t.get(), 8), 8);
  // This is the announced number; no filter follows in the data.
  EXPECT_EQ(t->filterCount, 3u);

  // Create new TFT, one filter: IPv4 address and mask, an unknown component
  // type, a single remote port; then one parameter (E bit set).
  std::vector<uint8_t> d = {0x31, 0x21, 0x7F, 13,   0x10, 10,   0,    0,    1,    255, 255,
                            255,  0,    0x99, 0x50, 0x13, 0x88, 0x01, 0x02, 0xAB, 0xCD};
  *t = {};
  EXPECT_EQ(DecodeIE_TrafficFlowTemplate(Src(d), 0, t.get(), 168), 168);
  ASSERT_EQ(t->filters.count, 1);
  const PacketFilter& f = t->filters.item[0];
  EXPECT_EQ(f.direction, 2u);
  EXPECT_EQ(f.identifier, 1u);
  EXPECT_EQ(f.precedence, 0x7Fu);
  // The unknown 0x99 is skipped as a lone type octet and not stored, so the port component after
  // it becomes item 1.
  ASSERT_EQ(f.components.count, 2);
  EXPECT_EQ(f.components.item[0].type, 0x10u);
  // Four octets of address and four of mask.
  EXPECT_EQ(f.components.item[0].bitLength, 64);
  EXPECT_EQ(f.components.item[0].value[0], 10);
  EXPECT_EQ(f.components.item[1].type, 0x50u);
  EXPECT_EQ(f.components.item[1].value[0], 0x13);
  ASSERT_EQ(t->parameters.count, 1);
  EXPECT_EQ(t->parameters.item[0].identifier, 1u);
  EXPECT_EQ(t->parameters.item[0].contents.count, 16);

  // A filter of eight components keeps seven; the next filter is read from
  // where the first one's contents end.
  std::vector<uint8_t> two = {0x22, 0x01, 0x10, 16};
  for (int i = 0; i < 8; ++i) two.insert(two.end(), {0x30, static_cast<uint8_t>(i)});
  two.insert(two.end(), {0x02, 0x20, 2, 0x30, 17});
  *t = {};
  // 25 octets: the first, a filter of 3 + 16 and one of 3 + 2. The eighth component is dropped
  // without an error.
  EXPECT_EQ(DecodeIE_TrafficFlowTemplate(Src(two), 0, t.get(), 8 * static_cast<int>(two.size())),
            8 * static_cast<int>(two.size()));
  ASSERT_EQ(t->filters.count, 2);
  EXPECT_EQ(t->filters.item[0].components.count, 7);
  EXPECT_EQ(t->filters.item[1].identifier, 2u);
  EXPECT_EQ(t->filters.item[1].precedence, 0x20u);
  ASSERT_EQ(t->filters.item[1].components.count, 1);
  EXPECT_EQ(t->filters.item[1].components.item[0].value[0], 17);

  // A filter whose contents reach past the element ends the decoding there.
  *t = {};
  // The filter would end at bit 136, beyond 64, so the result is 8, the bit where that filter
  // starts.
  EXPECT_EQ(DecodeIE_TrafficFlowTemplate(Src(d), 0, t.get(), 64), 8);

  // A seventeenth parameter is refused.
  std::vector<uint8_t> p = {0x10};
  for (int i = 0; i < 17; ++i) p.insert(p.end(), {static_cast<uint8_t>(i), 0});
  *t = {};
  // Unlike a full PlmnList, this is an error, yet the first sixteen parameters stay in the record.
  EXPECT_EQ(DecodeIE_TrafficFlowTemplate(Src(p), 0, t.get(), 8 * static_cast<int>(p.size())),
            kDecodeTooMany);
  EXPECT_EQ(t->parameters.count, 16);
}

TEST(TempMobileGroupId, ServiceIdAndNumbers) {
  std::vector<uint8_t> d = {0x01, 0x02, 0x03, 0x21, 0xF3, 0x54};
  TempMobileGroupId g{};
  EXPECT_EQ(DecodeIE_TempMobileGroupId(Src(d), 0, &g, 48), 48);
  EXPECT_EQ(g.mbmsServiceId, 0x010203u);
  EXPECT_EQ(g.numbers.mcc1, 1u);
  EXPECT_EQ(g.numbers.mnc3, 15u);
  // The first digit is in the low half of the fourth octet, so it starts at bit 24 + 4.
  EXPECT_EQ(g.numbers.loc[TempMobileNumbers::kMcc1], (28u << 16) | 4);
}

}  // namespace
}  // namespace nas
