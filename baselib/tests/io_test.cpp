// Buffered and typed transfers over real files.
#include "baselib/io.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using bltest::File;
using bltest::ReadAll;
using bltest::TempDir;
using bltest::WriteAll;

// Exercises the stream calls of an iodesc against real files. The usual pattern writes through one
// File in an inner scope, lets that scope end so that buffered bytes reach the disk, then compares
// ReadAll with the expected bytes or opens the path again for reading. Typed transfers take a code
// whose low byte is the element width and whose 0x1000 or 0x2000 bit stores the low or the high
// byte first. Reads, writes, seeks and locks share one buffer and one logical position, so many
// checks ask for the position between two calls.
TEST(IoRead, ZeroCountAndUnopenedDescriptor) {
  iodesc d{};
  unsigned char b[4];
  EXPECT_EQ(io_read(&d, b, 0, 0), 0);
  EXPECT_EQ(io_read(&d, b, 1, 0), -1);
  EXPECT_EQ(io_write(&d, b, 1, 0), -1);
  int32_t hi = 0;
  // A failed seek puts -1 in both the return value and hi, because a return of -1 alone could be
  // the low word of a valid 64-bit position.
  EXPECT_EQ(io_seek(&d, 0, &hi, 1), -1);
  EXPECT_EQ(hi, -1);
}

TEST(IoTyped, ByteOrderOfStoredElements) {
  TempDir t;
  struct Case {
    int32_t code;
    uint64_t value;
    std::vector<unsigned char> stored;
  };
  const Case cases[] = {
      {0x1001, 0xAB, {0xAB}},
      {0x1002, 0x1234, {0x34, 0x12}},
      {0x2002, 0x1234, {0x12, 0x34}},
      {0x1004, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {0x2004, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {0x1008, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
      {0x2008, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x0002, 0x1234, {0x34, 0x12}},  // order 0: no conversion
  };
  for (int32_t buffered : {0, 64}) {
    for (const auto& c : cases) {
      const std::string path =
          t.File("e" + std::to_string(c.code) + "_" + std::to_string(buffered));
      const int32_t width = c.code & 0xFF;
      {
        File f(path, 0x302, buffered);
        ASSERT_EQ(f.result, 0);
        // All eight bytes are compared afterwards although io_write takes just width of them, so a
        // swap that is not undone or that reaches past the element shows up. On a little-endian
        // host 0x1234 puts 34 12 at the front of v.
        unsigned char v[8];
        memcpy(v, &c.value, 8);
        EXPECT_EQ(io_write(&f.d, v, 1, c.code), 1);
        EXPECT_EQ(memcmp(v, &c.value, 8), 0) << "caller's value restored, code " << c.code;
      }
      EXPECT_EQ(ReadAll(path), c.stored) << std::hex << c.code;
      File f(path, 0x001, buffered);
      uint64_t back = 0;
      EXPECT_EQ(io_read(&f.d, &back, 1, c.code), 1);
      // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined. Width 2 gives
      // (1 << 16) - 1 = 0xFFFF.
      const uint64_t mask = width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
      EXPECT_EQ(back, c.value & mask) << std::hex << c.code;
    }
  }
}

TEST(IoTyped, KeepSwappedLeavesTheCallerInFileOrder) {
  TempDir t;
  File f(t.File("k"), 0x302, 64);
  uint16_t v = 0x1234;
  // 0x2102 is 0x2002 with the 0x100 bit added, and that bit leaves the swapped bytes in v. A
  // caller that still needs its value must use the plain code, as w shows.
  EXPECT_EQ(io_write(&f.d, &v, 1, 0x2102), 1);
  EXPECT_EQ(v, 0x3412);
  uint16_t w = 0x1234;
  EXPECT_EQ(io_write(&f.d, &w, 1, 0x2002), 1);
  EXPECT_EQ(w, 0x1234);
}

TEST(IoTyped, ManyElementsRoundTripAcrossTheBufferEdge) {
  TempDir t;
  std::vector<uint32_t> src(1000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
  const auto keep = src;
  for (int32_t code : {0x1004, 0x2004}) {
    {
      File f(t.File("m"), 0x302, 100);  // buffer not a multiple of the element
      // Seven elements are 28 bytes, so the fourth batch covers bytes 84 to 111 and crosses the
      // 100-byte buffer. The last batch starts at element 994 and holds the 6 that remain.
      for (size_t i = 0; i < src.size(); i += 7) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(7, src.size() - i));
        ASSERT_EQ(io_write(&f.d, &src[i], n, code), n);
      }
    }
    EXPECT_EQ(src, keep);
    ASSERT_EQ(ReadAll(t.File("m")).size(), 4000u);
    File f(t.File("m"), 0x001, 100);
    std::vector<uint32_t> back(1000);
    for (size_t i = 0; i < back.size(); i += 13) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(13, back.size() - i));
      ASSERT_EQ(io_read(&f.d, &back[i], n, code), n);
    }
    EXPECT_EQ(back, keep);
    uint32_t extra;
    EXPECT_EQ(io_read(&f.d, &extra, 1, code), 0);
  }
}

