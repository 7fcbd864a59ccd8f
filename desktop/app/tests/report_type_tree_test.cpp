/*
 * Checks the tick rules of the report type tree: a group and its types stay in step with each
 * other, with the check boxes and with the set of ticked names. The fixture builds the pane over
 * an empty root element, and tests send it clicks by item and hit place, then compare the
 * elements, the items shown and the click hook's count. Element names are kept in tables shared by
 * the whole program, so the tables have to be emptied around each test.
 */
#include "report_type_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace desktop {
namespace {

// Joins the two sides of the tree for the tests: Checked reads the item as shown, Element the data
// behind it, and both start from the item's text. A text that is not found fails the test in Item.
class ReportTypeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name already in these shared tables is refused, so names left by an earlier test would
    // keep the pane from building its types.
    AppReportTypeTables().Clear();
    root_ = std::make_shared<TreeElement>("");
    pane_ = std::make_unique<ReportTypePane>(root_);
    pane_->SetAfterClick([this] { ++hooks_; });
    pane_->Create();
  }
  void TearDown() override { AppReportTypeTables().Clear(); }

  TreeItem Item(const std::string& text) const {
    auto item = pane_->FindItem(text);
    EXPECT_TRUE(item.has_value()) << text;
    return item.value_or(-1);
  }
  bool Checked(const std::string& text) const {
    return pane_->Items()[static_cast<size_t>(Item(text))].checked;
  }
  TreeElement* Element(const std::string& text) const { return pane_->ElementOf(Item(text)); }

  std::shared_ptr<TreeElement> root_;
  std::unique_ptr<ReportTypePane> pane_;
  int hooks_ = 0;
};

TEST_F(ReportTypeTreeTest, BuildsTheGroupWithItsFourTypes) {
  // The root was made with an empty name; building the pane is what names it.
  EXPECT_EQ(root_->Name(), "Report");
  EXPECT_TRUE(root_->IsRoot());
  ASSERT_EQ(pane_->TopItems().size(), 1u);
  const TreeItemState& group = pane_->Items()[static_cast<size_t>(pane_->TopItems()[0])];
  EXPECT_EQ(group.text, kSpecificReportGroup);
  EXPECT_TRUE(group.bold);
  EXPECT_TRUE(group.expanded);
  EXPECT_EQ(group.image, 1);
  ASSERT_EQ(group.children.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const TreeItemState& leaf = pane_->Items()[static_cast<size_t>(group.children[i])];
    EXPECT_EQ(leaf.text, ReportTypeNames()[i]);
    EXPECT_FALSE(leaf.bold);
    EXPECT_EQ(leaf.image, 0);
  }
  EXPECT_TRUE(pane_->SelectedReportTypes().empty());
}

// One run of clicks, each step checked against the ticks, the check boxes and
// the ticked set.
TEST_F(ReportTypeTreeTest, ClicksTable) {
  const std::vector<std::string>& all = ReportTypeNames();
  struct Step {
    const char* what;
    std::string item;
    TreeHit hit;
    bool groupTicked;
    std::set<std::string> selected;
  };
  const std::set<std::string> four(all.begin(), all.end());
  // The same types without the one that the second step unticks.
  std::set<std::string> three = four;
  three.erase("VoLTE Success Report");
  // The steps build on each other and cannot be reordered: a click on a check box flips the state
  // the step before left.
  const std::vector<Step> steps = {
      {"ticking the group ticks its four types", kSpecificReportGroup, TreeHit::kCheckBox, true,
       four},
      {"unticking one type unticks the group; the others stay", "VoLTE Success Report",
       TreeHit::kCheckBox, false, three},
      {"a click on the text only selects", "Attach Success Report", TreeHit::kText, false, three},
      {"ticking the last unticked type ticks the group again", "VoLTE Success Report",
       TreeHit::kCheckBox, true, four},
      {"unticking the group unticks all", kSpecificReportGroup, TreeHit::kCheckBox, false, {}},
  };
  int clicks = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    pane_->OnTreeClick(Item(step.item), step.hit);
    ++clicks;
    EXPECT_EQ(pane_->Selected(), Item(step.item));
    EXPECT_EQ(pane_->SelectedReportTypes(), step.selected);
    EXPECT_EQ(Element(kSpecificReportGroup)->Ticked(), step.groupTicked);
    EXPECT_EQ(Checked(kSpecificReportGroup), step.groupTicked);
    // The group is the root's one child, so the root's tick follows it.
    EXPECT_EQ(root_->Ticked(), step.groupTicked);
    for (const std::string& name : all) {
      const bool in = step.selected.count(name) != 0;
      EXPECT_EQ(Element(name)->Ticked(), in) << name;
      EXPECT_EQ(Checked(name), in) << name;
    }
    // The hook runs once a click, also for the click on a text that changes no tick.
    EXPECT_EQ(hooks_, clicks);
  }
}

TEST_F(ReportTypeTreeTest, ClickOnNothingChangesNothing) {
  pane_->OnTreeClick(std::nullopt, TreeHit::kCheckBox);
  // The pane holds five items, the group and its four types, so 999 is no item.
  pane_->OnTreeClick(999, TreeHit::kCheckBox);
  EXPECT_FALSE(pane_->Selected().has_value());
  EXPECT_EQ(hooks_, 0);
}

TEST_F(ReportTypeTreeTest, DuplicateNameIsRefusedAndGetsNoItem) {
  auto group = std::make_shared<TreeElement>("Other");
  EXPECT_TRUE(group->AddChild(std::make_shared<TreeElement>("Fresh")));
  auto duplicate = std::make_shared<TreeElement>("Attach Success Report");
  // The name was taken when the fixture built the pane. The group "Other" is not even in that
  // tree, so names have to be unique across groups and not just among brothers.
  EXPECT_FALSE(group->AddChild(duplicate));
  EXPECT_EQ(group->Children().size(), 1u);
  EXPECT_EQ(duplicate->Parent(), nullptr);
  // A second build makes a group whose types all exist: it stays out of the tree.
  pane_->BuildReportTypes();
  EXPECT_EQ(root_->Children().size(), 1u);
  // FillTree makes items for the children a group really has, so the refused element gets none
  // while "Fresh" does.
  pane_->FillTree(*group, std::nullopt);
  EXPECT_FALSE(duplicate->Item().has_value());
  EXPECT_TRUE(group->Children()[0]->Item().has_value());
}

}  // namespace
}  // namespace desktop
