#pragma once
// Shapes shared by the extraction exports' fillers.

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "asn1/read.h"
#include "rrc/family/bits.h"
#include "rrc/family/fill.h"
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

// A value as the records hold it: an INTEGER itself, an ENUMERATED its
// index, a BOOLEAN 0 or 1, a CHOICE its 1-based alternative.
inline int64_t Number(asn1::Ref r) { return rrc::family::FillNumber(r); }

// An MCC or MNC digit list as a decimal number.
inline int64_t DecimalDigits(asn1::Ref digits) {
  int64_t v = 0;
  for (size_t i = 0; i < digits.size(); ++i) v = v * 10 + digits[i].integer();
  return v;
}

// The element was encoded (a DEFAULT left out is not).
inline bool Sent(asn1::Ref r) {
  return r.present();
}

// The flag and its value, written together.
template <class Layout, class Flag, class Field, class Value>
void SetPresent(rrc::family::Record<Layout>& r, Flag flag, Field field, Value value) {
  r.Set(flag, 1);
  r.Set(field, value);
}

// The identities of a list of numbers: the count (when the list is there)
// and up to the region's capacity of entries.
// The flag and the element's number when the element was sent.
template <class Layout, class Flag, class Field>
void SetSent(rrc::family::Record<Layout>& r, Flag flag, Field field, asn1::Ref element) {
  if (Sent(element)) SetPresent(r, flag, field, Number(element));
}

// The bits shifted in one at a time onto the value the field already holds
// (0 in a cleared record): a field narrower than the string keeps the
// string's last bits.
template <class Layout, size_t O, class T>
void FoldOnto(rrc::family::Record<Layout>& r, rrc::family::FieldAt<O, T> field, asn1::Ref bits) {
  using U = std::make_unsigned_t<T>;
  U v = U(r.Held(field));
  for (uint32_t i = 0; i < bits.bitCount(); ++i) v = U(U(v << 1) | (bits.bit(i) ? 1u : 0u));
  r.Set(field, T(v));
}

template <class Layout, class Count, class List>
void FillNumbers(asn1::Ref list, rrc::family::Record<Layout>& r, Count count, List region) {
  if (!list) return;
  size_t k = 0;
  for (; k < list.size() && k < region.kCount; ++k)
    r.Entry(region, k).Set(List::EntryLayout::value, list[k].integer());
  r.Set(count, k);
}

}  // namespace rrc::lte
