#pragma once

// Repeated fields of decoded records: a fixed-capacity array followed by its
// element count. Decoders never write the count themselves; they call the
// array's setter with the new count, which enforces the capacity (-13 beyond
// it, nothing changed) and resets the members of newly used elements that the
// decoder may leave unwritten.

#include <stdint.h>

#include <concepts>

#include "nas/ie/common.h"

namespace nas {

template <class T, int N>
struct Counted {
  static constexpr int kCapacity = N;
  T item[N];
  int32_t count;
};

// What a setter resets in the elements it starts to use.
enum class GrowReset {
  kWhole,    // the whole element is zeroed
  kMembers,  // the element's ResetOnGrow(): its presence flags and nested counts
  kNothing,
};

// What a setter resets in the elements it stops using. Which members, and
// whether nested arrays or a guarding presence flag are involved, belongs to
// the element type's ResetOnShrink().
enum class ShrinkReset {
  kNone,
  kMembers,
  kNested,
  kMembersGuarded,
  kNestedGuarded,
  kMembersNestedGuarded,
  kNestedTwoLevels,
};

template <int N, GrowReset G = GrowReset::kWhole, ShrinkReset S = ShrinkReset::kNone>
struct CountSetter {
  static constexpr int kCapacity = N;
  static constexpr GrowReset kGrow = G;
  static constexpr ShrinkReset kShrink = S;

  template <class T>
  int operator()(Counted<T, N>& a, int n) const {
    if (n < 0 || n > N) return kDecodeTooMany;
    int cur = a.count;
    if (cur < 0) cur = 0;
    if (cur > N) cur = N;
    if (n > cur) {
      for (int i = cur; i < n; ++i) {
        if constexpr (G == GrowReset::kWhole) {
          a.item[i] = T{};
        } else if constexpr (G == GrowReset::kMembers) {
          static_assert(
              requires(T & t) { t.ResetOnGrow(); },
              "element type must say which members a new element resets");
          a.item[i].ResetOnGrow();
        }
      }
    } else if constexpr (S != ShrinkReset::kNone) {
      static_assert(
          requires(T & t) { t.ResetOnShrink(); },
          "element type must say which members a dropped element resets");
      for (int i = n; i < cur; ++i) a.item[i].ResetOnShrink();
    }
    a.count = n;
    return 0;
  }
};

// The setters, one per array shape: capacity, x, element size of the
// original layout, and a letter where equal shapes hold different elements.
inline constexpr CountSetter<32> SetCount32x4{};
inline constexpr CountSetter<16> SetCount16x1{};
inline constexpr CountSetter<72> SetCount72x1{};
inline constexpr CountSetter<6> SetCount6x16{};
inline constexpr CountSetter<21> SetCount21x1{};
inline constexpr CountSetter<20> SetCount20x176{};
inline constexpr CountSetter<6> SetCount6x24{};
inline constexpr CountSetter<5> SetCount5x32{};
inline constexpr CountSetter<6> SetCount6x200{};
inline constexpr CountSetter<64> SetCount64x1{};
inline constexpr CountSetter<32, GrowReset::kMembers> SetCount32x16{};
inline constexpr CountSetter<157> SetCount157x1{};
inline constexpr CountSetter<17> SetCount17x4{};
inline constexpr CountSetter<32> SetCount32x1{};
inline constexpr CountSetter<16, GrowReset::kMembers> SetCount16x12{};
inline constexpr CountSetter<20, GrowReset::kNothing> SetCount20x360{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x16{};
inline constexpr CountSetter<4, GrowReset::kMembers, ShrinkReset::kMembers> SetCount4x276{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x296A{};
inline constexpr CountSetter<20> SetCount20x8A{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNested> SetCount20x244{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kMembers> SetCount20x12A{};
inline constexpr CountSetter<20> SetCount20x4{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x12B{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x20{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kMembersGuarded> SetCount20x68{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNestedGuarded> SetCount20x688{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x12C{};
inline constexpr CountSetter<20> SetCount20x8B{};
inline constexpr CountSetter<20> SetCount20x5{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x1208{};
inline constexpr CountSetter<20, GrowReset::kNothing> SetCount20x28{};
inline constexpr CountSetter<20, GrowReset::kNothing, ShrinkReset::kMembersNestedGuarded>
    SetCount20x1752{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x24{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x8C{};
inline constexpr CountSetter<8> SetCount8x1{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x296B{};
inline constexpr CountSetter<20, GrowReset::kNothing> SetCount20x8D{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x736{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x32{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x984{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x44{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x972{};
inline constexpr CountSetter<2> SetCount2x2{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kMembers> SetCount20x8E{};
inline constexpr CountSetter<40> SetCount40x1{};
inline constexpr CountSetter<127> SetCount127x1{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kMembers> SetCount20x40{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kMembers> SetCount20x48{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x128{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x252{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNested> SetCount20x768{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNestedTwoLevels>
    SetCount20x13468{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNested> SetCount20x664{};
inline constexpr CountSetter<20, GrowReset::kMembers, ShrinkReset::kNested> SetCount20x656{};
inline constexpr CountSetter<20> SetCount20x2{};
inline constexpr CountSetter<20> SetCount20x1{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x116{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x256{};
inline constexpr CountSetter<20, GrowReset::kMembers> SetCount20x132{};
inline constexpr CountSetter<15, GrowReset::kMembers, ShrinkReset::kNested> SetCount15x388{};
inline constexpr CountSetter<7, GrowReset::kMembers, ShrinkReset::kMembers> SetCount7x48{};
inline constexpr CountSetter<16, GrowReset::kMembers, ShrinkReset::kMembers> SetCount16x48{};
inline constexpr CountSetter<160> SetCount160x4{};

}  // namespace nas
