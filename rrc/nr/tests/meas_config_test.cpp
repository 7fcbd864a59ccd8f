// The measurement configuration export: objects, identities, report
// configurations with their counters, quantity filters and the FR2 gaps, in
// the caller's 26 MB record.

#include <bit>

#include "nr_test.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using MeasConfigFn = int (*)(int, const unsigned char*, int, void*);

// The record is packed, and its offsets follow from the entry sizes. Objects start at 4 after
// their count, and 64 of them end at 4 + 64 x 407461 = 26077508, where the count of identities
// stands. Reports start at 26079348, and 64 of them end at 26079348 + 64 x 324 = 26100084, where
// s-MeasureConfig begins.
constexpr size_t kSize = SIGVANE_MEAS_CONFIG_RECORD_SIZE;
constexpr size_t kObject = 407461;  // one measurement object entry
constexpr size_t kObjects = 4;
// Relative to the start of an object. Cells take 4239 bytes each, so 96 of them end at 394 + 96 x
// 4239 = 407338, where the thresholds begin.
constexpr size_t kCell = 394;  // the first CSI-RS cell of an object
constexpr size_t kReports = 26079348;
constexpr size_t kReport = 324;
constexpr size_t kQuantity = 26100101;

// An EXPECT is used because an ASSERT returns without a value and cannot stand in a function that
// returns one. After a failure the null pointer still reaches the caller.
MeasConfigFn Fn(NrLib& lib) {
  auto fn = lib.fn<MeasConfigFn>("Sigvane_5GNR_MeasConfig");
  EXPECT_NE(fn, nullptr);
  return fn;
}

