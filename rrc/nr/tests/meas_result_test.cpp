// The measurement result exports.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using MeasFn = int (*)(int, const unsigned char*, int, void*);
// Offset 8 holds one byte that belongs to this serving entry, so the cell record proper starts at
// 9. Records are packed, and the reads below often land on unaligned offsets.
constexpr size_t kServing = 9;      // the first serving cell's record
// A cell record takes 4840 bytes: 9 + 4840 = 4849 = 8 + 4841, so the neighbour follows the serving
// cell directly.
constexpr size_t kBest = 8 + 4841;  // its best neighbour's record
// 309800 is 8 + 32 * 9681, where 9681 is one byte plus two cell records of 4840.
constexpr size_t kNrCount = 309800, kNr = 309801;
// 348521 is 309801 + 8 * 4840, so the E-UTRA count comes straight after eight NR neighbour
// records. Changing the size of a cell record moves every offset from kBest on.
constexpr size_t kEutraCount = 348521, kEutra = 348522;

// The callback holds fn and b by reference, so it has to run before this function returns.
RecordDiff Report(NrLib& lib, int channel, const Bytes& b) {
  auto fn = lib.fn<MeasFn>("Sigvane_5GNR_MeasurementReport");
  return RecordDiff(SIGVANE_MEASUREMENT_REPORT_RECORD_SIZE,
                    [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
}

// Reads up to the first NUL, so it suits only fields the library terminates.
std::string Text(const RecordDiff& d, size_t offset) {
  return std::string(reinterpret_cast<const char*>(d.bytes() + offset));
}

// Builds a UL-DCCH message in ASN.1 value notation with measId 7 and servCellId 1. Empty
// neighbours leave the optional measResultNeighCells out altogether instead of encoding an empty
// list. Otherwise the string must start with the name of the chosen list, such as
// "measResultListEUTRA : ".
std::string ReportWith(const std::string& servingCell, const std::string& neighbours) {
  return "value UL-DCCH-Message ::= { message c1 : measurementReport : { criticalExtensions "
         "measurementReport : { measResults { measId 7, measResultServingMOList { { servCellId "
         "1, measResultServingCell " +
         servingCell + " } }" + (neighbours.empty() ? "" : ", measResultNeighCells " + neighbours) +
         " } } } }";
}

TEST(NrMeasurement, ServingCellBeamsAndCgi) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const RecordDiff d = Report(lib, 6, Fixture("measurement_report"));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 3);
  EXPECT_EQ(d.Get<int32_t>(4), 1);
  EXPECT_EQ(d.Get<uint8_t>(8), 2);
  const size_t s = kServing;
  // Offset 4 of a cell record is the physCellId, here and in the neighbour records.
  EXPECT_EQ(d.Get<int32_t>(s + 4), 101);
  EXPECT_EQ(d.Get<int32_t>(s + 16), 60);
  EXPECT_FALSE(d.written(s + 20));  // no RSRQ
  EXPECT_EQ(d.Get<int32_t>(s + 32), 70);
  EXPECT_EQ(d.Get<int32_t>(s + 36), 1);
  EXPECT_EQ(d.Get<int32_t>(s + 52), 33);
  EXPECT_FALSE(d.written(s + 40));
  // SSB beams: 1 and the index, results only where given.
  EXPECT_EQ(d.Get<uint8_t>(s + 68), 2);
  EXPECT_EQ(d.Get<int32_t>(s + 69), 1);
  EXPECT_EQ(d.Get<int32_t>(s + 73), 4);
  // Beam entries are 32 bytes apart from s + 69, with results from byte 8 of an entry. This beam
  // has none, so 69 + 8 = 77 stays untouched.
  EXPECT_FALSE(d.written(s + 77));
  EXPECT_EQ(d.Get<int32_t>(s + 101 + 4), 5);
  EXPECT_EQ(d.Get<int32_t>(s + 101 + 12), 55);
  EXPECT_FALSE(d.written(s + 101 + 16));
  // 69 + 2 * 32 = 133 would be a third beam, but the count is 2.
  EXPECT_FALSE(d.written(s + 133));
  // CSI-RS beams: the index first, repeated with results.
  EXPECT_EQ(d.Get<int32_t>(s + 2117), 1);
  EXPECT_EQ(d.Get<uint8_t>(s + 2121), 2);
  EXPECT_EQ(d.Get<int32_t>(s + 2122), 9);
  EXPECT_FALSE(d.written(s + 2126));
  EXPECT_EQ(d.Get<int32_t>(s + 2154), 10);
  // The entry at 2154 carries index 10 twice because it has results; the entry at 2122 has none,
  // so its second copy at 2126 is not written.
  EXPECT_EQ(d.Get<int32_t>(s + 2158), 10);
  EXPECT_EQ(d.Get<int32_t>(s + 2182), 12);
  for (size_t i = 2634; i < 2639; ++i) EXPECT_FALSE(d.written(s + i));
  // The CGI report: MCC 310 MNC 260, then an MNC 05 without MCC.
  const size_t p = s + 2639;
  EXPECT_EQ(d.Get<int32_t>(p), 0);
  EXPECT_EQ(d.Get<int32_t>(p + 4), 310);
  EXPECT_EQ(d.Get<int32_t>(p + 8), 260);
  // The second PLMN's missing MCC is left unwritten, not filled in with the 310 before it. Its MNC
  // 05 is stored as the number 5, without the leading zero.
  EXPECT_FALSE(d.written(p + 12));
  EXPECT_EQ(d.Get<int32_t>(p + 16), 5);
  EXPECT_EQ(d.Get<int32_t>(p + 112), 0x102);
  EXPECT_FALSE(d.written(p + 116));
  EXPECT_EQ(d.Get<uint8_t>(p + 124), 1);
  EXPECT_EQ(d.Get<uint8_t>(p + 125), 0);
  EXPECT_EQ(d.Get<uint8_t>(p + 159), 1);
  EXPECT_EQ(d.Get<uint8_t>(p + 160), 1);
  EXPECT_FALSE(d.written(p + 161));
  EXPECT_EQ(d.Get<uint8_t>(s + 4571), 1);
  EXPECT_EQ(Text(d, s + 4572), "1/3/78");
  EXPECT_EQ(d.Get<uint8_t>(s + 4827), 1);
  EXPECT_EQ(d.Get<int32_t>(s + 4828), 5);
  EXPECT_EQ(d.Get<int32_t>(s + 4832), 3);
  EXPECT_EQ(d.Get<int32_t>(s + 4836), 2);
  // Best neighbour and the NR neighbour list.
  EXPECT_EQ(d.Get<int32_t>(kBest + 4), 102);
  EXPECT_EQ(d.Get<uint8_t>(kNrCount), 1);
  EXPECT_EQ(d.Get<int32_t>(kNr + 4), 200);
  EXPECT_EQ(d.Get<int32_t>(kNr + 24), 20);
  // The first byte of a second NR neighbour, which a count of 1 must leave alone.
  EXPECT_FALSE(d.written(kNr + 4840));
  // measResultNeighCells is a choice, so a report with an NR list cannot also carry an E-UTRA one,
  // and that count is not even zeroed.
  EXPECT_FALSE(d.written(kEutraCount));
}

