#pragma once

#include <QTreeWidget>
#include <vector>

#include "report_type_tree.h"

namespace desktop {

// The "Report Type" pane's tree: check boxes, groups bold and expanded, and
// two icons of our own. A press is handed to the model as a click on the
// check box or on the text; the check boxes then show the model's ticks.
class ReportTypeView : public QTreeWidget {
 public:
  explicit ReportTypeView(ReportTypePane& pane, QWidget* parent = nullptr);

  // Shows the model's check boxes and selection.
  void Refresh();
  QTreeWidgetItem* ItemOf(TreeItem item) const;
  // Where the check box of a row lies, in viewport coordinates.
  QRect CheckBoxRect(QTreeWidgetItem* item) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ReportTypePane& pane_;
  std::vector<QTreeWidgetItem*> items_;
};

}  // namespace desktop
