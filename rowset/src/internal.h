#pragma once

// Shared state of open record-set files and their contexts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "baselib/ds.h"
#include "baselib/io.h"
#include "layout.h"
#include "rowset/rowset.h"

namespace rsimpl {

constexpr uint32_t kOwnSideFile = 0x8000;
constexpr uint32_t kBundleFlag = 0x1000;
// Another process held the file's lock for longer than an open waits.
constexpr int32_t kErrLocked = -2053;
// How long an open waits for another process's lock (logical milliseconds
// of the scaled clock).
constexpr long long kLockWaitMs = 60000;

struct RsFile;
struct FileLock;

// Takes this process's lock on the file at `path`: shared, or exclusive for a
// writer. Opens of one file in this process share one lock and never wait on
// each other; another process's lock is waited for up to kLockWaitMs. 0,
// kErrLocked, -1 or -3.
int32_t AcquireLock(const char* path, bool exclusive, FileLock** out);
void ReleaseLock(FileLock* lock);

// The registry node; the tree is keyed by path.
struct RegistryNode {
  bt_node links;
  RsFile* file;
};

struct Boundary {
  uint32_t firstRow;
  int32_t lastSame;  // highest file index starting at the same row
};

struct ColumnInfo {
  std::string name;
  uint16_t type;
  uint32_t payload;
  uint32_t offset;
};

struct RsFile {
  RegistryNode node{};
  uint32_t flags = 0;
  int32_t openCount = 0;
  uint32_t rowCount = 0;
  uint32_t visibleColumns = 0;
  uint32_t fileCount = 0;
  uint32_t extraSize = 0;
  uint64_t headerSize = 0;
  // The side file the rows' values go to now; the one this object opened
  // itself (closed, moved and removed with it, whatever `sideFile` is by
  // then); and one it was given, which it holds until it ends or is given
  // another, so that no other holder's close frees it while it is in use.
  void* sideFile = nullptr;
  VbFile* ownSide = nullptr;
  VbFile* heldSide = nullptr;
  // Why a side file this object wrote to and then let go of could not keep
  // its values (errno; 0: it kept them): the last close puts the file back.
  int sideLost = 0;
  // A value went through `sideFile` since it was set.
  bool sideWritten = false;
  int64_t cursorRow = -1;
  int32_t cursorColumn = -1;
  int32_t cursorInside = 0;  // bytes the stream stands past the cursor cell's start
  uint32_t totalColumns = 0;
  uint16_t version = 2;
  int32_t currentFile = 0;
  uint32_t rowSize = 0;
  int64_t rowLimit = 0;
  int64_t rowCountAtOpen = 0;
  int32_t currentFileAtOpen = 0;
  // The file held fewer whole rows than its header claimed: the row count was
  // taken down to them, and no cell past the row count is reached.
  bool cutShort = false;
  // Opened only for reading: nothing is created, removed or written.
  bool readOnly = false;
  // The file's identity, to tell one file under two names apart from two files.
  bool identified = false;
  uint64_t device = 0, inode = 0;
  // This process's lock on the file, or on the container that holds it.
  FileLock* lock = nullptr;
  // What a close that cannot keep this open's rows puts back: the file's
  // size at open (a file made by this open, and the side file it made, are
  // removed) and the size of a side file of its own that no other holds.
  bool made = false;
  uint64_t sizeAtOpen = 0;
  std::string madeSide;
  bool sideAlone = false;
  uint64_t sideSizeAtOpen = 0;
  // The stored header up to its extra block, as this open read it: a header
  // rewrite that fails part way is undone with it.
  std::vector<uint8_t> headerAtOpen;
  bool headerTouched = false;
  // The side file's values appended by anyone in this process at open, and
  // by this open since: a failed close gives the side file's room back only
  // when no other holder added a value meanwhile.
  uint64_t sideAddedAtOpen = 0, sideAddedOwn = 0;
  // The side file those counts and sizes are of (another may be set since).
  const void* sideAtOpen = nullptr;
  std::vector<Boundary> boundaries;
  std::vector<ColumnInfo> columns;
  std::vector<rowset::Property> properties;
  iodesc stream{};
  io_window window{};
  io_resolver resolver{};
  std::string path;
  // Bundles: the member grid, row by row, and how rows, files and columns map.
  struct Segment {
    uint32_t firstRow;
    uint32_t firstFile;
  };
  std::vector<RsContext*> members;
  uint32_t memberRows = 0, memberColumns = 0;
  uint32_t keyMember = 0, countingMember = 0;
  std::vector<Segment> segments;  // memberRows + 1 entries
  size_t cachedSegment = 0;
  RsContext* currentMember = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> columnMap;  // {member column, column inside}
};

struct PropertyEntry {
  PropertyEntry* next;
  int32_t key;
  int32_t value;
};

}  // namespace rsimpl

