/*
 * Reads one octet into the record, notes its location and returns the given length as decoded.
 */
#include "nas/catalogue/element_glue.h"

namespace nas {

DecodeResult DecodeIE_OctetValue(BitSource data, int32_t pos, rec::RejectCause* r, int32_t len) {
  r->RejectCauseValue = static_cast<uint8_t>(ReadBits(data, pos, 8));
  SetLocation(&r->loc[0], pos, 8);
  return len == 8 ? 8 : len;
}

}  // namespace nas
