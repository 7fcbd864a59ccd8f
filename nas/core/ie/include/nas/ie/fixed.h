#pragma once

// Elements whose fields all sit at constant offsets from the start of the
// value. The records and decoders come from tables/fixed.def; they never fail
// and ignore the length argument (callers make sure the element fits; reads
// past the input's end see zeros).

#include "nas/ie/common.h"
#include "nas/ie/fixed_ie.h"
#include "nas/ie/rr_small.h"

namespace nas {

// A lone CSN.1 L/H bit: *h = 1 when the bit at pos differs from the padding
// bit of that position (the bit of 0x2B at pos % 8), else 0. Returns 1.
int ReadLHBit(BitSource data, int32_t pos, uint32_t* h, int32_t len = 1);

}  // namespace nas