TEST(IoSeek, OverwriteInsideTheWriteBuffer) {
  TempDir t;
  {
    File f(t.File("w"), 0x302, 512);
    std::vector<unsigned char> a(100);
    for (int i = 0; i < 100; ++i) a[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(io_write(&f.d, a.data(), 100, 0), 100);
    // With a null hi the offset is taken as a signed 32-bit number and success is answered with 0.
    // With hi given, the return value is the new position, like the 60 below.
    EXPECT_EQ(io_seek(&f.d, -50, nullptr, 1), 0);  // stays inside the buffer
    int32_t hi = 0;
    unsigned char b[10];
    memset(b, 0xEE, sizeof b);
    ASSERT_EQ(io_write(&f.d, b, 10, 0), 10);
    hi = 0;
    EXPECT_EQ(io_seek(&f.d, 0, &hi, 1), 60);
    // The flush has to write all 100 buffered bytes, not just those before position 60, and must
    // leave the position alone.
    EXPECT_EQ(io_flush_buf(&f.d), 1);
    hi = 0;
    EXPECT_EQ(io_seek(&f.d, 0, &hi, 1), 60);
  }
  const auto bytes = ReadAll(t.File("w"));
  ASSERT_EQ(bytes.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bytes[i], i >= 50 && i < 60 ? 0xEE : i) << i;
}

TEST(IoSeek, BufferedReadSeeksLandOnTheRightBytes) {
  TempDir t;
  std::vector<unsigned char> data(10000);
  // i * 7 alone repeats every 256 bytes. Adding i / 256 makes bytes taken 256 or 1024 places off
  // differ from the right ones.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 256);
  WriteAll(t.File("r"), data);
  File f(t.File("r"), 0x001, 1024);
  reserved_iobuf(&f.d, 256);
  // Each probe: whence and offset; every probe reads 3 bytes after it.
  struct Probe {
    int32_t whence, off;
  };
  const Probe probes[] = {
      {0, 10},   {1, 500},  {1, -200}, {0, 1000}, {0, 1030}, {1, -900}, {0, 5000},
      {1, -10},  {2, -1},   {0, 0},    {1, 1021}, {1, 300},  {1, -250}, {2, -10000},
      {0, 2040}, {1, -100}, {1, 1500}, {1, -300}, {1, 200},
  };
  // The expected position is computed apart from the stream. The first probe ends at 10 + 3 = 13,
  // so {1, 500} leads to 513; {2, -1} leads to 9999, where a single byte is left to read.
  int64_t pos = 0;
  for (const auto& p : probes) {
    pos = p.whence == 0 ? p.off : p.whence == 1 ? pos + p.off : 10000 + p.off;
    int32_t hi = p.off < 0 ? -1 : 0;  // the high word of the 64-bit offset
    const int32_t r = io_seek(&f.d, p.off, &hi, p.whence);
    ASSERT_FALSE(r == -1 && hi == -1);
    hi = 0;
    EXPECT_EQ(io_seek(&f.d, 0, &hi, 1), pos);
    unsigned char got[3] = {};
    const int32_t n = io_read(&f.d, got, 3, 0);
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(3, 10000 - pos));
    ASSERT_EQ(n, want) << pos;
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(got[k], data[pos + k]) << pos;
    pos += n;
  }
}

