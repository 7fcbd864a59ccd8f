// The buffered, typed layer over a back end.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>

#include "baselib/io.h"
#include "io_internal.h"

namespace {

// Moves counted elements of a chosen width between callers and the descriptor's read, write and
// seek callbacks, through one optional iobuf that serves either reading or writing at a time. In
// read mode the back end stands at the end of the buffered bytes, so the logical place is back end
// - fill + position; in write mode it stands at the first buffered byte, so the place is back end
// + position. ReadReady and WriteReady switch modes and settle that difference first, so they must
// run before the buffer is touched. Strings, searches and tree nodes are built on these transfers.
constexpr int32_t kIdle = -1;
constexpr int32_t kRead = 1;
constexpr int32_t kWrite = 2;

// The low byte of a code is the element width in bytes; 0 and 1 both give 1.
int32_t WidthOf(int32_t code) {
  const int32_t w = code & 0xFF;
  return w < 2 ? 1 : w;
}

// Bits 12 and 13 of the code must hold 2, and single bytes are never swapped.
bool Swaps(int32_t code) {
  return (code & 0xFF) >= 2 && ((code >> 12) & 3) == 2;
}

void SwapElements(unsigned char* p, int64_t count, int32_t width) {
  for (int64_t i = 0; i < count; ++i, p += width) do_invert(p, width);
}

// Copies `count` elements from src to dst reversing each one.
void SwapCopy(unsigned char* dst, const unsigned char* src, int64_t count, int32_t width) {
  // The memcpy through a local lets src and dst be unaligned, as they are when the buffer position
  // is odd. Other widths are reversed byte by byte, which needs src and dst not to overlap.
  switch (width) {
    case 2:
      for (int64_t i = 0; i < count; ++i) {
        uint16_t v;
        memcpy(&v, src + i * 2, 2);
        v = __builtin_bswap16(v);
        memcpy(dst + i * 2, &v, 2);
      }
      return;
    case 4:
      for (int64_t i = 0; i < count; ++i) {
        uint32_t v;
        memcpy(&v, src + i * 4, 4);
        v = __builtin_bswap32(v);
        memcpy(dst + i * 4, &v, 4);
      }
      return;
    case 8:
      for (int64_t i = 0; i < count; ++i) {
        uint64_t v;
        memcpy(&v, src + i * 8, 8);
        v = __builtin_bswap64(v);
        memcpy(dst + i * 8, &v, 8);
      }
      return;
    default:
      for (int64_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < width; ++k) dst[i * width + k] = src[i * width + width - 1 - k];
  }
}

bool IsOpen(const iodesc* d) {
  return d && d->handle;
}

}  // namespace

namespace baselib {

int64_t BackendSeek(iodesc* d, int64_t off, int32_t whence) {
  if (!d->seek || !d->handle) return -1;
  // The high half goes in and comes back through hi, while the low half is argument and result.
  int32_t hi = static_cast<int32_t>(off >> 32);
  const int32_t lo = d->seek(d, static_cast<int32_t>(static_cast<uint32_t>(off)), &hi, whence);
  // A low half of -1 alone is a valid answer: position 0x1FFFFFFFF comes back as lo -1, hi 1. Only
  // both halves at -1 mean failure.
  if (lo == -1 && hi == -1) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) |
                              static_cast<uint32_t>(lo));
}

// Reads until n bytes arrived or the back end reports the end; -1 on failure.
int64_t BackendReadAll(iodesc* d, unsigned char* dst, int64_t n) {
  int64_t got = 0;
  while (got < n) {
    // The back end takes a 32-bit count, so larger transfers go in pieces of at most INT32_MAX.
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(n - got, INT32_MAX));
    const int32_t r = d->read(d, dst + got, chunk);
    if (r < 0) return -1;
    if (r == 0) break;
    got += r;
  }
  return got;
}

// Writes all n bytes; false on failure or a short write.
bool BackendWriteAll(iodesc* d, const unsigned char* src, int64_t n) {
  int64_t put = 0;
  while (put < n) {
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(n - put, INT32_MAX));
    const int32_t r = d->write(d, src + put, chunk);
    // A write that accepts nothing counts as failure; otherwise this loop would never end.
    if (r <= 0) return false;
    put += r;
  }
  return true;
}

}  // namespace baselib

