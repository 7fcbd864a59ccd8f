#include "nas/iei.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace nas {
namespace {

// The octet-to-rule map written out from the element definitions: every
// octet 0x00..0xFF, 0 where no entry matches.
std::vector<int32_t> ExpectedRules() {
  std::vector<int32_t> r(256, 0);
  for (int o : {0x01, 0x03, 0x04, 0x05, 0x08, 0x10, 0x11, 0x12, 0x15, 0x18, 0x1A, 0x1B, 0x1C, 0x1D,
                0x1E, 0x20, 0x21, 0x22, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2D, 0x2E,
                0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x3A, 0x40, 0x41, 0x43,
                0x45, 0x48, 0x49, 0x4A, 0x4C, 0x4D, 0x58, 0x5C, 0x5D, 0x5E, 0x6D, 0x72, 0x73, 0x74,
                0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F})
    r[o] = -8;
  for (int o : {0x14, 0x16, 0x17, 0x25, 0x2C, 0x46, 0x51, 0x63, 0x66}) r[o] = 16;
  r[0x19] = r[0x64] = 32;
  r[0x13] = 48;
  r[0x47] = 64;
  r[0x02] = r[0x69] = 80;
  r[0x62] = 136;
  for (int o = 0x80; o <= 0x9F; ++o) r[o] = 8;
  for (int o = 0xB0; o <= 0xEF; ++o) r[o] = 8;
  for (int o = 0xA0; o <= 0xA4; ++o) r[o] = 8;
  return r;
}

TEST(IeiSkipTable, WholeOctetMap) {
  // The octets that match nothing, as listed for the table.
  std::set<int> none = {0x00, 0x06, 0x07, 0x1F, 0x39, 0x42, 0x44, 0x4B, 0x65, 0x67, 0x68};
  for (int o = 0x09; o <= 0x0F; ++o) none.insert(o);
  for (int o = 0x3B; o <= 0x3F; ++o) none.insert(o);
  for (int o = 0x4E; o <= 0x50; ++o) none.insert(o);
  for (int o = 0x52; o <= 0x57; ++o) none.insert(o);
  for (int o = 0x59; o <= 0x5B; ++o) none.insert(o);
  for (int o = 0x5F; o <= 0x61; ++o) none.insert(o);
  for (int o = 0x6A; o <= 0x6C; ++o) none.insert(o);
  for (int o = 0x6E; o <= 0x71; ++o) none.insert(o);
  for (int o = 0xA5; o <= 0xAF; ++o) none.insert(o);
  for (int o = 0xF0; o <= 0xFF; ++o) none.insert(o);

  std::vector<int32_t> want = ExpectedRules();
  int matched = 0;
  for (int o = 0; o < 256; ++o) {
    const IeiSkipEntry* e = FindIeiEntry(static_cast<uint8_t>(o), IeiSkipTable, kIeiSkipTableCount);
    EXPECT_EQ(e == nullptr, none.count(o) == 1) << std::hex << o;
    EXPECT_EQ(e ? e->rule : 0, want[o]) << std::hex << o;
    if (e) {
      EXPECT_EQ(o & e->mask, e->iei) << std::hex << o;
      ++matched;
    }
  }
  EXPECT_EQ(matched + static_cast<int>(none.size()), 256);

  // Half-octet entries cover their whole high half; 0x8C also has its own.
  EXPECT_EQ(FindIeiEntry(0x85, IeiSkipTable, kIeiSkipTableCount)->iei, 0x80);
  EXPECT_EQ(FindIeiEntry(0xEF, IeiSkipTable, kIeiSkipTableCount)->iei, 0xE0);
  EXPECT_EQ(FindIeiEntry(0x8C, IeiSkipTable, kIeiSkipTableCount)->rule, 8);
  EXPECT_EQ(FindIeiEntry(0x01, nullptr, 0), nullptr);
  EXPECT_EQ(FindIeiEntry(0x01, IeiSkipTable, 0), nullptr);
}

TEST(IeiSkipTable, Layout) {
  int tlv = 0;
  for (const IeiSkipEntry& e : IeiSkipTable) {
    EXPECT_EQ(e.reserved[0], 0);
    EXPECT_EQ(e.reserved[1], 0);
    EXPECT_TRUE(e.mask == 0xFF || e.mask == 0xF0);
    tlv += e.rule < 0;
    if (e.rule < 0) {
      EXPECT_EQ(e.rule, -8);
    }
  }
  EXPECT_EQ(tlv, 67);
}

TEST(SkipUnknownIe, Rules) {
  const uint8_t tlv[] = {0x21, 0x02, 0xAA, 0xBB, 0x20};
  int32_t pos = 0;
  EXPECT_EQ(SkipUnknownIe(BitSource(tlv, 5), &pos, IeiSkipTable, kIeiSkipTableCount), 1);
  EXPECT_EQ(pos, 32);
  const uint8_t tv[] = {0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  pos = 0;
  EXPECT_EQ(SkipUnknownIe(BitSource(tv, sizeof tv), &pos, IeiSkipTable, kIeiSkipTableCount), 1);
  EXPECT_EQ(pos, 136);
  const uint8_t unknown[] = {0x06, 0x00};
  pos = 0;
  EXPECT_EQ(SkipUnknownIe(BitSource(unknown, 2), &pos, IeiSkipTable, kIeiSkipTableCount), 0);
  EXPECT_EQ(pos, 0);
  // A length octet beyond the input moves past the end.
  const uint8_t cut[] = {0x21};
  pos = 0;
  EXPECT_EQ(SkipUnknownIe(BitSource(cut, 1), &pos, IeiSkipTable, kIeiSkipTableCount), 1);
  EXPECT_GT(pos, 8);
}

struct SeekCase {
  const char* name;
  std::vector<uint8_t> data;
  int32_t start;
  int expected;
  int width;
  std::vector<LaterIe> later;  // empty: no list
  int want;
  int32_t wantPos;
};

TEST(SeekOptionalIe, Cases) {
  const std::vector<LaterIe> catchAll = {{0x20, 0xFF, kLaterIeMore}, {0, 0, kLaterIeLast}};
  const std::vector<LaterIe> only20 = {{0x20, 0xFF, kLaterIeLast}};
  const std::vector<LaterIe> endMarker = {{0x20, 0xFF, kLaterIeMore}, {0x21, 0xFF, kLaterIeEnd}};
  const std::vector<LaterIe> later7 = {{0x7E, 0xFF, kLaterIeLast}};
  const SeekCase cases[] = {
      {"catch-all ends at once",
       {0x21, 0x02, 0xAA, 0xBB, 0x20, 0x00},
       0,
       0x20,
       8,
       catchAll,
       kIeAbsent,
       0},
      {"unknown later skipped", {0x21, 0x02, 0xAA, 0xBB, 0x20, 0x00}, 0, 0x20, 8, only20, 0x20, 32},
      {"found where it stands", {0x20, 0x00}, 0, 0x20, 8, {}, 0x20, 0},
      {"half-octet found", {0x91}, 0, 0x9, 4, {}, 9, 0},
      {"half-octet other skipped, then data ends", {0xA1}, 0, 0x9, 4, {}, -4, 8},
      {"half-octet other skipped, then found", {0xA1, 0x93}, 0, 0x9, 4, {}, 9, 8},
      {"no entry and no list match", {0x06, 0x20}, 0, 0x20, 8, only20, -3, 0},
      {"no entry without list", {0x06, 0x20}, 0, 0x20, 8, {}, -3, 0},
      {"last 8 bits skipped, list", {0x00, 0xB1}, 8, 0x20, 8, only20, kIeAbsent, 16},
      {"last 8 bits skipped, no list", {0x00, 0xB1}, 8, 0x20, 8, {}, -4, 16},
      {"empty at start, list", {}, 0, 0x20, 8, only20, kIeAbsent, 0},
      {"empty at start, no list", {}, 0, 0x20, 8, {}, -4, 0},
      {"end marker is not compared", {0x21, 0x00, 0x20}, 0, 0x20, 8, endMarker, 0x20, 16},
      {"later element reached after a skip",
       {0x14, 0x00, 0x7E, 0x00},
       0,
       0x20,
       8,
       later7,
       kIeAbsent,
       16},
      {"length past the end", {0x21, 0x09, 0x00}, 0, 0x20, 8, only20, kIeAbsent, -1},
      {"length octet missing", {0x21}, 0, 0x20, 8, {}, -4, -1},
      {"fixed element longer than the data", {0x47, 0x20}, 0, 0x20, 8, {}, -4, 64},
  };
  for (const SeekCase& c : cases) {
    // Exact-size heap copy: the sanitizer sees any read past it.
    auto buf = std::make_unique<uint8_t[]>(c.data.size());
    std::copy(c.data.begin(), c.data.end(), buf.get());
    BitSource src(buf.get(), c.data.size());
    int32_t pos = c.start;
    int got = SeekOptionalIe(c.expected, c.width, src, &pos, src.bitEnd, IeiSkipTable,
                             kIeiSkipTableCount, c.later.empty() ? nullptr : c.later.data());
    EXPECT_EQ(got, c.want) << c.name;
    if (c.wantPos >= 0) {
      EXPECT_EQ(pos, c.wantPos) << c.name;
    } else {
      EXPECT_GT(pos, src.bitEnd) << c.name;
    }
  }
}

TEST(SeekOptionalIe, EndBeforeTheDataEnds) {
  const uint8_t d[] = {0x14, 0x00, 0x20, 0x00};
  int32_t pos = 0;
  // The caller's end cuts the data after the first element.
  EXPECT_EQ(
      SeekOptionalIe(0x20, 8, BitSource(d, 4), &pos, 16, IeiSkipTable, kIeiSkipTableCount, nullptr),
      -4);
  EXPECT_EQ(pos, 16);
  // An end beyond the data is held to the data.
  pos = 16;
  EXPECT_EQ(SeekOptionalIe(0x7E, 8, BitSource::FromBits(d, 24), &pos, 1000, IeiSkipTable,
                           kIeiSkipTableCount, nullptr),
            -4);
}

// Every truncation of a message tail full of skippable elements: the search
// never reads beyond the exact-size copy and always ends.
TEST(SeekOptionalIe, EveryTruncationPoint) {
  const std::vector<uint8_t> full = {0x21, 0x03, 0x01, 0x02, 0x03, 0x13, 0xAA, 0xBB,
                                     0xCC, 0xDD, 0xEE, 0x91, 0x47, 1,    2,    3,
                                     4,    5,    6,    7,    0x7F, 0xFF, 0x00};
  const LaterIe later[] = {{0x30, 0xFF, kLaterIeLast}};
  for (size_t len = 0; len <= full.size(); ++len) {
    auto buf = std::make_unique<uint8_t[]>(len);
    std::copy(full.begin(), full.begin() + static_cast<long>(len), buf.get());
    BitSource src(buf.get(), len);
    for (int32_t start = 0; start <= src.bitEnd; start += 4) {
      for (const LaterIe* l : {static_cast<const LaterIe*>(nullptr), &later[0]}) {
        for (int width : {4, 8}) {
          int32_t pos = start;
          int got = SeekOptionalIe(width == 8 ? 0x30 : 0x3, width, src, &pos, src.bitEnd,
                                   IeiSkipTable, kIeiSkipTableCount, l);
          EXPECT_TRUE(got == kIeAbsent || got == -3 || got == -4 || got == 0x30 || got == 3);
        }
      }
    }
  }
}

}  // namespace
}  // namespace nas
