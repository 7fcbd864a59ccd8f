#pragma once

// The size rules of PER that the decoder and the test encoder read alike,
// and the coding of characters by permitted alphabet, kept in one place so
// that what the encoder writes the decoder reads.
#include <cstddef>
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

// The largest index of an ENUMERATED item or CHOICE alternative past the
// extension root that a value keeps: its 1-based position still fits a
// signed 32-bit number, so that no reader that keeps it in 32 bits cuts it
// short. A normally small number codes up to 2^64 - 1; a larger index than
// this is refused, never cut to a number that would name another item.
inline constexpr uint64_t kMaxExtensionIndex = 0x7FFFFFFE;

// Bits that code 0..range-1 (none for a range of one).
inline unsigned BitsFor(uint64_t range) {
  return range <= 1 ? 0 : unsigned(64 - __builtin_clzll(range - 1));
}

inline constexpr char kNumericAlphabet[] = " 0123456789";

// How a known-multiplier string codes its characters: each in `bits` bits,
// either as the character's own code or (indexed) as its place in the
// permitted alphabet. Codes stand as they are when every character of the
// alphabet fits in the bits; NumericString always indexes.
struct CharCoding {
  const char* alphabet;  // set when indexed
  size_t size;           // characters in the alphabet
  unsigned bits;
  bool indexed;
};

inline CharCoding CharCodingOf(const Schema& s, const TypeInfo& t, bool aligned) {
  CharCoding c{nullptr, 0, 0, false};
  uint32_t maxCode = 127;
  if (t.count > 0) {
    // A constrained alphabet, kept in the names table in ascending order.
    c.alphabet = s.names + t.first;
    c.size = t.count;
    maxCode = uint8_t(c.alphabet[c.size - 1]);
  } else if (t.strKind == kNumeric) {
    c.alphabet = kNumericAlphabet;
    c.size = 11;
  } else if (t.strKind == kBMP) {
    c.size = 65536;
    maxCode = 65535;
  } else if (t.strKind == kPrintable) {
    c.size = 74;
  } else if (t.strKind == kVisible) {
    c.size = 95;
  } else {
    c.size = 128;
  }
  c.bits = BitsFor(c.size);
  if (aligned) c.bits = c.bits <= 1 ? 1 : c.bits <= 2 ? 2 : c.bits <= 4 ? 4 : c.bits <= 8 ? 8 : 16;
  c.indexed = t.strKind == kNumeric || (c.alphabet && maxCode >= (1u << c.bits));
  return c;
}

// Whether, in the aligned variant, the n characters of a known-multiplier
// string start on an octet: unless the most the constraint allows takes
// two octets or less.
inline bool CharsAlign(const TypeInfo& t, bool extended, uint64_t n, unsigned bits) {
  const uint64_t ub = (t.flags & kHasUpper) && !extended ? uint64_t(t.ub) : ~uint64_t(0);
  return n > 0 && (ub == ~uint64_t(0) || ub * bits > 16);
}

}  // namespace asn1::per