using baselib::BackendReadAll;
using baselib::BackendSeek;
using baselib::BackendWriteAll;

namespace {

// Write mode → idle after flushing; read mode keeps its data. False on a failed flush.
bool ReadReady(iodesc* d, int64_t request) {
  iobuf* b = d->buf;
  if (b->mode == kWrite) {
    if (!io_flush_buf(d)) return false;
    // The flush left the back end at the logical position, so an emptied buffer describes the same
    // place.
    b->position = b->fill = b->dirty = 0;
    b->mode = kIdle;
  }
  if (b->mode != kRead) b->position = b->fill = 0;
  // Refills only when every buffered byte is used and the request is smaller than the buffer. With
  // 512 bytes of capacity a request of 511 fills it, while one of 512 leaves it empty for the
  // caller to read directly. A partly used buffer is not topped up here.
  if (b->fill - b->position == 0 && request + 1 <= b->capacity) {
    if (!d->read) return false;
    const int64_t r = BackendReadAll(d, iobuf_data(b), b->capacity);
    if (r < 0) return false;
    b->fill = static_cast<int32_t>(r);
    b->position = 0;
  }
  b->mode = kRead;
  return true;
}

// Writes the dirty bytes, then steps back if the position had been moved before their end: with
// dirty 100 and position 40 it seeks by -60. The back end then stands at the logical position, as
// an empty write buffer requires.
bool FlushAll(iodesc* d) {
  iobuf* b = d->buf;
  if (b->dirty > 0 && !BackendWriteAll(d, iobuf_data(b), b->dirty)) return false;
  if (b->position != b->dirty && BackendSeek(d, b->position - b->dirty, 1) < 0) return false;
  b->position = b->dirty = 0;
  return true;
}

bool WriteReady(iodesc* d, int64_t request) {
  iobuf* b = d->buf;
  if (b->mode == kRead) {
    // Reading ahead took the back end past the logical position. With position 10 and fill 512 it
    // must go back 502 bytes, or the write would land too far on.
    if (b->position != b->fill && BackendSeek(d, b->position - b->fill, 1) < 0) return false;
    b->position = b->fill = b->dirty = 0;
    b->mode = kIdle;
  }
  if (b->mode != kWrite) b->position = b->fill = b->dirty = 0;
  b->mode = kWrite;
  // A full buffer is flushed here only if the request would fit once it is empty; a larger request
  // is left to the caller.
  if (b->position == b->capacity && request + 1 <= b->capacity) {
    if (!FlushAll(d)) return false;
  }
  return true;
}

}  // namespace

// Overwrites every field without releasing anything, so an attached buffer must go through
// free_iobuf first.
iodesc* io_empty(iodesc* d) {
  if (d) *d = iodesc{};
  return d;
}

// A positive size is taken as it is, 0 means 512, and a negative one asks for at least 512: -100
// gives 512, -2000 gives 2000. An existing buffer keeps its contents and only grows, never
// shrinks. Returns 1 or 0.
int32_t alloc_iobuf(iodesc* d, int32_t size) {
  if (!d) return 0;
  int64_t cap = size > 0 ? size : size == 0 ? 512 : std::max<int64_t>(512, -int64_t{size});
  if (cap > INT32_MAX - static_cast<int64_t>(sizeof(iobuf))) return 0;
  if (d->buf) {
    if (d->buf->capacity >= cap) return 1;
    // Header and data share one block, so growing may move both; pointers from lock_iobuf or
    // iobuf_data are stale afterwards.
    void* p = realloc(d->buf, sizeof(iobuf) + static_cast<size_t>(cap));
    if (!p) return 0;
    d->buf = static_cast<iobuf*>(p);
    d->buf->capacity = static_cast<int32_t>(cap);
    return 1;
  }
  auto* b = static_cast<iobuf*>(malloc(sizeof(iobuf) + static_cast<size_t>(cap)));
  if (!b) return 0;
  *b = iobuf{};
  b->capacity = static_cast<int32_t>(cap);
  b->mode = kIdle;
  // Records where the back end stood when the buffer was attached. A failed seek is tolerated and
  // leaves the origin at zero.
  if (d->handle && d->seek) {
    const int64_t pos = BackendSeek(d, 0, 1);
    if (pos >= 0) {
      b->origin_lo = static_cast<uint32_t>(pos);
      b->origin_hi = static_cast<int32_t>(pos >> 32);
    }
  }
  d->buf = b;
  return 1;
}

