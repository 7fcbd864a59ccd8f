// The measurement exports: event codes and comma-joined cell lists, the
// measured-cell shapes, active set lists and the measurement control record.
// Caller storage is allocated at the documented size (ASan).

#include <cstring>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using EventFn = int (*)(int, const unsigned char*, int, char*, char*);
using AddRemoveFn = bool (*)(const unsigned char*, int, char*, char*);
using TableFn = bool (*)(const unsigned char*, int, void*);
using FreqFn = bool (*)(const unsigned char*, int, int*, int*, int*, int*, int*);
using ControlFn = int (*)(const unsigned char*, int, void*);
// Arrays are filled with this before a call, so a slot the export left alone can be told from one
// it wrote, even when it wrote 0.
constexpr int kSentinel = 0x5A5A5A5A;

// Minimal looks up only the paths it meets while walking the type, so a misspelled path raises no
// error here: the part keeps its smallest value or stays absent. When a test sees an unexpected 0,
// check the path first.
Bytes Value(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type +
                " ::= " + umtstest::Minimal(s, s.findType(type), paths));
}

const std::string kReport = "message.measurementReport.";
const std::string kInter = kReport + "measuredResults.interFreqMeasuredResultsList";

// A report without events over n frequencies (10700 + 25 k) of `cells`
// cells each, codes 10 k + j, cpich-Ec-N0 20 + j.
Bytes InterFrequencyReport(int n, int cells) {
  // The "#" entry does two jobs: it sets the list length and, because a path now runs through
  // them, makes the optional members above the list appear.
  Paths p{{kInter + "#", std::to_string(n)}};
  for (int k = 0; k < n; ++k) {
    const std::string f = kInter + "[" + std::to_string(k) + "].";
    p[f + "frequencyInfo.modeSpecificInfo.fdd.uarfcn-DL"] = std::to_string(10700 + 25 * k);
    p[f + "interFreqCellMeasuredResultsList#"] = std::to_string(cells);
    for (int j = 0; j < cells; ++j) {
      const std::string c =
          f + "interFreqCellMeasuredResultsList[" + std::to_string(j) + "].modeSpecificInfo.fdd.";
      // Codes are distinct only up to ten cells per frequency: with 32 cells, k=0 j=10 and k=1 j=0
      // both give 10. The 4 by 32 report therefore carries repeated codes.
      p[c + "primaryCPICH-Info.primaryScramblingCode"] = std::to_string(10 * k + j);
      p[c + "cpich-Ec-N0"] = std::to_string(20 + j);
    }
  }
  return Value("UL-DCCH-Message", p);
}

// Holds what one call answered. A text reads "<untouched>" when the export never wrote its buffer,
// which differs from an empty string that it did write.
struct EventResult {
  int code;
  std::string cells, frequencies;
};

EventResult Event(UmtsLib& lib, const Bytes& m) {
  std::vector<char> cells(1024, 'x'), frequencies(64, 'y');
  // The last byte ends the string even if the export writes no terminator, so building the
  // std::string below cannot run off the buffer.
  cells[1023] = frequencies[63] = '\0';
  EventResult r;
  r.code = lib.fn<EventFn>("Sigvane_INTRA_FREQ_EVENT")(1, m.data(), int(m.size()), cells.data(),
                                                       frequencies.data());
  // The filler letters can serve as the mark because the lists expected here consist of digits and
  // commas and never start with 'x' or 'y'.
  r.cells = cells[0] == 'x' ? "<untouched>" : cells.data();
  r.frequencies = frequencies[0] == 'y' ? "<untouched>" : frequencies.data();
  return r;
}

