#include "batch_dialog.h"

#include <strings.h>

#include <chrono>

#include "hoststub/options.h"
#include "platform/clock.h"
#include "platform/window_message.h"

namespace desktop {

std::atomic<CVelkReport_GarvelonDlg*>& AppBatchDialog() {
  static std::atomic<CVelkReport_GarvelonDlg*> dialog{nullptr};
  return dialog;
}

CVelkReport_GarvelonDlg::CVelkReport_GarvelonDlg(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      runner_(std::make_unique<CBatchRunner>(RunnerKind::kDesktop, programFolder_)) {
  platform::RegisterWindowMessage(kControlToConsole);
  consoleToControl_ = platform::RegisterWindowMessage(kConsoleToControl);
  AppBatchDialog() = this;
}

CVelkReport_GarvelonDlg::~CVelkReport_GarvelonDlg() {
  // Cleared first: nothing may be forwarded to a dialog that is going away.
  CVelkReport_GarvelonDlg* self = this;
  AppBatchDialog().compare_exchange_strong(self, nullptr);
  runner_->Finish();
  channel_.Close();
  runner_.reset();
}

bool CVelkReport_GarvelonDlg::OnInitDialog() {
  const bool channelOpen = channel_.Open([this](const platform::WindowMessage& m) {
    if (m.message == consoleToControl_) OnConsoleToControl(m.wParam, m.lParam);
  });
  runner_->SetDialog(this);
  FillLogFileRows();
  if (rows_.Count() == 0 || !channelOpen) {
    std::lock_guard<std::mutex> lock(mu_);
    buttonText_ = "Close";
    labelText_ = "All Processed";
    allProcessed_ = true;
  } else {
    runner_->Begin();
  }
  Changed();
  return channelOpen;
}

void CVelkReport_GarvelonDlg::FillLogFileRows() {
  std::vector<CString> files;
  // An unreadable list gives an empty list.
  CXml().LoadLogFilesSetting(runner_->SettingsPath("velkLogFiles.xml").c_str(), files);
  for (const CString& f : files) {
    const std::string& name = f.str();
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    for (const char* wanted : {"drm", "drx", "dlf", "isf"}) {
      if (::strcasecmp(ext.c_str(), wanted) == 0) {
        rows_.InsertRow({name, "Pending"});
        break;
      }
    }
  }
  if (rows_.Count() > 0) {
    runner_->SetRowCount(rows_.Count());
    runner_->SetBatch(batch);
  }
}

void CVelkReport_GarvelonDlg::OnConsoleToControl(int64_t wParam, int64_t lParam) {
  runner_->SetStatus(static_cast<uint8_t>(wParam & 0xFF), static_cast<int32_t>(lParam));
}

void CVelkReport_GarvelonDlg::OnAllProcessed() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    buttonText_ = "Close";
    labelText_ = "All Processed";
  }
  allProcessed_ = true;
  Changed();
  platform::Clock::SleepFor(std::chrono::milliseconds(kClosePauseMs));
}

void CVelkReport_GarvelonDlg::OnProgressDots() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    size_t dots = 0;
    for (char c : labelText_) dots += c == '.' ? 1 : 0;
    if (labelText_.empty()) {
      labelText_ = ".";
    } else if (dots < 3) {
      labelText_ += '.';
    } else {
      std::string kept;
      for (char c : labelText_) {
        if (c != '.') kept += c;
      }
      labelText_ = kept;
    }
  }
  Changed();
}

void CVelkReport_GarvelonDlg::OnAbort() {
  runner_->Finish();
  if (ended_) return;
  ended_ = true;
  Changed();
}

void CVelkReport_GarvelonDlg::OnEscape() {
  OnAbort();
}

std::string CVelkReport_GarvelonDlg::ButtonText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return buttonText_;
}

std::string CVelkReport_GarvelonDlg::LabelText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return labelText_;
}

void CVelkReport_GarvelonDlg::Changed() {
  if (changed_) changed_();
}

int CVelkReport_GarvelonDlg::GetItemCount() {
  return rows_.Count();
}
std::string CVelkReport_GarvelonDlg::GetItemText(int row, int column) {
  return rows_.Text(row, column);
}
void CVelkReport_GarvelonDlg::SetItemText(int row, int column, const std::string& text) {
  rows_.SetText(row, column, text);
  Dispatcher().Post([this] { Changed(); });
}
void CVelkReport_GarvelonDlg::EnsureVisible(int row) {
  rows_.EnsureVisible(row);
}

void CVelkReport_GarvelonDlg::SendToDialog(uint32_t message, int64_t, int64_t) {
  Dispatcher().Send([this, message] {
    if (message == kProgressDotsMessage) OnProgressDots();
    if (message == kAllProcessedMessage) OnAllProcessed();
  });
}

bool CVelkReport_GarvelonDlg::OnDialogThread() {
  return Dispatcher().OnOwnThread();
}

void CVelkReport_GarvelonDlg::PumpUntil(const std::function<bool()>& done) {
  Dispatcher().PumpUntil(done);
}

std::string CVelkReport_GarvelonDlg::ControlSocketPath() {
  return channel_.SocketPath();
}

}  // namespace desktop
