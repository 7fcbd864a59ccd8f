#pragma once

// Two bounded histories of operations (list 0 and list 1: undo and redo) for a
// caller that knows how to replay an operation. Entries are nodes of circular
// doubly linked lists, newest at the head; what an entry means is the caller's.

#include <stdint.h>

#include "platform/export.h"

struct opl_entry {
  opl_entry* next;
  opl_entry* prev;
  int32_t flags;  // OPL_GROUP, OPL_TEXT
  void* data;
  // the caller's bytes follow
};

struct opl_history;
// op 0 replays *entry; op 1 tells that *entry is being discarded. For op 0 a
// negative answer is an error, bit 0 keeps the entry (else it is discarded),
// bit 1 lets a group's replay go on to the next entry.
typedef int32_t (*opl_replay_fn)(opl_history* h, int32_t op, opl_entry** entry);

struct opl_history {
  opl_entry* root[2];
  opl_replay_fn replay;
  void* param;
  int32_t state;
};

enum : int32_t {
  OPL_MARK0 = 0x100,     // the caller's mark of list 0
  OPL_MARK1 = 0x200,     // the caller's mark of list 1
  OPL_TEXT = 0x400,      // entry: the data is a text stored inside the entry
  OPL_REDOING = 0x4000,  // state: list 1 is being replayed
  OPL_GROUP = 0x8000,    // entry: starts a group; state: the next entry starts one
};

// The maximum entries opl_add keeps per list.
enum : int32_t { OPL_DEFAULT_LIMIT = 10 };

TOVAN_EXPORT opl_history* opl_create(int32_t ignored, opl_replay_fn replay, void* param);
// size counts the entry header (sizeof(opl_entry), else null) and the caller's
// bytes; a text is stored behind them and becomes the data.
TOVAN_EXPORT opl_entry* opl_add(opl_history* h, int32_t list, int32_t size, void* data,
                                const char* text);
// limit -1: no limit. The new entry itself is always kept.
TOVAN_EXPORT opl_entry* opl_add_limited(opl_history* h, int32_t list, int32_t size, void* data,
                                        const char* text, int32_t limit);
TOVAN_EXPORT int32_t opl_exec(opl_history* h, int32_t list);
TOVAN_EXPORT void opl_clear(opl_history* h, int32_t list);
TOVAN_EXPORT opl_entry* opl_get_root(opl_history* h, int32_t list);
TOVAN_EXPORT void* opl_get_param(opl_history* h);
TOVAN_EXPORT int32_t opl_set_state(opl_history* h, int32_t list, int32_t on);
// Discards both lists and frees the history.
TOVAN_EXPORT void opl_remove(opl_history* h);
