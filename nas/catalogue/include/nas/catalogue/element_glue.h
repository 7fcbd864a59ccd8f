#pragma once

// Element readers that the catalogue's body decoders call for the records of
// shared element types. Each has the element decoder's shape: (input, bit
// position of the value, record, value length in bits) -> bits decoded or a
// negative result.

#include <stdint.h>

#include "nas/catalogue/catalogue.h"

namespace nas {

// A one-octet value into a record of a single 8-bit member.
DecodeResult DecodeIE_OctetValue(BitSource data, int32_t pos, rec::RejectCause* r, int32_t len);

}  // namespace nas