// Counts the calls that go down to the file, which tells a buffer hit from a refill. The counter
// is global, so a test must set it to 0 before counting.
int g_reads = 0;
int32_t CountingRead(iodesc* d, void* p, int32_t n) {
  ++g_reads;
  return read_file(d, p, n);
}

TEST(IoSeek, ReserveKeepsAStepBackBuffered) {
  TempDir t;
  std::vector<unsigned char> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);
  WriteAll(t.File("r"), data);
  File f(t.File("r"), 0x001, 1024);
  f.d.read = CountingRead;
  reserved_iobuf(&f.d, 256);
  g_reads = 0;
  unsigned char b[4];
  ASSERT_EQ(io_read(&f.d, b, 4, 0), 4);           // fills [0, 1024)
  EXPECT_EQ(io_seek(&f.d, 1100, nullptr, 0), 0);  // slides forward keeping 256 bytes
  ASSERT_EQ(io_read(&f.d, b, 4, 0), 4);
  EXPECT_EQ(b[0], data[1100]);
  EXPECT_EQ(g_reads, 2);
  // 800 lies in the last 256 bytes of the first fill, 768 to 1023, which were carried over when
  // the window moved on for 1100.
  EXPECT_EQ(io_seek(&f.d, 800, nullptr, 0), 0);  // back into the kept bytes: no read
  ASSERT_EQ(io_read(&f.d, b, 4, 0), 4);
  EXPECT_EQ(b[0], data[800]);
  EXPECT_EQ(g_reads, 2);
}

// lock_iobuf hands out a pointer into the buffer, and the unlock call learns from the end pointer
// how much was filled. Ten written bytes plus four locked ones put the end at 14 while the
// position returns to 10. If the flush took the position as its length, the four 0xAA bytes would
// be lost.
TEST(IoLock, RewindCountsLockedBytesAsWritten) {
  TempDir t;
  {
    File f(t.File("h"), 0x302, 64);
    unsigned char body[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(io_write(&f.d, body, 10, 0), 10);
    auto* p = static_cast<unsigned char*>(lock_iobuf(&f.d, nullptr, 4, IO_LOCK_WRITE));
    ASSERT_NE(p, nullptr);
    memset(p, 0xAA, 4);
    // The header is written but the position stays at its start.
    EXPECT_EQ(unlock_rewind_iobuf(&f.d, p + 4, 0), 14);
    int32_t hi = 0;
    EXPECT_EQ(io_seek(&f.d, 0, &hi, 1), 10);
    EXPECT_EQ(io_seek(&f.d, 0, &hi, 2), 14);
  }
  const auto bytes = ReadAll(t.File("h"));
  ASSERT_EQ(bytes.size(), 14u);
  EXPECT_EQ(bytes[13], 0xAA);
}

TEST(IoSeek, EndOfBufferedWritesWithoutFlushing) {
  TempDir t;
  File f(t.File("e"), 0x303, 256);
  unsigned char a[40] = {};
  ASSERT_EQ(io_write(&f.d, a, 40, 0), 40);
  int32_t hi = 0;
  EXPECT_EQ(io_seek(&f.d, 0, &hi, 2), 40);
  EXPECT_EQ(ReadAll(t.File("e")).size(), 0u);  // still buffered
  EXPECT_EQ(io_seek(&f.d, 5, nullptr, 0), 0);
  unsigned char b = 9;
  ASSERT_EQ(io_write(&f.d, &b, 1, 0), 1);
  // Switching to reading flushes and continues at the logical position.
  unsigned char c = 1;
  // After the overwrite at 5 the position is 6, which holds one of the original zeros. c starts at
  // 1, so the 0 has to come from the stream.
  ASSERT_EQ(io_read(&f.d, &c, 1, 0), 1);
  EXPECT_EQ(c, 0);
  const auto bytes = ReadAll(t.File("e"));
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[5], 9);
}

