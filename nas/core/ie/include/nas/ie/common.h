#pragma once

// Shared pieces of the element value decoders: the result codes, the error
// line writer and the bounded views of an element.
//
// Every value decoder has the shape
//   int DecodeIE_<Type>(BitSource data, int32_t pos, <Type>* rec, int32_t len)
// where pos is the bit position of the element value and len its length in
// bits; it returns the bits consumed, or a negative result code after writing
// one "<ERRID:n> ..." line to standard error. Records are zeroed by the caller;
// a decoder writes only what it finds.

#include <stddef.h>
#include <stdint.h>

#include "nas/bits.h"
#include "nas/result.h"

namespace nas {

// Writes one complete "<ERRID:n> ...\n" line to standard error.
[[gnu::cold]] void WriteErrLine(const char* line);

// The input as seen from inside an element of `len` bits at `pos`: nothing at
// or past the element's end, nor past the data's own end, can be read.
inline BitSource Window(BitSource data, int32_t pos, int32_t len) {
  int64_t end = int64_t{pos} + (len < 0 ? 0 : len);
  if (end > data.bitEnd) end = data.bitEnd;
  if (end < 0) end = 0;
  return BitSource::FromBits(data.data, static_cast<int32_t>(end));
}

// Bits that can really be read from pos on (0 before the start or past the end).
inline int32_t BitsAt(BitSource data, int32_t pos) {
  return pos < 0 ? 0 : data.Remaining(pos);
}

// Reads the field of `width` bits at pos + off and records its location.
// Out of line: the element decoders call it for nearly every field, and a
// log mixes hundreds of them, so their size is what costs.
uint32_t ReadField(BitSource data, int32_t pos, int32_t off, int width, LocationWord* loc);

// Copies up to `n` bits at pos into a bit string of `capacityBits` bits (first
// bit in the most significant position of dst[0]), as far as the capacity and
// the input reach. Returns the number of bits copied.
int32_t CopyBitString(uint8_t* dst, int32_t capacityBits, BitSource data, int32_t pos, int32_t n);

// A raw tail: its bits and how many of them were stored.
template <int kBits>
struct BitString {
  static constexpr int32_t kCapacity = kBits;
  uint8_t bits[(kBits + 7) / 8];
  int32_t count;
};

template <int kBits>
int32_t StoreBits(BitString<kBits>* s, BitSource data, int32_t pos, int32_t n) {
  s->count = CopyBitString(s->bits, kBits, data, pos, n);
  return s->count;
}

}  // namespace nas
