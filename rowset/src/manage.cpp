// The statistics block, moving and removing files, walks and the merge.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "internal.h"
#include "platform/paths.h"

using namespace rsimpl;

int32_t crsGetExtraSize(int32_t files, int32_t columns, int32_t* slots, int32_t* perFile) {
  const int32_t asked = slots ? *slots : -1;
  const auto s = rowset::SizeStatsBlock(files < 0 ? 0 : static_cast<uint32_t>(files),
                                        columns < 0 ? 0 : static_cast<uint32_t>(columns),
                                        asked < 0 ? -1 : asked);
  if (perFile) *perFile = static_cast<int32_t>(s.perFile);
  if (slots) *slots = static_cast<int32_t>(s.slots);
  return s.size > 0x7FFFFFFF ? -4 : static_cast<int32_t>(s.size);
}

int32_t crsGetStatOffset(RsContext* ctx, int32_t file, int32_t slots, int32_t* offset) {
  if (!ctx || !offset || slots < 0) return -7;
  RsFile* f = ctx->file;
  if (file < 0) {
    if (!Selected(ctx)) return 0;
    file = ctx->selFirstFile;
  } else if (f->fileCount <= 1) {
    return 0;
  }
  *offset += static_cast<int32_t>(rowset::StatsFileOffset(
      f->visibleColumns, static_cast<uint32_t>(file), static_cast<uint32_t>(slots)));
  return 0;
}

iodesc* rsSeekExtra(RsContext* ctx, int32_t offset) {
  if (!ctx) return nullptr;
  RsFile* f = ctx->file;
  InvalidateCursor(f);
  const uint64_t pos =
      f->headerSize - f->extraSize + static_cast<uint64_t>(static_cast<int64_t>(offset));
  int32_t hi = static_cast<int32_t>(pos >> 32);
  if (!f->stream.handle ||
      (io_seek(&f->stream, static_cast<int32_t>(static_cast<uint32_t>(pos)), &hi, 0) == -1 &&
       hi == -1))
    return nullptr;
  return &f->stream;
}

int32_t crsWriteExtra(iodesc* stream, uint32_t value, const void* area, uint8_t byte,
                      int32_t columns, int32_t slots, const void* bytes) {
  if (!stream || columns < 0 || slots < 0) return 0;
  uint8_t head[31] = {};
  rowset::StatsFrame frame;
  frame.value = value;
  if (area) memcpy(frame.area, area, sizeof frame.area);
  frame.byte = byte;
  frame.slots = static_cast<uint32_t>(slots);
  // The frame's header, then the zeroed slots, then the per-column bytes.
  const auto encoded = rowset::EncodeStatsBlock(frame, 0);
  memcpy(head, encoded.data(), sizeof head);
  io_write(stream, head, sizeof head, 0);
  uint8_t zero = 0;
  const int64_t slotsBytes = int64_t{columns} * slots;
  if (slotsBytes > 0 && slotsBytes <= 0x7FFFFFFF)
    io_fill(stream, &zero, 1, static_cast<int32_t>(slotsBytes), 0);
  if (columns > 0 && bytes) io_write(stream, const_cast<void*>(bytes), columns, 0);
  return 0;
}

uint8_t* crsReadExtra(RsContext* ctx, iodesc* stream, uint32_t* value, void* area, uint8_t* byte,
                      int32_t* marker, int32_t* perFile, int32_t* headerSize) {
  if (!ctx || !stream) return nullptr;
  RsFile* f = ctx->file;
  uint8_t head[27];
  if (io_read(stream, head, sizeof head, 0) != static_cast<int32_t>(sizeof head)) return nullptr;
  if (value) *value = static_cast<uint32_t>(restore(head, 4));
  const uint16_t m = static_cast<uint16_t>(restore(head + 4, 2));
  if (area) memcpy(area, head + 6, 20);
  if (byte) *byte = head[26];
  if (marker) *marker = m;
  uint32_t slots;
  if (m >= rowset::kStatsMarker) {
    if (full_read(stream, &slots, 1, IO_U32LE) != 1) return nullptr;
    if (perFile)
      *perFile = static_cast<int32_t>(f->fileCount > 1 ? slots / (f->fileCount + 1) : slots);
    if (headerSize) *headerSize = static_cast<int32_t>(rowset::kStatsHeaderSize);
  } else {
    slots = m;
    if (perFile) *perFile = m;
    if (headerSize) *headerSize = static_cast<int32_t>(rowset::kOldStatsHeaderSize);
  }
  const int64_t skip = int64_t{f->visibleColumns} * slots;
  if (skip > 0x7FFFFFFF || !bskip(stream, static_cast<int32_t>(skip))) return nullptr;
  auto* out = static_cast<uint8_t*>(malloc(f->visibleColumns ? f->visibleColumns : 1));
  if (!out) return nullptr;
  if (f->visibleColumns > 0 && io_read(stream, out, static_cast<int32_t>(f->visibleColumns), 0) !=
                                   static_cast<int32_t>(f->visibleColumns)) {
    free(out);
    return nullptr;
  }
  return out;
}

