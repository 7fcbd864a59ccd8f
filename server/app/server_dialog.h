#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/app/settings_dialog.h"
#include "server/app/work_folder_lock.h"
#include "server/dispatch/server_manager.h"

namespace platform {
class SingleInstance;
}

namespace server {

// The application: one running instance per user.
class CTovanServerApp {
 public:
  CTovanServerApp();
  ~CTovanServerApp();
  CTovanServerApp(const CTovanServerApp&) = delete;
  CTovanServerApp& operator=(const CTovanServerApp&) = delete;

  // The name of the single-instance lock.
  static constexpr const char* kInstanceName = "TovanServer";

  // The lock file in the working folder (under Settings) that servers of
  // every version take.
  static constexpr const char* kWorkFolderLockName = WorkFolderLock::kLockFileName;
  // The exit code when another server holds a lock, or a lock cannot be
  // taken: this server has not run.
  static constexpr int kExitNotStarted = 1;

  // Takes the locks and runs the window; returns the program's exit code.
  // Two locks: the single-instance lock of the run-time folder, then the
  // lock of the working folder (the shared state's working directory when
  // set, else the current folder), so that two servers whose run-time
  // folders differ never work in one working folder either (WorkFolderLock);
  // the second is taken before the window runs, so before anything of the
  // working folder is read or removed. A second instance (either lock held
  // by another server) is said on standard error and returns kExitNotStarted
  // at once, without running the window; so does a lock that cannot be made
  // (run-time folder unusable, no Settings folder and none can be made, a
  // file system without locks), with what to do where the user can.
  int InitInstance(const std::function<int()>& runWindow);
  // Releases the locks.
  int ExitInstance();

  bool HoldsInstance() const { return m_instance != nullptr; }

 private:
  std::unique_ptr<platform::SingleInstance> m_instance;
  WorkFolderLock m_workLock;
};

// The main window's behaviour, without a window. A view shows the caption,
// the buttons and the status, calls the On... operations for the user's
// actions and repaints when the status thread posts.
class CTovanServerDlg {
 public:
  // Where a keep-alive restart stands: it has begun (before its stop
  // steps), or it has set the run flag again and is about to run the core.
  enum class RestartStage { Begun, Restarting };

  // What the window asks of the machine and of the core; tests replace parts.
  struct Host {
    std::string workingDirectory;  // empty: the current folder
    // The core, built once with the window.
    std::function<std::unique_ptr<ServerManager>()> makeManager;
    // Ends every worker this server started.
    std::function<void()> killWorkers;
    // The resource monitor thread's body (returns when m_bServerRun clears).
    std::function<void()> resourceMonitor;
    // Posts WM_SERVER_STATUS: the view then calls OnServerStatus on its own
    // thread. May be called from any thread.
    std::function<void()> postStatus;
    // The settings dialog's view of the machine (drives, usable drive).
    CDVKSETTINGdlg::Host settingsHost = CDVKSETTINGdlg::DefaultHost();
    // May this process write into the folder? Unset: the file system's
    // answer for this process.
    std::function<bool(const std::string&)> canWriteFolder;
    // Where the export goes when the configured folder cannot be used, in
    // order of preference; the first usable one is taken. Unset: "/", the
    // home folder, the working directory.
    std::function<std::vector<std::string>()> exportFallbacks;
    // Tests: called by the server thread at each stage of a keep-alive
    // restart, so that a test can hold the restart there while the window
    // is stopped or closed.
    std::function<void(RestartStage)> restartHook;
  };
  static Host DefaultHost();

  // Status bitmaps.
  static constexpr int kBitmapStarted = 129;
  static constexpr int kBitmapStopped = 130;
  static constexpr int kBitmapRunning = 131;

  explicit CTovanServerDlg(Host host = DefaultHost());
  // Stops what still runs, as a close would.
  ~CTovanServerDlg();
  CTovanServerDlg(const CTovanServerDlg&) = delete;
  CTovanServerDlg& operator=(const CTovanServerDlg&) = delete;

  // Start-up of the window and of the server. False when the window cannot
  // start the server at all.
  bool OnInitDialog();
  void OnBnClickedStart();
  void OnBnClickedStop();
  // Runs the settings dialog through `showModal` (the view's modal show);
  // its result is not used and nothing is reloaded.
  void OnBnClickedSetting(const std::function<void(CDVKSETTINGdlg&)>& showModal);
  // Brings the shown status up to m_nDisplayState.
  void OnServerStatus();
  // Stops everything, kills the workers, saves the configuration.
  void OnClose();

  bool IsExportDriveUsable(const std::string& drive) const;
  // IsExportDriveUsable, and the server may write into it.
  bool IsExportFolderWritable(const std::string& folder) const;

  // What the view shows. Buttons may be switched by the server thread during
  // a keep-alive restart, hence atomics.
  struct Button {
    std::atomic<bool> enabled{true};
  };
  Button m_btnStart, m_btnStop, m_btnSetting;

  std::string Caption() const;
  std::string StatusText() const;
  int StatusBitmap() const;
  const std::string& ExportDrive() const { return m_strExportDrive; }
  CDVKSETTINGdlg& SettingDialog() { return m_dlgSetting; }
  ServerManager* Manager() { return m_manager.get(); }
  bool ServerThreadRunning() const { return m_serverThread.joinable(); }
  bool MonitorThreadRunning() const { return m_monitorThread.joinable(); }

  // The version text of the worker program beside the working directory
  // ("<work>/tovanwork.exe.version", "a.b.c.d"); empty when unreadable.
  static std::string WorkerVersionCaption(const std::string& workingDirectory);

 private:
  void ServerThreadProc();
  void StatusThreadProc();
  void StartServerThread();
  // Joins the server thread, which ends once the run flag is cleared.
  void StopServerThread();
  // Clears the run flag for good: a keep-alive restart that has not yet set
  // it again will not.
  void RequestStop();
  void JoinMonitor();
  void SetButtonsRunning(bool running);

  Host m_host;
  CDVKSETTINGdlg m_dlgSetting;
  std::unique_ptr<ServerManager> m_manager;

  mutable std::mutex m_shownMutex;
  std::string m_strCaption = "Tovan Server";
  std::string m_strStatus = "Stopped.";
  int m_nBitmap = kBitmapStopped;
  std::string m_strExportDrive;

  std::thread m_serverThread;
  std::atomic<bool> m_serverThreadDone{false};
  // Guards the run flag between Stop and a keep-alive restart.
  std::mutex m_runMutex;
  bool m_stopRequested = false;
  std::thread m_monitorThread;
  std::mutex m_monitorMutex;  // m_monitorThread is joined by two threads
  std::thread m_statusThread;
  std::mutex m_statusMutex;
  std::condition_variable m_statusCv;
  bool m_closed = false;
};

}  // namespace server
