/*
 * Checks decoders of fixed-layout elements, which take a source, a start bit, a record and a
 * length in bits, and return the bits used. The inputs are chosen so that neighbouring fields
 * differ and a shifted field shows up as a wrong value. Some layouts depend on the data: a channel
 * description switches on its H bit, a channel request on its first bit, and random access octets
 * and channel types are classified by bit patterns. Where a record has loc entries, they pack an
 * absolute start bit and a width.
 */
#include "nas/ie/fixed.h"

#include <gtest/gtest.h>

#include <vector>

namespace nas {
namespace {

BitSource Src(const std::vector<uint8_t>& v) {
  return BitSource(v.data(), v.size());
}

TEST(FixedIe, LocationAreaId) {
  std::vector<uint8_t> d = {0x00, 0x32, 0xF4, 0x51, 0x12, 0x34};
  LocationAreaId r{};
  // Starting at bit 8 shows that the result is relative, 40 bits used, while loc entries count
  // from the start of the source. Digits are swapped within octets: 0x32 gives mcc1 2 and mcc2 3,
  // and mnc3 shares an octet with mcc3, ahead of mnc1 and mnc2.
  EXPECT_EQ(DecodeIE_LocationAreaId(Src(d), 8, &r, 40), 40);
  EXPECT_EQ(r.mcc1, 2u);
  EXPECT_EQ(r.mcc2, 3u);
  EXPECT_EQ(r.mcc3, 4u);
  EXPECT_EQ(r.mnc1, 1u);
  EXPECT_EQ(r.mnc2, 5u);
  EXPECT_EQ(r.mnc3, 15u);
  EXPECT_EQ(r.lac[0], 0x12);
  EXPECT_EQ(r.lac[1], 0x34);
  EXPECT_EQ(r.loc[LocationAreaId::kMcc1], (12u << 16) | 4);
  EXPECT_EQ(r.loc[LocationAreaId::kMnc3], (16u << 16) | 4);
  EXPECT_EQ(r.loc[LocationAreaId::kLac], (32u << 16) | 16);
}

TEST(FixedIe, ReadLHBit) {
  // L and H are relative to the padding pattern 0x2B: a bit equal to the pattern at its position
  // within the octet is L (0), and an inverted bit is H (1). 0xD4 is the complement of 0x2B, so it
  // reads as H at each position.
  const uint8_t l[] = {0x2B}, hh[] = {0xD4};
  for (int p = 0; p < 8; ++p) {
    // The starting value 9 is neither result, so a call that fails to store anything is noticed.
    uint32_t h = 9;
    EXPECT_EQ(ReadLHBit(BitSource(l, 1), p, &h), 1);
    EXPECT_EQ(h, 0u) << p;
    EXPECT_EQ(ReadLHBit(BitSource(hh, 1), p, &h), 1);
    EXPECT_EQ(h, 1u) << p;
  }
}

TEST(FixedIe, ChannelDescriptionByHoppingFlag) {
  // TCH/F, TN 3, TSC 5, H 0, ARFCN 0x3FF.
  std::vector<uint8_t> d = {0x0B, 0xA3, 0xFF};
  TChDesc r{};
  EXPECT_EQ(DecodeIE_TChDesc(Src(d), 0, &r, 24), 24);
  EXPECT_EQ(r.chType.type, 1u);
  EXPECT_EQ(r.tn, 3u);
  EXPECT_EQ(r.tsc, 5u);
  EXPECT_EQ(r.h, 0u);
  EXPECT_EQ(r.arfcnPresent, 1);
  EXPECT_EQ(r.arfcn, 0x3FFu);
  EXPECT_EQ(r.maioPresent, 0);
  EXPECT_EQ(r.hsnPresent, 0);
  // A field that the H bit rules out keeps the zero loc from the cleared record.
  EXPECT_EQ(r.loc[TChDesc::kMaio], 0u);

  // SDCCH/8 subchannel 5, H 1, MAIO 0x2A, HSN 0x29.
  // 01101 010 | 000 1 1010 | 10 101001
  d = {0x6A, 0x1A, 0xA9};
  r = {};
  EXPECT_EQ(DecodeIE_TChDesc(Src(d), 0, &r, 24), 24);
  EXPECT_EQ(r.chType.type, 8u);
  EXPECT_EQ(r.chType.subchannel, 5u);
  EXPECT_EQ(r.h, 1u);
  EXPECT_EQ(r.maioPresent, 1);
  EXPECT_EQ(r.maio, 0x2Au);
  EXPECT_EQ(r.hsn, 0x29u);
  EXPECT_EQ(r.arfcnPresent, 0);
}

TEST(FixedIe, ChannelRequestDescriptionConsumesFortyBitsEitherWay) {
  std::vector<uint8_t> d = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  ChannelRequestDesc r{};
  // A clear first bit selects the moCase form, in which the other 39 bits are consumed without
  // filling the fields.
  EXPECT_EQ(DecodeIE_ChannelRequestDesc(Src(d), 0, &r, 40), 40);
  EXPECT_EQ(r.moCase, 1);
  EXPECT_EQ(r.requestedBandwidthPresent, 0);
  d = {0x8E, 0x12, 0x34, 0x56, 0x78};
  r = {};
  // The low half of 0x8E is 1110: priority 11, RLC mode 1, LLC frame type 0. Two 16-bit values
  // follow.
  EXPECT_EQ(DecodeIE_ChannelRequestDesc(Src(d), 0, &r, 40), 40);
  EXPECT_EQ(r.moCase, 0);
  EXPECT_EQ(r.priorityPresent, 1);
  EXPECT_EQ(r.priority, 3u);
  EXPECT_EQ(r.rlcMode, 1u);
  EXPECT_EQ(r.llcFrameType, 0u);
  EXPECT_EQ(r.requestedBandwidth, 0x1234u);
  EXPECT_EQ(r.rlcOctetCount, 0x5678u);
}

TEST(FixedIe, FieldsAtTheirOffsets) {
  std::vector<uint8_t> d = {0xA5, 0x5A, 0xC3};
  CellDescription cd{};
  // 0xA5 is 10 100 101. The channel number is split, with its two high bits here and its low eight
  // in the next octet.
  EXPECT_EQ(DecodeIE_CellDescription(Src(d), 0, &cd, 16), 16);
  EXPECT_EQ(cd.bcchArfcnHigh, 2u);
  EXPECT_EQ(cd.ncc, 4u);
  EXPECT_EQ(cd.bcc, 5u);
  EXPECT_EQ(cd.bcchArfcnLow, 0x5Au);

  MeasurementSingleResult m{};
  // Starting at bit 3 makes the fields cross octet borders: 6, 5 and 6 bits give 10, 22 and 44,
  // and add up to the 17 used.
  EXPECT_EQ(DecodeIE_MeasurementSingleResult(Src(d), 3, &m, 17), 17);
  EXPECT_EQ(m.rxlevNcell, ReadBits(Src(d), 3, 6));
  EXPECT_EQ(m.bcchFreqNcell, ReadBits(Src(d), 9, 5));
  EXPECT_EQ(m.bsicNcell, ReadBits(Src(d), 14, 6));
  EXPECT_EQ(m.loc[MeasurementSingleResult::kBsicNcell], (14u << 16) | 6);

  RequestReference rr{};
  d = {0x26, 0x12, 0x34};
  EXPECT_EQ(DecodeIE_RequestReference(Src(d), 0, &rr, 24), 24);
  EXPECT_EQ(rr.ra.category, 6u);
  EXPECT_EQ(rr.ra.randomReference, 6u);
  EXPECT_EQ(rr.t1, 2u);
  // T3 spans two octets: the low three bits of 0x12 (010) and the top three of 0x34 (001) form
  // 010001, which is 17.
  EXPECT_EQ(rr.t3, ReadBits(Src(d), 13, 6));

  PdpContextStatus ps{};
  d = {0x20, 0x81};
  // Within each octet the highest NSAPI comes first, so 0x20 sets NSAPI 5 and 0x81 sets 15 and 8.
  EXPECT_EQ(DecodeIE_PdpContextStatus(Src(d), 0, &ps, 16), 16);
  EXPECT_EQ(ps.nsapi5, 1u);
  EXPECT_EQ(ps.nsapi7, 0u);
  EXPECT_EQ(ps.nsapi15, 1u);
  EXPECT_EQ(ps.nsapi8, 1u);
  EXPECT_EQ(ps.nsapi9, 0u);

  TwoOctetFields two{};
  d = {0x07, 0x09};
  EXPECT_EQ(DecodeTwoOctetFields(Src(d), 0, &two, 16), 16);
  EXPECT_EQ(two.first, 7u);
  EXPECT_EQ(two.second, 9u);
}

// The width of the reference varies with the category: 0xDF yields its low five bits, 31, while
// 0x1F yields its low four, 15. One bit can change the category too, as 0x7E gives 14 and 0x7F
// gives 18.
TEST(RandomAccessInfo, Categories) {
  struct Case {
    uint8_t octet;
    uint32_t category, ref;
  } cases[] = {
      {0x67, 16, 0},  {0x26, 6, 6},  {0xA3, 0, 3},  {0xDF, 1, 31}, {0x6A, 2, 2},  {0x6F, 3, 3},
      {0x85, 4, 5},   {0x1F, 5, 15}, {0x3C, 7, 12}, {0xE1, 8, 1},  {0x4A, 9, 10}, {0x51, 10, 1},
      {0x0E, 11, 14}, {0x79, 14, 1}, {0x7C, 14, 2}, {0x7D, 14, 3}, {0x7E, 14, 3}, {0x75, 15, 5},
      {0x64, 17, 2},  {0x65, 18, 1}, {0x63, 18, 0}, {0x7F, 18, 0},
  };
  for (const Case& c : cases) {
    RA r{};
    EXPECT_EQ(DecodeIE_RA(BitSource(&c.octet, 1), 0, &r, 8), 8);
    EXPECT_EQ(r.octet, c.octet);
    // The cast to int makes the stream print a number, since a uint8_t would print as a character.
    EXPECT_EQ(r.category, c.category) << std::hex << int{c.octet};
    EXPECT_EQ(r.randomReference, c.ref) << std::hex << int{c.octet};
  }
}

TEST(ChannelType, Classification) {
  struct Case {
    uint8_t v;
    uint32_t type, sub;
  } cases[] = {{1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {6, 4, 2}, {0x0D, 8, 5}, {0x10, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    // The type code is five bits wide and must sit at the top of the octet, so 0x0D becomes 0x68.
    // The code holds type and subchannel together: 0x0D is 8 + 5, and 6 is 4 + 2.
    uint8_t octet = static_cast<uint8_t>(c.v << 3);
    TChType r{};
    EXPECT_EQ(DecodeIE_TChType(BitSource(&octet, 1), 0, &r, 5), 5);
    EXPECT_EQ(r.type, c.type) << int{c.v};
    EXPECT_EQ(r.subchannel, c.sub) << int{c.v};
  }
}

}  // namespace
}  // namespace nas
