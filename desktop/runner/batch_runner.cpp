/*
 * Runs the worker over the dialog's log files, one process for each row or a single one for the
 * whole batch. Begin writes the list file, starts the worker and then a watch thread, which in
 * each cycle judges whether the worker lives, shows its progress and moves on when a row is done
 * or dead. The worker's own messages come in through SetStatus on another thread, so status,
 * samples and liveness are shared under lock_. Finish ends the run from either thread, stops the
 * watch and removes what the run made.
 */
#include "batch_runner.h"

#include <cstdio>
#include <cstdlib>

#include "hoststub/common.h"
#include "hoststub/options.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process_cpu.h"
#include "platform/settings_folder.h"

namespace desktop {

using platform::Clock;
using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kCycle = 500ms;
// Waited twice between two desktop rows, before and after the old worker is ended, so a change of
// row takes at least two seconds.
constexpr Clock::Duration kDesktopPause = 1000ms;
// How long the automatic runner lets a worker leave by itself after its row before it is ended by
// force.
constexpr Clock::Duration kAutomaticEndWait = 10000ms;
// Terminating is immediate on Windows; the grace only lets the stand-in
// journal its end before it is killed.
constexpr Clock::Duration kTerminateGrace = 200ms;

}  // namespace

std::string GetModuleFolder() {
  return platform::ProgramFolder();
}