TEST(IoBstr, PrefixLengthsAndTruncation) {
  TempDir t;
  struct Case {
    int32_t code;
    std::vector<unsigned char> prefix;
  };
  const Case cases[] = {
      {0x1001, {6}},          {0x1002, {6, 0}},       {0x2002, {0, 6}},
      {0x1004, {6, 0, 0, 0}}, {0x2004, {0, 0, 0, 6}},
  };
  for (const auto& c : cases) {
    const std::string path = t.File("s" + std::to_string(c.code));
    {
      File f(path, 0x302, 64);
      // A length of 0 makes write_bstr measure the text, and a null text is stored as a prefix of
      // 0 alone. The three records take 3 * w + 6 + 2 + 0 bytes.
      ASSERT_EQ(write_bstr(&f.d, "abcdef", 0, c.code), 1);
      ASSERT_EQ(write_bstr(&f.d, "xy", 0, c.code), 1);
      ASSERT_EQ(write_bstr(&f.d, nullptr, 0, c.code), 1);
    }
    auto bytes = ReadAll(path);
    const size_t w = c.prefix.size();
    ASSERT_EQ(bytes.size(), 3 * w + 8);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + w), c.prefix);
    EXPECT_EQ(std::string(bytes.begin() + w, bytes.begin() + w + 6), "abcdef");
    File f(path, 0x001, 64);
    char small[4];
    // The buffer takes three characters and the terminator. The remaining "def" must be skipped as
    // well, or the next call would read its length prefix from the middle of the text.
    EXPECT_STREQ(read_bstr(&f.d, small, 4, c.code), "abc");
    char* whole = read_bstr(&f.d, nullptr, 10, c.code);  // stream stands behind "abcdef"
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole, "xy");
    free(whole);
    char empty[4] = "zz";
    EXPECT_STREQ(read_bstr(&f.d, empty, 4, c.code), "");
    EXPECT_EQ(read_bstr(&f.d, empty, 4, c.code), nullptr);  // end of data
  }
}

TEST(IoBstr, RefusesLengthsThePrefixCannotHold) {
  TempDir t;
  File f(t.File("l"), 0x302, 64);
  const std::string s300(300, 'a');
  EXPECT_EQ(write_bstr(&f.d, s300.c_str(), 0, 0x1001), 0);
  EXPECT_EQ(write_bstr(&f.d, s300.c_str(), 0, 0x1002), 1);
  char b[4];
  EXPECT_EQ(read_bstr(&f.d, b, 0, 0x1001), nullptr);
}