// The buffer is released even when the flush or the seek fails, so a result of 0 means the stream
// may lack bytes or stand at the wrong place, and the call can't be repeated to recover them.
int32_t free_iobuf(iodesc* d) {
  if (!d || !d->buf) return 1;
  int32_t r = io_flush_buf(d);
  iobuf* b = d->buf;
  // Unread bytes were taken from the back end ahead of the logical position:
  // give them back so that later unbuffered transfers continue at the right place.
  if (b->mode == kRead && b->position != b->fill && d->handle && d->seek &&
      BackendSeek(d, b->position - b->fill, 1) < 0)
    r = 0;
  free(b);
  d->buf = nullptr;
  return r;
}

// Sets how many old bytes io_seek keeps when it slides a read buffer forward. A value outside 0 to
// capacity - 1 leaves the setting alone, yet the buffer is still returned.
iobuf* reserved_iobuf(iodesc* d, int32_t n) {
  if (!d || !d->buf) return nullptr;
  if (n >= 0 && n < d->buf->capacity) d->buf->reserve = n;
  return d->buf;
}

// Drops unflushed writes and read-ahead without moving the back end, so the logical position
// becomes wherever the back end stands.
void io_reset_buf(iodesc* d) {
  if (!d || !d->buf) return;
  d->buf->mode = kIdle;
  d->buf->position = d->buf->fill = d->buf->dirty = 0;
}

// Having nothing to flush counts as success, including a null descriptor, no buffer or read mode.
// The buffer stays in write mode afterwards.
int32_t io_flush_buf(iodesc* d) {
  if (!d || !d->buf || d->buf->mode != kWrite || d->buf->dirty == 0) return 1;
  if (!d->write || !d->handle) return 0;
  return FlushAll(d) ? 1 : 0;
}

// Returns the number of whole elements, fewer than count at the end of the data, or -1. Bytes of a
// last incomplete element are stored in dst but neither counted nor swapped.
int32_t io_read(iodesc* d, void* dst, int32_t count, int32_t code) {
  if (count == 0) return 0;
  if (!IsOpen(d) || !d->read || count < 0 || !dst) return -1;
  const int32_t width = WidthOf(code);
  const int64_t bytes = int64_t{count} * width;
  auto* out = static_cast<unsigned char*>(dst);
  const bool swap = Swaps(code);
  int64_t got = 0;
  if (iobuf* b = d->buf) {
    if (!ReadReady(d, bytes)) return -1;
    const int64_t take = std::min<int64_t>(b->fill - b->position, bytes);
    const unsigned char* from = iobuf_data(b) + b->position;
    if (take == bytes) {
      if (swap)
        SwapCopy(out, from, count, width);
      else
        memcpy(out, from, static_cast<size_t>(take));
      b->position += static_cast<int32_t>(take);
      return count;
    }
    // Takes what the buffer has and reads the rest straight into dst. With 6 bytes buffered and
    // three 4-byte elements wanted, 6 are copied and 6 read. Emptying the buffer keeps its
    // position equal to the back end's.
    memcpy(out, from, static_cast<size_t>(take));
    got = take;
    b->position = b->fill = 0;
  }
  const int64_t r = BackendReadAll(d, out + got, bytes - got);
  if (r < 0) return -1;
  got += r;
  const int64_t elements = got / width;
  // Swapping waits until both parts are in, since an element may straddle them.
  if (swap) SwapElements(out, elements, width);
  return static_cast<int32_t>(elements);
}

