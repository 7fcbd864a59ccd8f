#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hoststub/options.h"

namespace desktop {

// Index = position in the table.
const std::vector<std::string>& LteRrcVersions();
const std::vector<std::string>& LteNasVersions();

// The fifteen report switches for the ticked report types.
std::vector<uint8_t> ReportSwitches(const std::set<std::string>& ticked);

// The desktop's current parsing and report options, read from and written to
// the three option files of the settings folder (<program folder>/Settings,
// or the user's where the program's folder cannot be written). The records as read
// are kept, so that the fields the desktop does not edit are written back
// unchanged.
class DesktopOptions {
 public:
  explicit DesktopOptions(std::string programFolder);

  // Reads the three files (an unreadable file leaves its fields at their
  // initial values and is said) and makes the default folders.
  void Load();
  // Writes the three files (a file that could not be read is first kept as
  // FILE.damaged, and one that is no file is left alone; each is said, and
  // so is a write that fails), then makes the default folders for empty ones.
  // False when a file was not written: what it holds is not these options.
  bool Save(const std::set<std::string>& tickedReportTypes);
  // What was said since the last call, each naming its file and what was
  // done with it (also written on standard error).
  std::vector<std::string> TakeProblems();

  std::string SettingsPath(const char* file) const;

  // The eight values the Options dialog edits, and the last log folder.
  std::string lastLogFolder;
  std::string modelFolder;
  std::string modelTag;
  std::string exportFolder;
  uint8_t merge = 0;
  int32_t sampling = 0;
  uint16_t lteRrc = 0;
  uint16_t lteNas = 0;
  uint8_t viewAfter = 0;

 private:
  void DefaultFolders();
  void Loaded(const char* file, bool ok);
  bool MayWrite(const char* file);

  std::string programFolder_;
  // Where the option files are kept and where new models and reports go by
  // default: the program's folder, or the user's where it cannot be written.
  std::string settingsFolder_;
  std::string dataFolder_;
  void Say(const std::string& text);

  // The files read as damaged, each with what was wrong with it.
  std::map<std::string, std::string> unreadable_;
  std::vector<std::string> problems_;
  _sMainOption main_;
  _sParseOption parse_;
  _velkReportSettings report_;
};

// The Options dialog's property grid as a model: groups of items, each a
// choice list, a text or a folder, with its description.
class GeneralOptionDlg {
 public:
  enum class Kind { kChoice, kText, kFolder };
  struct Item {
    std::string name;
    std::string value;
    std::string initial;  // the value at the start; a changed value shows bold
    std::vector<std::string> choices;
    std::string description;
    Kind kind = Kind::kText;
    bool Modified() const { return value != initial; }
  };
  struct Group {
    std::string name;
    std::vector<Item> items;
  };

  // The eight values, copied in before the dialog shows and back on OK.
  struct Values {
    std::string modelFolder;
    std::string exportFolder;
    uint8_t viewAfter = 0;
    uint8_t merge = 0;
    int32_t sampling = 0;
    uint16_t lteRrc = 0;
    uint16_t lteNas = 0;
    std::string modelTag;
  };

  explicit GeneralOptionDlg(const Values& values) : values_(values) {}

  void OnInitDialog();
  // Sets an item's value; a value outside an item's choices is refused.
  bool SetValue(const std::string& group, const std::string& item, const std::string& value);
  // Reads the grid back into the values and empties it.
  void OnOK();

  const std::vector<Group>& Groups() const { return groups_; }
  const Item* Find(const std::string& group, const std::string& item) const;
  const Values& Result() const { return values_; }

  static Values From(const DesktopOptions& options);
  static void Into(const Values& values, DesktopOptions& options);

 private:
  Values values_;
  std::vector<Group> groups_;
};

}  // namespace desktop
