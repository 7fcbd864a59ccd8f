#pragma once

// Bit-level access to layer-3 input and the location words kept beside every
// decoded field.
//
// Bit position p addresses octet p / 8 and, inside it, the bit of weight
// 2^(7 - p % 8): position 0 is the most significant bit of the first octet.
// Every read goes through a BitSource that knows where the input ends, so a
// decoder that miscounts can never touch memory beyond its input.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace nas {

// Bits 31..16: bit position of the field's first bit; bits 15..0: its length
// in bits. 0 means "no location known".
using LocationWord = uint32_t;

// Read-only input: `data` holds at least (bitEnd + 7) / 8 octets and bits at
// positions 0 .. bitEnd - 1 may be read.
struct BitSource {
  const uint8_t* data = nullptr;
  int32_t bitEnd = 0;

  constexpr BitSource() = default;
  // `octets` octets starting at `d` (bit end clamped to what a position
  // holds; no data holds no bits).
  constexpr BitSource(const uint8_t* d, size_t octets)
      : data(d),
        bitEnd(d == nullptr                                  ? 0
               : octets > static_cast<size_t>(INT32_MAX / 8) ? INT32_MAX / 8 * 8
                                                             : static_cast<int32_t>(octets * 8)) {}
  // The first `bits` bits of the octets at `d` (negative counts as 0).
  static constexpr BitSource FromBits(const uint8_t* d, int32_t bits) {
    BitSource s;
    s.data = d;
    s.bitEnd = bits < 0 || d == nullptr ? 0 : bits;
    return s;
  }
  // True when bits pos .. pos + n - 1 all lie inside the input (n >= 0).
  constexpr bool Has(int64_t pos, int64_t n) const {
    return pos >= 0 && n >= 0 && pos + n <= bitEnd;
  }
  constexpr int32_t Remaining(int32_t pos) const {
    return pos < 0 ? bitEnd : (pos >= bitEnd ? 0 : bitEnd - pos);
  }
};

// Writable bit buffer of `bitCapacity` bits (at least (bitCapacity + 7) / 8
// octets at `data`).
struct BitSink {
  uint8_t* data = nullptr;
  int32_t bitCapacity = 0;

  constexpr BitSink() = default;
  constexpr BitSink(uint8_t* d, size_t octets)
      : data(d),
        bitCapacity(d == nullptr ? 0
                    : octets > static_cast<size_t>(INT32_MAX / 8)
                        ? INT32_MAX / 8 * 8
                        : static_cast<int32_t>(octets * 8)) {}
};

// The n bits at pos, first bit most significant. n <= 0 gives 0; with n above
// 32 the result holds the last 32 of those bits. Bits outside the input
// (before 0 or from bitEnd on) read as 0.
uint32_t ReadBits(BitSource src, int32_t pos, int n);

namespace bits_detail {
// Every case ReadBits handles; the inline form below takes the common one.
uint32_t ReadBitsSlow(BitSource src, int32_t pos, int n);
}  // namespace bits_detail

// A field wholly inside the input (the common case) is read inline: with one
// eight-octet load where those octets lie inside the input, else octet by
// octet (at most five, near the end). Anything else goes the careful way.
inline uint32_t ReadBits(BitSource src, int32_t pos, int n) {
  if (pos >= 0 && n > 0 && n <= 32 && int64_t{pos} + n <= src.bitEnd) {
    const uint32_t octet = static_cast<uint32_t>(pos) >> 3;
    uint64_t w;
    if (int64_t{octet} + 8 <= (int64_t{src.bitEnd} + 7) / 8) {
      memcpy(&w, src.data + octet, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      w = __builtin_bswap64(w);
#endif
    } else {
      w = 0;
      const int need = ((pos & 7) + n + 7) >> 3;
      for (int i = 0; i < need; ++i)
        w |= uint64_t{src.data[octet + static_cast<uint32_t>(i)]} << (56 - 8 * i);
    }
    return static_cast<uint32_t>((w << (pos & 7)) >> (64 - n));
  }
  return bits_detail::ReadBitsSlow(src, pos, n);
}

// ReadBits, never inlined: for generated decoders that read each of
// thousands of fields once a message, where the inlined reads' size costs
// more than a call.
uint32_t ReadBitsOutOfLine(BitSource src, int32_t pos, int n);

// The n bits at pos, bit i of the result being the bit at pos + i, where the
// bits of an octet are taken from the least significant upward (GSM 7-bit
// packing). n <= 0 gives 0, n is capped at 32, bits outside the input read
// as 0.
uint32_t ReadBitsLsbFirst(BitSource src, int32_t pos, int n);

// Checked read: false (and *out untouched) unless the n bits lie wholly inside
// the input and 0 <= n <= 32.
bool TryReadBits(BitSource src, int32_t pos, int n, uint32_t* out);

// Copies n bits from src at srcPos to dst at dstPos, first bit first, leaving
// the other bits of the destination octets as they were; octet-aligned copies
// move whole octets. Returns false and copies nothing when either range does
// not lie inside its buffer. n <= 0 copies nothing and succeeds. The buffers
// must not overlap.
bool CopyBits(BitSink dst, int32_t dstPos, BitSource src, int32_t srcPos, int32_t n);

// *word = pos << 16 | len, or 0 when pos or len lies outside 0 .. 65535.
inline void SetLocation(LocationWord* word, int32_t pos, int32_t len) {
  if (word == nullptr) return;
  *word = static_cast<uint32_t>(pos) <= 0xFFFFu && static_cast<uint32_t>(len) <= 0xFFFFu
              ? (static_cast<uint32_t>(pos) << 16) | static_cast<uint32_t>(len)
              : 0;
}

constexpr uint32_t LocationPos(LocationWord w) {
  return w >> 16;
}
constexpr uint32_t LocationLen(LocationWord w) {
  return w & 0xFFFFu;
}

// BCD digit string: digit i is the half-octet at pos + 4 * (i ^ 1), so the low
// half of each octet comes first. Filler 0xF comes out as 15. Returns n (0 for
// n <= 0); returns -1 and writes nothing when n exceeds `capacity` or the
// octets holding the digits do not lie inside the input.
int UnpackBcdNibbles(int n, BitSource src, int32_t pos, uint8_t* digits, int capacity);

// Total bits of W(1) .. W(i) of a range-1024 (i in 1..16) or range-512
// (i in 1..20) frequency list; 0 for any other i.
int Range1024BitEnd(int i);
int Range512BitEnd(int i);

}  // namespace nas
