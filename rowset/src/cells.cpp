// The cell cursor, appended rows, numeric and fixed-binary cells, direct
// access and the binary search over a sorted column.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "internal.h"

namespace rsimpl {

// With the column at -1, neither relative move in SeekAbs applies, so the next seek goes to an
// absolute offset. Call this wherever the stream may no longer stand where the cursor says;
// otherwise the next relative move would start from the wrong place.
void InvalidateCursor(RsFile* f) {
  f->cursorRow = -1;
  f->cursorColumn = -1;
  f->cursorInside = 0;
}

// Rows passed in by callers count from the start of the selection. With a selection that starts at
// row 10, row 5 is row 15 of the file.
uint32_t RowBase(const RsContext* c) {
  return Selected(c) ? static_cast<uint32_t>(c->selFirstRow) : 0;
}

namespace {

// Stored size of a cell, prefix included: a numeric cell has a presence byte before its payload,
// type 2 a 16-bit length, and 0x0801 is an 8-byte reference into the side file. A 4-byte number
// thus takes 5 bytes.
uint32_t CellBytes(const ColumnInfo& c) {
  if (IsNumeric(c.type)) return c.payload + 1;
  if (c.type == 2) return c.payload + 2;
  return c.type == 0x0801 ? 8 : c.payload;
}

// The distance goes in as two 32-bit halves: -5 becomes low 0xFFFFFFFB and high -1. A low half of
// -1 alone can belong to a valid position, so it counts as failure only when the high half is -1
// too.
bool SeekBy(iodesc* d, int64_t dist, int32_t whence) {
  int32_t hi = static_cast<int32_t>(dist >> 32);
  return !(io_seek(d, static_cast<int32_t>(static_cast<uint32_t>(dist)), &hi, whence) == -1 &&
           hi == -1);
}

}  // namespace

bool IsNumeric(uint16_t type) {
  return rowset::IsNumericType(type);
}

// Keeps the rule the cell functions rely on: while cursorInside is 0 and the column is not
// negative, the stream stands at the first byte of that cell. The row is not checked against
// rowCount, because rsAppendRow seeks to the row just past the last one.
bool SeekAbs(RsFile* f, int64_t row, int32_t column) {
  if (row < 0 || column < 0 || static_cast<size_t>(column) >= f->columns.size() ||
      !f->stream.handle) {
    InvalidateCursor(f);
    return false;
  }
  const uint32_t off = f->columns[static_cast<size_t>(column)].offset;
  bool ok;
  if (f->cursorColumn >= 0 && f->cursorInside == 0 && f->cursorRow == row) {
    // Same row: only the gap between the two column offsets is moved, which may be negative. From
    // offset 12 to offset 5 this is -7, and for the same cell no seek is made.
    const int64_t dist = int64_t{off} - f->columns[static_cast<size_t>(f->cursorColumn)].offset;
    ok = dist == 0 || SeekBy(&f->stream, dist, 1);
  } else if (f->cursorColumn == column && f->cursorInside == 0 && f->cursorRow >= 0) {
    ok = SeekBy(&f->stream, (row - f->cursorRow) * int64_t{f->rowSize}, 1);
  } else {
    // The product is formed in 64 bits, since a row number times the row size can exceed 32 bits
    // in a large file.
    const uint64_t pos = f->headerSize + static_cast<uint64_t>(row) * f->rowSize + off;
    ok = SeekBy(&f->stream, static_cast<int64_t>(pos), 0);
  }
  if (!ok) {
    InvalidateCursor(f);
    return false;
  }
  f->cursorRow = row;
  f->cursorColumn = column;
  f->cursorInside = 0;
  return true;
}

bool SeekCell(RsContext* c, int32_t row, int32_t column) {
  // The limit is tested on the file's row, after the selection's base is added. A refused seek
  // also drops the cursor, so a following rsReadFixed cannot carry on from an earlier cell.
  if (row < 0 || (c->file->cutShort && int64_t{RowBase(c)} + row >= c->file->rowCount)) {
    InvalidateCursor(c->file);
    return false;
  }
  return SeekAbs(c->file, int64_t{RowBase(c)} + row, column);
}

// Accounts for bytes moved through the stream. After a whole cell the cursor steps to the next
// one, so reading cells in order needs no seeks: with 3 columns, row 4 column 2 is followed by row
// 5 column 0. After a partial transfer the stream is in the middle of a cell and the cursor is
// dropped.
void Advance(RsFile* f, int64_t bytes, uint32_t whole) {
  if (f->cursorColumn < 0 || bytes != whole) {
    InvalidateCursor(f);
    return;
  }
  f->cursorInside = 0;
  if (static_cast<size_t>(++f->cursorColumn) >= f->columns.size()) {
    f->cursorColumn = 0;
    ++f->cursorRow;
  }
}

}  // namespace rsimpl

