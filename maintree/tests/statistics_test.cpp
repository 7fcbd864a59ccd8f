// Column statistics and the sub-values they save, read from the host
// record-set journal.

#include <stdlib.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "maintree/wrapper.h"

namespace maintree_manager {
namespace {

using maintree_test::HostFixture;
using ::testing::ElementsAre;

// Checks the statistics a wrapper gathers for a column and the sub-values it saves from them. A
// test creates a record set with one column, feeds it numbers through AddNumber and calls
// SaveResultset; the results are then read from the host journal or from the stored record set
// opened again. The first argument of PutSubValue is the kind: 0 count, 1 minimum, 2 maximum, 3
// average, 4 deviation, 5 sum, 6 sum of squares. The spec picks which kinds are saved, how values
// are held and whether average and deviation are scaled. The last test covers the builder's column
// list and its copies.
struct ColumnSpec {
  int type, stat, statVar;
  bool linear = false;
};

class StatisticsTest : public HostFixture {
 protected:
  // A wrapper with one column (index 0) of the given types, created.
  std::unique_ptr<RecordsetWrapper> Make(const ColumnSpec& spec) {
    AddParam(100, "RS_STAT");
    RecordsetBuilder b(100, false);
    b.SetAnalyzer(&pAnalyzer_)->SetModel(&pModel_);
    b.AddColumn("V", 0, variableType{spec.type}, statisticsType{spec.stat},
                statisticsVarType{spec.statVar}, 2);
    // SetLinear marks the column added last, so it has to follow AddColumn; on a builder without
    // columns it does nothing.
    if (spec.linear) b.SetLinear();
    auto w = std::make_unique<RecordsetWrapper>(b);
    w->SetAnalyzerAndModel(&pAnalyzer_, &pModel_, &work_);
    EXPECT_TRUE(w->CreateRecordset({}));
    // Makes column 0 the current one, which is where AddNumber puts its values.
    w->PresentColumnumber(0);
    return w;
  }

