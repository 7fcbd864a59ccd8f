// File back ends, windows inside containers, the resolver, load and transfer.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "baselib/io.h"
#include "test_util.h"

namespace {

using bltest::ReadAll;
using bltest::TempDir;
using bltest::WriteAll;

// Runs the descriptor layer against real files in temporary directories: opening and closing,
// seeking, a byte range of one file presented as a file of its own, path resolution, whole-file
// load and copying between descriptors. Pattern supplies the contents and mixes the block number
// into each byte, so neighbouring 256-byte blocks differ and data taken from a wrong offset shows
// up. Buffered calls reach a back end through the read, write and seek hooks of the descriptor;
// tests that open a back end directly set these first. A window adds one level, its descriptor's
// handle pointing to an io_window that holds the real file.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 31) ^ (i >> 8));
  return v;
}

// Table of modes against expected results for both back ends. The rows share one directory, so a
// file made by one row is there for the later ones; that is why the two creating rows use names of
// their own.
TEST(OpenFile, ModesAndTheirErrors) {
  TempDir t;
  WriteAll(t.File("ten"), std::vector<unsigned char>(10, 7));
  mkdir(t.File("dir").c_str(), 0700);
  struct Case {
    bool w32;
    const char* name;
    int32_t mode;
    int32_t result;
  };
  const Case cases[] = {
      {false, "ten", 0, -6},         {true, "ten", 0, -6},         {false, "ten", 0x001, 0},
      {false, "missing", 0x001, -1}, {true, "missing", 0x403, -2}, {false, "missing", 0x403, -2},
      {true, "dir", 0x403, -2},      {true, "dir", 0x001, -1},     {false, "dir", 0x001, -1},
      {true, "ten", 0x002, -8},      {true, "ten", 0x403, 0},      {true, "new1", 0x103, 0},
      {false, "new2", 0x302, 0},
  };
  for (const auto& c : cases) {
    // A fresh descriptor per row, since an open on one that is already in use answers -8 whatever
    // the path.
    iodesc d{};
    const std::string path = t.File(c.name);
    const int32_t r =
        c.w32 ? open_file_w32(&d, path.c_str(), c.mode) : open_file(&d, path.c_str(), c.mode);
    EXPECT_EQ(r, c.result) << c.name << " " << std::hex << c.mode << " w32 " << c.w32;
    if (r == 0) {
      // The second open must be refused without disturbing the first: the close that follows still
      // has to answer 0.
      EXPECT_EQ(c.w32 ? open_file_w32(&d, path.c_str(), 0x001) : open_file(&d, path.c_str(), 0x001),
                -8);
      EXPECT_EQ(c.w32 ? close_file_w32(&d) : close_file(&d), 0);
    }
    // Holds on both paths: after a refused open nothing was opened, and after a good one the
    // descriptor was closed just above. A second close is therefore reported as -7.
    EXPECT_EQ(close_file(&d), -7);
  }
}

TEST(OpenFile, TruncatingOpenEmptiesAnExistingFile) {
  TempDir t;
  WriteAll(t.File("ten"), std::vector<unsigned char>(10, 7));
  iodesc d{};
  ASSERT_EQ(open_file_w32(&d, t.File("ten").c_str(), 0x302), 0);
  // Read while the descriptor is still open, so the ten bytes must be gone through the open itself
  // and not through the close.
  EXPECT_EQ(ReadAll(t.File("ten")).size(), 0u);
  EXPECT_EQ(close_file_w32(&d), 0);
}

TEST(OpenFile, SetEofCutsAtTheLogicalPosition) {
  TempDir t;
  WriteAll(t.File("f"), Pattern(1000));
  iodesc d{};
  d.read = read_file_w32;
  d.write = write_file_w32;
  d.seek = seek_file_w32;
  ASSERT_EQ(open_file_w32(&d, t.File("f").c_str(), 0x403), 0);
  alloc_iobuf(&d, 256);
  unsigned char b[100];
  ASSERT_EQ(io_read(&d, b, 100, 0), 100);  // the buffer read ahead
  // Success is nonzero here, unlike the opens and closes, which answer 0. The caller has consumed
  // 100 bytes while the 256-byte buffer may have moved the file's own position further, so the cut
  // must go by the caller's position.
  EXPECT_NE(set_eof_w32(&d), 0);
  close_file_w32(&d);
  free_iobuf(&d);
  EXPECT_EQ(ReadAll(t.File("f")).size(), 100u);
}

