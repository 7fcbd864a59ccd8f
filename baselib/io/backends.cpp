// File and window back ends, whole-file load and transfer.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "baselib/io.h"
#include "io_internal.h"

namespace {

// The handle of both file back ends: a heap cell with the descriptor number.
struct FileCell {
  int fd;
};

// Answers -1 for a null descriptor as well as a closed one, so callers need only the one test fd <
// 0. It takes the handle to be a FileCell; for a window the inner descriptor has to be passed
// instead.
int FdOf(const iodesc* d) {
  return d && d->handle ? static_cast<const FileCell*>(d->handle)->fd : -1;
}

// What an open may stand on. A pipe or a socket is never a file to either
// back end: opening a pipe waits for its other end, and reads and seeks on it
// mean nothing here. Where a file's contents are expected (a whole-file load, a
// setting value) anything but a regular file is refused as well.
enum class Kinds { kNoPipes, kRegularOnly };

// Folders get through even with kRegularOnly, so that OpenCommon can turn them away with EISDIR
// rather than EINVAL. A device gets through only with kNoPipes.
bool Refused(const struct stat& st, Kinds kinds) {
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return true;
  return kinds == Kinds::kRegularOnly && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Answers 0, or -1 for a system error or a null argument, -2 when a file that must exist does not,
// -3 out of memory, -6 when neither reading nor writing is asked for, -7 for a refused kind and -8
// when the file or an open handle is in the way. Only the handle is set; the read, write and seek
// functions are left to the caller. The w32 flag matters just for a folder opened for writing with
// IO_MODE_MUST_EXIST, which then answers -2.
int32_t OpenCommon(iodesc* d, const char* path, int32_t mode, bool w32,
                   Kinds kinds = Kinds::kNoPipes) {
  if (!d || !path) return -1;
  const bool rd = (mode & IO_MODE_READ) != 0;
  const bool wr = (mode & IO_MODE_WRITE) != 0;
  if (!rd && !wr) return -6;
  struct stat st;
  const bool exists = stat(path, &st) == 0;
  if (wr) {
    if (mode & IO_MODE_MUST_EXIST) {
      if (!exists || (w32 && S_ISDIR(st.st_mode))) return -2;
    } else if (!(mode & IO_MODE_EXISTING_OK) && exists) {
      return -8;
    }
  }
  if (exists && Refused(st, kinds)) {
    errno = EINVAL;
    return -7;
  }
  io_reset_buf(d);
  if (d->handle) return -8;
  auto* cell = static_cast<FileCell*>(malloc(sizeof(FileCell)));
  if (!cell) return -3;
  // Without waiting, in case a pipe took the file's place since: what was
  // opened is looked at again below.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (rd && wr)
    flags |= O_RDWR | O_CREAT;
  else if (wr)
    flags |= O_WRONLY | O_CREAT;
  else
    flags |= O_RDONLY;
  const bool truncate = wr && (mode & IO_MODE_TRUNCATE);
  if (truncate) flags |= O_TRUNC;
  int fd;
  do fd = open(path, flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    free(cell);
    return -1;
  }
  // The error is passed in as a value because close and free may change errno before it is set for
  // the caller.
  auto fail = [&](int32_t code, int error) {
    close(fd);
    free(cell);
    errno = error;
    return code;
  };
  // A folder is not a file to either back end.
  if (fstat(fd, &st) != 0) return fail(-1, errno);
  if (S_ISDIR(st.st_mode)) return fail(-1, EISDIR);
  if (Refused(st, kinds)) return fail(-7, EINVAL);
  // Reads and writes wait as they always did.
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return fail(-1, errno);
  // The handle is stored last, so an open that fails on the way leaves the descriptor without one.
  cell->fd = fd;
  d->handle = cell;
  return 0;
}

// A failed flush answers -1 before the handle is touched, so the file is then still open. Past
// that point the handle is gone and the cell freed whatever close answers; close is not repeated,
// since Linux gives up the descriptor number even when it reports an error.
int32_t CloseCommon(iodesc* d) {
  if (!d || !d->handle) return -7;
  if (!io_flush_buf(d)) return -1;
  auto* cell = static_cast<FileCell*>(d->handle);
  d->handle = nullptr;
  const int rc = close(cell->fd);
  free(cell);
  return rc == 0 ? 0 : -1;
}

// Reads on until n bytes are there or the file ends, so a short count is not just a short system
// read. With 100 asked and 60 left the answer is 60, and the next call answers 0.
int32_t ReadCommon(iodesc* d, void* dst, int32_t n) {
  const int fd = FdOf(d);
  if (fd < 0 || n < 0 || (!dst && n > 0)) return -1;
  int32_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, static_cast<char*>(dst) + got, static_cast<size_t>(n - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      // Bytes that did arrive are handed over first; a lasting error shows up on the next call.
      return got > 0 ? got : -1;
    }
    if (r == 0) break;
    got += static_cast<int32_t>(r);
  }
  return got;
}

// All n bytes or -1: unlike in ReadCommon, the count of a write that failed part way is not
// reported.
int32_t WriteCommon(iodesc* d, const void* src, int32_t n) {
  const int fd = FdOf(d);
  if (fd < 0 || n < 0 || (!src && n > 0)) return -1;
  int32_t put = 0;
  while (put < n) {
    const ssize_t r = write(fd, static_cast<const char*>(src) + put, static_cast<size_t>(n - put));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A write that makes no progress would otherwise keep this loop running for ever.
    if (r == 0) return -1;
    put += static_cast<int32_t>(r);
  }
  return put;
}

// With high, the offset is 64 bits wide: *high holds the upper word and off the lower, and the new
// position comes back the same way. Position 0x100000010 gives *high 1 and the answer 16. Failure
// is -1 in both words, because position 0xFFFFFFFF also answers -1 but with *high 0. Without high,
// off is a signed 32-bit offset.
int32_t SeekCommon(iodesc* d, int32_t off, int32_t* high, int32_t whence) {
  const int fd = FdOf(d);
  const int64_t target =
      high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(off))
           : int64_t{off};
  const int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  const off_t r = fd < 0 || w < 0 ? -1 : lseek(fd, static_cast<off_t>(target), w);
  if (r < 0) {
    if (high) *high = -1;
    return -1;
  }
  if (high) *high = static_cast<int32_t>(static_cast<int64_t>(r) >> 32);
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

// The cast is unchecked: it holds only for a descriptor opened onto a window, which close_resolved
// and io_lock_file recognise by its read function being offset_read.
io_window* WindowOf(iodesc* d) {
  return d ? static_cast<io_window*>(d->handle) : nullptr;
}

}  // namespace

