// Record-set and parameter names made from templates and keys: the
// templates are never printf formats.

#include <deque>
#include <memory>
#include <string>

#include "fixture.h"
#include "maintree/format.h"
#include "maintree/wrapper.h"

namespace maintree_manager {
namespace {

using maintree_test::HostFixture;

// Checks how integer keys become record-set names. The first test calls the formatter directly,
// with fields it fills and marks it has to leave alone. The fixture then registers a template as a
// parameter's name, builds a wrapper for that parameter and creates the record set with keys, so
// the formatting shows in Name() and in the host journal. The last tests take a wrapper built
// without handles and one that carries a second, raw code.
TEST(FormatWithKeysTest, OnlyIntegerFieldsTakeKeys) {
  struct Case {
    const char* format;
    std::deque<int> keys;
    const char* expected;
  };
  // Keys are used from the left. A field with no key left stays as written, and a surplus key is
  // dropped. "%f" takes a key too but prints it as an integer, while a length mark, a precision or
  // a huge width leaves the text untouched.
  const Case cases[] = {
      {"RS_%d_%d", {1, 2}, "RS_1_2"},
      {"RS_%d_%d", {1}, "RS_1_%d"},
      {"RS_%03d|%-4d|%+d", {7, 8, 9}, "RS_007|8   |+9"},
      {"RS_%f", {4}, "RS_4"},
      {"%s%n%x%p", {1, 2, 3}, "%s%n%x%p"},
      {"%", {1}, "%"},
      {"100%% %d", {5}, "100% 5"},
      {"%%d", {5}, "%d"},
      {"A%99999d", {5}, "A%99999d"},
      {"%ld %5.2d", {5}, "%ld %5.2d"},
      {"", {1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatWithKeys(c.format, c.keys).str(), c.expected);
  }
  // The two are "%d" and "%3f". "%%" is consumed as an escape, so the "d" after it is plain text,
  // and "%s" takes no key.
  EXPECT_EQ(CountKeyFields("a%d%%d%3f%s"), 2u);
}

class WrapperNameTest : public HostFixture {
 protected:
  std::unique_ptr<RecordsetWrapper> Make(const char* rsName, bool withHandles = true) {
    AddParam(300, rsName);
    RecordsetBuilder b(300, true);
    // The handles have to be in the builder: the wrapper gets them below in either case, yet
    // without these it has no record set.
    if (withHandles) b.SetAnalyzer(&pAnalyzer_)->SetModel(&pModel_);
    b.SetRound(100, 0.005);
    b.AddColumn("RSRP", 0, variableType{3}, statisticsType{0}, statisticsVarType{0}, 2);
    b.AddColumn("PCI", 0, variableType{2}, statisticsType{0}, statisticsVarType{0}, 0);
    auto w = std::make_unique<RecordsetWrapper>(b);
    w->SetAnalyzerAndModel(&pAnalyzer_, &pModel_, &work_);
    return w;
  }
};

TEST_F(WrapperNameTest, CreationFormatsTheNameAndDescribesColumns) {
  auto w = Make("RS_%d_%d");
  // Reading the journal empties it, so the list below starts at CreateRecordset.
  Lines();
  EXPECT_TRUE(w->CreateRecordset({1, 2}));
  EXPECT_EQ(w->Name(), "RS_1_2");
  EXPECT_THAT(Lines(),
              ::testing::ElementsAre(
                  "CDaRecordSet::IsOpen()", "CDaRecordSet::AppendField(\"TIME_STAMP\", 5, 0, 2)",
                  "CDaRecordSet::AppendField(\"LON\", 3, 4, 6)",
                  "CDaRecordSet::AppendField(\"LAT\", 3, 4, 6)",
                  "CDaRecordSet::AppendField(\"RSRP\", 3, 4, 2)",
                  "CDaRecordSet::AppendField(\"PCI\", 2, 0, 2)",
                  "CDaRecordSet::SetRound(100, 0.0050000000000000001)",
                  "CDaRecordSet::Open(\"/models/CreationFormatsTheNameAndDescribesColumns\", "
                  "\"RS_1_2\", 2)",
                  "CDaRecordSet::SetFileMergeCount(2)", "CDaRecordSet::SetSubTotal(1)",
                  "CDaRecordSet::SetVersion(0)", "CDaRecordSet::IsOpen()"));
  EXPECT_EQ(work_.GetRoundFactor(), 100);
  // Open already: neither created nor opened again, but readable.
  EXPECT_FALSE(w->CreateRecordset({1, 2}));
  EXPECT_FALSE(w->OpenRecordset({1, 2}));
  EXPECT_TRUE(w->OpenReadableRecordset());
  EXPECT_TRUE(w->CloseRecordset());
  EXPECT_TRUE(w->OpenRecordset({1, 2}));
}

TEST_F(WrapperNameTest, NameTemplates) {
  struct Case {
    const char* rsName;
    std::deque<int> keys;
    const char* name;  // empty: creation fails
  };
  // Too many keys make creation fail, even though the template has just two fields; no keys at all
  // is accepted.
  const std::deque<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A slash or backslash in the template also fails creation, and Name() then stays empty.
  const Case cases[] = {
      {"RS_%d_%d", {}, "RS_%d_%d"},
      {"RS_%d_%d", nine, ""},
      {"RS_%f", {4}, "RS_4"},
      // More "%s" marks than keys: the head up to the first is formatted
      // (it has no field), the rest is appended as it stands.
      {"RS_%s_%s_%d", {5}, "RS_%s_%s_%d"},
      {"RS_%d_%s_%s", {5}, "RS_5_%s_%s"},
      {"%s%n%x", {1}, "%s%n%x"},
      {"%", {1}, "%"},
      {"../x%d", {1}, ""},
      {"a/b%d", {1}, ""},
      {"a\\b%d", {1}, ""},
      {"", {1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rsName);
    auto w = Make(c.rsName);
    EXPECT_EQ(w->CreateRecordset(c.keys), c.name[0] != '\0');
    EXPECT_EQ(w->Name(), c.name);
  }
}

TEST_F(WrapperNameTest, WithoutHandlesThereIsNoRecordSet) {
  auto w = Make("RS", false);
  EXPECT_EQ(w->GetRealRecordset(), nullptr);
  EXPECT_FALSE(w->CreateRecordset({}));
  EXPECT_FALSE(w->OpenReadableRecordset());
  // The column numbers come from the builder, not from a host record set: three leading columns,
  // then the two added ones.
  EXPECT_EQ(w->StartingColumnNumber(), 3);
  EXPECT_EQ(w->PresentColumnumber(), 5);
}

TEST(WrapperCodesTest, RawWrapperReportsTheRawCode) {
  RecordsetBuilder b(10, false);
  RecordsetWrapper plain(b);
  EXPECT_EQ(plain.GetParamcode(), 10u);
  b.SetRawRecordset(99);
  RecordsetWrapper raw(b);
  EXPECT_TRUE(raw.GetRawRecordset());
  // The raw code replaces the builder's code in GetParamcode(), while ParamCode() still gives the
  // 10.
  EXPECT_EQ(raw.GetParamcode(), 99u);
  EXPECT_EQ(raw.ParamCode(), 10u);
}

}  // namespace
}  // namespace maintree_manager
