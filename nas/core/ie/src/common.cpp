/*
 * Writes error lines to stderr and reads bit fields for the decoders, noting each field's location
 * as it goes.
 */
#include "nas/ie/common.h"

#include <stdio.h>

namespace nas {

void WriteErrLine(const char* line) {
  fputs(line, stderr);
}

uint32_t ReadField(BitSource data, int32_t pos, int32_t off, int width, LocationWord* loc) {
  SetLocation(loc, pos + off, width);
  return ReadBits(data, pos + off, width);
}

// Returns the bits copied, limited by both room and input: asked for 20 with room for 16 and 6
// left, it copies 6.
int32_t CopyBitString(uint8_t* dst, int32_t capacityBits, BitSource data, int32_t pos, int32_t n) {
  if (n <= 0 || pos < 0) return 0;
  if (n > capacityBits) n = capacityBits;
  int32_t avail = BitsAt(data, pos);
  if (n > avail) n = avail;
  if (n <= 0) return 0;
  BitSink sink(dst, static_cast<size_t>((capacityBits + 7) / 8));
  return CopyBits(sink, 0, data, pos, n) ? n : 0;
}

}  // namespace nas
