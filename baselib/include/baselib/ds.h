#pragma once

// Intrusive lists, stacks, the callback quicksort, binary search, balanced
// trees and the process-wide symbol table.
//
// A list node is any heap block whose first word (or a word at a stated byte
// offset) is the next link; doubly linked nodes hold the previous link in the
// second word. Nodes are freed with free().

#include <stdint.h>

#include "platform/export.h"

// ---- Lists ---------------------------------------------------------------

enum : int32_t {
  LIST_CLEAR = 0x1,      // create_dlist: zero the new node
  LIST_CIRCULAR = 0x2,   // a list of one links to itself
  LIST_BEFORE = 0x4,     // insert before the reference node
  LIST_KEEP_HEAD = 0x8,  // inserting before the first node does not make it the head
};

enum : int32_t { STR_INDIRECT = 0x1000, STR_NOCASE = 0x2000 };

TOVAN_EXPORT void* create_list(void** list, void* after, int32_t size);
TOVAN_EXPORT void add_list(void** list, void* after, void* node);
// prev_off < 0 means singly linked.
TOVAN_EXPORT void add_list_ext(void** list, void* ref, void* node, int32_t next_off,
                               int32_t prev_off, int32_t flags);
TOVAN_EXPORT void cut_list(void** list, void* node, void* pred);
TOVAN_EXPORT void cut_list_ext(void** list, void* node, void* pred, int32_t next_off,
                               int32_t prev_off);
TOVAN_EXPORT void remove_list(void** list, void* node, void* pred);
TOVAN_EXPORT void clear_list(void** list);
TOVAN_EXPORT int32_t count_list(void* first);
TOVAN_EXPORT void* find_prev(void* first, void* node);
TOVAN_EXPORT void* find_long(void* first, int32_t value, int32_t offset);
TOVAN_EXPORT void* find_list_str(void* first, const char* text, int32_t offset, int32_t flags);

struct str_match {
  const char* text;
  int32_t offset;
  int32_t flags;
  void* found;
};
TOVAN_EXPORT int32_t comp_str_mbr(void* node, str_match* match);
// `list` holds strings one after the other, ended by an empty string.
TOVAN_EXPORT int32_t find_str(const char* list, const char* text, int32_t flags);

TOVAN_EXPORT void* create_dlist(void** list, void* ref, int32_t size, int32_t flags);
TOVAN_EXPORT void add_dlist(void** list, void* ref, void* node, int32_t flags);
TOVAN_EXPORT void cut_dlist(void** list, void* node);
TOVAN_EXPORT void remove_dlist(void** list, void* node);
TOVAN_EXPORT int32_t count_circ(void* first);
TOVAN_EXPORT void clear_circ(void** list);
TOVAN_EXPORT void* circ_find_long(void* first, int32_t value, int32_t offset);

TOVAN_EXPORT void* push_stack(void** stack, int32_t size);
TOVAN_EXPORT void pop_stack(void** stack);

// ---- Growable blocks and the memory stack ---------------------------------

// A capacity of 0 or below means the block is not owned (|cap| bytes of a
// caller's area); growing moves it to the heap.
struct mem_block {
  void* ptr;
  intptr_t cap;
};

TOVAN_EXPORT int32_t expand_mem(mem_block* block, intptr_t size);
// growth: multiply by the low byte, divide by the high byte (when not 0).
TOVAN_EXPORT void* mpush(mem_block* block, char** top, int32_t size, int32_t growth);
TOVAN_EXPORT char* mpop(char* top);
TOVAN_EXPORT void* mresizestk(mem_block* block, char** top, int32_t size, int32_t growth);

// ---- Sorting and searching -------------------------------------------------

typedef void* (*qs_load_fn)(void* ctx, int32_t index, void* slot);
typedef void (*qs_swap_fn)(void* ctx, int32_t i, int32_t j);
// Answers <= 0 when `elem` belongs before or with `pivot` (negative, 0,
// positive like strcmp). Both are handles that load returned.
typedef int32_t (*qs_cmp_fn)(void* elem, void* pivot);

// Sorts [first, last] in place. Runs in O(n log n) whatever the input order.
// 0, or -7 for a bad range or missing callbacks.
TOVAN_EXPORT int32_t quicksort(void* ctx, int32_t first, int32_t last, void* pivot_slot,
                               void* work_slot, qs_load_fn load, qs_swap_fn swap, qs_cmp_fn cmp);

// compare(element, key): negative when the element sorts before the key.
typedef int32_t (*bs_cmp_fn)(const void* elem, const void* key);
TOVAN_EXPORT void* binsearch(const void* array, int32_t count, int32_t size, const void* key,
                             bs_cmp_fn cmp, int32_t* index);
TOVAN_EXPORT int32_t align_size(int32_t size, int32_t align);

// ---- Trees -----------------------------------------------------------------

// Node header; the caller's data follows.
struct bt_node {
  bt_node* left;
  bt_node* right;
  intptr_t balance;  // height(left) - height(right)
};

enum : int32_t { BT_ZERO = 0x01, BT_BALANCED = 0x10 };

// compare(node, key): 0 when the node holds the key, negative when the node
// sorts before the key.
typedef int32_t (*bt_cmp_fn)(const bt_node* node, const void* key);
typedef int32_t (*bt_walk_fn)(bt_node* node, void* user);

TOVAN_EXPORT bt_node* bt_search(bt_node* root, const void* key, bt_cmp_fn cmp);
TOVAN_EXPORT int32_t bt_create_ext(bt_node** out, bt_node** root, const void* key, bt_cmp_fn cmp,
                                   int32_t size, int32_t flags);
TOVAN_EXPORT int32_t bt_add_ext(bt_node** root, bt_node* node, const void* key, bt_cmp_fn cmp,
                                int32_t flags);
TOVAN_EXPORT int32_t bt_cut_ext(bt_node** out, bt_node** root, const void* key, bt_cmp_fn cmp,
                                int32_t flags);
TOVAN_EXPORT int32_t bt_remove_ext(bt_node** root, const void* key, bt_cmp_fn cmp, int32_t flags);
// order 0: node first, 1: between the subtrees (ascending), 2: after both (the
// function may free the node). `path` may be null.
TOVAN_EXPORT int32_t bt_traverse(bt_node* root, bt_walk_fn fn, void* user, int32_t order,
                                 mem_block* path);
TOVAN_EXPORT int32_t bt_clear(bt_node** root, mem_block* path);

// ---- Library lock and symbol table -------------------------------------------

TOVAN_EXPORT void lock_resource(void);
TOVAN_EXPORT void unlock_resource(void);

TOVAN_EXPORT int32_t createsym(const char* name, const char* value);
TOVAN_EXPORT int32_t findsym(const char* name);
// With a buffer, the value is copied when it fits in `size` bytes (else null);
// without one a new block is returned.
TOVAN_EXPORT char* getsym(const char* name, char* buf, int32_t size);
TOVAN_EXPORT const char* getlocksym(const char* name);
TOVAN_EXPORT void removesym(const char* name);
// Replaces every $(NAME); null for an undefined name, a malformed reference or
// a definition that refers back to itself.
TOVAN_EXPORT char* resolvesym(const char* text);
TOVAN_EXPORT void clearsym(void);
