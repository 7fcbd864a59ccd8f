// The main-tree manager in its use order, with virtual parameters inserted
// into the analyzer at the end.

#include "maintree/manager.h"

#include <stdlib.h>

#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"

namespace maintree_manager {
namespace {

using maintree_test::HostFixture;
using ::testing::ElementsAre;

class ManagerTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Both values show up in the journal: the tag as the argument of AddNew, the time stamp as the
    // value of column 0.
    head_.SetRecordTag(7);
    head_.SetTimeStamp(123456);
  }
  // With basic columns the first column a test adds has index 3, which is why most calls below
  // start at 3.
  std::shared_ptr<RecordsetBuilder> Builder(unsigned code, bool basic = true) {
    return std::make_shared<RecordsetBuilder>(code, basic);
  }
  // A node-set factory of one set, given by `fill`.
  template <typename Fill>
  void Nodes(unsigned section, Fill fill) {
    // Section and fill are captured by copy, because the factory can run long after Nodes has
    // returned.
    m_.AddVirtualNodesetBuilder([section, fill] {
      auto b = std::make_shared<VirtualnodeSetBuilder>(section, false);
      b->NewNodeset();
      fill(*b);
      b->EndSiblings();
      return b;
    });
  }
  // One virtual record with value `v` under `keys` (pushed for `codes`).
  void VirtualRecord(const std::vector<std::pair<unsigned, int>>& path, unsigned code, int v) {
    for (const auto& [c, k] : path) m_.PushPrivateKey(c, k, 0);
    EXPECT_TRUE(m_.SetVirtualRecordset(code, &head_, 3));
    m_.AddRecord(v);
    m_.ReleaseRecordset();
    for (size_t i = 0; i < path.size(); ++i) m_.PopPrivateKey();
  }

  sPreHead head_{};
  MaintreeManager m_{&pAnalyzer_, &pModel_, &work_};
};

// The last argument of SetRecordset is the column that takes the first value, and each AddRecord
// moves one column on. Starting at 3, the values -9999.0, 7 and the empty string meet columns 3, 4
// and 5, and just the 7 is written. Starting at 4, the 9 and "cell" go to columns 4 and 5.
TEST_F(ManagerTest, RecordsGoToTheirColumns) {
  AddParam(100, "RS_A");
  auto b = Builder(100);
  b->AddColumn("RSRP", 0, variableType{3}, statisticsType{6}, statisticsVarType{6}, 2)
      ->AddColumn("PCI", 0, variableType{2}, statisticsType{2}, statisticsVarType{1}, 0)
      ->AddColumn("NAME", 0, variableType{1}, statisticsType{0}, statisticsVarType{0}, 0);
  m_.AddRecordset(b);
  m_.AddRecordset([this] { return Builder(100, false); });  // the first one stays
  m_.AddRecordset(Builder(200));
  EXPECT_TRUE(m_.IsAddedRecordset(100));
  // Three basic columns and three added ones. Had the second builder for code 100 replaced the
  // first, there would be no basic columns here.
  EXPECT_EQ(m_.GetRecordset(100)->Columns().size(), 6u);
  EXPECT_EQ(m_.GetRecordset(300), nullptr);

  EXPECT_FALSE(m_.SetRecordset(999, &head_, 3));
  m_.AddRecord(5);  // nothing current: nothing written
  m_.Jump();
  // Called for its side effect: it empties the journal, so the next read starts at the first
  // record.
  Lines();

  ASSERT_TRUE(m_.SetRecordset(100, &head_, 3));
  m_.AddRecord(-9999.0);
  m_.AddRecord(7);
  m_.AddRecord(std::string());
  m_.ReleaseRecordset();
  auto first = Lines();
  EXPECT_EQ(std::count(first.begin(), first.end(),
                       "CDaRecordSet::Open(\"/models/RecordsGoToTheirColumns\", \"RS_A\", 2)"),
            1);
  // Reading the journal has emptied it.
  EXPECT_THAT(Lines(), ElementsAre());
  ASSERT_TRUE(m_.SetRecordset(100, &head_, 4));
  m_.AddRecord(9);
  m_.AddRecord(CString("cell"));
  m_.ReleaseRecordset();
  // The full list shows that the second record does not open the record set again; it asks IsOpen
  // and goes straight to AddNew.
  EXPECT_THAT(Lines("CDaRecordSet::"),
              ElementsAre("CDaRecordSet::IsOpen()", "CDaRecordSet::AddNew(7)",
                          "CDaRecordSet::PutValue(0, 123456)", "CDaRecordSet::PutValue(4, 9)",
                          "CDaRecordSet::PutValue(5, \"cell\", -1)"));
  EXPECT_TRUE(std::find(first.begin(), first.end(), "CDaRecordSet::PutValue(4, 7)") != first.end());
  EXPECT_EQ(std::count_if(first.begin(), first.end(),
                          [](const std::string& l) { return l.find("PutValue(3") != l.npos; }),
            0);

  EXPECT_FALSE(m_.Count(100, 3));  // saw only an invalid value
  EXPECT_TRUE(m_.Count(100, 4));
  EXPECT_FALSE(m_.Count(999, 4));

  EXPECT_TRUE(m_.SaveResultsetAll());  // 200 never had a record: not saved
  EXPECT_THAT(Lines("Close"), ElementsAre("CDaRecordSet::Close()"));
  // Saved and closed already: nothing takes the sub-values a second time.
  EXPECT_FALSE(m_.SaveResultsetAll());
  EXPECT_THAT(Lines("SubValue"), ElementsAre());
}

