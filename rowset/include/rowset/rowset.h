#pragma once

// The record-set file library.
//
// Failures are negative integers (see the library's error codes); 0 or a
// positive count is success.

#include <stdint.h>

#include "platform/export.h"

// 0 for a record-set file ("RSF"), 1 for a side file ("VBF"), 2 for a bundle
// ("RSB"); -9 for anything else or a file that cannot be read.
TOVAN_EXPORT int32_t rsConfirmSignature(const char* path);

#include "baselib/io.h"

struct RsContext;

// Column parameters of a new record set: a header, then `columns` entries.
struct RsColumnParam {
  char* name;  // the entry's allocation; the key follows at the next multiple of 8
  char* key;
  int32_t type;
  int32_t size;
};
struct RsParamBlock {
  int32_t files;  // 0 means 1
  int32_t columns;
  int32_t extraSize;
  int32_t flags;
  RsColumnParam entries[1];  // `columns` of them
};

TOVAN_EXPORT RsParamBlock* rsAllocParam(int32_t files, int32_t columns, int32_t extraSize,
                                        int32_t flags);
TOVAN_EXPORT int32_t rsSetColumnParam(RsParamBlock* block, int32_t column, const char* name,
                                      const char* key, int32_t type, int32_t size);
TOVAN_EXPORT void rsFreeParam(RsParamBlock* block);
TOVAN_EXPORT int32_t rsPushColumnParam(void** stack, const char* name, const char* key,
                                       int32_t type, int32_t size);
TOVAN_EXPORT RsParamBlock* rsConvertParam(void** stack, int32_t files, int32_t extraSize,
                                          int32_t flags);
TOVAN_EXPORT int32_t rsLoadParam(const char* path, void* unused);
// Makes an empty record set at `path` with the columns of `ctx`; rsOpen's
// answer, or the close's when the new header cannot be written (then no file
// is left and errno tells why).
TOVAN_EXPORT int32_t rsCopyHeader(RsContext* ctx, int32_t files, int32_t extraSize,
                                  const char* path);

// ---- Statistics extra block ----
TOVAN_EXPORT int32_t crsGetExtraSize(int32_t files, int32_t columns, int32_t* slots,
                                     int32_t* perFile);
TOVAN_EXPORT int32_t crsGetStatOffset(RsContext* ctx, int32_t file, int32_t slots, int32_t* offset);
TOVAN_EXPORT iodesc* rsSeekExtra(RsContext* ctx, int32_t offset);
// `area` holds 20 bytes; `bytes` one byte per column.
TOVAN_EXPORT int32_t crsWriteExtra(iodesc* stream, uint32_t value, const void* area, uint8_t byte,
                                   int32_t columns, int32_t slots, const void* bytes);
TOVAN_EXPORT uint8_t* crsReadExtra(RsContext* ctx, iodesc* stream, uint32_t* value, void* area,
                                   uint8_t* byte, int32_t* marker, int32_t* perFile,
                                   int32_t* headerSize);

// ---- Moving, removing, walking ----
// rsMove and rsRemove end the context and take along only the side file the
// record set opened itself, never one it was given. Neither acts (-1, errno
// EBUSY, the context ended all the same) while another context of this
// process shares the file or another holder uses that side file, nor on a
// bundle's member (-1, the member stays). No name is replaced: a file at
// the new name or at its side file's name fails the move (-1, EEXIST) and
// nothing is moved. A move first writes what the record set holds; when
// that fails, nothing is moved and the close puts the file back (-1, errno).
// rsMoveFile and rsRemoveFile refuse (-1, EBUSY) when the path, or its side
// file's name, is a record set or side file this process has open under any
// name; rsMoveFile moves neither name when the side file is there and cannot
// follow.
TOVAN_EXPORT int32_t rsMove(RsContext* ctx, const char* path);
TOVAN_EXPORT int32_t rsMoveFile(const char* from, const char* to);
TOVAN_EXPORT int32_t rsRemove(RsContext* ctx);
TOVAN_EXPORT int32_t rsRemoveFile(const char* path);
TOVAN_EXPORT void* rsGetBundleContext(RsContext* ctx, void** second);
// The walk fills `context` with a temporary context on each open record set
// (whole table selected) and calls fn(record, user).
struct RsTraverseRecord;
typedef int32_t (*rs_traverse_fn)(RsTraverseRecord* record, void* user);
struct RsTraverseRecord {
  RsContext* context;
  rs_traverse_fn fn;
  void* user;
};
TOVAN_EXPORT int32_t rsTraverseContext(RsTraverseRecord* record, void* unused);