// Returns count or -1, never a partial count. When the code asks for swapping, src must be
// writable, because the unbuffered path reverses it in place.
int32_t io_write(iodesc* d, void* src, int32_t count, int32_t code) {
  if (count == 0) return 0;
  if (!IsOpen(d) || !d->write || count < 0 || !src) return -1;
  const int32_t width = WidthOf(code);
  const int64_t bytes = int64_t{count} * width;
  auto* in = static_cast<unsigned char*>(src);
  const bool swap = Swaps(code);
  const bool keep = (code & IO_KEEP_SWAPPED) != 0;
  if (iobuf* b = d->buf) {
    if (!WriteReady(d, bytes)) return -1;
    if (b->capacity - b->position >= bytes) {
      unsigned char* to = iobuf_data(b) + b->position;
      if (swap) {
        SwapCopy(to, in, count, width);
        // SwapCopy leaves the source as it was, so a caller that asked for IO_KEEP_SWAPPED needs
        // this second pass to see the same result as on the direct path.
        if (keep) SwapElements(in, count, width);
      } else {
        memcpy(to, in, static_cast<size_t>(bytes));
      }
      b->position += static_cast<int32_t>(bytes);
      b->dirty = std::max(b->dirty, b->position);
      return count;
    }
    if (b->position > 0) {
      if (!BackendWriteAll(d, iobuf_data(b), b->position)) return -1;
      // Bytes behind the position that were written and not flushed are
      // covered by this larger write, which starts at the position.
      b->position = b->dirty = 0;
    }
  }
  if (swap) SwapElements(in, count, width);
  const bool ok = BackendWriteAll(d, in, bytes);
  // Restores the caller's data even when the write failed.
  if (swap && !keep) SwapElements(in, count, width);
  return ok ? count : -1;
}

// Failure is -1 with *high, if given, also -1; callers must test both. Most moves inside the
// buffer return 0 and leave *high as passed in, so the result is not always the new position. To
// learn the position, seek by 0 with whence 1.
int32_t io_seek(iodesc* d, int32_t off, int32_t* high, int32_t whence) {
  auto fail = [&] {
    if (high) *high = -1;
    return -1;
  };
  auto answer = [&](int64_t pos) {
    if (high) *high = static_cast<int32_t>(pos >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(pos));
  };
  if (!d || !d->seek || !d->handle || whence < 0 || whence > 2) return fail();
  // With high the offset is 64 bits and off is its unsigned low half; without it off is a signed
  // 32-bit value.
  const int64_t target =
      high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(off))
           : int64_t{off};
  iobuf* b = d->buf;
  if (!b || b->mode == kIdle) {
    const int64_t r = BackendSeek(d, target, whence);
    return r < 0 ? fail() : answer(r);
  }
  const int64_t backend = BackendSeek(d, 0, 1);
  if (backend < 0) return fail();
  // The stream offset of the first buffered byte. With the back end at 1024, fill 512 and position
  // 100, base is 512 and the logical position 612.
  const int64_t base = b->mode == kRead ? backend - b->fill : backend;
  const int64_t logical = base + b->position;
  if (whence == 1 && target == 0) return answer(logical);
  int64_t abs;
  if (whence == 0) {
    abs = target;
  } else if (whence == 1) {
    abs = logical + target;
  } else {
    // Finding the end moves the back end, so it is put back at once; base was computed from the
    // old place. Unflushed bytes may reach past the stored end, hence the larger of the two in
    // write mode.
    const int64_t end = BackendSeek(d, 0, 2);
    if (end < 0 || BackendSeek(d, backend, 0) < 0) return fail();
    const int64_t logicalEnd = b->mode == kWrite ? std::max(end, base + b->dirty) : end;
    abs = logicalEnd + target;
  }
  if (abs < 0) return fail();
  unsigned char* data = iobuf_data(b);
  if (b->mode == kWrite) {
    // Only the position moves and dirty keeps its value, so bytes behind the new position are
    // still flushed later.
    if (abs >= base && abs <= base + b->dirty) {
      b->position = static_cast<int32_t>(abs - base);
      return whence == 2 && target == 0 ? answer(abs) : 0;
    }
    if (!io_flush_buf(d)) return fail();
  } else {
    if (abs >= base && abs <= base + b->fill) {
      b->position = static_cast<int32_t>(abs - base);
      return 0;
    }
    if (abs < base && base - abs < b->fill) {
      // Step back a little: shift the buffered bytes up and read the front.
      const int32_t k = static_cast<int32_t>(base - abs);
      // With capacity and fill 512, base 1000 and target 900, k is 100: 412 bytes move up and 900
      // to 999 are read in front. The last seek goes to 1412, so that the back end again stands at
      // the end of the buffered bytes.
      const int32_t keep = std::min(b->fill, b->capacity - k);
      memmove(data + k, data, static_cast<size_t>(keep));
      if (BackendSeek(d, abs, 0) >= 0 && BackendReadAll(d, data, k) == k &&
          BackendSeek(d, abs + k + keep, 0) >= 0) {
        b->fill = k + keep;
        b->position = 0;
        return 0;
      }
      // The buffer may be half rearranged here, so it is dropped and a plain seek tried.
      b->position = b->fill = 0;
      b->mode = kIdle;
      const int64_t r = BackendSeek(d, abs, 0);
      return r < 0 ? fail() : answer(r);
    }
    const int64_t end = base + b->fill;
    // With capacity 512, reserve 64, base 0 and target 600, bytes 448 to 511 move to the front and
    // 448 new ones follow. The new base is 448 and the position 152. If a short read doesn't reach
    // the target, the plain seek below takes over.
    if (b->fill == b->capacity && b->reserve > 0 && abs > end &&
        abs - end < b->capacity - b->reserve) {
      // Slide forward keeping the last `reserve` bytes for a later step back.
      const int32_t r0 = b->reserve;
      memmove(data, data + b->fill - r0, static_cast<size_t>(r0));
      const int64_t n = BackendReadAll(d, data + r0, b->capacity - r0);
      if (n >= 0) {
        const int64_t newBase = end - r0;
        b->fill = r0 + static_cast<int32_t>(n);
        if (abs - newBase <= b->fill) {
          b->position = static_cast<int32_t>(abs - newBase);
          return 0;
        }
      }
    }
    b->position = b->fill = 0;
    b->mode = kIdle;
  }
  const int64_t r = BackendSeek(d, abs, 0);
  return r < 0 ? fail() : answer(r);
}

