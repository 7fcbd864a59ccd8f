// Records inside a file: a first-fit heap of tagged blocks and lists linked by
// file positions. Everything read from the file is checked against the heap's
// bounds before it is used as a position.
#include "baselib/rio.h"

#include <stdint.h>

#include <algorithm>

namespace {

constexpr int64_t kLinks = 16;  // {next, previous} at the front of a payload
constexpr int32_t kFail = -1;

class Heap {
 public:
  explicit Heap(rio_ctx* c) : c_(c) {}

  // Checks the context and finds the end of the file.
  bool Open() {
    if (!c_ || !c_->d || c_->head < 0) return false;
    const int32_t order = (c_->order & 0x3000) == IO_BE ? IO_BE : IO_LE;
    tag_ = order | 4;
    link_ = order | 8;
    start_ = c_->head + 8;
    int32_t hi = 0;
    if (io_seek(c_->d, 0, &hi, 2) == -1 && hi == -1) return false;
    end_ = Tell();
    return end_ >= start_;
  }

  int64_t Tell() {
    int32_t hi = 0;
    const int32_t lo = io_seek(c_->d, 0, &hi, 1);
    if (lo == -1 && hi == -1) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) |
                                static_cast<uint32_t>(lo));
  }

  bool Seek(int64_t pos) {
    if (pos < 0) return false;
    int32_t hi = static_cast<int32_t>(pos >> 32);
    return !(io_seek(c_->d, static_cast<int32_t>(static_cast<uint32_t>(pos)), &hi, 0) == -1 &&
             hi == -1);
  }

  bool ReadTag(int64_t at, int64_t* v) {
    if (at < start_ || at + 4 > end_ || !Seek(at)) return false;
    int32_t t;
    if (io_read(c_->d, &t, 1, tag_) != 1) return false;
    *v = t;
    return true;
  }
  bool WriteTag(int64_t at, int64_t v) {
    int32_t t = static_cast<int32_t>(v);
    return Seek(at) && io_write(c_->d, &t, 1, tag_) == 1;
  }
  // A link read from the file: 0 or the payload of a block that can hold links.
  bool ReadLink(int64_t at, int64_t* v) {
    if (!Seek(at)) return false;
    int64_t x;
    if (io_read(c_->d, &x, 1, link_) != 1) return false;
    if (!ValidPos(x, true)) return false;
    *v = x;
    return true;
  }
  bool WriteLink(int64_t at, int64_t v) { return Seek(at) && io_write(c_->d, &v, 1, link_) == 1; }

  // A payload position inside the heap with room for its links and end tag.
  bool ValidPos(int64_t p, bool zeroOk) const {
    if (p == 0) return zeroOk;
    return p - 4 >= start_ && p <= end_ - kLinks - 4;
  }

  // A used block: positive tag, both tags equal, inside the file.
  bool UsedSize(int64_t p, int64_t* size) {
    int64_t t, t2;
    if (!ValidPos(p, false) || !ReadTag(p - 4, &t) || t < kLinks || p + t + 4 > end_ ||
        !ReadTag(p + t, &t2) || t2 != t)
      return false;
    *size = t;
    return true;
  }
  // A free block: the same with a negative tag.
  bool FreeSize(int64_t p, int64_t* size) {
    int64_t t, t2;
    if (!ValidPos(p, false) || !ReadTag(p - 4, &t) || -t < kLinks || p - t + 4 > end_ ||
        !ReadTag(p - t, &t2) || t2 != t)
      return false;
    *size = -t;
    return true;
  }

  bool FreeHead(int64_t* first) { return ReadLink(c_->head, first); }
  bool SetFreeHead(int64_t first) { return WriteLink(c_->head, first); }

  // Takes a free block out of the free list.
  bool UnlinkFree(int64_t p) {
    int64_t next, prev, first;
    if (!ReadLink(p, &next) || !ReadLink(p + 8, &prev) || !FreeHead(&first)) return false;
    if (prev == 0) {
      if (first != p || !SetFreeHead(next)) return false;
    } else if (!WriteLink(prev, next)) {
      return false;
    }
    return next == 0 || WriteLink(next + 8, prev);
  }

  int64_t start() const { return start_; }
  int64_t end() const { return end_; }
  void set_end(int64_t e) { end_ = e; }
  rio_ctx* ctx() const { return c_; }

 private:
  rio_ctx* c_;
  int32_t tag_ = 0;
  int32_t link_ = 0;
  int64_t start_ = 0;
  int64_t end_ = 0;
};