namespace {

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Writes a changed header before the handle goes, so nothing is lost; false
// when it could not be written (the close then puts the stored one back).
bool SettleHeader(RsFile* f) {
  if (!(f->flags & 0x1000) && f->stream.handle && !f->readOnly &&
      (f->rowCount != f->rowCountAtOpen || f->currentFile != f->currentFileAtOpen)) {
    f->headerTouched = true;
    if (WriteHeaderNow(f) != 0) return false;
    f->rowCountAtOpen = f->rowCount;
    f->currentFileAtOpen = f->currentFile;
  }
  return true;
}

// A file that another context of this process, or another holder of its own
// side file, still uses is neither moved nor removed: that user would go on
// writing to a name that is gone, or into a side file no one keeps.
bool InUseElsewhere(const RsFile* f) {
  return f->openCount > 1 || (f->ownSide && rsvbGetOpenCount(f->ownSide) > 1);
}

// Ends the context of a move or removal that was refused before it began.
int32_t Refuse(RsContext* ctx, int error) {
  rsClose(ctx);
  errno = error;
  return -1;
}

// Writes what the object holds, the side files' values before the rows and
// the header that counts them, then closes the rows' handle and that of the
// side file the object opened itself. False when any of it, or a write
// before, failed: the rows' handle is then left open for the close, which
// puts the file back as this open found it.
bool CloseHandles(RsFile* f) {
  if (!f->readOnly) {
    if (WriteError(&f->stream) || f->sideLost) return false;
    if (auto* side = static_cast<VbFile*>(f->sideFile); side && side != f->ownSide) {
      // A side file given to the object stays open; its values must be on disk.
      iodesc* d = rsvbStream(side);
      if (f->sideWritten && (WriteError(d) || (d->handle && !io_flush_buf(d)))) return false;
    }
    if (f->ownSide && WriteError(rsvbStream(f->ownSide))) return false;
  }
  if (f->ownSide && rsvbStream(f->ownSide)->handle && rsvbCloseFile(f->ownSide) != 0 &&
      !f->readOnly)
    return false;
  if (!f->readOnly && f->stream.handle && (!io_flush_buf(&f->stream) || !SettleHeader(f)))
    return false;
  return !(f->stream.handle && close_resolved(&f->stream) != 0 && !f->readOnly);
}

// The close of a move that could not write everything: it fails, and says why.
int32_t FailedMove(RsContext* ctx) {
  errno = 0;
  const int32_t r = rsClose(ctx);
  if (r == 0 || errno == 0) errno = EIO;
  return -1;
}

int Rename(const std::string& from, const std::string& to) {
  return platform::paths::MoveNoReplace(from, to);
}

}  // namespace

