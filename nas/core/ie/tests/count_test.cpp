#include "nas/ie/count.h"

#include <gtest/gtest.h>

namespace nas {
namespace {

TEST(SetCount, CapacityAndWholeReset) {
  Counted<uint32_t, 17> a{};
  EXPECT_EQ(SetCount17x4(a, 17), 0);
  EXPECT_EQ(a.count, 17);
  EXPECT_EQ(SetCount17x4(a, 18), kDecodeTooMany);
  EXPECT_EQ(a.count, 17);
  EXPECT_EQ(SetCount17x4(a, -1), kDecodeTooMany);
  EXPECT_EQ(a.count, 17);

  // Growing from 1 to 3 zeroes elements 1 and 2 only; shrinking keeps them.
  for (auto& v : a.item) v = 7;
  EXPECT_EQ(SetCount17x4(a, 1), 0);
  EXPECT_EQ(SetCount17x4(a, 3), 0);
  EXPECT_EQ(a.item[0], 7u);
  EXPECT_EQ(a.item[1], 0u);
  EXPECT_EQ(a.item[2], 0u);
  EXPECT_EQ(a.item[3], 7u);
  a.item[1] = a.item[2] = 9;
  EXPECT_EQ(SetCount17x4(a, 1), 0);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.item[1], 9u);
  EXPECT_EQ(a.item[2], 9u);
  // The same count again changes nothing.
  EXPECT_EQ(SetCount17x4(a, 1), 0);
  EXPECT_EQ(a.item[0], 7u);
  EXPECT_EQ(a.item[1], 9u);
}

// An element that resets only its presence flag and nested count when it
// comes into use, and one member when it is dropped.
struct Entry {
  uint8_t present;
  uint32_t value;
  int32_t nested;
  void ResetOnGrow() { present = 0, nested = 0; }
  void ResetOnShrink() { present = 0; }
};

TEST(SetCount, MemberResets) {
  Counted<Entry, 7> a{};
  for (auto& e : a.item) e = {1, 5, 3};
  EXPECT_EQ(SetCount7x48(a, 2), 0);
  EXPECT_EQ(a.item[0].present, 0);
  EXPECT_EQ(a.item[0].value, 5u);  // not a member the setter resets
  EXPECT_EQ(a.item[1].nested, 0);
  EXPECT_EQ(a.item[2].present, 1);
  a.item[1].present = 1;
  EXPECT_EQ(SetCount7x48(a, 1), 0);
  EXPECT_EQ(a.item[1].present, 0);  // dropped element
  EXPECT_EQ(a.item[0].present, 0);
  EXPECT_EQ(SetCount7x48(a, 8), kDecodeTooMany);
  EXPECT_EQ(a.count, 1);

  // A setter without a grow reset leaves new elements as they are.
  Counted<Entry, 20> b{};
  b.item[0] = {1, 2, 3};
  EXPECT_EQ(SetCount20x28(b, 1), 0);
  EXPECT_EQ(b.item[0].present, 1);
  EXPECT_EQ(b.item[0].nested, 3);
}

TEST(SetCount, Capacities) {
  static_assert(decltype(SetCount160x4)::kCapacity == 160);
  static_assert(decltype(SetCount20x176)::kCapacity == 20);
  static_assert(decltype(SetCount2x2)::kCapacity == 2);
  static_assert(decltype(SetCount15x388)::kCapacity == 15);
  static_assert(decltype(SetCount4x276)::kShrink == ShrinkReset::kMembers);
  Counted<uint8_t, 2> two{};
  EXPECT_EQ(SetCount2x2(two, 2), 0);
  EXPECT_EQ(SetCount2x2(two, 3), kDecodeTooMany);
}

}  // namespace
}  // namespace nas