// The distance is split into a low word, passed by value, and a high word, passed through hi,
// which also returns the high half of the new position. High 1 and low 16 make 4294967312.
TEST(OpenFile, SixtyFourBitSeekAnswersHighWord) {
  TempDir t;
  iodesc d{};
  ASSERT_EQ(open_file_w32(&d, t.File("big").c_str(), 0x103), 0);
  int32_t hi = 1;
  EXPECT_EQ(seek_file_w32(&d, 16, &hi, 0), 16);
  EXPECT_EQ(hi, 1);
  // hi is input as well as output: a leftover 1 would move the position by another 4 GiB instead
  // of just asking for it.
  hi = 0;
  EXPECT_EQ(seek_file_w32(&d, 0, &hi, 1), 16);
  EXPECT_EQ(hi, 1);
  hi = 0;
  // The returned low word alone can't tell failure from position 4294967295, as both read -1. Only
  // -1 in both words means failure, so callers must look at hi too.
  EXPECT_EQ(seek_file_w32(&d, -1, &hi, 0) == -1 && hi == -1, false);  // 0xFFFFFFFF is a position
  // High -1 with low -5 forms the 64-bit distance -5, which from the start of the file lands below
  // zero.
  hi = -1;
  EXPECT_EQ(seek_file_w32(&d, -5, &hi, 0), -1);  // before the start
  EXPECT_EQ(hi, -1);
  close_file_w32(&d);
}

// Members are initialised in declaration order, so the directory and the bytes both exist when the
// constructor writes the file. The copy in memory stays unchanged and serves as the reference
// after the file is modified.
struct Container {
  TempDir t;
  std::vector<unsigned char> bytes = Pattern(8192);
  Container() { WriteAll(t.File("box"), bytes); }
};

// Returns void because the ASSERT macros need that; a failure leaves only this helper, and the
// calling test goes on. The descriptor keeps a pointer to w, so w must stay in place and outlive
// its use, and the caller closes w.inner itself.
void OpenWindow(iodesc& d, io_window& w, const std::string& path, int64_t start, int64_t len) {
  d = iodesc{};
  w = io_window{};
  ASSERT_EQ(open_file_w32(&w.inner, path.c_str(), 0x403), 0);
  w.inner.read = read_file_w32;
  w.inner.write = write_file_w32;
  w.inner.seek = seek_file_w32;
  w.start = start;
  // length is where reads end and limit is where writes end. Equal values mean that a write can't
  // extend the window until a test raises limit.
  w.limit = w.length = len;
  // Called once the inner file is open and its hooks and the start offset are filled in.
  ASSERT_EQ(offset_start(&w), 0);
  d.handle = &w;
  d.read = offset_read;
  d.write = offset_write;
  d.seek = offset_seek;
}