int32_t open_file(iodesc* d, const char* path, int32_t mode) {
  return OpenCommon(d, path, mode, false);
}
int32_t close_file(iodesc* d) {
  return CloseCommon(d);
}
// Opens first and then examines the descriptor, so the check applies to the very file that will be
// read. The caller owns the stream; on failure the answer is null with errno set.
FILE* baselib::OpenRegularStream(const char* path) {
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  FILE* f = error == 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (error == 0) error = errno;
    // fdopen takes over the descriptor only when it succeeds, so it is closed here in each failing
    // case.
    close(fd);
    errno = error;
  }
  return f;
}

int32_t baselib::OpenRegularFile(iodesc* d, const char* path, int32_t mode) {
  return OpenCommon(d, path, mode, false, Kinds::kRegularOnly);
}
// Answers 0 or an errno value. The data goes into a temporary file that is renamed over the target
// at the end, so a failure before that leaves the old contents as they were. Null data with size 0
// makes an empty file.
int baselib::ReplaceRegularFile(const char* path, const void* data, size_t size) {
  if (!path || (!data && size > 0)) return EINVAL;
  struct stat st;
  // lstat sees a link itself. It is then resolved, because a rename onto the link's own path would
  // replace the link and not the file it names; a link that leads nowhere fails in realpath.
  bool exists = lstat(path, &st) == 0;
  std::string target = path;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = realpath(path, nullptr);
    if (!real) return errno;
    target = real;
    free(real);
    if (stat(target.c_str(), &st) != 0) return errno;
  }
  if (exists && !S_ISREG(st.st_mode)) return EINVAL;
  // The temporary file stands beside the target because rename works only within one file system.
  // mkostemp writes the chosen name over the X's, so temp holds the real name afterwards.
  std::string temp = target + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. mkostemp creates files
    // with mode 0600, hence the mode an ordinary creation would give is worked out here: mask 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int error = fchmod(fd, mode) == 0 ? 0 : errno;
  for (size_t done = 0; error == 0 && done < size;) {
    const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n == 0) error = EIO;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The contents must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());  // made by mkostemp above: ours alone
    return error;
  }
  const size_t slash = target.rfind('/');
  // The slash is kept so that "/x" gives "/" and not an empty name. Syncing the folder makes the
  // rename itself lasting; its failure is not reported, as the new file is already in place.
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}
int32_t read_file(iodesc* d, void* dst, int32_t n) {
  return ReadCommon(d, dst, n);
}
int32_t write_file(iodesc* d, const void* src, int32_t n) {
  return WriteCommon(d, src, n);
}
int32_t seek_file(iodesc* d, int32_t off, int32_t* high, int32_t whence) {
  return SeekCommon(d, off, high, whence);
}
int32_t open_file_w32(iodesc* d, const char* path, int32_t mode) {
  return OpenCommon(d, path, mode, true);
}
int32_t close_file_w32(iodesc* d) {
  return CloseCommon(d);
}
int32_t read_file_w32(iodesc* d, void* dst, int32_t n) {
  return ReadCommon(d, dst, n);
}
int32_t write_file_w32(iodesc* d, const void* src, int32_t n) {
  return WriteCommon(d, src, n);
}
int32_t seek_file_w32(iodesc* d, int32_t off, int32_t* high, int32_t whence) {
  return SeekCommon(d, off, high, whence);
}

