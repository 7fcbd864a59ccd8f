#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_dialog.h"
#include "main_frame.h"
#include "recent_files.h"

namespace desktop {

// The file dialog of File New: its initial folder and filter (the filter in
// the framework's "text|patterns|...||" form).
struct FileNewRequest {
  std::string initialFolder;
  std::string filter;
};

// The filter of File New's file dialog.
const char* LogFileFilter();

// "Tovan Studio, v" and the product version with every "," made a ".".
std::string AboutVersionText(const std::string& productVersion);
// The product version set at build time, in the version resource's form
// ("22, 0, 0, 0").
std::string ProductVersion();

// The desktop application without its windows: start-up, File New, File
// Open and the batch dialog's lifetime. The choosers, the message box and the
// showing of the batch dialog are seams a view or a test fills.
class CVelkReportApp {
 public:
  struct Host {
    std::function<void(const std::string&)> messageBox;
    // The chosen paths, or nullopt when the dialog was cancelled.
    std::function<std::optional<std::vector<std::string>>(const FileNewRequest&)> chooseLogFiles;
    std::function<std::optional<std::vector<std::string>>()> chooseModelFolders;
    // Shows the batch dialog modally; returns when it has ended.
    std::function<void(CVelkReport_GarvelonDlg&)> showBatchDialog;
    // Opens a document window for a workbook file.
    std::function<void(const std::string&)> openDocument;
  };

  CVelkReportApp(std::string programFolder, Host host,
                 std::string profilePath = ApplicationProfilePath());
  // The process-wide report-type tables are emptied with the application.
  ~CVelkReportApp();
  CVelkReportApp(const CVelkReportApp&) = delete;
  CVelkReportApp& operator=(const CVelkReportApp&) = delete;

  // Registers the worker's messages, tells the host the product name and
  // builds the main frame; false when the frame cannot be built.
  bool InitInstance();
  // The frame saves its options as its window goes.
  void ExitInstance();

  void OnFileNew();
  void OnFileOpen();
  // An entry of the Recent File list was chosen (0 is the first): a folder
  // is opened as File Open opens one, a file as a document. An entry whose
  // file is gone is taken off the list with a message.
  void OnOpenRecentFile(size_t index);
  // A document window opened a workbook: it heads the Recent File list.
  void AddToRecentFileList(const std::string& path);
  const RecentFileList& RecentFiles() const { return recent_; }

  CMainFrame& Frame() { return *frame_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  std::string SettingsPath(const char* file) const;

 private:
  void Message(const std::string& text);
  // False, with the reason, when velkOpen.xml could not be written.
  bool SaveModelFolders(const std::vector<std::string>& folders, std::string* why);
  void AddToRecent(const std::string& path);

  const std::string programFolder_;
  const std::string settingsFolder_;
  Host host_;
  std::string profilePath_;
  RecentFileList recent_;
  std::unique_ptr<CMainFrame> frame_;
  bool exited_ = false;
};

}  // namespace desktop
