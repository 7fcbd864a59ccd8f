#include "server/app/server_dialog.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/core/settings.h"
#include "server/dispatch/core.h"
#include "server/dispatch/resource_monitor.h"
#include "server/worker/worker_process.h"

namespace server {
namespace {

using platform::Clock;

constexpr Clock::Duration kStatusPeriod{500};
// How often the server thread without a core looks at the run flag.
constexpr Clock::Duration kRunPoll{100};

CServerContext& Ctx() {
  return CServerContext::GetInstance();
}

bool IsWritableFolder(const std::string& path) {
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string CurrentFolder() {
  char buf[4096] = {};
  if (::getcwd(buf, sizeof buf) == nullptr) return {};
  return buf;
}

}  // namespace

CTovanServerApp::CTovanServerApp() = default;
CTovanServerApp::~CTovanServerApp() {
  ExitInstance();
}

namespace {

void SayNotStarted(const std::string& line) {
  WriteLog(line);
  std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int CTovanServerApp::InitInstance(const std::function<int()>& runWindow) {
  std::string error;
  m_instance = platform::SingleInstance::Acquire(kInstanceName, &error);
  if (m_instance == nullptr) {
    // Another running instance is said as clearly as a lock that cannot be
    // made, and neither is a clean stop.
    if (error.empty()) {
      std::string folderError;
      const std::string folder = platform::RuntimeFolder(&folderError);
      SayNotStarted(
          format_str("another report server is running (it holds %s/%s.lock): not "
                     "starting another",
                     folder.c_str(), kInstanceName));
    } else {
      SayNotStarted("cannot take the single-instance lock: " + error);
    }
    return kExitNotStarted;
  }
  std::string work = Ctx().GetWorkingDirectory();
  if (work.empty()) work = CurrentFolder();
  if (work.empty()) {
    SayNotStarted("cannot take the lock of the working folder: the current folder is not known");
    ExitInstance();
    return kExitNotStarted;
  }
  error.clear();
  if (m_workLock.Take(work, &error) != WorkFolderLock::Result::kTaken) {
    SayNotStarted(error);
    ExitInstance();
    return kExitNotStarted;
  }
  if (const std::string problem = WorkFolderProblem(work); !problem.empty()) {
    SayNotStarted(problem);
    ExitInstance();
    return kExitNotStarted;
  }
  const int code = runWindow ? runWindow() : 0;
  ExitInstance();
  return code;
}

int CTovanServerApp::ExitInstance() {
  m_workLock.Release();
  m_instance.reset();
  return 0;
}

CTovanServerDlg::Host CTovanServerDlg::DefaultHost() {
  Host h;
  h.makeManager = [] { return MakeServerManager(); };
  h.killWorkers = [] { KillWorkerProcesses(); };
  h.resourceMonitor = [] {
    ProcResourceFigures figures;
    ResourceMonitorProc(figures);
  };
  return h;
}

CTovanServerDlg::CTovanServerDlg(Host host)
    : m_host(std::move(host)), m_dlgSetting(m_host.settingsHost) {
  if (m_host.makeManager) m_manager = m_host.makeManager();
}

CTovanServerDlg::~CTovanServerDlg() {
  if (m_serverThread.joinable() || m_monitorThread.joinable() || m_statusThread.joinable()) {
    OnClose();
  }
  m_manager.reset();
}

std::string CTovanServerDlg::WorkerVersionCaption(const std::string& workingDirectory) {
  std::ifstream in(
      platform::paths::Join(workingDirectory, std::string(kWorkerImageName) + ".version"));
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  unsigned v[4] = {};
  char tail = 0;
  if (std::sscanf(line.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) {
    return {};
  }
  for (unsigned x : v) {
    if (x > 0xFFFF) return {};
  }
  return format_str("Tovan Server  v%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
}

bool CTovanServerDlg::IsExportDriveUsable(const std::string& drive) const {
  return m_host.settingsHost.isExportDriveUsable && m_host.settingsHost.isExportDriveUsable(drive);
}

bool CTovanServerDlg::IsExportFolderWritable(const std::string& folder) const {
  if (!IsExportDriveUsable(folder)) return false;
  return m_host.canWriteFolder ? m_host.canWriteFolder(folder) : IsWritableFolder(folder);
}

bool CTovanServerDlg::OnInitDialog() {
  m_btnStop.enabled = false;
  const std::string work =
      m_host.workingDirectory.empty() ? CurrentFolder() : m_host.workingDirectory;
  Ctx().SetWorkingDirectory(work);
  {
    const std::string caption = WorkerVersionCaption(work);
    std::lock_guard<std::mutex> lock(m_shownMutex);
    m_strCaption = caption.empty() ? "Tovan Server" : caption;
  }
  WriteStartStopMsg(2);
  ReportUnreadableSettings("the defaults are used");
  m_dlgSetting.LoadSettings(false);
  m_dlgSetting.EnumerateDrives();
  const std::string configured = m_dlgSetting.m_strDrive;
  m_strExportDrive.clear();
  bool usable = false;
  for (const auto& d : m_dlgSetting.m_setDrives) {
    if (configured.find(d) != std::string::npos) {
      m_strExportDrive = configured;
      break;
    }
  }
  // "/" is a mount point inside every absolute path, so the walk above takes
  // any configured folder. A folder that is missing or cannot be written is
  // what a drive letter of no usable drive is elsewhere: a folder the server
  // can write stands in for it, and the one who runs the server is told.
  usable = !m_strExportDrive.empty() && IsExportFolderWritable(m_strExportDrive);
  if (!usable) {
    std::vector<std::string> fallbacks;
    if (m_host.exportFallbacks) {
      fallbacks = m_host.exportFallbacks();
    } else {
      fallbacks = {platform::paths::HomeFolder(), work};
    }
    m_strExportDrive.clear();
    for (const auto& f : fallbacks) {
      // Never the root folder: the server may run as the superuser, and
      // reports would land among the system's own folders.
      if (f == "/") continue;
      if (!f.empty() && IsExportFolderWritable(f)) {
        m_strExportDrive = f;
        usable = true;
        break;
      }
    }
    std::string line;
    if (usable) {
      line = format_str("Export drive [%s] is not usable, the default export drive [%s] is used",
                        LogText(configured).c_str(), LogText(m_strExportDrive).c_str());
    } else {
      // Nothing to export to: the server stays stopped until the settings
      // name a folder it can write.
      m_strExportDrive = configured;
      line = format_str(
          "Export drive [%s] is not usable, and no other export folder can be written: the server "
          "is not started",
          LogText(configured).c_str());
    }
    WriteLog(line);
    std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
    std::fflush(stderr);
  }
  m_statusThread = std::thread([this] { StatusThreadProc(); });
  if (usable) {
    OnBnClickedStart();
  } else {
    OnBnClickedStop();
  }
  return true;
}

void CTovanServerDlg::SetButtonsRunning(bool running) {
  m_btnStart.enabled = !running;
  m_btnStop.enabled = running;
  m_btnSetting.enabled = !running;
}

void CTovanServerDlg::OnBnClickedStart() {
  if (m_serverThread.joinable()) {
    if (!m_serverThreadDone.load()) return;  // already running
    m_serverThread.join();
  }
  LoadStartSettings();
  auto& ctx = Ctx();
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_stopRequested = false;
    ctx.m_bServerRun = true;
  }
  StartServerThread();
  if (ctx.m_nPsExcuteMode.load() != 0 && m_host.resourceMonitor) {
    std::lock_guard<std::mutex> lock(m_monitorMutex);
    m_monitorThread = std::thread(m_host.resourceMonitor);
  }
  ctx.m_nDisplayState = 1;
  SetButtonsRunning(true);
  WriteStartStopMsg(1);
}

void CTovanServerDlg::StartServerThread() {
  m_serverThreadDone = false;
  m_serverThread = std::thread([this] {
    ServerThreadProc();
    m_serverThreadDone = true;
  });
}

void CTovanServerDlg::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_stopRequested = true;
    Ctx().m_bServerRun = false;
  }
  if (m_manager) m_manager->SignalStop();
}

void CTovanServerDlg::StopServerThread() {
  if (m_serverThread.joinable()) m_serverThread.join();
}

void CTovanServerDlg::JoinMonitor() {
  std::lock_guard<std::mutex> lock(m_monitorMutex);
  if (m_monitorThread.joinable()) m_monitorThread.join();
}

void CTovanServerDlg::OnBnClickedStop() {
  auto& ctx = Ctx();
  RequestStop();
  ctx.m_nDisplayState = 2;
  SetButtonsRunning(false);
  StopServerThread();
  JoinMonitor();
  // A keep-alive restart that ran meanwhile has shown the server running.
  ctx.m_nDisplayState = 2;
  SetButtonsRunning(false);
  WriteStartStopMsg(0);
  if (m_host.killWorkers) m_host.killWorkers();
}

void CTovanServerDlg::ServerThreadProc() {
  auto& ctx = Ctx();
  for (;;) {
    if (m_manager) {
      m_manager->Start();
    } else {
      while (ctx.m_bServerRun.load()) Clock::SleepFor(kRunPoll);
    }
    if (!ctx.m_bKeepAliveRestart.load()) return;
    if (m_host.restartHook) m_host.restartHook(RestartStage::Begun);
    // The collection client's keep-alive lapsed: the stop steps, without
    // waiting for this thread, then the core once more. No settings are read
    // and the resource monitor is not started again. A close may begin at any
    // moment meanwhile; the state it has set stays.
    ctx.m_bServerRun = false;
    ctx.ShowState(2);
    SetButtonsRunning(false);
    if (m_manager) m_manager->SignalStop();
    JoinMonitor();
    WriteStartStopMsg(0);
    if (m_host.killWorkers) m_host.killWorkers();
    {
      std::lock_guard<std::mutex> lock(m_runMutex);
      if (m_stopRequested) {  // Stop came during the restart steps
        ctx.m_bKeepAliveRestart = false;
        return;
      }
      ctx.m_bServerRun = true;
    }
    if (m_host.restartHook) m_host.restartHook(RestartStage::Restarting);
    ctx.m_bKeepAliveRestart = false;
    ctx.ShowState(1);
    SetButtonsRunning(true);
    WriteStartStopMsg(1);
    if (m_host.postStatus) m_host.postStatus();
  }
}

void CTovanServerDlg::StatusThreadProc() {
  auto& ctx = Ctx();
  for (;;) {
    if (ctx.m_nDisplayState.load() == -1) return;
    if (ctx.m_bServerRun.load()) {
      if (ctx.m_bFinishing.load() == 1) {
        ctx.ShowState(3);
      } else {
        const std::int32_t n = ctx.m_nPoolEntryCount.load();
        if (n > 0) ctx.ShowState(3);
        if (n == 0) ctx.ShowState(1);
      }
    }
    if (m_host.postStatus) m_host.postStatus();
    // The close ends this thread whatever state another thread has shown.
    std::unique_lock<std::mutex> lock(m_statusMutex);
    if (Clock::WaitFor(m_statusCv, lock, kStatusPeriod, [this] { return m_closed; })) return;
  }
}

void CTovanServerDlg::OnServerStatus() {
  const std::int32_t state = Ctx().m_nDisplayState.load();
  std::lock_guard<std::mutex> lock(m_shownMutex);
  switch (state) {
    case 1:
      m_nBitmap = kBitmapStarted;
      m_strStatus = "Start.";
      break;
    case 2:
      m_nBitmap = kBitmapStopped;
      m_strStatus = "Stopped.";
      break;
    case 3:
      m_nBitmap = kBitmapRunning;
      m_strStatus = "Running";
      break;
    default:
      break;
  }
}

void CTovanServerDlg::OnBnClickedSetting(const std::function<void(CDVKSETTINGdlg&)>& showModal) {
  m_dlgSetting.OnInitDialog();
  if (showModal) showModal(m_dlgSetting);
}

void CTovanServerDlg::OnClose() {
  {
    std::lock_guard<std::mutex> lock(m_statusMutex);
    if (m_closed) return;
  }
  auto& ctx = Ctx();
  RequestStop();
  ctx.m_nDisplayState = -1;
  StopServerThread();
  JoinMonitor();
  {
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_closed = true;
  }
  m_statusCv.notify_all();
  if (m_statusThread.joinable()) m_statusThread.join();
  WriteStartStopMsg(0);
  if (m_host.killWorkers) m_host.killWorkers();
  // Held replies live only as long as the server: the operator learns which
  // clients were never told.
  ctx.SayDroppedHeldReplies();
  SaveServerConfig();
}

std::string CTovanServerDlg::Caption() const {
  std::lock_guard<std::mutex> lock(m_shownMutex);
  return m_strCaption;
}

std::string CTovanServerDlg::StatusText() const {
  std::lock_guard<std::mutex> lock(m_shownMutex);
  return m_strStatus;
}

int CTovanServerDlg::StatusBitmap() const {
  std::lock_guard<std::mutex> lock(m_shownMutex);
  return m_nBitmap;
}

}  // namespace server
