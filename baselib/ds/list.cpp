// Intrusive lists, stacks and growable blocks.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "baselib/ds.h"

namespace {

// Keeps list links inside the caller's nodes: a node and a byte offset give a writable reference
// to the pointer stored there, and insertion, removal and search build on that. Simple lists have
// the next link first; the dlist calls put the previous link right behind it and go through the
// offset-taking functions, which also handle rings. Create calls allocate and remove calls free,
// while add and cut calls only relink. The plain searches and counts end at a null link, so rings
// need the circ variants. The block functions at the end grow a buffer and run a stack of sized
// frames in it.
void*& Link(void* node, int32_t off) {
  return *reinterpret_cast<void**>(static_cast<char*>(node) + off);
}

constexpr int32_t kNext = 0;
constexpr int32_t kPrev = static_cast<int32_t>(sizeof(void*));

// The predecessor of `node` along next links, walking at most once around a ring.
void* FindPred(void* first, void* node, int32_t next_off) {
  void* p = first;
  while (p) {
    void* n = Link(p, next_off);
    // Tested before the ring's end, so asking for the first node of a ring gives its last node.
    if (n == node) return p;
    if (n == first) return nullptr;
    p = n;
  }
  return nullptr;
}

// With STR_INDIRECT the node holds a pointer to the text at offset, otherwise the characters
// themselves. A null string matches only a null text.
bool StrAt(void* node, int32_t offset, int32_t flags, const char* text) {
  const char* s = static_cast<char*>(node) + offset;
  if (flags & STR_INDIRECT) s = *reinterpret_cast<char* const*>(s);
  if (!s || !text) return s == text;
  return (flags & STR_NOCASE) ? strcasecmp(s, text) == 0 : strcmp(s, text) == 0;
}

}  // namespace

// size covers the whole node including its link; the bytes after the link are left uninitialised.
void* create_list(void** list, void* after, int32_t size) {
  if (!list || size < static_cast<int32_t>(sizeof(void*))) return nullptr;
  void* n = malloc(static_cast<size_t>(size));
  if (!n) return nullptr;
  add_list(list, after, n);
  return n;
}

void add_list(void** list, void* after, void* node) {
  if (!list || !node) return;
  // Without a node to follow, or with an empty list, the new node becomes the head.
  if (after && *list) {
    Link(node, kNext) = Link(after, kNext);
    Link(after, kNext) = node;
  } else {
    Link(node, kNext) = *list;
    *list = node;
  }
}

// A negative prev_off means singly linked. LIST_CIRCULAR is read only for the first node; later
// insertions keep the shape they find. A null ref inserts before the head whatever LIST_BEFORE
// says.
void add_list_ext(void** list, void* ref, void* node, int32_t next_off, int32_t prev_off,
                  int32_t flags) {
  if (!list || !node || next_off < 0) return;
  const bool doubly = prev_off >= 0;
  if (!*list) {
    void* self = (flags & LIST_CIRCULAR) ? node : nullptr;
    Link(node, next_off) = self;
    if (doubly) Link(node, prev_off) = self;
    *list = node;
    return;
  }
  if (ref && !(flags & LIST_BEFORE)) {
    void* next = Link(ref, next_off);
    Link(node, next_off) = next;
    if (doubly) {
      Link(node, prev_off) = ref;
      // In a ring of one, next is ref itself, so this makes node the predecessor of ref as well
      // and closes the ring of two.
      if (next) Link(next, prev_off) = node;
    }
    Link(ref, next_off) = node;
    return;
  }
  void* r = ref ? ref : *list;
  // Null for the head of a straight list; for the head of a ring it is the last node, whose next
  // link must be moved too.
  void* pred = doubly ? Link(r, prev_off) : FindPred(*list, r, next_off);
  Link(node, next_off) = r;
  if (doubly) {
    Link(node, prev_off) = pred;
    Link(r, prev_off) = node;
  }
  if (pred) Link(pred, next_off) = node;
  // Before the head of a ring with LIST_KEEP_HEAD the node lands at the end;
  // a straight list has no end to land on, so the node always becomes its head.
  if (r == *list && (!(flags & LIST_KEEP_HEAD) || !pred)) *list = node;
}

