// Bundles: grids of member record sets seen as one table.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "internal.h"
#include "path_core.h"

namespace rsimpl {

namespace {

bool ReadU16(iodesc* d, uint16_t* v) {
  return full_read(d, v, 1, IO_U16LE) == 1;
}

// The segment (member row) holding `value` among the first rows or files.
int64_t FindSegment(RsFile* f, uint32_t value, bool files) {
  const size_t n = f->memberRows;
  auto first = [&](size_t i) { return files ? f->segments[i].firstFile : f->segments[i].firstRow; };
  if (n == 0 || value >= first(n)) return -1;
  size_t s = f->cachedSegment < n ? f->cachedSegment : 0;
  while (s > 0 && value < first(s)) --s;
  while (s + 1 < n && value >= first(s + 1)) ++s;
  // Empty member rows share their first row with the next one: take the last.
  while (s + 1 < n && first(s + 1) == first(s) && value >= first(s + 1)) ++s;
  f->cachedSegment = s;
  return static_cast<int64_t>(s);
}

RsContext* Counting(RsFile* f, size_t segment) {
  return f->members[segment * f->memberColumns + f->countingMember];
}

}  // namespace

bool IsBundle(const RsContext* c) {
  return c && (c->file->flags & 0x1000) != 0;
}

int32_t CloseMembers(RsFile* f) {
  int32_t result = 0;
  int error = 0;
  for (RsContext* m : f->members) {
    if (!m) continue;
    m->ownerBundle = nullptr;  // released by its bundle
    if (rsClose(m) != 0 && result == 0) {
      result = -1;
      error = errno;
    }
  }
  f->members.clear();
  if (result != 0) errno = error;
  return result;
}

// Bundles whose members are bundles again nest; a file that names itself (or
// a ring of them) would open for ever, so nesting is bounded.
constexpr int kMaxBundleNesting = 8;
int g_bundleNesting = 0;

int32_t ReadBundleMembers(RsFile* f);

// Opening a member that is an empty file removes it. A bundle is outside
// input: its member names may point anywhere, so while a bundle is read that
// removal is kept to the folder of the bundle being opened.
std::string g_removalFolder;

std::string RealFolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  free(real);
  return out;
}

int32_t ReadBundle(RsFile* f) {
  if (g_bundleNesting >= kMaxBundleNesting) return kErrNotRecordSet;
  const bool outermost = g_bundleNesting == 0;
  if (outermost) g_removalFolder = RealFolderOf(f->path);
  ++g_bundleNesting;
  const int32_t r = ReadBundleMembers(f);
  --g_bundleNesting;
  if (outermost) g_removalFolder.clear();
  return r;
}

bool MayRemoveEmptyFile(const std::string& path) {
  if (g_bundleNesting == 0) return true;
  if (g_removalFolder.empty()) return false;
  const std::string folder = RealFolderOf(path);
  if (folder.empty()) return false;
  if (folder == g_removalFolder) return true;
  const std::string root = g_removalFolder == "/" ? "/" : g_removalFolder + "/";
  return folder.compare(0, root.size(), root) == 0;
}