CBatchRunner::CBatchRunner(RunnerKind kind, std::string programFolder)
    : kind_(kind),
      programFolder_(std::move(programFolder)),
      made_(platform::SettingsFolder(programFolder_) + "/ModelRuns", programFolder_) {
  debugSink_ = [](const std::string& line) { platform::DebugOutput(line); };
  problemSink_ = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

CBatchRunner::~CBatchRunner() {
  Finish();
  std::lock_guard<std::mutex> lock(joinMu_);
  // Finish does not join when the watch thread itself calls it, and a std::thread destroyed while
  // joinable terminates the program.
  if (watch_.joinable()) watch_.join();
}

std::string CBatchRunner::SettingsPath(const std::string& file) const {
  return platform::SettingsFolder(programFolder_) + "/" + file;
}

pid_t CBatchRunner::WorkerPid() const {
  std::lock_guard<std::mutex> lock(workerMu_);
  // 0 before the first start and after a start that failed. A worker that has ended keeps its
  // place here until the next start.
  return worker_ ? worker_->Pid() : 0;
}

void CBatchRunner::Begin() {
  running_ = true;
  alive_ = true;
  success_ = false;
  status_ = 0;
  value_ = 0;
  deadCycles_ = 0;
  exitedCycles_ = 0;
  samples_.clear();
  {
    std::lock_guard<std::mutex> lock(stopMu_);
    stopReason_.clear();
    keptNotice_.clear();
  }
  // Before the worker starts, so that what already stands in the model folder is not taken for the
  // run's work.
  WatchModelFolder();
  // The automatic runner with refresh_ set starts its first worker on the list file as it stands;
  // for later rows OnWorkerStep writes it.
  if (kind_ == RunnerKind::kDesktop || !refresh_) {
    std::string why;
    if (!WriteListFile(&why)) {
      StopRun(why);
      return;
    }
  }
  StartWorker();
  watchDone_ = false;
  std::lock_guard<std::mutex> lock(joinMu_);
  // Assigning to a thread that is still joinable terminates the program, so an earlier run has to
  // be finished and joined before Begin is called again.
  watch_ = std::thread([this] { WatchWorker(); });
  watchId_ = watch_.get_id();
}

void CBatchRunner::WatchModelFolder() {
  // What stands in the model folder now is not the run's: only what the run
  // adds is removed at its end, and only where the folder holds nothing but
  // runs' work. A folder that cannot be read, or one that would never be
  // emptied, is not watched, and nothing in it is removed.
  _sMainOption main;
  if (!CXml().LoadMainOption(SettingsPath("velkMainOption.xml").c_str(), main)) return;
  const std::string folder = CleanableFolder(main.strModelFolder.str());
  if (folder.empty()) return;
  // The default model folder holds only what runs made.
  const std::string runsFolder = CleanableFolder(platform::DataFolder(programFolder_) + "/Model");
  std::string problem;
  // The flag is true only when both cleaned paths are the same text; an empty default folder never
  // counts as a match.
  made_.Begin(folder, !runsFolder.empty() && runsFolder == folder, &problem);
  if (!problem.empty()) Said(problem + "\n");
}

void CBatchRunner::Said(const std::string& problem) {
  if (problemSink_) problemSink_(problem);
}

std::string CBatchRunner::StopReason() const {
  std::lock_guard<std::mutex> lock(stopMu_);
  return stopReason_;
}

void CBatchRunner::StopRun(const std::string& why) {
  // Batch mode names no row, since the one list stands for all of them.
  const std::string row = batch_ ? std::string() : dialog_->GetItemText(rowIndex_, 0);
  const std::string reason = "cannot write the list of log files for the worker: " + why +
                             "; no worker is started" + (row.empty() ? "" : " for " + row) +
                             " and the run stops";
  {
    std::lock_guard<std::mutex> lock(stopMu_);
    stopReason_ = reason;
  }
  if (kind_ == RunnerKind::kAutomatic) debugSink_("Tovan_ERROR___" + reason + "\n");
  Said(reason + "\n");
  // In batch mode every row shares the failed list. Otherwise the current row alone gets "Error",
  // and the rows after it keep the text they had.
  if (batch_) {
    for (int r = 0; r < rowCount_; ++r) dialog_->SetItemText(r, 1, "Error");
  } else if (rowIndex_ < rowCount_) {
    dialog_->SetItemText(rowIndex_, 1, "Error");
  }
  running_ = false;
  // Sent before Finish, so the dialog shows the stop before the clean-up begins.
  dialog_->SendToDialog(kRunStoppedMessage, 0, 0);
  Finish();
}

bool CBatchRunner::WriteListFile(std::string* why) {
  const std::string path =
      kind_ == RunnerKind::kDesktop ? SettingsPath("velkLogFiles_Singular.xml") : listFilePath_;
  std::string text;
  if (batch_) {
    // The batch list is one string joined by semicolons: rows "/a.drm" and "/b.isf" give
    // "/a.drm;/b.isf".
    for (int row = 0; row < rowCount_; ++row) {
      if (row > 0) text += ';';
      text += dialog_->GetItemText(row, 0);
    }
  } else {
    dialog_->EnsureVisible(rowIndex_);
    text = dialog_->GetItemText(rowIndex_, 0);
  }
  if (!CXml().SaveLogFilesSetting(path.c_str(), CString(text))) {
    if (why != nullptr) {
      *why = xmlLastError().str();
      // The caller puts this text into the stop reason, so it must not be empty even when the XML
      // layer gives none.
      if (why->empty()) *why = path + ": could not be written";
    }
    return false;
  }
  // Kept only after a successful save, so ReportError names the list that was really written.
  if (kind_ == RunnerKind::kAutomatic) listText_ = text;
  return true;
}

void CBatchRunner::StartWorker() {
  const std::string worker = programFolder_ + "/tovanwork.exe";
  // The worker gets its arguments by position: the empty fourth one holds its place, and the
  // automatic runner adds a fifth, "1" or "0", for refresh_.
  std::vector<std::string> args = {
      SettingsPath("velkParsing.xml"),
      SettingsPath("velkCreateReport.xml"),
      kind_ == RunnerKind::kDesktop ? SettingsPath("velkLogFiles_Singular.xml") : listFilePath_,
      std::string(),
  };
  if (kind_ == RunnerKind::kAutomatic) args.push_back(refresh_ ? "1" : "0");
  platform::SpawnOptions options;
  if (dialog_)
    options.extraEnvironment.push_back("TOVAN_CONTROL_SOCKET=" + dialog_->ControlSocketPath());
  std::string error;
  std::shared_ptr<platform::ChildProcess> child =
      platform::ChildProcess::Start(worker, args, options, &error);
  // A worker that cannot be started is dead at once: its row gets "Error"
  // and the run goes on, rather than the row waiting for ever.
  startFailed_ = !child;
  if (child && stepHook_) stepHook_(Step::kWorkerStarted, Clock::Duration(0));
  if (!child && kind_ == RunnerKind::kAutomatic) {
    debugSink_("Tovan_ERROR___" + worker + ": " + error + "\n");
  }
  // The debug output is off unless asked for: without this line every row
  // says "Error" and nothing says why.
  if (!child && !startProblemSaid_) {
    startProblemSaid_ = true;
    problemSink_("cannot start the worker " + worker + ": " + error +
                 "; the files are marked Error\n");
  }
  // Replaced under the lock; a thread that copied the old pointer keeps that object alive until it
  // lets go. After a failed start the pointer is null.
  std::lock_guard<std::mutex> lock(workerMu_);
  worker_ = std::move(child);
}

// Called for each worker message, which is itself a sign of life and so clears the dead count.
// Success is remembered here and turned into words later, at status 200. For the automatic runner
// 20 also means success and 21 with value 1 takes it back: 20/3, then 21/1, then 200/200 ends as
// "Skip".
void CBatchRunner::SetStatus(uint8_t status, int32_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  status_ = status;
  value_ = value;
  if (kind_ == RunnerKind::kDesktop) {
    if (status == 10 && value == 101) success_ = true;
  } else {
    if ((status == 10 && value == 101) || status == 20) {
      success_ = true;
    } else if (status == 21 && value == 1) {
      success_ = false;
    }
  }
  deadCycles_ = 0;
  alive_ = true;
}

// True when the whole time has passed, false when the run ended meanwhile; callers must then start
// nothing more.
bool CBatchRunner::Pause(Clock::Duration d) {
  if (stepHook_) stepHook_(Step::kPause, d);
  std::unique_lock<std::mutex> lock(wakeMu_);
  return !Clock::WaitFor(wake_, lock, d, [&] { return !running_.load(); });
}

void CBatchRunner::WatchWorker() {
  while (running_) {
    std::shared_ptr<platform::ChildProcess> worker;
    {
      std::lock_guard<std::mutex> lock(workerMu_);
      worker = worker_;
    }
    bool sampledAlive = false;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (startFailed_) {
        alive_ = false;
        // Goes straight to the limit, so UpdateProgress shows "Error" and OnWorkerStep leaves the
        // row in this same cycle.
        deadCycles_ = kDeadLimit;
        sampledAlive = true;  // nothing more to count this cycle
      } else if (worker && worker->Running()) {
        // A time that cannot be read counts as 0, so repeated failures look like a worker standing
        // still.
        const uint32_t sample =
            static_cast<uint32_t>(platform::ProcessUserTime(worker->Pid()).value_or(0));
        // samples_ holds equal values only: 5, 5 followed by 7 leaves just 7. Once kHangSamples
        // equal ones have gathered, a running worker is no longer taken as alive and is counted
        // like one that has exited.
        if (!samples_.empty() && samples_.back() != sample) samples_.clear();
        samples_.push_back(sample);
        if (samples_.size() < static_cast<size_t>(kHangSamples)) {
          deadCycles_ = 0;
          alive_ = true;
          sampledAlive = true;
        }
      } else if (kind_ == RunnerKind::kAutomatic) {
        ++exitedCycles_;
      }
      if (!sampledAlive) {
        if (alive_) {
          deadCycles_ = 0;
        } else {
          // For a worker that has exited and sends nothing, the automatic runner counts 0, 1, 2
          // over three cycles. The desktop also counts at the end of the cycle, giving 1 and 2 in
          // the first and 3 and 4 in the second. A message in between starts the count again.
          ++deadCycles_;
        }
        alive_ = false;
      }
    }
    {
      std::string problem;
      made_.Scan(&problem);
      if (!problem.empty()) Said(problem + "\n");
    }
    UpdateProgress();
    OnWorkerStep();
    // The step may have finished the run, and then there is nothing left to count or wait for.
    if (!running_) break;
    if (kind_ == RunnerKind::kDesktop) {
      std::lock_guard<std::mutex> lock(lock_);
      if (alive_) {
        deadCycles_ = 0;
      } else {
        ++deadCycles_;
      }
      alive_ = false;
    }
    if (!Pause(kCycle)) break;
  }
  // Must stay the last act of the thread: StopWatch pumps messages until it sees this, and a
  // message sent later would find nobody handling it.
  watchDone_ = true;
}