// pred is only a hint for singly linked lists and may be null. The links inside the cut node keep
// their old values.
void cut_list_ext(void** list, void* node, void* pred, int32_t next_off, int32_t prev_off) {
  if (!list || !*list || !node || next_off < 0) return;
  void* next = Link(node, next_off);
  if (next == node) {  // the only node of a ring
    if (*list == node) *list = nullptr;
    return;
  }
  if (prev_off >= 0) {
    void* p = Link(node, prev_off);
    // Cutting A from the ring A, B has p and next both B, which leaves B linked to itself.
    if (p) Link(p, next_off) = next;
    if (next) Link(next, prev_off) = p;
  } else {
    // A missing or stale hint costs a walk from the head.
    if (!pred || Link(pred, next_off) != node) pred = FindPred(*list, node, next_off);
    // The node is not in the list, so nothing is changed.
    if (!pred && *list != node) return;
    if (pred) Link(pred, next_off) = next;
  }
  if (*list == node) *list = next;
}

void cut_list(void** list, void* node, void* pred) {
  if (!list || !*list || !node) return;
  if (*list == node) {
    *list = Link(node, kNext);
    return;
  }
  if (!pred || Link(pred, kNext) != node) pred = FindPred(*list, node, kNext);
  if (pred) Link(pred, kNext) = Link(node, kNext);
}

// The node must come from malloc; it is freed even if cut_list did not find it in the list.
void remove_list(void** list, void* node, void* pred) {
  cut_list(list, node, pred);
  free(node);
}

void clear_list(void** list) {
  if (!list) return;
  void* p = *list;
  while (p) {
    // The link must be read before the node holding it is freed.
    void* n = Link(p, kNext);
    free(p);
    p = n;
  }
  *list = nullptr;
}

int32_t count_list(void* first) {
  int32_t n = 0;
  for (void* p = first; p; p = Link(p, kNext)) ++n;
  return n;
}

void* find_prev(void* first, void* node) {
  // Without this test FindPred would answer the last node when first heads a ring.
  if (!first || first == node) return nullptr;
  return FindPred(first, node, kNext);
}

void* find_long(void* first, int32_t value, int32_t offset) {
  for (void* p = first; p; p = Link(p, kNext)) {
    int32_t v;
    // Copied bytewise, so offset need not be aligned for an int32_t.
    memcpy(&v, static_cast<char*>(p) + offset, sizeof v);
    if (v == value) return p;
  }
  return nullptr;
}

void* find_list_str(void* first, const char* text, int32_t offset, int32_t flags) {
  for (void* p = first; p; p = Link(p, kNext))
    if (StrAt(p, offset, flags, text)) return p;
  return nullptr;
}

// match->found is written only on a match; otherwise it keeps its earlier value.
int32_t comp_str_mbr(void* node, str_match* match) {
  if (!node || !match || !StrAt(node, match->offset, match->flags, match->text)) return 0;
  match->found = node;
  return 1;
}

// list is a run of terminated strings ended by an empty one: in "a", "bc", "" the text "bc" has
// index 1. An empty text is never found, because the loop stops at the empty string.
int32_t find_str(const char* list, const char* text, int32_t flags) {
  if (!list || !text) return -1;
  int32_t i = 0;
  for (const char* s = list; *s; s += strlen(s) + 1, ++i) {
    if ((flags & STR_NOCASE) ? strcasecmp(s, text) == 0 : strcmp(s, text) == 0) return i;
  }
  return -1;
}

void* create_dlist(void** list, void* ref, int32_t size, int32_t flags) {
  if (!list || size < static_cast<int32_t>(2 * sizeof(void*))) return nullptr;
  void* n = (flags & LIST_CLEAR) ? calloc(1, static_cast<size_t>(size))
                                 : malloc(static_cast<size_t>(size));
  if (!n) return nullptr;
  add_dlist(list, ref, n, flags);
  return n;
}

void add_dlist(void** list, void* ref, void* node, int32_t flags) {
  add_list_ext(list, ref, node, kNext, kPrev, flags);
}

void cut_dlist(void** list, void* node) {
  cut_list_ext(list, node, nullptr, kNext, kPrev);
}

void remove_dlist(void** list, void* node) {
  cut_dlist(list, node);
  free(node);
}

int32_t count_circ(void* first) {
  int32_t n = 0;
  for (void* p = first; p; p = Link(p, kNext)) {
    ++n;
    if (Link(p, kNext) == first) break;
  }
  return n;
}