TEST(NrMeasurement, NeighbourListsAndChannels) {
  NrLib lib;
  const std::string serving = "{ physCellId 1, measResult { cellResults { } } }";
  // No neighbours: both neighbour counts kept, no best neighbour.
  const Bytes bare = Encode(ReportWith(serving, ""));
  const RecordDiff only = Report(lib, 6, bare);
  EXPECT_EQ(only.result(), 1);
  // The 9 bytes before the serving record plus its first 8, which end with the physCellId. Empty
  // cellResults add nothing.
  EXPECT_EQ(only.Runs(), "0+17");
  EXPECT_EQ(only.Get<int32_t>(0), 7);

  // An E-UTRA neighbour with RSRP 50 and no RSRQ.
  const RecordDiff eutra = Report(
      lib, 6,
      Encode(ReportWith(
          serving, "measResultListEUTRA : { { eutra-PhysCellId 7, measResult { rsrp 50 } } }")));
  ASSERT_EQ(eutra.result(), 1);
  EXPECT_EQ(eutra.Get<uint8_t>(kEutraCount), 1);
  EXPECT_EQ(eutra.Get<int32_t>(kEutra), 7);
  EXPECT_EQ(eutra.Get<uint8_t>(kEutra + 4), 1);
  EXPECT_FALSE(eutra.written(kEutra + 5));
  // The RSRP is the reported index 50 as a double, not a value converted to dBm.
  EXPECT_EQ(eutra.Get<double>(kEutra + 7), 50.0);
  EXPECT_FALSE(eutra.written(kEutra + 15));
  EXPECT_FALSE(eutra.written(kNrCount));

  // The bare MeasurementReport on 114; anything else writes nothing.
  const Bytes report = Encode(
      "value MeasurementReport ::= { criticalExtensions measurementReport : { measResults { "
      "measId 2, measResultServingMOList { { servCellId 0, measResultServingCell " +
      serving + " } } } } }");
  // Channel and message type must match: 114 takes the bare report but refuses the same content
  // wrapped in a UL-DCCH message, and empty input fails even on a valid channel.
  const struct {
    int channel;
    Bytes bytes;
    int result;
  } cases[] = {{114, report, 1}, {114, bare, 0}, {4, bare, 0}, {6, Bytes{}, 0}};
  for (const auto& c : cases) {
    const RecordDiff d = Report(lib, c.channel, c.bytes);
    EXPECT_EQ(d.result(), c.result) << c.channel;
    if (c.result == 0) {
      EXPECT_EQ(d.Runs(), "") << c.channel;
    }
  }
}

