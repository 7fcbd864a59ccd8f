#pragma once

// The text token reader and keyword scripts.
//
// The reader works on any source able to lend its bytes in place: a buffered
// descriptor or a string in memory. It never copies input except into the
// caller's token buffer, and every token it stores is NUL-terminated inside
// the buffer, also when it answers -4.
//
// Results: 1 the token ended at a delimiter (the state's delimiter holds it);
// 0 the input ended; 2 the token was interrupted by a comment; -1 the source
// failed; -4 the token did not fit (the delimiter holds the character that did
// not fit, which is consumed); -7 the input ended inside a compared text;
// -100 an unexpected character; -2049 an unclosed block comment, or a
// block-comment closer outside a comment; -2051 the event function stopped
// the scan; -2052 an unclosed quoted string, or a line end inside one.

#include <stdint.h>

#include "baselib/io.h"
#include "platform/export.h"

// lock(user, available, wanted, flags) answers a pointer to at least `wanted`
// unread bytes and their count through `available`, or null at the end of the
// input (or when fewer than `wanted` bytes remain, or on failure).
// unlock(user, end) consumes the bytes before `end`; 0, or negative on failure.
typedef void* (*text_lock_fn)(void* user, int32_t* available, int32_t wanted, int32_t flags);
typedef int32_t (*text_unlock_fn)(void* user, void* end);

struct text_source {
  void* user;
  text_lock_fn lock;
  text_unlock_fn unlock;
};

// A string in memory as a text source.
struct mem_text {
  int32_t length;
  int32_t position;
  const char* text;
};

struct text_state;
// Called as (source, state, event, pointer to the character or comment text).
// For event 0 the function may change the character; 2 drops it. -2051 from
// any event stops the scan.
typedef int32_t (*text_event_fn)(text_source* src, text_state* st, int32_t event, char* at);

struct text_state {
  int32_t line;
  int32_t column;
  int32_t line_comment_len;
  int32_t block_start_len;
  int32_t block_end_len;
  const char* line_comment;
  const char* block_start;
  const char* block_end;
  text_event_fn event;
  intptr_t reserved;
  int32_t event_mask;
  unsigned char delimiter;
  unsigned char delimiter_reserved[3];
  int32_t comment_line;
  int32_t prev_line_len;
  int32_t token_len;
};

enum : int32_t {
  // Scanner flags.
  TX_NOT_IN_SET = 0x0001,     // stop at the first character not in the set, unread
  TX_DROP_OVERFLOW = 0x0002,  // a full buffer drops characters instead of -4
  TX_NO_SET = 0x0004,         // do not test characters against the set
  TX_NO_COMMENTS = 0x0008,
  TX_KEEP_TRAILING = 0x0040,  // keep the token's trailing blanks
  TX_RAW_LINE_ENDS = 0x0100,  // else CR, LF and their pairs arrive as one '\n'
  TX_DOUBLE_BYTE = 0x4000,    // a byte with the high bit set takes the next byte with it
  // read_text flags.
  TX_NO_SKIP = 0x0010,
  TX_SKIP_OUTSIDE_SET = 0x0020,  // skip only the blanks that are not in the set
  TX_NO_RETRY = 0x0080,          // an empty token cut by a comment is answered (2)
  TX_LOOK_AHEAD = 0x0200,        // a blank followed by a set character ends at that character
  // Quoted-string flags (besides 0x0002, 0x0020 and 0x0100).
  TX_KEEP_ESCAPES = 0x0001,   // backslash pairs are stored as written
  TX_KEEP_CONTINUE = 0x0004,  // a backslash before a line end is kept with it
  TX_ALLOW_LINE_END = 0x0010,
  TX_CUT_TRAILING = 0x0040,  // a quoted string loses its trailing blanks
  TX_STRING_COMMENTS = 0x8000,
};

// Event numbers and the mask bits that enable them.
enum : int32_t {
  TX_EV_CHAR = 0,                 // mask 0x01
  TX_EV_DELIM = 1,                // mask 0x02
  TX_EV_LINE_COMMENT_START = 2,   // mask 0x10
  TX_EV_LINE_COMMENT_END = 3,     // mask 0x10
  TX_EV_LINE_COMMENT_CHAR = 4,    // mask 0x04
  TX_EV_BLOCK_COMMENT_START = 5,  // mask 0x20
  TX_EV_BLOCK_COMMENT_END = 6,    // mask 0x20
  TX_EV_BLOCK_COMMENT_CHAR = 7,   // mask 0x08
};

// Makes the descriptor a text source (buffered on first use) and fills the
// state's defaults. 0, or -1 for a missing argument.
TOVAN_EXPORT int32_t iout_init_text_io(iodesc* d, text_source* src, text_state* st);
TOVAN_EXPORT text_source* init_miobuf(text_source* src, mem_text* m, const char* text,
                                      int32_t length);
// flags 0x10: always null.
TOVAN_EXPORT void* lock_mem(mem_text* m, int32_t* available, int32_t wanted, int32_t flags);
// Null when `end` lies outside the string (nothing changes).
TOVAN_EXPORT mem_text* unlock_mem(mem_text* m, void* end);

// `set` null: blanks. `buf` null: the token is read and dropped. A null state
// means a default state without comments.
TOVAN_EXPORT int32_t read_text(text_source* src, const char* set, char* buf, int32_t size,
                               int32_t flags, text_state* st);
TOVAN_EXPORT int32_t observe_text(text_source* src, const char* set, text_state* st);
TOVAN_EXPORT int32_t sleep_text(text_source* src, const char* set, text_state* st);
TOVAN_EXPORT int32_t skip_line(text_source* src, int32_t count, text_state* st);
TOVAN_EXPORT int32_t skip_stream(text_source* src, int32_t count);
TOVAN_EXPORT int32_t wait_text(text_source* src, const char* expected, text_state* st);
TOVAN_EXPORT int32_t probe_string(text_source* src, const char* text, int32_t length,
                                  int32_t delim_read, text_state* st);
TOVAN_EXPORT int32_t read_text_string(text_source* src, char* buf, int32_t size, int32_t open,
                                      int32_t close, int32_t delim_read, int32_t flags,
                                      text_state* st);
TOVAN_EXPORT int32_t read_text_string_ext(text_source* src, char* buf, int32_t size,
                                          const char* closing, int32_t closing_len, int32_t flags,
                                          text_state* st);

// ---- Keyword scripts -------------------------------------------------------

struct tscript_cmd;
// Called as (the matched table entry, source, state, value, value buffer size,
// output text or null, output size, user data); the value's length is the
// state's token length.
typedef int32_t (*tscript_handler)(const tscript_cmd* cmd, text_source* src, text_state* st,
                                   char* value, int32_t size, char* out, int32_t out_size,
                                   void* user);
struct tscript_cmd {
  const char* name;
  tscript_handler handler;
};

// keep non-null: backslashes stay as written.
TOVAN_EXPORT int32_t tscript_rdstr(text_source* src, char* buf, int32_t size, int32_t delim_read,
                                   text_state* st, void* keep);
// Reads one statement name = "value" and calls the handler of `name` (the
// table is sorted by name without case). 0 at the end of the input; -1 for an
// unknown name or an unreadable statement; -4 when the output text would not
// fit (it stays as it was); else the handler's result.
TOVAN_EXPORT int32_t tscript_exec_cmd(text_source* src, text_state* st, const tscript_cmd* table,
                                      int32_t count, char* name, int32_t name_size, char* out,
                                      int32_t out_size, void* user);
