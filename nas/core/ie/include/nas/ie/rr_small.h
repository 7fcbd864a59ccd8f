#pragma once

// The two small classifications used inside radio resource elements: the
// channel type with its TDMA offset, and the random access information of a
// request reference. No location words.

#include <stdint.h>

#include "nas/bits.h"

namespace nas {

struct TChType {
  uint32_t type;  // 1 TCH/F, 2 TCH/H, 4 SDCCH/4, 8 SDCCH/8; 0 when not recognised
  uint32_t subchannel;
};

// 5 bits; always returns 5.
int DecodeIE_TChType(BitSource data, int32_t pos, TChType* rec, int32_t len);

struct RA {
  uint32_t octet;
  uint32_t category;
  uint32_t randomReference;  // left 0 for the octets that carry none
};

// 8 bits; always returns 8.
int DecodeIE_RA(BitSource data, int32_t pos, RA* rec, int32_t len);

}  // namespace nas