// Saved sub-value `kind` of `column` in record set `name`, or -1234.5.
double SavedSubValue(const CString& folder, const char* name, int kind, int column) {
  CDaRecordSet rs;
  double v = -1234.5;
  if (rs.Open(folder, name, 1)) rs.GetSubValue(kind, column, v, -1);
  return v;
}

TEST_F(ManagerTest, ARecordSetNameIsCreatedOnce) {
  // Two parameters whose names meet: creating the second would replace the
  // record set the first holds open.
  AddParam(100, "RS_SAME");
  AddParam(200, "RS_SAME");
  for (unsigned code : {100u, 200u}) {
    auto b = Builder(code);
    b->AddColumn("V", 0, variableType{3}, statisticsType{6}, statisticsVarType{4}, 0);
    m_.AddRecordset(b);
  }
  ASSERT_TRUE(m_.SetRecordset(100, &head_, 3));
  m_.AddRecord(5);
  m_.ReleaseRecordset();
  // The failed call leaves no record set current, so the 7 below goes nowhere.
  EXPECT_FALSE(m_.SetRecordset(200, &head_, 3));
  m_.AddRecord(7);
  m_.ReleaseRecordset();
  EXPECT_FALSE(m_.SaveResultsetAll());  // 200 has no record set to save
  const CString folder = model_.GetModelPath(nullptr);
  // A count of 1 and a minimum of 5 show that record set 100 was still saved and that the 7 did
  // not reach it.
  EXPECT_EQ(SavedSubValue(folder, "RS_SAME", 0, 3), 1);
  EXPECT_EQ(SavedSubValue(folder, "RS_SAME", 1, 3), 5);
}

// The name holds a folder part, so it is refused before the host is asked to open anything, on the
// second try as on the first.
TEST_F(ManagerTest, RecordSetThatCannotBeCreatedTakesNoRecords) {
  AddParam(100, "../escape");
  m_.AddRecordset(Builder(100));
  EXPECT_FALSE(m_.SetRecordset(100, &head_, 3));
  EXPECT_FALSE(m_.SetRecordset(100, &head_, 3));
  // The flag is set although creation failed: it tells that creation was tried, not that it
  // worked.
  EXPECT_TRUE(m_.GetRecordset(100)->IsCreatedResultset());
  EXPECT_THAT(Lines("::Open("), ElementsAre());
}