// Turns a short read into plain failure; a count of 0 succeeds.
int32_t full_read(iodesc* d, void* dst, int32_t count, int32_t code) {
  return io_read(d, dst, count, code) == count ? 1 : 0;
}

int32_t full_write(iodesc* d, void* src, int32_t count, int32_t code) {
  return io_write(d, src, count, code) == count ? 1 : 0;
}

// Gives direct access to the buffer at the current position; unlock_iobuf then commits what was
// used. With avail, at least wanted bytes are promised and *avail tells how many there are;
// without it, exactly wanted are required. Creates a buffer if there is none. No thread locking is
// involved.
void* lock_iobuf(iodesc* d, int32_t* avail, int32_t wanted, int32_t flags) {
  if (!d || (flags & IO_LOCK_NONE) || wanted < 0) return nullptr;
  if (!d->buf && !alloc_iobuf(d, avail ? 0 : -wanted)) return nullptr;
  const bool write = (flags & IO_LOCK_WRITE) != 0;
  int64_t goal = wanted;
  if (avail) {
    iobuf* b = d->buf;
    if (!(write ? WriteReady(d, wanted) : ReadReady(d, wanted))) return nullptr;
    const int32_t have = write ? b->capacity - b->position : b->fill - b->position;
    if (have >= wanted) {
      *avail = have;
      return iobuf_data(b) + b->position;
    }
    // Too little is at hand, so the aim becomes a whole buffer, or more if wanted exceeds it.
    goal = std::max(b->capacity, wanted);
    *avail = static_cast<int32_t>(goal);
  }
  if (d->buf->capacity < goal && !alloc_iobuf(d, static_cast<int32_t>(goal))) return nullptr;
  // Fetched again because alloc_iobuf may have moved the block.
  iobuf* b = d->buf;
  unsigned char* data = iobuf_data(b);
  if (write) {
    if (!avail && !WriteReady(d, wanted)) return nullptr;
    if (b->capacity - b->position < goal) {
      if (!d->handle || !d->write || !FlushAll(d)) return nullptr;
    }
  } else {
    if (!avail && !ReadReady(d, wanted)) return nullptr;
    const int32_t readable = b->fill - b->position;
    if (readable < goal) {
      if (!d->handle || !d->read) return nullptr;
      // Unread bytes slide to the front to make room behind them, and base moves on by the old
      // position. With 100 unread of 512, up to 412 more are read.
      memmove(data, data + b->position, static_cast<size_t>(readable));
      const int64_t n = BackendReadAll(d, data + readable, b->capacity - readable);
      if (n < 0) return nullptr;
      b->fill = readable + static_cast<int32_t>(n);
      b->position = 0;
      if (b->fill < goal) {
        // At the end of the data a caller with avail settles for less than a full buffer, though
        // not less than wanted. On refusal the bytes read stay buffered.
        if (!avail || b->fill < wanted) return nullptr;
        *avail = b->fill;
      }
    }
  }
  return data + b->position;
}

