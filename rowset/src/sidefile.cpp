// Variable-binary side files: values appended with a length prefix and
// referenced from 8-byte cells.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>

#include "internal.h"

struct VbFile;

namespace {
// The links come first so that a bt_node pointer from the tree can be cast back to its VbNode, and
// file then leads to the object that holds the node.
struct VbNode {
  bt_node links;
  VbFile* file;
};
}  // namespace

struct VbFile {
  VbNode node{};
  iodesc stream{};
  uint64_t append = 0;    // 0: not known, seek to the end first
  uint64_t knownEnd = 0;  // the file holds at least this many bytes
  uint64_t added = 0;     // values appended through this object
  int32_t openCount = 0;
  // Chains the objects for rsvbTerminateContext, which sets it afresh on each call.
  VbFile* link = nullptr;
  io_resolver resolver{};
  io_window window{};
  std::string path;
  bool readOnly = false;
  // The file's identity, and a writer's lock on it: two writers of one side
  // file would each put values where the other's go.
  bool identified = false;
  uint64_t device = 0, inode = 0;
  rsimpl::FileLock* lock = nullptr;
};

namespace {

// Open side files, ordered by the path string they were opened with. The nodes live inside the
// VbFile objects, so an object must leave the tree before it is deleted.
bt_node* g_sideFiles = nullptr;

int32_t ComparePath(const bt_node* n, const void* key) {
  return strcmp(reinterpret_cast<const VbNode*>(n)->file->path.c_str(),
                static_cast<const char*>(key));
}

VbFile* Find(const char* path) {
  bt_node* n = bt_search(g_sideFiles, path, ComparePath);
  return n ? reinterpret_cast<VbNode*>(n)->file : nullptr;
}

// Frees the object; false when its handle could not be closed cleanly (what
// was still buffered is lost).
bool Release(VbFile* vb) {
  bool ok = true;
  if (vb->stream.handle && close_resolved(&vb->stream) != 0 && vb->stream.handle) {
    // What could not be written is lost either way; the handle must go.
    ok = false;
    io_reset_buf(&vb->stream);
    close_resolved(&vb->stream);
  }
  io_reset_buf(&vb->stream);
  free_iobuf(&vb->stream);
  rsimpl::ForgetWrites(&vb->stream);
  // The lock goes after the stream is closed, so that no other writer gets in while this one may
  // still put out buffered bytes.
  rsimpl::ReleaseLock(vb->lock);
  delete vb;
  return ok;
}

// Another open side file of this process that is the same file under
// another name, where one of the two writes; null when there is none.
VbFile* SameFileOpen(const VbFile* vb) {
  struct Probe {
    const VbFile* me;
    VbFile* found;
  } probe{vb, nullptr};
  bt_traverse(
      g_sideFiles,
      [](bt_node* n, void* u) -> int32_t {
        auto* p = static_cast<Probe*>(u);
        VbFile* o = reinterpret_cast<VbNode*>(n)->file;
        // Two readers of one file may stand side by side; a pair with at least one writer counts
        // as a match.
        if (o == p->me || !o->identified || o->device != p->me->device ||
            o->inode != p->me->inode || (o->readOnly && p->me->readOnly))
          return 0;
        p->found = o;
        return 1;
      },
      &probe, 1, nullptr);
  return probe.found;
}

// Passes the position as two 32-bit halves. A low half of -1 alone is a valid answer: 0x1FFFFFFFF
// comes back as low -1 and high 1, so only -1 in both means failure.
bool SeekTo(iodesc* d, uint64_t pos) {
  int32_t hi = static_cast<int32_t>(pos >> 32);
  return !(io_seek(d, static_cast<int32_t>(static_cast<uint32_t>(pos)), &hi, 0) == -1 && hi == -1);
}

// Finds the end of the file and leaves the stream there; a caller that wants to read on has to
// seek back.
bool Position(iodesc* d, uint64_t* pos) {
  int32_t hi = 0;
  // A move inside the buffer answers 0; a seek of 0 from the current place
  // answers the logical position.
  if (io_seek(d, 0, &hi, 2) == -1 && hi == -1) return false;
  hi = 0;
  const int32_t lo = io_seek(d, 0, &hi, 1);
  if (lo == -1 && hi == -1) return false;
  *pos = (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
  return true;
}

}  // namespace

int32_t rsvbOpen(VbFile** out, const char* path, const io_resolver* resolver) {
  return rsimpl::OpenSideFile(out, path, resolver, false);
}

// Opens a side file or shares the one already open under this path. The new object enters the tree
// only as the last step, so every earlier failure can simply Release it. Failures give -1 for bad
// arguments or a file that cannot be opened, -3 for memory, -8 for a file already held here in
// another way, and -2049 for foreign content; a lock failure is passed on as it is.
int32_t rsimpl::OpenSideFile(VbFile** out, const char* path, const io_resolver* resolver,
                             bool readOnly) {
  if (out) *out = nullptr;
  if (!out || !path) return -1;
  // A shared object keeps the mode and resolver of its first opening, so a reader may be given a
  // writer's object.
  if (VbFile* vb = Find(path)) {
    // One opened for reading cannot take a writer's values.
    if (vb->readOnly && !readOnly) return -1;
    ++vb->openCount;
    *out = vb;
    return 0;
  }
  // A record set this process holds is no side file to write to, also
  // while it is new and still empty on disk.
  if (!readOnly && rsimpl::RecordSetOpen(path)) return -8;
  auto* vb = new (std::nothrow) VbFile;
  if (!vb) return -3;
  vb->node.file = vb;
  try {
    vb->path = path;
  } catch (...) {
    delete vb;
    return -3;
  }
  vb->readOnly = readOnly;
  if (open_resolved(&vb->stream, path, readOnly ? IO_MODE_READ : 0x103, resolver, &vb->window) !=
      0) {
    Release(vb);
    return -1;
  }
  rsimpl::NoteWrites(&vb->stream);
  // Identity and lock apply only to streams read through read_file_w32, where path names a file
  // that stat can look up. Others stay unidentified and are skipped by SameFileOpen.
  if (vb->stream.read == read_file_w32) {
    struct stat st {};
    if (stat(path, &st) == 0) {
      vb->identified = true;
      vb->device = static_cast<uint64_t>(st.st_dev);
      vb->inode = static_cast<uint64_t>(st.st_ino);
      // Find compares only strings, so a link or another spelling of the path gets past it and is
      // caught here by device and inode.
      if (SameFileOpen(vb)) {
        Release(vb);
        return -8;
      }
    }
    // A writer keeps other processes' writers out: each would put its values
    // where the other's go. Readers need no lock: values already there stay.
    if (!readOnly) {
      if (const int32_t r = rsimpl::AcquireLock(path, true, &vb->lock)) {
        Release(vb);
        return r;
      }
    }
  }
  if (!alloc_iobuf(&vb->stream, 16384)) {
    Release(vb);
    return -3;
  }
  reserved_iobuf(&vb->stream, 2048);
  char sig[3];
  const int32_t got = io_read(&vb->stream, sig, 3, 0);
  uint16_t version = 0;
  if (got == 3 && memcmp(sig, "VBF", 3) == 0 && full_read(&vb->stream, &version, 1, IO_U16LE)) {
    // Leaves the end unknown, so the first rsvbAssign looks it up.
    vb->append = 0;
  } else if (got == 0 && !readOnly) {
    // An empty file becomes a new side file. Flushing the header at once makes a failed write show
    // up here and not at the close.
    const auto header = rowset::EncodeVbfHeader();
    if (io_seek(&vb->stream, 0, nullptr, 0) == -1 ||
        io_write(&vb->stream, const_cast<uint8_t*>(header.data()),
                 static_cast<int32_t>(header.size()), 0) != static_cast<int32_t>(header.size()) ||
        !io_flush_buf(&vb->stream)) {
      Release(vb);
      // Comes after Release, so that the handle and the lock are gone before the name is removed.
      if (rsimpl::MayRemoveEmptyFile(path)) unlink(path);
      return -1;
    }
    vb->append = rowset::kVbfHeaderSize;
  } else {
    Release(vb);
    // Zero bytes can only mean a reader here, as a writer would have written the header. A short
    // or different signature, or a missing version, gives -2049.
    return got == 0 ? -1 : -2049;
  }
  if (resolver) vb->resolver = *resolver;
  if (bt_add_ext(&g_sideFiles, &vb->node.links, vb->path.c_str(), ComparePath, BT_BALANCED) != 0) {
    Release(vb);
    return -3;
  }
  vb->openCount = 1;
  *out = vb;
  return 0;
}

void rsvbClose(VbFile* vb) {
  rsimpl::CloseSideFile(vb);
}

// Adds a use that has to be given back through CloseSideFile.
void rsimpl::HoldSideFile(VbFile* vb) {
  if (vb) ++vb->openCount;
}

// Gives back one use; only the last one flushes, closes and frees. The result is 0 or an errno
// value, and the earliest error wins: a write that failed before, then the flush, then the close.
// EIO stands in when errno was not set.
int rsimpl::CloseSideFile(VbFile* vb) {
  if (!vb || --vb->openCount > 0) return 0;
  errno = 0;
  int error = rsimpl::WriteError(&vb->stream);
  if (vb->stream.handle && !io_flush_buf(&vb->stream) && !error) {
    error = rsimpl::WriteError(&vb->stream);
    if (!error) error = errno ? errno : EIO;
  }
  // Must precede Release, which frees both the node and the path used as the key.
  bt_cut_ext(nullptr, &g_sideFiles, vb->path.c_str(), ComparePath, BT_BALANCED);
  errno = 0;
  if (!Release(vb) && !error) error = errno ? errno : EIO;
  return error;
}

// Closes the handle only. The object stays in the tree with its openCount, so rsvbClose is still
// due.
int32_t rsvbCloseFile(VbFile* vb) {
  if (!vb) return -7;
  return vb->stream.handle ? close_resolved(&vb->stream) : -7;
}

// Puts an underscore before the extension, or at the end when there is none. For "d.x/m.rsf" the
// name starts at 4 and the dot is at 5, giving "d.x/m_.rsf"; the dot in the folder is passed over.
// The caller frees the result with free.
char* rsvbAllocDefaultFileName(const char* path) {
  if (!path) return nullptr;
  const size_t len = strlen(path);
  size_t nameStart = 0;
  for (size_t i = 0; i < len; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') nameStart = i + 1;
  const char* dot = strrchr(path + nameStart, '.');
  const size_t cut = dot ? static_cast<size_t>(dot - path) : len;
  // Two more bytes: the underscore and the terminating zero.
  char* out = static_cast<char*>(malloc(len + 2));
  if (!out) return nullptr;
  memcpy(out, path, cut);
  out[cut] = '_';
  memcpy(out + cut + 1, path + cut, len - cut + 1);
  return out;
}

// Appends the value, then writes its reference to the cell, so a failed append leaves the cell
// untouched. A length of 0 stores kVbEmpty and a negative one kVbNone; neither needs a side file.
// Earlier values are not overwritten or reclaimed.
int32_t rsvbAssign(VbFile* vb, iodesc* cell, const void* src, int32_t length) {
  if (!cell) return -1;
  rowset::VbRef ref = length == 0 ? rowset::kVbEmpty : rowset::kVbNone;
  if (length > 0) {
    if (!vb || !vb->stream.handle) return -1;
    iodesc* d = &vb->stream;
    if (vb->append == 0 && !Position(d, &vb->append)) return -1;
    const int width = rowset::LengthPrefixWidth(static_cast<uint64_t>(length));
    const auto made = rowset::MakeVbRef(vb->append, width);
    if (!made || !SeekTo(d, vb->append)) return -1;
    uint8_t prefix[4];
    // Low byte first: a length of 300 gives 2C 01 00 00, of which only the first width bytes are
    // stored.
    for (int i = 0; i < 4; ++i)
      prefix[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    const int64_t total = int64_t{width} + length;
    // The limit equals the buffer size set in OpenSideFile, so prefix and value can be built in
    // place.
    if (total <= 16384) {
      auto* p =
          static_cast<uint8_t*>(lock_iobuf(d, nullptr, static_cast<int32_t>(total), IO_LOCK_WRITE));
      if (!p) return -1;
      memcpy(p, prefix, static_cast<size_t>(width));
      // Without a source the value is stored as zeros of the given length.
      if (src)
        memcpy(p + width, src, static_cast<size_t>(length));
      else
        memset(p + width, 0, static_cast<size_t>(length));
      unlock_iobuf(d, p + total);
    } else {
      // A large value goes straight through rather than growing the buffer.
      if (io_write(d, prefix, width, 0) != width) return -1;
      if (src) {
        if (io_write(d, const_cast<void*>(src), length, 0) != length) return -1;
      } else {
        uint8_t zero = 0;
        if (!io_fill(d, &zero, 1, length, 0)) return -1;
      }
    }
    ref = *made;
    ++vb->added;
    // Moves on only after the whole value was accepted.
    vb->append += static_cast<uint64_t>(total);
    vb->knownEnd = std::max(vb->knownEnd, vb->append);
  }
  uint32_t words[2] = {ref.low, ref.high};
  return io_write(cell, words, 2, IO_U32LE) == 2 ? 0 : -1;
}

// Reads a cell and places the stream at its value. With length given, the prefix is read and
// checked; without it, the prefix is skipped and nothing is compared with the file's end. A cell
// without a value gives -7.
int32_t rsvbGetIO(VbFile* vb, iodesc* cell, int32_t offset, iodesc** stream, int32_t* length) {
  if (stream) *stream = nullptr;
  if (!vb || !cell) return -1;
  // The caller receives the stream itself and may write through it, so the remembered end is
  // dropped and the next rsvbAssign seeks it again.
  vb->append = 0;
  uint32_t words[2];
  if (io_read(cell, words, 2, IO_U32LE) != 2) return -1;
  const rowset::VbRef ref{words[0], words[1]};
  if (ref == rowset::kVbNone) return -7;
  int32_t len = 0;
  // With the top four bits clear there is nothing to fetch: the length is 0 and the stream is not
  // moved.
  if (ref.high >> 28) {
    const auto target = rowset::DecodeVbRef(ref);
    if (!target) return -1;  // a prefix width the format does not have
    // Widening through int64_t lets a negative offset work by wraparound: 100 with -4 gives 96.
    const uint64_t pos = target->offset + static_cast<uint64_t>(static_cast<int64_t>(offset)) +
                         (length ? 0 : static_cast<uint64_t>(target->prefixWidth));
    if (!SeekTo(&vb->stream, pos)) return -1;
    if (length) {
      uint8_t raw[4] = {};
      if (io_read(&vb->stream, raw, target->prefixWidth, 0) != target->prefixWidth) return -1;
      len = restore(raw, target->prefixWidth);
      // The prefix is outside input: a value must end inside the file before
      // anyone sizes a buffer by it.
      const uint64_t valueAt = pos + static_cast<uint64_t>(target->prefixWidth);
      // A four-byte prefix above 0x7FFFFFFF turns negative here.
      if (len < 0) return -1;
      // Asks for the real end only when knownEnd does not cover the value. With knownEnd 1000 and
      // a value at 990, length 10 passes directly and length 11 needs the look. Position leaves
      // the stream at the end, hence the seek back.
      if (valueAt + static_cast<uint64_t>(len) > vb->knownEnd) {
        uint64_t end = 0;
        if (!Position(&vb->stream, &end)) return -1;
        vb->knownEnd = end;
        if (valueAt + static_cast<uint64_t>(len) > end || !SeekTo(&vb->stream, valueAt)) return -1;
      }
    }
  }
  if (length) *length = len;
  if (stream) *stream = &vb->stream;
  return 0;
}

int32_t rsvbGetAssignedState(iodesc* cell, int32_t peek) {
  uint32_t words[2];
  if (!cell || io_read(cell, words, 2, IO_U32LE) != 2) return -1;
  // Steps back over the 8 bytes just read, so the caller can read the same cell again.
  if (peek) io_seek(cell, -8, nullptr, 1);
  return words[0] != 0 || words[1] != 0 ? 0 : -7;
}

// The string belongs to the object and is gone after the last close.
const char* rsvbGetFileName(VbFile* vb) {
  return vb ? vb->path.c_str() : nullptr;
}
int32_t rsvbGetOpenCount(VbFile* vb) {
  return vb ? vb->openCount : 0;
}

int32_t rsvbGetFileOpenCount(const char* path) {
  VbFile* vb = path ? Find(path) : nullptr;
  return vb ? vb->openCount : 0;
}

int32_t rsvbTraverseContext(rsvb_fn fn, void* user) {
  if (!fn) return -7;
  struct Walk {
    rsvb_fn fn;
    void* user;
  } w{fn, user};
  return bt_traverse(
      g_sideFiles,
      [](bt_node* n, void* u) -> int32_t {
        auto* walk = static_cast<Walk*>(u);
        return walk->fn(reinterpret_cast<VbNode*>(n)->file, walk->user);
      },
      &w, 2, nullptr);
}

// Lists all open side files first and calls fn afterwards, so that fn may close them without
// disturbing a walk of the tree. A nonzero result from fn stops the calls and is returned.
int32_t rsvbTerminateContext(rsvb_fn fn, void* user) {
  if (!fn) return -7;
  VbFile* head = nullptr;
  bt_traverse(
      g_sideFiles,
      [](bt_node* n, void* u) -> int32_t {
        VbFile* vb = reinterpret_cast<VbNode*>(n)->file;
        auto** h = static_cast<VbFile**>(u);
        vb->link = *h;
        *h = vb;
        return 0;
      },
      &head, 1, nullptr);
  for (VbFile* vb = head; vb;) {
    // Read before the call, since fn may free vb.
    VbFile* next = vb->link;
    if (const int32_t r = fn(vb, user)) return r;
    vb = next;
  }
  return 0;
}

bool rsimpl::SideFileEnd(VbFile* vb, uint64_t* end) {
  return vb && vb->stream.handle && Position(&vb->stream, end);
}

// Works out where a value ends from its stored prefix: offset 100, width 2 and length 300 give
// 402. The result is not compared with the file's size, and the stream is left just after the
// prefix.
bool rsimpl::ValueEnd(VbFile* vb, const rowset::VbTarget& value, uint64_t* end) {
  uint8_t raw[4] = {};
  if (!SeekTo(&vb->stream, value.offset) ||
      io_read(&vb->stream, raw, value.prefixWidth, 0) != value.prefixWidth)
    return false;
  const int32_t len = restore(raw, value.prefixWidth);
  if (len < 0) return false;
  *end = value.offset + static_cast<uint64_t>(value.prefixWidth) + static_cast<uint64_t>(len);
  return true;
}

// Counts from the opening of this object, not the values the file already held.
uint64_t rsimpl::ValuesAdded(VbFile* vb) {
  return vb ? vb->added : 0;
}

// Tries the name first, then device and inode, so a link or another spelling of an open side file
// is found too. A path that stat cannot reach counts as not open.
bool rsimpl::SideFileOpen(const char* path) {
  if (Find(path)) return true;
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  struct Probe {
    uint64_t device, inode;
  } probe{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return bt_traverse(
             g_sideFiles,
             [](bt_node* n, void* u) -> int32_t {
               const auto* p = static_cast<Probe*>(u);
               const VbFile* o = reinterpret_cast<VbNode*>(n)->file;
               return o->identified && o->device == p->device && o->inode == p->inode ? 1 : 0;
             },
             &probe, 1, nullptr) != 0;
}

// The stream is part of the object and ends with it.
iodesc* rsvbStream(VbFile* vb) {
  return vb ? &vb->stream : nullptr;
}
