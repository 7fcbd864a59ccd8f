/*
 * Loads and saves the user's general options, kept as three XML files in the settings folder, and
 * turns them into named items that a dialog can edit. Load reads the files into records and copies
 * the editable fields out; Save copies them back into the same records and writes these out. A
 * file that was present but failed to load is remembered by name, so that Save first moves it
 * aside. The dialog half works on its own copy of the values: From takes it, OnInitDialog builds
 * the items, SetValue changes them, OnOK reads them back and Into hands the result to the options.
 * Failures are collected as texts until TakeProblems fetches them.
 */
#include "options.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hoststub/common.h"
#include "platform/paths.h"
#include "platform/settings_folder.h"

namespace desktop {

namespace {

bool SameNoCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// A failure is dropped here: the folder path stays set even when the folder could not be created.
void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

// Gives the position of `value` in the table, or `old` when it is not listed. With the LTE RRC
// table "v830" gives 1, while an empty or unknown text leaves the setting as it was.
uint16_t IndexIn(const std::vector<std::string>& table, const std::string& value, uint16_t old) {
  auto it = std::find(table.begin(), table.end(), value);
  return it == table.end() ? old : static_cast<uint16_t>(it - table.begin());
}

// An index past the end gives an empty text instead of reading outside the table. IndexIn does not
// find that text later, so an index from a damaged or foreign file survives the dialog unless a
// version is picked.
std::string EntryOf(const std::vector<std::string>& table, uint16_t index) {
  return index < table.size() ? table[index] : std::string();
}

// Whether `path` names something (a missing file is a first run, not a fault).
bool Exists(const std::string& path) {
  struct stat st {};
  // Only ENOENT counts as missing. A path that fails for another reason, such as a folder without
  // search permission, counts as present, so the failed load is reported and not taken for a first
  // run.
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The options store the position in this table, not the text: "v820" is 0, "va40" is 16 and "vb50"
// is 20. Inserting or reordering entries would change the meaning of files already saved; new
// versions belong at the end.
const std::vector<std::string>& LteRrcVersions() {
  static const std::vector<std::string> table = {
      "v820", "v830", "v840", "v850", "v860", "v870", "v880", "v8B0", "v8E0", "v8H0", "v8J0",
      "v950", "v970", "v9B0", "v9C0", "v9E1", "va40", "va60", "va70", "va90", "vb50"};
  return table;
}

// Stored by position like the LTE RRC versions, so the order must stay: "v970" is 5 and "va50" is
// 6.
const std::vector<std::string>& LteNasVersions() {
  static const std::vector<std::string> table = {"v800", "v810", "v820", "v830",
                                                 "v840", "v970", "va50"};
  return table;
}

// Names must match exactly, including case. Ticked names other than these three set no switch, and
// the remaining positions stay 0. The result has kSwitches entries, which Save copies whole into
// the report record.
std::vector<uint8_t> ReportSwitches(const std::set<std::string>& ticked) {
  std::vector<uint8_t> switches(_velkReportSettings::kSwitches, 0);
  switches[0] = ticked.count("LTE RAN LAB Regression Test") ? 1 : 0;
  switches[4] = ticked.count("Attach Success Report") ? 1 : 0;
  switches[5] = ticked.count("VoLTE Success Report") ? 1 : 0;
  return switches;
}

// Both folders are worked out from the member, since the parameter has already been moved from.
// Members are initialised in the order the class declares them, so programFolder_ has to be
// declared ahead of the two.
DesktopOptions::DesktopOptions(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      settingsFolder_(platform::SettingsFolder(programFolder_)),
      dataFolder_(platform::DataFolder(programFolder_)) {}

void DesktopOptions::Say(const std::string& text) {
  std::fprintf(stderr, "TovanStudio: %s\n", text.c_str());
  problems_.push_back(text);
}

// Hands the texts over and leaves the list empty, so a problem is returned once.
std::vector<std::string> DesktopOptions::TakeProblems() {
  return std::exchange(problems_, {});
}

std::string DesktopOptions::SettingsPath(const char* file) const {
  return settingsFolder_ + "/" + file;
}

// Fills in only folders that are empty, and creates only those. A folder the user chose is neither
// changed nor created here.
void DesktopOptions::DefaultFolders() {
  if (modelFolder.empty()) {
    modelFolder = dataFolder_ + "/Model";
    MakeFolder(modelFolder);
  }
  if (exportFolder.empty()) {
    exportFolder = dataFolder_ + "/Report";
    MakeFolder(exportFolder);
  }
}

// A file that is there but cannot be read is said, and remembered so that
// the save at the end keeps it instead of writing the defaults over it.
void DesktopOptions::Loaded(const char* file, bool ok) {
  const std::string path = SettingsPath(file);
  if (ok || !Exists(path)) {
    // A file that loaded, or is simply absent, clears an earlier mark, so a repeated Load does not
    // leave a good file to be moved aside.
    unreadable_.erase(file);
    return;
  }
  // What was wrong with it ("PATH: is not valid XML (...)"), for the line
  // that says it was kept aside.
  const std::string why = xmlLastError().str();
  unreadable_[file] = why;
  // Said once, here: keeping it aside at the save is what this promises.
  std::string text = why + "; the defaults are used";
  // The promise to keep the file is made only for a regular file, because MayWrite refuses to
  // touch anything else.
  if (IsRegularFile(path)) text += ", and it is kept as " + path + ".damaged when they are saved";
  Say(text);
}

// Before a file read as damaged is written, the damaged one is kept beside
// it; what is no file at all (a folder) is left alone and not written.
bool DesktopOptions::MayWrite(const char* file) {
  auto unreadable = unreadable_.find(file);
  if (unreadable == unreadable_.end()) return true;
  const std::string why = unreadable->second;
  const std::string path = SettingsPath(file);
  if (!Exists(path)) return true;
  if (!IsRegularFile(path)) {
    Say(path + ": is no file; the options are not saved in it");
    return false;
  }
  std::string error;
  const std::string kept = platform::paths::KeepAside(path, &error);
  if (kept.empty()) {
    Say(path + ": cannot be kept aside (" + error + "); the options are not saved in it");
    return false;
  }
  // Already said when it was read: noted on standard error only.
  std::fprintf(stderr, "TovanStudio: %s; it was kept as %s and the options saved anew\n",
               why.c_str(), kept.c_str());
  // The mark goes once the damaged file has been moved aside; otherwise the next save would move
  // the newly written file aside too.
  unreadable_.erase(file);
  return true;
}

void DesktopOptions::Load() {
  CXml xml;
  Loaded("velkMainOption.xml",
         xml.LoadMainOption(SettingsPath("velkMainOption.xml").c_str(), main_));
  Loaded("velkParsing.xml", xml.LoadParseOption(SettingsPath("velkParsing.xml").c_str(), parse_));
  Loaded("velkCreateReport.xml",
         xml.LoadReportOption(SettingsPath("velkCreateReport.xml").c_str(), report_));
  // The records stay in place after this copy. Save overwrites the fields it knows in them, so
  // other fields keep what was loaded.
  lastLogFolder = main_.strLogFolder.GetString();
  modelFolder = main_.strModelFolder.GetString();
  modelTag = main_.strModelTag.GetString();
  merge = parse_.MergeParsing;
  sampling = parse_.nSampling;
  lteRrc = parse_.nLteRrcVersion;
  lteNas = parse_.nLteNasVersion;
  viewAfter = report_.bViewAfter;
  exportFolder = report_.strExportFolder.GetString();
  DefaultFolders();
}

bool DesktopOptions::Save(const std::set<std::string>& tickedReportTypes) {
  main_.strLogFolder = lastLogFolder;
  main_.strModelFolder = modelFolder;
  main_.strModelTag = modelTag;
  parse_.MergeParsing = merge;
  parse_.nSampling = sampling;
  parse_.nLteRrcVersion = lteRrc;
  parse_.nLteNasVersion = lteNas;
  // These fields are reset at each save, so whatever a loaded file held in them is not carried
  // over.
  parse_.bReserved = 0;
  report_.bViewAfter = viewAfter;
  report_.strExportFolder = exportFolder;
  report_.strText1 = CString();
  report_.strText2 = CString();
  report_.aTexts.clear();
  const std::vector<uint8_t> switches = ReportSwitches(tickedReportTypes);
  std::copy(switches.begin(), switches.end(), report_.bSwitches);

  // Without its folder no file can be written: said once, with why.
  std::string error;
  if (!platform::paths::MakeFolders(settingsFolder_, &error)) {
    Say(error + "; the options are not saved");
    DefaultFolders();
    return false;
  }
  CXml xml;
  bool all = true;
  // The save keeps why it failed ("PATH: could not be written (reason)").
  auto written = [&](const char* file, bool ok) {
    if (ok) return;
    // One failed file does not stop the others: the remaining files are still tried, and the
    // result is false if any was not written.
    all = false;
    std::string why = xmlLastError().str();
    if (why.empty()) why = SettingsPath(file) + ": could not be written";
    Say(why + "; the options are not saved in it");
  };
  // MayWrite has to come before the write, as it moves a damaged file out of the way while its
  // content is still there.
  if (MayWrite("velkMainOption.xml")) {
    written("velkMainOption.xml",
            xml.SaveMainOption(SettingsPath("velkMainOption.xml").c_str(), main_));
  } else {
    all = false;
  }
  if (MayWrite("velkParsing.xml")) {
    written("velkParsing.xml",
            xml.SaveParseOption(SettingsPath("velkParsing.xml").c_str(), parse_));
  } else {
    all = false;
  }
  if (MayWrite("velkCreateReport.xml")) {
    written("velkCreateReport.xml",
            xml.SaveReportOption(SettingsPath("velkCreateReport.xml").c_str(), report_));
  } else {
    all = false;
  }
  // Runs after the writes, so a folder left empty is saved as empty and gets its default again at
  // the next load, while this run already uses the default.
  DefaultFolders();
  return all;
}

// The values are listed by position, so their order must follow the declaration of Values.
GeneralOptionDlg::Values GeneralOptionDlg::From(const DesktopOptions& o) {
  return Values{o.modelFolder, o.exportFolder, o.viewAfter, o.merge,
                o.sampling,    o.lteRrc,       o.lteNas,    o.modelTag};
}

void GeneralOptionDlg::Into(const Values& v, DesktopOptions& o) {
  o.modelFolder = v.modelFolder;
  o.exportFolder = v.exportFolder;
  o.viewAfter = v.viewAfter;
  o.merge = v.merge;
  o.sampling = v.sampling;
  o.lteRrc = v.lteRrc;
  o.lteNas = v.lteNas;
  o.modelTag = v.modelTag;
}

// Builds the groups afresh from values_, dropping earlier edits. OnOK finds the items by these
// group and item names, so a name changed here must be changed there as well.
void GeneralOptionDlg::OnInitDialog() {
  auto item = [](std::string name, std::string value, std::vector<std::string> choices,
                 std::string description, Kind kind) {
    Item i;
    i.name = std::move(name);
    i.value = std::move(value);
    i.initial = i.value;
    i.choices = std::move(choices);
    i.description = std::move(description);
    i.kind = kind;
    return i;
  };
  groups_.clear();
  Group parsing{"Parsing", {}};
  parsing.items.push_back(item("Parsing Type", values_.merge != 0 ? "Merge" : "Separate",
                               {"Separate", "Merge"}, "Select either Merge or Separate",
                               Kind::kChoice));
  // Only 1000 shows as "1Sec". Another number, say 500, shows as "All", and OnOK then stores it as
  // 1.
  parsing.items.push_back(
      item("Sampling", values_.sampling == 1000 ? "1Sec" : "All", {"All", "1Sec"},
           "Set the length of each time interval for the logged data.", Kind::kChoice));
  parsing.items.push_back(item("LTE RRC", EntryOf(LteRrcVersions(), values_.lteRrc),
                               LteRrcVersions(), "LTE RRC Version", Kind::kChoice));
  parsing.items.push_back(item("LTE NAS", EntryOf(LteNasVersions(), values_.lteNas),
                               LteNasVersions(), "LTE NAS Version", Kind::kChoice));
  parsing.items.push_back(item("Save Folder", values_.modelFolder, {},
                               "Designate a folder to save new model.", Kind::kFolder));
  parsing.items.push_back(
      item("Model Tag", values_.modelTag, {}, "Append a tag to the model name.", Kind::kText));
  groups_.push_back(std::move(parsing));
  Group report{"Report - General", {}};
  report.items.push_back(item("Export Folder", values_.exportFolder, {},
                              "Designate a folder to save the report.", Kind::kFolder));
  report.items.push_back(item("View after processing", values_.viewAfter == 1 ? "Yes" : "No",
                              {"Yes", "No"}, "If set Yes, the report file opens up when finished.",
                              Kind::kChoice));
  groups_.push_back(std::move(report));
}

// Null when no such item exists; names are compared with case. The pointer goes stale when
// OnInitDialog or OnOK clears the groups.
const GeneralOptionDlg::Item* GeneralOptionDlg::Find(const std::string& group,
                                                     const std::string& item) const {
  for (const Group& g : groups_) {
    if (g.name != group) continue;
    for (const Item& i : g.items) {
      if (i.name == item) return &i;
    }
  }
  return nullptr;
}

// Changes the shown item only; values_ follows in OnOK. A choice must be one of its listed texts,
// exactly as written, while folder and text items take any value, even an empty one. On false
// nothing has changed.
bool GeneralOptionDlg::SetValue(const std::string& group, const std::string& item,
                                const std::string& value) {
  Item* target = nullptr;
  for (Group& g : groups_) {
    for (Item& i : g.items) {
      if (g.name == group && i.name == item) target = &i;
    }
  }
  if (target == nullptr) return false;
  if (target->kind == Kind::kChoice &&
      std::find(target->choices.begin(), target->choices.end(), value) == target->choices.end()) {
    return false;
  }
  target->value = value;
  return true;
}

// Turns the item texts back into numbers and stores them in values_, without touching the options
// themselves; Into does that.
void GeneralOptionDlg::OnOK() {
  for (const Group& g : groups_) {
    if (SameNoCase(g.name, "Parsing")) {
      for (const Item& i : g.items) {
        if (SameNoCase(i.name, "Parsing Type")) {
          // Anything but "Separate" counts as merging, so a loaded merge value of 5 shows as
          // "Merge" and comes back as 1.
          values_.merge = SameNoCase(i.value, "Separate") ? 0 : 1;
        } else if (SameNoCase(i.name, "Sampling")) {
          values_.sampling = SameNoCase(i.value, "All") ? 1 : 1000;
        } else if (SameNoCase(i.name, "LTE RRC")) {
          values_.lteRrc = IndexIn(LteRrcVersions(), i.value, values_.lteRrc);
        } else if (SameNoCase(i.name, "LTE NAS")) {
          values_.lteNas = IndexIn(LteNasVersions(), i.value, values_.lteNas);
        } else if (SameNoCase(i.name, "Save Folder")) {
          values_.modelFolder = i.value;
        } else if (SameNoCase(i.name, "Model Tag")) {
          values_.modelTag = i.value;
        }
      }
    } else if (SameNoCase(g.name, "Report - General")) {
      for (const Item& i : g.items) {
        if (SameNoCase(i.name, "Export Folder")) {
          values_.exportFolder = i.value;
        } else if (SameNoCase(i.name, "View after processing")) {
          values_.viewAfter = SameNoCase(i.value, "Yes") ? 1 : 0;
        }
      }
    }
  }
  // The items end with the dialog: until OnInitDialog builds them again, Find returns null and
  // SetValue false.
  groups_.clear();
}

}  // namespace desktop