  // Feeds the values, then returns just the journal lines the save wrote. An empty list saves
  // whatever the wrapper has gathered so far; T must then be named, since it cannot be deduced
  // from empty braces.
  template <typename T>
  std::vector<std::string> Save(RecordsetWrapper& w, const std::vector<T>& values) {
    for (const T& v : values) w.AddNumber(v);
    // Drops the lines written by creation and by the added values, so that what is read after the
    // save belongs to the save.
    Lines();
    w.SaveResultset();
    return Lines("SubValue");
  }
};

TEST_F(StatisticsTest, MinMaxLongSavesCountAndExtremesOnly) {
  auto w = Make({2, 2, 1});
  EXPECT_THAT(Save<int>(*w, {5, 7, 6}), ElementsAre("CDaRecordSet::PutSubValue(0, 0, 3, -1)",
                                                    "CDaRecordSet::PutSubValue(1, 0, 5, -1)",
                                                    "CDaRecordSet::PutSubValue(2, 0, 7, -1)"));
}

TEST_F(StatisticsTest, EmptyColumnsSaveTheMarks) {
  auto w = Make({2, 2, 1});
  // With no values the minimum keeps its preset, the largest 32-bit integer, and the maximum keeps
  // -9999. The count is still written, as 0.
  EXPECT_THAT(Save<int>(*w, {}), ElementsAre("CDaRecordSet::PutSubValue(0, 0, 0, -1)",
                                             "CDaRecordSet::PutSubValue(1, 0, 2147483647, -1)",
                                             "CDaRecordSet::PutSubValue(2, 0, -9999, -1)"));
  auto s = Make({2, 6, 4});
  // The host leaves the average and deviation at -9999; they are not scaled.
  EXPECT_THAT(Save<int>(*s, {}), ElementsAre("CDaRecordSet::PutSubValue(0, 0, 0, -1)",
                                             "CDaRecordSet::PutSubValue(1, 0, 2147483647, -1)",
                                             "CDaRecordSet::PutSubValue(2, 0, -9999, -1)",
                                             "CDaRecordSet::PutSubValue(3, 0, -9999, -1)",
                                             "CDaRecordSet::PutSubValue(4, 0, -9999, -1)",
                                             "CDaRecordSet::PutSubValue(5, 0, -9999, -1)",
                                             "CDaRecordSet::PutSubValue(6, 0, -9999, -1)"));
}

TEST_F(StatisticsTest, SumsStartAtTheFirstValue) {
  // Values below the -9999 preset still become the maximum.
  auto w = Make({3, 6, 4});
  // The average is -50000 / 2 = -25000 and both values lie 5000 from it. The squares add up to
  // 400000000 + 900000000 = 1300000000. A maximum compared with the preset would have stayed at
  // -9999.
  EXPECT_THAT(Save<int>(*w, {-20000, -30000}),
              ElementsAre("CDaRecordSet::PutSubValue(0, 0, 2, -1)",
                          "CDaRecordSet::PutSubValue(1, 0, -30000, -1)",
                          "CDaRecordSet::PutSubValue(2, 0, -20000, -1)",
                          "CDaRecordSet::PutSubValue(3, 0, -25000, -1)",
                          "CDaRecordSet::PutSubValue(4, 0, 5000, -1)",
                          "CDaRecordSet::PutSubValue(5, 0, -50000, -1)",
                          "CDaRecordSet::PutSubValue(6, 0, 1300000000, -1)"));
}

TEST_F(StatisticsTest, AverageAndDeviationScaling) {
  struct Case {
    ColumnSpec spec;
    std::string average, stdev;
  };
  // The values 2 and 4 have average 3 and deviation 1, dividing by the count and not by one less.
  // Types 1 and 2 save both times 100 when the third number is 4 or 5, giving 300 and 100; types 3
  // and 7 save them as they are. With 6 nothing is scaled, and types 2 and 5 write the deviation
  // through PutSubValue2.
  const Case cases[] = {
      {{2, 4, 4}, "PutSubValue(3, 0, 300, -1)", "PutSubValue(4, 0, 100, -1)"},
      {{3, 4, 4}, "PutSubValue(3, 0, 3, -1)", "PutSubValue(4, 0, 1, -1)"},
      {{7, 4, 5}, "PutSubValue(3, 0, 3, -1)", "PutSubValue(4, 0, 1, -1)"},
      {{1, 4, 5}, "PutSubValue(3, 0, 300, -1)", "PutSubValue(4, 0, 100, -1)"},
      {{1, 4, 6}, "PutSubValue(3, 0, 3, -1)", "PutSubValue(4, 0, 1, -1)"},
      {{5, 4, 6}, "PutSubValue(3, 0, 3, -1)", "PutSubValue2(4, 0, 1, -1)"},
      {{2, 4, 6}, "PutSubValue(3, 0, 3, -1)", "PutSubValue2(4, 0, 1, -1)"},
  };
  for (const Case& c : cases) {
    // Names the failing case by two digits: type 2 with statVar 4 shows as 24.
    SCOPED_TRACE(c.spec.type * 10 + c.spec.statVar);
    auto w = Make(c.spec);
    const auto lines = Save<int>(*w, {2, 4});
    // Has to stop the test when lines are missing, because the next two checks index up to 4.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "CDaRecordSet::" + c.average);
    EXPECT_EQ(lines[4], "CDaRecordSet::" + c.stdev);
  }
}

TEST_F(StatisticsTest, ZeroDeviationIsPositiveZero) {
  auto w = Make({1, 4, 6});
  const auto lines = Save<double>(*w, {-0.0, -0.0});
  // A deviation of -0.0 would show as "-0" in the journal, so the plain 0 proves the sign.
  EXPECT_EQ(lines[4], "CDaRecordSet::PutSubValue(4, 0, 0, -1)");
}

TEST_F(StatisticsTest, LinearColumnGetsNoAverage) {
  auto w = Make({3, 6, 6, true});
  // Kind 3 is left out altogether instead of being written as a mark. The deviation is still
  // saved: 1.5 and 2.5 lie 0.5 from their middle, and the squares are 2.25 + 6.25 = 8.5.
  EXPECT_THAT(
      Save<double>(*w, {1.5, 2.5}),
      ElementsAre(
          "CDaRecordSet::PutSubValue(0, 0, 2, -1)", "CDaRecordSet::PutSubValue(1, 0, 1.5, -1)",
          "CDaRecordSet::PutSubValue(2, 0, 2.5, -1)", "CDaRecordSet::PutSubValue(4, 0, 0.5, -1)",
          "CDaRecordSet::PutSubValue(5, 0, 4, -1)", "CDaRecordSet::PutSubValue(6, 0, 8.5, -1)"));
}

TEST_F(StatisticsTest, MispairedColumnIsReadByItsOwnKind) {
  // Statistics type 1 with width 5 keeps doubles; saving reads doubles.
  auto w = Make({3, 1, 5});
  // Held as an integer, 2.25 would lose its fraction, so the saved minimum shows which kind was
  // used.
  EXPECT_THAT(Save<double>(*w, {2.25}), ElementsAre("CDaRecordSet::PutSubValue(0, 0, 1, -1)",
                                                    "CDaRecordSet::PutSubValue(1, 0, 2.25, -1)"));
  RecordsetBuilder b(1, false);
  b.AddColumn("X", 0, variableType{3}, statisticsType{1}, statisticsVarType{5}, 0);
  EXPECT_EQ(b.Columns()[0]->Statistics()->Class(), StatisticsClass::minmax_double);
}

TEST_F(StatisticsTest, MillionValuesKeepExactSumOfSquares) {
  auto w = Make({3, 6, 4});
  ::unsetenv("TOVAN_HOST_JOURNAL");
  // The journal variable is unset around this loop to keep a million row writes out of the file.
  // It has to be set again before Save, which reads the journal.
  for (int i = 0; i < 1000000; ++i) w->AddNumber(50000);
  ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);
  const auto lines = Save<int>(*w, {});
  ASSERT_EQ(lines.size(), 7u);
  // 1000000 * 50000 = 50000000000 is already past 32 bits. The squares reach 1000000 * 2500000000
  // = 2500000000000000, which a double still holds exactly.
  EXPECT_EQ(lines[5], "CDaRecordSet::PutSubValue(5, 0, 50000000000, -1)");
  EXPECT_EQ(lines[6], "CDaRecordSet::PutSubValue(6, 0, 2500000000000000, -1)");
}

// Every saved statistic against values worked out by hand (exact fractions,
// rounded once to double): right, or the no-value mark.
TEST_F(StatisticsTest, SavedValuesAreRightOrNoValue) {
  constexpr double kNo = -9999.0;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kLargestFloat = 3.4028234663852886e38;
  constexpr long long kMin64 = std::numeric_limits<long long>::min();
  constexpr long long kMax64 = std::numeric_limits<long long>::max();
  // Put into the result before each read, so a kind that was not saved can be told from one saved
  // as -9999. No expected statistic has this value.
  constexpr double kNotSaved = 12345.5;
  constexpr double kNoMin32 = 2147483647;
  // The conversion rounds up to 2^63, one more than the integer itself; the smallest 64-bit
  // integer converts exactly.
  constexpr double kNoMin64 = static_cast<double>(kMax64);
  constexpr double kNoMax64 = static_cast<double>(kMin64);
  // Saved count, minimum, maximum, average, deviation, sum, sum of squares.
  using Saved = std::array<double, 7>;
  struct Case {
    const char* what;
    ColumnSpec spec;
    std::vector<long long> ints;  // integer columns
    std::vector<double> reals;    // double columns
    Saved want;
    // The default lets the cases without such values end at want.
    std::vector<unsigned long long> wide = {};
  };
  // Ten consecutive values have variance 8.25 wherever they start. Near 1e18, where these squares
  // lie, doubles are 128 apart, so subtracting the squared average from the average square would
  // lose the deviation.
  const std::vector<double> offset = {1e9,     1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4,
                                      1e9 + 5, 1e9 + 6, 1e9 + 7, 1e9 + 8, 1e9 + 9};
  // The sum is 8e9 and the squares add up to 6e18 + 4e18 = 1e19, past the signed 64-bit limit of
  // about 9.22e18. That sum therefore has no value, while the deviation still has to come out
  // right.
  const std::vector<long long> seven = {1000000000, 1000000000, 1000000000, 1000000000,
                                        1000000000, 1000000000, 2000000000};
  // In integer columns each statistic is judged by itself. With 5 and 1700000000000 in 32 bits,
  // the maximum does not fit and gets the mark, yet the average 850000000002.5 and the sum
  // 1700000000005 are right. A sum or sum of squares past signed 64 bits gets the mark: 1 and
  // 18446744073709551615 add up to 2^64, so the sum has no value while the average is 2^63. Reals
  // lose their fraction toward zero: -2147483648.9 still fits 32 bits as -2147483648.
  const Case cases[] = {
      // 64-bit milliseconds: the squares do not fit 64 bits.
      {"stamps one second apart",
       {3, 6, 5},
       {1700000000000, 1700000001000},
       {},
       Saved{2, 1700000000000, 1700000001000, 1700000000500, 500, 3400000001000, kNo}},
      {"32-bit six 1e9, one 2e9",
       {3, 6, 4},
       seven,
       {},
       Saved{7, 1e9, 2e9, 1142857142.857143, 349927106.11188257, 8e9, kNo}},
      {"32-bit on an offset",
       {3, 6, 4},
       {100000000, 100000001},
       {},
       Saved{2, 100000000, 100000001, 100000000.5, 0.5, 200000001, 2.00000002e16}},
      {"doubles on an offset",
       {3, 6, 6},
       {},
       offset,
       Saved{10, 1e9, 1e9 + 9, 1000000004.5, 2.8722813232690143, 10000000045,
             1.0000000090000001e19}},
      // The average is exactly -9999 and is scaled like any other.
      {"average of -9999 scaled",
       {2, 6, 4},
       {-9998, -10000},
       {},
       Saved{2, -10000, -9998, -999900, 100, -19998, 199960004}},
      {"64-bit extremes",
       {3, 6, 5},
       {kMin64, kMax64},
       {},
       Saved{2, -9.2233720368547758e18, 9.2233720368547758e18, -0.5, 9.2233720368547758e18, -1,
             kNo}},
      {"16-bit extremes",
       {3, 6, 4},
       {-32768, 32767},
       {},
       Saved{2, -32768, 32767, -0.5, 32767.5, -1, 2147418113}},
      {"one value", {3, 6, 6}, {}, {2.5}, Saved{1, 2.5, 2.5, 2.5, 0, 2.5, 6.25}},
      {"equal values", {3, 6, 5}, {7, 7, 7}, {}, Saved{3, 7, 7, 7, 0, 21, 147}},
      {"subnormal", {3, 6, 6}, {}, {0.0, 1e-320}, Saved{2, 0, 1e-320, 5e-321, 5e-321, 1e-320, 0}},
      {"squares past the double",
       {3, 6, 6},
       {},
       {1e300, -1e300},
       Saved{2, -1e300, 1e300, 0, 1e300, 0, kNo}},
      {"zeros", {3, 6, 6}, {}, {0.0, -0.0}, Saved{2, -0.0, 0.0, 0, 0, 0, 0}},
      {"zeros, other order", {3, 6, 6}, {}, {-0.0, 0.0}, Saved{2, -0.0, 0.0, 0, 0, 0, 0}},
      {"negative zeros", {3, 6, 6}, {}, {-0.0, -0.0}, Saved{2, -0.0, -0.0, -0.0, 0, -0.0, 0}},
      // NaN is counted, never an extreme, and leaves no sum to derive from.
      {"NaN first", {3, 6, 6}, {}, {kNaN, 1, 2}, Saved{3, 1, 2, kNo, kNo, kNo, kNo}},
      {"NaN between", {3, 6, 6}, {}, {1, kNaN, 2}, Saved{3, 1, 2, kNo, kNo, kNo, kNo}},
      {"NaN last", {3, 6, 6}, {}, {1, 2, kNaN}, Saved{3, 1, 2, kNo, kNo, kNo, kNo}},
      {"NaN alone", {3, 6, 6}, {}, {kNaN}, Saved{1, kLargestFloat, kNo, kNo, kNo, kNo, kNo}},
      {"infinity", {3, 6, 6}, {}, {1, kInf}, Saved{2, 1, kInf, kNo, kNo, kNo, kNo}},
      {"minus infinity", {3, 6, 6}, {}, {-kInf, 1}, Saved{2, -kInf, 1, kNo, kNo, kNo, kNo}},
      // Integer columns: a value the column cannot hold is counted as the
      // row keeps it; a statistic that cannot hold it has no value.
      {"NaN in 32 bits",
       {3, 2, 1},
       {},
       {-80, kNaN, -90},
       Saved{3, -90, -80, kNotSaved, kNotSaved, kNotSaved, kNotSaved}},
      {"NaN in 32-bit sums", {3, 6, 4}, {-80}, {kNaN, -90}, Saved{3, -90, -80, kNo, kNo, kNo, kNo}},
      {"NaN alone in 64 bits",
       {3, 6, 5},
       {},
       {kNaN},
       Saved{1, kNoMin64, kNoMax64, kNo, kNo, kNo, kNo}},
      {"stamp and counter past 32 bits",
       {3, 2, 1},
       {1700000000000, 4294957297},
       {},
       Saved{2, kNoMin32, kNo, kNotSaved, kNotSaved, kNotSaved, kNotSaved}},
      {"stamp in 32-bit sums",
       {3, 6, 4},
       {5, 1700000000000},
       {},
       Saved{2, 5, kNo, 850000000002.5, 849999999997.5, 1700000000005, kNo}},
      {"below 32 bits",
       {3, 6, 4},
       {-2147483649LL, 7},
       {},
       Saved{2, kNoMin32, 7, -1073741821, 1073741828, -2147483642, 4611686022722355250.0}},
      {"infinity in 32 bits",
       {3, 2, 1},
       {-80},
       {kInf},
       Saved{2, -80, kNo, kNotSaved, kNotSaved, kNotSaved, kNotSaved}},
      {"minus infinity in 32-bit sums",
       {3, 6, 4},
       {7},
       {-kInf},
       Saved{2, kNoMin32, 7, kNo, kNo, kNo, kNo}},
      {"reals at the 32-bit edges",
       {3, 2, 1},
       {},
       {-2147483648.9, 2147483646.9},
       Saved{2, -2147483648.0, 2147483646, kNotSaved, kNotSaved, kNotSaved, kNotSaved}},
      {"real just past 32 bits",
       {3, 6, 4},
       {1},
       {2147483648.0},
       Saved{2, 1, kNo, 1073741824.5, 1073741823.5, 2147483649, 4611686018427387905.0}},
      {"unsigned past 64 bits",
       {3, 6, 5},
       {1},
       {},
       Saved{2, 1, kNoMax64, 9223372036854775808.0, 9223372036854775807.0, kNo, kNo},
       {18446744073709551615ULL}},
      {"real past 64 bits",
       {3, 2, 2},
       {},
       {1e19},
       Saved{1, kNoMin64, kNoMax64, kNotSaved, kNotSaved, kNotSaved, kNotSaved}},
      {"real below 64 bits", {3, 6, 5}, {3}, {-1e19}, Saved{2, kNoMin64, 3, -5e18, 5e18, kNo, kNo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = Make(c.spec);
    // The lists go in one after another, so a case mixing them sees its integers first. Their
    // element types matter as well: each is passed on as signed, real or unsigned, without a
    // conversion that could change the value.
    for (long long v : c.ints) w->AddNumber(v);
    for (double v : c.reals) w->AddNumber(v);
    for (unsigned long long v : c.wide) w->AddNumber(v);
    w->SaveResultset();
    // Reads the stored sub-values back as doubles through a second record set, so the check covers
    // what the host kept and not the journal's text.
    CDaRecordSet rs;
    ASSERT_TRUE(rs.Open(model_.GetModelPath(nullptr), "RS_STAT", 1));
    const Saved& want = c.want;
    for (int k = 0; k < 7; ++k) {
      double got = kNotSaved;
      rs.GetSubValue(k, 0, got, -1);
      // EXPECT_DOUBLE_EQ takes 0.0 and -0.0 as equal, and the largest double as close enough to
      // infinity. Comparing the bits tells these apart; for other values a distance of four
      // representable doubles is accepted.
      if (want[k] == 0 || std::isinf(want[k]))
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want[k]))
            << "kind " << k << ": " << got;
      else
        EXPECT_DOUBLE_EQ(got, want[k]) << "kind " << k;
    }
  }
}

// The row keeps each value as given: an unsigned value past 64 signed bits
// is written as the real it is, never wrapped to a negative number.
TEST_F(StatisticsTest, RowKeepsTheValueAsGiven) {
  auto w = Make({3, 2, 1});
  Lines();
  w->AddNumber(18446744073709551615ULL);
  w->AddNumber(1700000000000LL);
  w->AddNumber(std::numeric_limits<double>::infinity());
  // The statistics of this column are 32-bit, but that does not limit the row: the stamp is
  // written in full and infinity is passed on. 18446744073709551615 has no exact double, so the
  // nearest one, 2^64, appears.
  EXPECT_THAT(Lines("PutValue"), ElementsAre("CDaRecordSet::PutValue(0, 1.8446744073709552e+19)",
                                             "CDaRecordSet::PutValue(0, 1700000000000)",
                                             "CDaRecordSet::PutValue(0, inf)"));
}

TEST_F(StatisticsTest, CountNeedsAValue) {
  auto w = Make({3, 2, 1});
  EXPECT_FALSE(w->Count(0));
  // Column 5 does not exist here; the answer is false, not an error.
  EXPECT_FALSE(w->Count(5));
  w->AddNumber(1);
  EXPECT_TRUE(w->Count(0));
}

TEST(RecordsetBuilderTest, ColumnsAndStatisticMap) {
  RecordsetBuilder empty(7, false);
  EXPECT_EQ(empty.SetLinear(), &empty);
  EXPECT_TRUE(empty.Columns().empty());
  RecordsetBuilder b(7, true);
  // The flag true puts three columns in front, so A becomes column 3 and B column 4. The second
  // argument is not the index: A was given 0.
  b.AddColumn("A", 0, variableType{2}, statisticsType{0}, statisticsVarType{0}, 0)
      ->AddColumn("B", 9, variableType{2}, statisticsType{4}, statisticsVarType{4}, 0)
      ->SetLinear();
  EXPECT_EQ(b.Columns()[3]->Index(), 3);
  // The map leads from a kind to the columns that save it. A, with statistics type 0, is listed
  // under the count alone; B, with type 4, is listed from the count to the deviation, and so
  // nothing is under 5.
  EXPECT_THAT(b.GetStatisticMap().at(0), ElementsAre(3, 4));
  for (int k = 1; k <= 4; ++k) EXPECT_THAT(b.GetStatisticMap().at(k), ElementsAre(4));
  EXPECT_EQ(b.GetStatisticMap().count(5), 0u);

  // Copies have statistics of their own and keep the linear mark.
  RecordsetBuilder copy(b);
  // With shared statistics, values added through one copy would also count in the other.
  EXPECT_NE(copy.Columns()[4]->Statistics(), b.Columns()[4]->Statistics());
  EXPECT_TRUE(copy.Columns()[4]->IsLinear());
  RecordsetBuilder other(1, false);
  // Copies the result of the assignment as well, so both the assigned builder and the copy must
  // hold all five columns: three leading ones, A and B.
  RecordsetBuilder returned = (other = b);
  EXPECT_EQ(other.ParamCode(), 7u);
  EXPECT_EQ(other.ColumnCount(), 5);
  EXPECT_EQ(returned.ColumnCount(), 5);
}

}  // namespace
}  // namespace maintree_manager