// end points just past the last byte used and must lie in the locked buffer; one past its limit is
// refused and changes nothing. Returns the new offset within the buffer, not in the stream.
int32_t unlock_iobuf(iodesc* d, void* end) {
  if (!d || !d->buf || !end) return -1;
  iobuf* b = d->buf;
  const auto off = static_cast<unsigned char*>(end) - iobuf_data(b);
  const int32_t limit = b->mode == kRead ? b->fill : b->capacity;
  if (off < 0 || off > limit) return -1;
  b->position = static_cast<int32_t>(off);
  if (b->mode == kWrite) b->dirty = std::max(b->dirty, b->position);
  return b->position;
}

// Separates how far bytes were written from where the stream continues. From position 100, with
// end at offset 180 and adjust 4, dirty becomes at least 180 and the position 104. The result is
// the offset of end.
int32_t unlock_rewind_iobuf(iodesc* d, void* end, int32_t adjust) {
  if (!d || !d->buf || !end) return -1;
  iobuf* b = d->buf;
  const auto off = static_cast<unsigned char*>(end) - iobuf_data(b);
  const int64_t pos = int64_t{b->position} + adjust;
  const int32_t limit = b->mode == kRead ? b->fill : b->capacity;
  if (off < 0 || off > limit || pos < 0 || pos > limit) return -1;
  b->position = static_cast<int32_t>(pos);
  b->dirty = std::max<int32_t>(b->dirty, static_cast<int32_t>(off));
  return static_cast<int32_t>(off);
}

// Writes count copies of the element at the start of scratch. For widths above 1, n is the room in
// scratch in elements, and all n * width bytes are overwritten even when count is smaller.
int32_t io_fill(iodesc* d, void* scratch, int32_t n, int32_t count, int32_t code) {
  if (!d || !scratch || count < 0) return 0;
  if (count == 0) return 1;
  const int32_t width = WidthOf(code);
  auto* s = static_cast<unsigned char*>(scratch);
  if (width < 2) {
    if (d->buf) {
      int64_t left = count;
      while (left > 0) {
        int32_t avail = 0;
        // Asking for 0 bytes accepts any free room, and a full buffer is flushed first, so each
        // round makes progress.
        auto* p = static_cast<unsigned char*>(lock_iobuf(d, &avail, 0, IO_LOCK_WRITE));
        if (!p || avail <= 0) return 0;
        const int32_t k = static_cast<int32_t>(std::min<int64_t>(avail, left));
        memset(p, s[0], static_cast<size_t>(k));
        if (unlock_iobuf(d, p + k) < 0) return 0;
        left -= k;
      }
      return 1;
    }
    for (int32_t i = 0; i < count; ++i)
      if (io_write(d, s, 1, 0) != 1) return 0;
    return 1;
  }
  if (n <= 0) return 0;
  for (int32_t i = 1; i < n; ++i) memcpy(s + int64_t{i} * width, s, static_cast<size_t>(width));
  int64_t left = count;
  while (left > 0) {
    // For count 10 and n 4 the writes are 4, 4 and 2 elements.
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(n, left));
    if (!full_write(d, s, k, code)) return 0;
    left -= k;
  }
  return 1;
}

// Negative n is refused. With a seek callback the move isn't checked here against the end of the
// data, while the reading path fails if fewer than n bytes arrive.
int32_t bskip(iodesc* d, int32_t n) {
  if (!d || n < 0) return 0;
  if (n == 0) return 1;
  if (d->seek) {
    int32_t hi = 0;
    return io_seek(d, n, &hi, 1) == -1 && hi == -1 ? 0 : 1;
  }
  unsigned char scratch[256];
  while (n > 0) {
    const int32_t k = std::min<int32_t>(n, sizeof scratch);
    if (io_read(d, scratch, k, 0) != k) return 0;
    n -= k;
  }
  return 1;
}

