#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "dialog_channel.h"

namespace desktop {

class CVelkReport_GarvelonDlg;

// The desktop application's reference to its batch dialog: set while the
// dialog exists, so that the main frame forwards the worker's messages only
// to a live dialog.
std::atomic<CVelkReport_GarvelonDlg*>& AppBatchDialog();

// The desktop's batch dialog without its window: the list of log files, the
// run through the desktop runner and the button and label texts. Driven on
// the thread that built it (a view or a test pumps its dispatcher).
class CVelkReport_GarvelonDlg : public BatchDialog {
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

  // Set by File New: true when the "Merge" parsing option is 1.
  bool batch = false;

  // Fills the list and starts the run; false when the message channel
  // cannot be opened (no worker is started then).
  bool OnInitDialog();
  void FillLogFileRows();
  void OnConsoleToControl(int64_t wParam, int64_t lParam);
  void OnAllProcessed();
  void OnProgressDots();
  // The button (Abort, later Close): the run ends and so does the dialog.
  void OnAbort();
  // Escape acts as the button.
  void OnEscape();
  bool Ended() const { return ended_; }

  std::string Caption() const { return "Tovan"; }
  std::string ButtonText() const;
  std::string LabelText() const;
  std::vector<std::string> Columns() const { return {"Log Files", "Progress"}; }
  std::vector<int> ColumnWidths() const { return {280, 100}; }
  std::vector<std::vector<std::string>> Rows() const { return rows_.Snapshot(); }
  bool AllProcessed() const { return allProcessed_; }

  CBatchRunner& Runner() { return *runner_; }
  platform::Dispatcher& Dispatcher() { return channel_.Dispatcher(); }
  // Runs on the dialog's thread after every change a view shows.
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  // BatchDialog.
  int GetItemCount() override;
  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  void EnsureVisible(int row) override;
  void SendToDialog(uint32_t message, int64_t wParam, int64_t lParam) override;
  bool OnDialogThread() override;
  void PumpUntil(const std::function<bool()>& done) override;
  std::string ControlSocketPath() override;

 private:
  void Changed();

  const std::string programFolder_;
  DialogChannel channel_;
  ListRows rows_;
  std::unique_ptr<CBatchRunner> runner_;
  uint32_t consoleToControl_ = 0;
  mutable std::mutex mu_;  // texts a view may read while the watch thread runs
  std::string buttonText_ = "Abort";
  std::string labelText_ = "Processing...";
  std::atomic<bool> allProcessed_{false};
  bool ended_ = false;
  std::function<void()> changed_;
};

}  // namespace desktop
