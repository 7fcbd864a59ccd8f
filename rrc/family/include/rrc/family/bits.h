#pragma once
// Bit routines shared by the decoder libraries. Every read and write is
// bounded by the sizes the caller gives.

#include <stddef.h>
#include <stdint.h>

namespace rrc::family {

// Appends `count` bits of src (most significant first) at bit `bitOffset` of
// dst. The destination past its current fill must be zero. Bytes at or past
// dstCapacity are never written. Returns dst.
uint8_t* CopyBitString(uint8_t* dst, size_t dstCapacity, size_t bitOffset, const uint8_t* src,
                       size_t count);

// Folds `count` bits (most significant first) into a 32-bit value: up to 32
// bits give their value, a longer string its last 32 bits. The upper half of
// the result is always 0.
uint64_t BitStringToInt(size_t count, const uint8_t* bytes);

// Reads n bits (n <= 64) at *bitPosition of the `length` octets, most
// significant first, advancing *bitPosition. With isSigned, bit n-1 set
// extends the sign to 64 bits. Returns 0 when the position is at or past the
// end, when n > 64, or when the bits run past the end (then *value holds what
// was read so far); 1 otherwise.
int ReadBitField(const uint8_t* bytes, int length, int* bitPosition, int n, uint64_t* value,
                 bool isSigned);

}  // namespace rrc::family
