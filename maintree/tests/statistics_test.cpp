// Column statistics and the sub-values they save, read from the host
// record-set journal.

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "maintree/wrapper.h"

namespace maintree_manager {
namespace {

using maintree_test::HostFixture;
using ::testing::ElementsAre;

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
    if (spec.linear) b.SetLinear();
    auto w = std::make_unique<RecordsetWrapper>(b);
    w->SetAnalyzerAndModel(&pAnalyzer_, &pModel_, &work_);
    EXPECT_TRUE(w->CreateRecordset({}));
    w->PresentColumnumber(0);
    return w;
  }

  template <typename T>
  std::vector<std::string> Save(RecordsetWrapper& w, const std::vector<T>& values) {
    for (const T& v : values) w.AddNumber(v);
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
    SCOPED_TRACE(c.spec.type * 10 + c.spec.statVar);
    auto w = Make(c.spec);
    const auto lines = Save<int>(*w, {2, 4});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "CDaRecordSet::" + c.average);
    EXPECT_EQ(lines[4], "CDaRecordSet::" + c.stdev);
  }
}

TEST_F(StatisticsTest, ZeroDeviationIsPositiveZero) {
  auto w = Make({1, 4, 6});
  const auto lines = Save<double>(*w, {-0.0, -0.0});
  EXPECT_EQ(lines[4], "CDaRecordSet::PutSubValue(4, 0, 0, -1)");
}

TEST_F(StatisticsTest, LinearColumnGetsNoAverage) {
  auto w = Make({3, 6, 6, true});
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
  EXPECT_THAT(Save<double>(*w, {2.25}), ElementsAre("CDaRecordSet::PutSubValue(0, 0, 1, -1)",
                                                    "CDaRecordSet::PutSubValue(1, 0, 2.25, -1)"));
  RecordsetBuilder b(1, false);
  b.AddColumn("X", 0, variableType{3}, statisticsType{1}, statisticsVarType{5}, 0);
  EXPECT_EQ(b.Columns()[0]->Statistics()->Class(), StatisticsClass::minmax_double);
}

TEST_F(StatisticsTest, MillionValuesKeepExactSumOfSquares) {
  auto w = Make({3, 6, 4});
  ::unsetenv("TOVAN_HOST_JOURNAL");
  for (int i = 0; i < 1000000; ++i) w->AddNumber(50000);
  ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);
  const auto lines = Save<int>(*w, {});
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "CDaRecordSet::PutSubValue(5, 0, 50000000000, -1)");
  EXPECT_EQ(lines[6], "CDaRecordSet::PutSubValue(6, 0, 2500000000000000, -1)");
}

TEST_F(StatisticsTest, CountNeedsAValue) {
  auto w = Make({3, 2, 1});
  EXPECT_FALSE(w->Count(0));
  EXPECT_FALSE(w->Count(5));
  w->AddNumber(1);
  EXPECT_TRUE(w->Count(0));
}

TEST(RecordsetBuilderTest, ColumnsAndStatisticMap) {
  RecordsetBuilder empty(7, false);
  EXPECT_EQ(empty.SetLinear(), &empty);
  EXPECT_TRUE(empty.Columns().empty());
  RecordsetBuilder b(7, true);
  b.AddColumn("A", 0, variableType{2}, statisticsType{0}, statisticsVarType{0}, 0)
      ->AddColumn("B", 9, variableType{2}, statisticsType{4}, statisticsVarType{4}, 0)
      ->SetLinear();
  EXPECT_EQ(b.Columns()[3]->Index(), 3);
  EXPECT_THAT(b.GetStatisticMap().at(0), ElementsAre(3, 4));
  for (int k = 1; k <= 4; ++k) EXPECT_THAT(b.GetStatisticMap().at(k), ElementsAre(4));
  EXPECT_EQ(b.GetStatisticMap().count(5), 0u);

  // Copies have statistics of their own and keep the linear mark.
  RecordsetBuilder copy(b);
  EXPECT_NE(copy.Columns()[4]->Statistics(), b.Columns()[4]->Statistics());
  EXPECT_TRUE(copy.Columns()[4]->IsLinear());
  RecordsetBuilder other(1, false);
  RecordsetBuilder returned = (other = b);
  EXPECT_EQ(other.ParamCode(), 7u);
  EXPECT_EQ(other.ColumnCount(), 5);
  EXPECT_EQ(returned.ColumnCount(), 5);
}

}  // namespace
}  // namespace maintree_manager
