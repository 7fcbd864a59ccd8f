/*
 * Converts headers, cells, references and statistics blocks between structs and their bytes on
 * disk. Each header encoder appends fields in the order its decoder reads them, so a layout change
 * has to be made in both, and in the matching size function. The header decoders check the
 * signature first, then rely on the reader staying failed after a short read, and fill the output
 * only on success. Nothing is kept between calls.
 */
#include "layout.h"

#include <cstdio>
#include <cstring>

#include "bytes.h"

namespace rowset {

// ---- Record-set file -----------------------------------------------------

std::vector<uint8_t> EncodeRsfHeader(const RsfHeader& h) {
  ByteWriter w;
  w.Bytes(reinterpret_cast<const uint8_t*>("RSF"), 3);
  w.U16(h.version);
  w.U16(h.flags);
  // The counts are stored in 16 bits, so the caller must keep files, columns and properties at
  // 65535 or fewer each.
  w.U16(static_cast<uint16_t>(h.firstRows.size()));
  w.U16(static_cast<uint16_t>(h.columns.size()));
  const bool props = (h.flags & kRsfProperties) != 0;
  if (props) w.U16(static_cast<uint16_t>(h.properties.size()));
  w.U32(h.rowCount);
  w.U16(h.currentFile);
  for (uint32_t r : h.firstRows) w.U32(r);
  for (const auto& c : h.columns) {
    w.Str16(c.name);
    w.U16(c.type);
    w.U16(c.size);
  }
  if (props) {
    for (const auto& p : h.properties) {
      w.Str16(p.name);
      w.U16(p.value);
    }
  }
  // Versions below 2 hold the extra size in two bytes, later ones in four; RsfHeaderSize and
  // DecodeRsfHeader make the same choice.
  if (h.version < 2)
    w.U16(static_cast<uint16_t>(h.extraSize));
  else
    w.U32(h.extraSize);
  return w.take();
}

uint64_t RsfHeaderSize(const RsfHeader& h) {
  uint64_t n = kRsfFixedSize + ((h.flags & kRsfProperties) ? 2 : 0) + 4 * h.firstRows.size();
  // Six bytes are the name length, type and size. A version 2 header with one file, one column
  // named "ab" and no properties takes 17 + 4 + 8 + 4 = 33 bytes before the extra block.
  for (const auto& c : h.columns) n += 6 + c.name.size();
  if (h.flags & kRsfProperties)
    for (const auto& p : h.properties) n += 4 + p.name.size();
  n += h.version < 2 ? 2 : 4;
  return n + h.extraSize;
}

int DecodeRsfHeader(const uint8_t* data, size_t size, RsfHeader* out, size_t* used) {
  if (!data || size < 3 || memcmp(data, "RSF", 3) != 0) return kErrNotSignature;
  ByteReader r(data, size);
  r.Skip(3);
  RsfHeader h;
  h.version = r.U16();
  h.flags = r.U16();
  const uint16_t files = r.U16();
  const uint16_t columns = r.U16();
  // The count is present only with the flag; reading it regardless would shift every field after
  // it.
  const uint16_t props = (h.flags & kRsfProperties) ? r.U16() : 0;
  h.rowCount = r.U32();
  h.currentFile = r.U16();
  if (!r.ok() || files == 0) return kErrNotRecordSet;
  h.firstRows.resize(files);
  for (auto& f : h.firstRows) f = r.U32();
  h.columns.reserve(columns);
  // Stopping at the first failed read keeps a corrupt count from filling the list with empty
  // columns.
  for (uint16_t i = 0; i < columns && r.ok(); ++i) {
    Column c;
    c.name = r.Str16();
    c.type = r.U16();
    c.size = r.U16();
    h.columns.push_back(std::move(c));
  }
  for (uint16_t i = 0; i < props && r.ok(); ++i) {
    Property p;
    p.name = r.Str16();
    p.value = r.U16();
    h.properties.push_back(std::move(p));
  }
  h.extraSize = h.version < 2 ? r.U16() : r.U32();
  if (!r.ok()) return kErrNotRecordSet;
  // This is where the extra block starts. Whether extraSize bytes really follow is not checked
  // here.
  if (used) *used = r.offset();
  if (out) *out = std::move(h);
  return 0;
}

uint32_t PayloadWidth(uint16_t type, uint16_t size) {
  // Bits 8 to 11 of the type give the payload width, and zero there falls back to the column's
  // size: type 0x1400 is 4 bytes wide whatever its size says.
  const uint32_t w = (type >> 8) & 0xF;
  return w ? w : size;
}

bool IsNumericType(uint16_t type) {
  return (type & 0xF000) != 0;
}

uint32_t CellSize(uint16_t type, uint16_t size) {
  if (type == 0) return size;
  if (type == 2) return 2u + size;
  if (type == 0x0801) return 8;
  const uint32_t payload = PayloadWidth(type, size);
  // A numeric cell has one more byte in front that tells whether a value is present, so type
  // 0x1400 takes 5 bytes.
  return IsNumericType(type) ? payload + 1 : payload;
}

uint32_t VisibleColumns(uint16_t flags, size_t total) {
  size_t hidden = ((flags & kRsfFileIndexColumn) ? 1 : 0) + ((flags & kRsfReferenceColumn) ? 1 : 0);
  // A total too small for its hidden columns gives 0 instead of wrapping around.
  return total > hidden ? static_cast<uint32_t>(total - hidden) : 0;
}

RowLayout ComputeRowLayout(const std::vector<Column>& columns) {
  RowLayout l;
  uint64_t sum = 0;
  for (const auto& c : columns) {
    l.offsets.push_back(static_cast<uint32_t>(sum));
    sum += CellSize(c.type, c.size);
  }
  // The sum fits for up to 65535 columns: the widest cell is 65537 bytes, and the product is
  // exactly 4294967295.
  l.rowSize = static_cast<uint32_t>(sum);
  return l;
}

int64_t RowLimit(uint64_t headerSize, uint32_t rowSize) {
  if (rowSize == 0 || headerSize > 0x7FFFFFFF) return 0;
  // With a 1000-byte header and 100-byte rows this gives 21474826, the first row whose end
  // (2147483700) lies past 0x7FFFFFFF.
  return static_cast<int64_t>((0x7FFFFFFFu - headerSize) / rowSize);
}

RowRange FileRows(const RsfHeader& h, size_t k) {
  const size_t n = h.firstRows.size();
  if (k >= n || k > h.currentFile) return {};
  const uint32_t first = h.firstRows[k];
  // The file being filled ends at the row count, earlier ones where the next begins. With first
  // rows 0, 10, 25, current file 1 and 18 rows, file 0 is [0, 10), file 1 is [10, 18) and file 2
  // is empty.
  const uint32_t end = k == h.currentFile || k + 1 >= n ? h.rowCount : h.firstRows[k + 1];
  return {first, end < first ? first : end};
}

std::vector<uint8_t> EncodeFixedBinary(const std::optional<std::vector<uint8_t>>& value,
                                       uint16_t size) {
  std::vector<uint8_t> cell(2u + size, 0);
  uint16_t len = 0;
  if (value) {
    const size_t n = value->size() < size ? value->size() : size;
    // Length 0 already means no value, so a present but empty value is marked 0xFFFF. Longer
    // values are cut to the column size.
    len = n == 0 ? 0xFFFF : static_cast<uint16_t>(n);
    if (n > 0) memcpy(cell.data() + 2, value->data(), n);
  }
  cell[0] = static_cast<uint8_t>(len);
  cell[1] = static_cast<uint8_t>(len >> 8);
  return cell;
}

std::optional<std::vector<uint8_t>> DecodeFixedBinary(const uint8_t* cell, uint16_t size,
                                                      bool* ok) {
  const uint16_t len = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
  if (ok) *ok = true;
  if (len == 0) return std::nullopt;
  if (len == 0xFFFF) return std::vector<uint8_t>{};
  // A length beyond the column would read past the cell; `ok` separates this from a cell without a
  // value.
  if (len > size) {
    if (ok) *ok = false;
    return std::nullopt;
  }
  return std::vector<uint8_t>(cell + 2, cell + 2 + len);
}

std::vector<uint8_t> EncodeNumeric(std::optional<uint64_t> value, uint32_t payload) {
  std::vector<uint8_t> cell(1u + payload, 0);
  if (value) {
    cell[0] = 1;
    // Low byte first: 0x1234 with payload 2 becomes 01 34 12. A narrower payload drops the high
    // bytes, and bytes past the eighth stay zero.
    for (uint32_t i = 0; i < payload && i < 8; ++i)
      cell[1 + i] = static_cast<uint8_t>(*value >> (8 * i));
  }
  return cell;
}

std::optional<uint64_t> DecodeNumeric(const uint8_t* cell, uint32_t payload) {
  if (cell[0] != 1) return std::nullopt;
  uint64_t v = 0;
  for (uint32_t i = 0; i < payload && i < 8; ++i)
    v |= static_cast<uint64_t>(cell[1 + i]) << (8 * i);
  // The value is not sign-extended: a one-byte payload of FF comes back as 255.
  return v;
}

// ---- Variable-binary side file ---------------------------------------------

std::vector<uint8_t> EncodeVbfHeader() {
  ByteWriter w;
  w.Bytes(reinterpret_cast<const uint8_t*>("VBF"), 3);
  w.U16(1);
  w.Zeros(8);
  return w.take();
}

bool IsVbfHeader(const uint8_t* data, size_t size) {
  return data && size >= kVbfHeaderSize && memcmp(data, "VBF", 3) == 0;
}

int LengthPrefixWidth(uint64_t length) {
  return length < 256 ? 1 : length < 65536 ? 2 : 4;
}

std::vector<uint8_t> EncodeVbValue(const std::vector<uint8_t>& value) {
  ByteWriter w;
  // The bytes do not tell how wide their prefix is; a reader takes that from the VbRef, so
  // MakeVbRef needs the same width.
  switch (LengthPrefixWidth(value.size())) {
    case 1:
      w.U8(static_cast<uint8_t>(value.size()));
      break;
    case 2:
      w.U16(static_cast<uint16_t>(value.size()));
      break;
    default:
      w.U32(static_cast<uint32_t>(value.size()));
      break;
  }
  w.Bytes(value.data(), value.size());
  return w.take();
}

std::optional<VbRef> MakeVbRef(uint64_t offset, int prefixWidth) {
  if (prefixWidth != 1 && prefixWidth != 2 && prefixWidth != 4) return std::nullopt;
  if ((offset >> 32) > 0x0FFFFFFF) return std::nullopt;
  // The width takes the top four bits of `high`, leaving 60 for the offset: offset 0x10000000D
  // with width 2 gives low 0x0000000D and high 0x20000001.
  return VbRef{static_cast<uint32_t>(offset),
               (static_cast<uint32_t>(prefixWidth) << 28) | static_cast<uint32_t>(offset >> 32)};
}

std::optional<VbTarget> DecodeVbRef(VbRef ref) {
  const uint32_t width = ref.high >> 28;
  // kVbNone and kVbEmpty both have width 0 and end here, so a caller must compare with them to
  // tell the two apart.
  if (width != 1 && width != 2 && width != 4) return std::nullopt;
  return VbTarget{(static_cast<uint64_t>(ref.high & 0x0FFFFFFF) << 32) | ref.low,
                  static_cast<int>(width)};
}

void EncodeVbRef(VbRef ref, uint8_t out[8]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(ref.low >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(ref.high >> (8 * i));
  }
}

VbRef ReadVbRef(const uint8_t in[8]) {
  ByteReader r(in, 8);
  VbRef ref;
  ref.low = r.U32();
  ref.high = r.U32();
  return ref;
}

// ---- Bundle file ------------------------------------------------------------

std::vector<uint8_t> EncodeRsbHeader(const RsbHeader& h) {
  ByteWriter w;
  w.Bytes(reinterpret_cast<const uint8_t*>("RSB"), 3);
  w.U16(h.version);
  w.U16(h.flags);
  w.U16(h.rows);
  w.U16(h.columns);
  w.U16(h.keyMember);
  w.U16(0);
  // No name count is stored; the decoder expects rows × columns names, so the list must have
  // exactly that many.
  for (const auto& n : h.names) w.Str16(n);
  w.U32(h.extraSize);
  return w.take();
}

uint64_t RsbHeaderSize(const RsbHeader& h) {
  // Signature, six 16-bit fields and the extra size: 3 + 12 + 4.
  uint64_t n = 19;
  for (const auto& s : h.names) n += 2 + s.size();
  return n + h.extraSize;
}

int DecodeRsbHeader(const uint8_t* data, size_t size, RsbHeader* out, size_t* used) {
  if (!data || size < 3 || memcmp(data, "RSB", 3) != 0) return kErrNotSignature;
  ByteReader r(data, size);
  r.Skip(3);
  RsbHeader h;
  h.version = r.U16();
  h.flags = r.U16();
  h.rows = r.U16();
  h.columns = r.U16();
  h.keyMember = r.U16();
  r.U16();
  if (!r.ok()) return kErrNotRecordSet;
  const size_t count = size_t{h.rows} * h.columns;
  // Each name takes at least its 2-byte length: a count the input cannot hold is corrupt.
  if (count > r.remaining() / 2) return kErrNotRecordSet;
  h.names.reserve(count);
  for (size_t i = 0; i < count && r.ok(); ++i) h.names.push_back(r.Str16());
  h.extraSize = r.U32();
  if (!r.ok()) return kErrNotRecordSet;
  if (used) *used = r.offset();
  if (out) *out = std::move(h);
  return 0;
}

std::string GeneratedMemberName(const std::string& bundlePath, uint32_t index, uint16_t flags) {
  const size_t sep = bundlePath.find_last_of(":\\/");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  std::string head, suffix;
  char separator;
  if (flags & kRsbKeepFileName) {
    head = bundlePath.substr(0, nameStart);
    suffix = bundlePath.substr(nameStart);
    separator = '_';
  } else {
    const size_t dot = bundlePath.rfind('.');
    // A dot before the last separator belongs to a directory, not to an extension.
    if (dot != std::string::npos && dot >= nameStart) {
      head = bundlePath.substr(0, dot);
      suffix = bundlePath.substr(dot + 1);
    } else {
      head = bundlePath;
    }
    separator = '.';
  }
  char hex[16];
  snprintf(hex, sizeof hex, "%x", index);
  // For "dir/t.rsb" and index 26 this gives "dir/t#1a.rsb", or "dir/#1a_t.rsb" with
  // kRsbKeepFileName.
  return head + "#" + hex + separator + suffix;
}

// ---- Statistics extra block ---------------------------------------------------

StatsSizing SizeStatsBlock(uint32_t files, uint32_t columns, int32_t slotsPerFile) {
  StatsSizing s;
  s.perFile = slotsPerFile < 0 ? kDefaultSlots : static_cast<uint32_t>(slotsPerFile);
  // Several files need one share each plus one for the whole table: 3 files at 10 slots make 40,
  // and 5 columns then take 5 × 41 + 31 = 236 bytes.
  s.slots = files > 1 ? s.perFile * (files + 1) : s.perFile;
  s.size = uint64_t{columns} * (uint64_t{s.slots} + 1) + kStatsHeaderSize;
  return s;
}

uint64_t StatsFileOffset(uint32_t visibleColumns, uint32_t file, uint32_t slotsPerFile) {
  // The added 1 steps over the whole table's share: with 5 columns and 10 slots, file 0 starts at
  // 50.
  return uint64_t{visibleColumns} * (uint64_t{file} + 1) * slotsPerFile;
}

std::vector<uint8_t> EncodeStatsBlock(const StatsFrame& f, uint32_t columns) {
  ByteWriter w;
  w.U32(f.value);
  w.U16(kStatsMarker);
  w.Bytes(f.area, sizeof f.area);
  w.U8(f.byte);
  w.U32(f.slots);
  w.Zeros(size_t{columns} * f.slots);
  // Missing entries are written as zeros, so the block keeps the length that SizeStatsBlock
  // computes.
  for (uint32_t i = 0; i < columns; ++i) w.U8(i < f.perColumn.size() ? f.perColumn[i] : 0);
  return w.take();
}

int DecodeStatsBlock(const uint8_t* data, size_t size, uint32_t columns, uint32_t files,
                     StatsFrame* out) {
  ByteReader r(data, size);
  StatsFrame f;
  f.value = r.U32();
  f.marker = r.U16();
  const auto area = r.Bytes(sizeof f.area);
  if (r.ok()) memcpy(f.area, area.data(), sizeof f.area);
  f.byte = r.U8();
  if (f.marker >= kStatsMarker) {
    f.slots = r.U32();
    f.perFile = files > 1 ? f.slots / (files + 1) : f.slots;
    f.headerSize = kStatsHeaderSize;
  } else {
    // In the older layout the marker field is itself the slot count, and no separate count
    // follows.
    f.slots = f.perFile = f.marker;
    f.headerSize = kOldStatsHeaderSize;
  }
  r.Skip(size_t{columns} * f.slots);
  f.perColumn = r.Bytes(columns);
  if (!r.ok()) return kErrNotRecordSet;
  if (out) *out = std::move(f);
  return 0;
}

}  // namespace rowset
