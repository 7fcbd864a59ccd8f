#pragma once

// Settings kept one value per file under a settings folder, and a walk over a
// folder tree.
//
// A value's file is folder + key + name, concatenated as given; in keys and
// names both '\' and '/' separate folders. Without a folder the settings folder
// is the value of UI_BASE_PATH (symbol table, then environment) + "/reg".
// Text values are written as text, binary ones big-endian.

#include <stdint.h>

#include "baselib/io.h"
#include "platform/export.h"

// The format argument of reg_write_double that asks for "%f".
#define REG_FORMAT_DEFAULT (reinterpret_cast<const char*>(-1))

// Opens the value's file through the runtime back end with a 512-byte buffer
// (reads IO_MODE_READ, writes 0x302), creating the folder chain first.
// 1 opened, 0 not: also when a pipe, a socket or a device stands in the value
// file's place (errno EINVAL), which is never waited on. The reads below then
// answer as for a missing value.
TOVAN_EXPORT int32_t open_reg(iodesc* d, const char* folder, const char* key, const char* name,
                              int32_t mode);
// Flushes and frees the buffer, then closes: 0, or negative on failure.
TOVAN_EXPORT int32_t close_reg(iodesc* d);

// The value, or the default when it cannot be opened or read.
TOVAN_EXPORT int32_t reg_read_int(const char* folder, const char* key, const char* name,
                                  int32_t def, int32_t binary);
TOVAN_EXPORT double reg_read_double(const char* folder, const char* key, const char* name,
                                    double def, int32_t binary);
// The file's first line into buf (read_text's result); without a file the
// default (null: empty) is copied when it fits and its length returned, else -1.
TOVAN_EXPORT int32_t reg_read_string(const char* folder, const char* key, const char* name,
                                     char* buf, const char* def, int32_t size);

// 1 written, 0 not (errno tells why). The value's file is replaced whole,
// through a link to the file it names: a write that fails keeps the value it
// had; a pipe or a device in its place is refused.
TOVAN_EXPORT int32_t reg_write_int(const char* folder, const char* key, const char* name,
                                   int32_t value, int32_t binary);
// format null: 8 bytes big-endian; else a printf format taking exactly one
// double (REG_FORMAT_DEFAULT: "%f"); any other format is refused (0).
TOVAN_EXPORT int32_t reg_write_double(const char* folder, const char* key, const char* name,
                                      double value, const char* format);
// The text and a line feed.
TOVAN_EXPORT int32_t reg_write_string(const char* folder, const char* key, const char* name,
                                      const char* text);

// ---- Folder walk -------------------------------------------------------------

enum : int32_t {
  TRACE_DESCEND = 0x1,  // walk into sub-folders
  TRACE_FOLDERS = 0x2,  // report folders: kind 2 on the way in, 4 on the way out
};

enum : int32_t { TRACE_ENTRY = 0, TRACE_ENTER = 2, TRACE_LEAVE = 4 };

struct trace_info {
  int32_t kind;
  const char* name;  // valid during the call
};

// Answers nonzero to end the walk with that answer.
typedef int32_t (*trace_fn)(const char* path, trace_info* info);

// Names starting with '.' are skipped; a link (also to a folder) is an entry
// and is never descended. 0, -1 not a folder, -3 out of memory, or the
// function's nonzero answer. A sub-folder that cannot be opened (no
// descriptor left, no permission) is passed over (with TRACE_FOLDERS, left
// right after it was entered), the rest is walked, and the answer is -1 with
// errno telling why, never 0.
TOVAN_EXPORT int32_t trace_dir(const char* folder, trace_fn fn, trace_info* info, int32_t flags);