// Runs the export once the RecordDiff hands over a record, and keeps the result along with the
// bytes and which of them were written.
RecordDiff MeasRun(NrLib& lib, int channel, const Bytes& b) {
  MeasConfigFn fn = Fn(lib);
  return RecordDiff(kSize, [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
}

// Takes the whole member list of the reconfiguration and returns encoded octets, not value text.
// An empty string gives a message without measConfig.
Bytes Reconfiguration(const std::string& ies) {
  return Encode(
      "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { rrc-TransactionIdentifier "
      "1, criticalExtensions rrcReconfiguration : { " +
      ies + " } } }");
}

// The same members without the DL-DCCH wrapper, for channel 104.
Bytes BareReconfiguration(const std::string& ies) {
  return Encode(
      "value RRCReconfiguration ::= { rrc-TransactionIdentifier 1, criticalExtensions "
      "rrcReconfiguration : { " +
      ies + " } }");
}

// One exact-size record filled with a sentinel and kept across calls:
// after each call the written bytes are listed and only the touched 4 KiB
// pages are filled again, so that hundreds of calls over 26 MB stay quick
// under the sanitizers (a fresh 26 MB record per call would not).
class SentinelRecord {
 public:
  static constexpr uint8_t kFill = 0xA5;
  SentinelRecord() : record_(kSize, kFill), page_(kPage, kFill) {}
  void* data() { return record_.data(); }
  // The written bytes as "offset+count" runs (a written byte equal to the
  // sentinel is not seen); the record is filled again.
  std::string Restore() {
    // Pages equal to the fill are skipped with one memcmp; only changed pages are scanned byte by
    // byte. A run may cross a page border, because its start and end live outside the loop.
    std::string out;
    size_t runStart = 0, runEnd = 0;
    auto flush = [&]() {
      // Also covers the state before the first written byte, when both ends are 0 and there is
      // nothing to list.
      if (runEnd == runStart) return;
      if (!out.empty()) out += ' ';
      out += std::to_string(runStart) + "+" + std::to_string(runEnd - runStart);
    };
    for (size_t at = 0; at < kSize; at += kPage) {
      // The record size need not be a multiple of the page size, so the last piece may be shorter.
      const size_t n = std::min(kPage, kSize - at);
      if (memcmp(record_.data() + at, page_.data(), n) == 0) continue;
      for (size_t i = at; i < at + n; ++i) {
        if (record_[i] == kFill) continue;
        // A gap since the last written byte closes the run. If byte 0 is written it equals the
        // initial runEnd, so the run correctly starts at 0 with no flush.
        if (i != runEnd) {
          flush();
          runStart = i;
        }
        runEnd = i + 1;
      }
      // Refilling comes after the scan, as it erases what the scan reads.
      memset(record_.data() + at, kFill, n);
    }
    // The last run has no later byte to close it.
    flush();
    return out;
  }

 private:
  static constexpr size_t kPage = 4096;
  std::vector<uint8_t> record_, page_;
};

// The runs tell which alternative was written: a flag and a value of four bytes each, at 26100084
// for ssb-RSRP and at 26100092 for csi-RSRP. Cases with result 0 must list no run at all.
TEST(NrMeasConfig, ChannelsAndFailures) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const Bytes bare = Encode("value MeasConfig ::= { s-MeasureConfig ssb-RSRP : 50 }");
  const struct {
    int channel;
    Bytes bytes;
    int result;
    const char* runs;
  } cases[] = {
      {4, Reconfiguration(""), 0, ""},
      {104, BareReconfiguration(""), 0, ""},
      {4, Reconfiguration("measConfig { s-MeasureConfig ssb-RSRP : 50 }"), 1, "26100084+8"},
      {104, BareReconfiguration("measConfig { s-MeasureConfig csi-RSRP : 70 }"), 1, "26100092+8"},
      {116, bare, 1, "26100084+8"},
      // Another channel type, another message, a PDU that does not decode.
      {5, bare, 0, ""},
      {103, bare, 0, ""},
      {4,
       Encode("value DL-DCCH-Message ::= { message c1 : rrcRelease : { rrc-TransactionIdentifier "
              "0, criticalExtensions rrcRelease : { } } }"),
       0, ""},
      {116, Bytes(bare.begin(), bare.begin() + 1), 0, ""},
      {116, Bytes(), 0, ""},
  };
  SentinelRecord record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(Fn(lib)(c.channel, c.bytes.data(), int(c.bytes.size()), record.data()), c.result);
    EXPECT_EQ(record.Restore(), c.runs);
  }
  // Restore has refilled the record, so the call is repeated to read the value itself, which
  // stands four bytes after its flag.
  ASSERT_EQ(Fn(lib)(116, bare.data(), int(bare.size()), record.data()), 1);
  int32_t rsrp = 0;
  memcpy(&rsrp, static_cast<uint8_t*>(record.data()) + 26100088, 4);
  EXPECT_EQ(rsrp, 50);
  // The same valid octets with a null record must give 0.
  EXPECT_EQ(Fn(lib)(116, bare.data(), int(bare.size()), nullptr), 0);
}