// Writes the rows of the sources into `dst` ordered by a numeric column, file
// by file; fn(dst, source, index, source row, dst row, tie position, user)
// answers 0 to go on.
typedef int32_t (*rs_merge_fn)(RsContext* dst, RsContext* src, int32_t index, int32_t srcRow,
                               int32_t dstRow, int32_t tie, void* user);
TOVAN_EXPORT int32_t rsMerge(RsContext* dst, RsContext** sources, int32_t count, int32_t column,
                             rs_merge_fn fn, void* user);

// ---- Bundles ----
// The layout of a new bundle, given in the open request together with the
// column parameters of all members (each member takes the next `columns`).
struct RsBundleMember {
  int32_t columns;
  int32_t flags;     // 0x0008: the member gets a reference-index column
  const char* name;  // null: the generated name
  void* unused;
};
struct RsBundleLayout {
  int32_t members;
  int32_t key;
  int32_t reserved;
  int32_t flags;
  RsBundleMember entries[1];  // `members` of them
};

// Binds existing record sets (R × K, row by row) into a bundle file; members
// that are bundles are flattened into the grid. Members open as rsOpen opens
// them (a member without its side file gets one); one this process holds open
// for reading is shared as it is. The bundle is written whole beside `path`
// and then put in its place (a link there keeps its name, its target is
// replaced): a bind that fails leaves what stood there. -2050 when `path` is
// open in this process under any name, as a record set or a side file (a
// member's included), or is one of the flattened members.
TOVAN_EXPORT int32_t rsBindFile(const char* path, const char* const* names, int32_t rows,
                                int32_t columns, int32_t key, int32_t extraSize, int32_t flags);
TOVAN_EXPORT int32_t rsModifyBindFlag(const char* path, int32_t bits);
TOVAN_EXPORT int32_t rsGetBindState(RsContext* ctx, int32_t* rows, int32_t* columns);
TOVAN_EXPORT RsContext* rsGetBindContext(RsContext* ctx, int32_t row, int32_t column);
TOVAN_EXPORT int32_t rsGetBaseRow(RsContext* ctx, int32_t memberRow);
TOVAN_EXPORT int32_t rsGetBaseFile(RsContext* ctx, int32_t memberRow);
TOVAN_EXPORT int32_t rsGetBindRowFromRow(RsContext* ctx, int32_t row);
TOVAN_EXPORT int32_t rsGetBindRowFromFile(RsContext* ctx, int32_t file);

// ---- Variable-binary side files ----
struct VbFile;

// Opens (or shares) a side file for writing. Its writer keeps other
// processes' writers out as a record set's does (-2053 after the wait), as
// record sets that share it would each put values where the other's go; a
// second name of a side file this process has open, and a record set it has
// open under any name, are refused (-8).
TOVAN_EXPORT int32_t rsvbOpen(VbFile** out, const char* path, const io_resolver* resolver);
TOVAN_EXPORT void rsvbClose(VbFile* vb);
TOVAN_EXPORT int32_t rsvbCloseFile(VbFile* vb);
// "t.rsf" → "t_.rsf"; a new string the caller frees.
TOVAN_EXPORT char* rsvbAllocDefaultFileName(const char* path);
// Appends the value (zeros when `src` is null; length 0: empty, < 0: none)
// and writes its 8-byte reference at the cell stream's position.
TOVAN_EXPORT int32_t rsvbAssign(VbFile* vb, iodesc* cell, const void* src, int32_t length);
TOVAN_EXPORT int32_t rsvbGetIO(VbFile* vb, iodesc* cell, int32_t offset, iodesc** stream,
                               int32_t* length);
TOVAN_EXPORT int32_t rsvbGetAssignedState(iodesc* cell, int32_t peek);
TOVAN_EXPORT const char* rsvbGetFileName(VbFile* vb);
TOVAN_EXPORT int32_t rsvbGetOpenCount(VbFile* vb);
TOVAN_EXPORT int32_t rsvbGetFileOpenCount(const char* path);
typedef int32_t (*rsvb_fn)(VbFile* vb, void* user);
TOVAN_EXPORT int32_t rsvbTraverseContext(rsvb_fn fn, void* user);
TOVAN_EXPORT int32_t rsvbTerminateContext(rsvb_fn fn, void* user);