int32_t ReadBundleMembers(RsFile* f) {
  iodesc* d = &f->stream;
  uint16_t flags, rows, cols, key, reserved;
  if (!ReadU16(d, &flags) || !ReadU16(d, &rows) || !ReadU16(d, &cols) || !ReadU16(d, &key) ||
      !ReadU16(d, &reserved))
    return -1;
  if (rows == 0 || cols == 0 || key >= cols) return kErrNotRecordSet;
  f->flags = flags | 0x1000u;
  f->memberRows = rows;
  f->memberColumns = cols;
  f->keyMember = key;
  f->countingMember = (flags & 0x0008) ? key : (key + 1u) % cols;
  uint64_t names = 0;
  const size_t count = size_t{rows} * cols;
  for (size_t i = 0; i < count; ++i) {
    uint16_t len = 0;
    if (!ReadU16(d, &len)) {
      CloseMembers(f);
      return -1;
    }
    std::string name(len, '\0');
    if (len > 0 && io_read(d, name.data(), len, 0) != len) {
      CloseMembers(f);
      return -1;
    }
    names += len;
    std::string path;
    if (name.empty() || (flags & rowset::kRsbGeneratedNames)) {
      path = rowset::GeneratedMemberName(f->path, static_cast<uint32_t>(i), flags);
    } else {
      char* abs = baselib::AbsPath(f->path.c_str(), name.data(), 4, 0);
      if (!abs) {
        CloseMembers(f);
        return -3;
      }
      path = abs;
      free(abs);
    }
    RsContext* m = nullptr;
    // Members of a bundle opened for reading are opened for reading too.
    const int32_t r = OpenRecordSet(&m, path.c_str(), nullptr, nullptr, f->readOnly);
    if (r != 0) {
      CloseMembers(f);
      return r;
    }
    m->ownerBundle = f;
    f->members.push_back(m);
  }
  uint32_t extra = 0;
  if (full_read(d, &extra, 1, IO_U32LE) != 1) {
    CloseMembers(f);
    return -1;
  }
  f->extraSize = extra;
  f->headerSize = 19 + 2ull * count + names + extra;
  f->columnMap.clear();
  for (uint32_t k = 0; k < cols; ++k) {
    const int32_t n = rsGetColumnCount(f->members[k]);
    for (int32_t c = 0; c < n; ++c) f->columnMap.push_back({k, static_cast<uint32_t>(c)});
  }
  f->segments.clear();
  uint32_t rowSum = 0, fileSum = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    f->segments.push_back({rowSum, fileSum});
    RsContext* m = Counting(f, r);
    rowSum += static_cast<uint32_t>(rsGetRowCount(m));
    fileSum += static_cast<uint32_t>(rsGetFileCount(m));
  }
  f->segments.push_back({rowSum, fileSum});
  f->rowCount = rowSum;
  f->fileCount = fileSum;
  f->visibleColumns = static_cast<uint32_t>(f->columnMap.size());
  f->totalColumns = f->visibleColumns;
  return 0;
}

int32_t MapCell(RsContext* c, int32_t row, int32_t column, RsContext** member, int32_t* memberRow,
                int32_t* memberColumn) {
  RsFile* f = c->file;
  if (row < 0 || column < 0 || static_cast<size_t>(column) >= f->columnMap.size()) return -7;
  const uint64_t abs = uint64_t{RowBase(c)} + static_cast<uint32_t>(row);
  if (abs >= f->rowCount) return -7;
  const int64_t s = FindSegment(f, static_cast<uint32_t>(abs), false);
  if (s < 0) return -7;
  const auto& map = f->columnMap[static_cast<size_t>(column)];
  RsContext* m = f->members[static_cast<size_t>(s) * f->memberColumns + map.first];
  // The bundle's columns are those of member row 0, and callers size their
  // buffers by them; a later member row whose column has another size (or
  // lacks it) would read or write past those buffers, so its cells are
  // refused. A column of the same size keeps its own type, as before.
  if (s > 0) {
    RsContext* shown = f->members[map.first];
    const auto inner = static_cast<int32_t>(map.second);
    if (rsGetColumnSize(m, inner) != rsGetColumnSize(shown, inner)) return -7;
  }
  int32_t mrow = static_cast<int32_t>(abs - f->segments[static_cast<size_t>(s)].firstRow);
  if ((f->flags & rowset::kRsbJoinA) && map.first == f->keyMember) {
    uint32_t ref = 0;
    if (rsGetRefIndex(Counting(f, static_cast<size_t>(s)), mrow, &ref) != 0) return -7;
    mrow = static_cast<int32_t>(ref);
  } else if ((f->flags & rowset::kRsbJoinB) && map.first != f->keyMember) {
    int32_t found = 0;
    if (rsSearchRefIndex(m, static_cast<uint32_t>(mrow), &found) != 0) return -7;
    mrow = found;
  }
  f->currentMember = m;
  *member = m;
  *memberRow = mrow;
  *memberColumn = static_cast<int32_t>(map.second);
  return 0;
}

// A bundle file maps to its segment's counting member.
int32_t MapFile(RsContext* c, int32_t file, RsContext** member, int32_t* memberFile,
                size_t* segment) {
  RsFile* f = c->file;
  if (file < 0) return -7;
  const uint64_t abs = uint64_t{static_cast<uint32_t>(Selected(c) ? c->selFirstFile : 0)} +
                       static_cast<uint32_t>(file);
  if (abs >= f->fileCount) return -7;
  const int64_t s = FindSegment(f, static_cast<uint32_t>(abs), true);
  if (s < 0) return -7;
  *segment = static_cast<size_t>(s);
  *member = Counting(f, *segment);
  *memberFile = static_cast<int32_t>(abs - f->segments[*segment].firstFile);
  return 0;
}

