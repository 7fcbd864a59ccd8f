#pragma once

#include <QDialog>
#include <atomic>
#include <string>
#include <vector>

#include "auto_dialog.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace autorun {

// The thin Qt view of the automatic batch dialog: shows the model and hands
// it the user's actions, the timers and the dialog's messages.
class AutoView : public QDialog {
 public:
  AutoView(CVelkReport_GarvelonDlg& dialog, const std::atomic<bool>* stop = nullptr);
  ~AutoView() override;

  // Starts the run and the timers.
  void Start();
  // Shows the model's state now.
  void Refresh();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Place();

  CVelkReport_GarvelonDlg& dialog_;
  const std::atomic<bool>* stop_;
  QTableWidget* list_;
  QPushButton* button_;
  QLabel* label_;
  QTimer* pump_;
  std::vector<QTimer*> timers_;
};

// Shows the dialog until it has ended; false, with why in `why`, when no
// window can be opened (the dialog is then left as it was).
bool RunView(CVelkReport_GarvelonDlg& dialog, int argc, char** argv, const std::atomic<bool>* stop,
             std::string* why);

}  // namespace autorun
