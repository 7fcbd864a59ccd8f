#pragma once

// A small heap of variable-size records inside a file, with a first-fit free
// list, and doubly linked lists of records whose links are file positions.
//
// Layout from the free-list head cell on: the 8-byte head cell, then blocks up
// to the end of the file. A block is a 4-byte size tag, the payload and the
// same tag again; a used block's tag is its payload size, a free block's minus
// that. Blocks are named by the position of their payload. Free blocks and
// listed records start with {next, previous} 8-byte positions (0: none). Every
// tag and link is an element in the context's byte order.
//
// Every function answers -1 for a tag or link outside the heap, a tag that
// does not fit its block, or a free list that loops; it never seeks outside
// the file for it.

#include <stdint.h>

#include "baselib/io.h"
#include "platform/export.h"

// Called with the stream placed where the file is to end (e.g. set_eof_w32);
// nonzero on success.
typedef int32_t (*rio_truncate_fn)(iodesc* d);

struct rio_ctx {
  iodesc* d;
  rio_truncate_fn truncate;  // null: freed space at the end stays as a free block
  int64_t head;              // position of the free-list head cell
  int32_t granule;           // payloads are granule multiples less 16
  int32_t min_size;          // minimum payload asked for; a split leaves at least this
  int32_t order;             // IO_LE or IO_BE
};

// rio_create_dlist / rio_add_dlist flags (as for in-memory lists).
enum : int32_t { RIO_CIRCULAR = 0x2, RIO_BEFORE = 0x4, RIO_KEEP_HEAD = 0x8 };

// Writes an empty head cell (8 zero bytes) at the stream's position. 0 / -1.
TOVAN_EXPORT int32_t rio_init_free(rio_ctx* ctx);
TOVAN_EXPORT int32_t rio_seek(rio_ctx* ctx, const int64_t* pos);
// Allocates a block of at least `size` payload bytes (at least 16) and links
// it into the list. 0; -7 a size of 0 or below or one that overflows; -1 I/O
// or a damaged heap.
TOVAN_EXPORT int32_t rio_create_dlist(rio_ctx* ctx, int64_t* out, int64_t* head, const int64_t* ref,
                                      int32_t size, int32_t flags);
TOVAN_EXPORT int32_t rio_add_dlist(rio_ctx* ctx, int64_t* head, const int64_t* ref,
                                   const int64_t* rec, int32_t flags);
TOVAN_EXPORT int32_t rio_cut_dlist(rio_ctx* ctx, int64_t* head, const int64_t* rec);
// Cuts the record and frees its block (merged with free neighbours; at the
// end of the file the file is shortened). 0 / -1.
TOVAN_EXPORT int32_t rio_remove_dlist(rio_ctx* ctx, int64_t* head, const int64_t* rec);
