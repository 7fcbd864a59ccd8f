/*
 * Mirrors a ReportTypePane in a tree widget. The constructor makes one row per model item and
 * keeps it in items_ at the same index, so that index identifies the item in both directions. A
 * press on a row goes to the pane's OnTreeClick, and Refresh then copies the resulting ticks and
 * selection back into the rows.
 */
#include "report_type_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace desktop {

namespace {

// Image 0 a report type (a sheet), image 1 a group (a folder).
QIcon MakeIcon(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  if (image == 1) {
    p.setBrush(QColor(230, 190, 80));
    // A one-pixel pen makes drawRect paint one pixel more than the given size: this body covers x
    // 1 to 14 and y 4 to 13, within the 16-pixel square.
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
  } else {
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 9, 13);
    p.drawLine(5, 5, 10, 5);
    p.drawLine(5, 8, 10, 8);
    p.drawLine(5, 11, 10, 11);
  }
  return QIcon(pixmap);
}

}  // namespace

ReportTypeView::ReportTypeView(ReportTypePane& pane, QWidget* parent)
    : QTreeWidget(parent), pane_(pane) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(16, 16));
  setRootIsDecorated(true);
  const QIcon icons[2] = {MakeIcon(0), MakeIcon(1)};
  const auto& states = pane_.Items();
  items_.assign(states.size(), nullptr);
  for (size_t i = 0; i < states.size(); ++i) {
    const TreeItemState& s = states[i];
    // A parent must come before its children in the model's list, since its row is looked up here
    // and would still be null otherwise.
    QTreeWidgetItem* item = s.parent ? new QTreeWidgetItem(items_[static_cast<size_t>(*s.parent)])
                                     : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(s.text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setIcon(0, icons[s.image == 1 ? 1 : 0]);
    if (s.bold) {
      QFont font = item->font(0);
      font.setBold(true);
      item->setFont(0, font);
    }
    items_[i] = item;
  }
  // Expanded in a second pass, once each row has its children.
  for (size_t i = 0; i < states.size(); ++i) items_[i]->setExpanded(states[i].expanded);
  Refresh();
}

QTreeWidgetItem* ReportTypeView::ItemOf(TreeItem item) const {
  if (item < 0 || static_cast<size_t>(item) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(item)];
}

void ReportTypeView::Refresh() {
  const auto& states = pane_.Items();
  // Bounded by both lists, so a model that has grown since construction does not run past the
  // rows.
  for (size_t i = 0; i < states.size() && i < items_.size(); ++i) {
    items_[i]->setCheckState(0, states[i].checked ? Qt::Checked : Qt::Unchecked);
  }
  if (auto selected = pane_.Selected()) {
    if (QTreeWidgetItem* item = ItemOf(*selected)) setCurrentItem(item);
  }
}

// Asks the style where it puts the check box. The features, icon size, text and font have to match
// the drawn row, or presses would be tested against the wrong place.
QRect ReportTypeView::CheckBoxRect(QTreeWidgetItem* item) const {
  QStyleOptionViewItem option;
  option.initFrom(viewport());
  option.rect = visualItemRect(item);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                    QStyleOptionViewItem::HasDecoration;
  option.decorationSize = iconSize();
  option.text = item->text(0);
  option.font = item->font(0);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void ReportTypeView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* hit = itemAt(event->pos());
  // A row's rectangle starts after its indentation, so a press left of it belongs to the branch
  // area.
  if (hit == nullptr || event->pos().x() < visualItemRect(hit).left()) {
    // The expand buttons and the empty area stay the tree's own.
    QTreeWidget::mousePressEvent(event);
    return;
  }
  std::optional<TreeItem> item;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == hit) item = static_cast<TreeItem>(i);
  }
  // Anything in the row outside the check box, its icon included, counts as text.
  const TreeHit where =
      CheckBoxRect(hit).contains(event->pos()) ? TreeHit::kCheckBox : TreeHit::kText;
  pane_.OnTreeClick(item, where);
  // The base handler is not called for such a press, so this is what updates the ticks and the
  // current row.
  Refresh();
  event->accept();
}

void ReportTypeView::mouseReleaseEvent(QMouseEvent* event) {
  // The tree would toggle the check box again on release.
  event->accept();
}

void ReportTypeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only single clicks tick; a double click would toggle behind the model.
  event->accept();
}

}  // namespace desktop