TEST(IoInt, WriteIntAndRestore) {
  TempDir t;
  {
    File f(t.File("i"), 0x302, 0);
    EXPECT_EQ(write_int(&f.d, 0x0102, 0x2002), 1);
    EXPECT_EQ(write_int(&f.d, -2, 0x1004), 1);
    // The 32-bit -1 is widened with its sign, so all eight bytes become 0xFF.
    EXPECT_EQ(write_int(&f.d, -1, 0x2008), 1);
  }
  const std::vector<unsigned char> want = {1,    2,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadAll(t.File("i")), want);
  const unsigned char raw[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  // Widths 1 and 2 are extended with zeros, so FE FF becomes 0xFFFE, or 65534. Width 4 fills the
  // whole int32_t and gives -2.
  EXPECT_EQ(restore(raw, 1), 0xFE);
  EXPECT_EQ(restore(raw, 2), 0xFFFE);
  EXPECT_EQ(restore(raw, 4), -2);
  unsigned char inv[5] = {1, 2, 3, 4, 5};
  do_invert(inv, 5);
  EXPECT_EQ(inv[0], 5);
  EXPECT_EQ(inv[4], 1);
}

// Records of 8 bytes: a u32 key then a u32 payload.
int32_t CompareKey(iodesc* d, const void* key, void*, int32_t* cmp) {
  uint32_t k;
  if (io_read(d, &k, 1, 0x1004) != 1) return -1;
  const uint32_t want = *static_cast<const uint32_t*>(key);
  *cmp = k < want ? -1 : k > want ? 1 : 0;
  // Returns the number of bytes taken from the record, here the 4 of the key. After a hit the
  // stream stands at the payload, which the test then reads directly.
  return 4;
}

// The search takes the current position as the start of the records, so the stream is put at 4,
// behind the header, before each search of the 100 records. The keys are 5, 15, 25 up to 995, and
// the step of 3 reaches both record 0 and record 99.
TEST(IoBinsearch, FindsRecordsThroughTheBufferedStream) {
  TempDir t;
  {
    File f(t.File("b"), 0x302, 0);
    uint32_t head = 0xCAFE;
    io_write(&f.d, &head, 1, 0x1004);
    for (uint32_t i = 0; i < 100; ++i) {
      uint32_t rec[2] = {i * 10 + 5, i};
      ASSERT_EQ(io_write(&f.d, rec, 2, 0x1004), 2);
    }
  }
  File f(t.File("b"), 0x001, 128);
  int32_t idx = -5;
  uint32_t key = 0;
  EXPECT_EQ(io_binsearch(&f.d, 0, 8, &key, CompareKey, nullptr, &idx), -7);
  for (uint32_t i = 0; i < 100; i += 3) {
    ASSERT_EQ(io_seek(&f.d, 4, nullptr, 0) == -1, false);
    key = i * 10 + 5;
    ASSERT_EQ(io_binsearch(&f.d, 100, 8, &key, CompareKey, nullptr, &idx), 0) << i;
    EXPECT_EQ(idx, static_cast<int32_t>(i));
    uint32_t payload = 0;
    ASSERT_EQ(io_read(&f.d, &payload, 1, 0x1004), 1);
    EXPECT_EQ(payload, i);
  }
  io_seek(&f.d, 4, nullptr, 0);
  key = 1;
  EXPECT_EQ(io_binsearch(&f.d, 100, 8, &key, CompareKey, nullptr, &idx), -2);
  EXPECT_EQ(idx, 0);
  io_seek(&f.d, 4, nullptr, 0);
  key = 16;
  EXPECT_EQ(io_binsearch(&f.d, 100, 8, &key, CompareKey, nullptr, &idx), -2);
}

TEST(IoLock, BuildAndParseRecordsInPlace) {
  TempDir t;
  {
    File f(t.File("l"), 0x302, 0);
    // The records add up to 1200 bytes. A default buffer of 512 holds 21 of them, 504 bytes, so
    // the lock must make room before it can hand out the next 24 bytes in one piece.
    for (int i = 0; i < 50; ++i) {
      auto* p = static_cast<unsigned char*>(lock_iobuf(&f.d, nullptr, 24, IO_LOCK_WRITE));
      ASSERT_NE(p, nullptr);
      memset(p, i, 24);
      EXPECT_EQ(unlock_iobuf(&f.d, p + 24) % 24, 0);
    }
    EXPECT_EQ(lock_iobuf(&f.d, nullptr, 24, IO_LOCK_NONE), nullptr);
  }
  ASSERT_EQ(ReadAll(t.File("l")).size(), 50u * 24);
  File f(t.File("l"), 0x001, 100);
  // The 100-byte buffer holds four whole records and 4 bytes of the fifth. The lock has to join
  // these with the bytes that follow in the file, hence the check of both the first and the last
  // byte.
  for (int i = 0; i < 50; ++i) {
    auto* p = static_cast<unsigned char*>(lock_iobuf(&f.d, nullptr, 24, IO_LOCK_READ));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p[0], i);
    EXPECT_EQ(p[23], i);
    unlock_iobuf(&f.d, p + 24);
  }
  EXPECT_EQ(lock_iobuf(&f.d, nullptr, 24, IO_LOCK_READ), nullptr);  // end of data
  // An end pointer outside the buffer changes nothing.
  unsigned char outside;
  EXPECT_EQ(unlock_iobuf(&f.d, &outside), -1);
}

