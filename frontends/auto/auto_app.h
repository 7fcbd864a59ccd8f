#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autorun {

// Messages to the window that started the run (the one given with -handle).
constexpr uint32_t kAutoDoneMessage = 0x5001;
constexpr uint32_t kAutoAliveMessage = 0x5002;
constexpr int64_t kAutoMessageWParam = 0x6007;

// The command line of Velk-Report_Auto (CVelkReport_GarvelonApp's fields).
struct AutoOptions {
  uint64_t callingWindow = 0;  // 0: none
  int32_t closeOption = 1;     // 1: the dialog closes itself after the run
  std::string path;            // -path
  std::string logList;         // -log
  std::string report;          // -r
  bool refresh = false;        // -r is "Report_Refresh" in any case
  bool headless = false;       // --headless: no window even with a display
  bool help = false;           // --help or -h: the usage, and nothing else
  // Set when the command line cannot be run as given: an argument that is
  // neither an option nor an option's value, or -log without its value.
  std::string error;
};

// Every argument, from the program's own name on, is looked at as an option
// name, also when it was just taken as the value of the one before; an
// option at the end gets an empty value.
AutoOptions ParseCommandLine(const std::vector<std::string>& args);

// The command line's help text.
std::string Usage();

// What the run takes from the installed program's option files.
struct PreparedRun {
  std::string installedFolder;
  bool batch = false;  // the "Merge" parsing option
  // What went wrong with the option files, one line each, for the user.
  std::vector<std::string> warnings;
  // Why the run cannot be done as asked, empty when it can: an option file
  // the worker reads could not be written, so it would run with what the
  // file held before.
  std::string problem;
};

// Makes the Model and Report folders of the installed program, gives the
// main options a model folder when they have none, and hands the report
// choice to the host's option store. A main option file that cannot be read
// is kept beside it under a name of its own (".damaged", then ".damaged.1"
// and on) before the defaults replace it. A main option file or report
// choice that cannot be written is the run's problem.
PreparedRun PrepareRun(const AutoOptions& options);

}  // namespace autorun