// Names are moved without replacing a file already there (another record
// set's, or its side file): a move that cannot be made whole is not made.
int32_t rsMove(RsContext* ctx, const char* path) {
  if (!ctx || !path || ctx->ownerBundle) return -1;  // a member goes with its bundle
  RsFile* f = ctx->file;
  if (InUseElsewhere(f)) return Refuse(ctx, EBUSY);
  VbFile* own = f->ownSide;
  char* target = own ? rsvbAllocDefaultFileName(path) : nullptr;
  if (own && !target) {
    Refuse(ctx, ENOMEM);
    return -3;
  }
  const std::string from = f->path;
  std::string sideFrom, sideTo;
  try {
    if (own) {
      sideFrom = rsvbGetFileName(own);
      sideTo = target;
    }
  } catch (...) {
    free(target);
    Refuse(ctx, ENOMEM);
    return -3;
  }
  free(target);
  // What the object wrote reaches the disk before any name changes: a move
  // of a file that lost rows or values is no move (the close puts it back).
  if (!CloseHandles(f)) return FailedMove(ctx);
  int error = 0;
  if (from != path) {
    if (own && sideFrom != sideTo) error = Rename(sideFrom, sideTo);
    if (!error) {
      error = Rename(from, path);
      // The side file goes back to its record set.
      if (error && own && sideFrom != sideTo) Rename(sideTo, sideFrom);
    }
  }
  const int32_t closed = rsClose(ctx);
  if (error) {
    errno = error;
    return -1;
  }
  return closed == 0 ? 0 : -1;
}

int32_t rsMoveFile(const char* from, const char* to) {
  if (!from || !to) return -1;
  char* a = rsvbAllocDefaultFileName(from);
  char* b = rsvbAllocDefaultFileName(to);
  if (!a || !b) {
    free(a);
    free(b);
    errno = ENOMEM;
    return -1;
  }
  // Files this process has open are moved through their contexts, under
  // either name: a side file named itself, or a record set at the side
  // file's name.
  if (HeldHere(from) || HeldHere(a)) {
    free(a);
    free(b);
    errno = EBUSY;
    return -1;
  }
  int sideError = Exists(a) ? Rename(a, b) : ENOENT;
  int fileError = 0;
  // A side file that cannot follow keeps the record set where it is, unless
  // there is none to follow.
  if (sideError == 0 || sideError == ENOENT) {
    fileError = Rename(from, to);
    if (fileError && sideError == 0) Rename(b, a);
  }
  free(a);
  free(b);
  if (fileError || sideError) {
    errno = fileError ? fileError : sideError;
    return -1;
  }
  return 0;
}

int32_t rsRemove(RsContext* ctx) {
  if (!ctx || ctx->ownerBundle) return -1;  // a member goes with its bundle
  RsFile* f = ctx->file;
  if (InUseElsewhere(f)) return Refuse(ctx, EBUSY);
  // A removal that fails leaves the file whole, with what this open wrote.
  CloseHandles(f);
  int32_t result = 0;
  bool sideGone = true;
  int error = 0;
  if (VbFile* own = f->ownSide) {
    sideGone = remove(rsvbGetFileName(own)) == 0;
    if (!sideGone) {
      result = -1;
      error = errno;
    }
  }
  if (sideGone && remove(f->path.c_str()) != 0) {
    result = -1;
    error = errno;
  }
  rsClose(ctx);
  if (result != 0) errno = error;
  return result;
}

int32_t rsRemoveFile(const char* path) {
  if (!path) return -1;
  char* side = rsvbAllocDefaultFileName(path);
  if (!side) {
    errno = ENOMEM;
    return -1;
  }
  // Files this process has open are removed through their contexts, under
  // either name.
  if (HeldHere(path) || HeldHere(side)) {
    free(side);
    errno = EBUSY;
    return -1;
  }
  if (Exists(side) && remove(side) != 0) {
    free(side);
    return -1;
  }
  free(side);
  return remove(path) == 0 ? 0 : -1;
}

void* rsGetBundleContext(RsContext* ctx, void** second) {
  if (!ctx) return nullptr;
  if (second) *second = reinterpret_cast<void*>(ctx->file->resolver.fn);
  return ctx->file->resolver.user;
}

int32_t rsTraverseContext(RsTraverseRecord* record, void*) {
  if (!record || !record->fn) return -7;
  return TraverseFiles([record](RsContext* tmp) {
    record->context = tmp;
    return record->fn(record, record->user);
  });
}

