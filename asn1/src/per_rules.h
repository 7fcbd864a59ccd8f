#pragma once

// The size rules of PER that the decoder and the test encoder read alike,
// kept in one place so that what the encoder writes the decoder reads.
#include <cstdint>

#include "asn1/schema.h"

namespace asn1::per {

// A size the constraint fixes, so that no length is coded: one size under
// 64K, the value inside the root.
inline bool FixedSize(const TypeInfo& t, bool extended) {
  return !extended && (t.flags & kHasUpper) && (t.flags & kHasLower) && t.lb == t.ub &&
         t.ub < 65536;
}

// Whether a length is coded as a whole number from lb up to the constraint's
// upper bound, rather than as a general length; an extended value codes its
// length as if unconstrained.
inline bool ConstrainedLength(const TypeInfo& t, bool extended, int64_t& lb) {
  lb = (t.flags & kHasLower) && !extended ? t.lb : 0;
  return (t.flags & kHasUpper) && !extended && t.ub < 65536;
}

// Whether a count of n is a size of the constraint's root. Past 64K a length
// is coded as for no constraint (the count itself, lb not taken off), so a
// count outside the root fits on the wire; unless the extension bit said
// so, it is the encoding of no value of the type. Sizes are never negative.
inline bool SizeInRoot(const TypeInfo& t, uint64_t n) {
  return !((t.flags & kHasLower) && n < uint64_t(t.lb)) &&
         !((t.flags & kHasUpper) && n > uint64_t(t.ub));
}

// Whether, in the aligned variant, the n units of a BIT STRING (unit 1) or an
// OCTET STRING (unit 8) start on an octet: a fixed size only past two octets,
// a coded length whenever the value is not empty.
inline bool StringAligns(bool fixed, uint64_t n, unsigned unit) {
  return fixed ? n * unit > 16 : n > 0;
}

}  // namespace asn1::per
