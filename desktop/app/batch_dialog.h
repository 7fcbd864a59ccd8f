#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "batch_dialog_base.h"

namespace desktop {

class CVelkReport_GarvelonDlg;

// The desktop application's reference to its batch dialog: set while the
// dialog exists, so that the main frame forwards the worker's messages only
// to a live dialog.
std::atomic<CVelkReport_GarvelonDlg*>& AppBatchDialog();
// Held by whoever uses the dialog through that reference from another
// thread, and by the dialog while it clears the reference.
std::mutex& AppBatchDialogLock();

// The desktop's batch dialog without its window: the list of log files, the
// run through the desktop runner and the button and label texts.
class CVelkReport_GarvelonDlg : public BatchDialogBase {
 public:
  static constexpr int kClosePauseMs = 2000;
  // The resource's layout in dialog units: list, button, label.
  struct DialogUnits {
    int left, top, width, height;
  };
  static constexpr DialogUnits kDialogSize{0, 0, 243, 164};
  static constexpr DialogUnits kList{7, 7, 228, 133};
  static constexpr DialogUnits kButton{93, 142, 51, 14};
  static constexpr DialogUnits kLabel{8, 144, 81, 13};

  explicit CVelkReport_GarvelonDlg(std::string programFolder = GetModuleFolder());
  ~CVelkReport_GarvelonDlg() override;

  // Fills the list and starts the run; false when the message channel
  // cannot be opened (no worker is started then).
  bool OnInitDialog();
  void FillLogFileRows();
  // Shows "All Processed", then holds the dialog's thread for 2 s.
  void OnAllProcessed() override;
  // The button (Abort, later Close): the run ends and so does the dialog.
  void OnAbort();
  // Escape acts as the button.
  void OnEscape();

  // The window to which the worker posts its messages: the main frame's,
  // which forwards them here. Empty (the default): this dialog's own.
  void SetControlWindow(std::string path) { controlWindow_ = std::move(path); }
  std::string ControlSocketPath() override;

  std::vector<int> ColumnWidths() const { return {280, 100}; }

 private:
  std::string controlWindow_;
};

}  // namespace desktop
