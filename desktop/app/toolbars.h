#pragma once

#include <string>
#include <vector>

namespace desktop {

// A command a toolbar may carry, with the text its button shows.
struct ToolbarCommand {
  int id;
  const char* text;
};

// One button: its command, and the user image it shows (-1: the command's
// own picture).
struct ToolbarButton {
  int id = 0;
  int userImage = -1;
  bool operator==(const ToolbarButton&) const = default;
};

// A toolbar: the program's own ("Tool Bar") or one of up to ten that the
// user made. Every toolbar ends with the customise button, which is not one
// of its buttons.
struct Toolbar {
  int id = 0;
  std::string name;
  std::vector<ToolbarButton> buttons;
  bool visible = true;
  bool user = false;
  bool operator==(const Toolbar&) const = default;
};

// The toolbars and what the customisation changed in them, kept in the
// application's profile (one section "Toolbar-<id>" each).
class ToolbarSet {
 public:
  static constexpr int kMaxUserToolbars = 10;
  static constexpr size_t kMaxNameLength = 64;

  explicit ToolbarSet(std::string profilePath);

  // The commands a toolbar may carry, in the order the dialog lists them.
  static const std::vector<ToolbarCommand>& Commands();
  static const char* CommandText(int id);
  // The text of the customise button (the resource's spelling).
  static const char* CustomizeText() { return "Customzie..."; }

  // Reads the toolbars afresh from the profile; what the profile does not
  // say stays as built.
  void Load();

  const std::vector<Toolbar>& Toolbars() const { return bars_; }
  const Toolbar* Find(int id) const;
  // The name a new user toolbar is offered: "Custom <n>", n the first free.
  std::string NewToolbarName() const;

  // Each change is written to the profile at once; false when refused (an
  // unknown toolbar or command, an eleventh user toolbar, an empty name, a
  // change the program's own toolbar does not allow).
  // The new toolbar's identifier, or 0.
  int CreateUserToolbar(const std::string& name);
  bool Rename(int id, const std::string& name);
  bool Delete(int id);
  bool SetVisible(int id, bool visible);
  // Shows a command on a toolbar (appended at its end) or hides it.
  bool SetButton(int toolbarId, int command, bool shown);
  bool HasButton(int toolbarId, int command) const;
  bool SetUserImage(int toolbarId, int command, int image);
  // Alt-drag: button `fromIndex` of one toolbar moves to `toIndex` of
  // another (or the same); dropped on no toolbar (toBar 0) it is taken off.
  bool MoveButton(int fromBar, size_t fromIndex, int toBar, size_t toIndex);

  // The changes that could not be written to the profile since the last
  // call (they hold for this run only), each with its reason.
  std::vector<std::string> TakeProblems();

 private:
  Toolbar* Get(int id);
  void Save(const Toolbar& bar);
  void Unsaved(const Toolbar& bar, const std::string& why);

  const std::string profilePath_;
  std::vector<Toolbar> bars_;
  std::vector<std::string> problems_;
};

}  // namespace desktop