TEST(IoLock, AvailableCountAndGrowth) {
  TempDir t;
  File f(t.File("g"), 0x303, 0);
  int32_t avail = 0;
  auto* p = static_cast<unsigned char*>(lock_iobuf(&f.d, &avail, 10, IO_LOCK_WRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(avail, 512);
  // Growing may move the buffer, so the pointer of the first lock is given up and p is taken anew.
  p = static_cast<unsigned char*>(lock_iobuf(&f.d, &avail, 2000, IO_LOCK_WRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_GE(f.d.buf->capacity, 2000);
  memset(p, 3, 2000);
  unlock_iobuf(&f.d, p + 2000);
  EXPECT_EQ(io_flush_buf(&f.d), 1);
  EXPECT_EQ(ReadAll(t.File("g")).size(), 2000u);
}

TEST(IoFill, BytesAndWideElements) {
  TempDir t;
  for (int32_t buffered : {0, 64}) {
    const std::string path = t.File("f" + std::to_string(buffered));
    {
      File f(path, 0x302, buffered);
      unsigned char one = 0x5A;
      ASSERT_EQ(io_fill(&f.d, &one, 1, 200, 0), 1);
      // The first element alone is set, and io_fill has to spread it over the scratch array. Ten
      // elements do not divide evenly by its 4, so a partial piece is written too.
      uint16_t scratch[4] = {0x0102};
      ASSERT_EQ(io_fill(&f.d, scratch, 4, 10, 0x2002), 1);
    }
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 220u);
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[199], 0x5A);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(bytes[200 + 2 * i], 1);
      EXPECT_EQ(bytes[201 + 2 * i], 2);
    }
  }
}

TEST(IoSkip, SkipsWithAndWithoutSeek) {
  TempDir t;
  std::vector<unsigned char> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  WriteAll(t.File("k"), data);
  for (bool seekable : {true, false}) {
    File f(t.File("k"), 0x001, 64);
    if (!seekable) f.d.seek = nullptr;
    EXPECT_EQ(bskip(&f.d, -1), 0);
    EXPECT_EQ(bskip(&f.d, 0), 1);
    EXPECT_EQ(bskip(&f.d, 700), 1);
    unsigned char b = 0;
    ASSERT_EQ(io_read(&f.d, &b, 1, 0), 1);
    EXPECT_EQ(b, data[700]);
    if (!seekable) {
      // 700 bytes skipped and one read leave 299, so skipping 400 by reading runs out and fails. A
      // file position can be set past the end, so the check is limited to the stream without seek.
      EXPECT_EQ(bskip(&f.d, 400), 0);
    }
  }
}

// Builds tag, size, name length, name and body, with both numbers stored low byte first. size is
// written as given, so a wrong one can be stored, and a sizeWidth of 0 leaves it out. Size 10 with
// "skip" and "xyz" gives 09 0A 04, then four letters and three body bytes: 10 in all.
std::vector<unsigned char> Element(unsigned char tag, int sizeWidth, int32_t size,
                                   const std::string& name, int nameWidth,
                                   const std::string& body) {
  std::vector<unsigned char> e{tag};
  for (int i = 0; i < sizeWidth; ++i) e.push_back(static_cast<unsigned char>(size >> (8 * i)));
  for (int i = 0; i < nameWidth; ++i)
    e.push_back(static_cast<unsigned char>(name.size() >> (8 * i)));
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

TEST(IoTree, PassesOverListedElements) {
  TempDir t;
  std::vector<unsigned char> s;
  auto add = [&](const std::vector<unsigned char>& e) { s.insert(s.end(), e.begin(), e.end()); };
  // tag 0x09: size byte, 1-byte name length; size counts the whole element.
  add(Element(0x09, 1, 1 + 1 + 1 + 4 + 3, "skip", 1, "xyz"));
  add(Element(0x12, 2, 2 + 1 + 2 + 3 + 5, "bee", 2, "12345"));
  add(Element(0x0B, 4, 4 + 1 + 1 + 4 + 0, "keep", 1, ""));
  add(Element(0x08, 0, 0, "skip", 1, ""));  // no size: cannot be passed over
  s.push_back(0x40);
  s.push_back(0x60);
  WriteAll(t.File("t"), s);
  // With a count the names are passed in ascending order. With a count of 0 the list ends at its
  // null pointer, and here it is not sorted.
  const char* sorted[] = {"bee", "skip"};
  const char* list[] = {"skip", "bee", nullptr};
  for (int32_t count : {2, 0}) {
    File f(t.File("t"), 0x001, 32);
    char* name = nullptr;
    EXPECT_EQ(read_tree(&f.d, count ? sorted : list, count, &name), 0x0B + 256);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "keep");
    free(name);
    EXPECT_EQ(read_tree(&f.d, count ? sorted : list, count, &name), 0x08 + 256);
    EXPECT_STREQ(name, "skip");
    free(name);
    EXPECT_EQ(read_tree(&f.d, nullptr, 0, nullptr), 64);
    EXPECT_EQ(read_tree(&f.d, nullptr, 0, nullptr), -7);
    EXPECT_EQ(read_tree(&f.d, nullptr, 0, nullptr), 0);
  }
}

TEST(IoTree, CorruptSizeFails) {
  TempDir t;
  // The stored size of 2 is less than the 7 bytes that tag, size, name length and name already
  // take, which would leave a body of -5 bytes.
  WriteAll(t.File("c"), Element(0x09, 1, 2, "skip", 1, ""));
  File f(t.File("c"), 0x001, 32);
  const char* list[] = {"skip", nullptr};
  EXPECT_EQ(read_tree(&f.d, list, 0, nullptr), -1);
}

TEST(IoBuf, AllocationRules) {
  iodesc d{};
  ASSERT_EQ(alloc_iobuf(&d, 0), 1);
  EXPECT_EQ(d.buf->capacity, 512);
  EXPECT_EQ(d.buf->mode, -1);
  // A negative size asks for at least that much: 512 already covers -100, while -1000 grows the
  // buffer to 1000.
  EXPECT_EQ(alloc_iobuf(&d, -100), 1);
  EXPECT_EQ(d.buf->capacity, 512);
  EXPECT_EQ(alloc_iobuf(&d, -1000), 1);
  EXPECT_EQ(d.buf->capacity, 1000);
  // A reserve of 2000 does not fit a capacity of 1000 and becomes 0. The accepted 100 has to
  // survive the later growth to 4000.
  EXPECT_EQ(reserved_iobuf(&d, 2000)->reserve, 0);
  EXPECT_EQ(reserved_iobuf(&d, 100)->reserve, 100);
  EXPECT_EQ(alloc_iobuf(&d, 4000), 1);
  EXPECT_EQ(d.buf->reserve, 100);
  EXPECT_EQ(free_iobuf(&d), 1);
  EXPECT_EQ(d.buf, nullptr);
  EXPECT_EQ(io_empty(&d), &d);
}

}  // namespace
