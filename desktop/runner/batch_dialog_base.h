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

// What the desktop's and the automatic runner's batch dialogs share: the
// message channel and its dispatcher, the list of log files, the runner, the
// button and label texts with the dots and the all-processed state, and the
// dialog side of the runner's interface. Driven on the thread that built it
// (a view or a test pumps its dispatcher).
class BatchDialogBase : public BatchDialog {
 public:
  BatchDialogBase(RunnerKind kind, std::string programFolder);
  ~BatchDialogBase() override;
  BatchDialogBase(const BatchDialogBase&) = delete;
  BatchDialogBase& operator=(const BatchDialogBase&) = delete;

  // Set by the application before the dialog is shown.
  bool batch = false;

  void OnConsoleToControl(int64_t wParam, int64_t lParam);
  // The runner's message after the last row.
  virtual void OnAllProcessed();
  // The runner's message each cycle: "Processing..." loses its three dots,
  // then gains one a message until it has three again.
  void OnProgressDots();
  // The runner's message when it stopped the run before its end.
  virtual void OnRunStopped();

  bool Ended() const { return ended_; }
  std::string Caption() const;
  std::string ButtonText() const;
  std::string LabelText() const;
  std::vector<std::string> Columns() const;
  std::vector<std::vector<std::string>> Rows() const { return rows_.Snapshot(); }
  bool AllProcessed() const { return allProcessed_; }
  // The run did not go to its end: it could not start (the message channel
  // could not be opened), or it stopped because a list file could not be
  // written (StopReason says why). Nothing more is processed.
  bool RunFailed() const { return runFailed_; }
  std::string StopReason() const { return runner_->StopReason(); }
  // Why the message channel could not be opened; empty while it is open.
  std::string ChannelError() const;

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
  // The socket of this dialog's own window while its channel is open, else
  // empty; safe on any thread.
  std::string WindowPath() const;

 protected:
  // Opens the message channel and makes this dialog the runner's; false when
  // the channel cannot be opened (ChannelError says why).
  bool OpenChannel();
  // Adds the entries of the log-file list at `listPath` whose extension is
  // one of the four log kinds, in list order; an unreadable list adds none
  // and gives false, with the reason in `error`.
  bool FillRowsFromList(const std::string& listPath, std::string* error = nullptr);
  void InsertRow(std::vector<std::string> columns) { rows_.InsertRow(std::move(columns)); }
  // The runner takes the row count and the batch flag when there are rows.
  void BindRows();
  // Starts the run, or shows "All Processed" at once when there is nothing
  // to run. Without the channel the run could not follow its worker: none is
  // started, and the dialog shows that the run did not start.
  void StartOrFinish(bool channelOpen);
  void ShowAllProcessed();
  // Marks the dialog ended (once) and tells the view.
  void EndDialog();
  // Ends the run and closes the channel before the dialog goes; derived
  // dialogs call it first in their destructors (idempotent).
  void Shutdown();
  void Changed();

  void SetCaption(std::string caption);
  void SetButtonText(std::string text);
  void SetColumns(std::vector<std::string> columns);
  const std::string& ProgramFolder() const { return programFolder_; }

 private:
  const std::string programFolder_;
  DialogChannel channel_;
  ListRows rows_;
  std::unique_ptr<CBatchRunner> runner_;
  uint32_t consoleToControl_ = 0;
  mutable std::mutex mu_;  // texts a view may read while the watch thread runs
  std::string caption_ = "Tovan";
  std::string buttonText_ = "Abort";
  std::string labelText_ = "Processing...";
  std::vector<std::string> columns_{"Log Files", "Progress"};
  std::string windowPath_;
  std::string channelError_;
  std::atomic<bool> allProcessed_{false};
  std::atomic<bool> runFailed_{false};
  bool ended_ = false;
  bool shutDown_ = false;
  std::function<void()> changed_;
};

}  // namespace desktop
