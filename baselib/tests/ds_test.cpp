// Lists, stacks, the memory stack, sorting and binary search.
#include "baselib/ds.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Checks the list, stack, search and sort helpers, which work on untyped memory. Lists and stacks
// find their links at the start of a node, as in SNode and DNode, or at offsets passed by the
// caller, and payload fields are located by offsetof. Ownership differs by call: a node that was
// cut stays with the test, which frees it. The sort sees no array at all, only a context and index
// numbers that it passes to the Load, Swap and Compare callbacks.
struct SNode {
  SNode* next;
  int32_t value;
  char name[12];
};

struct DNode {
  DNode* next;
  DNode* prev;
  int32_t value;
};

// calloc leaves both links null and gives a block that free accepts, which the tests rely on for
// nodes they cut.
DNode* MakeD(int32_t v) {
  auto* n = static_cast<DNode*>(calloc(1, sizeof(DNode)));
  n->value = v;
  return n;
}

// Collects the values in link order; a null first gives an empty result. A ring ends where next
// leads back to first. The cap stops the walk after 101 values, so a wrongly closed chain fails
// the comparison instead of looping forever.
std::vector<int32_t> Walk(void* first, bool ring) {
  std::vector<int32_t> out;
  for (auto* p = static_cast<DNode*>(first); p; p = p->next) {
    out.push_back(p->value);
    if (ring && p->next == first) break;
    if (out.size() > 100) break;
  }
  return out;
}