// The stream must stand at record 0 on entry, since all moves are relative. cmp returns the bytes
// it read, or 0 or less to stop with that result, and sets c negative when the search should go on
// to higher records. Returns 0 when found, -2 when not, -1 on a failed seek. index gets the last
// record tried, which need not be the insertion point.
int32_t io_binsearch(iodesc* d, int32_t count, int32_t recsize, const void* key, io_cmp_fn cmp,
                     void* data, int32_t* index) {
  if (count <= 0) return -7;
  if (!d || !cmp || recsize < 0) return -1;
  int32_t lo = 0, hi = count - 1, mid = 0;
  int64_t consumed = 0;
  int32_t result = -2;
  while (hi >= lo) {
    mid = lo + (hi - lo) / 2;
    // With 16-byte records and 10 of them, record 4 is tried first at +64. If cmp read 16,
    // consumed is 80, and going on to record 1 seeks by 16 - 80 = -64.
    const int64_t dist = int64_t{mid} * recsize - consumed;
    int32_t h = static_cast<int32_t>(dist >> 32);
    if (io_seek(d, static_cast<int32_t>(static_cast<uint32_t>(dist)), &h, 1) == -1 && h == -1) {
      result = -1;
      break;
    }
    int32_t c = 0;
    const int32_t used = cmp(d, key, data, &c);
    if (used <= 0) {
      result = used;
      break;
    }
    if (c == 0) {
      result = 0;
      break;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A sum below 2 means the range is 0 to 0 or 0 to 1, so mid is 0 and no record lies before
      // it.
      if (lo + hi < 2) break;
      hi = mid - 1;
    }
    consumed = int64_t{mid} * recsize + used;
  }
  if (index) *index = mid;
  return result;
}

namespace baselib {

// Reads a length-prefixed string; the stored length goes through `len`.
char* ReadBstr(iodesc* d, char* buf, int32_t size, int32_t code, int32_t* len) {
  // Width 0 is refused here, although WidthOf would take it as 1.
  const int32_t width = code & 0xFF;
  if (width != 1 && width != 2 && width != 4) return nullptr;
  if (buf && size <= 0) return nullptr;
  unsigned char raw[4] = {};
  if (io_read(d, raw, 1, code) != 1) return nullptr;
  const int32_t n = restore(raw, width);
  // A 4-byte length of 2^31 or more comes out of restore as negative and is refused.
  if (n < 0) return nullptr;
  if (len) *len = n;
  if (buf) {
    // Overlong strings are cut but consumed whole: with size 8 and a stored length of 20, 7 bytes
    // are kept and 13 skipped. len still reports 20.
    const int32_t keep = std::min(n, size - 1);
    if (keep > 0 && io_read(d, buf, keep, 0) != keep) return nullptr;
    if (!bskip(d, n - keep)) return nullptr;
    buf[keep] = '\0';
    return buf;
  }
  // Without a buffer, size is extra room behind the string and its terminator, and the caller must
  // free the result.
  const int64_t total = int64_t{std::max(size, 0)} + n + 1;
  auto* out = static_cast<char*>(malloc(static_cast<size_t>(total)));
  if (!out) return nullptr;
  if (n > 0 && io_read(d, out, n, 0) != n) {
    free(out);
    return nullptr;
  }
  out[n] = '\0';
  return out;
}

}  // namespace baselib

char* read_bstr(iodesc* d, char* buf, int32_t size, int32_t code) {
  return baselib::ReadBstr(d, buf, size, code, nullptr);
}

// A null s writes an empty string; a non-null s with len 0 is measured with strlen. The length
// goes first and no terminator is stored.
int32_t write_bstr(iodesc* d, const char* s, int32_t len, int32_t code) {
  const int32_t width = code & 0xFF;
  if (width != 1 && width != 2 && width != 4) return 0;
  if (!s) len = 0;
  if (s && len == 0) {
    const size_t l = strlen(s);
    if (l > INT32_MAX) return 0;
    len = static_cast<int32_t>(l);
  }
  if (len < 0) return 0;
  // A length the element cannot hold would be cut and the reader would lose
  // its place in the stream.
  if ((width == 1 && len > 0xFF) || (width == 2 && len > 0xFFFF)) return 0;
  if (!write_int(d, len, code)) return 0;
  if (len == 0) return 1;
  // Code 0 means single bytes without swapping, so io_write does not alter the const string.
  return io_write(d, const_cast<char*>(s), len, 0) == len ? 1 : 0;
}