using namespace rsimpl;

namespace {

// IsBundle is false for a null context, so a null one can get past the bundle test and is refused
// here.
const ColumnInfo* ColumnOf(RsContext* ctx, int32_t column) {
  if (!ctx || column < 0 || static_cast<size_t>(column) >= ctx->file->columns.size())
    return nullptr;
  return &ctx->file->columns[static_cast<size_t>(column)];
}

// A width of 0 marks a kind that cannot be decoded; callers test for it before they read or
// compare.
int32_t KindWidth(int32_t kind) {
  switch (kind) {
    case 3:
    case 7:
      return 1;
    case 4:
    case 8:
      return 2;
    case 5:
    case 9:
    case 11:
      return 4;
    case 6:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// The value of a numeric kind from its little-endian bytes.
struct Number {
  // With both flags false the value is unsigned and held in u. The double d is filled for signed,
  // unsigned and floating kinds alike, so rsReadReal needs no case distinction.
  bool isSigned = false, isFloat = false;
  int64_t s = 0;
  uint64_t u = 0;
  double d = 0;
};

Number Decode(const uint8_t* p, int32_t kind) {
  Number n;
  const int32_t w = KindWidth(kind);
  uint64_t raw = 0;
  // Building the value byte by byte makes the result independent of the host's byte order and of
  // the alignment of p.
  for (int32_t i = 0; i < w; ++i) raw |= static_cast<uint64_t>(p[i]) << (8 * i);
  if (kind >= 3 && kind <= 6) {
    n.isSigned = true;
    // Moves the value's sign bit to bit 63 and back down to extend it. For kind 3 and byte 0xFE
    // the shift is 56, giving 0xFE00000000000000 and then -2.
    const int shift = 64 - 8 * w;
    n.s = static_cast<int64_t>(raw << shift) >> shift;
    n.d = static_cast<double>(n.s);
  } else if (kind >= 7 && kind <= 10) {
    n.u = raw;
    n.d = static_cast<double>(raw);
  } else if (kind == 11) {
    float f;
    // Narrowed to 32 bits first, so that memcpy takes the float's own bits on a host of either
    // byte order.
    uint32_t r32 = static_cast<uint32_t>(raw);
    memcpy(&f, &r32, 4);
    n.isFloat = true;
    n.d = f;
  } else if (kind == 12) {
    n.isFloat = true;
    memcpy(&n.d, &raw, 8);
  }
  return n;
}

}  // namespace

// Adds one zeroed row at the end of the file, whatever the context's selection. The caller fills
// its cells afterwards with the write functions.
int32_t rsAppendRow(RsContext* ctx) {
  if (!ctx || ctx->file->readOnly) return -1;
  RsFile* f = ctx->file;
  if (IsBundle(ctx)) {
    // With a single member row, the end of the bundle is the end of its members, so each gets one
    // row. With several, a row added to an earlier member row would shift the numbers of the rows
    // after it.
    if (f->memberRows != 1) return -1;
    for (RsContext* m : f->members)
      if (rsAppendRow(m) != 0) return -1;
    // MapCell checks rows against the bundle's own count, so without the recount the new row could
    // not be addressed.
    RecountBundle(f);
    return 0;
  }
  if (f->stream.read == offset_read || f->rowSize == 0) return -1;
  // After a failed write the rows of this open are not kept: none is added.
  if (const int error = f->sideLost ? f->sideLost : WriteError(&f->stream)) {
    errno = error;
    return -1;
  }
  const int64_t row = f->rowCount;
  // The last row accepted is 0xFFFFFFFE, which brings the count to 0xFFFFFFFF, the most its 32
  // bits hold. SeekAbs is used because SeekCell would add the selection's base and can refuse a
  // row that is not counted yet.
  if (row >= 0xFFFFFFFFll || !SeekAbs(f, row, 0)) return -1;
  auto* p = static_cast<uint8_t*>(
      lock_iobuf(&f->stream, nullptr, static_cast<int32_t>(f->rowSize), IO_LOCK_WRITE));
  if (!p) {
    InvalidateCursor(f);
    return -1;
  }
  // Zero bytes mean "no value" in numeric and type 2 cells: the presence byte is 0 and so is the
  // stored length. Cells the caller never fills therefore read back as -7.
  memset(p, 0, f->rowSize);
  if ((f->flags & rowset::kRsfFileIndexColumn) && f->rowSize >= 2) {
    // The file index takes the last two bytes of the row, low byte first: 0x0123 is stored as 23
    // 01.
    p[f->rowSize - 2] = static_cast<uint8_t>(f->currentFile);
    p[f->rowSize - 1] = static_cast<uint8_t>(f->currentFile >> 8);
  }
  // The row counts as written while the stream stays at its start.
  unlock_rewind_iobuf(&f->stream, p + f->rowSize, 0);
  // The cursor still names column 0 of this row, which matches the rewound stream. There is no
  // Advance here, and writing the first cell needs no seek.
  ++f->rowCount;
  return 0;
}

// Returns 0 for a value, -7 for an absent one, with dst zeroed, and -1 for a failure. dst must
// have room for the column's whole payload in both of the first two cases.
int32_t rsReadValue(RsContext* ctx, int32_t row, int32_t column, void* dst) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsReadValue(m, mr, mc, dst);
  }
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || !IsNumeric(c->type) || !dst) return -1;
  RsFile* f = ctx->file;
  if (!SeekCell(ctx, row, column)) return -1;
  auto* p = static_cast<uint8_t*>(
      lock_iobuf(&f->stream, nullptr, static_cast<int32_t>(c->payload + 1), IO_LOCK_READ));
  if (!p) {
    InvalidateCursor(f);
    return -1;
  }
  const bool present = p[0] != 0;
  if (present)
    memcpy(dst, p + 1, c->payload);
  else
    memset(dst, 0, c->payload);
  unlock_iobuf(&f->stream, p + c->payload + 1);
  Advance(f, c->payload + 1, c->payload + 1);
  return present ? 0 : -7;
}