TEST(NrMeasConfig, MeasurementObjects) {
  NrLib lib;
  const RecordDiff d = MeasRun(lib, 4, Fixture("meas_config"));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 2);
  const size_t o = kObjects;
  EXPECT_EQ(d.Get<int32_t>(o), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 12), 632628);
  EXPECT_EQ(d.Get<uint8_t>(o + 20), 1);
  // smtc1 sf20 : 7, duration sf2.
  EXPECT_EQ(d.Get<int32_t>(o + 21), 1);
  EXPECT_FALSE(d.WrittenIn(o + 25, o + 33));
  // The six periodicities have flags from o + 25 and values from o + 49, four bytes each. For
  // sf20, the third, that gives flag 25 + 2 x 4 = 33 and value 49 + 2 x 4 = 57; the others stay
  // unwritten.
  EXPECT_EQ(d.Get<int32_t>(o + 33), 1);
  EXPECT_FALSE(d.WrittenIn(o + 37, o + 57));
  EXPECT_EQ(d.Get<int32_t>(o + 57), 7);
  EXPECT_FALSE(d.WrittenIn(o + 61, o + 73));
  EXPECT_EQ(d.Get<int32_t>(o + 73), 1);
  // smtc2 with its cells as text.
  EXPECT_EQ(d.Get<int32_t>(o + 77), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 81), 1);
  EXPECT_EQ(d.Get<uint8_t>(o + 85), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.bytes() + o + 86), "10/20");
  EXPECT_FALSE(d.WrittenIn(o + 92, o + 150));
  EXPECT_EQ(d.Get<uint8_t>(o + 150), 3);
  EXPECT_EQ(d.Get<int32_t>(o + 155), 632000);
  // ssb-ToMeasure set up with a 4-bit shortBitmap.
  EXPECT_EQ(d.Get<int32_t>(o + 159), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 163), 1);
  EXPECT_FALSE(d.WrittenIn(o + 167, o + 172));
  EXPECT_EQ(d.Get<int32_t>(o + 172), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 176), 4);
  // Each bit of the bitmap takes a byte of its own after the bit count, so four bits give four
  // bytes holding 0 or 1.
  EXPECT_EQ(HexText(Bytes(d.bytes() + o + 180, d.bytes() + o + 184)), "01000100");
  EXPECT_FALSE(d.WrittenIn(o + 184, o + 273));
  EXPECT_EQ(d.Get<int32_t>(o + 273), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 277), 1);
  EXPECT_EQ(d.Get<int32_t>(o + 281), 4);
  EXPECT_EQ(HexText(Bytes(d.bytes() + o + 285, d.bytes() + o + 289)), "01010000");
  EXPECT_FALSE(d.WrittenIn(o + 289, o + 375));
  EXPECT_EQ(d.Get<int32_t>(o + 375), 2);
  // One CSI-RS cell with two resources.
  EXPECT_EQ(d.Get<int32_t>(o + 379), 1);
  EXPECT_FALSE(d.WrittenIn(o + 383, o + 388));
  EXPECT_EQ(d.Get<int32_t>(o + 388), 1);
  EXPECT_EQ(d.Get<uint8_t>(o + 392), 1);
  EXPECT_EQ(d.Get<uint8_t>(o + 393), 1);
  const size_t c = o + kCell;
  EXPECT_EQ(d.Get<int32_t>(c), 5);
  EXPECT_EQ(d.Get<uint8_t>(c + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 5), 8);
  EXPECT_EQ(d.Get<int32_t>(c + 9), 1);
  EXPECT_EQ(d.Get<uint8_t>(c + 13), 1);
  EXPECT_EQ(d.Get<uint8_t>(c + 14), 2);
  EXPECT_EQ(d.Get<int32_t>(c + 15), 0);
  // A resource takes 44 bytes: its index, five flags from 4 and five offsets from 24. The third
  // periodicity puts its flag at 4 + 8 and its offset 33 at 24 + 8. The second resource starts at
  // 15 + 44 = 59 and uses the fifth, at 4 + 16 and 24 + 16.
  EXPECT_EQ(d.Get<int32_t>(c + 15 + 4 + 8), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 15 + 24 + 8), 33);
  EXPECT_FALSE(d.written(c + 15 + 4));
  EXPECT_EQ(d.Get<int32_t>(c + 59), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 59 + 4 + 16), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 59 + 24 + 16), 300);
  // Covers the unused resources of this cell and the whole of the second cell.
  EXPECT_FALSE(d.WrittenIn(c + 103, c + 4239 + 4239));
  // Thresholds: SS-block RSRQ and SINR as floats, CSI-RS as numbers.
  EXPECT_EQ(d.Get<int32_t>(o + 407338), 1);
  EXPECT_EQ(HexText(Bytes(d.bytes() + o + 407342, d.bytes() + o + 407345)), "010101");
  EXPECT_EQ(d.Get<int32_t>(o + 407345), 30);
  // Comparing the bits demands the exact float, with no rounding allowed.
  EXPECT_EQ(d.Get<uint32_t>(o + 407349), std::bit_cast<uint32_t>(20.0f));
  EXPECT_EQ(d.Get<uint32_t>(o + 407353), std::bit_cast<uint32_t>(7.0f));
  EXPECT_EQ(d.Get<int32_t>(o + 407357), 1);
  EXPECT_FALSE(d.written(o + 407361));
  EXPECT_EQ(d.Get<int32_t>(o + 407365), 1);
  EXPECT_FALSE(d.written(o + 407373));
  EXPECT_EQ(d.Get<int32_t>(o + 407377), 11);
  EXPECT_EQ(d.Get<int32_t>(o + 407389), 4);
  EXPECT_FALSE(d.WrittenIn(o + 407393, o + 407401));
  EXPECT_EQ(d.Get<int32_t>(o + 407401), 2);
  // offsetMO: dB-24 (index 0) unwritten, dB3 and the dB0 defaults written.
  EXPECT_FALSE(d.WrittenIn(o + 407405, o + 407413));
  EXPECT_EQ(d.Get<int32_t>(o + 407413), 1);
  // The value is the index in the offset range, not decibels: dB3 is 18 and dB0 is 15. Six pairs
  // of flag and value, eight bytes each, run from 407405 up to the E-UTRA flag at 407453.
  EXPECT_EQ(d.Get<int32_t>(o + 407417), 18);
  for (size_t k = 2; k < 6; ++k) EXPECT_EQ(d.Get<int32_t>(o + 407405 + 8 * k + 4), 15) << k;
  EXPECT_FALSE(d.written(o + 407453));
  // The E-UTRA object: its identity, flag and carrier only.
  const size_t e = kObjects + kObject;
  EXPECT_EQ(d.Get<int32_t>(e), 2);
  EXPECT_FALSE(d.WrittenIn(e + 4, e + 407453));
  EXPECT_EQ(d.Get<int32_t>(e + 407453), 1);
  EXPECT_EQ(d.Get<int32_t>(e + 407457), 1300);
  // The object count was 2, so the other 62 entries must stay untouched up to the identities.
  EXPECT_FALSE(d.WrittenIn(e + kObject, 26077508));
}

