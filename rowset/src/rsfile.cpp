// Open record-set files, their registry and the contexts that share them.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "internal.h"

namespace rsimpl {

bt_node* g_registry = nullptr;
void* g_contexts = nullptr;
int32_t g_lastError = 0;

void SetLastError(int32_t code) {
  g_lastError = code;
}

namespace {

struct FailedStream {
  const iodesc* stream;
  int error;
};
std::vector<FailedStream> g_failedStreams;

void NoteFailure(const iodesc* d) {
  const int error = errno ? errno : EIO;
  for (const auto& x : g_failedStreams)
    if (x.stream == d) return;
  try {
    g_failedStreams.push_back({d, error});
  } catch (...) {
  }
}

int32_t WriteFileNoted(iodesc* d, const void* src, int32_t n) {
  errno = 0;
  const int32_t r = write_file_w32(d, src, n);
  if (r != n) NoteFailure(d);
  return r;
}

int32_t WriteWindowNoted(iodesc* d, const void* src, int32_t n) {
  errno = 0;
  const int32_t r = offset_write(d, src, n);
  if (r != n) NoteFailure(d);
  return r;
}

}  // namespace

void NoteWrites(iodesc* d) {
  if (d->write == write_file_w32)
    d->write = WriteFileNoted;
  else if (d->write == offset_write)
    d->write = WriteWindowNoted;
}

int WriteError(const iodesc* d) {
  for (const auto& x : g_failedStreams)
    if (x.stream == d) return x.error;
  return 0;
}

void ForgetWrites(const iodesc* d) {
  for (size_t i = 0; i < g_failedStreams.size(); ++i) {
    if (g_failedStreams[i].stream == d) {
      g_failedStreams.erase(g_failedStreams.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

int32_t WriteHeader(RsFile* f);
int32_t WriteHeaderNow(RsFile* f) {
  return WriteHeader(f);
}

void FillTemporary(RsContext* tmp, RsFile* f) {
  *tmp = RsContext{};
  tmp->file = f;
  tmp->selFirstFile = tmp->selFirstRow = -1;
  tmp->rangeFileCount = static_cast<int32_t>(f->fileCount);
  tmp->rangeRowCount = static_cast<int32_t>(f->rowCount);
}

int32_t TraverseFiles(const std::function<int32_t(RsContext*)>& fn) {
  struct Walk {
    const std::function<int32_t(RsContext*)>* fn;
  } w{&fn};
  return bt_traverse(
      g_registry,
      [](bt_node* n, void* u) -> int32_t {
        RsContext tmp;
        FillTemporary(&tmp, reinterpret_cast<RegistryNode*>(n)->file);
        return (*static_cast<Walk*>(u)->fn)(&tmp);
      },
      &w, 1, nullptr);
}

// Linux names differ by case, so paths compare exactly.
int32_t ComparePath(const bt_node* n, const void* key) {
  return strcmp(reinterpret_cast<const RegistryNode*>(n)->file->path.c_str(),
                static_cast<const char*>(key));
}

RsFile* FindFile(const char* path) {
  bt_node* n = bt_search(g_registry, path, ComparePath);
  return n ? reinterpret_cast<RegistryNode*>(n)->file : nullptr;
}

// Files whose open is under way (a bundle while its members open); they
// join the registry only when open.
std::vector<RsFile*> g_opening;

bool RecordSetOpen(const char* path) {
  if (FindFile(path)) return true;
  for (const RsFile* o : g_opening)
    if (o->path == path) return true;
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  auto same = [&](const RsFile* o) {
    return o->identified && o->device == static_cast<uint64_t>(st.st_dev) &&
           o->inode == static_cast<uint64_t>(st.st_ino);
  };
  for (const RsFile* o : g_opening)
    if (same(o)) return true;
  return TraverseFiles([&](RsContext* c) -> int32_t { return same(c->file) ? 1 : 0; }) != 0;
}

bool HeldHere(const char* path) {
  return RecordSetOpen(path) || SideFileOpen(path);
}

bool Selected(const RsContext* c) {
  return c->selFirstFile >= 0;
}

// Rows [first, end) of absolute file k; files after the current one are empty
// and stand at the row count.
void AbsFileRows(const RsFile* f, int32_t k, uint32_t* first, uint32_t* end) {
  if (f->flags & kBundleFlag) {
    // A bundle's file lies in one member row: the counting member's rows of it.
    *first = *end = f->rowCount;
    if (k < 0 || static_cast<uint32_t>(k) >= f->fileCount) return;
    size_t s = 0;
    while (s + 1 < f->memberRows && f->segments[s + 1].firstFile <= static_cast<uint32_t>(k)) ++s;
    RsContext* m = f->members[s * f->memberColumns + f->countingMember];
    int32_t range[2];
    if (rsGetFileRowRange(m, k - static_cast<int32_t>(f->segments[s].firstFile), range) != 0)
      return;
    *first = f->segments[s].firstRow + static_cast<uint32_t>(range[0]);
    *end = f->segments[s].firstRow + static_cast<uint32_t>(range[1]);
    return;
  }
  if (k < 0 || k > f->currentFile || static_cast<uint32_t>(k) >= f->fileCount) {
    *first = *end = f->rowCount;
    return;
  }
  *first = f->boundaries[static_cast<size_t>(k)].firstRow;
  *end = k == f->currentFile || static_cast<uint32_t>(k) + 1 >= f->fileCount
             ? f->rowCount
             : f->boundaries[static_cast<size_t>(k) + 1].firstRow;
  if (*end < *first) *end = *first;
}

void FillBoundaries(RsFile* f) {
  if (f->boundaries.empty()) return;
  const int32_t top = std::min<int32_t>(f->currentFile, static_cast<int32_t>(f->fileCount) - 1);
  for (int32_t k = static_cast<int32_t>(f->fileCount) - 1; k > top; --k)
    f->boundaries[static_cast<size_t>(k)].lastSame = k;
  for (int32_t k = top; k >= 0; --k) {
    auto& b = f->boundaries[static_cast<size_t>(k)];
    b.lastSame = k < top && f->boundaries[static_cast<size_t>(k) + 1].firstRow == b.firstRow
                     ? f->boundaries[static_cast<size_t>(k) + 1].lastSame
                     : k;
  }
}

bool ReadU16(iodesc* d, uint16_t* v) {
  return full_read(d, v, 1, IO_U16LE) == 1;
}
bool ReadU32(iodesc* d, uint32_t* v) {
  return full_read(d, v, 1, IO_U32LE) == 1;
}

bool ReadName(iodesc* d, std::string* out) {
  uint16_t n = 0;
  if (!ReadU16(d, &n)) return false;
  out->assign(n, '\0');
  return n == 0 || io_read(d, out->data(), n, 0) == n;
}

// The header after the signature and version.
int32_t ReadHeader(RsFile* f) {
  iodesc* d = &f->stream;
  uint16_t flags, files, columns, props = 0, current;
  uint32_t rows;
  if (!ReadU16(d, &flags) || !ReadU16(d, &files) || !ReadU16(d, &columns)) return -1;
  if ((flags & rowset::kRsfProperties) && !ReadU16(d, &props)) return -1;
  if (!ReadU32(d, &rows) || !ReadU16(d, &current)) return -1;
  if (files == 0) return kErrNotRecordSet;
  // The bundle and own-side-file bits are ours in memory; a record-set file
  // that carries them must not pass for a bundle.
  f->flags = flags & ~(kBundleFlag | kOwnSideFile);
  f->fileCount = files;
  f->totalColumns = columns;
  f->rowCount = rows;
  f->currentFile = current;
  f->boundaries.resize(files);
  for (auto& b : f->boundaries)
    if (!ReadU32(d, &b.firstRow)) return -1;
  FillBoundaries(f);
  uint64_t names = 0;
  f->columns.resize(columns);
  for (auto& c : f->columns) {
    uint16_t size;
    if (!ReadName(d, &c.name) || !ReadU16(d, &c.type) || !ReadU16(d, &size)) return -1;
    c.payload = rowset::PayloadWidth(c.type, size);
    names += c.name.size();
  }
  uint64_t propNames = 0;
  f->properties.resize(props);
  for (auto& p : f->properties) {
    if (!ReadName(d, &p.name) || !ReadU16(d, &p.value)) return -1;
    propNames += p.name.size();
  }
  if (f->version > 1) {
    if (!ReadU32(d, &f->extraSize)) return -1;
  } else {
    uint16_t x;
    if (!ReadU16(d, &x)) return -1;
    f->extraSize = x;
  }
  f->headerSize = rowset::kRsfFixedSize + ((flags & rowset::kRsfProperties) ? 2 : 0) +
                  4ull * files + 6ull * columns + names + 4ull * props + propNames +
                  (f->version > 1 ? 4 : 2) + f->extraSize;
  return 0;
}

int32_t CloseStream(RsFile* f) {
  if (!f->stream.handle) return 0;
  return close_resolved(&f->stream);
}

void UseSideFile(RsFile* f, VbFile* vb) {
  auto* was = static_cast<VbFile*>(f->sideFile);
  if (vb == was) return;
  // Values this object put in the side file it lets go of must reach the
  // disk now: its rows refer to them, and no close of its own flushes them.
  if (was && f->sideWritten && !f->readOnly && !f->sideLost) {
    iodesc* d = rsvbStream(was);
    errno = 0;
    int error = WriteError(d);
    if (!error && d->handle && !io_flush_buf(d)) {
      error = WriteError(d);
      if (!error) error = errno ? errno : EIO;
    }
    f->sideLost = error;
  }
  VbFile* held = f->heldSide;
  if (vb && vb != f->ownSide) HoldSideFile(vb);
  f->heldSide = vb != f->ownSide ? vb : nullptr;
  f->sideFile = vb;
  f->sideWritten = false;
  if (held) {
    const int error = CloseSideFile(held);
    if (error && was == held && !f->readOnly && !f->sideLost) f->sideLost = error;
  }
}

// Lets go of the side files: the given one is released, the own one closed.
void DropSideFiles(RsFile* f) {
  if (f->heldSide) CloseSideFile(f->heldSide);
  if (f->ownSide) CloseSideFile(f->ownSide);
  f->heldSide = f->ownSide = nullptr;
  f->sideFile = nullptr;
  f->flags &= ~kOwnSideFile;
}

void Destroy(RsFile* f) {
  CloseMembers(f);
  if (CloseStream(f) != 0 && f->stream.handle) {
    // What could not be written is lost either way; the handle must go.
    io_reset_buf(&f->stream);
    CloseStream(f);
  }
  DropSideFiles(f);
  io_reset_buf(&f->stream);
  free_iobuf(&f->stream);
  ForgetWrites(&f->stream);
  ReleaseLock(f->lock);
  delete f;
}

// The header as it stands, in the file's own version: a version-1 file keeps
// its 2-byte extra size so the rows do not move.
int32_t WriteHeader(RsFile* f) {
  rowset::RsfHeader h;
  h.version = f->version;
  h.flags = static_cast<uint16_t>(f->flags & 0xFFFF & ~kOwnSideFile);
  h.rowCount = f->rowCount;
  h.currentFile = static_cast<uint16_t>(f->currentFile);
  for (const auto& b : f->boundaries) h.firstRows.push_back(b.firstRow);
  for (const auto& c : f->columns) {
    // The declared size of a type that carries its width is that width.
    h.columns.push_back({c.name, c.type, static_cast<uint16_t>(c.payload)});
  }
  h.properties = f->properties;
  h.extraSize = f->extraSize;
  auto bytes = rowset::EncodeRsfHeader(h);
  if (io_seek(&f->stream, 0, nullptr, 0) == -1) return -1;
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (io_write(&f->stream, bytes.data(), n, 0) != n || !io_flush_buf(&f->stream)) return -1;
  // A new file gets its extra block as zeros so the whole header is on disk.
  int32_t hi = 0;
  // A move inside the buffer answers 0; a seek of 0 from the current place
  // answers the logical position.
  if (io_seek(&f->stream, 0, &hi, 2) == -1 && hi == -1) return -1;
  hi = 0;
  const int32_t lo = io_seek(&f->stream, 0, &hi, 1);
  if (lo == -1 && hi == -1) return -1;
  const uint64_t end =
      (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
  if (end < f->headerSize) {
    uint8_t zero = 0;
    const uint64_t missing = f->headerSize - end;
    if (missing > 0x7FFFFFFF || !io_fill(&f->stream, &zero, 1, static_cast<int32_t>(missing), 0) ||
        !io_flush_buf(&f->stream))
      return -1;
  }
  return 0;
}

// The size of the file behind a stream; false when it cannot be told.
bool StreamEnd(iodesc* d, uint64_t* size) {
  int32_t hi = 0;
  const int32_t lo = io_seek(d, 0, &hi, 2);
  if (lo == -1 && hi == -1) return false;
  *size = (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
  return true;
}

// Cuts the file behind a plain file stream back to `size`, dropping what is
// buffered; false when the cut failed.
bool CutBack(iodesc* d, uint64_t size) {
  io_reset_buf(d);
  int32_t hi = static_cast<int32_t>(size >> 32);
  if (io_seek(d, static_cast<int32_t>(static_cast<uint32_t>(size)), &hi, 0) == -1 && hi == -1)
    return false;
  return set_eof_w32(d) != 0;
}

// A header that claims more bytes than the file holds is damaged: rows put
// after it would land far past the end. Otherwise a writer keeps the stored
// bytes up to the extra block, to undo a rewrite that fails part way.
int32_t CheckHeaderBytes(RsFile* f) {
  uint64_t size = 0;
  if (!StreamEnd(&f->stream, &size)) return -1;
  if (f->headerSize > size) return kErrNotRecordSet;
  if (f->readOnly) return 0;
  const uint64_t n = f->headerSize - f->extraSize;
  if (n > 0x7FFFFFFF) return kErrNotRecordSet;
  try {
    f->headerAtOpen.assign(static_cast<size_t>(n), 0);
  } catch (...) {
    return -3;
  }
  if (io_seek(&f->stream, 0, nullptr, 0) == -1 ||
      io_read(&f->stream, f->headerAtOpen.data(), static_cast<int32_t>(n), 0) !=
          static_cast<int32_t>(n))
    return -1;
  return 0;
}

// A stored file is believed only as far as its bytes go: a file cut short
// keeps the rows it holds whole, so no reader walks rows that are not there;
// rows of no bytes prove nothing and are refused; the hidden columns must have
// the widths their readers transfer.
int32_t CheckStoredShape(RsFile* f) {
  uint64_t size = 0;
  if (!StreamEnd(&f->stream, &size)) return -1;
  f->sizeAtOpen = size;
  if (f->rowCount != 0 && f->rowSize == 0) return kErrNotRecordSet;
  if (f->rowSize != 0) {
    const uint64_t whole = size > f->headerSize ? (size - f->headerSize) / f->rowSize : 0;
    if (f->rowCount > whole) {
      f->rowCount = static_cast<uint32_t>(whole);
      f->cutShort = true;
      // Files that began in the lost rows now begin, empty, at the end.
      for (auto& b : f->boundaries) b.firstRow = std::min(b.firstRow, f->rowCount);
      FillBoundaries(f);
    }
  }
  const uint32_t hidden = ((f->flags & rowset::kRsfFileIndexColumn) ? 1 : 0) +
                          ((f->flags & rowset::kRsfReferenceColumn) ? 1 : 0);
  if (f->columns.size() < hidden) return kErrNotRecordSet;
  auto width = [](const ColumnInfo& c) {
    return rowset::CellSize(c.type, static_cast<uint16_t>(c.payload));
  };
  if ((f->flags & rowset::kRsfReferenceColumn) && width(f->columns[f->visibleColumns]) != 4)
    return kErrNotRecordSet;
  if ((f->flags & rowset::kRsfFileIndexColumn) && width(f->columns.back()) != 2)
    return kErrNotRecordSet;
  return 0;
}

// Another open record set of this process that is the same file under
// another name; null when there is none.
RsFile* SameFileOpen(const RsFile* f) {
  RsFile* found = nullptr;
  TraverseFiles([&](RsContext* c) -> int32_t {
    const RsFile* o = c->file;
    if (o == f || !o->identified || o->device != f->device || o->inode != f->inode) return 0;
    found = c->file;
    return found->readOnly && f->readOnly ? 0 : 1;  // a writer among them, if any
  });
  return found;
}

// Takes the lock that keeps other processes from writing while this one
// reads, or from reading or writing while this one writes; `locked` is the
// file the lock goes on (the container of a file inside one). A second name
// of a file this process holds already is refused: two objects for one file
// would each keep rows the other does not see.
int32_t LockStream(RsFile* f, const std::string& locked) {
  struct stat st {};
  if (stat(f->path.c_str(), &st) == 0) {
    f->device = static_cast<uint64_t>(st.st_dev);
    f->inode = static_cast<uint64_t>(st.st_ino);
    f->identified = true;
    // A bundle that names itself, directly or not, would open itself for ever.
    for (const RsFile* o : g_opening)
      if (o != f && o->identified && o->device == f->device && o->inode == f->inode)
        return kErrNotRecordSet;
    // Readers share a file under any name.
    if (const RsFile* o = SameFileOpen(f); o && (!o->readOnly || !f->readOnly)) return -8;
  }
  return AcquireLock(locked.c_str(), !f->readOnly, &f->lock);
}

// Passes a resolver's answers on and keeps the container it names.
struct Observed {
  const io_resolver* user;
  std::string container;
};

int32_t ObserveResolver(void* user, int32_t op, void* arg) {
  auto* o = static_cast<Observed*>(user);
  const int32_t r = o->user->fn(o->user->user, op, arg);
  if (op == 0 && r == 0 && arg) {
    const char* path = *static_cast<const char**>(arg);
    o->container = path ? path : "";
  }
  return r;
}

int32_t Opener(RsFile* f, const RsOpenRequest* req, const io_resolver* resolver) {
  const bool create = req && req->params;
  if (f->readOnly && (create || (req && req->bundle))) return -6;
  const auto* block = create ? static_cast<const RsParamBlock*>(req->params) : nullptr;
  if (block && (block->flags & rowset::kRsfRecreate)) {
    // Another process's file is removed only once its lock is had, as an
    // open has it: its writer would go on writing to a file no name keeps.
    FileLock* held = nullptr;
    struct stat st {};
    if (stat(f->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (const int32_t r = AcquireLock(f->path.c_str(), true, &held); r == kErrLocked) return r;
    }
    unlink(f->path.c_str());
    ReleaseLock(held);
  }
  const int32_t mode = f->readOnly ? IO_MODE_READ : create ? 0x103 : 0x403;
  Observed seen{resolver, {}};
  const io_resolver observer{&seen, ObserveResolver};
  const io_resolver* via = resolver && resolver->fn ? &observer : resolver;
  if (open_resolved(&f->stream, f->path.c_str(), mode, via, &f->window) != 0) return -1;
  NoteWrites(&f->stream);
  if (const int32_t r = LockStream(f, f->stream.read == offset_read ? seen.container : f->path)) {
    CloseStream(f);
    return r;
  }
  // From here on errno holds a reason only when the system gave one: a file
  // cut short is no refusal of the system's.
  errno = 0;
  char sig[3];
  const int32_t got = io_read(&f->stream, sig, 3, 0);
  if (got == 3) {
    uint16_t version = 0;
    if (!ReadU16(&f->stream, &version)) {
      CloseStream(f);
      return -1;
    }
    f->version = version;
    // An existing bundle is read whatever the request: only a record set
    // refuses to be created over.
    if (memcmp(sig, "RSB", 3) == 0) {
      const int32_t r = ReadBundle(f);
      if (r != 0) CloseStream(f);
      return r;
    }
    if (memcmp(sig, "RSF", 3) != 0) {
      CloseStream(f);
      return kErrNotRecordSet;
    }
    if (create) {
      CloseStream(f);
      return -2050;
    }
    if (const int32_t r = ReadHeader(f)) {
      CloseStream(f);
      return r;
    }
    if (const int32_t r = CheckHeaderBytes(f)) {
      CloseStream(f);
      return r;
    }
  } else if (got == 0) {
    if (!req || (!req->params && !req->bundle)) {
      CloseStream(f);
      if (!f->readOnly && MayRemoveEmptyFile(f->path)) unlink(f->path.c_str());
      return kErrNotRecordSet;
    }
    if (req->bundle) {
      if (!block) {
        CloseStream(f);
        return -7;
      }
      const int32_t r = CreateBundle(f, static_cast<const RsBundleLayout*>(req->bundle), block);
      if (r != 0) {
        CloseStream(f);
        unlink(f->path.c_str());
      }
      return r;
    }
    if (BuildFromParams(f, block) != 0) {
      CloseStream(f);
      unlink(f->path.c_str());
      return -1;
    }
  } else {
    CloseStream(f);
    return -1;
  }
  // A refused creation leaves nothing behind: neither the file nor a side
  // file this open made.
  const bool made = got == 0;
  std::string madeSide;
  auto fail = [&](int32_t code) {
    const int error = errno;  // the cause outlives the clean-up
    CloseStream(f);
    if (made) {
      if (f->ownSide) {
        CloseSideFile(f->ownSide);
        f->ownSide = nullptr;
        f->sideFile = nullptr;
        f->flags &= ~kOwnSideFile;
      }
      if (!madeSide.empty()) unlink(madeSide.c_str());
      unlink(f->path.c_str());
    }
    errno = error;
    return code;
  };
  uint32_t hidden = ((f->flags & rowset::kRsfFileIndexColumn) ? 1 : 0) +
                    ((f->flags & rowset::kRsfReferenceColumn) ? 1 : 0);
  f->visibleColumns = f->totalColumns > hidden ? f->totalColumns - hidden : 0;
  f->currentFileAtOpen = got == 0 ? -1 : f->currentFile;
  uint64_t sum = 0;
  // The side file this open opened for itself, and its size before (-1: it
  // was not there), to undo what the open wrote when the file is refused.
  std::string ownSide;
  int64_t ownSideBefore = -1;
  for (auto& c : f->columns) {
    c.offset = static_cast<uint32_t>(sum);
    if (c.type == 0x0801 && !f->sideFile) {
      char* name = rsvbAllocDefaultFileName(f->path.c_str());
      if (!name) return fail(-3);
      struct stat st {};
      const bool sideExisted = stat(name, &st) == 0;
      errno = 0;
      VbFile* vb = nullptr;
      const int32_t r = OpenSideFile(&vb, name, resolver, f->readOnly);
      if (r == 0 && made && !sideExisted) {
        try {
          madeSide = name;
        } catch (...) {
          free(name);
          rsvbClose(vb);
          return fail(-3);
        }
      }
      if (r == 0) {
        // No other holder: a close that cannot keep this open's values may
        // cut the side file back.
        f->sideAlone = rsvbGetOpenCount(vb) == 1 && rsvbStream(vb)->read == read_file_w32;
        struct stat now {};
        f->sideSizeAtOpen = stat(name, &now) == 0 ? static_cast<uint64_t>(now.st_size) : 0;
        if (f->sideSizeAtOpen == 0) f->sideAlone = false;
        f->sideAddedAtOpen = ValuesAdded(vb);
        f->sideAtOpen = vb;
        try {
          ownSide = name;
        } catch (...) {
          free(name);
          rsvbClose(vb);
          return fail(-3);
        }
        ownSideBefore = sideExisted ? static_cast<int64_t>(st.st_size) : -1;
      }
      free(name);
      if (r != 0) return fail(r == kErrLocked ? kErrLocked : -2052);
      f->sideFile = f->ownSide = vb;
      f->flags |= kOwnSideFile;
    }
    sum += rowset::IsNumericType(c.type) ? c.payload + 1 : c.type == 2 ? c.payload + 2 : c.payload;
  }
  if (sum > 0x7FFFFFFF) return fail(kErrNotRecordSet);
  f->rowSize = static_cast<uint32_t>(sum);
  if (got == 3) {
    if (const int32_t r = CheckStoredShape(f)) {
      CloseStream(f);
      return r;
    }
  }
  f->made = made;
  f->madeSide = madeSide;
  // The header of a file cut short is rewritten only when rows are added.
  f->rowCountAtOpen = f->rowCount;
  f->rowLimit = rowset::RowLimit(f->headerSize, f->rowSize);
  const int64_t want = int64_t{f->rowSize} * 500;
  if (!alloc_iobuf(&f->stream, create && want > 16380 ? static_cast<int32_t>(want) : 0x4000))
    return fail(-3);
  reserved_iobuf(&f->stream,
                 static_cast<int32_t>(std::min<int64_t>(2 * int64_t{f->rowSize}, 0x4000 - 1)));
  if (got == 3 && !f->readOnly && f->stream.read != offset_read) {
    // A side file that holds less than the rows refer to (a copy cut short,
    // one lost and made anew) is damaged: a value added at its end would
    // land where a row's value is said to lie. Such a file is refused before
    // anything is written, and a side file this open wrote goes back.
    if (auto* vb = static_cast<VbFile*>(f->sideFile)) {
      if (const int32_t r = CheckValuesInside(f, vb)) {
        if (vb == f->ownSide && rsvbGetOpenCount(vb) == 1) {
          CloseSideFile(vb);
          f->sideFile = f->ownSide = nullptr;
          f->flags &= ~kOwnSideFile;
          if (ownSideBefore < 0)
            unlink(ownSide.c_str());
          else if (ownSideBefore == 0)
            (void)truncate(ownSide.c_str(), 0);
        }
        CloseStream(f);
        errno = 0;
        return r;
      }
    }
    // Rows a killed writer put past the row count are cut off before this
    // writer adds its own, so that their room is not lost for good. A file
    // cut short is left as it is: it holds no rows past its header's. The
    // side file is never cut: another record set may keep values there that
    // these rows do not know of, so a killed writer's values cost only room.
    if (f->stream.read == read_file_w32) {
      const uint64_t used = f->headerSize + uint64_t{f->rowCount} * f->rowSize;
      if (!f->cutShort && f->sizeAtOpen > used && CutBack(&f->stream, used)) f->sizeAtOpen = used;
    }
  }
  return 0;
}

}  // namespace rsimpl

using namespace rsimpl;

int32_t rsOpen(RsContext** out, const char* path, const RsOpenRequest* request,
               const io_resolver* resolver) {
  return OpenRecordSet(out, path, request, resolver, false);
}

int32_t rsOpenReadOnly(RsContext** out, const char* path, const io_resolver* resolver) {
  return OpenRecordSet(out, path, nullptr, resolver, true);
}

int32_t rsimpl::OpenRecordSet(RsContext** out, const char* path, const RsOpenRequest* request,
                              const io_resolver* resolver, bool readOnly) {
  if (out) *out = nullptr;
  if (!out || !path) return -7;
  auto* ctx = static_cast<RsContext*>(calloc(1, sizeof(RsContext)));
  if (!ctx) return -3;
  RsFile* f = FindFile(path);
  if (f) {
    if (request && request->params) {
      free(ctx);
      return -2050;
    }
    if (request && request->sideFile && request->sideFile != f->sideFile) {
      free(ctx);
      return -2052;
    }
    // A file opened only for reading is no writer's.
    if (f->readOnly && !readOnly) {
      free(ctx);
      return -8;
    }
  } else {
    // A creation (which may remove the file first) never lands on a file
    // this process holds under another name, or on a side file it holds.
    if (request && request->params && HeldHere(path)) {
      free(ctx);
      return -2050;
    }
    f = new (std::nothrow) RsFile;
    if (!f) {
      free(ctx);
      return -3;
    }
    try {
      f->path = path;
    } catch (...) {
      delete f;
      free(ctx);
      return -3;
    }
    f->node.file = f;
    f->readOnly = readOnly;
    // A side file given in the request is held for as long as it is used.
    if (request && request->sideFile) UseSideFile(f, static_cast<VbFile*>(request->sideFile));
    int32_t r;
    try {
      g_opening.push_back(f);
      r = Opener(f, request, resolver);
    } catch (...) {
      r = -3;
    }
    if (!g_opening.empty() && g_opening.back() == f) g_opening.pop_back();
    if (r != 0) {
      const int error = errno;
      Destroy(f);
      free(ctx);
      errno = error;
      return r;
    }
    if (resolver) f->resolver = *resolver;
    if (bt_add_ext(&g_registry, &f->node.links, f->path.c_str(), ComparePath, BT_BALANCED) != 0) {
      Destroy(f);
      free(ctx);
      return -3;
    }
  }
  ++f->openCount;
  ctx->file = f;
  ctx->selFirstFile = ctx->selFirstRow = -1;
  ctx->rangeFirstFile = 0;
  ctx->rangeFileCount = static_cast<int32_t>(f->fileCount);
  ctx->rangeFirstRow = 0;
  ctx->rangeRowCount = static_cast<int32_t>(f->rowCount);
  add_dlist(&g_contexts, nullptr, ctx, 0);
  *out = ctx;
  return 0;
}

namespace {

// The file at `f`'s path, as long as it is the one this open locked; -1
// when it is not (gone, or another file took the name).
int OpenSameFile(const RsFile* f) {
  if (!f->identified) return -1;
  int fd;
  do fd = open(f->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != f->device ||
      static_cast<uint64_t>(st.st_ino) != f->inode) {
    close(fd);
    return -1;
  }
  return fd;
}

// Puts the file back as this open found it: the header was not rewritten, so
// the rows and files added since are cut off again (and, when the disk is
// full, their room given back); a file this open made goes, with the side
// file it made. Edits of rows that were there at open and reached the disk
// stay.
void PutBack(RsFile* f) {
  const int error = errno;
  VbFile* vb = f->ownSide;
  iodesc* side = vb && f->sideAlone ? rsvbStream(vb) : nullptr;
  // The side file's room goes back only when every value added to it since
  // the open is this open's: no other record set's value is cut.
  if (side && side->handle && vb == f->sideAtOpen && rsvbGetOpenCount(vb) == 1 &&
      ValuesAdded(vb) == f->sideAddedAtOpen + f->sideAddedOwn) {
    if (f->made && !f->madeSide.empty()) {
      io_reset_buf(side);
      unlink(f->madeSide.c_str());
    } else {
      CutBack(side, f->sideSizeAtOpen);
    }
  }
  if (f->stream.read != read_file_w32) {
    io_reset_buf(&f->stream);  // a container is never cut
  } else if (!f->stream.handle) {
    // The handle went before (rsCloseFile): the file is found by its path,
    // and only while it is the file this open locked.
    // What cannot be undone stays; the close says it failed either way.
    if (const int fd = OpenSameFile(f); fd >= 0) {
      const bool undone = f->made ? unlink(f->path.c_str()) == 0
                                  : ftruncate(fd, static_cast<off_t>(f->sizeAtOpen)) == 0;
      static_cast<void>(undone);
      close(fd);
    }
  } else if (f->made) {
    io_reset_buf(&f->stream);
    // Only while the name is still the file this open made.
    struct stat st {};
    if (f->identified && stat(f->path.c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_dev) == f->device &&
        static_cast<uint64_t>(st.st_ino) == f->inode)
      unlink(f->path.c_str());
  } else {
    CutBack(&f->stream, f->sizeAtOpen);
    // A header rewrite that stopped part way (a copy-on-write file system
    // out of room) left a header of neither open: the stored one goes back.
    const auto n = static_cast<int32_t>(f->headerAtOpen.size());
    if (f->headerTouched && n > 0 && io_seek(&f->stream, 0, nullptr, 0) != -1 &&
        io_write(&f->stream, f->headerAtOpen.data(), n, 0) == n)
      io_flush_buf(&f->stream);
  }
  errno = error;
}

// The last close of a record set open for writing: the side file's values
// first, then the rows, then the header that counts them, so that no header
// counts a row or value the disk did not take. When any of it failed, now or
// before, the file is put back and the errno of the first failure kept.
int32_t FinishWrites(RsFile* f) {
  auto* vb = static_cast<VbFile*>(f->sideFile);
  iodesc* side = vb ? rsvbStream(vb) : nullptr;
  auto failure = [&] {
    int error = WriteError(&f->stream);
    if (!error && side) error = WriteError(side);
    if (!error) error = f->sideLost;
    return error;
  };
  int error = failure();
  bool ok = error == 0;
  if (ok && side && side->handle && !io_flush_buf(side)) ok = false;
  if (ok && !io_flush_buf(&f->stream)) ok = false;
  if (ok && (f->rowCount != f->rowCountAtOpen || f->currentFile != f->currentFileAtOpen)) {
    f->headerTouched = true;
    try {
      ok = WriteHeader(f) == 0;
    } catch (...) {
      ok = false;
    }
  }
  if (ok) return 0;
  if (!error) error = failure();
  if (!error) error = errno ? errno : EIO;
  PutBack(f);
  errno = error;
  return -1;
}

}  // namespace

int32_t rsClose(RsContext* ctx) {
  if (!ctx) return 0;
  if (ctx->ownerBundle) return 0;  // a bundle's member goes with its bundle
  RsFile* f = ctx->file;
  // Rows whose count never reached the header, or that never left the
  // buffer, are lost: the caller hears of it, and finds the file as it was.
  int32_t result = 0;
  if (--f->openCount <= 0) {
    int error = 0;
    if (f->flags & kBundleFlag) {
      if (CloseMembers(f) != 0) {
        result = -1;
        error = errno;
      }
      // The bundle's own file takes only its extra block: what of it could
      // not be written is said, as the members' rows are.
      if (!f->readOnly && result == 0 && (error = WriteError(&f->stream)) != 0) result = -1;
    } else if (f->stream.handle && !f->readOnly) {
      if (FinishWrites(f) != 0) {
        result = -1;
        error = errno;
      }
    } else if (!f->readOnly) {
      // The rows' handle went before (rsCloseFile): no header counts what
      // this open added, and a write that failed took rows or values with
      // it. Either way the file goes back as this open found it.
      iodesc* side = f->sideFile ? rsvbStream(static_cast<VbFile*>(f->sideFile)) : nullptr;
      error = WriteError(&f->stream);
      if (!error && side) error = WriteError(side);
      if (!error) error = f->sideLost;
      if (!error && side && side->handle && !io_flush_buf(side))
        error = WriteError(side) ? WriteError(side) : EIO;
      if (!error && (f->rowCount != f->rowCountAtOpen || f->currentFile != f->currentFileAtOpen))
        error = EBADF;
      if (error) {
        result = -1;
        PutBack(f);
      }
    }
    bt_cut_ext(nullptr, &g_registry, f->path.c_str(), ComparePath, BT_BALANCED);
    errno = 0;
    if (f->stream.handle && CloseStream(f) != 0 && result == 0) {
      result = -1;
      error = errno ? errno : EIO;
    }
    Destroy(f);
    if (result != 0) errno = error;
  }
  for (PropertyEntry* p = ctx->more; p;) {
    PropertyEntry* n = p->next;
    free(p);
    p = n;
  }
  cut_dlist(&g_contexts, ctx);
  free(ctx);
  return result;
}

int32_t rsCloseFile(RsContext* ctx) {
  return ctx ? CloseStream(ctx->file) : -7;
}
int32_t rsGetErrorCode(void) {
  return g_lastError;
}

int32_t rsGetColumnCount(RsContext* ctx) {
  return ctx ? static_cast<int32_t>(ctx->file->visibleColumns) : -7;
}

namespace {
// The member and column behind a bundle column; the context itself otherwise.
RsContext* ColumnOwner(RsContext* ctx, int32_t* column) {
  if (!IsBundle(ctx)) return ctx;
  RsFile* f = ctx->file;
  if (*column < 0 || static_cast<size_t>(*column) >= f->columnMap.size()) return nullptr;
  const auto& m = f->columnMap[static_cast<size_t>(*column)];
  *column = static_cast<int32_t>(m.second);
  return f->members[m.first];
}
}  // namespace

const char* rsGetColumnName(RsContext* ctx, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m = ColumnOwner(ctx, &column);
    return m ? rsGetColumnName(m, column) : nullptr;
  }
  if (!ctx || column < 0 || static_cast<uint32_t>(column) >= ctx->file->visibleColumns)
    return nullptr;
  return ctx->file->columns[static_cast<size_t>(column)].name.c_str();
}

int32_t rsGetColumnSize(RsContext* ctx, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m = ColumnOwner(ctx, &column);
    return m ? rsGetColumnSize(m, column) : -7;
  }
  if (!ctx || column < 0 || static_cast<uint32_t>(column) >= ctx->file->visibleColumns) return -7;
  return static_cast<int32_t>(ctx->file->columns[static_cast<size_t>(column)].payload);
}

int32_t rsGetColumnType(RsContext* ctx, int32_t column) {
  if (IsBundle(ctx)) {
    RsContext* m = ColumnOwner(ctx, &column);
    return m ? rsGetColumnType(m, column) : 255;
  }
  if (!ctx || column < 0 || static_cast<uint32_t>(column) >= ctx->file->visibleColumns) return 255;
  return ctx->file->columns[static_cast<size_t>(column)].type;
}

const char* rsGetColumnKey(RsContext*, int32_t) {
  return nullptr;
}
int32_t rsGetExtraSize(RsContext* ctx) {
  return ctx ? static_cast<int32_t>(ctx->file->extraSize) : -7;
}

int32_t rsGetFileCount(RsContext* ctx) {
  if (!ctx) return -7;
  return Selected(ctx) ? ctx->rangeFileCount : static_cast<int32_t>(ctx->file->fileCount);
}

int32_t rsGetRowCount(RsContext* ctx) {
  if (!ctx) return -7;
  return Selected(ctx) ? ctx->rangeRowCount : static_cast<int32_t>(ctx->file->rowCount);
}

const char* rsGetFileName(RsContext* ctx) {
  return ctx ? ctx->file->path.c_str() : nullptr;
}
int32_t rsGetOpenCount(RsContext* ctx) {
  return ctx ? ctx->file->openCount : -7;
}

int32_t rsGetFileOpenCount(const char* path) {
  RsFile* f = path ? FindFile(path) : nullptr;
  return f ? f->openCount : 0;
}

int32_t rsGetFileRowCount(RsContext* ctx, int32_t file) {
  if (!ctx) return -7;
  if (IsBundle(ctx)) {
    RsContext* m = nullptr;
    int32_t mf = 0;
    size_t seg = 0;
    if (MapFile(ctx, file, &m, &mf, &seg) != 0) return -7;
    return rsGetFileRowCount(m, mf);
  }
  uint32_t first, end;
  AbsFileRows(ctx->file, file + (Selected(ctx) ? ctx->selFirstFile : 0), &first, &end);
  return static_cast<int32_t>(end - first);
}

int32_t rsGetFileRowRange(RsContext* ctx, int32_t file, int32_t range[2]) {
  if (!ctx || !range) return -7;
  if (IsBundle(ctx)) {
    RsContext* m = nullptr;
    int32_t mf = 0;
    size_t seg = 0;
    if (MapFile(ctx, file, &m, &mf, &seg) != 0) {
      range[0] = range[1] = rsGetRowCount(ctx);
      return -7;
    }
    const int32_t r = rsGetFileRowRange(m, mf, range);
    const int32_t shift = static_cast<int32_t>(ctx->file->segments[seg].firstRow) -
                          static_cast<int32_t>(RowBase(ctx));
    range[0] += shift;
    range[1] += shift;
    return r;
  }
  RsFile* f = ctx->file;
  const int32_t abs = file + (Selected(ctx) ? ctx->selFirstFile : 0);
  if (abs < 0 || abs > f->currentFile || static_cast<uint32_t>(abs) >= f->fileCount) {
    range[0] = range[1] = rsGetRowCount(ctx);
    return -7;
  }
  uint32_t first, end;
  AbsFileRows(f, abs, &first, &end);
  const uint32_t base = RowBase(ctx);
  range[0] = static_cast<int32_t>(first - base);
  range[1] = static_cast<int32_t>(end - base);
  return 0;
}

int32_t rsGetFileIndex(RsContext* ctx, int32_t row) {
  if (!ctx || row < 0) return -1;
  if (IsBundle(ctx)) {
    RsFile* b = ctx->file;
    const uint64_t abs = uint64_t{RowBase(ctx)} + static_cast<uint32_t>(row);
    if (abs >= b->rowCount) return -1;
    const int32_t s = rsGetBindRowFromRow(ctx, row);
    RsContext* m = b->members[static_cast<size_t>(s) * b->memberColumns + b->countingMember];
    const int32_t fi =
        rsGetFileIndex(m, static_cast<int32_t>(abs - b->segments[static_cast<size_t>(s)].firstRow));
    if (fi < 0) return -1;
    return fi + static_cast<int32_t>(b->segments[static_cast<size_t>(s)].firstFile) -
           (Selected(ctx) ? ctx->selFirstFile : 0);
  }
  RsFile* f = ctx->file;
  const int32_t sel = Selected(ctx) ? ctx->selFirstFile : 0;
  if (f->flags & rowset::kRsfFileIndexColumn) {
    uint16_t v;
    if (!SeekCell(ctx, row, static_cast<int32_t>(f->columns.size()) - 1) ||
        !ReadU16(&f->stream, &v)) {
      InvalidateCursor(f);
      return -1;
    }
    Advance(f, 2, 2);
    return v - sel;
  }
  const uint32_t key =
      (Selected(ctx) ? static_cast<uint32_t>(ctx->selFirstRow) : 0) + static_cast<uint32_t>(row);
  int32_t lo = 0, hi = std::min<int32_t>(f->currentFile, static_cast<int32_t>(f->fileCount) - 1);
  int32_t below = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint32_t first = f->boundaries[static_cast<size_t>(mid)].firstRow;
    if (first == key) return f->boundaries[static_cast<size_t>(mid)].lastSame - sel;
    if (first < key) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return below < 0 ? -1 : below - sel;
}

int32_t rsGetFileRange(RsContext* ctx, int32_t* first, int32_t* count) {
  if (!ctx) return 0;
  if (first) *first = ctx->rangeFirstFile;
  if (count) *count = ctx->rangeFileCount;
  return Selected(ctx) ? 1 : 0;
}

int32_t rsSetFileRange(RsContext* ctx, int32_t first, int32_t count) {
  if (!ctx) return -7;
  RsFile* f = ctx->file;
  if (first < 0 || count < 0 || static_cast<uint32_t>(first) >= f->fileCount ||
      static_cast<uint32_t>(first) + static_cast<uint32_t>(count) > f->fileCount)
    return -7;
  uint32_t start, end;
  AbsFileRows(f, first, &start, &end);
  uint64_t rows = 0;
  for (int32_t k = first; k < first + count; ++k) {
    uint32_t a, b;
    AbsFileRows(f, k, &a, &b);
    rows += b - a;
  }
  ctx->rangeFirstFile = first;
  ctx->rangeFileCount = count;
  ctx->rangeFirstRow = static_cast<int32_t>(start);
  ctx->rangeRowCount = static_cast<int32_t>(rows);
  return 0;
}

int32_t rsSelectFileRange(RsContext* ctx, int32_t on) {
  if (!ctx) return 0;
  const int32_t was = Selected(ctx) ? 1 : 0;
  if (on) {
    ctx->selFirstFile = ctx->rangeFirstFile;
    ctx->selFirstRow = ctx->rangeFirstRow;
  } else {
    ctx->selFirstFile = ctx->selFirstRow = -1;
  }
  return was;
}

int32_t rsAppendFile(RsContext* ctx, int32_t count) {
  if (!ctx || ctx->file->readOnly) return -7;
  RsFile* f = ctx->file;
  if (f->flags & kBundleFlag) {
    if (f->memberRows != 1) return -7;
    for (RsContext* m : f->members)
      if (rsAppendFile(m, count) != 0) return -7;
    RecountBundle(f);
    return 0;
  }
  const int32_t old = f->currentFile;
  const int64_t next = int64_t{old} + (count == 0 ? 1 : count);
  if (next < old || next > 0xFFFF) return -7;
  if (next >= static_cast<int64_t>(f->fileCount)) {
    if (f->flags & rowset::kRsfFixedFileCount) return -7;
    f->currentFile = static_cast<int32_t>(next);
    return 0;
  }
  const int32_t idx = static_cast<int32_t>(next);
  for (int32_t k = old + 1; k <= idx; ++k)
    f->boundaries[static_cast<size_t>(k)] = {f->rowCount, idx};
  for (int32_t k = old; k >= 0 && f->boundaries[static_cast<size_t>(k)].firstRow == f->rowCount;
       --k)
    f->boundaries[static_cast<size_t>(k)].lastSame = idx;
  f->currentFile = idx;
  return 0;
}

int32_t rsGetProperty(RsContext* ctx, int32_t key) {
  if (!ctx || key == 0) return 0;
  if (ctx->propKey == key) return ctx->propValue;
  for (PropertyEntry* p = ctx->more; p; p = p->next)
    if (p->key == key) return p->value;
  return 0;
}

int32_t rsSetProperty(RsContext* ctx, int32_t key, int32_t value) {
  if (!ctx || key == 0) return -7;
  if (ctx->propKey == key) {
    ctx->propValue = value;
    return 1;
  }
  PropertyEntry** tail = &ctx->more;
  for (PropertyEntry* p = ctx->more; p; p = p->next) {
    if (p->key == key) {
      p->value = value;
      return 1;
    }
    tail = &p->next;
  }
  if (ctx->propKey == 0) {
    ctx->propKey = key;
    ctx->propValue = value;
    return 0;
  }
  auto* e = static_cast<PropertyEntry*>(malloc(sizeof(PropertyEntry)));
  if (!e) return -3;
  *e = PropertyEntry{nullptr, key, value};
  *tail = e;
  return 0;
}

int32_t rsDeleteProperty(RsContext* ctx, int32_t key) {
  if (!ctx || key == 0) return 0;
  if (ctx->propKey == key) {
    ctx->propKey = ctx->propValue = 0;
    return 0;
  }
  for (PropertyEntry** link = &ctx->more; *link; link = &(*link)->next) {
    if ((*link)->key == key) {
      PropertyEntry* gone = *link;
      *link = gone->next;
      free(gone);
      break;
    }
  }
  return 0;
}

int32_t rsSearchColumn(RsContext* ctx, const char* key) {
  if (!ctx || !key) return -1;
  for (const auto& p : ctx->file->properties)
    if (strncmp(p.name.c_str(), key, 4) == 0) return p.value;
  return -1;
}

int32_t rsGetRefIndex(RsContext* ctx, int32_t row, uint32_t* value) {
  if (IsBundle(ctx)) return -1;  // the join flag shares the bit of the reference column
  if (!ctx || !value || !(ctx->file->flags & rowset::kRsfReferenceColumn)) return -1;
  RsFile* f = ctx->file;
  const bool ok =
      SeekCell(ctx, row, static_cast<int32_t>(f->visibleColumns)) && ReadU32(&f->stream, value);
  Advance(f, ok ? 4 : -1, 4);
  return ok ? 0 : -1;
}

int32_t rsSetRefIndex(RsContext* ctx, int32_t row, uint32_t value) {
  if (IsBundle(ctx)) return -1;  // the join flag shares the bit of the reference column
  if (!ctx || !(ctx->file->flags & rowset::kRsfReferenceColumn) || ctx->file->readOnly) return -1;
  RsFile* f = ctx->file;
  const bool ok = SeekCell(ctx, row, static_cast<int32_t>(f->visibleColumns)) &&
                  full_write(&f->stream, &value, 1, IO_U32LE);
  Advance(f, ok ? 4 : -1, 4);
  return ok ? 0 : -1;
}

int32_t rsSearchRefIndex(RsContext* ctx, uint32_t value, int32_t* row) {
  if (IsBundle(ctx)) return -1;  // the join flag shares the bit of the reference column
  if (!ctx || !(ctx->file->flags & rowset::kRsfReferenceColumn)) return -1;
  const int32_t rows = rsGetRowCount(ctx);
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t v;
    if (rsGetRefIndex(ctx, r, &v) != 0) return -1;
    if (v == value) {
      if (row) *row = r;
      return 0;
    }
  }
  return -1;
}

int32_t rsInformativeContext(const char* path, rs_context_fn fn, void* user) {
  RsFile* f = path ? FindFile(path) : nullptr;
  if (!f || !fn) return -7;
  RsContext tmp;
  FillTemporary(&tmp, f);
  return fn(&tmp, user);
}

int32_t rsTerminateContext(rs_context_fn fn, void* user) {
  if (!fn) return -7;
  for (auto* c = static_cast<RsContext*>(g_contexts); c;) {
    RsContext* next = c->next;
    // Members belong to their bundle and go with it.
    while (next && next->ownerBundle) next = next->next;
    if (c->ownerBundle) {
      c = next;
      continue;
    }
    if (const int32_t r = fn(c, user)) return r;
    c = next;
  }
  return 0;
}

VbFile* rsGetVariableBinaryContext(RsContext* ctx) {
  if (!ctx || (ctx->file->flags & kBundleFlag)) return nullptr;
  return static_cast<VbFile*>(ctx->file->sideFile);
}

VbFile* rsSetVariableBinaryContext(RsContext* ctx, VbFile* vb) {
  if (!ctx) return nullptr;
  UseSideFile(ctx->file, vb);
  return vb;
}