TOVAN_EXPORT VbFile* rsGetVariableBinaryContext(RsContext* ctx);
// The record set's values go to `vb` from now on. A side file given to a
// record set, here or in the open request, is held by it (rsvbGetOpenCount
// counts it) until the record set ends or is given another, so that its
// opener may close it at any time; the side file the record set opened
// itself stays open, and is the one it closes, moves and removes. Values
// put in the side file it lets go of are written out now; when they cannot
// be, its writes are refused and its last close fails and puts it back.
TOVAN_EXPORT VbFile* rsSetVariableBinaryContext(RsContext* ctx, VbFile* vb);
TOVAN_EXPORT int32_t rsGetVariableSize(RsContext* ctx, int32_t row, int32_t column);
TOVAN_EXPORT int32_t rsReadVariable(RsContext* ctx, void* dst, int32_t length);
TOVAN_EXPORT int32_t rsWriteVariable(RsContext* ctx, int32_t row, int32_t column, const void* src,
                                     int32_t length);

// Cells. Rows count from the selected first row.
TOVAN_EXPORT int32_t rsAppendRow(RsContext* ctx);
// `dst` must hold the column's payload size.
TOVAN_EXPORT int32_t rsReadValue(RsContext* ctx, int32_t row, int32_t column, void* dst);
TOVAN_EXPORT int32_t rsWriteValue(RsContext* ctx, int32_t row, int32_t column, const void* src);
TOVAN_EXPORT int32_t rsReadInteger(RsContext* ctx, int32_t row, int32_t column, int32_t* out);
TOVAN_EXPORT int32_t rsReadReal(RsContext* ctx, int32_t row, int32_t column, double* out);
TOVAN_EXPORT int32_t rsGetFixedSize(RsContext* ctx, int32_t row, int32_t column);
TOVAN_EXPORT int32_t rsReadFixed(RsContext* ctx, void* dst, int32_t length);
TOVAN_EXPORT int32_t rsWriteFixed(RsContext* ctx, int32_t row, int32_t column, const void* src,
                                  int32_t length);
TOVAN_EXPORT iodesc* rsBeginBinary(RsContext* ctx, int32_t row, int32_t column);
TOVAN_EXPORT void rsEndBinary(RsContext* ctx, int32_t bytes);
// `scratch` must hold the column's payload size + 1 for text comparisons.
TOVAN_EXPORT int32_t rsBinarySearch(RsContext* ctx, int32_t first, int32_t count, int32_t column,
                                    const void* key, int32_t mode, void* scratch, int32_t* row);
TOVAN_EXPORT int32_t crsBOF(RsContext* ctx, int32_t row);
TOVAN_EXPORT int32_t crsEOF(RsContext* ctx, int32_t row);

// The open request: column parameters to create a record set, a bundle
// layout to create a bundle, a side file to share. Null fields are absent.
struct RsOpenRequest {
  void* params;
  void* bundle;
  void* sideFile;
};

// Opens (or shares) the record set at `path`. A missing path with a
// resolver is read as a byte window of the container it names. Column
// parameters for a path this process has open, under any name, as a record
// set or a side file, are refused (-2050) before anything is removed or
// written; so is a side file of the new set's own at such a name (-2052).
//
// Locks: a writer locks the file (for a record set inside a container, the
// container) against every other process, a reader against other processes'
// writers. Opens in one process never wait on each other: record sets inside
// one container share its lock. A lock another process holds is waited for
// at most a minute (of the scaled clock, TOVAN_TIME_SCALE), also by a creation
// that removes the file first; then the open fails with -2053 and changes
// nothing. The same holds for rsOpenReadOnly.
// A writer locks its own side file too (see rsvbOpen).
//
// A header that claims more bytes than the file holds is refused (-2049) by
// both, before anything is written. Opened for writing, a file loses the
// rows a killed writer left past its header's row count (a file cut short
// keeps its bytes); a side file is never cut, since record sets may share
// one, and new values go at its end. A side file that holds less than the
// rows refer to is refused for writing (-2049, errno 0) and left as it was (a
// side file the open made is removed again); rsOpenReadOnly still reads it.
// After a failure with -1, errno is the system's reason when it refused (no
// permission, say), and 0 when a record-set file is cut short.
TOVAN_EXPORT int32_t rsOpen(RsContext** out, const char* path, const RsOpenRequest* request,
                            const io_resolver* resolver);