// A null src marks the cell as absent. Otherwise src must supply the column's full payload, in the
// stored byte order, since the bytes are copied unchanged.
int32_t rsWriteValue(RsContext* ctx, int32_t row, int32_t column, const void* src) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsWriteValue(m, mr, mc, src);
  }
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || !IsNumeric(c->type) || ctx->file->readOnly) return -1;
  RsFile* f = ctx->file;
  if (!SeekCell(ctx, row, column)) return -1;
  if (!src) {
    // Only the presence byte: the payload bytes in the file stay as they were.
    uint8_t absent = 0;
    // The seek over the payload puts the stream at the next cell, as Advance assumes after a whole
    // cell.
    if (!full_write(&f->stream, &absent, 1, 0) ||
        io_seek(&f->stream, static_cast<int32_t>(c->payload), nullptr, 1) == -1) {
      InvalidateCursor(f);
      return -1;
    }
    Advance(f, c->payload + 1, c->payload + 1);
    return 0;
  }
  auto* p = static_cast<uint8_t*>(
      lock_iobuf(&f->stream, nullptr, static_cast<int32_t>(c->payload + 1), IO_LOCK_WRITE));
  if (!p) {
    InvalidateCursor(f);
    return -1;
  }
  p[0] = 1;
  memcpy(p + 1, src, c->payload);
  unlock_iobuf(&f->stream, p + c->payload + 1);
  Advance(f, c->payload + 1, c->payload + 1);
  return 0;
}