TEST(Window, LooksLikeAWholeFile) {
  Container c;
  iodesc d;
  io_window w;
  OpenWindow(d, w, c.t.File("box"), 4096, 100);
  int32_t hi = 0;
  // Positions count from the window's start: the end is 100, not 4196.
  EXPECT_EQ(offset_seek(&d, 0, &hi, 2), 100);
  EXPECT_EQ(offset_seek(&d, 50, nullptr, 0), 50);
  unsigned char b[200];
  // From position 50 only 50 of the 200 bytes asked for are left, and they come from container
  // offset 4096 + 50 = 4146. The next read answers 0 although the container goes on.
  EXPECT_EQ(offset_read(&d, b, 200), 50);
  EXPECT_EQ(memcmp(b, &c.bytes[4146], 50), 0);
  EXPECT_EQ(offset_read(&d, b, 10), 0);
  EXPECT_EQ(offset_seek(&d, -30, nullptr, 1), 70);
  EXPECT_EQ(offset_seek(&d, 0, nullptr, 1), 70);
  // Writes stop at the limit and the length follows them.
  w.limit = 120;
  unsigned char z[80] = {};
  // From position 70 up to the limit of 120 there is room for 50 of the 80 bytes; the rest is
  // dropped and the short count tells the caller.
  EXPECT_EQ(offset_write(&d, z, 80), 50);
  EXPECT_EQ(w.length, 120);
  EXPECT_EQ(offset_write(&d, z, 1), 0);
  // One byte before the window is a real container byte, yet the seek must fail and not reach it.
  EXPECT_EQ(offset_seek(&d, -1, nullptr, 0), -1);
  close_file_w32(&w.inner);
  const auto after = ReadAll(c.t.File("box"));
  // The zeros must cover window positions 70 to 119 exactly, so the bytes on either side, 69 and
  // 120, are checked against the original.
  EXPECT_EQ(after[4096 + 69], c.bytes[4096 + 69]);
  EXPECT_EQ(after[4096 + 70], 0);
  EXPECT_EQ(after[4096 + 119], 0);
  EXPECT_EQ(after[4096 + 120], c.bytes[4096 + 120]);
}

TEST(Window, BufferedTypedReadsThroughAWindow) {
  Container c;
  iodesc d;
  io_window w;
  OpenWindow(d, w, c.t.File("box"), 1000, 3000);
  alloc_iobuf(&d, 512);
  std::vector<unsigned char> got(3000);
  // Each call returns 150 but fills 300 bytes, so with this mode the count is in two-byte
  // elements. Steps of 300 over a 512-byte buffer make reads straddle refills, the first one at
  // bytes 300 to 599.
  for (size_t i = 0; i < got.size(); i += 300) ASSERT_EQ(io_read(&d, &got[i], 150, 0x1002), 150);
  EXPECT_EQ(got, std::vector<unsigned char>(c.bytes.begin() + 1000, c.bytes.begin() + 4000));
  EXPECT_EQ(io_read(&d, got.data(), 1, 0), 0);
  int32_t hi = 0;
  // The logical position is the window's full length, whatever the buffer has fetched.
  EXPECT_EQ(io_seek(&d, 0, &hi, 1), 3000);
  free_iobuf(&d);
  close_file_w32(&w.inner);
}

struct ResolverState {
  std::string container;
  int32_t refuse = 0;
  int calls = 0;
};

// Answers two questions, told apart by op: for 1 it fills in the place inside the container, for
// anything else it hands out the container's path. That pointer belongs to the state, which must
// stay alive and unchanged while the path is in use.
int32_t Resolve(void* user, int32_t op, void* arg) {
  auto* s = static_cast<ResolverState*>(user);
  ++s->calls;
  if (op == 1) {
    auto* req = static_cast<io_resolve_request*>(arg);
    req->start = 2048;
    req->length = 16;
    // A nonzero refuse turns the request down, even though start and length are already filled in.
    return s->refuse;
  }
  *static_cast<const char**>(arg) = s->container.c_str();
  return 0;
}