TEST(UmtsMeasurement, EventCodesAndCells) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string events = kReport + "eventResults.";
  struct Case {
    Paths paths;
    int code;
    // The cells expected, or "<untouched>" for an event that names none. In the interRAT case only
    // the verified BSIC, 12, is listed; the non-verified 3 is dropped. In the tdd case the first
    // measured cell has no path, so it keeps code 0 and the list reads "0,44".
    const char* cells;
  } cases[] = {
      {{{events + "intraFreqEventResults.cellMeasurementEventResults.fdd",
         "{ { primaryScramblingCode 17 }, { primaryScramblingCode 305 } }"}},
       0,
       "17,305"},
      // tdd event cells: the cells come from the measured results.
      {{{events + "intraFreqEventResults.cellMeasurementEventResults.tdd#", "1"},
        {kReport + "measuredResults.intraFreqMeasuredResultsList#", "2"},
        {kReport + "measuredResults.intraFreqMeasuredResultsList[1].modeSpecificInfo.fdd."
                   "primaryCPICH-Info.primaryScramblingCode",
         "44"}},
       0,
       "0,44"},
      {{{events + "interRATEventResults",
         "{ eventID e3b, cellToReportList { { bsicReported verifiedBSIC : 12 }, "
         "{ bsicReported nonVerifiedBSIC : 3 } } }"}},
       201,
       "12"},
      {{{events + "ue-InternalEventResults.event6f", "{ primaryScramblingCode 9 }"}}, 505, "9"},
      {{{events + "trafficVolumeEventResults.trafficVolumeEventIdentity", "e4b"}},
       301,
       "<untouched>"},
  };
  for (const Case& c : cases) {
    const Bytes m = Value("UL-DCCH-Message", c.paths);
    EventResult r = Event(lib, m);
    EXPECT_EQ(r.code, c.code) << c.cells;
    EXPECT_EQ(r.cells, c.cells);
    EXPECT_EQ(r.frequencies, "<untouched>");
    CheckFixture(lib, 1, m);
  }
  // Without event results the code is -1, yet both lists are still filled: cells 0 and 1 of the
  // first frequency, then 10 and 11 of the second. A caller cannot take -1 to mean that nothing
  // was written.
  EventResult r = Event(lib, InterFrequencyReport(2, 2));
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.cells, "0,1,10,11");
  EXPECT_EQ(r.frequencies, "10700,10725");
  // Another channel type decodes nothing.
  const Bytes m = InterFrequencyReport(1, 1);
  EXPECT_EQ(
      lib.fn<EventFn>("Sigvane_INTRA_FREQ_EVENT")(3, m.data(), int(m.size()), nullptr, nullptr),
      -1);
}

TEST(UmtsMeasurement, ReportArraysAndFrequencies) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = InterFrequencyReport(2, 2);
  std::vector<int> codes(256, kSentinel), ecN0(256, kSentinel), rscp(256, kSentinel),
      freqs(256, kSentinel);
  int count = kSentinel;
  EXPECT_TRUE(lib.fn<FreqFn>("Sigvane_MEASUREMENT_REPORT_Freq")(
      m.data(), int(m.size()), &count, codes.data(), ecN0.data(), rscp.data(), freqs.data()));
  EXPECT_EQ(count, 4);
  // Cells of all frequencies share one running index: slot 3 is the second cell of the second
  // frequency, 10 * 1 + 1 = 11.
  EXPECT_EQ(codes[3], 11);
  EXPECT_EQ(ecN0[1], 21);
  // The builder sets no RSCP, and the slot of a missing value is left as the caller had it, not
  // zeroed.
  EXPECT_EQ(rscp[0], kSentinel);
  EXPECT_EQ(freqs[0], 10700);
  // A frequency is stored only at the index of its first cell. With two cells each, slots 0 and 2
  // are written while 1 and 3 keep the sentinel.
  EXPECT_EQ(freqs[1], kSentinel);
  EXPECT_EQ(freqs[2], 10725);
  EXPECT_EQ(freqs[3], kSentinel);
  CheckFixture(lib, 1, m);
  // A failed decode: the count is reset, false.
  count = kSentinel;
  EXPECT_FALSE(lib.fn<FreqFn>("Sigvane_MEASUREMENT_REPORT_Freq")(
      m.data(), 2, &count, codes.data(), ecN0.data(), rscp.data(), freqs.data()));
  EXPECT_EQ(count, 0);
}

