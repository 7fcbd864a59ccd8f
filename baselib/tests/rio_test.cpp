// Records inside a file: the block heap, its free list and the linked lists.
#include "baselib/rio.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Assembles `width` bytes at `at` with the most significant first: big endian reads upwards from
// `at`, little endian reads down from `at + width - 1`. The index is not checked, so callers must
// keep `at + width` within `b`.
int64_t Get(const Bytes& b, int64_t at, int width, int32_t order) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int k = order == IO_BE ? i : width - 1 - i;
    v = (v << 8) | b[static_cast<size_t>(at + k)];
  }
  // Tags are signed, so a 4-byte value is sign-extended: FF FF FF 48 in big endian comes back as
  // -184, not 4294967112.
  if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

// A heap file with its head cell at 0, through a buffered descriptor.
struct HeapFile {
  // `ctx` keeps the address of `file.d`, so the descriptor must be open before `ctx` is filled and
  // the object has to stay where it was built. The small 64-byte buffer makes records straddle
  // buffer boundaries.
  HeapFile(const std::string& p, int32_t order, int32_t granule = 16, int32_t min = 0,
           bool fresh = true)
      : path(p), file(p, IO_MODE_READ | IO_MODE_WRITE | IO_MODE_EXISTING_OK, 64) {
    ctx = rio_ctx{&file.d, set_eof_w32, 0, granule, min, order};
    // With `fresh` false the bytes already in the file are left as they are, which the tests on
    // prepared damaged files depend on.
    if (fresh) {
      EXPECT_EQ(rio_init_free(&ctx), 0);
    }
  }
  Bytes Contents() {
    // The file is read back through a separate stream, so writes still held in the descriptor's
    // buffer must reach it first or the result would be stale.
    io_flush_buf(&file.d);
    Bytes out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
      unsigned char chunk[65536];
      for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
      fclose(f);
    }
    return out;
  }
  // A block is a 4-byte tag, the payload and the same tag again. Offsets handed out by the heap
  // point at the payload, so the front tag sits 4 bytes before.
  int64_t Tag(int64_t payload) { return Get(Contents(), payload - 4, 4, ctx.order); }
  // A record starts with two 8-byte links: the next record at its offset and the previous one 8
  // bytes further. Free blocks use the same layout, and offset 0 holds the head of the free list.
  int64_t LinkAt(int64_t at) { return Get(Contents(), at, 8, ctx.order); }
  int64_t Create(int64_t* head, int32_t size, int32_t flags = 0, const int64_t* ref = nullptr) {
    int64_t rec = 0;
    EXPECT_EQ(rio_create_dlist(&ctx, &rec, head, ref, size, flags), 0);
    return rec;
  }
  std::string path;
  bltest::File file;
  rio_ctx ctx;
};

class Rio : public testing::TestWithParam<int32_t> {
 protected:
  bltest::TempDir dir_;
};

TEST_P(Rio, AllocationSizesAndReuse) {
  HeapFile h(dir_.File("heap"), GetParam());
  int64_t list = 0;
  // The first payload follows the 8-byte head cell and a 4-byte tag, hence offset 12. The 100
  // bytes are rounded up to the granule of 16, giving 112.
  const int64_t a = h.Create(&list, 100);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(h.Tag(a), 112);
  EXPECT_EQ(Get(h.Contents(), a + 112, 4, GetParam()), 112);
  EXPECT_EQ(h.Contents().size(), 8u + 4 + 112 + 4);

  int64_t rec = 0;
  EXPECT_EQ(rio_create_dlist(&h.ctx, &rec, &list, nullptr, 0, 0), -7);
  EXPECT_EQ(rio_create_dlist(&h.ctx, &rec, &list, nullptr, INT32_MAX, 0), -7);
  rio_ctx noGranule = h.ctx;
  noGranule.granule = 0;
  EXPECT_EQ(rio_create_dlist(&noGranule, &rec, &list, nullptr, 10, 0), -7);

  // A freed block is found first fit: split when large enough, else whole.
  const int64_t b = h.Create(&list, 300);
  // This block stays in use behind `b`, so freeing `b` leaves a hole for reuse instead of
  // shortening the file.
  h.Create(&list, 10);
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &b), 0);
  const int64_t c = h.Create(&list, 100);
  // The hole of 304 gives up 112 bytes plus 8 for a new pair of tags, so 184 stay free at `b` and
  // the new payload begins at b + 192.
  EXPECT_EQ(c, b + (304 - 112 - 8) + 8);  // carved from the end of the free block
  EXPECT_EQ(h.Tag(b), -(304 - 112 - 8));
  const int64_t d = h.Create(&list, 170);
  // 170 rounds up to 176, and the 8 bytes left over could not hold tags and links. The block is
  // handed out whole, so its tag says 184 and the free list becomes empty.
  EXPECT_EQ(d, b);  // 184 left, not enough to split off another block
  EXPECT_EQ(h.Tag(d), 184);
  EXPECT_EQ(h.LinkAt(0), 0);
}