struct RsContext {
  RsContext* next;
  RsContext* prev;
  rsimpl::RsFile* file;
  int32_t selFirstFile;
  int32_t rangeFirstFile, rangeFileCount;
  int32_t selFirstRow;
  int32_t rangeFirstRow, rangeRowCount;
  int32_t propKey, propValue;
  rsimpl::PropertyEntry* more;
  rsimpl::RsFile* ownerBundle;  // set on the member contexts of a bundle
};

namespace rsimpl {

using rowset::kErrNotRecordSet;

// Seeks the file's stream to (row, column) of the context, using the cursor
// for short relative moves; false on failure (the cursor is then invalid).
bool SeekCell(RsContext* c, int32_t row, int32_t column);
// After a transfer of `bytes` at the cursor cell: a whole cell moves the
// cursor on, anything else invalidates it.
void Advance(RsFile* f, int64_t bytes, uint32_t whole);
void InvalidateCursor(RsFile* f);
bool SeekAbs(RsFile* f, int64_t row, int32_t column);
bool IsNumeric(uint16_t type);
bool Selected(const RsContext* c);
// The absolute row of the context's row 0.
uint32_t RowBase(const RsContext* c);
// Fills the tables of a new record set from a column parameter block.
int32_t BuildFromParams(RsFile* f, const RsParamBlock* block);
void FillBoundaries(RsFile* f);
void SetLastError(int32_t code);
int32_t WriteHeaderNow(RsFile* f);
// Calls fn with a temporary context (whole table) on every open record set,
// in path order; stops at the first nonzero answer.
bool IsBundle(const RsContext* c);
// Maps a bundle cell to its member; 0, or -7 when it cannot be mapped.
int32_t MapCell(RsContext* c, int32_t row, int32_t column, RsContext** member, int32_t* memberRow,
                int32_t* memberColumn);
int32_t ReadBundle(RsFile* f);
// False while a bundle is read and `path` lies outside that bundle's folder.
bool MayRemoveEmptyFile(const std::string& path);
int32_t CreateBundle(RsFile* f, const RsBundleLayout* layout, const RsParamBlock* params);
int32_t MapFile(RsContext* c, int32_t file, RsContext** member, int32_t* memberFile,
                size_t* segment);
void RecountBundle(RsFile* f);
// Closes the members of a bundle; -1 when one of them could not keep its rows.
int32_t CloseMembers(RsFile* f);
int32_t TraverseFiles(const std::function<int32_t(RsContext*)>& fn);
// The open record set registered under `path`, or null.
RsFile* FindFile(const char* path);
}  // namespace rsimpl

// The stream of a side file.
iodesc* rsvbStream(VbFile* vb);

namespace rsimpl {
// One more holder of an open side file.
void HoldSideFile(VbFile* vb);
// rsvbClose that says what the last holder's close lost: 0, or the errno of
// a write of the side file that failed, before or in the final flush.
int CloseSideFile(VbFile* vb);
// Points the object at `vb` (null: none): a side file given from outside is
// held, the one it lets go of is released (its own stays open until it
// ends). What the released one could not keep goes to `sideLost`.
void UseSideFile(RsFile* f, VbFile* vb);
// Whether this process has the file at `path` open, under that name or
// another (device and inode, where the file exists): as a side file, or as
// a record set, one whose open is under way included.
bool SideFileOpen(const char* path);
bool RecordSetOpen(const char* path);
// Either: a file that no call by path may write over, move or remove.
bool HeldHere(const char* path);
}  // namespace rsimpl

namespace rsimpl {
// Failed writes are kept per stream: a stream that lost bytes may have lost
// any of them, and its file is put back at the close. NoteWrites makes the
// stream's writes noted; WriteError answers the errno of its first failed
// write (0: none); ForgetWrites goes with the stream.
void NoteWrites(iodesc* d);
int WriteError(const iodesc* d);
void ForgetWrites(const iodesc* d);
}  // namespace rsimpl

namespace rsimpl {
int32_t OpenRecordSet(RsContext** out, const char* path, const RsOpenRequest* request,
                      const io_resolver* resolver, bool readOnly);
// The side file's size, with the values still buffered; false when it
// cannot be told.
bool SideFileEnd(VbFile* vb, uint64_t* end);
// Where the value at `value` ends, by its length prefix; false when the
// prefix cannot be read (it lies past the end).
bool ValueEnd(VbFile* vb, const rowset::VbTarget& value, uint64_t* end);
// How many values were appended through the side file object so far.
uint64_t ValuesAdded(VbFile* vb);
// 0 when every value the rows of `f` refer to lies whole inside `vb`;
// kErrNotRecordSet when one runs past its end; -1 when a cell cannot be read.
int32_t CheckValuesInside(RsFile* f, VbFile* vb);
// rsvbOpen, for reading only when `readOnly`: a missing or empty side file is
// then refused, never made.
int32_t OpenSideFile(VbFile** out, const char* path, const io_resolver* resolver, bool readOnly);

}  // namespace rsimpl
