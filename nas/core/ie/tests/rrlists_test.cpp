/*
 * Tests the radio resource lists whose size follows from the element length: frequency lists, bit
 * lists, measurement entries, ranges and flagged lists. BitWriter assembles most inputs field by
 * field, and plain octet vectors serve the rest. Frequency lists take two steps: a decoder fills
 * the record with flags or W values, then FrequencyListChannels turns that record into channel
 * numbers. Much of the checking concerns where a list stops, either at the given length or at the
 * capacity of the record, and how many bits are then reported as used.
 */
#include "nas/ie/rrlists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace nas {
namespace {

// Builds octets from fields written first bit first.
struct BitWriter {
  std::vector<uint8_t> octets;
  int bits = 0;
  // Writes the low width bits of v, highest first, and drops higher ones: Put(65, 6) stores 1. A
  // new zero octet is added when the count reaches an octet border, so only set bits need an OR.
  BitWriter& Put(uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (bits % 8 == 0) octets.push_back(0);
      if ((v >> i) & 1) octets.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
    return *this;
  }
  // Does nothing when the writer is already at or past total.
  BitWriter& PadTo(int total) {
    while (bits < total) Put(0, 1);
    return *this;
  }
  // Call this after the last Put, because a later push_back may move the octets that the pointer
  // refers to.
  BitSource Src() const { return BitSource(octets.data(), octets.size()); }
};

TEST(FrequencyList, BitMapZero) {
  std::vector<uint8_t> d(16, 0);
  d[0] = 0x0C;   // format 00, flags 0 and 1 set (ARFCN 124 and 123)
  d[15] = 0x01;  // flag 123: ARFCN 1
  auto f = std::make_unique<FrequencyList>();
  EXPECT_EQ(DecodeIE_FrequencyList(BitSource(d.data(), d.size()), 0, f.get(), 128), 128);
  EXPECT_EQ(f->format, FrequencyList::kBitMap0);
  EXPECT_EQ(f->flagCount, 124);
  uint16_t ch[200];
  // Flag i stands for channel 124 - i, so the output runs downwards: flags 0, 1 and 123 give 124,
  // 123 and 1.
  ASSERT_EQ(FrequencyListChannels(*f, ch, 200), 3);
  EXPECT_EQ(ch[0], 124);
  EXPECT_EQ(ch[1], 123);
  EXPECT_EQ(ch[2], 1);
  // The output capacity bounds what is written.
  EXPECT_EQ(FrequencyListChannels(*f, ch, 2), 2);
}

TEST(FrequencyList, Range1024) {
  BitWriter w;
  // The fields end at bit 25. The 7 bits of padding are too few for another 9-bit W value, which
  // is why wCount is 2 and not 3.
  w.Put(0x21, 6).Put(100, 10).Put(50, 9).PadTo(32);  // 1 0 0 0 0 F0=1
  auto f = std::make_unique<FrequencyList>();
  EXPECT_EQ(DecodeIE_FrequencyList(w.Src(), 0, f.get(), 32), 32);
  EXPECT_EQ(f->format, FrequencyList::kRange1024);
  EXPECT_EQ(f->f0, 1u);
  ASSERT_EQ(f->wCount, 2);
  EXPECT_EQ(f->w[0], 100u);
  EXPECT_EQ(f->w[1], 50u);
  uint16_t ch[8];
  ASSERT_EQ(FrequencyListChannels(*f, ch, 8), 3);
  // Channel 0 has no W value; it comes from the F0 bit and is put out first.
  EXPECT_EQ(ch[0], 0);
  EXPECT_EQ(ch[1], 100);
  // With W1 100 and W2 50 the sum is -362, and adding 1023 gives 661.
  EXPECT_EQ(ch[2], 661);  // (W1 - 512 + W2) smod 1023
}

TEST(FrequencyList, RangeFormatsWithOrigin) {
  struct Case {
    uint32_t formatBits;
    FrequencyList::Format format;
    int w1Bits;
    int range;
  } cases[] = {{0x44, FrequencyList::kRange512, 9, 512},
               {0x45, FrequencyList::kRange256, 8, 256},
               {0x46, FrequencyList::kRange128, 7, 128}};
  for (const Case& c : cases) {
    BitWriter w;
    // W1 has as many bits as the range needs and W2 has one fewer, so the field borders shift from
    // case to case.
    w.Put(c.formatBits, 7).Put(1000, 10).Put(30, c.w1Bits).Put(10, c.w1Bits - 1).PadTo(48);
    auto f = std::make_unique<FrequencyList>();
    int r = DecodeIE_FrequencyList(w.Src(), 0, f.get(), 48);
    EXPECT_EQ(f->format, c.format);
    EXPECT_EQ(f->origArfcn, 1000u);
    EXPECT_EQ(f->w[0], 30u);
    EXPECT_EQ(f->w[1], 10u);
    EXPECT_EQ(r, 48);
    uint16_t ch[80];
    int n = FrequencyListChannels(*f, ch, 80);
    // The count is checked only from below; the three channels compared next are those that the
    // origin, W1 and W2 yield.
    ASSERT_GE(n, 3);
    EXPECT_EQ(ch[0], 1000);
    EXPECT_EQ(ch[1], (1000 + 30) % 1024);
    // (W1 - range/2 + W2) smod (range - 1), then added to the origin.
    int f2 = ((30 - c.range / 2 + 10 - 1) % (c.range - 1) + (c.range - 1)) % (c.range - 1) + 1;
    EXPECT_EQ(ch[2], (1000 + f2) % 1024) << c.range;
  }
}

TEST(FrequencyList, VariableBitMapWrapsChannelNumbers) {
  BitWriter w;
  // Flags start at offset 1 from the origin, so 00111 marks offsets 3, 4 and 5: 1023, then 1024
  // and 1025, which wrap to 0 and 1. The origin itself is put out without a flag.
  w.Put(0x47, 7).Put(1020, 10).Put(0b00111, 5).PadTo(128);
  auto f = std::make_unique<FrequencyList>();
  EXPECT_EQ(DecodeIE_FrequencyList(w.Src(), 0, f.get(), 128), 128);
  EXPECT_EQ(f->format, FrequencyList::kVariableBitMap);
  // 128 bits less 7 for the format and 10 for the origin leave 111 flags.
  EXPECT_EQ(f->rrfcnCount, 111);
  uint16_t ch[120];
  ASSERT_EQ(FrequencyListChannels(*f, ch, 120), 4);
  EXPECT_EQ(ch[0], 1020);
  EXPECT_EQ(ch[1], 1023);
  EXPECT_EQ(ch[2], 0);
  EXPECT_EQ(ch[3], 1);
}

TEST(FrequencyList, NeighbourCellDescriptions) {
  std::vector<uint8_t> d(16, 0);
  d[0] = 0x30;  // bit map 0, EXT-IND 1, BA-IND 1
  auto n = std::make_unique<NeighbourCellDescription>();
  EXPECT_EQ(DecodeIE_NeighbourCellDescription(BitSource(d.data(), 16), 0, n.get(), 128), 128);
  EXPECT_EQ(n->extInd, 1);
  EXPECT_EQ(n->baInd, 1);
  d[0] = 0x50;  // multiband reporting 2, BA-IND 1
  auto n2 = std::make_unique<NeighbourCellDescription2>();
  // 0x50 is 0 10 1 0000: here bits 1 and 2 carry the multiband value, so bit 1 is not read as part
  // of the format as it is in the first description.
  EXPECT_EQ(DecodeIE_NeighbourCellDescription2(BitSource(d.data(), 16), 0, n2.get(), 128), 128);
  EXPECT_EQ(n2->multibandReporting, 2);
  EXPECT_EQ(n2->baInd, 1);
}

TEST(BitLists, CapacitiesAndLocations) {
  std::vector<uint8_t> d(12, 0xA5);
  auto ma = std::make_unique<MobileAllocation>();
  // 88 bits are offered but the record holds 64 flags, and the result counts only the bits taken.
  // The caller has to step over the other 24.
  EXPECT_EQ(DecodeIE_MobileAllocation(BitSource(d.data(), 12), 8, ma.get(), 88), 64);
  EXPECT_EQ(ma->flags.count, 64);
  EXPECT_EQ(ma->flags.item[0], 1);
  EXPECT_EQ(ma->flags.item[1], 0);
  // Flag 63 lies at 8 + 63 = 71, counted from the start of the source and not of the element.
  EXPECT_EQ(ma->loc[63], (71u << 16) | 1);
  auto m = std::make_unique<MA>();
  EXPECT_EQ(DecodeIE_MA(BitSource(d.data(), 12), 0, m.get(), 96), 72);
  // Decoding again into the same record replaces the count, so it falls from 72 to 5.
  EXPECT_EQ(DecodeIE_MA(BitSource(d.data(), 12), 0, m.get(), 5), 5);
  EXPECT_EQ(m->flags.count, 5);

  FreqChannelSeq seq{};
  // 0xA5 without its first bit is 0x25, the lowest channel. The remaining 64 bits make 16 four-bit
  // skips.
  EXPECT_EQ(DecodeIE_FreqChannelSeq(BitSource(d.data(), 9), 0, &seq, 72), 72);
  EXPECT_EQ(seq.lowestArfcn, 0x25u);
  EXPECT_EQ(seq.incSkip.values.count, 16);
  EXPECT_EQ(seq.incSkip.values.item[0], 0xA);
  EXPECT_EQ(seq.incSkip.values.item[1], 0x5);

  ExtMeasurementResults ext{};
  // Two flag bits and fifteen 6-bit values use 92 of the 96 bits.
  EXPECT_EQ(DecodeIE_ExtMeasurementResults(BitSource(d.data(), 12), 0, &ext, 96), 2 + 6 * 15);
  EXPECT_EQ(ext.scUsed, 1u);  // the first bit
  EXPECT_EQ(ext.dtxUsed, 0u);
  EXPECT_EQ(ext.loc[ExtMeasurementResults::kDtxUsed], (1u << 16) | 1);
  EXPECT_EQ(ext.carriers.values.count, 15);
}

TEST(MeasurementResults, EntriesFollowTheLength) {
  BitWriter w;
  // These fields take 26 bits and each entry 17, so six entries end exactly at 26 + 102 = 128.
  w.Put(1, 1).Put(0, 1).Put(40, 6).Put(0, 1).Put(1, 1).Put(38, 6).Put(0, 1);
  w.Put(3, 3).Put(4, 3).Put(1, 3);  // NO-NCELL-M 1, yet six entries follow
  for (int i = 0; i < 6; ++i) w.Put(20 + i, 6).Put(i, 5).Put(60 + i, 6);
  auto m = std::make_unique<MeasurementResults>();
  EXPECT_EQ(DecodeIE_MeasurementResults(w.Src(), 0, m.get(), 128), 128);
  EXPECT_EQ(m->value[MeasurementResults::kBaUsed], 1u);
  EXPECT_EQ(m->value[MeasurementResults::kRxlevFullServingCell], 40u);
  EXPECT_EQ(m->value[MeasurementResults::kMeasValid], 1u);
  EXPECT_EQ(m->value[MeasurementResults::kRxlevSubServingCell], 38u);
  EXPECT_EQ(m->value[MeasurementResults::kRxqualSubServingCell], 4u);
  EXPECT_EQ(m->value[MeasurementResults::kNoNcellM], 1u);
  ASSERT_EQ(m->measurements.entries.count, 6);
  EXPECT_EQ(m->measurements.entries.item[5].rxlevNcell, 25u);
  EXPECT_EQ(m->measurements.entries.item[5].bcchFreqNcell, 5u);
  // The writer was given 65 for a 6-bit field, so 1 was stored.
  EXPECT_EQ(m->measurements.entries.item[5].bsicNcell, 65u & 63u);
  *m = {};
  // The last 5 bits are too few for a 17-bit entry, so they are neither decoded nor counted.
  EXPECT_EQ(DecodeIE_MeasurementResults(w.Src(), 0, m.get(), 26 + 17 * 2 + 5), 26 + 34);
  EXPECT_EQ(m->measurements.entries.count, 2);
}

TEST(BaRange, Ranges) {
  BaRange r{};
  std::vector<uint8_t> none = {0x00};
  EXPECT_EQ(DecodeIE_BaRange(BitSource(none.data(), 1), 0, &r, 8), 8);
  EXPECT_EQ(r.ranges.count, 0);
  BitWriter w;
  // The first octet is the number of ranges, and each range takes two 10-bit channel numbers: 8 +
  // 2 * 20 = 48 bits.
  w.Put(2, 8).Put(1, 10).Put(124, 10).Put(512, 10).Put(885, 10);
  EXPECT_EQ(DecodeIE_BaRange(w.Src(), 0, &r, 48), 48);
  ASSERT_EQ(r.ranges.count, 2);
  EXPECT_EQ(r.ranges.item[0].higher, 124u);
  EXPECT_EQ(r.ranges.item[1].lower, 512u);
  EXPECT_EQ(r.ranges.item[1].higher, 885u);
  // More ranges than the element holds, or than the record holds.
  EXPECT_EQ(DecodeIE_BaRange(w.Src(), 0, &r, 40), kDecodeFieldError);
  BitWriter many;
  // The bits for the 33 ranges are really there, so this failure comes from the capacity of the
  // record.
  many.Put(33, 8).PadTo(8 + 33 * 20);
  EXPECT_EQ(DecodeIE_BaRange(many.Src(), 0, &r, many.bits), kDecodeFieldError);
}

TEST(FlaggedSixBitList, Walk) {
  BitWriter w;
  w.Put(0, 1).Put(1, 1).Put(42, 6).Put(0, 1);
  FlaggedSixBitList l{};
  // A set flag is followed by its 6-bit value, a clear one stands alone. index and bitmapLength
  // count flags, not bits: three flags in nine bits.
  EXPECT_EQ(DecodeFlaggedSixBitList(w.Src(), 0, &l, 9), 9);
  ASSERT_EQ(l.entries.count, 1);
  EXPECT_EQ(l.entries.item[0].value, 42u);
  EXPECT_EQ(l.entries.item[0].index, 1u);
  EXPECT_EQ(l.bitmapLength, 3u);
  // A set flag without its six bits ends the walk before it.
  l = {};
  EXPECT_EQ(DecodeFlaggedSixBitList(w.Src(), 0, &l, 5), 1);
  EXPECT_EQ(l.bitmapLength, 1u);
  // A seventeenth entry ends the bitmap; the sixteen before it stay.
  BitWriter m;
  for (int i = 0; i < 17; ++i) m.Put(0, 1).Put(1, 1).Put(i, 6);
  l = {};
  // Each pair of flags takes 8 bits. After sixteen pairs the clear flag of the seventeenth is
  // still taken, which gives 129 bits and 33 flags.
  EXPECT_EQ(DecodeFlaggedSixBitList(m.Src(), 0, &l, m.bits), 16 * 8 + 1);
  ASSERT_EQ(l.entries.count, 16);
  EXPECT_EQ(l.entries.item[15].value, 15u);
  EXPECT_EQ(l.entries.item[15].index, 31u);
  EXPECT_EQ(l.bitmapLength, 33u);
}

TEST(GroupChannelDescriptions, ChannelThenList) {
  BitWriter w;
  // The channel description fills 24 bits, and the length leaves 4 for the flags 1011.
  w.Put(1, 5).Put(2, 3).Put(5, 3).Put(1, 1).Put(7, 6).Put(9, 6).Put(0b1011, 4);
  GrpChannelDesc g{};
  EXPECT_EQ(DecodeIE_GrpChannelDesc(w.Src(), 0, &g, 28), 28);
  EXPECT_EQ(g.channel.chType.type, 1u);
  EXPECT_EQ(g.channel.maio, 7u);
  EXPECT_EQ(g.ma.flags.count, 4);
  EXPECT_EQ(g.ma.flags.item[1], 0);

  BitWriter w2;
  // The bit after the TSC is 0 here, yet the MAIO and HSN positions are still read, as hsn comes
  // out as 9. The frequency list starts at bit 24 and takes the remaining 64 bits.
  w2.Put(8 + 3, 5).Put(2, 3).Put(5, 3).Put(0, 1).Put(7, 6).Put(9, 6).Put(0x21, 6).Put(100, 10);
  w2.PadTo(88);
  auto g2 = std::make_unique<GroupChannelDescription2>();
  EXPECT_EQ(DecodeIE_GroupChannelDescription2(w2.Src(), 0, g2.get(), 88), 88);
  EXPECT_EQ(g2->chType.type, 8u);
  EXPECT_EQ(g2->chType.subchannel, 3u);
  EXPECT_EQ(g2->hsn, 9u);
  EXPECT_EQ(g2->list.format, FrequencyList::kRange1024);
  EXPECT_EQ(g2->list.w[0], 100u);
}

}  // namespace
}  // namespace nas
