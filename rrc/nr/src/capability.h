#pragma once
// The copiers that the UE-NR-Capability and UE-MRDC-Capability records
// share: band combinations, the band filter, feature-set combinations, and
// the small steps of a capability field (presence, value, bits).

#include <string.h>

#include "extract.h"
#include "rrc/layout/capability_blocks.h"

namespace rrc::nr {

// An ENUMERATED index, an INTEGER or a BOOLEAN as a number.
inline int64_t Scalar(asn1::Ref x) {
  return x.integer(x.enumerated(x.boolean() ? 1 : 0));
}

// The presence field of an element that was encoded.
template <class Layout, class P>
void Present(rrc::family::Record<Layout>& r, asn1::Ref x, P presence) {
  if (x.present()) r.Set(presence, 1);
}
// An optional element: its presence field, then its value.
template <class Layout, class P, class V>
void Opt(rrc::family::Record<Layout>& r, asn1::Ref x, P presence, V value) {
  if (!x.present()) return;
  r.Set(presence, 1);
  r.Set(value, Scalar(x));
}
// A value without a presence field of its own.
template <class Layout, class V>
void Val(rrc::family::Record<Layout>& r, asn1::Ref x, V value) {
  if (x) r.Set(value, Scalar(x));
}
// A value written whenever its parent is there, read as 0 when absent.
template <class Layout, class V>
void ValAlways(rrc::family::Record<Layout>& r, asn1::Ref parent, asn1::Field f, V value) {
  if (parent) r.Set(value, parent[f] ? Scalar(parent[f]) : 0);
}
// A bit string one byte per bit, up to the field's width.
template <class Layout, size_t O, size_t W>
void SetBits(rrc::family::Record<Layout>& r, rrc::family::BytesAt<O, W> field, asn1::Ref bits) {
  uint8_t out[W];
  const int count = UnpackBitString(out, W, bits, int(W));
  r.Set(field, out, size_t(count) < W ? size_t(count) : W);
}
template <class Layout, class P, size_t O, size_t W>
void OptBits(rrc::family::Record<Layout>& r, asn1::Ref x, P presence,
             rrc::family::BytesAt<O, W> field) {
  if (!x.present()) return;
  r.Set(presence, 1);
  SetBits(r, field, x);
}

// The int32 a caller left in a record field.
template <class Layout, size_t O>
int32_t Read(rrc::family::Record<Layout>& r, rrc::family::FieldAt<O, int32_t>) {
  const uint8_t* p = r.data();
  if (p == nullptr) return 0;
  return int32_t(uint32_t(p[O]) | uint32_t(p[O + 1]) << 8 | uint32_t(p[O + 2]) << 16 |
                 uint32_t(p[O + 3]) << 24);
}

void CopyBandCombination(rrc::family::Record<rrc::layout::BandCombinationBlock> b, asn1::Ref bc);
void CopyFreqBandFilter(rrc::family::Record<rrc::layout::FreqBandFilterEntry> e, asn1::Ref info);
void CopyFeatureSetCombination(rrc::family::Record<rrc::layout::FeatureSetCombinationBlock> b,
                               asn1::Ref combination);

// A band combination list: the presence field when it holds an entry, the
// count whenever it is there.
template <class Layout, class P, class C, class List>
void CopyBandCombinations(rrc::family::Record<Layout>& r, asn1::Ref list, P presence, C count,
                          List slots) {
  if (!list) return;
  if (list.size() > 0) r.Set(presence, 1);
  size_t n = 0;
  for (; n < list.size() && n < slots.kCount; ++n) CopyBandCombination(r.Entry(slots, n), list[n]);
  r.Set(count, n);
}

// The band filter, at most `limit` entries.
template <class Layout, class P, class C, class List>
void CopyFreqBandFilters(rrc::family::Record<Layout>& r, asn1::Ref list, P presence, C count,
                         List slots, size_t limit) {
  if (!list) return;
  if (list.size() > 0) r.Set(presence, 1);
  size_t n = 0;
  for (; n < list.size() && n < slots.kCount && n < limit; ++n)
    CopyFreqBandFilter(r.Entry(slots, n), list[n]);
  r.Set(count, n);
}

template <class Layout, class P, class C, class List>
void CopyFeatureSetCombinations(rrc::family::Record<Layout>& r, asn1::Ref list, P presence, C count,
                                List slots) {
  if (!list) return;
  r.Set(presence, 1);
  size_t n = 0;
  for (; n < list.size() && n < slots.kCount; ++n)
    CopyFeatureSetCombination(r.Entry(slots, n), list[n]);
  r.Set(count, n);
}

}  // namespace rrc::nr