// Takes the report entries in order, moving r on by one entry size each time, after checking the
// counters that stand in front of them.
TEST(NrMeasConfig, ReportConfigurationsAndCounters) {
  NrLib lib;
  const Bytes b = Fixture("meas_config");
  const RecordDiff d = MeasRun(lib, 4, b);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(26079344), 7);
  // Counters grow from the fill: two A3, one A5, one periodical, B1, B2.
  const uint32_t fill = 0xA5A5A5A5u;
  const struct {
    size_t at;
    uint32_t added;
  } counters[] = {{26079308, 0}, {26079312, 0}, {26079316, 2}, {26079320, 0}, {26079324, 1},
                  {26079328, 0}, {26079332, 1}, {26079336, 1}, {26079340, 1}};
  // The export adds to whatever the counter held. Adding 1 to 0xA5A5A5A5 changes only the lowest
  // byte, which on a little-endian machine is the one at k.at. The additions sum to 6 for seven
  // reports, as the inter-RAT periodical one raises none of these counters.
  for (const auto& k : counters) {
    EXPECT_EQ(d.Get<uint32_t>(k.at), fill + k.added) << k.at;
    EXPECT_EQ(d.written(k.at), k.added != 0) << k.at;
  }
  // The caller's start values.
  std::vector<uint8_t> zeroed(kSize, 0);
  // With 5 in place beforehand, the two A3 reports must give 5 + 2 = 7, so the caller has to clear
  // the counters to get plain counts.
  const int32_t five = 5;
  memcpy(zeroed.data() + 26079316, &five, 4);
  ASSERT_EQ(Fn(lib)(4, b.data(), int(b.size()), zeroed.data()), 1);
  int32_t a3 = 0;
  memcpy(&a3, zeroed.data() + 26079316, 4);
  EXPECT_EQ(a3, 7);

  // eventA3 with an RSRP offset and every optional field.
  size_t r = kReports;
  EXPECT_EQ(d.Get<int32_t>(r), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 4), 1);
  EXPECT_EQ(d.Get<uint8_t>(r + 8), 1);
  EXPECT_EQ(d.Get<uint8_t>(r + 9), 3);
  EXPECT_EQ(d.Get<int32_t>(r + 10), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 14), 1);
  // Offsets are pairs of flag and value at 14, 22 and 30. The RSRP offset fills the first pair and
  // the SINR offset of the next report the third, at 30 and 34.
  EXPECT_EQ(d.Get<int32_t>(r + 18), -6);
  EXPECT_FALSE(d.WrittenIn(r + 22, r + 38));
  EXPECT_EQ(d.Get<int32_t>(r + 38), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 42), 2);
  EXPECT_EQ(d.Get<uint8_t>(r + 46), 11);
  EXPECT_EQ(d.Get<int32_t>(r + 47), 0);
  EXPECT_FALSE(d.WrittenIn(r + 51, r + 75));
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 75, d.bytes() + r + 78)), "000203");
  EXPECT_EQ(d.Get<int32_t>(r + 78), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 82), 0);
  EXPECT_EQ(d.Get<int32_t>(r + 86), 1);
  EXPECT_EQ(d.Get<uint16_t>(r + 90), 8);
  EXPECT_EQ(d.Get<uint8_t>(r + 92), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 97), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 101), 0);
  EXPECT_EQ(d.Get<uint8_t>(r + 105), 1);
  EXPECT_EQ(d.Get<uint16_t>(r + 106), 4);
  EXPECT_EQ(d.Get<int32_t>(r + 108), 1);
  EXPECT_EQ(d.Get<uint8_t>(r + 112), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 113), 0);
  EXPECT_FALSE(d.WrittenIn(r + 117, r + kReport));
  // eventA3 with a SINR offset, no RS indexes.
  r += kReport;
  EXPECT_EQ(d.Get<int32_t>(r + 30), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 34), 5);
  EXPECT_EQ(d.Get<int32_t>(r + 47), 1);
  EXPECT_FALSE(d.written(r + 92));
  EXPECT_FALSE(d.written(r + 112));
  // eventA5: threshold 1 flags from 14, threshold 2 flags from 38.
  r += kReport;
  EXPECT_EQ(d.Get<uint8_t>(r + 9), 5);
  EXPECT_EQ(d.Get<int32_t>(r + 14), 1);
  EXPECT_FALSE(d.WrittenIn(r + 18, r + 26));
  // Each threshold has three flags followed by three values. The first flag at 14 goes with the
  // value at 26; for threshold 2 the third flag at 46 goes with the value at 58.
  EXPECT_EQ(d.Get<int32_t>(r + 26), 40);
  EXPECT_FALSE(d.WrittenIn(r + 30, r + 46));
  EXPECT_EQ(d.Get<int32_t>(r + 46), 1);
  EXPECT_FALSE(d.WrittenIn(r + 50, r + 58));
  EXPECT_EQ(d.Get<int32_t>(r + 58), 50);
  EXPECT_EQ(d.Get<int32_t>(r + 62), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 66), 5);
  EXPECT_EQ(d.Get<uint8_t>(r + 70), 7);
  EXPECT_EQ(d.Get<int32_t>(r + 71), 1);
  EXPECT_EQ(d.Get<uint8_t>(r + 77), 7);
  // periodical: the NR flag and its own fields only.
  r += kReport;
  EXPECT_EQ(d.Get<uint8_t>(r + 8), 1);
  // The event flag and event number stay unwritten, as a periodical report has no event.
  EXPECT_FALSE(d.WrittenIn(r + 4, r + 8));
  EXPECT_FALSE(d.WrittenIn(r + 9, r + 117));
  EXPECT_EQ(d.Get<int32_t>(r + 117), 1);
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 121, d.bytes() + r + 124)), "010304");
  EXPECT_EQ(d.Get<int32_t>(r + 128), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 136), 6);
  EXPECT_EQ(d.Get<int32_t>(r + 140), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 152), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 160), 2);
  EXPECT_EQ(d.Get<int32_t>(r + 164), 1);
  EXPECT_EQ(d.Get<int32_t>(r + 168), 1);
  EXPECT_FALSE(d.WrittenIn(r + 172, r + kReport));
  // eventB1 on E-UTRA RSRQ, then the inter-RAT fields from 311.
  r += kReport;
  EXPECT_FALSE(d.WrittenIn(r + 4, r + 172));
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 172, d.bytes() + r + 175)), "010101");
  EXPECT_FALSE(d.written(r + 175));
  EXPECT_EQ(d.Get<uint8_t>(r + 176), 1);
  EXPECT_FALSE(d.written(r + 177));
  EXPECT_FALSE(d.written(r + 178));
  // Here the flags are single bytes from 175 and the values four bytes each from 178. RSRQ, the
  // second quantity, therefore uses 176 and 178 + 4 = 182.
  EXPECT_EQ(d.Get<int32_t>(r + 182), 20);
  EXPECT_EQ(d.Get<int32_t>(r + 194), 3);
  EXPECT_EQ(d.Get<uint8_t>(r + 198), 7);
  EXPECT_FALSE(d.WrittenIn(r + 199, r + 311));
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 311, d.bytes() + r + 317)), "000402010100");
  EXPECT_EQ(d.Get<int32_t>(r + 317), 4);
  EXPECT_FALSE(d.WrittenIn(r + 321, r + kReport));
  // eventB2.
  r += kReport;
  EXPECT_EQ(d.Get<uint8_t>(r + 173), 2);
  EXPECT_FALSE(d.written(r + 174));
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 199, d.bytes() + r + 201)), "0101");
  EXPECT_EQ(d.Get<uint8_t>(r + 205), 1);
  EXPECT_FALSE(d.WrittenIn(r + 201, r + 205));
  EXPECT_EQ(d.Get<int32_t>(r + 206), 10);
  EXPECT_EQ(d.Get<int32_t>(r + 226), 12);
  EXPECT_FALSE(d.WrittenIn(r + 210, r + 226));
  EXPECT_EQ(d.Get<int32_t>(r + 230), 1);
  EXPECT_EQ(d.Get<uint8_t>(r + 238), 3);
  EXPECT_EQ(d.Get<uint8_t>(r + 311), 1);
  // inter-RAT periodical: the flag and the fields at 312 - 320.
  r += kReport;
  EXPECT_FALSE(d.WrittenIn(r + 4, r + 172));
  EXPECT_FALSE(d.WrittenIn(r + 173, r + 312));
  EXPECT_EQ(HexText(Bytes(d.bytes() + r + 312, d.bytes() + r + 317)), "0505010001");
  EXPECT_EQ(d.Get<int32_t>(r + 317), 5);
  // The eighth entry must stay untouched after seven reports.
  EXPECT_FALSE(d.WrittenIn(r + kReport, r + 2 * kReport));
}