TEST(NrMeasurement, ScgFailureOnAnyChannel) {
  NrLib lib;
  auto fn = lib.fn<MeasFn>("Sigvane_5GNR_measResultSCG_Failure");
  const Bytes b = Encode(
      "value MeasResultSCG-Failure ::= { measResultPerMOList { { ssbFrequency 620000, "
      "measResultServingCell { physCellId 3, measResult { cellResults { } } }, "
      "measResultNeighCellListNR { { physCellId 4, measResult { cellResults { } } }, { "
      "physCellId 5, measResult { cellResults { } } } } }, { refFreqCSI-RS 630000 } } }");
  // The same bytes must give the same record whatever the channel, even for 999.
  for (int channel : {105, 0, 999}) {
    const RecordDiff d(SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE,
                       [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
    ASSERT_EQ(d.result(), 1);
    EXPECT_EQ(d.Get<int32_t>(0), 2);
    EXPECT_EQ(d.Get<int32_t>(4 + 4), 620000);
    EXPECT_FALSE(d.written(4 + 8));
    EXPECT_EQ(d.Get<int32_t>(4 + 16), 1);
    EXPECT_EQ(d.Get<int32_t>(4 + 20 + 4), 3);
    EXPECT_EQ(d.Get<int32_t>(4 + 4864), 2);
    // Neighbours start at 4868 in an entry, so the second one's physCellId is at 4868 + 4840 + 4.
    EXPECT_EQ(d.Get<int32_t>(4 + 4868 + 4840 + 4), 5);
    // An entry takes 43588 bytes, which is 4868 + 8 * 4840. The second entry has only
    // refFreqCSI-RS, so its serving cell and neighbour count stay untouched.
    const size_t second = 4 + 43588;
    EXPECT_FALSE(d.written(second));
    EXPECT_EQ(d.Get<int32_t>(second + 12), 630000);
    EXPECT_FALSE(d.written(second + 16));
    EXPECT_FALSE(d.written(second + 4864));
  }
  const Bytes empty = Fixture("meas_result_scg_failure");
  const RecordDiff one(SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE,
                       [&](void* r) { return fn(4, empty.data(), int(empty.size()), r); });
  EXPECT_EQ(one.result(), 1);
  // Only the four-byte entry count is written.
  EXPECT_EQ(one.Runs(), "0+4");
  // The same message cut to its first byte must fail without touching the record.
  const RecordDiff none(SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE,
                        [&](void* r) { return fn(105, empty.data(), 1, r); });
  EXPECT_EQ(none.result(), 0);
  EXPECT_EQ(none.Runs(), "");
}

}  // namespace
}  // namespace nrtest