// A value is invalid when it equals a mark: -9999 or 2147483647 for the integer types, -9999 or
// the largest float for the floating ones, 0xFF for characters, and null or empty for text. The
// largest short is not a mark, and neither is 2147483648, one above the int limit.
TEST_F(ManagerTest, Validators) {
  EXPECT_FALSE(m_._Validator(short{-9999}));
  EXPECT_TRUE(m_._Validator(short{32767}));
  EXPECT_FALSE(m_._Validator(2147483647));
  EXPECT_FALSE(m_._Validator(-9999));
  EXPECT_TRUE(m_._Validator(0));
  EXPECT_FALSE(m_._Validator(-9999L));
  EXPECT_FALSE(m_._Validator(2147483647LL));
  EXPECT_TRUE(m_._Validator(2147483648LL));
  // The conversion wraps to 18446744073709541617, which must still be known as the mark.
  EXPECT_FALSE(m_._Validator(static_cast<unsigned long long>(-9999LL)));
  EXPECT_FALSE(m_._Validator(3.4028235e38f));
  EXPECT_FALSE(m_._Validator(-9999.0f));
  // This is the largest float written as a double.
  EXPECT_FALSE(m_._Validator(3.4028234663852886e38));
  EXPECT_FALSE(m_._Validator(-9999.0));
  // NaN compares unequal to every mark, so it passes.
  EXPECT_TRUE(m_._Validator(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(m_._Validator(static_cast<char>(0xFF)));
  EXPECT_FALSE(m_._Validator(static_cast<unsigned char>(0xFF)));
  EXPECT_TRUE(m_._Validator('a'));
  EXPECT_FALSE(m_._Validator(CString()));
  EXPECT_FALSE(m_._Validator(std::string()));
  EXPECT_FALSE(m_._Validator(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(m_._Validator(""));
  EXPECT_TRUE(m_._Validator("x"));
}

// There are two codes for "no section". The code is -9999 until a section is first set, and
// releasing before that leaves it alone; after a section has been set and released it ends as
// 2147483647.
TEST_F(ManagerTest, SectionCodes) {
  VirtualParameterManager& v = m_.GetVirtualParameterManager();
  EXPECT_EQ(v.GetCurrentParamCode(), static_cast<unsigned>(-9999));
  m_.ReleaseSection();
  EXPECT_EQ(v.GetCurrentParamCode(), static_cast<unsigned>(-9999));
  m_.SetSeciton(1);
  EXPECT_EQ(v.GetCurrentParamCode(), 1u);
  m_.ReleaseSection();
  m_.ReleaseSection();
  EXPECT_EQ(v.GetCurrentParamCode(), 2147483647u);
}

// Keys arrive as 3, 1, 2 and 3 again, which makes three record sets, since the second 3 uses the
// first one's. The parameters are inserted as 1, 2, 3 with positions "0", "1", "2". The key fills
// the %d in the names, and is appended to "P", which has none, as "P_1".
TEST_F(ManagerTest, ChildListKeysInsertInKeyOrder) {
  AddParam(1, "", "", 0, "SEC");
  AddParam(40, "RS_%d", "RSRP SCell Idx%d", 3, "P", "Cell %d");
  Nodes(1, [](VirtualnodeSetBuilder& b) { b.AddSibling(40, eChildList, -1); });
  auto vb = Builder(40);
  vb->AddColumn("V", 40, variableType{2}, statisticsType{6}, statisticsVarType{4}, 0);
  m_.AddVirtualRecordset(vb);
  m_.SetSeciton(1);
  for (int key : {3, 1, 2}) VirtualRecord({{40, key}}, 40, key * 10);
  VirtualRecord({{40, 3}}, 40, 5);
  m_.ReleaseSection();
  EXPECT_EQ(m_.GetVirtualParameterManager().VirtualRecordsets().size(), 3u);
  // Saving has to come first: insertion takes a key's parameter when its saved count shows values.
  m_.SaveResultsetAll();
  Lines();
  m_.InsertVirtualParameterAll();
  EXPECT_THAT(
      Lines("AddParam"),
      ElementsAre(
          "CDaAnalyzer::AddParam(40, \"0\", \"Cell 1\", \"P_1\", \"RS_1\", \"RSRP SCell Idx1\", 1)",
          "CDaAnalyzer::AddParam(40, \"1\", \"Cell 2\", \"P_2\", \"RS_2\", \"RSRP SCell Idx2\", 1)",
          "CDaAnalyzer::AddParam(40, \"2\", \"Cell 3\", \"P_3\", \"RS_3\", \"RSRP SCell Idx3\", "
          "1)"));
}

TEST_F(ManagerTest, InsertingBeforeSavingClosesOnlyWhatItOpened) {
  AddParam(1, "");
  AddParam(40, "RS_%d", "", 3, "P", "Cell %d");
  Nodes(1, [](VirtualnodeSetBuilder& b) { b.AddSibling(40, eChildList, -1); });
  auto vb = Builder(40);
  vb->AddColumn("V", 40, variableType{2}, statisticsType{6}, statisticsVarType{4}, 0);
  m_.AddVirtualRecordset(vb);
  m_.SetSeciton(1);
  VirtualRecord({{40, 1}}, 40, 10);
  m_.ReleaseSection();
  Lines();
  // Nothing is saved yet, so nothing counts; the record set stays open.
  m_.InsertVirtualParameterAll();
  // The record is in the record set, but its count is not written until saving, so no parameter is
  // inserted.
  EXPECT_THAT(Lines("AddParam"), ElementsAre());
  EXPECT_TRUE(m_.SaveResultsetAll());
  // The save after the early insertion still lands, so the record set was left open.
  EXPECT_EQ(SavedSubValue(model_.GetModelPath(nullptr), "RS_1", 0, 3), 1);
}

// With an adjust value, a key names its parameter shifted by that value but
// adds no row of its own; the lowest key wraps around.
struct AdjustValueCase {
  const char* name;
  // The key the record is stored under, before the adjust value of 1 is taken off.
  int key;
  const char* addParam;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const AdjustValueCase& c, std::ostream* os) {
  *os << c.name;
}

class AdjustValueTest : public ManagerTest,
                        public ::testing::WithParamInterface<AdjustValueCase> {};

// With adjust value 1, key 3 gives "Cell 2" and "RS_2", while the parameter string keeps the real
// key as "P_3". INT_MIN less 1 has to come out as 2147483647; in plain int arithmetic that
// subtraction would be undefined.
TEST_P(AdjustValueTest, NamesTheShiftedKey) {
  AddParam(1, "");
  AddParam(40, "RS_%d", "", 3, "P", "Cell %d");
  Nodes(1, [](VirtualnodeSetBuilder& b) { b.AddSibling(40, eChildList, -1); });
  auto vb = Builder(40);
  vb->AddColumn("V", 40, variableType{2}, statisticsType{6}, statisticsVarType{4}, 0);
  m_.AddVirtualRecordset(vb);
  m_.SetAdjustValue(1);
  m_.SetSeciton(1);
  VirtualRecord({{40, GetParam().key}}, 40, 1);
  m_.SaveResultsetAll();
  Lines();
  m_.InsertVirtualParameterAll();
  EXPECT_THAT(Lines("AddParam"), ElementsAre(GetParam().addParam));
}

// The case names become part of the test names, so they must be made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ManagerTest, AdjustValueTest,
    ::testing::Values(
        AdjustValueCase{"NamesButDoesNotAppend", 3,
                        "CDaAnalyzer::AddParam(40, \"0\", \"Cell 2\", \"P_3\", \"RS_2\", \"\", 1)"},
        AdjustValueCase{"WrapsTheLowestKey", INT_MIN,
                        "CDaAnalyzer::AddParam(40, \"0\", \"Cell 2147483647\", "
                        "\"P_-2147483648\", \"RS_2147483647\", \"\", 1)"}),
    [](const ::testing::TestParamInfo<AdjustValueCase>& info) { return info.param.name; });

// The list 20 takes the key, and its children 21 and 22 are named with it. Each record writes one
// value, to column 3, so column 4 stays empty and 22 gets no parameter. Key 9 is recorded before
// key 8, yet 8 is inserted first.
TEST_F(ManagerTest, ListAndChildUnderKeys) {
  AddParam(1, "");
  AddParam(20, "RS_L%d", "", 3, "L");
  AddParam(21, "RS_C%d", "Val %d", 3, "C");
  AddParam(22, "RS_X%d", "", 4, "X");  // never receives a value
  Nodes(1, [](VirtualnodeSetBuilder& b) {
    b.AddSibling(20, eList, -1)->NewNodeset()->AddSibling(21, eChild, -1);
    // This EndSiblings closes the inner set; the one in Nodes closes the outer.
    b.AddSibling(22, eChild, -1)->EndSiblings();
  });
  auto vb = Builder(21);
  vb->AddColumn("V", 21, variableType{2}, statisticsType{6}, statisticsVarType{4}, 0);
  vb->AddColumn("W", 22, variableType{2}, statisticsType{6}, statisticsVarType{4}, 0);
  m_.AddVirtualRecordset(vb);
  m_.SetSeciton(1);
  VirtualRecord({{20, 9}}, 21, 4);
  VirtualRecord({{20, 8}}, 21, 4);
  m_.SaveResultsetAll();
  Lines();
  m_.InsertVirtualParameterAll();
  // The list itself has no record set and is not force-enabled.
  EXPECT_THAT(
      Lines("AddParam"),
      ElementsAre("CDaAnalyzer::AddParam(21, \"0\", \"\", \"C_8\", \"RS_C8\", \"Val 8\", 1)",
                  "CDaAnalyzer::AddParam(21, \"0\", \"\", \"C_9\", \"RS_C9\", \"Val 9\", 1)"));
}

// Forced nodes get a parameter without any record. In section 1 that is 50 but not 51, as
// SetForceEnable acts on the sibling added just before it. In section 2 the list 20 gets a row for
// its forced key 2.
TEST_F(ManagerTest, ForceEnableAndForceInsert) {
  AddParam(1, "");
  AddParam(2, "");
  AddParam(50, "RS_F", "F", 3, "F");
  AddParam(51, "RS_G", "G", 4, "G");
  AddParam(20, "RS_L%d", "", 3, "L");
  Nodes(1, [](VirtualnodeSetBuilder& b) {
    b.AddSibling(50, eChild, -1)->SetForceEnable()->AddSibling(51, eChild, -1);
  });
  m_.SetSeciton(1);
  m_.ReleaseSection();
  // Built only at the end, because of its forced key.
  Nodes(2, [](VirtualnodeSetBuilder& b) {
    b.AddSibling(20, eList, -1)->SetForceInsert(2)->SetForceEnable();
  });
  Nodes(3, [](VirtualnodeSetBuilder& b) { b.AddSibling(60, eChild, -1); });  // released
  Lines();
  m_.InsertVirtualParameterAll();
  auto lines = Lines("AddParam");
  // Sorted because the order between sections is not part of what is tested.
  std::sort(lines.begin(), lines.end());
  EXPECT_THAT(lines,
              ElementsAre("CDaAnalyzer::AddParam(20, \"0\", \"\", \"L_2\", \"RS_L2\", \"\", 1)",
                          "CDaAnalyzer::AddParam(50, \"0\", \"\", \"F\", \"RS_F\", \"F\", 1)"));
}

// Only %d is filled from the keys: a bare percent sign and marks such as %s or %n stay as they
// are. When there are more keys than marks, the name decides which key is used, as the first two
// cases show with 7 and 2. Nine keys are too many and give an empty name.
TEST(VirtualNamesTest, ColumnAndParameterNames) {
  CDaAnalyzer* none = nullptr;
  CDaModel* noModel = nullptr;
  VirtualParameterManager v(&none, &noModel);
  VirtualNode plain(1, eChild, 3);
  VirtualNode withFunction(2, eChild, 3);
  // The function extends the template before the keys are filled in, so "Tx" becomes "Tx %d" and
  // then "Tx 3".
  withFunction.m_ColumnNameFunction = [](const std::deque<int>&, CString& n) { n += " %d"; };
  withFunction.m_ParamNameFunction = [](int key, CString& n) { n += key > 5 ? "_hi" : "_lo"; };
  NodeHeader header;
  BNode* p = header.AppendNode(&plain, false);
  BNode* f = header.AppendNode(&withFunction, false);
  struct Case {
    BNode* node;
    const char* name;
    std::deque<int> keys;
    const char* expected;
  };
  const Case cases[] = {
      {p, "RSRP SCell Idx%d", {7, 2}, "RSRP SCell Idx2"},
      {p, "SCell Idx%d RSRP", {7, 2}, "SCell Idx7 RSRP"},
      {p, "RSRP (%)", {5}, "RSRP (%)"},
      {p, "RSRP [%] %d", {5}, "RSRP [%] 5"},
      {p, "BLER SCell [%d] (%)", {1, 4}, "BLER SCell [4] (%)"},
      {p, "%s %n %x", {1}, "%s %n %x"},
      {p, "A %d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
      {f, "Tx", {3}, "Tx 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString name = c.name;
    v.SetColName(c.node, c.keys, name);
    EXPECT_EQ(name, c.expected);
  }
  v.ReplaceColName("RSRP", "RSRQ");
  CString replaced = "RSRP %d RSRP";
  v.SetColName(p, {4}, replaced);
  // Both places are replaced, and the key is filled in as before.
  EXPECT_EQ(replaced, "RSRQ 4 RSRQ");

  CString pname = "Cell %d";
  v.SetParamname(f, 9, pname);
  EXPECT_EQ(pname, "Cell 9_hi");
  EXPECT_EQ(v._GetAppendedString("P", {1, 2}), "P_1_2");
  // Appending does not format: the percent signs stay as they were.
  EXPECT_EQ(v._GetAppendedString("P%d%%", {1}), "P%d%%_1");
  // The third key has no mark left and is dropped; %f takes an int key like %d.
  EXPECT_EQ(v._GetFormattedStringLast("A%d B%f", {1, 2, 3}), "A1 B2");
  EXPECT_EQ(v._GetFormattedStringLast("A", {1}), "A");
  EXPECT_EQ(VirtualParameterManager::GetFormattedString("R%d", {}), "R%d");
  // The test frees the nodes itself.
  delete p;
  delete f;
}

// Direct statistics of a value stream, as the saved sub-values must be. The
// mean and deviation are taken in two passes in long double, apart from
// how the library accumulates.
struct Direct {
  double n = 0, sum = 0, sum2 = 0, min = 0, max = 0;
  std::vector<long double> values;
  void Add(double v) {
    // n is still 0 for the first value, so that value sets both limits; n must go up after these
    // tests.
    if (n == 0 || v < min) min = v;
    if (n == 0 || v > max) max = v;
    ++n, sum += v, sum2 += v * v;
    values.push_back(v);
  }
  // Needs at least one value, or it divides 0 by 0. ExpectSaved returns before it gets here when
  // there are none.
  long double Mean() const {
    long double s = 0;
    for (long double v : values) s += v;
    return s / values.size();
  }
  // Divides by n, not n - 1: for 1 and 3 the mean is 2, the squares add up to 2, and the deviation
  // is 1.
  double Deviation() const {
    const long double mean = Mean();
    long double m2 = 0;
    for (long double v : values) m2 += (v - mean) * (v - mean);
    return static_cast<double>(std::sqrt(m2 / values.size()));
  }
};

// The kinds 0 to 6 are count, minimum, maximum, average, deviation, sum and sum of squares.
void ExpectSaved(CDaRecordSet& rs, int column, const Direct& d, const char* what) {
  SCOPED_TRACE(what);
  double v[7];
  for (int k = 0; k < 7; ++k) {
    // A sub-value that was not saved keeps this preset and fails the comparison.
    v[k] = -1234.5;
    rs.GetSubValue(k, column, v[k], -1);
  }
  EXPECT_EQ(v[0], d.n);
  if (d.n == 0) {
    // Without values the minimum still holds its starting value, while the others hold the mark.
    EXPECT_EQ(v[1], 2147483647.0);
    for (int k = 2; k < 7; ++k) EXPECT_EQ(v[k], -9999.0) << k;
    return;
  }
  EXPECT_EQ(v[1], d.min);
  EXPECT_EQ(v[2], d.max);
  // Average and deviation are reached by another route than in the library, so the last few bits
  // may differ. The sums are compared exactly: squares of up to 200000 added 100000 times stay at
  // or below 4e15, under 2^53.
  EXPECT_DOUBLE_EQ(v[3], static_cast<double>(d.Mean()));
  EXPECT_DOUBLE_EQ(v[4], d.Deviation());
  EXPECT_EQ(v[5], d.sum);
  EXPECT_EQ(v[6], d.sum2);
}

TEST_F(ManagerTest, RandomRunMatchesDirectSums) {
  AddParam(1, "");
  AddParam(100, "RS_PLAIN");
  AddParam(40, "RS_V%d", "", 3, "V");
  auto pb = Builder(100);
  pb->AddColumn("I", 0, variableType{3}, statisticsType{6}, statisticsVarType{4}, 0);
  pb->AddColumn("D", 0, variableType{3}, statisticsType{6}, statisticsVarType{6}, 2);
  m_.AddRecordset(pb);
  Nodes(1, [](VirtualnodeSetBuilder& b) { b.AddSibling(40, eChildList, -1); });
  auto vb = Builder(40);
  vb->AddColumn("V", 40, variableType{3}, statisticsType{6}, statisticsVarType{4}, 0);
  m_.AddVirtualRecordset(vb);

  std::mt19937 rng(56);
  std::uniform_int_distribution<int> ints(-200000, 200000);
  // Quarters are exact in binary, so the sums of these doubles and of their squares carry no
  // rounding error.
  std::uniform_int_distribution<int> quarters(-4000, 4000);
  Direct plainI, plainD, perKey[4];
  ::unsetenv("TOVAN_HOST_JOURNAL");
  m_.SetSeciton(1);
  // The journal is switched off for these rounds and comes back on after the save, in time for the
  // AddParam lines.
  for (int i = 0; i < 100000; ++i) {
    // Every 97th value is the invalid mark, which must change no statistic.
    const int a = (i % 97 == 0) ? -9999 : ints(rng);
    const double d = quarters(rng) / 4.0;
    ASSERT_TRUE(m_.SetRecordset(100, &head_, 3));
    m_.AddRecord(a);
    m_.AddRecord(d);
    m_.ReleaseRecordset();
    if (a != -9999) plainI.Add(a);
    // d lies between -1000 and 1000, so it cannot be the mark.
    plainD.Add(d);
    // Key 3 only ever sees the invalid mark.
    const int key = i % 4;
    const int v = key == 3 ? -9999 : ints(rng);
    VirtualRecord({{40, key}}, 40, v);
    if (v != -9999) perKey[key].Add(v);  // a drawn -9999 is the mark too
  }
  m_.ReleaseSection();
  m_.SaveResultsetAll();
  ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);

  const CString folder = model_.GetModelPath(nullptr);
  CDaRecordSet plain;
  ASSERT_TRUE(plain.Open(folder, "RS_PLAIN", 1));
  ExpectSaved(plain, 3, plainI, "int");
  ExpectSaved(plain, 4, plainD, "double");
  // Key 3 has a record set although it saw no valid value; it is checked through the branch for an
  // empty column.
  for (int key = 0; key < 4; ++key) {
    CDaRecordSet rs;
    ASSERT_TRUE(rs.Open(folder, ("RS_V" + std::to_string(key)).c_str(), 1));
    ExpectSaved(rs, 3, perKey[key], std::to_string(key).c_str());
  }
  Lines();
  m_.InsertVirtualParameterAll();
  EXPECT_EQ(Lines("AddParam").size(), 3u);  // key 3 saw no value
}

}  // namespace
}  // namespace maintree_manager