// Payload size for a request; 0 when refused.
int64_t PayloadFor(const rio_ctx* c, int32_t size) {
  if (size <= 0 || c->granule <= 0) return 0;
  // Free blocks and listed records keep two links in their payload.
  const int64_t want = std::max<int64_t>({size, c->min_size, kLinks});
  const int64_t g = c->granule;
  const int64_t payload = g * ((want + 15) / g + 1) - 16;
  if (payload > INT32_MAX - 8) return 0;
  return payload;
}

int32_t Allocate(Heap& h, int64_t need, int64_t* out) {
  rio_ctx* c = h.ctx();
  const int64_t splitMin = std::max<int64_t>(c->min_size, kLinks);
  int64_t cur;
  if (!h.FreeHead(&cur)) return kFail;
  // Every free block takes at least 24 bytes, so a longer walk is a loop.
  const int64_t maxSteps = (h.end() - h.start()) / (kLinks + 8) + 1;
  for (int64_t steps = 0; cur != 0; ++steps) {
    int64_t size;
    if (steps >= maxSteps || !h.FreeSize(cur, &size)) return kFail;
    if (size >= need) {
      if (size < need + splitMin + 8) {
        if (!h.UnlinkFree(cur) || !h.WriteTag(cur - 4, size) || !h.WriteTag(cur + size, size))
          return kFail;
        *out = cur;
        return 0;
      }
      const int64_t front = size - need - 8;
      if (!h.WriteTag(cur - 4, -front) || !h.WriteTag(cur + front, -front) ||
          !h.WriteTag(cur + front + 4, need) || !h.WriteTag(cur + size, need))
        return kFail;
      *out = cur + front + 8;
      return 0;
    }
    if (!h.ReadLink(cur, &cur)) return kFail;
  }
  const int64_t end = h.end();
  if (!h.WriteTag(end, need) || !h.WriteTag(end + 4 + need, need)) return kFail;
  h.set_end(end + need + 8);
  *out = end + 4;
  return 0;
}

int32_t Link(Heap& h, int64_t* head, const int64_t* ref, int64_t rec, int32_t flags) {
  int64_t size;
  if (!head || !h.UsedSize(rec, &size)) return kFail;
  if (*head == 0) {
    const int64_t self = (flags & RIO_CIRCULAR) ? rec : 0;
    if (!h.WriteLink(rec, self) || !h.WriteLink(rec + 8, self)) return kFail;
    *head = rec;
    return 0;
  }
  if (!h.ValidPos(*head, false)) return kFail;
  const int64_t r = ref && *ref ? *ref : 0;
  if (r && !h.ValidPos(r, false)) return kFail;
  if (r && !(flags & RIO_BEFORE)) {
    int64_t next;
    if (!h.ReadLink(r, &next) || !h.WriteLink(rec, next) || !h.WriteLink(rec + 8, r) ||
        (next && !h.WriteLink(next + 8, rec)) || !h.WriteLink(r, rec))
      return kFail;
    return 0;
  }
  const int64_t at = r ? r : *head;
  int64_t pred;
  if (!h.ReadLink(at + 8, &pred) || !h.WriteLink(rec, at) || !h.WriteLink(rec + 8, pred) ||
      !h.WriteLink(at + 8, rec) || (pred && !h.WriteLink(pred, rec)))
    return kFail;
  // In a straight list there is no end to land on: the record becomes the head.
  if (at == *head && (!(flags & RIO_KEEP_HEAD) || !pred)) *head = rec;
  return 0;
}