TEST(Lists, SinglyLinkedInsertFindCut) {
  void* list = nullptr;
  SNode* a = static_cast<SNode*>(create_list(&list, nullptr, sizeof(SNode)));
  a->value = 1;
  strcpy(a->name, "Alpha");
  SNode* c = static_cast<SNode*>(create_list(&list, a, sizeof(SNode)));
  c->value = 3;
  strcpy(c->name, "gamma");
  // Inserted after a just like c before it, so it lands between them: a, c becomes a, b, c.
  SNode* b = static_cast<SNode*>(create_list(&list, a, sizeof(SNode)));
  b->value = 2;
  strcpy(b->name, "beta");
  EXPECT_EQ(count_list(list), 3);
  EXPECT_EQ(list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(find_prev(list, c), b);
  EXPECT_EQ(find_prev(list, a), nullptr);
  EXPECT_EQ(find_long(list, 3, offsetof(SNode, value)), c);
  EXPECT_EQ(find_long(list, 9, offsetof(SNode, value)), nullptr);
  EXPECT_EQ(find_list_str(list, "alpha", offsetof(SNode, name), 0), nullptr);
  EXPECT_EQ(find_list_str(list, "alpha", offsetof(SNode, name), STR_NOCASE), a);
  // The match is driven by a struct so that one pointer can carry text, field offset and flags to
  // a per-node callback; the node that matched comes back in found.
  str_match m{"beta", offsetof(SNode, name), 0, nullptr};
  EXPECT_EQ(comp_str_mbr(b, &m), 1);
  EXPECT_EQ(m.found, b);
  EXPECT_EQ(comp_str_mbr(a, &m), 0);
  // The predecessor is passed in, so a can be linked to c directly. b is only unlinked and must
  // still be freed.
  cut_list(&list, b, a);
  EXPECT_EQ(count_list(list), 2);
  free(b);
  remove_list(&list, a, nullptr);  // the head moves
  EXPECT_EQ(list, c);
  clear_list(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(Lists, FindStrInPackedList) {
  // The literal's own terminator adds an empty string after "c", which marks the end of the list.
  // The answers count strings, not bytes: "b" starts at byte 2 but is number 1.
  const char packed[] = "a\0b\0c\0";
  EXPECT_EQ(find_str(packed, "b", 0), 1);
  EXPECT_EQ(find_str(packed, "C", STR_NOCASE), 2);
  EXPECT_EQ(find_str(packed, "d", 0), -1);
}

// A ring of one links to itself in both directions, and cutting that node must leave a null list,
// not a pointer to the removed node.
TEST(Lists, CircularOfOne) {
  void* list = nullptr;
  DNode* n = MakeD(1);
  add_dlist(&list, nullptr, n, LIST_CIRCULAR);
  EXPECT_EQ(n->next, n);
  EXPECT_EQ(n->prev, n);
  EXPECT_EQ(count_circ(list), 1);
  cut_dlist(&list, n);
  EXPECT_EQ(list, nullptr);
  free(n);
}

TEST(Lists, CircularAppendAndPush) {
  void* list = nullptr;
  add_dlist(&list, nullptr, MakeD(1), LIST_CIRCULAR);
  // With no position given, a new node goes between the tail and the head. LIST_KEEP_HEAD decides
  // only whether the head pointer moves: kept, the node is the last one; moved, it is the first.
  add_dlist(&list, nullptr, MakeD(2), LIST_CIRCULAR | LIST_KEEP_HEAD);  // at the end
  add_dlist(&list, nullptr, MakeD(3), LIST_CIRCULAR | LIST_KEEP_HEAD);
  add_dlist(&list, nullptr, MakeD(0), LIST_CIRCULAR);  // at the front
  EXPECT_EQ(Walk(list, true), (std::vector<int32_t>{0, 1, 2, 3}));
  auto* first = static_cast<DNode*>(list);
  EXPECT_EQ(first->prev->value, 3);
  EXPECT_EQ(count_circ(list), 4);
  DNode* two = static_cast<DNode*>(circ_find_long(list, 2, offsetof(DNode, value)));
  ASSERT_NE(two, nullptr);
  // A ring has no null link to stop at, so a failed search must end after one lap.
  EXPECT_EQ(circ_find_long(list, 7, offsetof(DNode, value)), nullptr);
  remove_dlist(&list, two);
  remove_dlist(&list, list);  // the head goes: the next one leads
  EXPECT_EQ(Walk(list, true), (std::vector<int32_t>{1, 3}));
  clear_circ(&list);
  EXPECT_EQ(list, nullptr);
}

// The order builds up as 2, then 2 4, then 2 3 4, then 1 2 3 4, covering an insert after the tail,
// one before a given node and one at the head.
TEST(Lists, StraightDoublyLinkedInsertBeforeAndAfter) {
  void* list = nullptr;
  DNode* b = MakeD(2);
  add_dlist(&list, nullptr, b, 0);
  DNode* d = MakeD(4);
  add_dlist(&list, b, d, 0);  // after
  DNode* c = MakeD(3);
  add_dlist(&list, d, c, LIST_BEFORE);
  DNode* a = MakeD(1);
  add_dlist(&list, nullptr, a, LIST_KEEP_HEAD);  // a straight list: still the new head
  EXPECT_EQ(Walk(list, false), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(d->prev, c);
  EXPECT_EQ(a->prev, nullptr);
  cut_dlist(&list, d);
  EXPECT_EQ(c->next, nullptr);
  free(d);
  while (list) remove_dlist(&list, list);
}

// The link is not the first member here, so each call gets its offset; -1 says that there is no
// backward link. The nodes are local variables, so nothing here may free them.
TEST(Lists, OffsetLinks) {
  struct ONode {
    int32_t value;
    ONode* next;
  };
  const int32_t off = offsetof(ONode, next);
  void* list = nullptr;
  ONode n[3] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
  add_list_ext(&list, nullptr, &n[0], off, -1, 0);
  add_list_ext(&list, &n[0], &n[2], off, -1, 0);
  add_list_ext(&list, &n[2], &n[1], off, -1, LIST_BEFORE);
  EXPECT_EQ(n[0].next, &n[1]);
  EXPECT_EQ(n[1].next, &n[2]);
  // No predecessor is given, so it has to be found from the head for n[0] to be relinked to n[2].
  cut_list_ext(&list, &n[1], nullptr, off, -1);
  EXPECT_EQ(n[0].next, &n[2]);
  cut_list_ext(&list, &n[0], nullptr, off, -1);
  EXPECT_EQ(list, &n[2]);
}

TEST(Stacks, NodeStackAndMemoryStack) {
  void* stack = nullptr;
  // Each push becomes the new head, so the values come off as 2, 1, 0.
  for (int i = 0; i < 3; ++i) static_cast<SNode*>(push_stack(&stack, sizeof(SNode)))->value = i;
  EXPECT_EQ(static_cast<SNode*>(stack)->value, 2);
  pop_stack(&stack);
  EXPECT_EQ(static_cast<SNode*>(stack)->value, 1);
  clear_list(&stack);

  char area[32];
  // A negative cap marks memory that the block doesn't own: 32 bytes are usable, but they are a
  // local array and must never be freed or reallocated.
  mem_block block{area, -static_cast<intptr_t>(sizeof area)};
  char* top = area;
  char* f1 = static_cast<char*>(mpush(&block, &top, 10, 0x0102));  // 16-byte frame
  ASSERT_NE(f1, nullptr);
  memset(f1, 'a', 10);
  EXPECT_EQ(top - static_cast<char*>(block.ptr), 16);
  // 16 bytes are in use and 20 more can't fit into 32, so the block moves. block.ptr and top then
  // refer to the new memory, f1 is stale, and the first frame's bytes must have been copied along.
  char* f2 = static_cast<char*>(mpush(&block, &top, 20, 0x0102));  // grows onto the heap
  ASSERT_NE(f2, nullptr);
  EXPECT_GT(block.cap, 0);
  EXPECT_EQ(static_cast<char*>(block.ptr)[0], 'a');
  memset(f2, 'b', 20);
  // Growing the top frame may move the block again, so only the returned pointer is valid
  // afterwards. The frame keeps its offset of 16 and its old contents.
  char* f3 = static_cast<char*>(mresizestk(&block, &top, 40, 0x0102));
  EXPECT_EQ(f3 - static_cast<char*>(block.ptr), 16);
  EXPECT_EQ(f3[19], 'b');
  // Popping returns the start of the frame removed, which is the new top: first 16, then the base
  // of the block.
  top = mpop(top);
  EXPECT_EQ(top - static_cast<char*>(block.ptr), 16);
  top = mpop(top);
  EXPECT_EQ(top, block.ptr);
  EXPECT_EQ(expand_mem(&block, 8), 0);
  // A size of 0 gives up the heap memory: cap returns to 0 and the test frees nothing itself.
  EXPECT_EQ(expand_mem(&block, 0), 1);
  EXPECT_EQ(block.cap, 0);
}

TEST(Search, BinsearchAndAlign) {
  const int32_t a[] = {10, 20, 30, 40, 50};
  // The element comes first and the key second. Subtracting can't overflow with values from 1 to
  // 99.
  auto cmp = [](const void* e, const void* k) -> int32_t {
    return *static_cast<const int32_t*>(e) - *static_cast<const int32_t*>(k);
  };
  int32_t idx = -1;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t key = a[i];
    EXPECT_EQ(binsearch(a, 5, 4, &key, cmp, &idx), &a[i]);
    EXPECT_EQ(idx, i);
  }
  const int32_t low = 1, mid = 25, high = 99;
  EXPECT_EQ(binsearch(a, 5, 4, &low, cmp, &idx), nullptr);
  // After a miss idx still holds a position, at the near end for keys outside the range: 0 for 1
  // and 4 for 99. For 25, between two elements, only the null result is checked.
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(binsearch(a, 5, 4, &mid, cmp, &idx), nullptr);
  EXPECT_EQ(binsearch(a, 5, 4, &high, cmp, &idx), nullptr);
  EXPECT_EQ(idx, 4);
  EXPECT_EQ(binsearch(a, 0, 4, &mid, cmp, &idx), nullptr);
  EXPECT_EQ(align_size(13, 0), 16);
  EXPECT_EQ(align_size(16, 0), 16);
  // The second argument sets the step: 13 goes up to 24, the next multiple of 12.
  EXPECT_EQ(align_size(13, 12), 24);
}

struct SortCtx {
  std::vector<int32_t> keys;
  int64_t swaps = 0;
};

// Copies the key out instead of pointing into the vector, so a pivot kept in its slot survives
// swaps that move the element it came from.
void* Load(void* ctx, int32_t i, void* slot) {
  *static_cast<int32_t*>(slot) = static_cast<SortCtx*>(ctx)->keys[static_cast<size_t>(i)];
  return slot;
}
void Swap(void* ctx, int32_t i, int32_t j) {
  auto* c = static_cast<SortCtx*>(ctx);
  std::swap(c->keys[static_cast<size_t>(i)], c->keys[static_cast<size_t>(j)]);
  ++c->swaps;
}
// Compares instead of subtracting, so keys far apart can't overflow into the wrong sign.
int32_t Compare(void* e, void* p) {
  const int32_t a = *static_cast<int32_t*>(e), b = *static_cast<int32_t*>(p);
  return a < b ? -1 : a > b ? 1 : 0;
}

TEST(Quicksort, AdversarialInputsOfOneHundredThousand) {
  const int32_t n = 100000;
  struct Shape {
    const char* name;
    int32_t (*key)(int32_t i, int32_t n);
  };
  // Orders and repetitions that push a naive pivot choice towards quadratic work. The lambdas
  // capture nothing and so convert to plain function pointers.
  const Shape shapes[] = {
      {"sorted", [](int32_t i, int32_t) { return i; }},
      {"reversed", [](int32_t i, int32_t n) { return n - i; }},
      {"equal", [](int32_t, int32_t) { return 7; }},
      {"organ pipe", [](int32_t i, int32_t n) { return i < n / 2 ? i : n - i; }},
      {"sawtooth", [](int32_t i, int32_t) { return i % 17; }},
      {"random", [](int32_t i, int32_t) { return static_cast<int32_t>((i * 2654435761u) >> 8); }},
  };
  for (const auto& s : shapes) {
    SortCtx ctx;
    ctx.keys.resize(n);
    for (int32_t i = 0; i < n; ++i) ctx.keys[static_cast<size_t>(i)] = s.key(i, n);
    auto want = ctx.keys;
    std::sort(want.begin(), want.end());
    int32_t pivot = 0, work = 0;
    // Both bounds are inclusive, hence n - 1. pivot and work are the slots that Load fills.
    ASSERT_EQ(quicksort(&ctx, 0, n - 1, &pivot, &work, Load, Swap, Compare), 0) << s.name;
    EXPECT_EQ(ctx.keys, want) << s.name;
    // The limit is 6 million swaps. About n log n would be 1.7 million, while quadratic behaviour
    // would run into billions.
    EXPECT_LT(ctx.swaps, int64_t{n} * 60) << s.name;
  }
}

TEST(Quicksort, SmallRangesAndSubranges) {
  for (int32_t n = 0; n <= 9; ++n) {
    std::vector<int32_t> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), 0);
    do {
      // Sentinels stand on both sides of the sorted range. -5 is smaller than every key, so a sort
      // that reaches one place too far would pull it in. For n = 0 the range 1 to 0 is empty and
      // nothing may move.
      SortCtx ctx{{-1}};
      ctx.keys.insert(ctx.keys.end(), perm.begin(), perm.end());
      ctx.keys.push_back(-5);
      int32_t pivot = 0, work = 0;
      ASSERT_EQ(quicksort(&ctx, 1, n, &pivot, &work, Load, Swap, Compare), 0);
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(ctx.keys[static_cast<size_t>(i + 1)], i);
      ASSERT_EQ(ctx.keys.front(), -1);
      ASSERT_EQ(ctx.keys.back(), -5);
    } while (n <= 6 && std::next_permutation(perm.begin(), perm.end()));
  }
  // A missing Load must be refused before any callback runs, as Swap would dereference the null
  // context.
  EXPECT_EQ(quicksort(nullptr, 0, 5, nullptr, nullptr, nullptr, Swap, Compare), -7);
}

}  // namespace
