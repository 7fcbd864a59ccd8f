// The extraction frame on its own: bit routines and list texts.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "extract.h"

namespace {

asn1::Value BitString(const uint8_t* bytes, uint32_t count) {
  asn1::Value v{};
  v.kind = asn1::Kind::BitString;
  v.count = count;
  v.bytes = bytes;
  return v;
}

TEST(NrFrame, BitRoutines) {
  const uint8_t octets[] = {0x80, 0x00, 0x00, 0x01, 0xFF};
  EXPECT_EQ(rrc::nr::BitsToUInt64(octets, 5, 6), 32u);
  EXPECT_EQ(rrc::nr::BitsToUInt64(octets, 5, 40), 0x80000001FFull);
  // More than 32 bits: the 32-bit form keeps the last 32.
  EXPECT_EQ(rrc::nr::BitsToInt32(octets, 5, 40), int32_t(0x000001FF));
  EXPECT_EQ(rrc::nr::BitsToInt32(octets, 5, 32), int32_t(0x80000001));
  // Bits past the octets read as 0, never from past them.
  EXPECT_EQ(rrc::nr::BitsToUInt64(octets, 1, 10), 0x200u);

  const uint8_t sfn[] = {0xA0};
  asn1::Value v = BitString(sfn, 6);
  uint8_t out[8];
  memset(out, 9, sizeof out);
  EXPECT_EQ(rrc::nr::UnpackBitString(out, sizeof out, asn1::Ref(&v), 4), 6);
  const uint8_t want[8] = {1, 0, 1, 0, 9, 9, 9, 9};
  EXPECT_EQ(memcmp(out, want, 8), 0);
  EXPECT_EQ(rrc::nr::UnpackBitString(out, 2, asn1::Ref(&v), 20), 6);
  EXPECT_EQ(rrc::nr::BitStringToUInt64(asn1::Ref(&v)), 40u);
  asn1::Value empty = BitString(nullptr, 0);
  EXPECT_EQ(rrc::nr::BitStringToUInt64(asn1::Ref(&empty)), 0u);

  uint8_t record[16];
  memset(record, 0xEE, sizeof record);
  rrc::nr::BitStringToValueRecord(asn1::Ref(&v),
                                  rrc::family::Record<rrc::layout::BitStringValue>(record));
  EXPECT_EQ(record[0], 6);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], 0xEE);  // not written
  uint64_t value;
  memcpy(&value, record + 8, 8);
  EXPECT_EQ(value, 40u);
}

struct TextRecord {
  static constexpr size_t kSize = 12;
  static constexpr rrc::family::TextAt<2, 10> list{};
};

TEST(NrFrame, ListTextsWithinTheirLimitAndField) {
  const int64_t values[] = {1, 22, 333, 4, 5};
  const struct {
    size_t limit;
    std::string text;
    size_t written;
  } cases[] = {
      {49, "1/22/333", 3},  // "/4" and the NUL would pass the 10-byte field
      {4, "1/22/333", 3},   // 4 characters held: one more, then no more
      {3, "1/22", 2},
      {0, "1", 1},
  };
  for (const auto& c : cases) {
    char record[12];
    memset(record, '#', sizeof record);
    rrc::family::Record<TextRecord> r(record);
    EXPECT_EQ(rrc::nr::SetNumberListText(r, TextRecord::list, values, 5, c.limit), c.written);
    EXPECT_EQ(std::string(record + 2), c.text);
    EXPECT_EQ(record[0], '#');
    EXPECT_EQ(record[1], '#');
  }
}

}  // namespace