TEST(Resolver, MissingPathBecomesAWindow) {
  Container c;
  ResolverState st{c.t.File("box")};
  io_resolver r{&st, Resolve};
  iodesc d{};
  io_window w{};
  // The descriptor starts without hooks, so the open must install them for io_read to work. Two
  // resolver calls are expected, one for the place and one for the container's path.
  ASSERT_EQ(open_resolved(&d, c.t.File("inside.rsf").c_str(), 0x403, &r, &w), 0);
  EXPECT_EQ(st.calls, 2);
  unsigned char b[32];
  // 32 bytes are asked for, but the window ends after the 16 that the resolver granted.
  EXPECT_EQ(io_read(&d, b, 32, 0), 16);
  EXPECT_EQ(memcmp(b, &c.bytes[2048], 16), 0);
  EXPECT_EQ(close_resolved(&d), 0);
  EXPECT_EQ(d.handle, nullptr);
  // An existing path opens as itself; a refusing resolver fails the open.
  ASSERT_EQ(open_resolved(&d, c.t.File("box").c_str(), 0x001, &r, &w), 0);
  EXPECT_EQ(io_read(&d, b, 4, 0), 4);
  EXPECT_EQ(memcmp(b, c.bytes.data(), 4), 0);
  EXPECT_EQ(close_resolved(&d), 0);
  st.refuse = 5;
  // The resolver's own code 5 is not passed on; the caller sees -1. With no resolver at all, the
  // missing file gives -2, as in a plain open with this mode.
  EXPECT_EQ(open_resolved(&d, c.t.File("inside.rsf").c_str(), 0x403, &r, &w), -1);
  EXPECT_EQ(open_resolved(&d, c.t.File("inside.rsf").c_str(), 0x403, nullptr, &w), -2);
}