TEST(UmtsMeasurement, MeasuredCellTableStopsAtOneHundred) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto fn = lib.fn<TableFn>("Sigvane_UL_DCCH_MEASUREMENT_REPORT");
  // 2 * 2 cells all fit; 4 * 32 = 128 cells exceed the table and the count stops at 100.
  for (auto [frequencies, cells, want] : {std::tuple{2, 2, 4}, std::tuple{4, 32, 100}}) {
    const Bytes m = InterFrequencyReport(frequencies, cells);
    // One count, then 100 codes from index 1, then 100 Ec/N0 values from index 101: 201 entries.
    // The second block starts at 101 even when only four cells are present.
    std::vector<uint16_t> table(201, 0xA5A5);
    EXPECT_TRUE(fn(m.data(), int(m.size()), table.data()));
    EXPECT_EQ(table[0], want);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 1);
    EXPECT_EQ(table[101], 20);
  }
}

TEST(UmtsMeasurement, ActiveSetLists) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto fn = lib.fn<AddRemoveFn>("Sigvane_DCCH_ACTIVE_ADD_REMOVE_LIST");
  const std::string r6 =
      "message.activeSetUpdate.later-than-r3.criticalExtensions.r6."
      "activeSetUpdate-r6.rl-RemovalInformationList";
  const Bytes m = Value("DL-DCCH-Message", {{r6,
                                             "{ { primaryScramblingCode 5 }, "
                                             "{ primaryScramblingCode 300 } }"}});
  std::vector<char> added(64, 'a'), removed(64, 'r');
  EXPECT_TRUE(fn(m.data(), int(m.size()), added.data(), removed.data()));
  EXPECT_STREQ(removed.data(), "5,300");
  // The message has no addition list, so that buffer is not even cleared; a caller has to
  // initialise both buffers itself.
  EXPECT_EQ(added[0], 'a');
  const std::string r3 = "message.activeSetUpdate.r3.activeSetUpdate-r3.rl-AdditionInformationList";
  // Only the second entry is given a code, so the first keeps the minimal 0 and the text becomes
  // "0,511".
  const Bytes add =
      Value("DL-DCCH-Message",
            {{r3 + "#", "2"}, {r3 + "[1].primaryCPICH-Info.primaryScramblingCode", "511"}});
  EXPECT_TRUE(fn(add.data(), int(add.size()), added.data(), removed.data()));
  EXPECT_STREQ(added.data(), "0,511");
  EXPECT_FALSE(fn(add.data(), 1, added.data(), removed.data()));
  for (const Bytes* b : {&m, &add}) CheckFixture(lib, 3, *b);
}

