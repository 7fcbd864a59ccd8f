/*
 * Turns the command line into an AutoOptions and readies the option files that the worker reads.
 * ParseCommandLine works on the strings alone; PrepareRun takes its result, makes the folders,
 * loads or replaces the main options and stores the report choice. A failure the run can live with
 * becomes a warning, while a file that could not be written becomes the problem and ends
 * PrepareRun at once. The caller therefore parses first and looks at the problem before it starts
 * a dialog.
 */
#include "auto_app.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "hoststub/common.h"
#include "hoststub/options.h"
#include "platform/paths.h"
#include "platform/settings_folder.h"

namespace autorun {

namespace {

bool Is(const std::string& a, const char* option) {
  return ::strcasecmp(a.c_str(), option) == 0;
}

// Has to name the same options as the branches of ParseCommandLine that read the value: one left
// out here would have its value refused as an unknown argument.
bool TakesValue(const std::string& a) {
  for (const char* option : {"-handle", "-close", "-path", "-r", "-log"}) {
    if (Is(a, option)) return true;
  }
  return false;
}

}  // namespace

// The times in the text repeat constants of the dialog: 4 s is kAliveMs, and 10 s is a countdown
// of 10 at kCloseMs. Change them together.
std::string Usage() {
  return "usage: Velk-Report_Auto [-handle WINDOW] [-close N] [-path TEXT] [-r REPORT]\n"
         "                        [-log LIST] [--headless] | --help\n"
         "  -handle WINDOW  the window told every 4 s that the run is alive, and when it ends\n"
         "  -close N        1 (default): the window closes 10 s after the run; any other\n"
         "                  number: it stays open (headless, the program ends with the run)\n"
         "  -path TEXT      the report path handed to the option store\n"
         "  -r REPORT       the report choice; Report_Refresh (any case) refreshes the summary\n"
         "  -log LIST       the log-file list (default: velkLogFiles.xml in the options\n"
         "                  folder: Settings beside the program or, where that cannot be\n"
         "                  written, Settings in the user's configuration folder:\n"
         "                  TOVAN_CONFIG_DIR, else $XDG_CONFIG_HOME/tovan, else\n"
         "                  ~/.config/tovan)\n"
         "  --headless      no window, even with a display; one line per log file with its\n"
         "                  result, then the totals, on standard output\n"
         "Exit status: 0 when every file succeeded, 1 when one did not, 2 when the run\n"
         "could not start.\n";
}

AutoOptions ParseCommandLine(const std::vector<std::string>& args) {
  AutoOptions o;
  // Whether each argument was taken as the value of the option before it.
  std::vector<bool> isValue(args.size(), false);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
    // Marked even when this argument is itself a value. With "-path -log x.xml" the path becomes
    // "-log", and the list still becomes "x.xml" without an error.
    if (TakesValue(a) && i + 1 < args.size()) isValue[i + 1] = true;
    if (Is(a, "-handle")) {
      // A 64-bit decimal conversion: leading digits, anything else 0. A
      // negative number names no window.
      const long long h = std::strtoll(value.c_str(), nullptr, 10);
      o.callingWindow = h > 0 ? static_cast<uint64_t>(h) : 0;
    } else if (Is(a, "-close")) {
      // Text without leading digits converts to 0, so "-close abc" means the same as "-close 0".
      o.closeOption = static_cast<int32_t>(std::atoi(value.c_str()));
    } else if (Is(a, "-path")) {
      o.path = value;
    } else if (Is(a, "-r")) {
      o.report = value;
    } else if (Is(a, "-log")) {
      o.logList = value;
      // Being last is what counts as having no value: an empty argument after -log is accepted,
      // and the dialog then takes its default list.
      if (i + 1 == args.size() && o.error.empty()) o.error = "-log needs a value";
    } else if (a == "--headless") {
      o.headless = true;
    } else if (i > 0 && !isValue[i] && (a == "--help" || a == "-h")) {
      // Index 0 is the program's own name and is never refused. A "--help" that was taken as a
      // value, as in "-r --help", asks for nothing.
      o.help = true;
    } else if (i > 0 && !isValue[i] && o.error.empty()) {
      o.error = "unknown argument \"" + a + "\"";
    }
  }
  // Decided after the loop because a later -r replaces an earlier one.
  o.refresh = ::strcasecmp(o.report.c_str(), "Report_Refresh") == 0;
  return o;
}