TEST(LoadFile, CallerBufferAllocationAndOffsets) {
  TempDir t;
  WriteAll(t.File("three"), {1, 2, 3});
  unsigned char mine[3] = {};
  // With a caller's buffer, size is its capacity on entry. Exactly three bytes suffice, so no room
  // for a terminator is needed.
  int32_t size = 3;
  EXPECT_EQ(load_file(t.File("three").c_str(), 0, nullptr, mine, &size), mine);
  EXPECT_EQ(mine[2], 3);
  // With no buffer, 0 means everything from the offset on: 3 - 1 = 2 bytes. The terminator is not
  // counted in size, and the caller frees the block.
  size = 0;
  auto* p =
      static_cast<unsigned char*>(load_file(t.File("three").c_str(), 1, nullptr, nullptr, &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[2], 0);  // terminated
  free(p);
  size = 0;
  EXPECT_EQ(load_file(t.File("three").c_str(), 0, nullptr, mine, &size), nullptr);  // no capacity
  EXPECT_EQ(load_file(t.File("three").c_str(), 0, nullptr, mine, nullptr), nullptr);
  size = 10;
  EXPECT_EQ(load_file(t.File("three").c_str(), 0, nullptr, nullptr, &size), nullptr);  // short
  // A nonzero start value, so that the 0 afterwards proves the failed load reset it.
  size = 5;
  EXPECT_EQ(load_file(t.File("none").c_str(), 0, nullptr, nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
}

// What stands where a file is expected and is none: a named pipe is refused
// by every open, at once, whether or not anyone holds its other end; a
// device by the whole-file load.
TEST(OpenFile, APipeIsRefusedWithoutWaiting) {
  TempDir t;
  const std::string pipe = t.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", t.File("zero").c_str()), 0);
  struct Case {
    const char* what;
    std::function<int32_t()> run;
    int32_t result;
  };
  auto opener = [&](bool w32, int32_t mode) {
    // w32 and mode are captured by value because the returned lambda runs after opener's
    // parameters are gone; pipe outlives the table and can be a reference.
    return [&, w32, mode] {
      iodesc d{};
      return w32 ? open_file_w32(&d, pipe.c_str(), mode) : open_file(&d, pipe.c_str(), mode);
    };
  };
  const Case cases[] = {
      {"open_file read", opener(false, 0x001), -7},
      {"open_file write", opener(false, 0x302), -7},
      {"open_file read and write", opener(false, 0x103), -7},
      {"open_file_w32 read", opener(true, 0x001), -7},
      {"open_file_w32 write", opener(true, 0x403), -7},
      {"load_file",
       [&] {
         int32_t size = 4;
         // Folds the pointer and the cleared size into -7, so that the load fits the same table as
         // the opens.
         return load_file(pipe.c_str(), 0, nullptr, nullptr, &size) == nullptr && size == 0 ? -7
                                                                                            : 0;
       },
       -7},
      {"load_file of a device",
       [&] {
         unsigned char four[4];
         int32_t size = 4;
         // The device would readily deliver four bytes, so a null result can't come from a short
         // read.
         return load_file(t.File("zero").c_str(), 0, nullptr, four, &size) == nullptr ? -7 : 0;
       },
       -7},
  };
  for (const Case& c : cases) {
    // With nobody at the other end, and with a reader there.
    for (const bool reader : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reader ? ", read" : ""));
      // Without O_NONBLOCK this open would itself wait for a writer. A present reader matters
      // because it lets a plain write-only open succeed at once, where it would otherwise block.
      const int other = reader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
      ASSERT_EQ(other >= 0, reader);
      // errno is cleared first so that an old EINVAL can't count, and is checked right here
      // because a child's errno never reaches the parent; only 0 or 1 goes out.
      auto refused = [&] {
        errno = 0;
        const int32_t r = c.run();
        return r == c.result && errno == EINVAL ? 0 : 1;
      };
      EXPECT_EQ(bltest::InChildWithin(5, refused), 0);
      if (other >= 0) close(other);
    }
  }
  // A device stays open to the back ends.
  iodesc d{};
  ASSERT_EQ(open_file(&d, "/dev/null", 0x103), 0);
  EXPECT_EQ(close_file(&d), 0);
}

// calls is at least 1 when it is compared, so the default stopAt of -1 never stops the copy.
struct Progress {
  int calls = 0;
  int64_t bytes = 0;
  int32_t stopAt = -1;
};

// Returns 77 on the chosen call only; transfer must stop there and hand back that same value.
int32_t OnProgress(void* user, int32_t n) {
  auto* p = static_cast<Progress*>(user);
  ++p->calls;
  p->bytes += n;
  return p->calls == p->stopAt ? 77 : 0;
}

TEST(Transfer, CopiesWithProgressAndStops) {
  TempDir t;
  const auto data = Pattern(10000);
  WriteAll(t.File("src"), data);
  // Variant 0 lends a work buffer, 1 passes none, and 2 has a buffered source from which ten bytes
  // were already taken.
  for (int variant = 0; variant < 3; ++variant) {
    bltest::File src(t.File("src"), 0x001, variant == 2 ? 1024 : 0);
    bltest::File dst(t.File("dst" + std::to_string(variant)), 0x302, 0);
    unsigned char own[300];
    if (variant == 2) {
      unsigned char first[10];
      ASSERT_EQ(io_read(&src.d, first, 10, 0), 10);  // the rest of the buffer goes first
    }
    Progress pr;
    EXPECT_EQ(transfer(&dst.d, &src.d, 0, variant == 0 ? own : nullptr, 300, OnProgress, &pr), 0);
    close_file(&dst.d);
    const size_t skipped = variant == 2 ? 10 : 0;
    EXPECT_EQ(ReadAll(t.File("dst" + std::to_string(variant))),
              std::vector<unsigned char>(data.begin() + skipped, data.end()));
    // The reported pieces must add up to what was copied: 10000 bytes, or 9990 in variant 2,
    // including those that were waiting in the source's buffer.
    EXPECT_EQ(pr.bytes, static_cast<int64_t>(data.size() - skipped));
    if (variant == 2) {
      // The source's buffer still belongs to the source after the copy.
      EXPECT_NE(src.d.buf, nullptr);
    }
  }
  bltest::File src(t.File("src"), 0x001, 0);
  bltest::File dst(t.File("part"), 0x302, 0);
  Progress stop;
  stop.stopAt = 3;
  EXPECT_EQ(transfer(&dst.d, &src.d, 0, nullptr, 100, OnProgress, &stop), 77);
  Progress none;
  none.stopAt = 1;
  // Goes on from where the stopped copy left the source, and stops at its very first report.
  EXPECT_EQ(transfer(&dst.d, &src.d, 0, nullptr, 100, OnProgress, &none), 77);
  EXPECT_EQ(transfer(&dst.d, &src.d, 0, nullptr, 0, nullptr, nullptr), -4);
  EXPECT_EQ(transfer(&dst.d, &src.d, 100000, nullptr, 4096, nullptr, nullptr), -1);  // too few
}

}  // namespace
