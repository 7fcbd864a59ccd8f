#pragma once

// Buffered and typed stream I/O, the file and window back ends, whole-file
// load and descriptor-to-descriptor transfer.
//
// Failures are negative integers: -1 I/O failure or bad state, -2 not found,
// -3 out of memory, -4 too long, -6 bad open mode, -7 nothing to do / refused,
// -8 already exists or already open. The 1/0 functions answer 1 on success.

#include <stdint.h>

#include "platform/export.h"

struct iodesc;
struct iobuf;

// Back-end functions. Read answers the bytes read (0 at the end of the data),
// write the bytes written; both -1 on failure. Seek takes the low word of a
// 64-bit offset and, through `high` when not null, its high word; it answers
// the new position's low word (the high word goes back through `high`), or -1
// with -1 stored through `high` on failure. whence: 0 start, 1 current, 2 end.
typedef int32_t (*io_read_fn)(iodesc* d, void* dst, int32_t n);
typedef int32_t (*io_write_fn)(iodesc* d, const void* src, int32_t n);
typedef int32_t (*io_seek_fn)(iodesc* d, int32_t off, int32_t* high, int32_t whence);

// The I/O descriptor. A null handle means "not open"; a null buffer means
// unbuffered transfers.
struct iodesc {
  io_read_fn read;
  io_write_fn write;
  io_seek_fn seek;
  void* handle;
  iobuf* buf;
};

// Buffer header; the data area follows the header in the same heap block.
struct iobuf {
  int32_t capacity;    // bytes in the data area
  int32_t fill;        // valid bytes (read mode)
  int32_t reserve;     // bytes kept at the front when a forward seek slides the window
  int32_t dirty;       // end of the bytes written and not flushed (write mode)
  int32_t position;    // offset inside the data area
  int32_t mode;        // -1 idle, 1 read, 2 write
  uint32_t origin_lo;  // stream position when the buffer was allocated
  int32_t origin_hi;
};
static_assert(sizeof(iobuf) == 32, "buffer header is eight 32-bit words");

// The data area of a buffer.
inline unsigned char* iobuf_data(iobuf* b) {
  return reinterpret_cast<unsigned char*>(b + 1);
}

// Element codes: width in bits 0-7, 0x100 keeps a written buffer in file
// order, byte order in bits 12-13 (1 little-endian, 2 big-endian).
enum : int32_t {
  IO_KEEP_SWAPPED = 0x100,
  IO_LE = 0x1000,
  IO_BE = 0x2000,
  IO_U8 = 0x1001,
  IO_U16LE = 0x1002,
  IO_U32LE = 0x1004,
  IO_U64LE = 0x1008,
  IO_U16BE = 0x2002,
  IO_U32BE = 0x2004,
  IO_U64BE = 0x2008,
};

// lock_iobuf flags.
enum : int32_t { IO_LOCK_READ = 1, IO_LOCK_WRITE = 2, IO_LOCK_NONE = 0x10 };

TOVAN_EXPORT iodesc* io_empty(iodesc* d);
TOVAN_EXPORT int32_t alloc_iobuf(iodesc* d, int32_t size);
TOVAN_EXPORT int32_t free_iobuf(iodesc* d);
TOVAN_EXPORT iobuf* reserved_iobuf(iodesc* d, int32_t n);
TOVAN_EXPORT void io_reset_buf(iodesc* d);
TOVAN_EXPORT int32_t io_flush_buf(iodesc* d);
TOVAN_EXPORT int32_t io_read(iodesc* d, void* dst, int32_t count, int32_t code);
// Swaps `src` in place for big-endian codes and swaps it back afterwards
// unless the code holds IO_KEEP_SWAPPED.
TOVAN_EXPORT int32_t io_write(iodesc* d, void* src, int32_t count, int32_t code);
// Answers the back end's new position, or 0 when the move stayed inside the
// buffer; a seek of 0 from the current position always answers the logical
// position (and, in write mode, a seek of 0 from the end the logical end).
TOVAN_EXPORT int32_t io_seek(iodesc* d, int32_t off, int32_t* high, int32_t whence);
TOVAN_EXPORT int32_t full_read(iodesc* d, void* dst, int32_t count, int32_t code);
TOVAN_EXPORT int32_t full_write(iodesc* d, void* src, int32_t count, int32_t code);
TOVAN_EXPORT void* lock_iobuf(iodesc* d, int32_t* avail, int32_t wanted, int32_t flags);
// Both answer -1 when `end` lies outside the data area (nothing changes).
TOVAN_EXPORT int32_t unlock_iobuf(iodesc* d, void* end);
TOVAN_EXPORT int32_t unlock_rewind_iobuf(iodesc* d, void* end, int32_t adjust);
TOVAN_EXPORT int32_t io_fill(iodesc* d, void* scratch, int32_t n, int32_t count, int32_t code);
TOVAN_EXPORT int32_t bskip(iodesc* d, int32_t n);

// Comparator of io_binsearch: reads at the stream position, stores the
// comparison (negative: the record sorts before the key) and answers the bytes
// it consumed (> 0), or 0 / a negative error that ends the search.
typedef int32_t (*io_cmp_fn)(iodesc* d, const void* key, void* data, int32_t* cmp);
TOVAN_EXPORT int32_t io_binsearch(iodesc* d, int32_t count, int32_t recsize, const void* key,
                                  io_cmp_fn cmp, void* data, int32_t* index);

