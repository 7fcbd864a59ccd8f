/*
 * Drives the application's life cycle and its File commands, with dialogs and messages left to the
 * functions in Host. InitInstance must succeed before File New, which works on the frame. The
 * commands hand their choices on through files in the settings folder, and a choice that cannot be
 * written stops the command before anything is run or opened. Opened paths go to the recent list,
 * whose write failures are passed to the frame instead of interrupting the user.
 */
#include "studio_app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "hoststub/common.h"
#include "hoststub/mainmodule.h"
#include "hoststub/options.h"
#include "platform/paths.h"
#include "platform/settings_folder.h"
#include "platform/window_message.h"

#ifndef TOVAN_PRODUCT_VERSION
#define TOVAN_PRODUCT_VERSION "0, 0, 0, 0"
#endif

namespace desktop {

namespace {
// A choice of exactly 1000 files is accepted; 1001 is refused.
constexpr size_t kMaxLogFiles = 1000;
}  // namespace

const char* LogFileFilter() {
  return "Drm Log File(*.drm;*.drx;*.scx)|*.drm;*.drx;*.scx|Dlf Log File(*.dlf)|*.dlf|"
         "Isf Log File(*.isf)|*.isf|All Files (*.*)|*.*||";
}

// Only the commas change and the spaces stay: "22, 0, 0, 0" becomes "Tovan Studio, v22. 0. 0. 0".
std::string AboutVersionText(const std::string& productVersion) {
  std::string version = productVersion;
  std::replace(version.begin(), version.end(), ',', '.');
  return "Tovan Studio, v" + version;
}

std::string ProductVersion() {
  return TOVAN_PRODUCT_VERSION;
}

// Members are initialized in the order the class declares them: programFolder_ has to stay ahead
// of settingsFolder_, and profilePath_ ahead of recent_, which reads the profile at once.
CVelkReportApp::CVelkReportApp(std::string programFolder, Host host, std::string profilePath)
    : programFolder_(std::move(programFolder)),
      settingsFolder_(platform::SettingsFolder(programFolder_)),
      host_(std::move(host)),
      profilePath_(std::move(profilePath)),
      recent_(profilePath_) {}

CVelkReportApp::~CVelkReportApp() {
  ExitInstance();
  frame_.reset();
  // The item map holds plain pointers that do not keep their elements alive, and a later
  // application in the same process needs the names free again.
  AppReportTypeTables().Clear();
}

std::string CVelkReportApp::SettingsPath(const char* file) const {
  return settingsFolder_ + "/" + file;
}

bool CVelkReportApp::InitInstance() {
  platform::RegisterWindowMessage(kControlToConsole);
  platform::RegisterWindowMessage(kConsoleToControl);
  VelkSetProductName("Tovan");
  frame_ = std::make_unique<CMainFrame>(programFolder_, profilePath_);
  if (!frame_->OnCreate()) {
    frame_.reset();
    return false;
  }
  return true;
}

void CVelkReportApp::ExitInstance() {
  // Both an explicit call and the destructor come through here; exited_ keeps OnDestroy to one
  // call, and a frame that was never built is skipped.
  if (exited_ || !frame_) return;
  exited_ = true;
  frame_->OnDestroy();
}

void CVelkReportApp::Message(const std::string& text) {
  if (host_.messageBox) host_.messageBox(text);
}

void CVelkReportApp::OnFileNew() {
  CMainFrame& frame = *frame_;
  if (!frame.SaveOptions()) {
    // The worker reads its options from these files: a run now would use
    // what they held before, not what is chosen.
    std::string text = "The options could not be saved, so no run starts:";
    for (const std::string& p : frame.Options().TakeProblems()) text += "\n\n" + p;
    Message(text);
    return;
  }
  if (frame.ReportType().SelectedReportTypes().empty()) {
    Message("Report type must be specified.");
    return;
  }
  if (!host_.chooseLogFiles) return;
  const auto chosen = host_.chooseLogFiles({frame.Options().lastLogFolder, LogFileFilter()});
  if (!chosen) return;
  std::optional<uint16_t> runType;
  bool differing = false;
  for (const std::string& path : *chosen) {
    const uint16_t type = CCommFunc::CheckLoggingFileType(path.c_str());
    // The first file sets the type for the run. The loop goes on after a mismatch, so the message
    // comes once for each file that differs from the first, and lastLogFolder ends up taken from
    // the last path.
    if (!runType) {
      runType = type;
    } else if (type != *runType) {
      differing = true;
      Message(
          "Model cannot be built from log files with differing extensions. Please use single log "
          "file.");
    }
    frame.Options().lastLogFolder = comGetFilePath(path.c_str()).str();
  }
  if (chosen->empty()) return;
  if (chosen->size() > kMaxLogFiles) {
    Message("Please select fewer items and try again");
    return;
  }
  std::vector<CString> files(chosen->begin(), chosen->end());
  std::string error;
  if (!platform::paths::MakeFolders(settingsFolder_, &error)) {
    Message("The chosen log files could not be saved for the run, so no run starts: " + error);
    return;
  }
  // The run reads the list back from this file: one that could not be
  // written would run the files of a run before.
  if (!CXml().SaveLogFilesSetting(SettingsPath("velkLogFiles.xml").c_str(), files)) {
    std::string why = xmlLastError().str();
    if (why.empty()) why = SettingsPath("velkLogFiles.xml") + ": could not be written";
    Message("The chosen log files could not be saved for the run, so no run starts: " + why);
    return;
  }
  // Log files of differing kinds are saved, but no model can be built
  // from them: no run starts.
  if (differing) return;
  // The dialog registers itself as the target of the frame's forwarding
  // while it exists and clears that before it goes.
  CVelkReport_GarvelonDlg dialog(programFolder_);
  // Any merge value other than 1 leaves the files to be run separately.
  dialog.batch = frame.Options().merge == 1;
  // The worker posts to the main frame, which forwards to the dialog.
  dialog.SetControlWindow(frame.WindowPath());
  if (host_.showBatchDialog) host_.showBatchDialog(dialog);
  // The dialog shows the row that could not run; this says why.
  if (const std::string stop = dialog.StopReason(); !stop.empty()) {
    Message("The run stopped: " + stop + ".");
  }
  // Ended already by the dialog; this only makes sure its clean-up is done
  // before it is told of.
  dialog.Runner().Finish();
  if (const std::string kept = dialog.Runner().KeptNotice(); !kept.empty()) {
    Message("After the run: " + kept + ".");
  }
}

void CVelkReportApp::OnFileOpen() {
  if (!host_.chooseModelFolders) return;
  const auto chosen = host_.chooseModelFolders();
  if (!chosen) return;
  std::string why;
  if (!SaveModelFolders(*chosen, &why)) {
    Message("The chosen model folders could not be saved, so they are not opened: " + why);
    return;
  }
  // Each folder goes to the front in turn, so A, B, C ends as C, B, A; of five different folders
  // the first drops off the list of four.
  for (const std::string& folder : *chosen) AddToRecent(folder);
}

// The why pointer must not be null, as it is written through without a check. The XML layer's own
// reason is preferred, and the fallback text keeps a failed write from going unexplained.
bool CVelkReportApp::SaveModelFolders(const std::vector<std::string>& chosen, std::string* why) {
  std::vector<CString> folders(chosen.begin(), chosen.end());
  if (!platform::paths::MakeFolders(settingsFolder_, why)) return false;
  if (!CXml().SaveModelOpenSetting(SettingsPath("velkOpen.xml").c_str(), folders)) {
    *why = xmlLastError().str();
    if (why->empty()) *why = SettingsPath("velkOpen.xml") + ": could not be written";
    return false;
  }
  return true;
}

// An empty path or one with a line break counts as success in Add, so nothing is reported for it.
void CVelkReportApp::AddToRecent(const std::string& path) {
  std::string why;
  if (!recent_.Add(path, &why) && frame_) {
    frame_->AddProblem(profilePath_ + ": the Recent File list could not be kept in it (" + why +
                       "); it holds for this run only");
  }
}

void CVelkReportApp::AddToRecentFileList(const std::string& path) {
  AddToRecent(path);
}

void CVelkReportApp::OnOpenRecentFile(size_t index) {
  // The index counts in the list as the profile holds it now, which may be shorter than one shown
  // earlier; an index past its end is ignored.
  recent_.Load();
  if (index >= recent_.Entries().size()) return;
  // A copy, because Remove and Add below change the list it comes from.
  const std::string path = recent_.Entries()[index];
  std::error_code ec;
  // With the error code, a failed lookup gives a status to test instead of an exception.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    std::string why;
    if (!recent_.Remove(index, &why) && frame_) {
      frame_->AddProblem(profilePath_ + ": the Recent File list could not be kept in it (" + why +
                         "); it holds for this run only");
    }
    Message("Cannot open " + path +
            ".\nIt no longer exists and has been taken off the Recent File list.");
    return;
  }
  if (std::filesystem::is_directory(status)) {
    std::string why;
    if (!SaveModelFolders({path}, &why)) {
      Message("The model folder could not be saved, so it is not opened: " + why);
      return;
    }
    AddToRecent(path);
  } else if (host_.openDocument) {
    host_.openDocument(path);
    AddToRecent(path);
  }
}

}  // namespace desktop
