/*
 * Keeps a tree of named elements and a flat list of item states that mirrors it, where an item's
 * handle is its index in the list. Create builds the elements and then fills the list; after that,
 * a click on a check box carries the tick down to the descendants, up through the ancestors and
 * finally into the item states. The names and the map from handle to element are process-wide, so
 * they must be cleared before a second tree is built.
 */
#include "report_type_tree.h"

namespace desktop {

ReportTypeTables& AppReportTypeTables() {
  static ReportTypeTables tables;
  return tables;
}

// A name is refused under a different parent too. The parent owns the child, while the child's
// link back is a plain pointer.
bool TreeElement::AddChild(const std::shared_ptr<TreeElement>& child) {
  auto& names = AppReportTypeTables().nameSet;
  if (!child || names.count(child->name_) != 0) return false;
  children_.push_back(child);
  child->parent_ = this;
  names.insert(child->name_);
  return true;
}

void TreeElement::SetTreeItem(TreeItem item) {
  item_ = item;
  AppReportTypeTables().itemMap.emplace(item, this);
}

ReportTypePane::ReportTypePane(std::shared_ptr<TreeElement> root) : root_(std::move(root)) {}

void ReportTypePane::Create() {
  root_->SetRoot(true);
  if (root_->Name().empty()) root_->SetName("Report");
  BuildReportTypes();
  FillTree(*root_, std::nullopt);
}

void ReportTypePane::BuildReportTypes() {
  auto group = std::make_shared<TreeElement>(kSpecificReportGroup);
  for (const std::string& name : ReportTypeNames()) {
    auto leaf = std::make_shared<TreeElement>(name);
    group->AddChild(leaf);
  }
  // The group is kept alive even when refused, as the elements live for the
  // whole program.
  built_.push_back(group);
  if (!group->Children().empty()) root_->AddChild(group);
}

// The root gets no item, so its children become top items. Handles follow the order of the walk:
// with a root that had no children before, the group is 0 and its four report types are 1 to 4.
void ReportTypePane::FillTree(TreeElement& element, std::optional<TreeItem> parent) {
  std::optional<TreeItem> item;
  if (!element.IsRoot()) {
    const TreeItem id = static_cast<TreeItem>(items_.size());
    TreeItemState state;
    state.text = element.Name();
    state.parent = parent;
    items_.push_back(state);
    if (parent) {
      items_[static_cast<size_t>(*parent)].children.push_back(id);
    } else {
      topItems_.push_back(id);
    }
    element.SetTreeItem(id);
    item = id;
  }
  for (const auto& child : element.Children()) FillTree(*child, item);
  if (item) {
    // Looked up by index only now, since the calls for the children add to items_ and could move
    // its storage.
    TreeItemState& state = items_[static_cast<size_t>(*item)];
    if (!element.Children().empty()) {
      state.bold = true;
      state.expanded = true;
      state.image = 1;
    } else {
      state.image = 0;
    }
  }
}

std::optional<TreeItem> ReportTypePane::FindItem(const std::string& text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].text == text) return static_cast<TreeItem>(i);
  }
  return std::nullopt;
}

TreeElement* ReportTypePane::ElementOf(TreeItem item) const {
  const auto& map = AppReportTypeTables().itemMap;
  auto it = map.find(item);
  return it == map.end() ? nullptr : it->second;
}

void ReportTypePane::OnTreeClick(std::optional<TreeItem> item, TreeHit hit) {
  if (!item || hit == TreeHit::kNothing || *item < 0 ||
      static_cast<size_t>(*item) >= items_.size()) {
    return;
  }
  selectedItem_ = item;
  TreeElement* element = ElementOf(*item);
  if (element == nullptr) return;
  if (hit == TreeHit::kCheckBox) {
    element->SetTicked(!element->Ticked());
    PropagateDown(*element);
    PropagateUp(element->Parent());
    SyncCheckBoxes(*root_, element);
    // SyncCheckBoxes left the clicked item out, so its box is flipped here, once.
    TreeItemState& own = items_[static_cast<size_t>(*item)];
    own.checked = !own.checked;
  }
  if (afterClick_) afterClick_();
}

// An element with children is passed over, so ticking a group selects its report types and not the
// group's name.
void ReportTypePane::LeafUpdate(TreeElement& element) {
  if (!element.Children().empty()) return;
  if (element.Ticked()) {
    selected_.insert(element.Name());
  } else {
    selected_.erase(element.Name());
  }
}

void ReportTypePane::PropagateDown(TreeElement& element) {
  LeafUpdate(element);
  for (const auto& child : element.Children()) {
    child->SetTicked(element.Ticked());
    PropagateDown(*child);
  }
}

// An ancestor is ticked exactly when all its children are: with three of four report types ticked
// the group stays clear, and the fourth ticks it.
void ReportTypePane::PropagateUp(TreeElement* element) {
  for (TreeElement* e = element; e != nullptr; e = e->Parent()) {
    LeafUpdate(*e);
    bool all = true;
    for (const auto& child : e->Children()) all = all && child->Ticked();
    e->SetTicked(all);
    if (e->IsRoot()) break;
  }
}

void ReportTypePane::SyncCheckBoxes(TreeElement& element, const TreeElement* clicked) {
  for (const auto& child : element.Children()) SyncCheckBoxes(*child, clicked);
  if (&element == clicked) return;
  if (auto item = element.Item()) {
    if (static_cast<size_t>(*item) < items_.size()) {
      items_[static_cast<size_t>(*item)].checked = element.Ticked();
    }
  }
}

}  // namespace desktop