// Answers 1 when done and 0 on failure, the reverse of most functions here, as rio_truncate_fn
// expects.
int32_t set_eof_w32(iodesc* d) {
  const int fd = FdOf(d);
  if (fd < 0) return 0;
  // Buffered writes belong before the cut; in read mode cut at the logical position.
  if (!io_flush_buf(d)) return 0;
  int32_t hi = 0;
  const int32_t lo = io_seek(d, 0, &hi, 1);
  // Both words have to be -1: a low word of -1 alone is the valid position 4294967295.
  if (lo == -1 && hi == -1) return 0;
  const int64_t pos = static_cast<int64_t>(
      (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo));
  // Bytes read ahead may lie beyond the cut, so they are dropped, and the descriptor is set to the
  // logical position, which reading ahead may have left behind.
  if (d->buf) {
    io_reset_buf(d);
    if (lseek(fd, pos, SEEK_SET) < 0) return 0;
  }
  return ftruncate(fd, pos) == 0 ? 1 : 0;
}

// Puts the inner file at the window's first byte. offset_read and offset_write do not seek, so the
// inner position has to equal start + current before they run.
int32_t offset_start(io_window* w) {
  if (!w || !w->inner.seek) return -1;
  return baselib::BackendSeek(&w->inner, w->start, 0) < 0 ? -1 : 0;
}

// Clips the request to the window's length: with length 100 and current 90, a read of 50 becomes
// 10, and at the end the answer is 0.
int32_t offset_read(iodesc* d, void* dst, int32_t n) {
  io_window* w = WindowOf(d);
  if (!w || w->current < 0 || !w->inner.read) return -1;
  const int64_t room = w->length - w->current;
  if (n > room) n = static_cast<int32_t>(std::max<int64_t>(room, 0));
  if (n <= 0) return 0;
  const int32_t r = w->inner.read(&w->inner, dst, n);
  if (r > 0) w->current += r;
  return r;
}

// Writes are clipped to limit, not length, and length follows when they pass it: with limit 100,
// length 40 and current 30, writing 20 moves both current and length to 50.
int32_t offset_write(iodesc* d, const void* src, int32_t n) {
  io_window* w = WindowOf(d);
  if (!w || w->current < 0 || !w->inner.write) return -1;
  const int64_t room = w->limit - w->current;
  if (n > room) n = static_cast<int32_t>(std::max<int64_t>(room, 0));
  if (n <= 0) return 0;
  const int32_t r = w->inner.write(&w->inner, src, n);
  if (r > 0) {
    w->current += r;
    w->length = std::max(w->length, w->current);
  }
  return r;
}