void RecountBundle(RsFile* f) {
  uint32_t rowSum = 0, fileSum = 0;
  for (uint32_t r = 0; r < f->memberRows; ++r) {
    f->segments[r] = {rowSum, fileSum};
    rowSum += static_cast<uint32_t>(rsGetRowCount(Counting(f, r)));
    fileSum += static_cast<uint32_t>(rsGetFileCount(Counting(f, r)));
  }
  f->segments[f->memberRows] = {rowSum, fileSum};
  f->rowCount = rowSum;
  f->fileCount = fileSum;
}

int32_t CreateBundle(RsFile* f, const RsBundleLayout* layout, const RsParamBlock* params) {
  if (layout->members <= 0 || layout->members > 0xFFFF || layout->key < 0 ||
      layout->key >= layout->members)
    return -7;
  const uint16_t flags = static_cast<uint16_t>((layout->flags & 0xFFFF) | 0x1000);
  f->flags = flags;
  f->memberRows = 1;
  f->memberColumns = static_cast<uint32_t>(layout->members);
  f->keyMember = static_cast<uint32_t>(layout->key);
  f->countingMember = (flags & 0x0008) ? f->keyMember : (f->keyMember + 1) % f->memberColumns;
  rowset::ByteWriter w;
  w.Bytes(reinterpret_cast<const uint8_t*>("RSB"), 3);
  w.U16(1);
  w.U16(flags);
  w.U16(1);
  w.U16(static_cast<uint16_t>(layout->members));
  w.U16(static_cast<uint16_t>(layout->key));
  w.U16(static_cast<uint16_t>(layout->reserved));
  uint64_t names = 0;
  int32_t nextColumn = 0;
  for (int32_t i = 0; i < layout->members; ++i) {
    const RsBundleMember& e = layout->entries[i];
    if (e.columns < 0 || nextColumn + e.columns > params->columns) {
      CloseMembers(f);
      return -7;
    }
    std::string stored, path;
    if (!e.name || (flags & rowset::kRsbGeneratedNames)) {
      path = rowset::GeneratedMemberName(f->path, static_cast<uint32_t>(i), flags);
    } else {
      std::string name = e.name;
      char* abs = baselib::AbsPath(f->path.c_str(), name.data(), 4, 0);
      char* rel = abs ? baselib::RelPath(f->path.c_str(), abs, 4, 0) : nullptr;
      if (!abs || !rel) {
        free(abs);
        free(rel);
        CloseMembers(f);
        return -3;
      }
      path = abs;
      stored = rel;
      free(abs);
      free(rel);
    }
    if (stored.size() > 0xFFFF) {
      CloseMembers(f);
      return -7;
    }
    w.Str16(stored);
    names += stored.size();
    RsParamBlock* mp =
        rsAllocParam(params->files, e.columns, 0, (params->flags & ~0x0008) | (e.flags & 0x0008));
    if (!mp) {
      CloseMembers(f);
      return -3;
    }
    for (int32_t c = 0; c < e.columns; ++c) {
      const RsColumnParam& src = params->entries[nextColumn + c];
      if (!rsSetColumnParam(mp, c, src.name, src.key, src.type, src.size)) {
        rsFreeParam(mp);
        CloseMembers(f);
        return -3;
      }
    }
    nextColumn += e.columns;
    RsOpenRequest req{mp, nullptr, nullptr};
    RsContext* m = nullptr;
    const int32_t r = rsOpen(&m, path.c_str(), &req, nullptr);
    rsFreeParam(mp);
    if (r != 0) {
      CloseMembers(f);
      return r;
    }
    m->ownerBundle = f;
    f->members.push_back(m);
    for (int32_t c = 0; c < rsGetColumnCount(m); ++c)
      f->columnMap.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(c)});
  }
  f->extraSize = params->extraSize < 0 ? 0 : static_cast<uint32_t>(params->extraSize);
  w.U32(f->extraSize);
  w.Zeros(f->extraSize);  // the extra block, zeroed
  auto bytes = w.take();
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (io_write(&f->stream, bytes.data(), n, 0) != n || !io_flush_buf(&f->stream)) {
    CloseMembers(f);
    return -1;
  }
  f->headerSize = 19 + 2ull * static_cast<uint64_t>(layout->members) + names + f->extraSize;
  f->segments.assign(2, {0, 0});
  RecountBundle(f);
  f->visibleColumns = static_cast<uint32_t>(f->columnMap.size());
  f->totalColumns = f->visibleColumns;
  return 0;
}

}  // namespace rsimpl

using namespace rsimpl;