namespace {

// Reads a numeric cell into a Number; a bundle reads through to the member
// file that holds the cell.
int32_t ReadNumberCell(RsContext* ctx, int32_t row, int32_t column, bool wantOut, Number* n) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return ReadNumberCell(m, mr, mc, wantOut, n);
  }
  const ColumnInfo* c = ColumnOf(ctx, column);
  // rsReadValue copies the full payload into the 8-byte buffer below, so a wider column must be
  // refused first.
  if (!c || !wantOut || !IsNumeric(c->type) || c->payload > 8) return -1;
  const int32_t kind = c->type & 0xFF;
  if (KindWidth(kind) == 0) return -7;
  uint8_t raw[8] = {};
  const int32_t r = rsReadValue(ctx, row, column, raw);
  if (r != 0) return r;
  *n = Decode(raw, kind);
  return 0;
}

}  // namespace

// Floating values are clamped, so 3e9 gives 2147483647, while wider integers keep their low 32
// bits, so 4294967301 gives 5. On an error or an absent cell, out is left untouched.
int32_t rsReadInteger(RsContext* ctx, int32_t row, int32_t column, int32_t* out) {
  Number n;
  const int32_t r = ReadNumberCell(ctx, row, column, out != nullptr, &n);
  if (r != 0) return r;
  if (n.isFloat) {
    // Toward zero, held inside the 32-bit range.
    const double t = std::trunc(n.d);
    *out = std::isnan(t)        ? 0
           : t >= 2147483647.0  ? std::numeric_limits<int32_t>::max()
           : t <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                : static_cast<int32_t>(t);
  } else {
    *out = static_cast<int32_t>(n.isSigned ? static_cast<uint64_t>(n.s) : n.u);
  }
  return 0;
}

// Integer cells are converted as well; 64-bit ones beyond 2^53 may be rounded to the nearest
// double.
int32_t rsReadReal(RsContext* ctx, int32_t row, int32_t column, double* out) {
  Number n;
  const int32_t r = ReadNumberCell(ctx, row, column, out != nullptr, &n);
  if (r != 0) return r;
  *out = n.d;
  return 0;
}

// First step of reading a type 2 cell: it takes the 16-bit length and leaves the stream at the
// value, where rsReadFixed goes on. Returns the length, 0 for an empty value, -7 for none and -1
// for a failure.
int32_t rsGetFixedSize(RsContext* ctx, int32_t row, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsGetFixedSize(m, mr, mc);
  }
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || c->type != 2) return -1;
  RsFile* f = ctx->file;
  uint16_t len = 0;
  if (!SeekCell(ctx, row, column) || full_read(&f->stream, &len, 1, IO_U16LE) != 1) {
    InvalidateCursor(f);
    return -1;
  }
  if (len == 0) {
    InvalidateCursor(f);
    return -7;
  }
  // 0xFFFF marks an empty value and is exempt from the limit. In a cell with a payload of 10, a
  // stored 12 is refused.
  if (len != 0xFFFF && len > c->payload) {  // a stored length longer than the cell
    InvalidateCursor(f);
    return -1;
  }
  // The 2 records that the length prefix has been consumed. It allows rsReadFixed and keeps
  // SeekAbs from making a relative move from the middle of the cell.
  f->cursorInside = 2;
  return len == 0xFFFF ? 0 : len;
}

// Takes no row or column: it continues where rsGetFixedSize stopped, so no other cell of the same
// file may be used in between. For a bundle it goes to the member that the last MapCell chose.
int32_t rsReadFixed(RsContext* ctx, void* dst, int32_t length) {
  if (IsBundle(ctx))
    return ctx->file->currentMember ? rsReadFixed(ctx->file->currentMember, dst, length) : -1;
  if (!ctx) return -1;
  RsFile* f = ctx->file;
  if (f->cursorColumn < 0 || f->cursorInside != 2) return -1;
  const ColumnInfo& c = f->columns[static_cast<size_t>(f->cursorColumn)];
  // The limit is the cell's payload, so a read cannot run into the next cell.
  if (length < 0 || static_cast<uint32_t>(length) > c.payload || (length > 0 && !dst)) return -1;
  if (length > 0 && io_read(&f->stream, dst, length, 0) != length) {
    InvalidateCursor(f);
    return -1;
  }
  // The prefix is already behind the stream, so the length is compared with the payload alone.
  // With a payload of 10, reading 10 bytes moves to the next cell, while reading 4 drops the
  // cursor.
  Advance(f, length, c.payload);
  return 0;
}

