/*
 * Recovers entry k of a list stored as a binary tree in w: PowerOfTwoBounds finds the entry's
 * level, then RangeFrequency climbs to the root, folding in each parent through ModuloPlusOne.
 */
#include "nas/channel_list.h"

namespace nas {

int32_t ModuloPlusOne(int64_t a, int64_t b) {
  if (b <= 1) return 1;
  int64_t r = a % b;
  if (r < 0) r += b;
  return static_cast<int32_t>(r + 1);
}

int32_t PowerOfTwoBounds(int32_t k, int32_t* next) {
  int32_t p = 0;
  if (k >= 1) {
    p = 1;
    while (p <= k / 2) p *= 2;
  }
  if (next != nullptr) *next = p == 0 ? 1 : (p > INT32_MAX / 2 ? INT32_MAX : 2 * p);
  return p;
}

int32_t RangeFrequency(int32_t range, const int32_t* w, int32_t count, int32_t k) {
  if (w == nullptr || k < 1 || k > count) return 0;
  const int64_t r = range;
  int64_t n = w[k - 1];
  int64_t j = PowerOfTwoBounds(k);
  while (k > 1) {
    const int64_t modulus = 2 * r / j - 1;
    // Entries 4 and 6 have parent 2, and 5 and 7 have parent 3: k = 5, j = 4 gives 10 < 12, so 5 -
    // 2 = 3.
    if (2 * int64_t{k} < 3 * j) {  // left child
      k -= static_cast<int32_t>(j / 2);
      n = ModuloPlusOne(n + w[k - 1] - r / j - 1, modulus);
    } else {  // right child
      k -= static_cast<int32_t>(j);
      n = ModuloPlusOne(n + w[k - 1] - 1, modulus);
    }
    j /= 2;
  }
  return static_cast<int32_t>(n);
}

}  // namespace nas