// Opens (or shares) the record set at `path` for reading only: it changes
// nothing on disk (an empty file or a missing side file is refused, not
// removed or made), and another process may read it at the same time while a
// writer waits. A bundle's members are opened the same way. -8 when this
// process has the file open for writing under another name, or the name
// open for writing is asked for here.
TOVAN_EXPORT int32_t rsOpenReadOnly(RsContext** out, const char* path, const io_resolver* resolver);
// 0; -1 when the last close of a file could not write its header or the
// rows and values still buffered, or a write of this open failed before (the
// context is gone all the same), or the handle was closed before (rsCloseFile)
// with rows or files added that no header can count now (errno EBADF). The
// file is then put back as this open found it: its header is not rewritten
// (or written back as it was when a rewrite stopped part way), the rows and
// files added since are cut off, and a record set this open made is removed
// with the side file it made; errno tells why (ENOSPC for a full disk). The
// values they put in a side file of the record set's own are cut off too
// when no other holder added a value since; else they stay as dead bytes.
// Rows that were there at open keep the edits that reached the disk. After a
// failed write, rsAppendRow and rsWriteVariable refuse (-1, errno set) until
// the close. (-1 also when, everything written, the system refuses to close
// the handle, and for a bundle whose extra block did not reach the disk.)
TOVAN_EXPORT int32_t rsClose(RsContext* ctx);
TOVAN_EXPORT int32_t rsCloseFile(RsContext* ctx);
TOVAN_EXPORT int32_t rsGetErrorCode(void);

TOVAN_EXPORT int32_t rsGetColumnCount(RsContext* ctx);
// Null / -7 for a column at or beyond the visible count.
TOVAN_EXPORT const char* rsGetColumnName(RsContext* ctx, int32_t column);
TOVAN_EXPORT int32_t rsGetColumnSize(RsContext* ctx, int32_t column);
TOVAN_EXPORT int32_t rsGetColumnType(RsContext* ctx, int32_t column);
TOVAN_EXPORT const char* rsGetColumnKey(RsContext* ctx, int32_t column);
TOVAN_EXPORT int32_t rsGetExtraSize(RsContext* ctx);
TOVAN_EXPORT int32_t rsGetFileCount(RsContext* ctx);
TOVAN_EXPORT int32_t rsGetRowCount(RsContext* ctx);
TOVAN_EXPORT const char* rsGetFileName(RsContext* ctx);
TOVAN_EXPORT int32_t rsGetOpenCount(RsContext* ctx);
TOVAN_EXPORT int32_t rsGetFileOpenCount(const char* path);

TOVAN_EXPORT int32_t rsGetFileRowCount(RsContext* ctx, int32_t file);
TOVAN_EXPORT int32_t rsGetFileRowRange(RsContext* ctx, int32_t file, int32_t range[2]);
// Rows count from the selected first row when a range is selected.
TOVAN_EXPORT int32_t rsGetFileIndex(RsContext* ctx, int32_t row);
TOVAN_EXPORT int32_t rsGetFileRange(RsContext* ctx, int32_t* first, int32_t* count);
TOVAN_EXPORT int32_t rsSetFileRange(RsContext* ctx, int32_t first, int32_t count);
TOVAN_EXPORT int32_t rsSelectFileRange(RsContext* ctx, int32_t on);
TOVAN_EXPORT int32_t rsAppendFile(RsContext* ctx, int32_t count);

TOVAN_EXPORT int32_t rsGetProperty(RsContext* ctx, int32_t key);
TOVAN_EXPORT int32_t rsSetProperty(RsContext* ctx, int32_t key, int32_t value);
TOVAN_EXPORT int32_t rsDeleteProperty(RsContext* ctx, int32_t key);
TOVAN_EXPORT int32_t rsSearchColumn(RsContext* ctx, const char* key);

TOVAN_EXPORT int32_t rsGetRefIndex(RsContext* ctx, int32_t row, uint32_t* value);
TOVAN_EXPORT int32_t rsSetRefIndex(RsContext* ctx, int32_t row, uint32_t value);
TOVAN_EXPORT int32_t rsSearchRefIndex(RsContext* ctx, uint32_t value, int32_t* row);

typedef int32_t (*rs_context_fn)(RsContext* ctx, void* user);
TOVAN_EXPORT int32_t rsInformativeContext(const char* path, rs_context_fn fn, void* user);
TOVAN_EXPORT int32_t rsTerminateContext(rs_context_fn fn, void* user);
