/*
 * Runs the batch dialog and publishes it through a process-wide pointer and mutex, so that another
 * thread can find it while it lives. Construction sets the pointer and destruction clears it
 * before calling Shutdown. In between, OnInitDialog opens the channel, fills the rows and only
 * then starts or finishes the run, according to whether the channel opened.
 */
#include "batch_dialog.h"

#include <chrono>

#include "platform/clock.h"

namespace desktop {

std::atomic<CVelkReport_GarvelonDlg*>& AppBatchDialog() {
  static std::atomic<CVelkReport_GarvelonDlg*> dialog{nullptr};
  return dialog;
}

std::mutex& AppBatchDialogLock() {
  static std::mutex lock;
  return lock;
}

CVelkReport_GarvelonDlg::CVelkReport_GarvelonDlg(std::string programFolder)
    : BatchDialogBase(RunnerKind::kDesktop, std::move(programFolder)) {
  std::lock_guard<std::mutex> lock(AppBatchDialogLock());
  AppBatchDialog() = this;
}

CVelkReport_GarvelonDlg::~CVelkReport_GarvelonDlg() {
  // Cleared first: nothing may be forwarded to a dialog that is going away.
  {
    std::lock_guard<std::mutex> lock(AppBatchDialogLock());
    CVelkReport_GarvelonDlg* self = this;
    // Clears the pointer only if it still names this dialog, so a later dialog that has registered
    // itself stays published.
    AppBatchDialog().compare_exchange_strong(self, nullptr);
  }
  Shutdown();
}

bool CVelkReport_GarvelonDlg::OnInitDialog() {
  const bool channelOpen = OpenChannel();
  FillLogFileRows();
  StartOrFinish(channelOpen);
  return channelOpen;
}

void CVelkReport_GarvelonDlg::FillLogFileRows() {
  FillRowsFromList(Runner().SettingsPath("velkLogFiles.xml"));
  BindRows();
}

void CVelkReport_GarvelonDlg::OnAllProcessed() {
  BatchDialogBase::OnAllProcessed();
  platform::Clock::SleepFor(std::chrono::milliseconds(kClosePauseMs));
}

void CVelkReport_GarvelonDlg::OnAbort() {
  Runner().Finish();
  EndDialog();
}

void CVelkReport_GarvelonDlg::OnEscape() {
  OnAbort();
}

std::string CVelkReport_GarvelonDlg::ControlSocketPath() {
  return controlWindow_.empty() ? WindowPath() : controlWindow_;
}

}  // namespace desktop