int32_t write_int(iodesc* d, int32_t value, int32_t code) {
  const int32_t width = WidthOf(code);
  if (width != 1 && width != 2 && width != 4 && width != 8) return 0;
  // Widening extends the sign, so width 8 stores negative values correctly; narrower widths drop
  // the high bytes. For 0x1234 and width 2 the bytes are 34 12, and io_write reverses them if the
  // code asks.
  int64_t wide = value;  // little-endian: the low `width` bytes come first
  reduce(&value, width);
  unsigned char raw[8];
  memcpy(raw, &wide, sizeof raw);
  return io_write(d, raw, 1, code) == 1 ? 1 : 0;
}

// Reads little-endian bytes; widths 1 and 2 give unsigned values, 4 a signed one. A null buffer or
// other width gives 0, the same as a stored zero.
int32_t restore(const void* buf, int32_t width) {
  if (!buf) return 0;
  const auto* p = static_cast<const unsigned char*>(buf);
  switch (width) {
    case 1:
      return p[0];
    case 2:
      return p[0] | (p[1] << 8);
    case 4: {
      uint32_t v;
      memcpy(&v, p, 4);
      return static_cast<int32_t>(v);
    }
    default:
      return 0;
  }
}

// The host is little-endian: the first `width` bytes of the integer already
// hold its value.
void reduce(int32_t* value, int32_t width) {
  (void)value, (void)width;
}

void do_invert(void* buf, int32_t len) {
  if (!buf || len < 2) return;
  std::reverse(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + len);
}

// Returns the next node whose name is not listed, as its tag plus 256, which keeps it apart from 0
// at the end, 64 for a 0x40 tag, and the negative errors. A returned name belongs to the caller,
// who must free it.
int32_t read_tree(iodesc* d, const char* const* table, int32_t count, char** name) {
  if (name) *name = nullptr;
  for (;;) {
    unsigned char tag = 0;
    const int32_t r = io_read(d, &tag, 1, 0);
    if (r != 1) return r;
    const int32_t cls = tag & 0x60;
    if (cls == 0x40) return 64;
    if (cls == 0x60) return -7;
    int32_t sizeWidth = 0;
    switch (tag & 7) {
      case 1:
        sizeWidth = 1;
        break;
      case 2:
        sizeWidth = 2;
        break;
      case 3:
        sizeWidth = 4;
        break;
      default:
        break;
    }
    int64_t size = -1;
    if (sizeWidth) {
      unsigned char raw[4] = {};
      if (io_read(d, raw, sizeWidth, 0) != sizeWidth) return -1;
      // The unsigned cast undoes the sign restore gives to 4-byte sizes of 2^31 and above, since a
      // negative size means none was stored.
      size = static_cast<uint32_t>(restore(raw, sizeWidth));
    }
    int32_t nameWidth = 0;
    if ((tag & 0x18) == 0x08)
      nameWidth = 1;
    else if ((tag & 0x18) == 0x10)
      nameWidth = 2;
    else
      return tag + 256;
    int32_t len = 0;
    char* n = baselib::ReadBstr(d, nullptr, 0, IO_LE | nameWidth, &len);
    if (!n) return -1;
    bool listed = false;
    if (table) {
      // A positive count promises a table sorted in strcmp order; otherwise the table must end
      // with a null pointer and is searched in turn.
      if (count > 0) {
        int32_t lo = 0, hi = count - 1;
        while (lo <= hi && !listed) {
          const int32_t mid = lo + (hi - lo) / 2;
          const int c = strcmp(table[mid], n);
          if (c == 0)
            listed = true;
          else if (c < 0)
            lo = mid + 1;
          else
            hi = mid - 1;
        }
      } else {
        for (const char* const* t = table; *t && !listed; ++t) listed = strcmp(*t, n) == 0;
      }
    }
    // A listed node can be passed over only if it stores its size; without one it is returned like
    // any other.
    if (listed && size >= 0) {
      free(n);
      // The size covers the whole node with its tag byte. For size 50, one-byte size and length
      // fields and a 5-letter name, 8 bytes are already read and 42 are skipped.
      const int64_t skip = size - (int64_t{len} + 1 + nameWidth + sizeWidth);
      if (skip < 0 || skip > INT32_MAX || !bskip(d, static_cast<int32_t>(skip))) return -1;
      continue;
    }
    if (name)
      *name = n;
    else
      free(n);
    return tag + 256;
  }
}