// Turns a status into the row's text; empty means that the row keeps what it shows. Status 20 with
// value 3 reads "File 3 update" for the automatic runner and is empty for the desktop.
std::string CBatchRunner::ProgressText(uint8_t status, int32_t value) {
  const bool automatic = kind_ == RunnerKind::kAutomatic;
  std::string text;
  switch (status) {
    case 9:
      text = "Parsing";
      break;
    case 10:
      text = "Making Report";
      break;
    case 20:
      if (automatic) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "File %d update", value);
        text = buf;
      }
      break;
    case 21:
      if (automatic) text = "summary update";
      break;
    case 200:
      text = success_ ? "Success" : "Skip";
      break;
    default:
      break;
  }
  if (automatic) {
    // The last step is kept for ReportError and dropped at 200, so an error after the end is not
    // blamed on a step already done.
    if (status == 9 || status == 10 || status == 20 || status == 21) progressText_ = text;
    if (status == 200) progressText_.clear();
  }
  return text;
}

void CBatchRunner::UpdateProgress() {
  std::string text;
  // The step after this update acts on the status shown here, so a 200/200
  // that arrives in between is shown before its row is left.
  cycleStatus_ = 0;
  cycleValue_ = 0;
  if (!alive_ && deadCycles_ >= kDeadLimit) {
    text = "Error";
    if (kind_ == RunnerKind::kAutomatic) ReportError();
  } else {
    // Never sent while holding the lock: the dialog's thread may be waiting
    // for it in SetStatus.
    dialog_->SendToDialog(kProgressDotsMessage, 200, 200);
    uint8_t status;
    int32_t value;
    {
      std::lock_guard<std::mutex> lock(lock_);
      status = status_;
      value = value_;
    }
    text = ProgressText(status, value);
    cycleStatus_ = status;
    cycleValue_ = value;
    if (status != 200 && !text.empty()) {
      // Runs 1, 2, 3, 0, so "Parsing" is shown with one, two, three and then no dots. A finished
      // or unknown status starts the round again.
      dots_ = (dots_ + 1) % 4;
      text.append(static_cast<size_t>(dots_), '.');
    } else {
      dots_ = 0;
    }
  }
  // Before the first known status the row therefore stays as it was, for example "Pending".
  if (text.empty()) return;
  if (batch_) {
    for (int row = 0; row < rowCount_; ++row) dialog_->SetItemText(row, 1, text);
  } else if (rowIndex_ < rowCount_) {
    dialog_->SetItemText(rowIndex_, 1, text);
  }
}