int32_t rsWriteFixed(RsContext* ctx, int32_t row, int32_t column, const void* src, int32_t length) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsWriteFixed(m, mr, mc, src, length);
  }
  if (ctx->file->readOnly) return -1;
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || c->type != 2 || length < 0 || static_cast<uint32_t>(length) > c->payload ||
      (length > 0 && !src))
    return -1;
  RsFile* f = ctx->file;
  // An empty value is stored as 0xFFFF because a length of 0 already means that the cell has no
  // value.
  uint16_t stored = length == 0 ? 0xFFFF : static_cast<uint16_t>(length);
  if (!SeekCell(ctx, row, column) || !full_write(&f->stream, &stored, 1, IO_U16LE) ||
      (length > 0 && io_write(&f->stream, const_cast<void*>(src), length, 0) != length)) {
    InvalidateCursor(f);
    return -1;
  }
  f->cursorInside = 2;
  Advance(f, length, c->payload);
  return 0;
}

// Lends the caller the file's own stream, placed at the start of the cell, prefix included. The
// caller reports the bytes it moved to rsEndBinary; until then the cursor still claims the stream
// is at the cell's start.
iodesc* rsBeginBinary(RsContext* ctx, int32_t row, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return nullptr;
    return rsBeginBinary(m, mr, mc);
  }
  if (!ctx || !SeekCell(ctx, row, column)) return nullptr;
  return &ctx->file->stream;
}

void rsEndBinary(RsContext* ctx, int32_t bytes) {
  if (IsBundle(ctx)) {
    if (ctx->file->currentMember) rsEndBinary(ctx->file->currentMember, bytes);
    return;
  }
  // With no bytes moved the stream is still at the cell's start, so the cursor stays valid.
  if (!ctx || bytes == 0) return;
  RsFile* f = ctx->file;
  if (f->cursorColumn < 0) return;
  // Only a transfer of the whole cell leaves the stream at the next cell.
  Advance(f, bytes, CellBytes(f->columns[static_cast<size_t>(f->cursorColumn)]));
}

namespace {

// Passed to the compare callbacks through their untyped data pointer. For text, scratch must hold
// payload + 1 bytes, since a terminator is written after the longest value.
struct SearchData {
  int32_t kind;
  uint32_t payload;
  char* scratch;
};

// Follows a member cell that lies in a member bundle down to the record set
// that stores it; 0, or -7 when it cannot be mapped.
int32_t MapToStoredCell(RsContext** m, int32_t* row, int32_t* column) {
  // The same variables serve as input and output. This works because MapCell takes its inputs by
  // value and writes its results last.
  while (IsBundle(*m))
    if (MapCell(*m, *row, *column, m, row, column) != 0) return -7;
  return ColumnOf(*m, *column) ? 0 : -7;
}

// Both numbers must be decoded with the same kind, as only a's flags are looked at. Integers are
// compared as integers, because as doubles 2^53 and 2^53 + 1 would be equal.
int Order(const Number& a, const Number& b) {
  if (a.isFloat) return a.d < b.d ? -1 : a.d > b.d ? 1 : 0;
  if (a.isSigned) return a.s < b.s ? -1 : a.s > b.s ? 1 : 0;
  return a.u < b.u ? -1 : a.u > b.u ? 1 : 0;
}

// Sets cmp to the order of the cell relative to the key and returns the number of bytes taken from
// the stream, or a negative code. The key must be in the column's own kind and little-endian.
int32_t CompareNumeric(iodesc* d, const void* key, void* data, int32_t* cmp) {
  auto* s = static_cast<SearchData*>(data);
  const int32_t w = KindWidth(s->kind);
  uint8_t cell[9] = {};
  if (io_read(d, cell, w + 1, 0) != w + 1) return -1;
  if (cell[0] == 0) return -7;
  *cmp = Order(Decode(cell + 1, s->kind), Decode(static_cast<const uint8_t*>(key), s->kind));
  return w + 1;
}

int32_t CompareText(iodesc* d, const void* key, void* data, int32_t* cmp) {
  auto* s = static_cast<SearchData*>(data);
  if (!s->scratch) return -1;
  uint16_t len = 0;
  if (full_read(d, &len, 1, IO_U16LE) != 1) return -1;
  // Both an empty value and a missing one compare as the empty string here.
  const uint32_t stored = len == 0xFFFF ? 0 : len;
  // Checked before the read, since a longer value would overrun scratch.
  if (stored > s->payload) return -1;
  if (stored > 0 &&
      io_read(d, s->scratch, static_cast<int32_t>(stored), 0) != static_cast<int32_t>(stored))
    return -1;
  s->scratch[stored] = '\0';
  const int c = strcmp(s->scratch, static_cast<const char*>(key));
  *cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
  return static_cast<int32_t>(2 + stored);
}

}  // namespace

