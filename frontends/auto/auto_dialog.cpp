/*
 * Runs a batch of log files, or one summary refresh, and leaves the drawing to others.
 * OnInitDialog fills the rows, sets up the timers and starts the run through the base class. From
 * then on a view or RunHeadless drives the dialog, pumping its messages and calling OnTimer at the
 * periods that Timers gives. Closing finishes the runner before the dialog ends, and ticks after
 * that do nothing. Summarize turns the rows that remain into the result lines and counts behind
 * the exit status.
 */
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
    : BatchDialogBase(desktop::RunnerKind::kAutomatic, std::move(programFolder)) {}

CVelkReport_GarvelonDlg::~CVelkReport_GarvelonDlg() {
  // Called here, while the members of this class still exist; in the base destructor they would be
  // gone.
  Shutdown();
}

std::string CVelkReport_GarvelonDlg::ReadWorkerCaption() const {
  // The worker's version lies beside it, "a.b.c.d".
  std::ifstream in(ProgramFolder() + "/tovanwork.exe.version");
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
  // A failure does not return at once: the rows are still filled, so that the caller can list them
  // and gets every reason together.
  const bool channelOpen = OpenChannel();
  problem_.clear();
  warning_.clear();
  if (std::string c = ReadWorkerCaption(); !c.empty()) SetCaption(c);
  if (refresh) {
    SetColumns({"Rep Files", "Progress"});
    refreshListPath_ = Runner().SettingsPath("velkRepFiles.xml");
    XMLHANDLE h = xmlOpen(refreshListPath_.c_str(), -1);
    if (h == nullptr) warning_ = xmlLastError().str() + "; the summary item has no name";
    // A summary file without the item gives a row with an empty name.
    InsertRow({xmlGetValue(h, "SummaryItem", "", 0).str(), "Pending"});
    xmlClose(h);
    BindRows();
  } else {
    FillLogFileRows();
    // FillLogFileRows has to come first, since it supplies the default path. "/runs/job1.xml"
    // gives "/runs/job1_Singula.xml", the list file handed to the worker.
    const size_t xml = logListPath.find(".xml");
    Runner().SetListFilePath(
        (xml == std::string::npos ? std::string() : logListPath.substr(0, xml)) + "_Singula.xml");
  }
  Runner().SetRefresh(refresh);
  // Both timers run from the start; OnTimer ignores the close timer until the run is over.
  timers_ = {{kAliveTimer, kAliveMs}, {kCloseTimer, kCloseMs}};
  countdown_ = 10;
  StartOrFinish(channelOpen);
  if (!channelOpen) {
    const std::string channel =
        "cannot receive the worker's messages, so no worker is started: " + ChannelError();
    // Joined to a list problem, not put in its place, so the user sees both.
    problem_ = problem_.empty() ? channel : problem_ + "; " + channel;
  }
  return problem_.empty();
}

void CVelkReport_GarvelonDlg::FillLogFileRows() {
  SetColumns({"Log Files", "Progress"});
  if (logListPath.empty()) logListPath = Runner().SettingsPath("velkLogFiles.xml");
  std::string error;
  if (!FillRowsFromList(logListPath, &error)) {
    problem_ = "cannot read the log-file list: " + error;
  } else if (GetItemCount() == 0) {
    problem_ = "the log-file list " + logListPath + " names no log file (.drm, .drx, .dlf or .isf)";
  }
  BindRows();
}

void CVelkReport_GarvelonDlg::EndDialog() {
  if (Ended()) return;
  timers_.clear();
  BatchDialogBase::EndDialog();
}

void CVelkReport_GarvelonDlg::OnAbort() {
  Runner().Finish();
  EndDialog();
}

void CVelkReport_GarvelonDlg::OnEscape() {
  // Posted because ending the dialog here would overtake the messages already queued.
  Dispatcher().Post([this] { OnAbort(); });
}

void CVelkReport_GarvelonDlg::OnClose() {
  Runner().Finish();
  EndDialog();
}

void CVelkReport_GarvelonDlg::OnTimer(int id) {
  if (Ended()) return;
  if (id == kCloseTimer) {
    if (!(AllProcessed() || RunFailed()) || closeOption != 1) return;
    // Ten ticks show Close(10) down to Close(1); the eleventh finds 0 and closes.
    if (countdown_ == 0) {
      OnClose();
      return;
    }
    SetButtonText("Close(" + std::to_string(countdown_) + ")");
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
    // The lock ends before Changed is called: a listener that reads ListRect would otherwise wait
    // for a mutex its own thread holds. For 1000 by 400 the list becomes 975 by 346 and the
    // button's left edge 500 - 37 = 463.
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

void RunHeadless(CVelkReport_GarvelonDlg& dialog, const std::atomic<bool>* stop) {
  struct Due {
    int id;
    int period;
    long long next;
  };
  std::vector<Due> due;
  // The first tick comes one full period from now, as with a window timer.
  for (auto [id, period] : dialog.Timers()) due.push_back({id, period, Clock::NowMs() + period});
  while (!dialog.Ended()) {
    const bool runEnded = dialog.AllProcessed() || dialog.RunFailed();
    if (!dialog.Problem().empty() || (runEnded && dialog.closeOption != 1)) {
      dialog.OnClose();
      break;
    }
    // At a clock scale of 0.005 the 50 ms shrink to 0.25 ms, which the cast would cut to 0; the
    // extra millisecond keeps the loop from spinning.
    dialog.Dispatcher().Pump(std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::Real(std::chrono::milliseconds(50)) + std::chrono::milliseconds(1)));
    if (stop != nullptr && stop->load()) {
      dialog.OnClose();
      break;
    }
    const long long now = Clock::NowMs();
    for (Due& d : due) {
      // Ended is asked again for each timer: a close tick earlier in this pass may have ended the
      // dialog, and due is a copy that EndDialog does not clear.
      if (!dialog.Ended() && now >= d.next) {
        // A late tick is not made up for, as a window timer's is not.
        d.next = now + d.period;
        dialog.OnTimer(d.id);
      }
    }
  }
}

BatchSummary Summarize(const std::vector<std::vector<std::string>>& rows) {
  BatchSummary summary;
  for (const std::vector<std::string>& row : rows) {
    const std::string name = row.empty() ? std::string() : row[0];
    // A row without a progress column counts as not processed.
    const std::string progress = row.size() > 1 ? row[1] : std::string();
    std::string result;
    if (progress == "Success") {
      result = "Success";
      ++summary.succeeded;
    } else if (progress == "Skip") {
      result = "Skip";
      ++summary.skipped;
    } else if (progress == "Error") {
      result = "Error";
      ++summary.failed;
    } else {
      // Pending, or still under way when the run was ended.
      result = "Not processed";
      ++summary.notProcessed;
    }
    summary.lines.push_back(name + ": " + result);
  }
  const size_t n = rows.size();
  summary.lines.push_back(std::to_string(n) + (n == 1 ? " file: " : " files: ") +
                          std::to_string(summary.succeeded) + " succeeded, " +
                          std::to_string(summary.skipped) + " skipped, " +
                          std::to_string(summary.failed) + " failed, " +
                          std::to_string(summary.notProcessed) + " not processed");
  return summary;
}

}  // namespace autorun
