/*
 * Holds the state behind the application's main frame: its look, panes, toolbars, menus and check
 * marks, and the profile that keeps settings between runs. The constructor clears leftover
 * temporary files and reads the look and status bar; OnCreate then applies the look, opens the
 * message window and prepares the panes and options. Commands enter through OnCommand, which
 * changes the state and lets the interface know through Changed. Meanwhile a receiver thread
 * passes the worker's messages on to the batch dialog, and problems with the profile gather as
 * texts until TakeProblems hands them out.
 */
#include "main_frame.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "batch_dialog.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/window_message.h"

namespace desktop {

namespace {

constexpr const char* kProfileSection = "Workspace";
constexpr const char* kLookKey = "ApplicationLook";
constexpr const char* kStatusBarKey = "StatusBar";

int ReadLook(const std::string& profile) {
  const std::string text = platform::ini::GetString(profile, kProfileSection, kLookKey,
                                                    std::to_string(cmd::kLookDefault));
  try {
    size_t used = 0;
    const int id = std::stoi(text, &used);
    // stoi stops at the first character it cannot use, so the count is compared with the whole
    // length: "208x" gives 208 with 3 of 4 characters used and falls back to 219. Empty text and a
    // number too large for an int throw, and end in the same default.
    return used == text.size() ? id : cmd::kLookDefault;
  } catch (...) {
    return cmd::kLookDefault;
  }
}

// The layout parts are binary; the profile is line based, so they are kept
// as hexadecimal digits.
const char* LayoutKey(CMainFrame::LayoutPart part) {
  // These names are the keys in users' profiles. Renaming one makes a layout saved earlier read as
  // absent.
  switch (part) {
    case CMainFrame::LayoutPart::kBars:
      return "BarState";
    case CMainFrame::LayoutPart::kPanes:
      return "PaneState";
    case CMainFrame::LayoutPart::kUnpinned:
      return "UnpinnedPanes";
    case CMainFrame::LayoutPart::kWindow:
      return "WindowPlacement";
  }
  return "";
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Taken as unsigned, c >> 4 stays within 0 to 15. A plain char may be signed, and an octet such
  // as 0xAB would then index before the table.
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty for anything but an even run of hexadecimal digits.
std::string FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    // One bad digit discards what was decoded so far, so a caller gets the whole value or nothing.
    // A good pair such as "4a" gives 4 * 16 + 10 = 74.
    if (high < 0 || low < 0) return {};
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

const std::vector<Look>& Looks() {
  static const std::vector<Look> looks = {
      {205, "Windows &2000", "base"},
      {206, "Office &XP", "Office XP"},
      {207, "&Windows XP", "Windows XP"},
      {208, "Office 200&3", "Office 2003"},
      {209, "Visual Studio 200&5", "Visual Studio 2005"},
      {210, "Visual Studio 200&8", "Visual Studio 2008"},
      {215, "&Blue Style", "Office 2007 blue"},
      {216, "B&lack Style", "Office 2007 black"},
      {217, "&Silver Style", "Office 2007 silver"},
      {218, "&Aqua Style", "Office 2007 aqua"},
      {219, "Win&dows 7", "Windows 7"},
  };
  return looks;
}

const Look& LookOf(int id) {
  // Stands for an id that is not in the table. OnCommand accepts the whole range 205 to 219, so
  // 211 to 214 can become the current look and end here. Being static, it can be returned by
  // reference.
  static const Look office2007{0, "", "Office 2007"};
  for (const Look& look : Looks()) {
    if (look.id == id) return look;
  }
  return office2007;
}

const std::vector<Accelerator>& Accelerators() {
  // A command may stand here more than once: 57643 answers to both Ctrl+Z and Alt+Backspace. A
  // search by command must expect several keys.
  static const std::vector<Accelerator> table = {
      {"Ctrl+N", cmd::kFileNew},
      {"Ctrl+O", cmd::kFileOpen},
      {"Ctrl+S", 57603},
      {"Ctrl+P", 57607},
      {"Ctrl+Z", 57643},
      {"Ctrl+X", cmd::kEditCut},
      {"Ctrl+C", cmd::kEditCopy},
      {"Ctrl+V", cmd::kEditPaste},
      {"Alt+Backspace", 57643},
      {"Shift+Del", cmd::kEditCut},
      {"Ctrl+Ins", cmd::kEditCopy},
      {"Shift+Ins", cmd::kEditPaste},
      {"F6", 57680},
      {"Shift+F6", 57681},
  };
  return table;
}

std::string ApplicationProfilePath() {
  return platform::paths::Join(platform::paths::ConfigFolder(), "TovanStudio.ini");
}

CMainFrame::CMainFrame(std::string programFolder, std::string profilePath)
    : programFolder_(std::move(programFolder)),
      profilePath_(std::move(profilePath)),
      options_(programFolder_),
      root_(std::make_shared<TreeElement>("")),
      reportType_(std::make_unique<ReportTypePane>(root_)),
      toolbars_(profilePath_) {
  RemoveLeftovers();
  look_ = ReadLook(profilePath_);
  // Only a status bar switched off is kept; anything else shows it.
  statusBar_ = platform::ini::GetString(profilePath_, kProfileSection, kStatusBarKey, "1") != "0";
}

CMainFrame::~CMainFrame() {
  // The receiver thread uses this object, and destroying a std::thread that is still joinable ends
  // the program, so it is stopped before the members go.
  CloseWindow();
}

void CMainFrame::OpenWindow() {
  if (window_) return;
  // Without its window the frame still works; the batch dialog then takes
  // the worker's messages on its own window.
  window_ = platform::MessageWindow::Create();
  if (!window_) return;
  // Set before the thread starts, since its loop tests the flag first and would end at once on
  // false.
  open_ = true;
  const uint32_t consoleToControl = platform::RegisterWindowMessage(kConsoleToControl);
  // The forwarding is a post and never waits, so it runs on the window's
  // own thread: the program's thread may be inside the modal batch dialog.
  receiver_ = std::thread([this, consoleToControl] {
    while (open_) {
      // The wait is limited to one second so that open_ is tested again even when no message
      // comes. The second test of open_ drops a message that arrives once closing has begun.
      const auto m = window_->Receive(std::chrono::milliseconds(1000));
      if (!m || !open_) continue;
      if (m->message == consoleToControl) {
        // The condition picks the counter: forwarded_ when the post succeeded, dropped_ when there
        // was no dialog, its window had no path or the post failed.
        ++(OnConsoleToControl(m->wParam, m->lParam) ? forwarded_ : dropped_);
      }
    }
  });
}

// The order matters: open_ goes false so that the loop can end, the window is shut down, and it is
// destroyed only after the thread that uses it has been joined. A second call finds no window and
// returns, so closing early and then destroying the frame works. It must not be called on the
// receiver thread, which cannot join itself.
void CMainFrame::CloseWindow() {
  if (!window_) return;
  open_ = false;
  window_->Shutdown();
  if (receiver_.joinable()) receiver_.join();
  window_.reset();
}

std::string CMainFrame::WindowPath() const {
  return window_ ? window_->Path() : std::string();
}

bool CMainFrame::OnCreate() {
  // look_ came from this same profile, so nothing is written here; the call still makes the
  // configuration folder and reports the change.
  OnApplicationLook(look_);
  OpenWindow();
  reportType_->Create();
  reportType_->SetAfterClick([this] { reportOption_.ResetGrid(); });
  reportOption_.ResetGrid();
  LoadOptions();
  // A profile that cannot be read (a folder, too large, unreadable) gives
  // the defaults; it is said once, here.
  const std::string problem = platform::ini::ReadProblem(profilePath_);
  if (!problem.empty()) {
    profileProblem_ = profilePath_ + ": " + problem +
                      "; the window's layout, toolbars, style and recent files are the defaults";
  }
  return true;
}

// The frame's own texts are moved out and their stores left empty, so each is handed over once and
// a later call brings only what has been added since.
std::vector<std::string> CMainFrame::TakeProblems() {
  std::vector<std::string> problems;
  if (!profileProblem_.empty()) problems.push_back(std::exchange(profileProblem_, {}));
  for (std::string& p : std::exchange(layoutProblems_, {})) problems.push_back(std::move(p));
  for (std::string& p : std::exchange(problems_, {})) problems.push_back(std::move(p));
  for (std::string& p : toolbars_.TakeProblems()) problems.push_back(std::move(p));
  for (std::string& p : options_.TakeProblems()) problems.push_back(std::move(p));
  return problems;
}

void CMainFrame::OnDestroy() {
  SaveOptions();
}

void CMainFrame::LoadOptions() {
  options_.Load();
}

bool CMainFrame::SaveOptions() {
  // The selection is read from the pane at the moment of saving, so the pane must still exist when
  // this runs.
  return options_.Save(reportType_->SelectedReportTypes());
}

void CMainFrame::ProfileWritten(bool ok, const char* what) {
  if (ok) return;
  // When the profile cannot even be read, that explains the failed write better than an error
  // number, so its text is preferred. The setting itself is not undone: the caller has already
  // changed it in memory.
  const std::string problem = platform::ini::ReadProblem(profilePath_);
  AddProblem(profilePath_ + ": " + what + " could not be kept in it (" +
             (problem.empty() ? std::string(std::strerror(errno != 0 ? errno : EIO)) : problem) +
             "); it holds for this run only");
}

std::string CMainFrame::SavedLayout(LayoutPart part) const {
  const std::string text =
      platform::ini::GetString(profilePath_, kProfileSection, LayoutKey(part), "");
  std::string bytes = FromHex(text);
  // An absent value and a damaged one both return empty, but only the damaged one is reported:
  // "abc" has an odd number of digits and decodes to nothing although text was there. Each call
  // that meets the damage adds the text again.
  if (bytes.empty() && !text.empty()) {
    layoutProblems_.push_back(profilePath_ + ": the kept value " + LayoutKey(part) +
                              " is damaged; that part of the layout starts as it is built");
  }
  return bytes;
}

bool CMainFrame::SaveLayout(const std::vector<std::pair<LayoutPart, std::string>>& parts,
                            std::string* why) {
  std::string ignored;
  // Bound to the caller's string or to a local one, so the steps below can set the reason without
  // testing for null.
  std::string& reason = why != nullptr ? *why : ignored;
  // A folder that cannot be made is the reason, not the missing file after it.
  const std::string folder = std::filesystem::path(profilePath_).parent_path().string();
  if (!folder.empty() && !platform::paths::MakeFolders(folder, &reason)) return false;
  // A profile that cannot be read is not written over (it may be the
  // user's, damaged): the ini functions refuse it too.
  const std::string problem = platform::ini::ReadProblem(profilePath_);
  if (!problem.empty()) {
    reason = "the file " + problem;
    return false;
  }
  // All parts in one replacement of the profile: a kill while it is kept
  // leaves the old layout or the new one, never a mix.
  std::vector<std::string> values;
  // entries keeps views into these strings, so the vector must not grow by moving them: a short
  // string holds its characters inside the object, and its view would be left dangling. Reserving
  // room for all the parts first prevents that.
  values.reserve(parts.size());
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (const auto& [part, bytes] : parts) {
    values.push_back(ToHex(bytes));
    entries.emplace_back(LayoutKey(part), values.back());
  }
  // Cleared so that an error from an earlier call is not given as the reason; EIO stands in when
  // the write fails without setting one.
  errno = 0;
  if (!platform::ini::WriteStrings(profilePath_, kProfileSection, entries)) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void CMainFrame::RemoveLeftovers() const {
  // "NAME.tmpPID" of a whole-file write, and "NAME.tmpPID.tmpPID" of a key
  // written into such a copy.
  const std::filesystem::path profile(profilePath_);
  const std::string prefix = profile.filename().string() + ".tmp";
  std::error_code ec;
  std::filesystem::directory_iterator it(
      profile.parent_path().empty() ? std::filesystem::path(".") : profile.parent_path(), ec);
  // An error on opening or stepping through the folder ends the scan quietly, and the remaining
  // files stay for a later start.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // When only digits follow the prefix this is npos, and substr(0, npos) then takes all of them.
    const size_t digits = rest.find_first_not_of("0123456789");
    const std::string pidText = rest.substr(0, digits);
    const std::string tail = digits == std::string::npos ? "" : rest.substr(digits);
    // For the profile "TovanStudio.ini", a name ending in ".tmp123" has no tail and one ending in
    // ".tmp123.tmp123" has the tail ".tmp123"; both go on. ".tmp12.bak" and ".tmp12.tmp34" are
    // someone else's and stay. Nine digits at most keep the number within an int.
    if (pidText.empty() || pidText.size() > 9 || (!tail.empty() && tail != ".tmp" + pidText)) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is not a regular file
    // here and stays.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Another program still running may be writing it (a second instance):
    // its file stays, unless it is far older than any write takes, when the
    // number is another program's now. This process has written nothing yet.
    const bool running = pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
    const bool old = std::time(nullptr) - st.st_mtime > 600;
    if (running && !old) continue;
    std::filesystem::remove(it->path(), ec);
    ec.clear();
  }
}

void CMainFrame::OnOptions() {
  GeneralOptionDlg dlg(GeneralOptionDlg::From(options_));
  dlg.OnInitDialog();
  // The options change only when the runner returns true. Without a runner, or when it returns
  // false, the dialog's result is dropped.
  if (optionsRunner_ && optionsRunner_(dlg)) GeneralOptionDlg::Into(dlg.Result(), options_);
}

void CMainFrame::OnApplicationLook(int id) {
  look_ = id;
  platform::paths::MakeFolders(platform::paths::ConfigFolder());
  // A profile that cannot be written keeps the look for this run only, and
  // that is said.
  // The look the profile holds already (the one applied at start) is not
  // written again.
  if (ReadLook(profilePath_) != id) {
    // ReadLook gives 219 for an absent or malformed value, so choosing 219 then writes nothing,
    // and the next start reads 219 all the same.
    errno = 0;
    ProfileWritten(
        platform::ini::WriteString(profilePath_, kProfileSection, kLookKey, std::to_string(id)),
        "the look");
  }
  Changed();
}

bool CMainFrame::OnCommand(int id) {
  if (id >= cmd::kLookFirst && id <= cmd::kLookLast) {
    OnApplicationLook(id);
    return true;
  }
  if (id >= cmd::kFirstUserToolbar && id <= cmd::kLastUserToolbar) {
    const Toolbar* bar = toolbars_.Find(id);
    // Within the range but with no such toolbar, the command is reported as not handled.
    if (bar == nullptr) return false;
    toolbars_.SetVisible(id, !bar->visible);
    Changed();
    return true;
  }
  // A case that breaks goes on to Changed below, while one that returns skips it. The look range
  // above needs no call of its own because OnApplicationLook makes it.
  switch (id) {
    case cmd::kViewToolbar:
      toolbars_.SetVisible(id, !ToolbarVisible());
      break;
    case cmd::kCustomize:
      if (customizeRunner_) customizeRunner_(toolbars_);
      break;
    case cmd::kViewStatusBar:
      statusBar_ = !statusBar_;
      // As the look: a profile that cannot be written keeps it for this run.
      platform::paths::MakeFolders(platform::paths::ConfigFolder());
      errno = 0;
      ProfileWritten(platform::ini::WriteString(profilePath_, kProfileSection, kStatusBarKey,
                                                statusBar_ ? "1" : "0"),
                     "the status bar's state");
      break;
    case cmd::kViewReportType:
      reportTypeVisible_ = !reportTypeVisible_;
      break;
    case cmd::kViewReportOption:
      reportOptionVisible_ = !reportOptionVisible_;
      break;
    case cmd::kSiteManager:
      return true;
    case cmd::kOptions:
      OnOptions();
      return true;
    default:
      return false;
  }
  Changed();
  return true;
}

// Uses the same id ranges as OnCommand, so the id that switches something also tells its state.
// Among the looks at most one is checked, the current one; commands without a state fall through
// to false.
bool CMainFrame::IsChecked(int id) const {
  if (id >= cmd::kLookFirst && id <= cmd::kLookLast) return id == look_;
  if (id >= cmd::kFirstUserToolbar && id <= cmd::kLastUserToolbar) {
    const Toolbar* bar = toolbars_.Find(id);
    return bar != nullptr && bar->visible;
  }
  switch (id) {
    case cmd::kViewToolbar:
      return ToolbarVisible();
    case cmd::kViewStatusBar:
      return statusBar_;
    case cmd::kViewReportType:
      return reportTypeVisible_;
    case cmd::kViewReportOption:
      return reportOptionVisible_;
    default:
      return false;
  }
}

// Called on the receiver thread. The path is copied under the lock and the post made after its
// release, so posting does not hold up the dialog's destructor, which takes the same lock.
bool CMainFrame::OnConsoleToControl(int64_t wParam, int64_t lParam) {
  std::string window;
  {
    // Held while the dialog is read: it cannot go away meanwhile.
    std::lock_guard<std::mutex> lock(AppBatchDialogLock());
    CVelkReport_GarvelonDlg* dialog = AppBatchDialog().load();
    if (dialog == nullptr) return false;
    window = dialog->WindowPath();
  }
  if (window.empty()) return false;
  const uint32_t message = platform::RegisterWindowMessage(kConsoleToControl);
  return platform::PostWindowMessage(window, {message, wParam, lParam});
}

std::vector<MenuEntry> CMainFrame::Menus(bool documentOpen,
                                         const std::vector<std::string>& recent) const {
  // An entry with id 0 carries no command: with empty text it divides groups, and with children it
  // heads a submenu.
  std::vector<MenuEntry> file{{cmd::kFileNew, "&New\tCtrl+N", {}}};
  if (documentOpen) file.push_back({cmd::kFileOpen, "&Open...\tCtrl+O", {}});
  file.push_back({cmd::kFileClose, "&Close", {}});
  file.push_back({0, "", {}});
  if (documentOpen) {
    file.push_back({cmd::kFilePrint, "&Print...\tCtrl+P", {}});
    file.push_back({cmd::kFilePrintDirect, "Print &Direct", {}});
    file.push_back({cmd::kFilePrintPreview, "Print Pre&view", {}});
  }
  file.push_back({cmd::kFilePrintSetup, "P&rint Setup...", {}});
  file.push_back({0, "", {}});
  // The placeholder stands while the list is empty; the entries take its
  // place once there are some.
  if (recent.empty()) file.push_back({cmd::kFileMru, "Recent File", {}});
  // Stops at four because the ids kFileMruFirst to kFileMruLast are only 57616 to 57619. A second
  // file "a.txt" gets 57617 and the text "&2 a.txt".
  for (size_t i = 0; i < recent.size() && i < 4; ++i) {
    file.push_back({cmd::kFileMruFirst + static_cast<int>(i),
                    "&" + std::to_string(i + 1) + " " + recent[i],
                    {}});
  }
  file.push_back({0, "", {}});
  file.push_back({cmd::kAppExit, "E&xit", {}});

  MenuEntry office2007{0, "Office 2007", {}};
  std::vector<MenuEntry> style;
  for (const Look& look : Looks()) {
    if (look.id >= 215 && look.id <= 218) {
      office2007.children.push_back({look.id, look.menuText, {}});
    } else {
      // Looks 215 to 218 are gathered in one submenu, which is copied into the style list just
      // before 219. This relies on the order of Looks(): one of the four listed after 219 would
      // miss the copy, and without 219 the submenu would not appear.
      if (look.id == 219) style.push_back(office2007);
      style.push_back({look.id, look.menuText, {}});
    }
  }
  std::vector<MenuEntry> view = {{cmd::kViewToolbar, "Tool Bar", {}}};
  for (const Toolbar& bar : toolbars_.Toolbars()) {
    // Bars that are not the user's get no entry here; the fixed "Tool Bar" entry above has its own
    // command.
    if (bar.user) view.push_back({bar.id, bar.name, {}});
  }
  view.insert(view.end(), {{cmd::kViewStatusBar, "&Status Bar", {}},
                           {cmd::kViewReportType, "Report Type", {}},
                           {cmd::kViewReportOption, "Report Option", {}},
                           {0, "Style", style}});
  std::vector<MenuEntry> menus = {{0, "&File", file}, {0, "&View", view}};
  menus.push_back(
      {0, "&Tools", {{cmd::kSiteManager, "&Site Manager", {}}, {cmd::kOptions, "Options", {}}}});
  if (documentOpen) {
    menus.push_back({0,
                     "&Window",
                     {{cmd::kWindowNew, "&New Window", {}},
                      {cmd::kWindowCascade, "&Cascade", {}},
                      {cmd::kWindowTile, "&Tile", {}},
                      {cmd::kWindowArrange, "&Arrange Icons", {}},
                      {cmd::kWindowsDialog, "&Windows...", {}}}});
  }
  menus.push_back({0, "&Help", {{cmd::kAppAbout, "&About Tovan Studio...", {}}}});
  return menus;
}

void CMainFrame::Changed() {
  if (changed_) changed_();
}

}  // namespace desktop
