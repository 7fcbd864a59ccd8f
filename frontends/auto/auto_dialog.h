#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch_dialog_base.h"

namespace autorun {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The automatic runner's batch dialog without its window: all its behaviour,
// driven by a view (or the windowless loop) on the dialog's thread, the one
// that built it.
class CVelkReport_GarvelonDlg : public desktop::BatchDialogBase {
 public:
  static constexpr int kAliveTimer = 102;
  static constexpr int kAliveMs = 4000;
  static constexpr int kCloseTimer = 255;
  static constexpr int kCloseMs = 1000;
  static constexpr int kMinTrackWidth = 370;
  static constexpr int kMinTrackHeight = 145;

  explicit CVelkReport_GarvelonDlg(std::string programFolder = desktop::GetModuleFolder());
  ~CVelkReport_GarvelonDlg() override;

  // Set by the application before the dialog is shown (and `batch`).
  std::string logListPath;
  bool refresh = false;
  int32_t closeOption = 1;
  uint64_t callingWindow = 0;

  // Prepares the list and starts the run; false when the run cannot be
  // done as asked (Problem says why): the message window cannot be made (no
  // worker is started), or the log-file list cannot be read or names no log
  // file (the dialog is then all processed at once).
  bool OnInitDialog();
  std::string Problem() const { return problem_; }
  // What went wrong without stopping the run (a summary list that cannot be
  // read in refresh mode).
  std::string Warning() const { return warning_; }
  void FillLogFileRows();
  void OnAbort();
  // Escape acts as the button: posted, so it runs after what is queued.
  void OnEscape();
  void OnTimer(int id);
  void OnSize(int cx, int cy);
  // Any other close (the window manager's): the run ends first.
  void OnClose();

  // The logical period of each running timer.
  std::vector<std::pair<int, int>> Timers() const;

  int CloseCountdown() const { return countdown_; }
  Rect ListRect() const;
  Rect ButtonRect() const;
  Rect LabelRect() const;
  std::string RefreshListPath() const { return refreshListPath_; }

 private:
  void EndDialog();
  std::string ReadWorkerCaption() const;

  mutable std::mutex mu_;  // the layout a view may read
  // The resource's layout in pixels of a 9-point dialog font.
  Rect list_{10, 11, 906, 216};
  Rect button_{426, 231, 75, 23};
  Rect label_{12, 234, 110, 21};
  int countdown_ = 10;
  std::string problem_;
  std::string warning_;
  std::string refreshListPath_;
  std::vector<std::pair<int, int>> timers_;
};

// The windowless run: pumps the dialog's messages and fires its timers on
// the scaled clock until the dialog has ended. Nobody could close a window
// that is not shown: the dialog ends as soon as the run has ended, unless
// the close option asks for the countdown, and at once when the run could
// not be done (a Problem).
// A set `stop` (a signal) closes the dialog as the window manager would.
void RunHeadless(CVelkReport_GarvelonDlg& dialog, const std::atomic<bool>* stop = nullptr);

// The result of each row and the totals, as the headless run prints them.
struct BatchSummary {
  std::vector<std::string> lines;  // "<row>: <result>", then the totals
  int succeeded = 0;
  int skipped = 0;
  int failed = 0;
  int notProcessed = 0;
  bool AllSucceeded() const { return skipped == 0 && failed == 0 && notProcessed == 0; }
};
BatchSummary Summarize(const std::vector<std::vector<std::string>>& rows);

}  // namespace autorun