void CBatchRunner::ReportError() {
  std::string first = "Tovan_ERROR___";
  if (!listText_.empty()) first += listText_ + "\n";
  debugSink_(first);
  // With no step under way there is nothing to add to the first line.
  if (progressText_.empty()) return;
  debugSink_("Tovan_ERROR___while " + progressText_ + "\n");
  debugSink_(alive_ ? "Tovan_ERROR___Last known state is ALIVE\n"
                    : "Tovan_ERROR___Last known state is DEAD\n");
  debugSink_("Tovan_ERROR___Process has been declared dead for " +
             std::to_string(deadCycles_.load()) + " times\n");
  debugSink_("Tovan_ERROR___Process appeared to be dead for " +
             std::to_string(exitedCycles_.load()) + " times\n");
  std::string times = "User Time = ";
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Two samples of 12 are written as "User Time = 12->12->Dead".
    for (uint32_t s : samples_) times += std::to_string(static_cast<int32_t>(s)) + "->";
  }
  times += "Dead";
  debugSink_("Tovan_ERROR___" + times + "\n");
}

// Acts when UpdateProgress has shown 200/200 or the dead count is at its limit; otherwise the row
// goes on. It runs on the watch thread, so the waits below hold up neither the dialog nor its
// messages.
void CBatchRunner::OnWorkerStep() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!((cycleStatus_ == 200 && cycleValue_ == 200) || deadCycles_ >= kDeadLimit)) return;
  }
  if (stepHook_) stepHook_(Step::kRowDone, Clock::Duration(0));
  if (!batch_) ++rowIndex_;
  // A batch is over after its one worker, whatever the number of rows.
  if (rowIndex_ >= rowCount_ || batch_) {
    dialog_->SendToDialog(kAllProcessedMessage, 200, 200);
    if (kind_ == RunnerKind::kAutomatic) running_ = false;
    // On the watch thread this does not join; the thread returns to its loop, sees running_
    // cleared and leaves.
    Finish();
    return;
  }
  std::shared_ptr<platform::ChildProcess> worker;
  {
    std::lock_guard<std::mutex> lock(workerMu_);
    // Copied so that the wait of up to ten seconds is made without holding workerMu_.
    worker = worker_;
  }
  if (kind_ == RunnerKind::kDesktop) {
    deadCycles_ = 0;
    if (!Pause(kDesktopPause)) return;
    EndWorker();
    if (!Pause(kDesktopPause)) return;
  } else {
    deadCycles_ = 0;
    exitedCycles_ = 0;
    if (worker && !worker->WaitFor(kAutomaticEndWait)) {
      EndWorker();
      debugSink_("Tovan_ERROR___Process appeared to be hanging. Force-closed.\n");
    }
  }
  // The wait for an automatic worker does not watch running_, so a Finish made during it is
  // noticed here.
  if (!running_) return;
  // Otherwise a next row that ends without success would show "Success" from the row before.
  success_ = false;
  // The worker would read the list of the row before: the run stops here.
  if (std::string why; !WriteListFile(&why)) {
    StopRun(why);
    return;
  }
  {
    // Cleared before the next worker starts, so none of its messages can be wiped out, and the old
    // worker's times do not count towards a hang.
    std::lock_guard<std::mutex> lock(lock_);
    status_ = 0;
    value_ = 0;
    deadCycles_ = 0;
    alive_ = true;
    samples_.clear();
  }
  StartWorker();
}