namespace {

struct SourceState {
  int32_t row = 0;
  int32_t end = 0;
  bool loaded = false;
  bool none = false;  // the loaded key cell holds no value
  uint8_t value[8] = {};
};

// A key without a value comes before every value, so that its row is merged
// like any other and keeps its file.
int CompareKey(const SourceState& a, const SourceState& b, int32_t kind);

int CompareKind(const uint8_t* a, const uint8_t* b, int32_t kind) {
  auto load = [](const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
  };
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  switch (kind) {
    case 3:
      return cmp(static_cast<int8_t>(a[0]), static_cast<int8_t>(b[0]));
    case 4:
      return cmp(static_cast<int16_t>(load(a, 2)), static_cast<int16_t>(load(b, 2)));
    case 5:
      return cmp(static_cast<int32_t>(load(a, 4)), static_cast<int32_t>(load(b, 4)));
    case 6:
      return cmp(static_cast<int64_t>(load(a, 8)), static_cast<int64_t>(load(b, 8)));
    case 7:
      return cmp(a[0], b[0]);
    case 8:
      return cmp(load(a, 2), load(b, 2));
    case 9:
      return cmp(load(a, 4), load(b, 4));
    case 10:
      return cmp(load(a, 8), load(b, 8));
    case 11: {
      float x, y;
      memcpy(&x, a, 4);
      memcpy(&y, b, 4);
      return cmp(x, y);
    }
    default: {
      double x, y;
      memcpy(&x, a, 8);
      memcpy(&y, b, 8);
      return cmp(x, y);
    }
  }
}

int CompareKey(const SourceState& a, const SourceState& b, int32_t kind) {
  if (a.none || b.none) return a.none == b.none ? 0 : a.none ? -1 : 1;
  return CompareKind(a.value, b.value, kind);
}

}  // namespace

int32_t rsMerge(RsContext* dst, RsContext** sources, int32_t count, int32_t column, rs_merge_fn fn,
                void* user) {
  if (!dst || !sources || count < 0 || column < 0) return -7;
  const int32_t kind = rsGetColumnType(dst, column) & 0xFF;
  if ((rsGetColumnType(dst, column) & 0xF000) == 0 || kind < 3 || kind > 12 ||
      rsGetColumnSize(dst, column) > 8)
    return -7;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = rsGetColumnType(sources[i], column);
    if ((t & 0xF000) == 0 || (t & 0xFF) != kind) return -7;
  }
  std::vector<SourceState> st;
  try {
    st.resize(static_cast<size_t>(count));
  } catch (...) {
    return -3;
  }
  int32_t dstRow = 0;
  const int32_t files = rsGetFileCount(dst);
  // A row that could not be read or written is a failed merge, never a short
  // one reported as done.
  bool failed = false;
  for (int32_t file = 0; file < files && !failed; ++file) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t range[2];
      rsGetFileRowRange(sources[i], file, range);
      st[static_cast<size_t>(i)].end = range[1];
    }
    bool done = false;
    while (!done) {
      for (int32_t i = 0; i < count && !done; ++i) {
        SourceState& s = st[static_cast<size_t>(i)];
        if (!s.loaded && s.row < s.end) {
          const int32_t r = rsReadValue(sources[i], s.row, column, s.value);
          if (r == 0 || r == -7) {
            s.loaded = true;
            s.none = r == -7;
          } else {
            failed = done = true;
            break;
          }
        }
      }
      if (done) break;
      int32_t best = -1;
      for (int32_t i = 0; i < count; ++i) {
        if (!st[static_cast<size_t>(i)].loaded) continue;
        if (best < 0 ||
            CompareKey(st[static_cast<size_t>(i)], st[static_cast<size_t>(best)], kind) < 0)
          best = i;
      }
      if (best < 0) break;
      const SourceState key = st[static_cast<size_t>(best)];
      // The new row is the last one, also when the row function added rows
      // of its own.
      if (rsAppendRow(dst) != 0 || (dstRow = rsGetRowCount(dst) - 1) < 0 ||
          rsWriteValue(dst, dstRow, column, key.none ? nullptr : key.value) != 0) {
        failed = true;
        break;
      }
      int32_t tie = 0;
      for (int32_t i = best; i < count && !done; ++i) {
        SourceState& s = st[static_cast<size_t>(i)];
        if (!s.loaded || CompareKey(s, key, kind) != 0) continue;
        s.loaded = false;
        const int32_t consumed = s.row++;
        if (fn && fn(dst, sources[i], i, consumed, dstRow, tie, user) != 0) done = true;
        ++tie;
      }
    }
    if (!failed && file + 1 < files && rsAppendFile(dst, 1) != 0) failed = true;
  }
  return failed ? -1 : 0;
}
