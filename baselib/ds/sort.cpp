// The callback quicksort and the array binary search.
#include <cstdint>

#include "baselib/ds.h"

namespace {

struct Sorter {
  void* ctx;
  void* pivotSlot;
  void* workSlot;
  qs_load_fn load;
  qs_swap_fn swap;
  qs_cmp_fn cmp;

  // a[i] <= a[j]: j goes into the pivot slot, i into the work slot.
  bool LessEq(int32_t i, int32_t j) {
    void* pj = load(ctx, j, pivotSlot);
    void* pi = load(ctx, i, workSlot);
    return cmp(pi, pj) <= 0;
  }

  // Puts the median of first, middle and last at `last`.
  void MedianToLast(int32_t first, int32_t last) {
    const int32_t mid = first + (last - first) / 2;
    if (!LessEq(first, mid)) swap(ctx, first, mid);
    if (!LessEq(mid, last)) {
      swap(ctx, mid, last);
      if (!LessEq(first, mid)) swap(ctx, first, mid);
    }
    // now a[first] <= a[mid] <= a[last]; the median belongs at last
    swap(ctx, mid, last);
  }

  int32_t Partition(int32_t first, int32_t last) {
    void* pivot = load(ctx, last, pivotSlot);
    int32_t j = first;
    for (int32_t i = first; i < last; ++i) {
      if (cmp(load(ctx, i, workSlot), pivot) <= 0) {
        if (i != j) swap(ctx, i, j);
        ++j;
      }
    }
    if (j != last) swap(ctx, j, last);
    return j;
  }

  void SiftDown(int32_t base, int32_t root, int32_t n) {
    for (;;) {
      int32_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && LessEq(base + child, base + child + 1)) ++child;
      if (LessEq(base + child, base + root)) return;
      swap(ctx, base + root, base + child);
      root = child;
    }
  }

  void HeapSort(int32_t first, int32_t last) {
    const int32_t n = last - first + 1;
    for (int32_t i = n / 2 - 1; i >= 0; --i) SiftDown(first, i, n);
    for (int32_t end = n - 1; end > 0; --end) {
      swap(ctx, first, first + end);
      SiftDown(first, 0, end);
    }
  }
};

int32_t Log2(int64_t n) {
  int32_t k = 0;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  return k;
}

}  // namespace

// Pending ranges are bounded by always continuing with the smaller part
// (log2 of the range length at most); a range that keeps partitioning badly
// (sorted, equal or organ-pipe keys) is finished by a heap sort.
int32_t quicksort(void* ctx, int32_t first, int32_t last, void* pivot_slot, void* work_slot,
                  qs_load_fn load, qs_swap_fn swap, qs_cmp_fn cmp) {
  if (!load || !swap || !cmp || first < 0) return -7;
  if (last <= first) return 0;
  Sorter s{ctx, pivot_slot, work_slot, load, swap, cmp};
  struct Range {
    int32_t first, last, depth;
  };
  Range pending[64];
  int32_t top = 0;
  Range cur{first, last, 2 * Log2(int64_t{last} - first + 1) + 2};
  for (;;) {
    while (cur.last - cur.first >= 1) {
      const int32_t n = cur.last - cur.first + 1;
      if (n <= 3) {
        if (n == 2) {
          if (!s.LessEq(cur.first, cur.last)) swap(ctx, cur.first, cur.last);
        } else {
          s.MedianToLast(cur.first, cur.last);  // median at last: fix the order fully below
          if (!s.LessEq(cur.first, cur.first + 1)) swap(ctx, cur.first, cur.first + 1);
          if (!s.LessEq(cur.first + 1, cur.last)) swap(ctx, cur.first + 1, cur.last);
          if (!s.LessEq(cur.first, cur.first + 1)) swap(ctx, cur.first, cur.first + 1);
        }
        break;
      }
      if (cur.depth <= 0) {
        s.HeapSort(cur.first, cur.last);
        break;
      }
      s.MedianToLast(cur.first, cur.last);
      const int32_t j = s.Partition(cur.first, cur.last);
      Range left{cur.first, j - 1, cur.depth - 1};
      Range right{j + 1, cur.last, cur.depth - 1};
      Range& small = (left.last - left.first) < (right.last - right.first) ? left : right;
      Range& large = &small == &left ? right : left;
      if (large.last > large.first) pending[top++] = large;
      cur = small;
    }
    if (top == 0) return 0;
    cur = pending[--top];
  }
}

void* binsearch(const void* array, int32_t count, int32_t size, const void* key, bs_cmp_fn cmp,
                int32_t* index) {
  if (count <= 0 || !array || !cmp || size <= 0) {
    if (index) *index = 0;
    return nullptr;
  }
  int32_t lo = 0, hi = count - 1, mid = 0;
  const auto* base = static_cast<const char*>(array);
  void* found = nullptr;
  while (hi >= lo) {
    mid = lo + (hi - lo) / 2;
    const char* e = base + int64_t{mid} * size;
    const int32_t c = cmp(e, key);
    if (c == 0) {
      found = const_cast<char*>(e);
      break;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      if (lo + hi < 2) break;
      hi = mid - 1;
    }
  }
  if (index) *index = mid;
  return found;
}

int32_t align_size(int32_t size, int32_t align) {
  if (align <= 0) align = 8;
  const int64_t r = (int64_t{size} + align - 1) / align * align;
  return static_cast<int32_t>(r);
}
