#include "nas/bits.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

namespace nas {
namespace {

TEST(ReadBits, Vectors) {
  const uint8_t a5[] = {0xA5};
  BitSource s(a5, 1);
  EXPECT_EQ(ReadBits(s, 4, 4), 5u);
  EXPECT_EQ(ReadBits(s, 0, 4), 10u);
  EXPECT_EQ(ReadBits(s, 0, 0), 0u);
  EXPECT_EQ(ReadBits(s, 0, -3), 0u);
  EXPECT_EQ(ReadBits(s, 0, 8), 0xA5u);
  EXPECT_EQ(ReadBits(s, 7, 1), 1u);

  const uint8_t five[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  BitSource f(five, 5);
  EXPECT_EQ(ReadBits(f, 0, 32), 0x12345678u);
  EXPECT_EQ(ReadBits(f, 4, 32), 0x23456789u);
  EXPECT_EQ(ReadBits(f, 7, 32), ReadBits(f, 7, 16) << 16 | ReadBits(f, 23, 16));
  EXPECT_EQ(ReadBits(f, 3, 13), 0x1234u & 0x1FFFu);
  // Above 32 bits the last 32 of them remain.
  EXPECT_EQ(ReadBits(f, 0, 36), 0x23456789u);
}

TEST(ReadBits, OutsideTheInputReadsZero) {
  const uint8_t ff[] = {0xFF, 0xFF};
  BitSource s = BitSource::FromBits(ff, 12);
  EXPECT_EQ(ReadBits(s, 8, 8), 0xF0u);  // bits 12..15 lie past the end
  EXPECT_EQ(ReadBits(s, 12, 4), 0u);
  EXPECT_EQ(ReadBits(s, -2, 4), 0x3u);
  EXPECT_EQ(ReadBits(s, 1000000, 32), 0u);
  uint32_t v = 7;
  EXPECT_FALSE(TryReadBits(s, 8, 8, &v));
  EXPECT_EQ(v, 7u);
  EXPECT_TRUE(TryReadBits(s, 4, 8, &v));
  EXPECT_EQ(v, 0xFFu);
  EXPECT_FALSE(TryReadBits(s, -1, 2, &v));
  EXPECT_FALSE(TryReadBits(s, 0, 33, &v));
}

TEST(ReadBitsLsbFirst, SevenBitPacking) {
  const uint8_t hi[] = {0xC8, 0x34};
  BitSource s(hi, 2);
  EXPECT_EQ(ReadBitsLsbFirst(s, 0, 7), 0x48u);  // 'H'
  EXPECT_EQ(ReadBitsLsbFirst(s, 7, 7), 0x69u);  // 'i'
  EXPECT_EQ(ReadBitsLsbFirst(s, 14, 7), 0u);    // past the end
  EXPECT_EQ(ReadBitsLsbFirst(s, 0, 0), 0u);
}

TEST(SetLocation, Limits) {
  struct Case {
    int32_t pos, len;
    LocationWord want;
  } cases[] = {
      {65536, 1, 0},           {0, -1, 0}, {-1, 3, 0},           {3, 65536, 0},
      {65535, 1, 0xFFFF0001u}, {0, 0, 0},  {16, 8, 0x00100008u}, {0, 65535, 0xFFFFu},
  };
  for (const Case& c : cases) {
    LocationWord w = 0xDEADBEEF;
    SetLocation(&w, c.pos, c.len);
    EXPECT_EQ(w, c.want) << c.pos << "," << c.len;
  }
  SetLocation(nullptr, 1, 1);
  EXPECT_EQ(LocationPos(0xFFFF0001u), 65535u);
  EXPECT_EQ(LocationLen(0xFFFF0001u), 1u);
}

TEST(UnpackBcdNibbles, DigitsLowHalfFirst) {
  uint8_t d[8] = {};
  const uint8_t a[] = {0x21, 0x43};
  EXPECT_EQ(UnpackBcdNibbles(4, BitSource(a, 2), 0, d, 8), 4);
  EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
  const uint8_t b[] = {0x21, 0xF3};
  EXPECT_EQ(UnpackBcdNibbles(3, BitSource(b, 2), 0, d, 8), 3);
  EXPECT_EQ((std::vector<uint8_t>(d, d + 3)), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(UnpackBcdNibbles(4, BitSource(b, 2), 0, d, 8), 4);
  EXPECT_EQ(d[3], 15);  // filler
  EXPECT_EQ(UnpackBcdNibbles(0, BitSource(b, 2), 0, d, 8), 0);

  // Refused without writing: too many digits for the input or the array.
  uint8_t guard[4] = {9, 9, 9, 9};
  EXPECT_EQ(UnpackBcdNibbles(5, BitSource(b, 2), 0, guard, 4), -1);
  EXPECT_EQ(UnpackBcdNibbles(3, BitSource(b, 2), 8, guard, 4), -1);
  EXPECT_EQ(UnpackBcdNibbles(2, BitSource(b, 2), 8, guard, 1), -1);
  EXPECT_EQ(guard[0], 9);
}

TEST(CopyBits, UnalignedAndAligned) {
  // 12 bits from position 4 to position 0: the last 12 bits of two octets
  // move to the front; the low 4 bits of the destination's second octet stay.
  const uint8_t src[] = {0xAB, 0xCD};
  uint8_t dst[] = {0x00, 0x0F};
  EXPECT_TRUE(CopyBits(BitSink(dst, 2), 0, BitSource(src, 2), 4, 12));
  EXPECT_EQ(dst[0], 0xBC);
  EXPECT_EQ(dst[1], 0xDF);

  uint8_t d2[] = {0xFF, 0xFF};
  EXPECT_TRUE(CopyBits(BitSink(d2, 2), 3, BitSource(src, 2), 0, 4));  // 1010 into bits 3..6
  EXPECT_EQ(d2[0], 0xF5);                                             // 111 1010 1
  EXPECT_EQ(d2[1], 0xFF);

  uint8_t d3[3] = {};
  EXPECT_TRUE(CopyBits(BitSink(d3, 3), 8, BitSource(src, 2), 0, 16));
  EXPECT_EQ(d3[1], 0xAB);
  EXPECT_EQ(d3[2], 0xCD);
  EXPECT_TRUE(CopyBits(BitSink(d3, 3), 0, BitSource(src, 2), 0, 0));

  // Either range outside its buffer: nothing copied.
  uint8_t d4[] = {0x11, 0x22};
  EXPECT_FALSE(CopyBits(BitSink(d4, 2), 0, BitSource(src, 2), 8, 16));
  EXPECT_FALSE(CopyBits(BitSink(d4, 2), 8, BitSource(src, 2), 0, 16));
  EXPECT_FALSE(CopyBits(BitSink(d4, 2), -1, BitSource(src, 2), 0, 4));
  EXPECT_EQ(d4[0], 0x11);
  EXPECT_EQ(d4[1], 0x22);
}

TEST(RangeTables, Ends) {
  const int r1024[] = {10, 19, 28, 36, 44, 52, 60, 67, 74, 81, 88, 95, 102, 109, 116, 122};
  const int r512[] = {9,  17, 25, 32, 39,  46,  53,  59,  65,  71,
                      77, 83, 89, 95, 101, 106, 111, 116, 121, 126};
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Range1024BitEnd(i), r1024[i - 1]);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(Range512BitEnd(i), r512[i - 1]);
  for (int i : {-1, 0, 17, 21}) EXPECT_EQ(Range1024BitEnd(i), 0);
  for (int i : {-1, 0, 21}) EXPECT_EQ(Range512BitEnd(i), 0);
}

// Every read and copy, at every truncation point of a bit string, stays
// inside the exact-size heap copy (the sanitizer build reports any byte
// beyond it), and agrees with a reference read of the full string where the
// bits lie inside.
TEST(BoundedAccess, EveryTruncationPoint) {
  const std::vector<uint8_t> full = {0x9C, 0x5A, 0xF1, 0x07, 0xE3, 0x66};
  for (size_t len = 0; len <= full.size(); ++len) {
    auto buf = std::make_unique<uint8_t[]>(len);
    std::copy(full.begin(), full.begin() + static_cast<long>(len), buf.get());
    for (int32_t end = 0; end <= static_cast<int32_t>(len * 8); ++end) {
      BitSource s = BitSource::FromBits(buf.get(), end);
      BitSource ref(full.data(), full.size());
      for (int32_t pos = -2; pos <= end + 2; ++pos) {
        for (int n = 0; n <= 33; ++n) {
          uint32_t v = ReadBits(s, pos, n);
          if (pos >= 0 && pos + n <= end && n <= 32) {
            EXPECT_EQ(v, ReadBits(ref, pos, n));
          }
          (void)ReadBitsLsbFirst(s, pos, n);
          uint8_t digits[16];
          int got = UnpackBcdNibbles(n / 4, s, pos, digits, 16);
          EXPECT_TRUE(got == n / 4 || got == -1);
          uint8_t dst[8] = {};
          bool ok = CopyBits(BitSink(dst, 8), 3, s, pos, n);
          EXPECT_EQ(ok, n <= 0 || s.Has(pos, n));
        }
      }
    }
  }
}

// Inputs long enough for the whole-word reads: every position, width and
// input end agrees with a reference built one bit at a time, for reads
// from either end of the octet and for copies at every offset (the copy's
// untouched destination bits keep their pattern).
TEST(WordReads, AgreeWithBitByBitReference) {
  std::vector<uint8_t> full(19);
  uint32_t x = 0x2545F491u;
  for (uint8_t& o : full) {
    x = x * 1103515245u + 12345u;
    o = static_cast<uint8_t>(x >> 23);
  }
  auto bit = [&](BitSource s, int64_t p) -> uint32_t {
    return p >= 0 && p < s.bitEnd ? (full[static_cast<size_t>(p >> 3)] >> (7 - (p & 7))) & 1u : 0;
  };
  auto lsbBit = [&](BitSource s, int64_t p) -> uint32_t {
    return p >= 0 && p < s.bitEnd ? (full[static_cast<size_t>(p >> 3)] >> (p & 7)) & 1u : 0;
  };
  for (int32_t end : {152, 151, 145, 144, 130, 64, 63}) {
    // An exact-size heap copy: a read past (end + 7) / 8 octets is reported.
    const size_t octets = static_cast<size_t>(end + 7) / 8;
    auto buf = std::make_unique<uint8_t[]>(octets);
    std::copy(full.begin(), full.begin() + static_cast<long>(octets), buf.get());
    const BitSource s = BitSource::FromBits(buf.get(), end);
    for (int32_t pos = -1; pos <= end + 1; ++pos) {
      for (int n = 1; n <= 32; ++n) {
        uint32_t msb = 0, lsb = 0;
        for (int i = 0; i < n; ++i) {
          msb = msb << 1 | bit(s, int64_t{pos} + i);
          lsb |= lsbBit(s, int64_t{pos} + i) << i;
        }
        ASSERT_EQ(ReadBits(s, pos, n), msb) << end << " " << pos << " " << n;
        ASSERT_EQ(ReadBitsLsbFirst(s, pos, n), lsb) << end << " " << pos << " " << n;
      }
      for (int32_t at : {0, 3, 8, 13}) {
        for (int n : {1, 7, 8, 9, 16, 21, 64, 100}) {
          uint8_t dst[16];
          memset(dst, 0x5A, sizeof dst);
          const bool inside = pos >= 0 && int64_t{pos} + n <= end;
          ASSERT_EQ(CopyBits(BitSink(dst, sizeof dst), at, s, pos, n), inside);
          for (int32_t d = 0; d < 128; ++d) {
            const uint32_t was = (0x5Au >> (7 - (d & 7))) & 1u;
            const uint32_t want = inside && d >= at && d < at + n ? bit(s, pos + d - at) : was;
            ASSERT_EQ((dst[d >> 3] >> (7 - (d & 7))) & 1u, want)
                << end << " " << pos << " " << at << " " << n << " " << d;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nas
