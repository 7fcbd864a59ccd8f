#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <utility>

#include "options.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace desktop {

// The "Options" dialog: a two-column property grid over the model's groups
// and items, a description area, and "확인" / "취소".
class OptionsView : public QDialog {
 public:
  explicit OptionsView(GeneralOptionDlg& dialog, QWidget* parent = nullptr);

  // The editor of an item (a combo box, or a line edit for texts and
  // folders); null when there is none.
  QWidget* Editor(const std::string& group, const std::string& item) const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* Description() const { return description_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Edited(QTreeWidgetItem* row, const std::string& group, const std::string& item,
              const QString& value);

  GeneralOptionDlg& dialog_;
  QTreeWidget* grid_;
  QLabel* description_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::map<std::pair<std::string, std::string>, QWidget*> editors_;
};

}  // namespace desktop
