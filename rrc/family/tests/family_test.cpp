// The decoder-family frame: bit routines, the text buffer, sessions and the
// steps of a text call, record writers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn1/lte.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/family/record.h"
#include "rrc/family/session.h"

namespace {

using namespace rrc::family;

std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(Bits, BitStringToInt) {
  const uint8_t ones[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(BitStringToInt(28, ones), 268435455u);
  EXPECT_EQ(BitStringToInt(0, ones), 0u);
  const uint8_t forty[5] = {0xAB, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(BitStringToInt(40, forty), 0x12345678u);
  EXPECT_EQ(BitStringToInt(32, ones), 0xFFFFFFFFu);
  EXPECT_EQ(BitStringToInt(33, ones) >> 32, 0u);
}

TEST(Bits, CopyBitString) {
  uint8_t dst[4] = {};
  const uint8_t src[1] = {0xA0};
  CopyBitString(dst, sizeof dst, 6, src, 3);
  EXPECT_EQ(dst[0], 0x02);
  EXPECT_EQ(dst[1], 0x80);
  // Appending after what is there, then at a byte boundary.
  const uint8_t more[2] = {0xFF, 0xC0};
  CopyBitString(dst, sizeof dst, 9, more, 10);
  EXPECT_EQ(dst[1], 0xFF);
  EXPECT_EQ(dst[2], 0xE0);
  uint8_t whole[2] = {};
  CopyBitString(whole, sizeof whole, 8, more, 8);
  EXPECT_EQ(whole[1], 0xFF);
  // Never past the destination's capacity.
  uint8_t small[2] = {0, 0x55};
  CopyBitString(small, 1, 4, more, 16);
  EXPECT_EQ(small[0], 0x0F);
  EXPECT_EQ(small[1], 0x55);
}

TEST(Bits, ReadBitField) {
  struct Case {
    std::vector<uint8_t> bytes;
    int pos, n;
    bool isSigned;
    int ret;
    uint64_t value;
    int posAfter;
  } cases[] = {
      {{0xA0}, 0, 4, true, 1, uint64_t(-6), 4},
      {{0xA0}, 0, 4, false, 1, 10, 4},
      {{0x0A, 0xBC}, 4, 8, false, 1, 0xAB, 12},
      {{0xFF}, 0, 8, true, 1, uint64_t(-1), 8},
      {{0x12, 0x34}, 0, 16, true, 1, 0x1234, 16},
      {{0xA0}, 8, 1, false, 0, 0, 8},    // at the end
      {{0xA0}, 4, 65, false, 0, 0, 4},   // wider than 64
      {{0xAB}, 4, 8, false, 0, 0xB, 8},  // runs past the end: what was read
      {{0x80, 0, 0, 0, 0, 0, 0, 1}, 0, 64, true, 1, 0x8000000000000001ull, 64},
  };
  for (const Case& c : cases) {
    int pos = c.pos;
    uint64_t v = 99;
    EXPECT_EQ(ReadBitField(c.bytes.data(), int(c.bytes.size()), &pos, c.n, &v, c.isSigned), c.ret);
    if (c.ret || c.posAfter != c.pos) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(pos, c.posAfter);
  }
}

TEST(SignalingTextTest, AppendsStayBounded) {
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  SignalingText t(buf, sizeof buf);
  t.Clear();
  EXPECT_EQ(t.Append("0123456789"), 10u);
  EXPECT_EQ(t.AppendFormatted("%s", "abcdefgh"), 5);
  EXPECT_EQ(t.Length(), 15);
  EXPECT_EQ(std::string(t.Text()), "0123456789abcde");
  EXPECT_EQ(t.Append("z"), 0u);
  EXPECT_EQ(buf[15], '\0');
  // A clear leaves the buffer all zeros, as a full clear would.
  t.Clear();
  t.Append("ab");
  t.Clear();
  for (char c : buf) EXPECT_EQ(c, '\0');
}

TEST(SignalingTextTest, LongPieceIsCut) {
  std::vector<char> buf(4096);
  SignalingText t(buf.data(), buf.size());
  t.Clear();
  std::string big(2000, 'q');
  EXPECT_EQ(t.AppendFormatted("%s", big.c_str()), 1023);
  EXPECT_EQ(t.Length(), 1023);
  EXPECT_EQ(std::strlen(t.Text()), 1023u);
  EXPECT_EQ(t.Append(big.c_str()), 2000u);  // raw appends are not pieces
}

// A small library on the LTE module set.
char gText[4096];
Library& Lte() {
  static Library lib(asn1::lte::schema(), gText, sizeof gText);
  return lib;
}
const uint32_t kMib = asn1::lte::EUTRA_RRC_Definitions::BCCH_BCH_Message::type.id;
const uint32_t kPcch = asn1::lte::EUTRA_RRC_Definitions::PCCH_Message::type.id;

std::string Print(const asn1::Schema& s, const asn1::Value* v) {
  std::vector<char> buf(1 << 16);
  asn1::StringSink sink{buf.data(), buf.size()};
  asn1::printValueNotation(s, v, asn1::StringSink::write, &sink);
  return std::string(buf.data(), sink.len);
}

TEST(TextCall, StepsAndResults) {
  const auto mib = Hex("9b8a40");
  int len = -1;
  const char* text = RunTextCall(
      Lte(), kMib, mib.data(), int(mib.size()), &len,
      [](CodecSession& s, const asn1::Value*) { AppendFormattedText(&s, "own section %d\n", 7); });
  ASSERT_NE(text, nullptr);
  std::string first = text;
  EXPECT_EQ(first.rfind("value BCCH-BCH-Message ::= ", 0), 0u);
  EXPECT_NE(first.find("own section 7\n"), std::string::npos);
  EXPECT_EQ(len, int(first.size()));
  // The second call returns the same buffer; a failed decode leaves it empty.
  const uint8_t cut[1] = {0x9b};
  len = -1;
  EXPECT_EQ(RunTextCall(Lte(), kMib, cut, 1, &len, [](CodecSession&, const asn1::Value*) {}),
            nullptr);
  EXPECT_EQ(gText[0], '\0');
  EXPECT_EQ(len, -1);
  EXPECT_EQ(RunTextCall(Lte(), kMib, mib.data(), 3, &len, [](CodecSession&, const asn1::Value*) {}),
            gText);
  EXPECT_EQ(RunTextCall(Lte(), asn1::kNoType, mib.data(), 3, &len,
                        [](CodecSession&, const asn1::Value*) {}),
            nullptr);
}

TEST(TextCall, NestedCallKeepsOuterTree) {
  const auto mib = Hex("9b8a40");
  const auto paging =
      Hex("0e356660de9b92a1d44d24d690aa5e394d2def95996d21c7f79c49a6a7fd6cbebe9cc272");
  std::string outerBefore, outerAfter, inner;
  int len = 0;
  const char* text =
      RunTextCall(Lte(), kPcch, paging.data(), int(paging.size()), &len,
                  [&](CodecSession& s, const asn1::Value* v) {
                    outerBefore = Print(s.schema(), v);
                    // The nested call fills the text anew, as a call into the library
                    // from a NAS library would.
                    int innerLen = 0;
                    const char* t = RunTextCall(Lte(), kMib, mib.data(), int(mib.size()), &innerLen,
                                                [](CodecSession&, const asn1::Value*) {});
                    if (t) inner = t;
                    outerAfter = Print(s.schema(), v);
                  });
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(outerBefore.empty());
  EXPECT_EQ(outerBefore, outerAfter);
  EXPECT_EQ(inner.rfind("value BCCH-BCH-Message", 0), 0u);
}

TEST(TextCall, SetupFailureLine) {
  const auto mib = Hex("9b8a40");
  Lte().SetSetupFailureForTest(-17);
  testing::internal::CaptureStdout();
  int len = 0;
  const char* t =
      RunTextCall(Lte(), kMib, mib.data(), 3, &len, [](CodecSession&, const asn1::Value*) {});
  int x = RunExtraction(Lte(), kMib, mib.data(), 3,
                        [](CodecSession&, const asn1::Value*) { return true; });
  std::string out = testing::internal::GetCapturedStdout();
  Lte().SetSetupFailureForTest(0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(out, "-17 was returned by ossinit().\n-17 was returned by ossinit().\n");
  EXPECT_EQ(RunExtraction(Lte(), kMib, mib.data(), 3,
                          [](CodecSession&, const asn1::Value* v) { return v != nullptr; }),
            1);
}

TEST(Records, OffsetsAndSlots) {
  uint8_t rec[12];
  std::memset(rec, 0xEE, sizeof rec);
  RecordWriter<10> w(rec);
  w.Put<0, int32_t>(-2);
  w.Put<4, uint16_t>(0x1234);
  auto s0 = w.Slot<6, 2, 2>(0);
  s0.Put<0, uint16_t>(0xBEEF);
  auto s9 = w.Slot<6, 2, 2>(2);  // past the capacity: writes nothing
  s9.Put<0, uint16_t>(1);
  const uint8_t want[12] = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xEF, 0xBE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(rec, want, sizeof rec), 0);
  w.Text<6, 4>("abcdef");
  EXPECT_STREQ(reinterpret_cast<char*>(rec + 6), "abc");
  // Read back little-endian; a null record reads 0.
  EXPECT_EQ((w.Held<0, int32_t>()), -2);
  EXPECT_EQ((w.Held<4, uint16_t>()), 0x1234);
  EXPECT_EQ((RecordWriter<10>(nullptr).Held<0, int32_t>()), 0);
}

TEST(Records, NumberLists) {
  char out[10];
  NumberText t(out, sizeof out, "/");
  EXPECT_TRUE(t.Add(12));
  EXPECT_TRUE(t.Add(-3));
  EXPECT_TRUE(t.Add(4));
  EXPECT_FALSE(t.Add(100));  // would not fit whole
  EXPECT_STREQ(out, "12/-3/4");
  NumberList<int, 2> l;
  EXPECT_TRUE(l.Add(1));
  EXPECT_TRUE(l.Add(2));
  EXPECT_FALSE(l.Add(3));
  EXPECT_EQ(l.count, 2u);
}

// A field keeps a value whose bits it holds whole: a negative INTEGER as its
// two's complement, an unsigned 32-bit fold in an int32. Past that the value
// would wrap onto another number and is refused.
TEST(Records, WhatAFieldKeeps) {
  EXPECT_TRUE(FieldKeeps<uint8_t>(int64_t(255)));
  EXPECT_FALSE(FieldKeeps<uint8_t>(int64_t(256)));
  EXPECT_TRUE(FieldKeeps<uint8_t>(int64_t(-128)));
  EXPECT_FALSE(FieldKeeps<uint8_t>(int64_t(-129)));
  EXPECT_TRUE(FieldKeeps<int8_t>(uint32_t(255)));
  EXPECT_FALSE(FieldKeeps<int8_t>(uint32_t(256)));
  EXPECT_TRUE(FieldKeeps<int16_t>(int64_t(65535)));
  EXPECT_FALSE(FieldKeeps<int16_t>(int64_t(65536)));
  EXPECT_FALSE(FieldKeeps<uint16_t>(int64_t(-32769)));
  EXPECT_FALSE(FieldKeeps<int32_t>(int64_t(2147483648LL) * 2));
  EXPECT_TRUE(FieldKeeps<int32_t>(int64_t(-2147483647LL - 1)));
  EXPECT_FALSE(FieldKeeps<uint32_t>(uint64_t(1) << 32));
  EXPECT_TRUE(FieldKeeps<int32_t>(uint32_t(0xFFFFFFFF)));  // no wider than the field
  EXPECT_TRUE(FieldKeeps<uint8_t>(true));
}

struct Two {
  static constexpr size_t kSize = 8;
  static constexpr FieldAt<0, uint8_t> index{};
  static constexpr FieldAt<1, int16_t> value{};
  static constexpr TextAt<3, 5> text{};
};

// A refused value fails the fill; the journal then takes back every write of
// the fill, numbers and text, also those of a kept inner fill, and writes
// nothing more. Outside a fill a refused value is only left out.
TEST(Records, RefusedValueTakesTheFillBack) {
  uint8_t rec[8];
  std::memset(rec, 0xEE, sizeof rec);
  {
    FillJournal outer;
    Record<Two> r(rec);
    r.Set(Two::value, -2);
    {
      FillJournal inner;
      Record<Two>(rec).Set(Two::text, "abcdef");
      EXPECT_FALSE(inner.failed());
      inner.Keep();
    }
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 3), "abcd");
    r.Set(Two::index, int64_t(255));
    EXPECT_EQ(rec[0], 255);
    r.Set(Two::index, int64_t(256));
    EXPECT_TRUE(outer.failed());
    EXPECT_EQ(rec[0], 255);
    r.Set(Two::value, 7);  // nothing more is written, nor by a fill inside
    {
      FillJournal inner;
      r.Set(Two::value, 8);
      inner.Keep();
    }
    EXPECT_EQ(rec[1], 0xFE);
  }
  const uint8_t untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(rec, untouched, sizeof rec), 0);
  {
    FillJournal kept;
    Record<Two>(rec).Set(Two::index, 3);
    kept.Keep();
  }
  EXPECT_EQ(rec[0], 3);
  Record<Two>(rec).Set(Two::index, 300);
  Record<Two>(rec).Set(Two::value, 300);
  EXPECT_EQ(rec[0], 3);
  EXPECT_EQ(rec[1] | rec[2] << 8, 300);
}

}  // namespace
