/*
 * Holds the state of a batch dialog and links three parties: the runner, whose watch thread
 * reports progress; the worker, whose messages come in through the channel; and the view, which is
 * told through one callback. A derived dialog opens the channel, fills and binds the rows, then
 * starts the run. Texts are kept under one mutex because other threads may read them, while the
 * view's callback is brought to the dialog's thread through the dispatcher.
 */
#include "batch_dialog_base.h"

#include <strings.h>

#include "hoststub/common.h"
#include "hoststub/options.h"
#include "platform/window_message.h"

namespace desktop {

// The runner is given the member, not the parameter, which is already moved from by then;
// programFolder_ is declared before runner_ and so is ready.
BatchDialogBase::BatchDialogBase(RunnerKind kind, std::string programFolder)
    : programFolder_(std::move(programFolder)),
      runner_(std::make_unique<CBatchRunner>(kind, programFolder_)) {
  platform::RegisterWindowMessage(kControlToConsole);
  consoleToControl_ = platform::RegisterWindowMessage(kConsoleToControl);
}

BatchDialogBase::~BatchDialogBase() {
  Shutdown();
}

// The runner goes first because ending it may have to pump this channel's dispatcher until the
// watch thread is done; with the channel closed first, that thread could be left waiting for an
// answer. A second call does nothing.
void BatchDialogBase::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // The watch thread must not go on with a runner that is going away.
  runner_->Finish();
  {
    std::lock_guard<std::mutex> lock(mu_);
    windowPath_.clear();
  }
  channel_.Close();
}

bool BatchDialogBase::OpenChannel() {
  std::string error;
  const bool open = channel_.Open(
      [this](const platform::WindowMessage& m) {
        if (m.message == consoleToControl_) OnConsoleToControl(m.wParam, m.lParam);
      },
      &error);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (open) {
      windowPath_ = channel_.SocketPath();
      channelError_.clear();
    } else {
      channelError_ = error.empty() ? "the message socket cannot be made" : error;
    }
  }
  // Set even when the channel did not open, so the runner has its dialog in either case.
  runner_->SetDialog(this);
  return open;
}

bool BatchDialogBase::FillRowsFromList(const std::string& listPath, std::string* error) {
  std::vector<CString> files;
  if (!CXml().LoadLogFilesSetting(listPath.c_str(), files)) {
    if (error != nullptr) *error = xmlLastError().str();
    return false;
  }
  for (const CString& f : files) {
    const std::string& name = f.str();
    // Without a dot the whole name counts as the extension. Case is ignored, so "/logs/A.DRM" gets
    // a row and "/logs/a.txt" does not.
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    for (const char* wanted : {"drm", "drx", "dlf", "isf"}) {
      if (::strcasecmp(ext.c_str(), wanted) == 0) {
        rows_.InsertRow({name, "Pending"});
        break;
      }
    }
  }
  return true;
}

void BatchDialogBase::BindRows() {
  if (rows_.Count() > 0) {
    runner_->SetRowCount(rows_.Count());
    runner_->SetBatch(batch);
  }
}

void BatchDialogBase::ShowAllProcessed() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    buttonText_ = "Close";
    labelText_ = "All Processed";
  }
  // Set after the texts, so a thread that sees the flag also finds "Close" and "All Processed".
  // The caller has to call Changed itself.
  allProcessed_ = true;
}

void BatchDialogBase::StartOrFinish(bool channelOpen) {
  if (!channelOpen) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      buttonText_ = "Close";
      labelText_ = "Not started";
    }
    runFailed_ = true;
  } else if (rows_.Count() == 0) {
    ShowAllProcessed();
  } else {
    runner_->Begin();
  }
  Changed();
}

void BatchDialogBase::OnConsoleToControl(int64_t wParam, int64_t lParam) {
  // Only the low byte of wParam is the status: 200 stays 200, and 456 (0x1C8) would be 200 too.
  // The value is cut to 32 bits.
  runner_->SetStatus(static_cast<uint8_t>(wParam & 0xFF), static_cast<int32_t>(lParam));
}