int32_t Cut(Heap& h, int64_t* head, int64_t rec) {
  int64_t size, next, prev;
  if (!head || !h.UsedSize(rec, &size) || !h.ReadLink(rec, &next) || !h.ReadLink(rec + 8, &prev))
    return kFail;
  if (next == rec) {  // the only record of a ring
    if (*head == rec) *head = 0;
    return 0;
  }
  if ((prev && !h.WriteLink(prev, next)) || (next && !h.WriteLink(next + 8, prev))) return kFail;
  if (*head == rec) *head = next;
  return 0;
}

int32_t Release(Heap& h, int64_t p) {
  rio_ctx* c = h.ctx();
  int64_t size;
  if (!h.UsedSize(p, &size)) return kFail;
  int64_t start = p;
  if (p - 4 > h.start()) {
    int64_t before;
    if (!h.ReadTag(p - 8, &before)) return kFail;
    if (before < 0) {
      const int64_t q = p - 8 + before;  // payload of the free block before
      int64_t qsize;
      if (!h.FreeSize(q, &qsize) || qsize != -before || !h.UnlinkFree(q)) return kFail;
      start = q;
      size += qsize + 8;
    }
  }
  int64_t after = start + size + 4;
  if (after == h.end() && c->truncate) {
    if (!h.Seek(start - 4) || !c->truncate(c->d)) return kFail;
    h.set_end(start - 4);
    return 0;
  }
  if (after < h.end()) {
    int64_t next;
    if (!h.ReadTag(after, &next)) return kFail;
    if (next < 0) {
      int64_t nsize;
      if (!h.FreeSize(after + 4, &nsize) || !h.UnlinkFree(after + 4)) return kFail;
      size += nsize + 8;
    }
  }
  if (size > INT32_MAX) return -7;
  int64_t first;
  if (!h.FreeHead(&first) || !h.WriteTag(start - 4, -size) || !h.WriteTag(start + size, -size) ||
      !h.WriteLink(start, first) || !h.WriteLink(start + 8, 0) ||
      (first && !h.WriteLink(first + 8, start)) || !h.SetFreeHead(start))
    return kFail;
  return 0;
}

}  // namespace

int32_t rio_init_free(rio_ctx* ctx) {
  if (!ctx || !ctx->d) return kFail;
  int64_t zero = 0;
  return io_write(ctx->d, &zero, 1, IO_LE | 8) == 1 ? 0 : kFail;
}

int32_t rio_seek(rio_ctx* ctx, const int64_t* pos) {
  if (!ctx || !ctx->d || !pos) return kFail;
  Heap h(ctx);
  return h.Seek(*pos) ? 0 : kFail;
}

int32_t rio_create_dlist(rio_ctx* ctx, int64_t* out, int64_t* head, const int64_t* ref,
                         int32_t size, int32_t flags) {
  if (!ctx || !head) return kFail;
  const int64_t need = PayloadFor(ctx, size);
  if (need == 0) return -7;
  Heap h(ctx);
  if (!h.Open()) return kFail;
  int64_t rec;
  if (Allocate(h, need, &rec) != 0) return kFail;
  if (Link(h, head, ref, rec, flags) != 0) return kFail;
  if (out) *out = rec;
  return 0;
}

int32_t rio_add_dlist(rio_ctx* ctx, int64_t* head, const int64_t* ref, const int64_t* rec,
                      int32_t flags) {
  if (!rec) return kFail;
  Heap h(ctx);
  if (!h.Open()) return kFail;
  return Link(h, head, ref, *rec, flags);
}

int32_t rio_cut_dlist(rio_ctx* ctx, int64_t* head, const int64_t* rec) {
  if (!rec) return kFail;
  Heap h(ctx);
  if (!h.Open()) return kFail;
  return Cut(h, head, *rec);
}

int32_t rio_remove_dlist(rio_ctx* ctx, int64_t* head, const int64_t* rec) {
  if (!rec) return kFail;
  Heap h(ctx);
  if (!h.Open()) return kFail;
  if (Cut(h, head, *rec) != 0) return kFail;
  return Release(h, *rec);
}
