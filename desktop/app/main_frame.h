#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "report_type_tree.h"

namespace desktop {

// Command identifiers of the main frame's menus and toolbar.
namespace cmd {
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileClose = 57602;
constexpr int kFileMru = 57616;
constexpr int kAppExit = 57665;
constexpr int kAppAbout = 57664;
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;
constexpr int kViewReportOption = 150;
constexpr int kViewReportType = 310;
constexpr int kSiteManager = 220;
constexpr int kOptions = 32778;
constexpr int kWindowNew = 57648;
constexpr int kWindowCascade = 57650;
constexpr int kWindowTile = 57651;
constexpr int kWindowArrange = 57649;
constexpr int kEditCut = 57635;
constexpr int kEditCopy = 57634;
constexpr int kEditPaste = 57637;
constexpr int kNextPane = 57680;
constexpr int kPreviousPane = 57681;
constexpr int kLookFirst = 205;
constexpr int kLookLast = 219;
constexpr int kLookDefault = 219;
}  // namespace cmd

// One entry of a menu: a command, a separator (id 0, no text) or a submenu.
struct MenuEntry {
  int id = 0;
  std::string text;
  std::vector<MenuEntry> children;
};

// One of the twelve looks: its command, its menu text and the visual manager
// it stands for (the view maps it to a style and a palette of its own).
struct Look {
  int id;
  const char* menuText;
  const char* manager;
};
const std::vector<Look>& Looks();
// The look of a command; any id outside the table is the Office 2007 look.
const Look& LookOf(int id);

// A keyboard accelerator: key text as Qt reads it ("Ctrl+N") and command.
struct Accelerator {
  const char* keys;
  int id;
};
const std::vector<Accelerator>& Accelerators();

// The "Report Option" pane: its grid stays empty; each reset is counted.
class ReportOptionPane {
 public:
  void ResetGrid() {
    gridReset_ = true;
    ++resets_;
  }
  bool GridReset() const { return gridReset_; }
  int Resets() const { return resets_; }

 private:
  bool gridReset_ = false;
  int resets_ = 0;
};

// The application profile: an ini file in the user's configuration folder.
std::string ApplicationProfilePath();

// The desktop program's main window without its window: menus, pane and bar
// visibility, the looks, the current options and the forwarding of the
// worker's messages to the batch dialog.
class CMainFrame {
 public:
  // Shows the Options dialog modally; true when it ended with OK.
  using OptionsRunner = std::function<bool(GeneralOptionDlg&)>;

  CMainFrame(std::string programFolder, std::string profilePath = ApplicationProfilePath());

  // Applies the saved look, builds both panes, loads the options.
  bool OnCreate();
  // Saves the options (the window is going).
  void OnDestroy();
  void LoadOptions();
  void SaveOptions();
  void OnOptions();
  void SetOptionsRunner(OptionsRunner runner) { optionsRunner_ = std::move(runner); }

  // A menu, toolbar or accelerator command that the frame handles; false
  // when the command is not the frame's.
  bool OnCommand(int id);
  void OnApplicationLook(int id);
  // The check mark of a command: the current look, a visible bar or pane.
  bool IsChecked(int id) const;
  // Runs after a look, bar or pane changed (the view follows).
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  // The worker's status message that reached the frame: posted on to the
  // batch dialog's window; false (dropped) when there is none.
  bool OnConsoleToControl(int64_t wParam, int64_t lParam);

  // The frame's menu, or the document menu while a document window is open.
  std::vector<MenuEntry> Menus(bool documentOpen) const;
  // The four panes of the status bar.
  std::vector<std::string> StatusIndicators() const { return {"", "CAP", "NUM", "SCRL"}; }
  std::string Title() const { return "Tovan Studio"; }

  int CurrentLook() const { return look_; }
  bool ToolbarVisible() const { return toolbar_; }
  bool StatusBarVisible() const { return statusBar_; }
  bool ReportTypeVisible() const { return reportTypeVisible_; }
  bool ReportOptionVisible() const { return reportOptionVisible_; }

  ReportTypePane& ReportType() { return *reportType_; }
  ReportOptionPane& ReportOption() { return reportOption_; }
  DesktopOptions& Options() { return options_; }
  const std::string& ProgramFolder() const { return programFolder_; }

 private:
  void Changed();

  const std::string programFolder_;
  const std::string profilePath_;
  DesktopOptions options_;
  std::shared_ptr<TreeElement> root_;
  std::unique_ptr<ReportTypePane> reportType_;
  ReportOptionPane reportOption_;
  int look_ = cmd::kLookDefault;
  bool toolbar_ = true;
  bool statusBar_ = true;
  bool reportTypeVisible_ = true;
  bool reportOptionVisible_ = true;
  OptionsRunner optionsRunner_;
  std::function<void()> changed_;
};

}  // namespace desktop
