#pragma once
// The encodings of the generated record fillers (gen_layouts.py): how one
// decoded element becomes the number a record holds.

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "asn1/read.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"

namespace rrc::family {

// An INTEGER itself, an ENUMERATED its index, a BOOLEAN 0 or 1, a CHOICE its
// 1-based alternative.
inline int64_t FillNumber(asn1::Ref r) {
  if (!r) return 0;
  switch (r.value()->kind) {
    case asn1::Kind::Integer:
      return r.integer();
    case asn1::Kind::Enumerated:
      return r.enumerated(0);
    case asn1::Kind::Boolean:
      return r.boolean() ? 1 : 0;
    case asn1::Kind::Choice:
      return r.choice();
    default:
      return 0;
  }
}

// A bit string as a number, first bit most significant.
inline uint32_t FillFold(asn1::Ref bits) {
  return uint32_t(BitStringToInt(bits.bitCount(), bits.bitOctets()));
}

// The bits shifted in one at a time onto the value the field holds: a
// field narrower than the string keeps the string's last bits.
template <class Layout, size_t O, class T>
void FillFoldOnto(Record<Layout>& r, FieldAt<O, T> field, asn1::Ref bits) {
  using U = std::make_unsigned_t<T>;
  U v = U(r.Held(field));
  for (uint32_t i = 0; i < bits.bitCount(); ++i) v = U(U(v << 1) | (bits.bit(i) ? 1u : 0u));
  r.Set(field, T(v));
}

}  // namespace rrc::family
