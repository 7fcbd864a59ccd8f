#pragma once

#include <QDialog>

#include "batch_dialog.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace desktop {

// The desktop batch dialog's window: the list, the Abort/Close button and the
// progress label, laid out from the dialog's units. It pumps the dialog's
// messages on its own thread.
class BatchView : public QDialog {
 public:
  explicit BatchView(CVelkReport_GarvelonDlg& dialog, QWidget* parent = nullptr);
  ~BatchView() override;

  // Starts the run.
  void Start();
  void Refresh();

  QTableWidget* List() const { return list_; }
  QPushButton* Button() const { return button_; }
  QLabel* Label() const { return label_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  CVelkReport_GarvelonDlg& dialog_;
  QTableWidget* list_;
  QPushButton* button_;
  QLabel* label_;
  QTimer* pump_;
};

}  // namespace desktop