// Takes and answers positions counted from the window's start, in the same two-word form as
// SeekCommon.
int32_t offset_seek(iodesc* d, int32_t off, int32_t* high, int32_t whence) {
  io_window* w = WindowOf(d);
  auto fail = [&] {
    if (high) *high = -1;
    return -1;
  };
  auto answer = [&](int64_t pos) {
    if (high) *high = static_cast<int32_t>(pos >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(pos));
  };
  if (!w || !w->inner.seek) return fail();
  const int64_t off64 =
      high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(off))
           : int64_t{off};
  int64_t target;
  if (whence == 1) {
    // Asking for the position needs no inner seek, and fails once close_resolved has set current
    // to -1.
    if (off64 == 0) return w->current < 0 ? fail() : answer(w->current);
    const int64_t r = baselib::BackendSeek(&w->inner, off64, 1);
    if (r < 0) return fail();
    // The inner answer counts from the container's beginning: with start 1000 and the inner file
    // moved to 1060, the target is 60.
    target = r - w->start;
  } else if (whence == 0) {
    target = off64;
  } else if (whence == 2) {
    target = w->length + off64;
  } else {
    return fail();
  }
  // Only targets before the window are refused. One beyond length is accepted, and a read there
  // answers 0 because no room is left.
  if (target < 0 || baselib::BackendSeek(&w->inner, w->start + target, 0) < 0) return fail();
  w->current = target;
  return answer(target);
}

// A path that exists, or a call without a usable resolver or window, opens as a plain file.
// Otherwise the resolver is asked twice, with 1 to fill in the range and with 0 for the
// container's path. The descriptor then points at w, which stays the caller's and must live until
// close_resolved.
int32_t open_resolved(iodesc* d, const char* path, int32_t mode, const io_resolver* resolver,
                      io_window* w) {
  if (!d || !path) return -1;
  struct stat st;
  if (!resolver || !resolver->fn || !w || stat(path, &st) == 0) {
    const int32_t r = open_file_w32(d, path, mode);
    if (r == 0) {
      d->read = read_file_w32;
      d->write = write_file_w32;
      d->seek = seek_file_w32;
    }
    return r;
  }
  if (d->handle) return -8;
  io_resolve_request req{path, 0, 0};
  if (resolver->fn(resolver->user, 1, &req) != 0) return -1;
  const char* container = nullptr;
  if (resolver->fn(resolver->user, 0, &container) != 0 || !container || req.length < 0 ||
      req.start < 0)
    return -1;
  *w = io_window{};
  const int32_t r = open_file_w32(&w->inner, container, mode);
  if (r != 0) return r;
  w->inner.read = read_file_w32;
  w->inner.write = write_file_w32;
  w->inner.seek = seek_file_w32;
  w->start = req.start;
  // Both bounds begin at the entry's length, so writes can change its bytes but not extend it into
  // what follows in the container.
  w->limit = w->length = req.length;
  w->current = 0;
  if (offset_start(w) != 0) {
    close_file_w32(&w->inner);
    return -1;
  }
  io_reset_buf(d);
  d->handle = w;
  d->read = offset_read;
  d->write = offset_write;
  d->seek = offset_seek;
  return 0;
}

int32_t close_resolved(iodesc* d) {
  if (!d || !d->handle) return -7;
  if (d->read != offset_read) return close_file_w32(d);
  // The flush has to come before the handle is cleared, since buffered bytes go out through
  // offset_write, which needs the window. The container is closed even if the flush fails.
  const bool flushed = io_flush_buf(d) != 0;
  io_window* w = WindowOf(d);
  d->handle = nullptr;
  const int32_t r = close_file_w32(&w->inner);
  w->current = -1;
  return flushed ? r : -1;
}

// Waits until the lock is granted; closing the file gives it up. For a window the lock covers the
// whole container, not just the entry's range. Other back ends answer -7.
int32_t io_lock_file(iodesc* d, int32_t exclusive) {
  if (!d || !d->handle) return -7;
  int fd = -1;
  if (d->read == offset_read)
    fd = FdOf(&WindowOf(d)->inner);
  else if (d->read == read_file_w32 || d->read == read_file)
    fd = FdOf(d);
  if (fd < 0) return -7;
  while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks leaves the file as unguarded as before.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
    return -1;
  }
  return 0;
}