PreparedRun PrepareRun(const AutoOptions& options) {
  PreparedRun run;
  run.installedFolder = CCommFunc::getInstalledPath().str();
  // The desktop's folders: the installed program's, or the user's where
  // that cannot be written.
  // Why the options' folder cannot be made, for the line that says they
  // are not kept.
  std::string folderProblem;
  const std::string settings = platform::SettingsFolder(run.installedFolder, &folderProblem);
  const std::string data = platform::DataFolder(run.installedFolder);
  std::error_code ec;
  std::filesystem::create_directories(data + "/Model", ec);
  std::filesystem::create_directories(data + "/Report", ec);
  // Tried only while there is no reason yet, so that the first one found is the one reported.
  if (folderProblem.empty()) platform::paths::MakeFolders(settings, &folderProblem);

  const std::string mainPath = settings + "/velkMainOption.xml";
  CXml xml;
  _sMainOption main;
  bool write = true;
  // On a first run there is no file: the load fails, no warning is given, and the defaults are
  // saved below.
  if (!xml.LoadMainOption(mainPath.c_str(), main)) {
    // The user's folders are in it: what cannot be read is kept, not
    // written over.
    const std::string why = xmlLastError().str();
    struct stat st {};
    // An error other than ENOENT counts as a file that exists. The zeroed st then fails the
    // S_ISREG test, so nothing is moved aside and only the warning is given.
    const bool exists = ::stat(mainPath.c_str(), &st) == 0 || errno != ENOENT;
    if (exists && S_ISREG(st.st_mode)) {
      std::string error;
      const std::string kept = platform::paths::KeepAside(mainPath, &error);
      if (kept.empty()) {
        // Saving now would destroy the one copy of the user's unreadable file.
        write = false;
        run.warnings.push_back(why + "; it cannot be kept aside (" + error +
                               "), so it is left as it is and the defaults are used");
      } else {
        run.warnings.push_back(why + "; it was kept as " + kept +
                               " and replaced with the defaults");
      }
    } else if (exists) {
      run.warnings.push_back(why + "; the defaults are used");
    }
  }
  if (main.strModelFolder.IsEmpty()) main.strModelFolder = (data + "/Model").c_str();
  if (write && !xml.SaveMainOption(mainPath.c_str(), main)) {
    // The worker and the clean-up read the file, not these options.
    std::string why = xmlLastError().str();
    if (why.empty()) why = mainPath + ": cannot be written";
    if (!folderProblem.empty()) why += " (" + folderProblem + ")";
    run.problem = why + "; no report is made";
    return run;
  }

  // The worker makes the report that the file names: one that could not be
  // written would make the report of a run before.
  if (!CCommFunc::SaveReportOPtion(options.report.c_str(), options.path.c_str())) {
    std::string why = xmlLastError().str();
    if (why.empty()) why = "the report choice cannot be written";
    run.problem = why + "; no report is made";
    return run;
  }

  _sParseOption parse;
  const std::string parsePath = settings + "/velkParsing.xml";
  // A missing file is normal and stays silent; only one that is there and cannot be loaded gives a
  // warning.
  if (!xml.LoadParseOption(parsePath.c_str(), parse) && ::access(parsePath.c_str(), F_OK) == 0) {
    run.warnings.push_back(xmlLastError().str() + "; the parsing options are the defaults");
  }
  run.batch = parse.MergeParsing != 0;
  return run;
}

}  // namespace autorun