TEST_P(Rio, FreeingShortensAndMerges) {
  HeapFile h(dir_.File("heap"), GetParam());
  int64_t list = 0;
  const int64_t a = h.Create(&list, 100);
  const int64_t b = h.Create(&list, 100);
  const int64_t c = h.Create(&list, 100);
  const size_t full = h.Contents().size();
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &c), 0);
  // `c` was the last block, so its 112 bytes and two tags are cut off the file rather than put on
  // the free list.
  EXPECT_EQ(h.Contents().size(), full - 112 - 8);

  const int64_t c2 = h.Create(&list, 100);
  EXPECT_EQ(c2, c);
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &a), 0);
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &b), 0);
  // Joining the neighbours also absorbs the two tags between them, which makes 112 + 112 + 8 =
  // 232. Both outer tags carry the negative size, and the free list holds one entry instead of
  // two.
  EXPECT_EQ(h.Tag(a), -(112 + 112 + 8));
  EXPECT_EQ(Get(h.Contents(), a + 232, 4, GetParam()), -232);
  EXPECT_EQ(h.LinkAt(0), a);
  EXPECT_EQ(h.LinkAt(a), 0);
  EXPECT_EQ(list, c2);
  // The last block goes and takes the free block before it along.
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &c2), 0);
  EXPECT_EQ(h.Contents().size(), 8u);
  EXPECT_EQ(h.LinkAt(0), 0);
  EXPECT_EQ(list, 0);
}

TEST_P(Rio, ListLinks) {
  HeapFile h(dir_.File("heap"), GetParam());
  int64_t ring = 0;
  // In a ring a lone record links to itself in both directions, so no link is 0.
  const int64_t a = h.Create(&ring, 32, RIO_CIRCULAR);
  EXPECT_EQ(h.LinkAt(a), a);
  EXPECT_EQ(h.LinkAt(a + 8), a);
  const int64_t b = h.Create(&ring, 32, RIO_CIRCULAR);  // before the head: new head
  EXPECT_EQ(ring, b);
  EXPECT_EQ(h.LinkAt(b), a);
  EXPECT_EQ(h.LinkAt(a), b);
  // With the head kept, the new record still goes in before `b`, which in a ring is the end: b, a,
  // c and back to b.
  const int64_t c = h.Create(&ring, 32, RIO_CIRCULAR | RIO_KEEP_HEAD);  // lands at the end
  EXPECT_EQ(ring, b);
  EXPECT_EQ(h.LinkAt(a), c);
  EXPECT_EQ(h.LinkAt(c), b);
  // Cutting the head moves `ring` on to the next record, `a`, and closes the ring around the two
  // that remain.
  ASSERT_EQ(rio_cut_dlist(&h.ctx, &ring, &b), 0);
  EXPECT_EQ(ring, a);
  EXPECT_EQ(h.LinkAt(c), a);
  EXPECT_EQ(h.LinkAt(a + 8), c);

  int64_t line = 0;
  const int64_t x = h.Create(&line, 16);
  const int64_t y = h.Create(&line, 16, 0, &x);  // after x
  // Without RIO_BEFORE a record goes after its reference, with it in front, so the line reads x,
  // z, y. The outer links of a line are 0.
  const int64_t z = h.Create(&line, 16, RIO_BEFORE, &y);
  EXPECT_EQ(line, x);
  EXPECT_EQ(h.LinkAt(x), z);
  EXPECT_EQ(h.LinkAt(z), y);
  EXPECT_EQ(h.LinkAt(y), 0);
  EXPECT_EQ(h.LinkAt(x + 8), 0);
  EXPECT_EQ(h.LinkAt(y + 8), z);
  // A record linked again elsewhere.
  ASSERT_EQ(rio_cut_dlist(&h.ctx, &line, &x), 0);
  EXPECT_EQ(line, z);
  // Cutting took `x` out of the list but its block can still be linked, here after `y`, giving z,
  // y, x.
  ASSERT_EQ(rio_add_dlist(&h.ctx, &line, &y, &x, 0), 0);
  EXPECT_EQ(h.LinkAt(y), x);
}