TEST(UmtsMeasurement, MeasurementControlRecord) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string intra =
      "message.measurementControl.r3.measurementControl-r3."
      "measurementCommand.setup.intraFrequencyMeasurement.";
  const std::string list = intra + "reportCriteria.intraFreqReportingCriteria.eventCriteriaList";
  const Bytes m =
      Value("DL-DCCH-Message", {{intra + "intraFreqMeasQuantity.filterCoefficient", "fc13"},
                                {list + "#", "3"},
                                {list + "[0].event.e1a.reportingRange", "6"},
                                {list + "[0].event.e1a.w", "2"},
                                {list + "[0].hysteresis", "4"},
                                {list + "[0].timeToTrigger", "ttt640"},
                                {list + "[1].event.e1c.replacementActivationThreshold", "t3"},
                                {list + "[1].hysteresis", "8"},
                                {list + "[2].event.e1e.thresholdUsedFrequency", "0"}});
  std::vector<uint8_t> r(52, 0xA5);
  EXPECT_EQ(lib.fn<ControlFn>("Sigvane_WCDMA_Get_MeasurementControlData")(m.data(), int(m.size()),
                                                                          r.data()),
            1);
  // The fields are packed without padding, some at odd offsets such as 5 and 9, so they are copied
  // out instead of read through a cast pointer.
  auto i32 = [&](size_t at) {
    int32_t v;
    memcpy(&v, r.data() + at, 4);
    return v;
  };
  auto i16 = [&](size_t at) {
    int16_t v;
    memcpy(&v, r.data() + at, 2);
    return v;
  };
  EXPECT_EQ(i32(0), 1);
  // Enumerated values are stored as their position in the type, not as the number in their name:
  // fc13 is entry 11, and ttt640 at offset 20 is entry 12.
  EXPECT_EQ(r[4], 11);
  // Each event has its own block at a fixed offset, whatever its place in the list: e1a begins at
  // 5 and e1c at 34, each with a 32-bit 1 when present. The block of an absent event keeps the
  // caller's bytes, as the checks at 22 and 44 show.
  EXPECT_EQ(i32(5), 1);
  EXPECT_EQ(i16(9), 6);
  EXPECT_EQ(i16(11), 2);
  for (size_t at = 13; at < 18; ++at) EXPECT_EQ(r[at], 0xA5) << at;
  EXPECT_EQ(i16(18), 4);
  EXPECT_EQ(i16(20), 12);
  EXPECT_EQ(r[22], 0xA5);  // no e1b
  EXPECT_EQ(i32(34), 1);
  EXPECT_EQ(i16(38), 3);
  EXPECT_EQ(i16(40), 8);
  EXPECT_EQ(r[44], 0xA5);  // no e1d
  // A failed decode still answers 1 and writes nothing.
  std::vector<uint8_t> untouched(52, 0xA5);
  EXPECT_EQ(
      lib.fn<ControlFn>("Sigvane_WCDMA_Get_MeasurementControlData")(m.data(), 1, untouched.data()),
      1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(52, 0xA5));
  CheckFixture(lib, 3, m);
}

TEST(UmtsMeasurement, CutAndFlippedReports) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = InterFrequencyReport(2, 3);
  std::vector<int> codes(256), ecN0(256), rscp(256), freqs(256);
  std::vector<uint16_t> table(201);
  std::vector<char> cells(1024), frequencies(64);
  // The buffers are shared by all calls, and results are ignored except for the counts. The table
  // starts zeroed, so its bound also holds if a failed call writes nothing.
  auto all = [&](const Bytes& b) {
    int count = 0;
    lib.fn<FreqFn>("Sigvane_MEASUREMENT_REPORT_Freq")(b.data(), int(b.size()), &count, codes.data(),
                                                      ecN0.data(), rscp.data(), freqs.data());
    EXPECT_LE(count, 256);
    lib.fn<TableFn>("Sigvane_UL_DCCH_MEASUREMENT_REPORT")(b.data(), int(b.size()), table.data());
    EXPECT_LE(table[0], 100);
    lib.fn<EventFn>("Sigvane_INTRA_FREQ_EVENT")(1, b.data(), int(b.size()), cells.data(),
                                                frequencies.data());
  };
  // The upper bound is inclusive, so the whole message runs too. Each prefix is copied into its
  // own storage, where a read past the cut leaves the vector's contents.
  for (size_t cut = 0; cut <= m.size(); ++cut) all(Bytes(m.begin(), m.begin() + long(cut)));
  for (size_t bit = 0; bit < m.size() * 8; ++bit) {
    Bytes b = m;
    // Bits are counted from the most significant: bit 9 is mask 0x40 in octet 1. Starting from a
    // fresh copy keeps it to one flipped bit per message.
    b[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    all(b);
  }
  CheckFixture(lib, 1, m);
}

}  // namespace
}  // namespace umtstest
