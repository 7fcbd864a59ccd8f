#pragma once

// Byte layouts of the record-set file ("RSF"), its variable-binary side file
// ("VBF"), the bundle file ("RSB") and the statistics extra block. All
// integers are little-endian and unaligned; strings are a u16 length and the
// bytes without a terminator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rowset {

constexpr int kErrNotSignature = -9;
constexpr int kErrNotRecordSet = -2049;

// ---- Record-set file -----------------------------------------------------

enum RsfFlag : uint16_t {
  kRsfFileIndexColumn = 0x0001,  // hidden last column, u16 file index
  kRsfRecreate = 0x0002,
  kRsfFixedFileCount = 0x0004,
  kRsfReferenceColumn = 0x0008,  // hidden u32 reference index after the visible columns
  kRsfProperties = 0x4000,
};

struct Column {
  std::string name;
  uint16_t type = 0;
  uint16_t size = 0;
  bool operator==(const Column&) const = default;
};

struct Property {
  std::string name;
  uint16_t value = 0;
  bool operator==(const Property&) const = default;
};

struct RsfHeader {
  uint16_t version = 2;
  uint16_t flags = 0;
  uint32_t rowCount = 0;
  uint16_t currentFile = 0;
  std::vector<uint32_t> firstRows;   // one per source file
  std::vector<Column> columns;       // hidden columns included
  std::vector<Property> properties;  // stored only with kRsfProperties
  uint32_t extraSize = 0;
  bool operator==(const RsfHeader&) const = default;
};

// Fixed part before the file table: 17 bytes, plus 2 with properties.
constexpr size_t kRsfFixedSize = 17;

// The header bytes up to and including the extra-size field; the extra block
// of extraSize bytes follows them.
std::vector<uint8_t> EncodeRsfHeader(const RsfHeader& h);
// The whole header size H, extra block included.
uint64_t RsfHeaderSize(const RsfHeader& h);
// 0, kErrNotSignature, or kErrNotRecordSet for a truncated or inconsistent
// header. `used` receives the bytes up to the extra block.
int DecodeRsfHeader(const uint8_t* data, size_t size, RsfHeader* out, size_t* used);

uint32_t PayloadWidth(uint16_t type, uint16_t size);
bool IsNumericType(uint16_t type);
uint32_t CellSize(uint16_t type, uint16_t size);
uint32_t VisibleColumns(uint16_t flags, size_t total);

struct RowLayout {
  std::vector<uint32_t> offsets;  // per column, in the row
  uint32_t rowSize = 0;
};
RowLayout ComputeRowLayout(const std::vector<Column>& columns);

// First row index whose offset needs 64-bit arithmetic.
int64_t RowLimit(uint64_t headerSize, uint32_t rowSize);

// Rows [first, end) of source file k.
struct RowRange {
  uint32_t first = 0;
  uint32_t end = 0;
};
RowRange FileRows(const RsfHeader& h, size_t k);

// Cells. A fixed-binary cell is 2 + size bytes; a numeric cell 1 + payload.
std::vector<uint8_t> EncodeFixedBinary(const std::optional<std::vector<uint8_t>>& value,
                                       uint16_t size);
// nullopt when the cell holds no value or is malformed (`ok` tells which).
std::optional<std::vector<uint8_t>> DecodeFixedBinary(const uint8_t* cell, uint16_t size, bool* ok);
std::vector<uint8_t> EncodeNumeric(std::optional<uint64_t> value, uint32_t payload);
std::optional<uint64_t> DecodeNumeric(const uint8_t* cell, uint32_t payload);

// ---- Variable-binary side file ---------------------------------------------

constexpr size_t kVbfHeaderSize = 13;
std::vector<uint8_t> EncodeVbfHeader();
bool IsVbfHeader(const uint8_t* data, size_t size);

int LengthPrefixWidth(uint64_t length);
// The length prefix followed by the bytes.
std::vector<uint8_t> EncodeVbValue(const std::vector<uint8_t>& value);

struct VbRef {
  uint32_t low = 0;
  uint32_t high = 0;
  bool operator==(const VbRef&) const = default;
};
constexpr VbRef kVbNone{0, 0};
constexpr VbRef kVbEmpty{1, 0};
// nullopt when the offset does not fit in 60 bits or the width is not 1, 2, 4.
std::optional<VbRef> MakeVbRef(uint64_t offset, int prefixWidth);
struct VbTarget {
  uint64_t offset = 0;
  int prefixWidth = 0;
};
// nullopt for kVbNone, kVbEmpty and references without a valid width.
std::optional<VbTarget> DecodeVbRef(VbRef ref);
void EncodeVbRef(VbRef ref, uint8_t out[8]);
VbRef ReadVbRef(const uint8_t in[8]);

// ---- Bundle file ------------------------------------------------------------

enum RsbFlag : uint16_t {
  kRsbJoinA = 0x0004,
  kRsbJoinB = 0x0008,
  kRsbGeneratedNames = 0x0010,
  kRsbKeepFileName = 0x0020,
  kRsbMarker = 0x1000,
};

struct RsbHeader {
  uint16_t version = 1;
  uint16_t flags = kRsbMarker;
  uint16_t rows = 0;
  uint16_t columns = 0;
  uint16_t keyMember = 0;
  std::vector<std::string> names;  // rows × columns, row by row
  uint32_t extraSize = 0;
  bool operator==(const RsbHeader&) const = default;
};

constexpr size_t kRsbFlagsOffset = 5;
std::vector<uint8_t> EncodeRsbHeader(const RsbHeader& h);
uint64_t RsbHeaderSize(const RsbHeader& h);
int DecodeRsbHeader(const uint8_t* data, size_t size, RsbHeader* out, size_t* used);
std::string GeneratedMemberName(const std::string& bundlePath, uint32_t index, uint16_t flags);

// ---- Statistics extra block ---------------------------------------------------

constexpr uint16_t kStatsMarker = 0x1000;
constexpr uint32_t kDefaultSlots = 90;
constexpr size_t kStatsHeaderSize = 31;
constexpr size_t kOldStatsHeaderSize = 27;

struct StatsSizing {
  uint32_t perFile = 0;  // slots per column per file
  uint32_t slots = 0;    // slots per column in all
  uint64_t size = 0;     // block bytes
};
// slotsPerFile < 0 takes the default.
StatsSizing SizeStatsBlock(uint32_t files, uint32_t columns, int32_t slotsPerFile);
// Offset of file `file`'s slots from the first slot (whole table first).
uint64_t StatsFileOffset(uint32_t visibleColumns, uint32_t file, uint32_t slotsPerFile);

struct StatsFrame {
  uint32_t value = 0;
  uint16_t marker = kStatsMarker;
  uint8_t area[20] = {};
  uint8_t byte = 0;
  uint32_t slots = 0;
  uint32_t perFile = 0;
  size_t headerSize = kStatsHeaderSize;
  std::vector<uint8_t> perColumn;
};
std::vector<uint8_t> EncodeStatsBlock(const StatsFrame& f, uint32_t columns);
// 0, or kErrNotRecordSet when the block is truncated.
int DecodeStatsBlock(const uint8_t* data, size_t size, uint32_t columns, uint32_t files,
                     StatsFrame* out);

}  // namespace rowset