TEST_P(Rio, DamagedFilesAnswerMinusOne) {
  const int32_t order = GetParam();
  HeapFile h(dir_.File("heap"), order);
  int64_t list = 0;
  const int64_t a = h.Create(&list, 40);
  const int64_t b = h.Create(&list, 40);
  const int64_t c = h.Create(&list, 40);
  const int64_t d = h.Create(&list, 40);
  // `a` and `c` are freed with `b` and `d` still in use, so the two holes cannot merge and the
  // free list has two entries.
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &a), 0);
  ASSERT_EQ(rio_remove_dlist(&h.ctx, &list, &c), 0);
  const Bytes good = h.Contents();
  // Writes through the heap's own descriptor, so the next heap call sees the damage even while it
  // is still buffered.
  auto patch = [&](int64_t at, int64_t value, int width) {
    io_flush_buf(&h.file.d);
    int64_t v = value;
    int32_t hi = 0;
    io_seek(&h.file.d, static_cast<int32_t>(at), &hi, 0);
    io_write(&h.file.d, &v, 1, order | width);
  };
  // The good bytes go in through another stream. Pending writes are flushed first and the buffer
  // is then emptied, or old buffered bytes could hide or overwrite the restored ones.
  auto restore = [&] {
    io_flush_buf(&h.file.d);
    io_reset_buf(&h.file.d);
    bltest::WriteAll(h.path, good);
  };
  int64_t rec = 0;
  // A free list that loops: c -> a -> c.
  patch(a, c, 8);
  // 500 bytes fit neither 48-byte hole, so the search has to follow the links and meets the loop.
  EXPECT_EQ(rio_create_dlist(&h.ctx, &rec, &list, nullptr, 500, 0), -1);
  restore();
  // A link outside the file.
  patch(0, 1 << 20, 8);
  EXPECT_EQ(rio_create_dlist(&h.ctx, &rec, &list, nullptr, 10, 0), -1);
  restore();
  // A negative size where a used block should be, and a tag pointing outside.
  patch(b - 4, -48, 4);
  EXPECT_EQ(rio_remove_dlist(&h.ctx, &list, &b), -1);
  restore();
  patch(d - 4, 1 << 24, 4);
  EXPECT_EQ(rio_remove_dlist(&h.ctx, &list, &d), -1);
  restore();
  const int64_t outside = 1 << 20;
  EXPECT_EQ(rio_remove_dlist(&h.ctx, &list, &outside), -1);
  EXPECT_EQ(rio_add_dlist(&h.ctx, &list, nullptr, &outside, 0), -1);
  // A valid removal on the restored file still works, and `b` lies between two free blocks.
  EXPECT_EQ(rio_remove_dlist(&h.ctx, &list, &b), 0);
}

// Every Rio test runs once for each byte order; the test library allows just letters, digits and
// underscores in the names.
INSTANTIATE_TEST_SUITE_P(ByteOrders, Rio, testing::Values(IO_LE, IO_BE),
                         [](const testing::TestParamInfo<int32_t>& p) {
                           return p.param == IO_LE ? std::string("Little") : std::string("Big");
                         });

// Walks the tags over the whole file and the free list; "" when consistent.
std::string Check(const Bytes& f, int32_t order, const std::vector<int64_t>& listed, int64_t head) {
  // Payload offsets of the blocks whose tag is negative, to be compared with what the free list
  // reaches.
  std::set<int64_t> negative;
  int64_t pos = 8;
  bool lastFree = false;
  while (pos < static_cast<int64_t>(f.size())) {
    if (pos + 4 > static_cast<int64_t>(f.size())) return "tag cut at " + std::to_string(pos);
    const int64_t tag = Get(f, pos, 4, order);
    // Negated in 64 bits, so even the smallest 32-bit tag has a positive size.
    const int64_t size = tag < 0 ? -tag : tag;
    // A block must have room for two 8-byte links. The bound on the end also keeps the read of the
    // closing tag inside the file.
    if (size < 16 || pos + size + 8 > static_cast<int64_t>(f.size()))
      return "bad tag at " + std::to_string(pos);
    if (Get(f, pos + 4 + size, 4, order) != tag) return "end tag at " + std::to_string(pos);
    if (tag < 0) {
      // Freeing merges neighbours and trims the end of the file, so two free blocks in a row, or
      // one at the very end, mean a missed step.
      if (lastFree) return "free neighbours at " + std::to_string(pos);
      negative.insert(pos + 4);
    }
    lastFree = tag < 0;
    pos += size + 8;
  }
  if (pos != static_cast<int64_t>(f.size())) return "tags do not cover the file";
  if (lastFree) return "free block at the end";
  std::set<int64_t> onList;
  int64_t prev = 0;
  for (int64_t cur = Get(f, 0, 8, order); cur != 0; cur = Get(f, cur, 8, order)) {
    // An entry must be a known free block not seen before. This keeps the reads in range and ends
    // the walk on a list that loops.
    if (!negative.count(cur) || !onList.insert(cur).second) return "free list entry";
    if (Get(f, cur + 8, 8, order) != prev) return "free list back link";
    prev = cur;
  }
  if (onList != negative) return "free list is not the free blocks";
  // The record list in the model's order, both directions.
  int64_t cur = head;
  prev = 0;
  for (int64_t r : listed) {
    if (cur != r) return "record list order";
    if (Get(f, cur + 8, 8, order) != prev) return "record back link";
    prev = cur;
    cur = Get(f, cur, 8, order);
  }
  return cur == 0 ? "" : "record list too long";
}

