#pragma once
// Shapes shared by the extraction exports' fillers.

#include <stddef.h>
#include <stdint.h>

#include "asn1/read.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"

namespace rrc::lte {

// A bit string of at most 32 bits as a number, first bit most significant.
inline uint32_t FoldedBits(asn1::Ref bits) {
  return uint32_t(rrc::family::BitStringToInt(bits.bitCount(), bits.bitOctets()));
}

// The first 64 bits, first bit most significant.
inline uint64_t Fold64(asn1::Ref bits) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < bits.bitCount() && i < 64; ++i) v = v * 2 + (bits.bit(i) ? 1 : 0);
  return v;
}

// The flag and its value, written together.
template <class Layout, class Flag, class Field, class Value>
void SetPresent(rrc::family::Record<Layout>& r, Flag flag, Field field, Value value) {
  r.Set(flag, 1);
  r.Set(field, value);
}

// The identities of a list of numbers: the count (when the list is there)
// and up to the region's capacity of entries.
template <class Layout, class Count, class List>
void FillNumbers(asn1::Ref list, rrc::family::Record<Layout>& r, Count count, List region) {
  if (!list) return;
  size_t k = 0;
  for (; k < list.size() && k < region.kCount; ++k)
    r.Entry(region, k).Set(List::EntryLayout::value, list[k].integer());
  r.Set(count, k);
}

}  // namespace rrc::lte