void clear_circ(void** list) {
  if (!list || !*list) return;
  void* first = *list;
  void* p = first;
  // The test comes last because p starts out equal to first.
  do {
    void* n = Link(p, kNext);
    free(p);
    p = n;
  } while (p && p != first);
  *list = nullptr;
}

void* circ_find_long(void* first, int32_t value, int32_t offset) {
  for (void* p = first; p;) {
    int32_t v;
    memcpy(&v, static_cast<char*>(p) + offset, sizeof v);
    if (v == value) return p;
    p = Link(p, kNext);
    if (p == first) break;
  }
  return nullptr;
}

void* push_stack(void** stack, int32_t size) {
  return create_list(stack, nullptr, size);
}

void pop_stack(void** stack) {
  if (!stack || !*stack) return;
  void* top = *stack;
  *stack = Link(top, kNext);
  free(top);
}

// A positive cap is heap memory owned by the block; a negative one is borrowed memory of -cap
// bytes, which is never freed here. Returns 1 when the block changed, 0 when it is large enough or
// the arguments are bad, and -3 when memory runs out, with the block as it was.
int32_t expand_mem(mem_block* block, intptr_t size) {
  if (!block || size < 0) return 0;
  if (size == 0) {
    if (block->cap > 0) free(block->ptr);
    if (block->cap > 0) block->ptr = nullptr;
    block->cap = 0;
    return 1;
  }
  if (size <= (block->cap > 0 ? block->cap : -block->cap)) return 0;
  if (block->cap > 0) {
    void* p = realloc(block->ptr, static_cast<size_t>(size));
    if (!p) return -3;
    block->ptr = p;
  } else {
    void* p = malloc(static_cast<size_t>(size));
    if (!p) return -3;
    // Growing out of borrowed memory copies it whole, and from then on the block owns its memory.
    if (block->ptr && block->cap < 0) memcpy(p, block->ptr, static_cast<size_t>(-block->cap));
    block->ptr = p;
  }
  block->cap = size;
  return 1;
}

// Growing can move the block, so pointers to earlier frames hold only until the next push. A null
// *top starts at the base.
void* mpush(mem_block* block, char** top, int32_t size, int32_t growth) {
  if (!block || !top || size < 0) return nullptr;
  // Room for the data and a four-byte size, rounded up to 8: size 10 takes a frame of 16.
  const intptr_t frame = (static_cast<intptr_t>(size) + 4 + 7) & ~intptr_t{7};
  char* base = static_cast<char*>(block->ptr);
  // Kept as an offset because the base may change below.
  const intptr_t used = *top && base ? *top - base : 0;
  const intptr_t have = block->cap > 0 ? block->cap : -block->cap;
  const intptr_t need = used + frame;
  if (!base || need > have) {
    // The low byte of growth multiplies and the next one divides: 0x0203 turns a need of 64 into
    // 96. The result is never less than the need.
    intptr_t len = need * std::max(growth & 0xFF, 1);
    if ((growth >> 8) & 0xFF) len /= (growth >> 8) & 0xFF;
    if (len < need) len = need;
    if (expand_mem(block, len) < 0) return nullptr;
    base = static_cast<char*>(block->ptr);
  }
  char* f = base + used;
  const int32_t fs = static_cast<int32_t>(frame);
  // The frame's size sits in its last four bytes, right below the new top, where mpop finds it.
  memcpy(f + frame - 4, &fs, 4);
  *top = f + frame;
  return f;
}

// Returns the top as it was before the last push. A top already at the base must not be popped, as
// no size lies below it.
char* mpop(char* top) {
  if (!top) return nullptr;
  int32_t fs;
  memcpy(&fs, top - 4, 4);
  return top - fs;
}

void* mresizestk(mem_block* block, char** top, int32_t size, int32_t growth) {
  if (!block || !top || !*top || size < 0) return nullptr;
  int32_t fs;
  memcpy(&fs, *top - 4, 4);
  // A frame of 16 holds up to 12 bytes, so such a resize stays in place.
  if (fs - 4 >= size) return *top - fs;
  *top = mpop(*top);
  // The new frame starts at the same offset as the popped one, and growing copies the old bytes,
  // so the data stays in front.
  return mpush(block, top, size, growth);
}