int32_t rsGetBindState(RsContext* ctx, int32_t* rows, int32_t* columns) {
  const bool bundle = IsBundle(ctx);
  if (rows) *rows = bundle ? static_cast<int32_t>(ctx->file->memberRows) : 1;
  if (columns) *columns = bundle ? static_cast<int32_t>(ctx->file->memberColumns) : 1;
  return bundle ? 1 : 0;
}

RsContext* rsGetBindContext(RsContext* ctx, int32_t row, int32_t column) {
  if (!ctx || row < 0 || column < 0) return nullptr;
  if (!IsBundle(ctx)) return row == 0 && column == 0 ? ctx : nullptr;
  RsFile* f = ctx->file;
  if (static_cast<uint32_t>(row) >= f->memberRows ||
      static_cast<uint32_t>(column) >= f->memberColumns)
    return nullptr;
  return f->members[static_cast<size_t>(row) * f->memberColumns + static_cast<size_t>(column)];
}

int32_t rsGetBaseRow(RsContext* ctx, int32_t memberRow) {
  if (!ctx) return 0;
  if (!IsBundle(ctx)) return memberRow == 0 ? 0 : rsGetRowCount(ctx);
  RsFile* f = ctx->file;
  if (memberRow < 0 || static_cast<uint32_t>(memberRow) > f->memberRows) return 0;
  return static_cast<int32_t>(f->segments[static_cast<size_t>(memberRow)].firstRow);
}

int32_t rsGetBaseFile(RsContext* ctx, int32_t memberRow) {
  if (!ctx) return 0;
  if (!IsBundle(ctx)) return memberRow == 0 ? 0 : rsGetFileCount(ctx);
  RsFile* f = ctx->file;
  if (memberRow < 0 || static_cast<uint32_t>(memberRow) > f->memberRows) return 0;
  return static_cast<int32_t>(f->segments[static_cast<size_t>(memberRow)].firstFile);
}

int32_t rsGetBindRowFromRow(RsContext* ctx, int32_t row) {
  if (!IsBundle(ctx) || row < 0) return 0;
  const int64_t s = FindSegment(ctx->file, RowBase(ctx) + static_cast<uint32_t>(row), false);
  return s < 0 ? 0 : static_cast<int32_t>(s);
}

int32_t rsGetBindRowFromFile(RsContext* ctx, int32_t file) {
  if (!IsBundle(ctx) || file < 0) return 0;
  const uint32_t abs =
      static_cast<uint32_t>(Selected(ctx) ? ctx->selFirstFile : 0) + static_cast<uint32_t>(file);
  const int64_t s = FindSegment(ctx->file, abs, true);
  return s < 0 ? 0 : static_cast<int32_t>(s);
}

int32_t rsModifyBindFlag(const char* path, int32_t bits) {
  iodesc d{};
  d.read = read_file_w32;
  d.write = write_file_w32;
  d.seek = seek_file_w32;
  const int32_t r = open_file_w32(&d, path, 0x403);
  if (r != 0) return r;
  uint8_t head[7];
  int32_t result = 0;
  if (io_read(&d, head, 7, 0) != 7) {
    result = -1;
  } else if (memcmp(head, "RSB", 3) != 0) {
    result = kErrNotRecordSet;
  } else {
    const uint16_t old = static_cast<uint16_t>(head[5] | (head[6] << 8));
    uint16_t flags = static_cast<uint16_t>((bits & 0xFFFF) | (old & 0xFFE3));
    if (io_seek(&d, 5, nullptr, 0) == -1 || !full_write(&d, &flags, 1, IO_U16LE)) result = -1;
  }
  if (close_file_w32(&d) != 0 && result == 0) result = -1;
  return result;
}

