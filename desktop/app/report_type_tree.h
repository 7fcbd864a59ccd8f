#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace desktop {

// Handle of an item of the report-type tree control.
using TreeItem = int;

class TreeElement;

// The process-wide name set and item map of the report-type tree. They are
// kept by the application for the whole run; every AddChild consults the
// same name set, so a report type can appear once only.
struct ReportTypeTables {
  std::set<std::string> nameSet;
  std::map<TreeItem, TreeElement*> itemMap;
  void Clear() {
    nameSet.clear();
    itemMap.clear();
  }
};
ReportTypeTables& AppReportTypeTables();

class TreeElement {
 public:
  explicit TreeElement(std::string name) : name_(std::move(name)) {}
  virtual ~TreeElement() = default;
  TreeElement(const TreeElement&) = delete;
  TreeElement& operator=(const TreeElement&) = delete;

  // Refused (false, nothing changes) when the name is already in the
  // process-wide name set.
  bool AddChild(const std::shared_ptr<TreeElement>& child);
  void SetTreeItem(TreeItem item);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TreeElement* Parent() const { return parent_; }
  const std::vector<std::shared_ptr<TreeElement>>& Children() const { return children_; }
  bool IsRoot() const { return root_; }
  void SetRoot(bool root) { root_ = root; }
  std::optional<TreeItem> Item() const { return item_; }
  bool Ticked() const { return ticked_; }
  void SetTicked(bool ticked) { ticked_ = ticked; }

 private:
  std::string name_;
  TreeElement* parent_ = nullptr;
  std::vector<std::shared_ptr<TreeElement>> children_;
  bool root_ = false;
  std::optional<TreeItem> item_;
  bool ticked_ = false;
};

// The report types, in the order the tree shows them.
inline constexpr const char* kSpecificReportGroup = "Specific Report";
inline const std::vector<std::string>& ReportTypeNames() {
  static const std::vector<std::string> names = {"LTE RAN LAB Regression Test",
                                                 "Attach Success Report", "VoLTE Success Report",
                                                 "Pass Decision r4 Quastel"};
  return names;
}

// One item of the tree control as the model keeps it; the view mirrors it.
struct TreeItemState {
  std::string text;
  std::optional<TreeItem> parent;
  std::vector<TreeItem> children;
  bool checked = false;
  bool bold = false;
  bool expanded = false;
  int image = 0;  // 0 report type, 1 group
};

// Where a click hit an item.
enum class TreeHit { kNothing, kCheckBox, kText };

// The "Report Type" pane: its element tree, the mirrored tree control and the
// ticked report types.
class ReportTypePane {
 public:
  explicit ReportTypePane(std::shared_ptr<TreeElement> root);

  // Marks the root, builds the report types and fills the tree control.
  void Create();
  void BuildReportTypes();
  void FillTree(TreeElement& element, std::optional<TreeItem> parent);

  // A click on an item; the check box of the clicked item is toggled as the
  // tree control itself would do it.
  void OnTreeClick(std::optional<TreeItem> item, TreeHit hit);

  void PropagateDown(TreeElement& element);
  void PropagateUp(TreeElement* element);
  void SyncCheckBoxes(TreeElement& element, const TreeElement* clicked);

  // Run after every click (the option pane resets its grid here).
  void SetAfterClick(std::function<void()> hook) { afterClick_ = std::move(hook); }

  const std::set<std::string>& SelectedReportTypes() const { return selected_; }
  TreeElement& Root() { return *root_; }
  const std::vector<TreeItemState>& Items() const { return items_; }
  const std::vector<TreeItem>& TopItems() const { return topItems_; }
  std::optional<TreeItem> Selected() const { return selectedItem_; }
  std::optional<TreeItem> FindItem(const std::string& text) const;
  TreeElement* ElementOf(TreeItem item) const;

 private:
  void LeafUpdate(TreeElement& element);

  std::set<std::string> selected_;
  std::shared_ptr<TreeElement> root_;
  std::vector<TreeItemState> items_;
  std::vector<TreeItem> topItems_;
  std::optional<TreeItem> selectedItem_;
  std::function<void()> afterClick_;
  std::vector<std::shared_ptr<TreeElement>> built_;
};

}  // namespace desktop
