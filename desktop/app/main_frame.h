#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands.h"
#include "options.h"
#include "report_type_tree.h"
#include "toolbars.h"

namespace platform {
class MessageWindow;
}

namespace desktop {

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
// visibility, the looks, the toolbars, the current options and the message
// endpoint that forwards the worker's messages to the batch dialog.
class CMainFrame {
 public:
  // Shows the Options dialog modally; true when it ended with OK.
  using OptionsRunner = std::function<bool(GeneralOptionDlg&)>;
  // Shows the toolbar customisation dialog modally.
  using CustomizeRunner = std::function<void(ToolbarSet&)>;

  CMainFrame(std::string programFolder, std::string profilePath = ApplicationProfilePath());
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Applies the saved look, builds both panes, loads the options.
  bool OnCreate();
  // Saves the options (the window is going).
  void OnDestroy();
  void LoadOptions();
  // False when an option file could not be written (TakeProblems says why).
  bool SaveOptions();
  void OnOptions();
  void SetOptionsRunner(OptionsRunner runner) { optionsRunner_ = std::move(runner); }
  void SetCustomizeRunner(CustomizeRunner runner) { customizeRunner_ = std::move(runner); }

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
  // The socket of the frame's own window, to which the worker posts; empty
  // when it could not be opened.
  std::string WindowPath() const;
  // How many of the worker's messages that reached the frame's window were
  // forwarded, and how many dropped.
  int ForwardedMessages() const { return forwarded_; }
  int DroppedMessages() const { return dropped_; }

  // The frame's menu, or the document menu while a document window is open,
  // with the Recent File list's entries in place of its placeholder.
  std::vector<MenuEntry> Menus(bool documentOpen,
                               const std::vector<std::string>& recent = {}) const;
  // The window's size and place and the places of the bars and the panes as
  // the window's framework saved
  // them, kept in the profile between runs. Each part is the framework's own
  // bytes; a part never saved, or damaged in the profile, reads as empty.
  enum class LayoutPart { kBars, kPanes, kUnpinned, kWindow };
  std::string SavedLayout(LayoutPart part) const;
  // Writes the parts in one replacement of the profile, synced before it
  // takes the profile's place, so that a program killed meanwhile leaves
  // the layout as it was or as it is now, never a mix. False, with the
  // reason in `why`, when the profile cannot be written (the layout is then
  // lost).
  bool SaveLayout(const std::vector<std::pair<LayoutPart, std::string>>& parts,
                  std::string* why = nullptr);
  bool SaveLayout(LayoutPart part, const std::string& bytes) { return SaveLayout({{part, bytes}}); }
  // Removes the profile's temporary siblings that earlier runs killed while
  // writing it left behind; those of a program still running stay.
  void RemoveLeftovers() const;

  // The four panes of the status bar.
  std::vector<std::string> StatusIndicators() const { return {"", "CAP", "NUM", "SCRL"}; }
  std::string Title() const { return "Tovan Studio"; }
  const std::string& ProfilePath() const { return profilePath_; }
  // The settings that could not be used or kept since the last call: the
  // option files' and the profile's, each naming its file and what was done.
  std::vector<std::string> TakeProblems();
  // A setting that could not be kept, to be said with the others.
  void AddProblem(std::string problem) { problems_.push_back(std::move(problem)); }

  int CurrentLook() const { return look_; }
  bool ToolbarVisible() const { return toolbars_.Find(cmd::kViewToolbar)->visible; }
  bool StatusBarVisible() const { return statusBar_; }
  bool ReportTypeVisible() const { return reportTypeVisible_; }
  bool ReportOptionVisible() const { return reportOptionVisible_; }

  ReportTypePane& ReportType() { return *reportType_; }
  ReportOptionPane& ReportOption() { return reportOption_; }
  ToolbarSet& Toolbars() { return toolbars_; }
  // The user toolbar images: "UserImages.bmp" beside the program.
  std::string UserImagesPath() const { return programFolder_ + "/UserImages.bmp"; }
  DesktopOptions& Options() { return options_; }
  const std::string& ProgramFolder() const { return programFolder_; }

 private:
  void Changed();
  void OpenWindow();
  void CloseWindow();

  const std::string programFolder_;
  const std::string profilePath_;
  DesktopOptions options_;
  std::string profileProblem_;
  // Kept layout values that are no hex text, found as they are read.
  mutable std::vector<std::string> layoutProblems_;
  std::vector<std::string> problems_;
  // Why a profile value could not be written; said once for the look and
  // the status bar each.
  void ProfileWritten(bool ok, const char* what);
  std::shared_ptr<TreeElement> root_;
  std::unique_ptr<ReportTypePane> reportType_;
  ReportOptionPane reportOption_;
  ToolbarSet toolbars_;
  int look_ = cmd::kLookDefault;
  bool statusBar_ = true;
  bool reportTypeVisible_ = true;
  bool reportOptionVisible_ = true;
  OptionsRunner optionsRunner_;
  CustomizeRunner customizeRunner_;
  std::function<void()> changed_;
  std::unique_ptr<platform::MessageWindow> window_;
  std::thread receiver_;
  std::atomic<bool> open_{false};
  std::atomic<int> forwarded_{0};
  std::atomic<int> dropped_{0};
};

}  // namespace desktop
