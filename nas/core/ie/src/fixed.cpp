/*
 * Reads one bit relative to the 0x2B padding: at pos 2 the padding bit is 1, so a 0 there gives 1.
 */
#include "nas/ie/fixed.h"

namespace nas {

int ReadLHBit(BitSource data, int32_t pos, uint32_t* h, int32_t len) {
  constexpr uint32_t kPadding = 0x2B;
  uint32_t bit = ReadBits(data, pos, 1);
  uint32_t pad = (kPadding >> (7 - (static_cast<uint32_t>(pos) & 7))) & 1;
  *h = bit != pad ? 1 : 0;
  return 1;
}

}  // namespace nas
