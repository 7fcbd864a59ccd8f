// The bit-string routines of the extraction exports.

#include "extract.h"

namespace rrc::nr {

// Stores one byte per bit but returns the string's full length: 10 bits with capacity 8 write 8
// bytes and return 10.
int UnpackBitString(uint8_t* out, size_t capacity, asn1::Ref bitString, int max) {
  const int count = int(bitString.bitCount());
  for (int i = 0; i < count && i < max && size_t(i) < capacity && out != nullptr; ++i)
    out[i] = bitString.bit(uint32_t(i)) ? 1 : 0;
  return count;
}

void BitStringToValueRecord(asn1::Ref bitString,
                            rrc::family::Record<rrc::layout::BitStringValue> out) {
  out.Set(rrc::layout::BitStringValue::bitCount, int16_t(bitString.bitCount()));
  out.Set(rrc::layout::BitStringValue::value, BitStringToUInt64(bitString));
}

uint64_t BitStringToUInt64(asn1::Ref bitString) {
  return bitString.bits(0);
}

uint64_t BitsToUInt64(const uint8_t* octets, size_t octetCount, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count && octets != nullptr; ++i) {
    const size_t at = size_t(i) / 8;
    // The top bit of each octet comes first, and positions past octetCount read as 0: octet 0xA0
    // with count 3 gives binary 101, so 5. A count above 64 shifts the earliest bits out.
    const unsigned bit = at < octetCount ? (octets[at] >> (7 - i % 8)) & 1 : 0;
    v = (v << 1) | bit;
  }
  return v;
}

int32_t BitsToInt32(const uint8_t* octets, size_t octetCount, int count) {
  return int32_t(uint32_t(BitsToUInt64(octets, octetCount, count)));
}

}  // namespace rrc::nr