void BatchDialogBase::OnAllProcessed() {
  ShowAllProcessed();
  Changed();
}

void BatchDialogBase::OnRunStopped() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    buttonText_ = "Close";
    labelText_ = "Stopped";
  }
  runFailed_ = true;
  Changed();
}

void BatchDialogBase::OnProgressDots() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (labelText_.empty()) {
      labelText_ = ".";
    } else {
      size_t dots = 0;
      // Dots are counted anywhere in the label. From "Processing..." the messages give
      // "Processing", "Processing.", "Processing.." and "Processing..." again, a round of four.
      for (char c : labelText_) dots += c == '.' ? 1 : 0;
      if (dots < 3) {
        labelText_ += '.';
      } else {
        std::string kept;
        for (char c : labelText_) {
          if (c != '.') kept += c;
        }
        labelText_ = kept;
      }
    }
  }
  Changed();
}

void BatchDialogBase::EndDialog() {
  if (ended_) return;
  ended_ = true;
  Changed();
}

void BatchDialogBase::SetCaption(std::string caption) {
  std::lock_guard<std::mutex> lock(mu_);
  caption_ = std::move(caption);
}
void BatchDialogBase::SetButtonText(std::string text) {
  std::lock_guard<std::mutex> lock(mu_);
  buttonText_ = std::move(text);
}
void BatchDialogBase::SetColumns(std::vector<std::string> columns) {
  std::lock_guard<std::mutex> lock(mu_);
  columns_ = std::move(columns);
}

std::string BatchDialogBase::Caption() const {
  std::lock_guard<std::mutex> lock(mu_);
  return caption_;
}
std::string BatchDialogBase::ButtonText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return buttonText_;
}
std::string BatchDialogBase::LabelText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return labelText_;
}
std::vector<std::string> BatchDialogBase::Columns() const {
  std::lock_guard<std::mutex> lock(mu_);
  return columns_;
}

// Runs the callback on the calling thread, so code that may be on the watch thread has to go
// through the dispatcher first.
void BatchDialogBase::Changed() {
  if (changed_) changed_();
}

int BatchDialogBase::GetItemCount() {
  return rows_.Count();
}
std::string BatchDialogBase::GetItemText(int row, int column) {
  return rows_.Text(row, column);
}
void BatchDialogBase::SetItemText(int row, int column, const std::string& text) {
  rows_.SetText(row, column, text);
  // Posted, not sent: the runner's watch thread need not wait for the view to redraw after each
  // row text.
  Dispatcher().Post([this] { Changed(); });
}
void BatchDialogBase::EnsureVisible(int row) {
  rows_.EnsureVisible(row);
}

// Hands the message to the dialog's thread. The two parameters are dropped, as the three messages
// say all by their number; another number has no effect.
void BatchDialogBase::SendToDialog(uint32_t message, int64_t, int64_t) {
  Dispatcher().Send([this, message] {
    if (message == kProgressDotsMessage) OnProgressDots();
    if (message == kAllProcessedMessage) OnAllProcessed();
    if (message == kRunStoppedMessage) OnRunStopped();
  });
}

bool BatchDialogBase::OnDialogThread() {
  return Dispatcher().OnOwnThread();
}

void BatchDialogBase::PumpUntil(const std::function<bool()>& done) {
  Dispatcher().PumpUntil(done);
}

std::string BatchDialogBase::ControlSocketPath() {
  // The runner puts this path in the worker's environment, which is how the worker finds the
  // dialog; it is empty once Shutdown has run.
  return WindowPath();
}

std::string BatchDialogBase::ChannelError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return channelError_;
}

std::string BatchDialogBase::WindowPath() const {
  std::lock_guard<std::mutex> lock(mu_);
  return windowPath_;
}

}  // namespace desktop