// The column must be sorted in ascending order over the searched rows. When the search ends, row
// receives the last row probed, even if the key was not found, so the return value has to be
// checked first.
int32_t rsBinarySearch(RsContext* ctx, int32_t first, int32_t count, int32_t column,
                       const void* key, int32_t mode, void* scratch, int32_t* row) {
  // A bundle's column is described by the record set that stores it, which
  // may lie inside a member that is a bundle again.
  RsContext* holder = ctx;
  int32_t held = column;
  while (IsBundle(holder)) {
    RsFile* b = holder->file;
    if (held < 0 || static_cast<size_t>(held) >= b->columnMap.size()) return -7;
    const auto& map = b->columnMap[static_cast<size_t>(held)];
    holder = b->members[map.first];
    held = static_cast<int32_t>(map.second);
  }
  const ColumnInfo* c = ColumnOf(holder, held);
  if (!c || !key || first < 0) return -7;
  RsFile* f = ctx->file;
  SearchData data{c->type & 0xFF, c->payload, static_cast<char*>(scratch)};
  io_cmp_fn cmp;
  if (IsNumeric(c->type) && mode == 0) {
    if (KindWidth(data.kind) == 0) return -7;
    cmp = CompareNumeric;
  } else {
    // Such a cell holds only a reference, so there is no text in it to compare.
    if (c->type == 0x0801) return -1;
    cmp = CompareText;
  }
  if (count <= 0) return -7;
  if (IsBundle(ctx)) {
    // The result stays -2, not found, unless a probe matches or fails. With first 10 and count 4
    // the range is 10 to 13 and the first probe is row 11; if that cell is below the key, the next
    // probe is row 12.
    int32_t lo = first, hi = first + count - 1, mid = first, result = -2;
    while (hi >= lo) {
      mid = lo + (hi - lo) / 2;
      RsContext* m;
      int32_t mr, mc;
      if (MapCell(ctx, mid, column, &m, &mr, &mc) != 0 || MapToStoredCell(&m, &mr, &mc) != 0) {
        result = -7;
        break;
      }
      // Looked up anew for each probe, since a later member row may have a column of the same size
      // but another type.
      const ColumnInfo& mcol = m->file->columns[static_cast<size_t>(mc)];
      SearchData md{mcol.type & 0xFF, mcol.payload, static_cast<char*>(scratch)};
      if (!SeekCell(m, mr, mc)) {
        result = -1;
        break;
      }
      int32_t cmpResult = 0;
      const int32_t used = cmp(&m->file->stream, key, &md, &cmpResult);
      if (used <= 0) {
        result = -1;
        break;
      }
      // A text compare may stop short of the cell's end; passing the bytes really used drops the
      // cursor in that case.
      Advance(m->file, used, CellBytes(mcol));
      if (cmpResult == 0) {
        result = 0;
        break;
      }
      if (cmpResult < 0) {
        lo = mid + 1;
      } else {
        if (mid <= first) break;
        hi = mid - 1;
      }
    }
    if (row) *row = mid;
    return result;
  }
  if (!SeekCell(ctx, first, column)) return -1;
  int32_t idx = 0;
  const int32_t r =
      io_binsearch(&f->stream, count, static_cast<int32_t>(f->rowSize), key, cmp, &data, &idx);
  // The search moves the stream by itself, so the cursor no longer describes its position.
  InvalidateCursor(f);
  if (row) *row = idx + first;
  return r;
}