TEST(NrMeasConfig, IdentitiesQuantitiesAndGaps) {
  NrLib lib;
  const RecordDiff d = MeasRun(lib, 4, Fixture("meas_config"));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(26077508), 2);
  // Entries are 24 bytes apart and the export writes the first 12 of each, so the second begins at
  // +24 and the gap from +12 to +24 stays as it was.
  EXPECT_EQ(d.Get<int32_t>(26077512 + 24 + 4), 2);
  EXPECT_EQ(d.Get<int32_t>(26077512 + 24 + 8), 5);
  EXPECT_FALSE(d.WrittenIn(26077512 + 12, 26077512 + 24));
  EXPECT_FALSE(d.WrittenIn(26077512 + 36, 26079048));
  EXPECT_EQ(d.Get<int32_t>(26079048), 2);
  EXPECT_EQ(d.Get<int32_t>(26079052), 3);
  // The list of removed identities has its count first, then four bytes for each; room for 64 ends
  // at 26079052 + 256 = 26079308, where the counters start.
  EXPECT_EQ(d.Get<int32_t>(26079056), 9);
  EXPECT_FALSE(d.WrittenIn(26079060, 26079308));
  EXPECT_EQ(d.Get<int32_t>(26100088), 60);
  EXPECT_FALSE(d.WrittenIn(26100092, 26100100));
  // Filter coefficients: fc0 unwritten, fc4 defaults and fc6, fc2 written.
  EXPECT_EQ(d.Get<uint8_t>(26100100), 1);
  const size_t q = kQuantity;
  EXPECT_FALSE(d.WrittenIn(q, q + 5));
  EXPECT_EQ(d.Get<int32_t>(q + 5), 1);
  // Each coefficient is a four-byte flag followed by one byte, five bytes in all, so the pair at q
  // + 5 has its value at q + 9. After six pairs an integer stands at q + 30, and the pairs go on
  // from q + 34, with values at 38, 43 and 48.
  EXPECT_EQ(d.Get<uint8_t>(q + 9), 6);
  EXPECT_EQ(d.Get<uint8_t>(q + 14), 4);
  for (size_t at : {q + 19, q + 24, q + 29, q + 38, q + 43})
    EXPECT_EQ(d.Get<uint8_t>(at), 4) << at - q;
  EXPECT_EQ(d.Get<int32_t>(q + 30), 1);
  EXPECT_EQ(d.Get<int32_t>(q + 44), 1);
  EXPECT_EQ(d.Get<uint8_t>(q + 48), 2);
  EXPECT_FALSE(d.WrittenIn(q + 49, q + 128));
  // gapFR2 set up; gapSharingFR2 released.
  EXPECT_FALSE(d.WrittenIn(26100229, 26100234));
  EXPECT_EQ(d.Get<int32_t>(26100234), 1);
  EXPECT_EQ(d.Get<int32_t>(26100238), 37);
  EXPECT_EQ(HexText(Bytes(d.bytes() + 26100242, d.bytes() + 26100245)), "040101");
  EXPECT_EQ(d.Get<int32_t>(26100245), 1);
  // A release writes its own flag and a zero byte, and leaves the setup fields after them alone.
  EXPECT_EQ(d.Get<uint8_t>(26100249), 0);
  EXPECT_FALSE(d.WrittenIn(26100250, kSize));
}

