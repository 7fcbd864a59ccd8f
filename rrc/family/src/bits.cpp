/*
 * Packs and unpacks fields that ignore octet boundaries, most significant bit first. One routine
 * shifts whole source octets into place, one folds a string bit by bit, and one gathers a field in
 * per-octet pieces behind a caller-held cursor.
 */
#include "rrc/family/bits.h"

namespace rrc::family {

uint8_t* CopyBitString(uint8_t* dst, size_t dstCapacity, size_t bitOffset, const uint8_t* src,
                       size_t count) {
  if (dst == nullptr || src == nullptr || count == 0) return dst;
  const size_t r = bitOffset % 8;
  size_t at = bitOffset / 8;
  const size_t bytes = (count + 7) / 8;
  if (r == 0) {
    for (size_t i = 0; i < bytes && at < dstCapacity; ++i, ++at) dst[at] = src[i];
    return dst;
  }
  const uint8_t low = uint8_t(0xFF >> r);
  uint8_t carry = 0;
  for (size_t i = 0; i < bytes; ++i, ++at) {
    if (at < dstCapacity) dst[at] |= uint8_t(carry | ((src[i] >> r) & low));
    // The bits pushed out on the right start the next octet: at r = 3, 0xB6 gives 0x16 here and
    // carries 0xC0.
    carry = uint8_t(src[i] << (8 - r)) & uint8_t(~low);
  }
  if (at < dstCapacity) dst[at] = carry;
  return dst;
}

uint64_t BitStringToInt(size_t count, const uint8_t* bytes) {
  if (bytes == nullptr) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t bit = (bytes[i / 8] >> (7 - i % 8)) & 1;
    v = ((v & 0x7FFFFFFFu) << 1) + bit;
  }
  return v;
}

int ReadBitField(const uint8_t* bytes, int length, int* bitPosition, int n, uint64_t* value,
                 bool isSigned) {
  if (bytes == nullptr || bitPosition == nullptr || value == nullptr) return 0;
  if (length <= 0 || *bitPosition < 0 || *bitPosition >= length * 8 || n > 64 || n < 0) return 0;
  *value = 0;
  int todo = n;
  uint64_t v = 0;
  while (todo > 0) {
    const int at = *bitPosition / 8;
    // Running out midway leaves the cursor at the end of the octets, not where it began.
    if (at >= length) {
      *value = v;
      return 0;
    }
    const int off = *bitPosition % 8;
    int take = 8 - off;
    if (take > todo) take = todo;
    const uint8_t masked = uint8_t(bytes[at] & (0xFF >> off));
    const uint8_t part = uint8_t(masked >> (8 - off - take));
    v = (take == 64 ? 0 : v << take) | part;
    *bitPosition += take;
    todo -= take;
  }
  // Four bits 1101 read as 13 become -3; n = 64 is excluded because shifting by the full width is
  // undefined.
  if (isSigned && n > 0 && n < 64 && ((v >> (n - 1)) & 1)) v |= ~uint64_t(0) << n;
  *value = v;
  return 1;
}

}  // namespace rrc::family