int32_t rsGetVariableSize(RsContext* ctx, int32_t row, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsGetVariableSize(m, mr, mc);
  }
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || c->type != 0x0801) return -1;
  RsFile* f = ctx->file;
  auto* vb = static_cast<VbFile*>(f->sideFile);
  if (!vb || !SeekCell(ctx, row, column)) return -1;
  int32_t len = 0;
  // Reads the reference from the cell and leaves the side file's stream at the value for
  // rsReadVariable. A result other than 0 and -1 still means the 8 bytes were consumed, so the
  // cursor moves on.
  const int32_t r = rsvbGetIO(vb, &f->stream, 0, nullptr, &len);
  if (r == -1) {
    InvalidateCursor(f);
    return -1;
  }
  Advance(f, 8, 8);
  return r == 0 ? len : r;
}

// Continues from the side file's position, so it must directly follow the rsGetVariableSize call
// for the same cell.
int32_t rsReadVariable(RsContext* ctx, void* dst, int32_t length) {
  if (IsBundle(ctx))
    return ctx->file->currentMember ? rsReadVariable(ctx->file->currentMember, dst, length) : -1;
  if (!ctx || length < 0 || (length > 0 && !dst)) return -1;
  auto* vb = static_cast<VbFile*>(ctx->file->sideFile);
  if (!vb) return -1;
  iodesc* d = nullptr;
  // The side file's stream stands at the value after rsGetVariableSize.
  if (length == 0) return 0;
  d = rsvbStream(vb);
  return d && io_read(d, dst, length, 0) == length ? 0 : -1;
}

namespace {

// An 8-byte cell in memory: a reference is made there before it is written.
struct Scratch {
  uint8_t bytes[8] = {};
  int32_t at = 0;
  // The descriptor's handle points back at this object, so a Scratch must not be copied or moved:
  // the copy would write into the original.
  iodesc d{Read, Write, Seek, this, nullptr};
  static int32_t Read(iodesc*, void*, int32_t) { return -1; }
  static int32_t Write(iodesc* d, const void* src, int32_t n) {
    auto* s = static_cast<Scratch*>(d->handle);
    if (n < 0 || n > 8 - s->at) return -1;
    memcpy(s->bytes + s->at, src, static_cast<size_t>(n));
    s->at += n;
    return n;
  }
  static int32_t Seek(iodesc* d, int32_t, int32_t* high, int32_t) {
    if (high) *high = 0;
    return static_cast<Scratch*>(d->handle)->at;
  }
};

}  // namespace

