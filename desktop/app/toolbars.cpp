/*
 * Keeps the toolbars in memory in `bars_` and mirrors them, one section each, in an INI profile.
 * The constructor loads them; after that each change finds its bar, checks the request, alters
 * `bars_` and then writes or deletes just the affected section. The memory change stands even when
 * the profile write fails: the reason is then queued in `problems_` until TakeProblems collects
 * it. Text from the profile passes through the same name and command checks as changes made at run
 * time.
 */
#include "toolbars.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "commands.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace desktop {

namespace {

std::string Section(int id) {
  return "Toolbar-" + std::to_string(id);
}

Toolbar StandardToolbar() {
  return {cmd::kViewToolbar,
          "Tool Bar",
          {{cmd::kFileNew, -1}, {cmd::kFileOpen, -1}, {cmd::kAppAbout, -1}},
          true,
          false};
}

// The whole text must be one number: "12x", an empty string, a leading space or an overflowing
// value all give nullopt.
std::optional<int> ParseInt(std::string_view text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "57600,57664:2": commands in order, each with its user image after a
// colon. Unknown commands, repeats and bad numbers are skipped.
std::vector<ToolbarButton> ParseButtons(const std::string& text) {
  std::vector<ToolbarButton> buttons;
  size_t at = 0;
  // `<=` lets the loop see an empty last item, as in "57600,"; ParseInt refuses it, and `at` then
  // passes the end and stops the loop.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string_view item(text.data() + at, comma - at);
    at = comma + 1;
    const size_t colon = item.find(':');
    // Without a colon `colon` is npos, and substr then takes the whole item.
    const auto id = ParseInt(item.substr(0, colon));
    // No colon means -1, the command's own picture. A colon with nothing valid after it empties
    // `image`, which drops the whole button and not just its image.
    std::optional<int> image = -1;
    if (colon != std::string_view::npos) image = ParseInt(item.substr(colon + 1));
    if (!id || !image || *image < -1 || ToolbarSet::CommandText(*id) == nullptr) continue;
    // The first mention wins: "57600:2,57600:5" keeps image 2. The other methods rely on a command
    // being on a bar at most once.
    const bool repeated = std::any_of(buttons.begin(), buttons.end(),
                                      [&](const ToolbarButton& b) { return b.id == *id; });
    if (!repeated) buttons.push_back({*id, *image});
  }
  return buttons;
}

// Writes the form ParseButtons reads. An image of -1 is left out, so {57600, -1} and {57664, 2}
// become "57600,57664:2".
std::string ButtonsText(const std::vector<ToolbarButton>& buttons) {
  std::string text;
  for (const ToolbarButton& b : buttons) {
    if (!text.empty()) text += ',';
    text += std::to_string(b.id);
    if (b.userImage >= 0) text += ":" + std::to_string(b.userImage);
  }
  return text;
}

// A name as kept: bounded, without line breaks (the profile is line based).
std::string CleanName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    if (c == '\r' || c == '\n') continue;
    clean += c;
    // The limit counts characters before trimming, so three spaces and 70 letters leave 61
    // letters.
    if (clean.size() == ToolbarSet::kMaxNameLength) break;
  }
  const size_t first = clean.find_first_not_of(" \t");
  // A name of blanks alone comes back empty, which callers take as no name.
  if (first == std::string::npos) return {};
  const size_t last = clean.find_last_not_of(" \t");
  return clean.substr(first, last - first + 1);
}

}  // namespace

const std::vector<ToolbarCommand>& ToolbarSet::Commands() {
  static const std::vector<ToolbarCommand> commands = {
      {cmd::kFileNew, "New"},
      {cmd::kFileOpen, "Open"},
      {cmd::kFileClose, "Close"},
      {cmd::kFilePrint, "Print"},
      {cmd::kFilePrintDirect, "Print Direct"},
      {cmd::kFilePrintPreview, "Print Preview"},
      {cmd::kFilePrintSetup, "Print Setup"},
      {cmd::kEditCut, "Cut"},
      {cmd::kEditCopy, "Copy"},
      {cmd::kEditPaste, "Paste"},
      {cmd::kOptions, "Options"},
      {cmd::kWindowsDialog, "Windows"},
      {cmd::kAppAbout, "About"},
  };
  return commands;
}

