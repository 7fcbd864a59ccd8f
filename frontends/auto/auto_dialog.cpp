#include "auto_dialog.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "auto_app.h"
#include "hoststub/common.h"
#include "hoststub/options.h"
#include "platform/clock.h"
#include "platform/window_message.h"

namespace autorun {

using platform::Clock;

CVelkReport_GarvelonDlg::CVelkReport_GarvelonDlg(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      runner_(std::make_unique<desktop::CBatchRunner>(desktop::RunnerKind::kAutomatic,
                                                      programFolder_)) {
  platform::RegisterWindowMessage(desktop::kControlToConsole);
  consoleToControl_ = platform::RegisterWindowMessage(desktop::kConsoleToControl);
}

CVelkReport_GarvelonDlg::~CVelkReport_GarvelonDlg() {
  // The watch thread must not go on with a runner that is going away.
  runner_->Finish();
  channel_.Close();
  runner_.reset();
}

std::string CVelkReport_GarvelonDlg::ReadWorkerCaption() const {
  // The worker's version lies beside it, "a.b.c.d".
  std::ifstream in(programFolder_ + "/tovanwork.exe.version");
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  unsigned v[4];
  char tail = 0;
  if (std::sscanf(line.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) {
    return {};
  }
  for (unsigned part : v) {
    if (part > 0xFFFF) return {};
  }
  char caption[64];
  std::snprintf(caption, sizeof caption, "Tovan  %u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  return caption;
}

bool CVelkReport_GarvelonDlg::OnInitDialog() {
  const bool channelOpen = channel_.Open([this](const platform::WindowMessage& m) {
    if (m.message == consoleToControl_) OnConsoleToControl(m.wParam, m.lParam);
  });
  if (std::string c = ReadWorkerCaption(); !c.empty()) {
    std::lock_guard<std::mutex> lock(mu_);
    caption_ = c;
  }
  runner_->SetDialog(this);
  if (refresh) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      columns_ = {"Rep Files", "Progress"};
    }
    refreshListPath_ = runner_->SettingsPath("velkRepFiles.xml");
    XMLHANDLE h = xmlOpen(refreshListPath_.c_str(), -1);
    // A summary file without the item gives a row with an empty name.
    rows_.InsertRow({xmlGetValue(h, "SummaryItem", "", 0).str(), "Pending"});
    xmlClose(h);
    if (rows_.Count() > 0) {
      runner_->SetRowCount(rows_.Count());
      runner_->SetBatch(batch);
    }
  } else {
    FillLogFileRows();
    const size_t xml = logListPath.find(".xml");
    runner_->SetListFilePath(
        (xml == std::string::npos ? std::string() : logListPath.substr(0, xml)) + "_Singula.xml");
  }
  runner_->SetRefresh(refresh);
  timers_ = {{kAliveTimer, kAliveMs}, {kCloseTimer, kCloseMs}};
  allProcessed_ = false;
  countdown_ = 10;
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
  {
    std::lock_guard<std::mutex> lock(mu_);
    columns_ = {"Log Files", "Progress"};
  }
  if (logListPath.empty()) logListPath = runner_->SettingsPath("velkLogFiles.xml");
  std::vector<CString> files;
  CXml().LoadLogFilesSetting(logListPath.c_str(), files);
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
}

void CVelkReport_GarvelonDlg::OnProgressDots() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (labelText_.empty()) {
      labelText_ = ".";
    } else {
      size_t dots = 0;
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

void CVelkReport_GarvelonDlg::EndDialog() {
  if (ended_) return;
  ended_ = true;
  timers_.clear();
  Changed();
}

void CVelkReport_GarvelonDlg::OnAbort() {
  runner_->Finish();
  EndDialog();
}

void CVelkReport_GarvelonDlg::OnEscape() {
  Dispatcher().Post([this] { OnAbort(); });
}

void CVelkReport_GarvelonDlg::OnClose() {
  runner_->Finish();
  EndDialog();
}

void CVelkReport_GarvelonDlg::OnTimer(int id) {
  if (ended_) return;
  if (id == kCloseTimer) {
    if (!allProcessed_ || closeOption != 1) return;
    if (countdown_ == 0) {
      OnClose();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      buttonText_ = "Close(" + std::to_string(countdown_) + ")";
    }
    --countdown_;
    Changed();
    return;
  }
  if (callingWindow != 0) {
    // Our process id: a pointer would mean nothing in the other process.
    platform::PostWindowMessage(callingWindow, {kAutoAliveMessage, kAutoMessageWParam, ::getpid()});
  }
}

void CVelkReport_GarvelonDlg::OnSize(int cx, int cy) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    list_.width = cx - 25;
    list_.height = cy - 54;
    button_.left = cx / 2 - button_.width / 2;
    button_.top = cy - 38;
    label_.top = cy - 35;
  }
  Changed();
}

std::vector<std::pair<int, int>> CVelkReport_GarvelonDlg::Timers() const {
  return timers_;
}

std::string CVelkReport_GarvelonDlg::Caption() const {
  std::lock_guard<std::mutex> lock(mu_);
  return caption_;
}
std::string CVelkReport_GarvelonDlg::ButtonText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return buttonText_;
}
std::string CVelkReport_GarvelonDlg::LabelText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return labelText_;
}
std::vector<std::string> CVelkReport_GarvelonDlg::Columns() const {
  std::lock_guard<std::mutex> lock(mu_);
  return columns_;
}
Rect CVelkReport_GarvelonDlg::ListRect() const {
  std::lock_guard<std::mutex> lock(mu_);
  return list_;
}
Rect CVelkReport_GarvelonDlg::ButtonRect() const {
  std::lock_guard<std::mutex> lock(mu_);
  return button_;
}
Rect CVelkReport_GarvelonDlg::LabelRect() const {
  std::lock_guard<std::mutex> lock(mu_);
  return label_;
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
    if (message == desktop::kProgressDotsMessage) OnProgressDots();
    if (message == desktop::kAllProcessedMessage) OnAllProcessed();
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

void RunHeadless(CVelkReport_GarvelonDlg& dialog, const std::atomic<bool>* stop) {
  struct Due {
    int id;
    int period;
    long long next;
  };
  std::vector<Due> due;
  for (auto [id, period] : dialog.Timers()) due.push_back({id, period, Clock::NowMs() + period});
  while (!dialog.Ended()) {
    dialog.Dispatcher().Pump(std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::Real(std::chrono::milliseconds(50)) + std::chrono::milliseconds(1)));
    if (stop != nullptr && stop->load()) {
      dialog.OnClose();
      break;
    }
    const long long now = Clock::NowMs();
    for (Due& d : due) {
      if (!dialog.Ended() && now >= d.next) {
        // A late tick is not made up for, as a window timer's is not.
        d.next = now + d.period;
        dialog.OnTimer(d.id);
      }
    }
  }
}

}  // namespace autorun