void CBatchRunner::EndWorker() {
  std::shared_ptr<platform::ChildProcess> worker;
  {
    std::lock_guard<std::mutex> lock(workerMu_);
    worker = worker_;
  }
  // Called outside the lock, as ending may take the whole grace time. worker_ stays set.
  if (worker) worker->End(kTerminateGrace);
}

void CBatchRunner::StopWatch() {
  // A thread cannot join itself; whoever calls Finish or the destructor from another thread joins
  // it later.
  if (watchId_.load() == std::this_thread::get_id()) return;
  {
    std::lock_guard<std::mutex> lock(joinMu_);
    if (!watch_.joinable()) return;
  }
  // The watch thread may be waiting for the dialog's thread to handle a
  // message: keep handling them until it has stopped.
  if (!watchDone_ && dialog_ && dialog_->OnDialogThread()) {
    dialog_->PumpUntil([&] { return watchDone_.load(); });
  }
  std::lock_guard<std::mutex> lock(joinMu_);
  // Asked again, since another caller may have joined while the lock was free.
  if (watch_.joinable()) watch_.join();
}

void CBatchRunner::Finish() {
  // The flag is cleared first, then wakeMu_ is taken and released: a Pause that has just tested
  // the flag is then really asleep and gets the notification, instead of missing it and sleeping
  // out its time.
  running_ = false;
  { std::lock_guard<std::mutex> lock(wakeMu_); }
  wake_.notify_all();
  EndWorker();
  StopWatch();
  // The watch thread may have started a next worker just before it stopped.
  EndWorker();
  // The dialog's thread and the watch thread can both get here; the lock lets one clean up at a
  // time.
  std::lock_guard<std::mutex> lock(finishMu_);
  // Only what the run (or an ended run before it) made goes: the model
  // folder is the user's choice, and what was in it stays.
  std::string notice;
  made_.CleanUp(&notice);
  if (notice.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stopMu_);
    keptNotice_ = notice;
  }
  Said(notice + "\n");
}

std::string CBatchRunner::KeptNotice() const {
  std::lock_guard<std::mutex> lock(stopMu_);
  return keptNotice_;
}

std::string CBatchRunner::CleanableFolder(const std::string& folder) const {
  // Qualified because the member hides the free function of the same name, and an unqualified call
  // would look only at the member.
  return desktop::CleanableFolder(folder, programFolder_);
}

}  // namespace desktop
