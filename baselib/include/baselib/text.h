#pragma once

// Tokenisers, growable strings, number text, bit regrouping, formatted
// printing into growing buffers and path helpers. Strings are NUL-terminated
// UTF-8; multi-byte characters are stepped over whole and never taken for
// delimiters.

#include <stdint.h>

#include "platform/export.h"

enum : int32_t {
  TKN_SKIP = 0x1,       // stop at the first character NOT in the set
  TKN_PEEK = 0x2,       // change nothing, answer the stopping place
  TKN_AT_END = 0x10,    // bkwtkn: the string argument points at the end
  TKN_NOCASE = 0x2000,  // comp_str
};

TOVAN_EXPORT char* tkn(char* s, const char* set, int32_t flags);
TOVAN_EXPORT int32_t tknidx(char* s, const char* set, int32_t flags);
TOVAN_EXPORT char* bkwtkn(char* s, int32_t count, const char* set, int32_t flags);
TOVAN_EXPORT int32_t bkwtknidx(char* s, int32_t count, const char* set, int32_t flags);
TOVAN_EXPORT int32_t cntchr(const char* text, const char* set);
TOVAN_EXPORT int32_t comp_str(const char* a, const char* b, int32_t flags);
TOVAN_EXPORT char* copy_str(char* dst, const char* src, int32_t size);
// capacity < 0 means "unlimited": the caller guarantees room for the result
// (strlen(s) + strlen(text) + 1 bytes). With `growth`, a string that does not
// fit is moved to a new heap block (the old one is freed).
TOVAN_EXPORT char* ins_str(char* s, const char* text, int32_t pos, int32_t capacity,
                           int32_t* growth);
TOVAN_EXPORT char* append_str(char* s, const char* text, int32_t capacity, int32_t* growth);
TOVAN_EXPORT char* union_str(char* dst, const char* a, const char* b, int32_t size);
TOVAN_EXPORT char* replace_char(char* s, const char* from, const char* to, int32_t count);
TOVAN_EXPORT char* reduce0(char* text, int32_t flags);

enum : int32_t { MC_DROP_PARTIAL = 0x100, MC_PAD = 0x200, MC_STOP_COUNT = 0x400, MC_LSB = 0x800 };
// Regroups count units of in_bits (one unit per source byte) into units of
// out_bits (one per destination byte). `count` points at two words when
// MC_STOP_COUNT is given. dst must hold ceil(count * in_bits / out_bits)
// units, rounded up to the padding multiple with MC_PAD. 0, 0x8000 + the
// invalid byte, or -7 for widths outside 1..8.
TOVAN_EXPORT int32_t memconv(unsigned char* dst, const unsigned char* src, int32_t* count,
                             const unsigned char* out_table, const unsigned char* in_table,
                             int32_t out_bits, int32_t in_bits, int32_t flags);

// *buf must be null or a block these functions returned: its capacity is
// derived from the position (128 below 128, else ((pos - 64) / 64 + 2) * 64).
TOVAN_EXPORT int32_t abprintf(char** buf, int32_t* pos, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
TOVAN_EXPORT int32_t bl_asprintf(char** buf, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// Paths. Functions that write a longer path over the caller's buffer assume
// it holds at least BASELIB_PATH_MAX bytes (or the input's length + 1 when
// that is more) and refuse a result that would not fit.
#define BASELIB_PATH_MAX 260

TOVAN_EXPORT const char* getdirsep(void);
TOVAN_EXPORT char* getfext(char* path);
TOVAN_EXPORT char* getfname(char* path);
TOVAN_EXPORT char* getpname(char* path);
TOVAN_EXPORT void splitpname(char** folder, char** name, char** ext, char* path);
// Null when the result would not fit (see BASELIB_PATH_MAX).
TOVAN_EXPORT char* replacefext(char* path, const char* ext);
TOVAN_EXPORT char* appenddirsep(char* path);
// buf holds len characters without a terminator and has room for len + 1.
TOVAN_EXPORT int32_t stordirsep(char* buf, int32_t len);
TOVAN_EXPORT char* get_compat_path(char* path);

enum : int32_t { PATH_NEW = 0x4 };
// A path is absolute when it starts with a letter, ':' and '\' or '/', or
// with '/'. Without PATH_NEW the result is written over `path` (null when it
// would not fit, see BASELIB_PATH_MAX); with it a new block is returned.
TOVAN_EXPORT char* abspath(const char* base, char* path, int32_t flags);
TOVAN_EXPORT char* relpath(const char* base, char* path, int32_t flags);