// Uses a bare MeasConfig on channel 116 to reach the release alternatives that the fixture does
// not take, and a cell list longer than its text field.
TEST(NrMeasConfig, ReleasedAndLongLists) {
  NrLib lib;
  // Cells of three digits: sixteen fill the 63 characters, the text stops
  // before the seventeenth.
  std::string cells;
  for (int i = 0; i < 20; ++i) cells += (i ? ", " : "") + std::to_string(100 + i);
  const RecordDiff d = MeasRun(
      lib, 116,
      Encode("value MeasConfig ::= { measObjectToAddModList { { measObjectId 4, measObject "
             "measObjectNR : { smtc2 { pci-List { " +
             cells +
             " }, periodicity sf5 }, referenceSignalConfig { ssb-ConfigMobility { ssb-ToMeasure "
             "release : NULL, deriveSSB-IndexFromCell FALSE }, csi-rs-ResourceConfigMobility "
             "release : NULL }, quantityConfigIndex 1, offsetMO { } } } }, "
             "measGapConfig { gapFR2 release : NULL }, measGapSharingConfig { gapSharingFR2 setup "
             ": scheme10 } }"));
  ASSERT_EQ(d.result(), 1);
  const size_t o = kObjects;
  // The count is that of the cells in the text, not of the 20 in the message: 16 x 3 digits and 15
  // slashes make 63 characters, and with the NUL they fill the 64 bytes from o + 86 to o + 150.
  EXPECT_EQ(d.Get<uint8_t>(o + 85), 16);
  const std::string text(reinterpret_cast<const char*>(d.bytes() + o + 86));
  EXPECT_EQ(text.size(), 63u);
  EXPECT_EQ(text.substr(text.size() - 8), "/114/115");
  EXPECT_EQ(d.Get<int32_t>(o + 167), 1);
  EXPECT_EQ(d.Get<uint8_t>(o + 171), 0);
  EXPECT_FALSE(d.WrittenIn(o + 172, o + 273));
  // A FALSE is written as 0, unlike an absent member, which leaves the fill in place.
  EXPECT_EQ(d.Get<int32_t>(o + 273), 0);
  EXPECT_EQ(d.Get<int32_t>(o + 383), 1);
  EXPECT_EQ(d.Get<uint8_t>(o + 387), 0);
  EXPECT_FALSE(d.WrittenIn(o + 388, o + kCell + 4239));
  EXPECT_EQ(d.Get<int32_t>(26100229), 1);
  EXPECT_EQ(d.Get<uint8_t>(26100233), 0);
  EXPECT_FALSE(d.WrittenIn(26100234, 26100245));
  EXPECT_EQ(d.Get<int32_t>(26100250), 1);
  EXPECT_EQ(d.Get<uint8_t>(26100254), 2);
}