// Checks that the values referred to by the rows end inside the side file. Returns 0,
// kErrNotRecordSet for one that does not, -1 for a read failure and -3 when memory runs out.
int32_t rsimpl::CheckValuesInside(RsFile* f, VbFile* vb) {
  std::vector<uint32_t> cells;
  for (const ColumnInfo& c : f->columns)
    if (c.type == 0x0801) cells.push_back(c.offset);
  if (cells.empty() || f->rowCount == 0) return 0;
  uint64_t size = 0;
  if (!SideFileEnd(vb, &size)) return -1;
  // Rows of a usual size are read one after another, whole: one pass
  // through the buffer, no seek per row.
  const bool whole = f->rowSize <= 0x10000;
  // For larger rows, reading stops after the last reference, and each row is sought separately.
  const uint32_t span = whole ? f->rowSize : cells.back() + 8;
  std::vector<uint8_t> row;
  try {
    row.resize(span);
  } catch (...) {
    return -3;
  }
  InvalidateCursor(f);
  int32_t result = 0;
  for (uint32_t r = 0; r < f->rowCount && result == 0; ++r) {
    if (((!whole || r == 0) && !SeekAbs(f, r, 0)) ||
        io_read(&f->stream, row.data(), static_cast<int32_t>(span), 0) !=
            static_cast<int32_t>(span)) {
      result = -1;
      break;
    }
    // io_read moved the stream without the cursor knowing; the next SeekAbs must use an absolute
    // offset.
    InvalidateCursor(f);
    for (const uint32_t at : cells) {
      const auto value = rowset::DecodeVbRef(rowset::ReadVbRef(row.data() + at));
      if (!value) continue;  // no value, an empty one, or one no read takes
      // Only a value that may reach the end needs its length read.
      const uint64_t longest = value->prefixWidth == 1   ? 0xFF
                               : value->prefixWidth == 2 ? 0xFFFF
                                                         : 0x7FFFFFFF;
      const uint64_t head = value->offset + static_cast<uint64_t>(value->prefixWidth);
      // At offset 1000 with a 1-byte prefix, the value ends at 1256 at the latest. A side file of
      // 1256 bytes or more passes without a read; in a shorter one the real length decides.
      if (head + longest <= size) continue;
      uint64_t end = 0;
      // The first test keeps ValueEnd from being asked for a length prefix that itself lies past
      // the end.
      if (head > size || !ValueEnd(vb, *value, &end) || end > size) {
        result = kErrNotRecordSet;
        break;
      }
    }
  }
  InvalidateCursor(f);
  return result;
}

int32_t rsWriteVariable(RsContext* ctx, int32_t row, int32_t column, const void* src,
                        int32_t length) {
  if (IsBundle(ctx)) {
    RsContext* m;
    int32_t mr, mc;
    if (MapCell(ctx, row, column, &m, &mr, &mc) != 0) return -7;
    return rsWriteVariable(m, mr, mc, src, length);
  }
  if (ctx->file->readOnly) return -1;
  const ColumnInfo* c = ColumnOf(ctx, column);
  if (!c || c->type != 0x0801) return -1;
  RsFile* f = ctx->file;
  auto* vb = static_cast<VbFile*>(f->sideFile);
  if (!vb || f->stream.read == offset_read) return -1;
  // A side file that lost a value keeps none of this open's values.
  if (const int error = f->sideLost ? f->sideLost : WriteError(rsvbStream(vb))) {
    errno = error;
    return -1;
  }
  const uint64_t before = ValuesAdded(vb);
  if (!SeekCell(ctx, row, column)) return -1;
  int32_t r;
  // With 100 rows counted at open, row 99 takes the careful path, while row 100, appended since,
  // is written directly.
  if (static_cast<int64_t>(RowBase(ctx)) + row < f->rowCountAtOpen) {
    // A row the header counts already gets its new value on disk before the
    // reference to it: a writer killed in between leaves the row's old
    // value, never a reference past the end of the side file.
    Scratch ref;
    r = rsvbAssign(vb, &ref.d, src, length);
    // The flush must come before the reference is written; the reverse order could leave a counted
    // row pointing at a value that never reached the file.
    if (r == 0 && !io_flush_buf(rsvbStream(vb))) r = -1;
    if (r == 0 && io_write(&f->stream, ref.bytes, 8, 0) != 8) r = -1;
  } else {
    r = rsvbAssign(vb, &f->stream, src, length);
  }
  if (vb == f->sideAtOpen) f->sideAddedOwn += ValuesAdded(vb) - before;
  // Set even when the call fails, because the value may have been added before the reference to it
  // could be written.
  if (ValuesAdded(vb) != before) f->sideWritten = true;
  if (r == 0)
    Advance(f, 8, 8);
  else
    InvalidateCursor(f);
  return r;
}

// An empty record set is at its beginning and its end at once, and a null context counts as both
// too.
int32_t crsBOF(RsContext* ctx, int32_t row) {
  return row == -1 || !ctx || rsGetRowCount(ctx) == 0 ? 1 : 0;
}

int32_t crsEOF(RsContext* ctx, int32_t row) {
  if (!ctx) return 1;
  return row < 0 || static_cast<uint32_t>(row) >= ctx->file->rowCount ? 1 : 0;
}