// With a buffer, `size` is its capacity (at least 1); without one, `size` is
// extra room in the new block. Negative lengths are refused (null).
TOVAN_EXPORT char* read_bstr(iodesc* d, char* buf, int32_t size, int32_t code);
// Refuses (0, nothing written) a length the length element cannot hold.
TOVAN_EXPORT int32_t write_bstr(iodesc* d, const char* s, int32_t len, int32_t code);
TOVAN_EXPORT int32_t write_int(iodesc* d, int32_t value, int32_t code);
TOVAN_EXPORT int32_t restore(const void* buf, int32_t width);
TOVAN_EXPORT void reduce(int32_t* value, int32_t width);
TOVAN_EXPORT void do_invert(void* buf, int32_t len);
// count > 0: `table` is a sorted array of count names; count <= 0: a
// null-terminated list. Answers tag + 256, 64 at the end of a group, <= 0 on
// failure. The name (a new block, free it) goes through `name` when not null.
TOVAN_EXPORT int32_t read_tree(iodesc* d, const char* const* table, int32_t count, char** name);

// ---- Back ends ---------------------------------------------------------

enum : int32_t {
  IO_MODE_READ = 0x001,
  IO_MODE_WRITE = 0x002,
  IO_MODE_EXISTING_OK = 0x100,
  IO_MODE_TRUNCATE = 0x200,
  IO_MODE_MUST_EXIST = 0x400,
};

// Opening sets only the handle; the caller puts the matching functions in.
// A named pipe or a socket is refused at once (-7, errno EINVAL), never waited
// on; a folder is no file either (-1).
TOVAN_EXPORT int32_t open_file(iodesc* d, const char* path, int32_t mode);
TOVAN_EXPORT int32_t close_file(iodesc* d);
TOVAN_EXPORT int32_t read_file(iodesc* d, void* dst, int32_t n);
TOVAN_EXPORT int32_t write_file(iodesc* d, const void* src, int32_t n);
TOVAN_EXPORT int32_t seek_file(iodesc* d, int32_t off, int32_t* high, int32_t whence);
TOVAN_EXPORT int32_t open_file_w32(iodesc* d, const char* path, int32_t mode);
TOVAN_EXPORT int32_t close_file_w32(iodesc* d);
TOVAN_EXPORT int32_t read_file_w32(iodesc* d, void* dst, int32_t n);
TOVAN_EXPORT int32_t write_file_w32(iodesc* d, const void* src, int32_t n);
TOVAN_EXPORT int32_t seek_file_w32(iodesc* d, int32_t off, int32_t* high, int32_t whence);
TOVAN_EXPORT int32_t set_eof_w32(iodesc* d);

// A byte range of a container file seen as a whole file. The record is the
// handle of a window descriptor.
struct io_window {
  iodesc inner;     // the container file
  int64_t start;    // offset of the window in the container
  int64_t limit;    // writes are accepted up to this length
  int64_t length;   // length of the window's content; grows with writes
  int64_t current;  // offset inside the window; negative means unusable
};

TOVAN_EXPORT int32_t offset_start(io_window* w);
TOVAN_EXPORT int32_t offset_read(iodesc* d, void* dst, int32_t n);
TOVAN_EXPORT int32_t offset_write(iodesc* d, const void* src, int32_t n);
TOVAN_EXPORT int32_t offset_seek(iodesc* d, int32_t off, int32_t* high, int32_t whence);

// Resolver of paths that live inside a container. Called with op 1 and an
// io_resolve_request (answer nonzero to refuse), then with op 0 and a
// `const char**` through which it hands back the container's path.
struct io_resolve_request {
  const char* path;
  int32_t length;
  int64_t start;
};
typedef int32_t (*io_resolve_fn)(void* user, int32_t op, void* arg);
struct io_resolver {
  void* user;
  io_resolve_fn fn;
};

// Opens `path` with the Win32-style back end, or, when it does not exist and a
// resolver is given, as a window (record `w`, owned by the caller) inside the
// container the resolver names. Sets the descriptor's functions.
TOVAN_EXPORT int32_t open_resolved(iodesc* d, const char* path, int32_t mode,
                                   const io_resolver* resolver, io_window* w);
// Closes a descriptor opened by open_resolved (the container for a window).
TOVAN_EXPORT int32_t close_resolved(iodesc* d);
// Locks the file behind a descriptor opened by open_resolved (the container
// for a window) against other processes: shared for readers, exclusive for a
// writer, waiting while another open of the file holds a lock that conflicts.
// The lock goes with the descriptor's close. 0 (also where the file system
// keeps no locks); -7 for a descriptor of another back end; -1 on failure.
TOVAN_EXPORT int32_t io_lock_file(iodesc* d, int32_t exclusive);

// `*size` > 0 gives the byte count (and, with a caller buffer, its capacity: a
// caller buffer without a size is refused). Without a size the rest of the file
// from `off` is loaded into a new block (with a terminating NUL after it).
// Only a regular file is loaded: anything else (a pipe, a device) gives null,
// size 0 and errno EINVAL, without waiting on it.
TOVAN_EXPORT void* load_file(const char* path, int32_t off, int32_t* high, void* buf,
                             int32_t* size);

typedef int32_t (*io_progress_fn)(void* user, int32_t bytes);
TOVAN_EXPORT int32_t transfer(iodesc* dst, iodesc* src, int32_t count, void* buf, int32_t size,
                              io_progress_fn progress, void* user);
