#include "nas/bits.h"

#include <string.h>

namespace nas {

namespace {

// Both positions must lie inside their buffers.
inline void CopyOneBit(BitSink dst, int32_t d, BitSource src, int32_t s) {
  const auto mask = static_cast<uint8_t>(0x80u >> (d & 7));
  if ((src.data[s >> 3] >> (7 - (s & 7))) & 1u)
    dst.data[d >> 3] |= mask;
  else
    dst.data[d >> 3] &= static_cast<uint8_t>(~mask);
}

inline uint32_t BitAt(BitSource src, int64_t p) {
  if (p < 0 || p >= src.bitEnd) return 0;
  return (src.data[p >> 3] >> (7 - (p & 7))) & 1u;
}

// The W(i) widths behind the range tables, summed.
constexpr int kRange1024End[16] = {10, 19, 28, 36, 44,  52,  60,  67,
                                   74, 81, 88, 95, 102, 109, 116, 122};
constexpr int kRange512End[20] = {9,  17, 25, 32, 39,  46,  53,  59,  65,  71,
                                  77, 83, 89, 95, 101, 106, 111, 116, 121, 126};

}  // namespace

namespace bits_detail {

uint32_t ReadBitsSlow(BitSource src, int32_t pos, int n) {
  if (n <= 0) return 0;
  int64_t start = pos;
  if (n > 32) {
    start += n - 32;
    n = 32;
  }
  if (src.Has(start, n)) {
    // Up to five octets hold the field; read only those.
    int64_t first = start >> 3;
    int64_t last = (start + n - 1) >> 3;
    uint64_t acc = 0;
    for (int64_t i = first; i <= last; ++i) acc = (acc << 8) | src.data[i];
    int64_t tail = (last + 1) * 8 - (start + n);
    acc >>= tail;
    return static_cast<uint32_t>(n == 32 ? acc : acc & ((uint64_t{1} << n) - 1));
  }
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | BitAt(src, start + i);
  return v;
}

}  // namespace bits_detail

uint32_t ReadBitsOutOfLine(BitSource src, int32_t pos, int n) {
  return ReadBits(src, pos, n);
}

uint32_t ReadBitsLsbFirst(BitSource src, int32_t pos, int n) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;
  const uint32_t octet = static_cast<uint32_t>(pos) >> 3;
  if (pos >= 0 && int64_t{pos} + n <= src.bitEnd) {
    // Octets in memory order are the bits in reading order from the least
    // significant end upward. Near the end of the input (where the last
    // characters of a packed text always are) only the octets the bits lie
    // in are taken, at most five.
    const int need =
        int64_t{octet} + 8 <= (int64_t{src.bitEnd} + 7) / 8 ? 8 : ((pos & 7) + n + 7) >> 3;
    uint64_t w = 0;
    for (int i = need - 1; i >= 0; --i) w = (w << 8) | src.data[octet + static_cast<uint32_t>(i)];
    w >>= pos & 7;
    return static_cast<uint32_t>(n == 32 ? w : w & ((uint64_t{1} << n) - 1));
  }
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int64_t p = int64_t{pos} + i;
    if (p < 0 || p >= src.bitEnd) continue;
    if ((src.data[p >> 3] >> (p & 7)) & 1u) v |= 1u << i;
  }
  return v;
}

bool TryReadBits(BitSource src, int32_t pos, int n, uint32_t* out) {
  if (n < 0 || n > 32 || !src.Has(pos, n)) return false;
  *out = ReadBits(src, pos, n);
  return true;
}

bool CopyBits(BitSink dst, int32_t dstPos, BitSource src, int32_t srcPos, int32_t n) {
  if (n <= 0) return true;
  if (!src.Has(srcPos, n)) return false;
  if (dstPos < 0 || int64_t{dstPos} + n > dst.bitCapacity) return false;
  if (((dstPos | srcPos) & 7) == 0) {
    memcpy(dst.data + (dstPos >> 3), src.data + (srcPos >> 3), static_cast<size_t>(n >> 3));
    if ((n & 7) == 0) return true;
    // The last, partial octet: its first n % 8 bits come over, the rest stay.
    const int32_t whole = n & ~7;
    const auto keep = static_cast<uint8_t>(0xFFu >> (n & 7));
    uint8_t& d = dst.data[(dstPos + whole) >> 3];
    d = static_cast<uint8_t>((d & keep) | (src.data[(srcPos + whole) >> 3] & ~keep));
    return true;
  }
  int32_t i = 0;
  // Bit by bit up to an octet boundary of the destination, then whole octets
  // read from the source, then the tail.
  for (; i < n && ((dstPos + i) & 7) != 0; ++i) CopyOneBit(dst, dstPos + i, src, srcPos + i);
  for (; n - i >= 8; i += 8)
    dst.data[(dstPos + i) >> 3] = static_cast<uint8_t>(ReadBits(src, srcPos + i, 8));
  // Fewer than eight bits are left (the mask says so to the optimiser too).
  for (int32_t k = 0; k < ((n - i) & 7); ++k) CopyOneBit(dst, dstPos + i + k, src, srcPos + i + k);
  return true;
}

int UnpackBcdNibbles(int n, BitSource src, int32_t pos, uint8_t* digits, int capacity) {
  if (n <= 0) return 0;
  if (n > capacity || digits == nullptr) return -1;
  // An odd count takes its last digit from the low half of an octet whose high
  // half is filler, so that whole octet must be there.
  if (!src.Has(pos, int64_t{4} * (n + (n & 1)))) return -1;
  for (int i = 0; i < n; ++i) digits[i] = static_cast<uint8_t>(ReadBits(src, pos + 4 * (i ^ 1), 4));
  return n;
}

int Range1024BitEnd(int i) {
  return i >= 1 && i <= 16 ? kRange1024End[i - 1] : 0;
}

int Range512BitEnd(int i) {
  return i >= 1 && i <= 20 ? kRange512End[i - 1] : 0;
}

}  // namespace nas
