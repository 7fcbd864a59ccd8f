#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace console {

// Longest command line that is run; a longer one is refused whole.
constexpr size_t kMaxLineLength = 999;
// Batch files may run batch files this many levels deep.
constexpr int kMaxBatchDepth = 16;

// Reads one line of at most kMaxLineLength characters (without its line end;
// a carriage return before the line end is dropped). The rest of a longer
// line is read and dropped, and `tooLong` is set. False at the end of input
// when nothing was read.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong);

// The command interpreter: each command runs through the host's main module
// and reports its steps on `out`.
class Console {
 public:
  // `settingsFolder` is where batch files named without a folder are read.
  Console(std::ostream& out, std::string settingsFolder);

  // Prompts and runs lines from `in` until "exit" or the end of input, which
  // acts as "exit".
  void CommandLoop(std::istream& in);

  // Runs one command line; false only for "exit".
  bool ProcessCommand(const std::string& line);

  void RunBatchFile(const std::string& argument);
  void RunParsing(const std::string& argument);
  void RunCreateReport(const std::string& argument);
  void RunViewFile(const std::string& argument);
  void CloseAllModels();
  void PrintHelp();

 private:
  void Line(const char* text = "");
  void ElapsedLine(long long startMs);
  void InvalidCommand();

  std::ostream& out_;
  std::string settingsFolder_;
  int batchDepth_ = 0;
};

// The program: greets, finds the options' folder (platform::SettingsFolder
// of the program's folder) and runs the command loop. 0 after "exit" (or the end of input), 1 after
// a fatal start-up error.
int ConsoleMain(std::istream& in, std::ostream& out);

// printf-style output to the standard output.
void PrintFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace console