// *size gives the bytes wanted and receives the bytes loaded. Without size, buffer and high the
// load runs from off to the end: 100 bytes with off 20 give 80. An empty range answers null. A
// block allocated here is the caller's to free and ends in a NUL; a caller's buffer gets no
// terminator.
void* load_file(const char* path, int32_t off, int32_t* high, void* buf, int32_t* size) {
  auto setSize = [&](int32_t v) {
    if (size) *size = v;
  };
  iodesc d{};
  d.read = read_file;
  d.seek = seek_file;
  if (baselib::OpenRegularFile(&d, path, IO_MODE_READ) != 0) {
    setSize(0);
    return nullptr;
  }
  const int64_t start =
      high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(off))
           : int64_t{off};
  int64_t count = 0;
  if (size && *size > 0) {
    count = *size;
  } else if (!buf && !high) {
    const int64_t end = baselib::BackendSeek(&d, 0, 2);
    count = end - start;
  }
  // A caller buffer without a size has no known capacity.
  if (count <= 0 || count > INT32_MAX - 1 || start < 0) {
    close_file(&d);
    setSize(0);
    return nullptr;
  }
  void* out = buf;
  if (!out) {
    out = malloc(static_cast<size_t>(count) + 1);
    if (!out) {
      close_file(&d);
      // Out of memory is the one failure that reports the wanted size instead of 0.
      setSize(static_cast<int32_t>(count));
      return nullptr;
    }
    static_cast<char*>(out)[count] = '\0';
  }
  if (baselib::BackendSeek(&d, start, 0) < 0 ||
      baselib::BackendReadAll(&d, static_cast<unsigned char*>(out), count) != count) {
    if (!buf) free(out);
    close_file(&d);
    setSize(0);
    return nullptr;
  }
  close_file(&d);
  setSize(static_cast<int32_t>(count));
  return out;
}

// Copies exactly count bytes, or up to the source's end when count is 0 or below. progress is
// called with 0 before anything else and then after each write; a nonzero answer ends the copy and
// is returned.
int32_t transfer(iodesc* dst, iodesc* src, int32_t count, void* buf, int32_t size,
                 io_progress_fn progress, void* user) {
  if (progress) {
    if (const int32_t r = progress(user, 0)) return r;
  }
  if (!dst || !src) return -1;
  iobuf* srcBuf = src->buf;
  // -1 stands for no limit and is never counted down, so 0 means only that the whole count has
  // been copied.
  int64_t remaining = count > 0 ? count : -1;
  auto written = [&](int32_t n) -> int32_t {
    if (remaining > 0) remaining -= n;
    return progress ? progress(user, n) : 0;
  };
  // Bytes already read ahead into the source's buffer go first.
  if (srcBuf && srcBuf->mode == 1 && srcBuf->position < srcBuf->fill) {
    int64_t n = srcBuf->fill - srcBuf->position;
    if (remaining > 0) n = std::min(n, remaining);
    const int32_t k = static_cast<int32_t>(n);
    if (io_write(dst, iobuf_data(srcBuf) + srcBuf->position, k, 0) != k) return -1;
    srcBuf->position += k;
    if (const int32_t r = written(k)) return r;
    if (remaining == 0) return 0;
  }
  if (srcBuf && srcBuf->mode == 2 && !io_flush_buf(src)) return -1;
  unsigned char* copy = static_cast<unsigned char*>(buf);
  bool owned = false;
  if (!copy) {
    if (size <= 0) return -4;
    // A source buffer that is large enough doubles as copy space; its unread bytes have been
    // written out above.
    if (srcBuf && srcBuf->capacity >= size) {
      copy = iobuf_data(srcBuf);
      io_reset_buf(src);
    } else {
      copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
      if (!copy) return -3;
      owned = true;
    }
  } else if (size <= 0) {
    return -4;
  }
  // The source reads unbuffered while the copy runs.
  if (srcBuf) {
    io_reset_buf(src);
    // Detached so that io_read cannot fill the very buffer that may be serving as copy space. It
    // is put back after the loop, so the loop leaves by break and not by return.
    src->buf = nullptr;
  }
  int32_t result = 0;
  while (remaining != 0) {
    const int32_t want =
        static_cast<int32_t>(remaining > 0 ? std::min<int64_t>(remaining, size) : size);
    const int32_t got = io_read(src, copy, want, 0);
    if (got < 0) {
      result = got;
      break;
    }
    if (got == 0) {
      // The end of the source is success only without a count: 60 bytes available for a count of
      // 100 answers -1, with the 60 already written.
      if (remaining > 0) result = -1;
      break;
    }
    const int32_t put = io_write(dst, copy, got, 0);
    if (put > 0) {
      if (const int32_t r = written(put)) {
        result = r;
        break;
      }
    }
    if (put != got) {
      result = -1;
      break;
    }
  }
  src->buf = srcBuf;
  if (owned) free(copy);
  return result;
}
