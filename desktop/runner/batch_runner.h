#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "made_entries.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace desktop {

// Messages that the runner sends to its dialog and waits for.
constexpr uint32_t kProgressDotsMessage = 0x500;  // WM_USER + 0x100
constexpr uint32_t kAllProcessedMessage = 0xC8;   // EM_FMTLINES
// The run stopped before its end (see CBatchRunner::StopReason).
constexpr uint32_t kRunStoppedMessage = 0x501;  // WM_USER + 0x101

// Names of the two registered messages between the programs and the worker.
inline constexpr const char* kControlToConsole = "Tovan Control to Console";
inline constexpr const char* kConsoleToControl = "Tovan Console to Control";

// What the runner needs of its batch dialog. List calls may come from the
// watch thread; the dialog's list keeps its own lock. SendToDialog runs the
// dialog's handler on the dialog's thread and returns once it has run (or
// the dialog is gone). PumpUntil is called on the dialog's thread while it
// waits for the watch thread, so that a send in flight is still handled.
class BatchDialog {
 public:
  virtual ~BatchDialog() = default;
  virtual int GetItemCount() = 0;
  virtual std::string GetItemText(int row, int column) = 0;
  virtual void SetItemText(int row, int column, const std::string& text) = 0;
  virtual void EnsureVisible(int row) = 0;
  virtual void SendToDialog(uint32_t message, int64_t wParam, int64_t lParam) = 0;
  virtual bool OnDialogThread() = 0;
  virtual void PumpUntil(const std::function<bool()>& done) = 0;
  // Path of the socket to which the worker posts "Tovan Console to Control".
  virtual std::string ControlSocketPath() = 0;
};

enum class RunnerKind { kDesktop, kAutomatic };

// The folder of the running program; the worker and the Settings folder lie
// in it.
std::string GetModuleFolder();

// Runs the worker once per row of the dialog's list (or once for all rows in
// batch mode) and follows it through its status messages and its CPU time.
class CBatchRunner {
 public:
  static constexpr int kHangSamples = 50;
  static constexpr uint32_t kDeadLimit = 500;

  explicit CBatchRunner(RunnerKind kind, std::string programFolder = GetModuleFolder());
  ~CBatchRunner();
  CBatchRunner(const CBatchRunner&) = delete;
  CBatchRunner& operator=(const CBatchRunner&) = delete;

  // Set before the run begins.
  void SetDialog(BatchDialog* dialog) { dialog_ = dialog; }
  void SetRowCount(int rows) { rowCount_ = rows; }
  void SetBatch(bool batch) { batch_ = batch; }
  void SetRefresh(bool refresh) { refresh_ = refresh; }
  void SetListFilePath(std::string path) { listFilePath_ = std::move(path); }
  const std::string& ListFilePath() const { return listFilePath_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  std::string SettingsPath(const std::string& file) const;

  // Starts a run: flags cleared, list file written (not in refresh mode),
  // worker started, watch thread begun. A list file that cannot be written
  // stops the run before its worker starts (see StopReason).
  void Begin();

  // False, with the reason, when the list file cannot be written: the
  // worker would read the list of a run before.
  bool WriteListFile(std::string* why = nullptr);
  void StartWorker();
  // The dialog's handler of "Tovan Console to Control" (low byte of wParam,
  // lParam).
  void SetStatus(uint8_t status, int32_t value);
  void UpdateProgress();
  void OnWorkerStep();
  // Ends the run and removes from the model folder what the run (or an
  // ended run before it) made there; safe on any thread and more than once.
  void Finish();
  // Why the run stopped before its end (a list file that could not be
  // written), empty when it did not; safe on any thread.
  std::string StopReason() const;
  // The records of what runs made in their model folder.
  std::string MadeRecordFolder() const { return SettingsPath("ModelRuns"); }

  // What the last run's clean-up left that the user should know of (its
  // models left in a folder of the user's), empty when nothing; safe on any
  // thread.
  std::string KeptNotice() const;

  // The model folder as the clean-up may act in it (absolute, without
  // links), or empty when it never acts there: an empty path, the root, the
  // home folder, the program folder and its parents, a folder that is a
  // link.
  std::string CleanableFolder(const std::string& folder) const;

  // Where the automatic runner's "Tovan_ERROR___" lines go; the debug
  // output by default.
  void SetDebugSink(std::function<void(const std::string&)> sink) { debugSink_ = std::move(sink); }
  // Where the runner says, once for all its rows, why the worker cannot be
  // started (so that a list of "Error" rows has its reason); standard error
  // by default.
  void SetProblemSink(std::function<void(const std::string&)> sink) {
    problemSink_ = std::move(sink);
  }

  // The run's steps, for tests: each pause the run takes (with its logical
  // length), each row found done or dead, each worker started. Following the
  // pauses gives the run's logical timeline without measuring real time.
  // Set before Begin.
  enum class Step { kPause, kRowDone, kWorkerStarted };
  void SetStepHook(std::function<void(Step, platform::Clock::Duration)> hook) {
    stepHook_ = std::move(hook);
  }

  // For tests and the views.
  int RowIndex() const { return rowIndex_; }
  bool Running() const { return running_; }
  pid_t WorkerPid() const;

 private:
  void WatchWorker();
  void StopWatch();
  void EndWorker();
  void ReportError();
  // Marks the current row (every row in batch mode) "Error", says why and
  // ends the run.
  void StopRun(const std::string& why);
  void WatchModelFolder();
  void Said(const std::string& problem);
  // Sleeps a logical duration; false when the run was ended meanwhile.
  bool Pause(platform::Clock::Duration d);
  std::string ProgressText(uint8_t status, int32_t value);

  const RunnerKind kind_;
  const std::string programFolder_;
  std::mutex lock_;  // desktop: status stores against the watch thread's reads
  std::atomic<int> rowIndex_{0};
  mutable std::mutex workerMu_;
  std::shared_ptr<platform::ChildProcess> worker_;
  std::atomic<bool> startFailed_{false};
  std::vector<uint32_t> samples_;  // watch thread only
  std::string listFilePath_;
  std::string listText_;
  int rowCount_ = 0;
  BatchDialog* dialog_ = nullptr;
  std::atomic<bool> running_{false};
  bool batch_ = false;
  std::string progressText_;
  int dots_ = 0;
  std::mutex joinMu_;
  std::thread watch_;
  std::atomic<std::thread::id> watchId_{};
  std::atomic<bool> watchDone_{true};
  bool refresh_ = false;
  std::atomic<bool> alive_{false};
  std::atomic<bool> success_{false};
  std::atomic<uint8_t> status_{0};
  std::atomic<int32_t> value_{0};
  std::atomic<uint32_t> deadCycles_{0};
  uint8_t cycleStatus_ = 0;  // watch thread only
  int32_t cycleValue_ = 0;
  std::atomic<uint32_t> exitedCycles_{0};
  std::mutex wakeMu_;
  std::condition_variable wake_;
  std::mutex finishMu_;
  std::function<void(const std::string&)> debugSink_;
  std::function<void(const std::string&)> problemSink_;
  bool startProblemSaid_ = false;  // dialog thread only
  std::function<void(Step, platform::Clock::Duration)> stepHook_;
  MadeEntries made_;
  mutable std::mutex stopMu_;
  std::string stopReason_;
  std::string keptNotice_;
};

}  // namespace desktop