// The fixture cut at every octet and mutated at every octet (on each
// channel type), over one exact-size sentinel record: a call that fails
// writes nothing, and the sanitizers watch every call.
TEST(NrMeasConfig, CutAndMutated) {
  NrLib lib;
  MeasConfigFn fn = Fn(lib);
  const Bytes b = Fixture("meas_config");
  ASSERT_GT(b.size(), 100u);
  SentinelRecord record;
  auto call = [&](const Bytes& m, int channel) {
    // A copy of exactly the message's length lets the sanitizers catch a read past its end. An
    // empty message is passed as a null pointer with length 0.
    std::vector<uint8_t> exact(m);
    return fn(channel, exact.empty() ? nullptr : exact.data(), int(exact.size()), record.data());
  };
  for (size_t cut = 0; cut < b.size(); ++cut) {
    const int result = call(Bytes(b.begin(), b.begin() + long(cut)), 4);
    const std::string pages = record.Restore();
    // The last octet may hold only padding.
    if (cut + 1 < b.size()) {
      EXPECT_EQ(result, 0) << cut;
    }
    if (result == 0) {
      EXPECT_EQ(pages, "") << cut;
    }
  }
  EXPECT_EQ(call(b, 4), 1);
  // Shows that Restore does see writes, so the empty results above mean something; it also refills
  // the record for the mutations.
  EXPECT_NE(record.Restore(), "");
  uint32_t seed = 4242;
  for (size_t i = 0; i < b.size(); ++i) {
    Bytes m = b;
    // A fixed seed and wrapping unsigned arithmetic give the same flips on each run. One bit per
    // octet is changed: for the first octet the generator yields 3892296291, and bits 16 to 18 of
    // that are 7, so its top bit flips.
    seed = seed * 1103515245u + 12345u;
    m[i] ^= uint8_t(1u << ((seed >> 16) % 8));
    // The same damaged octets are read as a DL-DCCH message, a bare reconfiguration and a bare
    // MeasConfig. A flip may still leave a valid message, so only calls returning 0 have their
    // writes checked.
    for (int channel : {4, 104, 116}) {
      const int result = call(m, channel);
      const std::string pages = record.Restore();
      if (result == 0) {
        EXPECT_EQ(pages, "") << i << ' ' << channel;
      }
    }
  }
}

}  // namespace
}  // namespace nrtest