TEST_P(Rio, RandomCreatesAndRemovesStayConsistent) {
  const int32_t order = GetParam();
  HeapFile h(dir_.File("heap"), order);
  // The fixed seed makes a failing step repeatable, and each byte order gets its own sequence.
  std::mt19937 rng(order);
  std::vector<int64_t> model;
  int64_t head = 0;
  for (int step = 0; step < 10000; ++step) {
    // Creates win while the list is short, removes once it is long.
    if (model.empty() || rng() % 100 < (model.size() < 150 ? 60u : 40u)) {
      const size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
      int64_t rec = 0;
      const int32_t size = 1 + static_cast<int32_t>(rng() % 300);
      // Position `at` may equal the list's size, where there is no record to insert before, so the
      // new one goes after the last.
      if (at == model.size() && !model.empty()) {
        ASSERT_EQ(rio_create_dlist(&h.ctx, &rec, &head, &model.back(), size, 0), 0);
      } else {
        const int64_t* ref = model.empty() ? nullptr : &model[at];
        ASSERT_EQ(rio_create_dlist(&h.ctx, &rec, &head, ref, size, RIO_BEFORE), 0);
      }
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), rec);
    } else {
      const size_t at = rng() % model.size();
      ASSERT_EQ(rio_remove_dlist(&h.ctx, &head, &model[at]), 0);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(Check(h.Contents(), order, model, head), "") << "step " << step;
  }
}

// A heap file cut at every byte, and one with bytes changed, answer only
// result codes.
TEST_P(Rio, CutAndMutatedFiles) {
  const int32_t order = GetParam();
  Bytes good;
  std::vector<int64_t> recs;
  int64_t head = 0;
  {
    HeapFile h(dir_.File("good"), order);
    // Sizes run from 20 to 230. Removing records 1 and 4, which are not neighbours, leaves two
    // separate holes in the sample.
    for (int i = 0; i < 8; ++i) recs.push_back(h.Create(&head, 20 + 30 * i));
    ASSERT_EQ(rio_remove_dlist(&h.ctx, &head, &recs[1]), 0);
    ASSERT_EQ(rio_remove_dlist(&h.ctx, &head, &recs[4]), 0);
    good = h.Contents();
  }
  std::mt19937 rng(7);
  auto exercise = [&](const Bytes& bytes) {
    const std::string p = dir_.File("bad");
    bltest::WriteAll(p, bytes);
    HeapFile h(p, order, 16, 0, false);
    int64_t list = head;
    int64_t rec = 0;
    // Record 1 is already free in the sample, so even on an undamaged file this includes a second
    // removal of the same block.
    for (int64_t r : {recs[0], recs[2], recs[7], recs[1]}) {
      const int32_t a = rio_remove_dlist(&h.ctx, &list, &r);
      EXPECT_TRUE(a == 0 || a == -1 || a == -7) << a;
    }
    const int32_t c = rio_create_dlist(&h.ctx, &rec, &list, nullptr, 50, RIO_CIRCULAR);
    EXPECT_TRUE(c == 0 || c == -1) << c;
    const int32_t d = rio_create_dlist(&h.ctx, &rec, &list, &recs[3], 400, 0);
    EXPECT_TRUE(d == 0 || d == -1) << d;
  };
  // Lengths from 0 up to the full size, so the empty file and the intact one are both tried.
  for (size_t n = 0; n <= good.size(); ++n) exercise(Bytes(good.begin(), good.begin() + n));
  for (int round = 0; round < 300; ++round) {
    Bytes m = good;
    // The three positions may coincide and a byte may receive its old value, so some rounds change
    // fewer than three bytes.
    for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<unsigned char>(rng());
    exercise(m);
  }
}

}  // namespace