namespace {

bool SameFileAs(const struct stat& a, const std::string& path) {
  struct stat b {};
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes `bytes` to a new file at `temp`, made here (never one that was
// there), with the access `mode`: 0, or the errno of the step that failed
// (the file made is removed again).
int WriteNew(const std::string& temp, const std::vector<uint8_t>& bytes, mode_t mode, bool exact) {
  int fd;
  do fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  if (exact && fchmod(fd, mode) != 0) error = errno;
  for (size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n == 0) error = ENOSPC;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  return error;
}

// Puts the bundle's bytes in the place of the file at `path`: written whole
// beside it and renamed over it, so that a failure leaves what stood there
// as it was. A link stays and its target is replaced; a device or pipe is
// written in place. 0, or -1 with errno set.
int32_t PlaceBundle(const char* path, const std::vector<uint8_t>& bytes) {
  std::string target = path;
  struct stat st {};
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      target = real;
      free(real);
    }
  }
  const bool existed = stat(target.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    iodesc d{};
    d.read = read_file_w32;
    d.write = write_file_w32;
    d.seek = seek_file_w32;
    if (open_file_w32(&d, target.c_str(), 0x302) != 0) return -1;
    const int32_t n = static_cast<int32_t>(bytes.size());
    const bool ok = io_write(&d, const_cast<uint8_t*>(bytes.data()), n, 0) == n;
    return close_file_w32(&d) == 0 && ok ? 0 : -1;
  }
  const mode_t mode = existed ? (st.st_mode & 07777) : 0666;
  int error = EEXIST;
  for (unsigned i = 0; i < 100 && error == EEXIST; ++i) {
    const std::string temp = target + ".bind" + std::to_string(getpid()) + "." + std::to_string(i);
    error = WriteNew(temp, bytes, mode, existed);
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) {
      error = errno;
      unlink(temp.c_str());
      if (error == EEXIST) error = EIO;  // the name was never taken: no second try
    }
  }
  if (error == 0) return 0;
  errno = error;
  return -1;
}

}  // namespace

int32_t rsBindFile(const char* path, const char* const* names, int32_t rows, int32_t columns,
                   int32_t key, int32_t extraSize, int32_t flags) {
  if (!path || !names || rows <= 0 || columns <= 0 || key < 0 || key >= columns || extraSize < 0)
    return -7;
  // A file this process has open, a record set or a side file, is not
  // written over under its holder.
  if (HeldHere(path)) return -2050;
  std::vector<RsContext*> opened;
  auto finish = [&](int32_t result) {
    const int error = errno;
    for (RsContext* c : opened) rsClose(c);
    errno = error;
    return result;
  };
  // The flattened grid, row by row.
  std::vector<std::vector<std::string>> grid;
  try {
    for (int32_t r = 0; r < rows; ++r) {
      std::vector<std::vector<std::string>> band;  // inner rows of this outer row
      for (int32_t k = 0; k < columns; ++k) {
        RsContext* m = nullptr;
        const char* name =
            names[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(k)];
        if (!name) return finish(-7);
        // A member opens as rsOpen opens it (a missing side file is made);
        // one this process holds open for reading is shared as it is.
        rsimpl::RsFile* held = FindFile(name);
        if (const int32_t e = OpenRecordSet(&m, name, nullptr, nullptr, held && held->readOnly))
          return finish(e);
        opened.push_back(m);
        int32_t ir = 1, ik = 1;
        rsGetBindState(m, &ir, &ik);
        if (k == 0) band.assign(static_cast<size_t>(ir), {});
        if (static_cast<size_t>(ir) != band.size()) return finish(-7);  // rows that do not line up
        for (int32_t i = 0; i < ir; ++i)
          for (int32_t j = 0; j < ik; ++j)
            band[static_cast<size_t>(i)].push_back(rsGetFileName(rsGetBindContext(m, i, j)));
      }
      for (auto& row : band) grid.push_back(std::move(row));
    }
  } catch (...) {
    return finish(-3);
  }
  const size_t flatK = grid.front().size();
  for (const auto& row : grid)
    if (row.size() != flatK) return finish(-7);
  // A member at the bundle's own name would be written over with a bundle
  // that names itself; a member's side file, open now, would lose its values.
  struct stat self {};
  const bool there = stat(path, &self) == 0;
  for (const auto& row : grid)
    for (const auto& member : row)
      if (member == path || (there && SameFileAs(self, member))) return finish(-2050);
  if (SideFileOpen(path)) return finish(-2050);
  rowset::RsbHeader h;
  h.flags = static_cast<uint16_t>((flags & 0xFF) | 0x1000);
  h.rows = static_cast<uint16_t>(grid.size());
  h.columns = static_cast<uint16_t>(flatK);
  h.keyMember = static_cast<uint16_t>(key);
  h.extraSize = static_cast<uint32_t>(extraSize);
  for (const auto& row : grid) {
    for (const auto& member : row) {
      std::string copy = member;
      char* rel = baselib::RelPath(path, copy.data(), 4, 0);
      if (!rel) return finish(-3);
      h.names.push_back(rel);
      free(rel);
    }
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = rowset::EncodeRsbHeader(h);
    bytes.insert(bytes.end(), h.extraSize, 0);  // the extra block, zeroed
  } catch (...) {
    return finish(-3);
  }
  if (bytes.size() > 0x7FFFFFFF) return finish(-1);
  return finish(PlaceBundle(path, bytes));
}
