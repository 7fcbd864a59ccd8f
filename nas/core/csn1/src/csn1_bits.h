// Bit reads of the interpreter and its callbacks: the run's limit bounds
// every read, on top of the range checks the callers make.
#pragma once

#include <cstdint>

#include "nas/bits.h"
#include "nas/csn1.h"

namespace nas {

inline uint32_t Csn1Bits(const Csn1Context* c, int32_t pos, int32_t n) {
  return ReadBits(BitSource::FromBits(c->data, c->limitBit), pos, n);
}

}  // namespace nas