// A null result also serves as the test that a command may not be put on a toolbar.
const char* ToolbarSet::CommandText(int id) {
  for (const ToolbarCommand& c : Commands()) {
    if (c.id == id) return c.text;
  }
  return nullptr;
}

ToolbarSet::ToolbarSet(std::string profilePath) : profilePath_(std::move(profilePath)) {
  Load();
}

void ToolbarSet::Load() {
  namespace ini = platform::ini;
  bars_ = {StandardToolbar()};
  // This reference holds only until the loop below grows `bars_`, so the standard bar is finished
  // first.
  Toolbar& standard = bars_.front();
  // The three built-in buttons stay unless Read yields a value; a value without a usable item
  // leaves the bar empty.
  if (auto buttons = ini::Read(profilePath_, Section(standard.id), "Buttons")) {
    standard.buttons = ParseButtons(*buttons);
  }
  standard.visible = ini::GetString(profilePath_, Section(standard.id), "Visible", "1") != "0";
  // A usable name is what marks an identifier as taken. Going upwards gives the identifier order
  // that CreateUserToolbar preserves.
  for (int id = cmd::kFirstUserToolbar; id <= cmd::kLastUserToolbar; ++id) {
    const std::string name = CleanName(ini::GetString(profilePath_, Section(id), "Name", ""));
    if (name.empty()) continue;
    Toolbar bar{id, name, ParseButtons(ini::GetString(profilePath_, Section(id), "Buttons", "")),
                ini::GetString(profilePath_, Section(id), "Visible", "1") != "0", true};
    bars_.push_back(std::move(bar));
  }
}

const Toolbar* ToolbarSet::Find(int id) const {
  for (const Toolbar& bar : bars_) {
    if (bar.id == id) return &bar;
  }
  return nullptr;
}

// The pointer leads into `bars_`, so inserting or erasing a bar makes it stale.
Toolbar* ToolbarSet::Get(int id) {
  return const_cast<Toolbar*>(Find(id));
}

// Tries numbers from 1 upwards: with "Custom 1" and "Custom 3" present it offers "Custom 2".
std::string ToolbarSet::NewToolbarName() const {
  for (int n = 1;; ++n) {
    const std::string name = "Custom " + std::to_string(n);
    const bool taken =
        std::any_of(bars_.begin(), bars_.end(), [&](const Toolbar& b) { return b.name == name; });
    if (!taken) return name;
  }
}

// Takes the lowest free identifier, so a deleted bar's number is used again. An empty cleaned name
// or a full range gives 0.
int ToolbarSet::CreateUserToolbar(const std::string& name) {
  const std::string clean = CleanName(name);
  if (clean.empty()) return 0;
  for (int id = cmd::kFirstUserToolbar; id <= cmd::kLastUserToolbar; ++id) {
    if (Find(id) != nullptr) continue;
    Toolbar bar{id, clean, {}, true, true};
    // Kept in identifier order, as the profile lists them.
    auto at = std::find_if(bars_.begin(), bars_.end(),
                           [&](const Toolbar& b) { return b.user && b.id > id; });
    // `bar` has been moved from, so Save gets the element that insert returns. The program's own
    // bar is never an insertion point, as it is not a user bar, and stays first.
    Save(*bars_.insert(at, std::move(bar)));
    return id;
  }
  return 0;
}

bool ToolbarSet::Rename(int id, const std::string& name) {
  Toolbar* bar = Get(id);
  const std::string clean = CleanName(name);
  if (bar == nullptr || !bar->user || clean.empty()) return false;
  bar->name = clean;
  Save(*bar);
  return true;
}

bool ToolbarSet::Delete(int id) {
  Toolbar* bar = Get(id);
  if (bar == nullptr || !bar->user) return false;
  // The copy keeps the name for Unsaved, since erasing destroys the element or shifts another into
  // its place.
  const Toolbar gone = *bar;
  bars_.erase(bars_.begin() + (bar - bars_.data()));
  // Cleared so that an error left by an earlier call is not reported; if the failure sets none,
  // EIO stands in.
  errno = 0;
  if (!platform::ini::DeleteSection(profilePath_, Section(id))) {
    Unsaved(gone, std::strerror(errno != 0 ? errno : EIO));
  }
  return true;
}

bool ToolbarSet::SetVisible(int id, bool visible) {
  Toolbar* bar = Get(id);
  if (bar == nullptr) return false;
  bar->visible = visible;
  Save(*bar);
  return true;
}

bool ToolbarSet::HasButton(int toolbarId, int command) const {
  const Toolbar* bar = Find(toolbarId);
  return bar != nullptr && std::any_of(bar->buttons.begin(), bar->buttons.end(),
                                       [&](const ToolbarButton& b) { return b.id == command; });
}

// Asking for the state a button already has still saves and returns true. Hiding a button forgets
// its user image, so showing it again appends it with -1.
bool ToolbarSet::SetButton(int toolbarId, int command, bool shown) {
  Toolbar* bar = Get(toolbarId);
  if (bar == nullptr || CommandText(command) == nullptr) return false;
  auto& buttons = bar->buttons;
  auto it = std::find_if(buttons.begin(), buttons.end(),
                         [&](const ToolbarButton& b) { return b.id == command; });
  if (shown && it == buttons.end()) buttons.push_back({command, -1});
  if (!shown && it != buttons.end()) buttons.erase(it);
  Save(*bar);
  return true;
}

bool ToolbarSet::SetUserImage(int toolbarId, int command, int image) {
  Toolbar* bar = Get(toolbarId);
  if (bar == nullptr || image < -1) return false;
  for (ToolbarButton& b : bar->buttons) {
    if (b.id != command) continue;
    b.userImage = image;
    Save(*bar);
    return true;
  }
  return false;
}

bool ToolbarSet::MoveButton(int fromBar, size_t fromIndex, int toBar, size_t toIndex) {
  Toolbar* from = Get(fromBar);
  Toolbar* to = toBar == 0 ? nullptr : Get(toBar);
  if (from == nullptr || fromIndex >= from->buttons.size() || (toBar != 0 && to == nullptr)) {
    return false;
  }
  const ToolbarButton button = from->buttons[fromIndex];
  // Refused if the target already has the command. A move within one bar is exempt, because the
  // match would be the moved button itself.
  if (to != nullptr && to != from && HasButton(toBar, button.id)) return false;
  from->buttons.erase(from->buttons.begin() + static_cast<std::ptrdiff_t>(fromIndex));
  if (to != nullptr) {
    // Clamped after the erase, so within one bar `toIndex` counts in the shortened list: moving
    // index 0 of A, B, C to 2 gives B, C, A.
    toIndex = std::min(toIndex, to->buttons.size());
    to->buttons.insert(to->buttons.begin() + static_cast<std::ptrdiff_t>(toIndex), button);
    // The target is written before the source, so a stop between the two writes leaves the button
    // stored on both bars, not on neither.
    Save(*to);
  }
  Save(*from);
  return true;
}

void ToolbarSet::Unsaved(const Toolbar& bar, const std::string& why) {
  problems_.push_back(profilePath_ + ": the toolbar \"" + bar.name +
                      "\" could not be kept in it (" + why + "); it holds for this run only");
}

std::vector<std::string> ToolbarSet::TakeProblems() {
  return std::exchange(problems_, {});
}

void ToolbarSet::Save(const Toolbar& bar) {
  namespace ini = platform::ini;
  std::string why;
  const std::string folder = std::filesystem::path(profilePath_).parent_path().string();
  if (!folder.empty() && !platform::paths::MakeFolders(folder, &why)) {
    Unsaved(bar, why);
    return;
  }
  // A profile that cannot be written keeps the change for this run only,
  // and that is said; the toolbar's keys go in one replacement, never half.
  const std::string section = Section(bar.id);
  // `keys` holds views, so this string must outlive the WriteStrings call.
  const std::string buttons = ButtonsText(bar.buttons);
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  // Load never reads a name for the program's own bar, so none is written.
  if (bar.user) keys.emplace_back("Name", bar.name);
  keys.emplace_back("Buttons", buttons);
  keys.emplace_back("Visible", bar.visible ? "1" : "0");
  errno = 0;
  if (!ini::WriteStrings(profilePath_, section, keys)) {
    const std::string problem = ini::ReadProblem(profilePath_);
    Unsaved(bar, problem.empty() ? std::strerror(errno != 0 ? errno : EIO) : "the file " + problem);
  }
}

}  // namespace desktop
