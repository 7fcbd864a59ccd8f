/*
 * Reads commands line by line, from the user or from a batch file, and runs each through
 * ProcessCommand. A batch feeds its lines back into that same method, so batches can nest, with
 * batchDepth_ as the shared limit. The commands print a start line, call the report library, then
 * print an end line and mostly the elapsed time. Output goes to the stream given to Console and is
 * flushed before long work and before waiting for input.
 */
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hoststub/common.h"
#include "hoststub/mainmodule.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/settings_folder.h"

namespace console {

namespace {

// Compares whole words without regard to case: "BATCH" matches "batch", "batches" does not.
bool SameWord(const std::string& a, const char* b) {
  const CString word(a);
  return word.CompareNoCase(b) == 0;
}

}  // namespace

// Returns false when the input ended before a single character was read. A blank line thus gives
// true with an empty line, and a last line without a line end is still delivered.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    // One character more than allowed is kept, to tell a carriage return
    // before the line end from an overlong line.
    if (line.size() <= kMaxLineLength) {
      // With a limit of 4, "abcd\r\n" stores five characters and is accepted once the carriage
      // return is removed, while "abcde\n" also stores five and is refused below. Further
      // characters are read but not stored, so memory stays bounded and the next call begins on a
      // fresh line.
      line += static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineLength) tooLong = true;
  if (tooLong) line.clear();
  return any;
}

Console::Console(std::ostream& out, std::string settingsFolder)
    : out_(out), settingsFolder_(std::move(settingsFolder)) {}

// Does not flush, so callers flush themselves where the text must appear at once.
void Console::Line(const char* text) {
  out_ << text << '\n';
}

void Console::ElapsedLine(long long startMs) {
  // Whole seconds, rounded down: 1999 ms prints as 1 sec.
  const long long seconds = (platform::Clock::NowMs() - startMs) / 1000;
  out_ << "Elapsed Time: " << seconds << " sec\n";
}

void Console::InvalidCommand() {
  Line();
  Line("[Error]Invalid command.");
  Line();
}

void Console::CommandLoop(std::istream& in) {
  for (;;) {
    // Flushed because the prompt has no line end and the next step waits for input.
    out_ << "Velk-Report>" << std::flush;
    std::string line;
    bool tooLong = false;
    if (!ReadLine(in, line, tooLong)) {
      // The end of input ends the console as "exit" does.
      ProcessCommand("exit");
      break;
    }
    if (tooLong) {
      InvalidCommand();
      continue;
    }
    if (!ProcessCommand(line)) break;
  }
  out_.flush();
}

// Returns false for "exit" and true for everything else, unknown commands included.
bool Console::ProcessCommand(const std::string& line) {
  platform::DebugOutput("ProcessCommand start");
  // Splits at the first blank only, so "parsing /logs/my file.drm" keeps "/logs/my file.drm" as
  // one argument. A line that begins with a blank has an empty command and is reported as invalid.
  const size_t blank = line.find(' ');
  const std::string command = blank == std::string::npos ? line : line.substr(0, blank);
  const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);

  if (SameWord(command, "batch")) {
    RunBatchFile(argument);
  } else if (SameWord(command, "parsing")) {
    RunParsing(argument);
  } else if (SameWord(command, "createreport")) {
    RunCreateReport(argument);
  } else if (SameWord(command, "viewfile")) {
    RunViewFile(argument);
  } else if (SameWord(command, "help") || SameWord(command, "?")) {
    PrintHelp();
  } else if (SameWord(command, "clearparsingdata")) {
    CloseAllModels();
  } else if (SameWord(command, "exit")) {
    CloseAllModels();
    Line("Velk-Report Terminated.");
    Line("Bye..");
    out_.flush();
    // An empty line matches no command and falls through silently.
    return false;
  } else if (!line.empty()) {
    InvalidCommand();
  }
  platform::DebugOutput("ProcessCommand end");
  out_.flush();
  return true;
}

void Console::RunBatchFile(const std::string& argument) {
  Line();
  Line("Batch Start...");
  const long long start = platform::Clock::NowMs();
  if (argument.empty()) {
    Line("Not exist argument.");
    // The depth counts the batches now running, not those run so far, so any number may follow one
    // another.
    Line("usage: batch [batch text file path]");
  } else if (batchDepth_ >= kMaxBatchDepth) {
    // A batch that runs itself would otherwise never end.
    out_ << "[Error]Batch files nest more than " << kMaxBatchDepth << " deep.\n";
  } else {
    std::string path = argument;
    // A bare name such as "daily.txt" is looked up in the settings folder; "./daily.txt" contains
    // a separator and is used as given.
    if (argument.find_first_of("/\\") == std::string::npos) {
      path = settingsFolder_ + "/" + argument;
    }
    std::ifstream file;
    std::error_code ec;
    // Only a file is a batch file: a FIFO would block the console until a
    // writer came, a device may never end.
    if (std::filesystem::is_regular_file(path, ec)) file.open(path);
    if (!file.is_open()) {
      Line("Wrong batch file name.");
      Line("usage: batch [batch text file path]");
    } else {
      ++batchDepth_;
      std::string line;
      bool tooLong = false;
      bool first = true;
      while (ReadLine(file, line, tooLong)) {
        // Editors may begin a UTF-8 file with a byte-order mark.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        if (tooLong) {
          InvalidCommand();
        } else {
          // "exit" in a batch closes the models and says farewell; the batch
          // and the console go on.
          ProcessCommand(line);
        }
      }
      --batchDepth_;
    }
  }
  // Printed on every path, so a refused batch also gets its end line and time.
  Line("Batch End...");
  ElapsedLine(start);
  Line();
}

void Console::RunParsing(const std::string& argument) {
  Line();
  // An empty argument is refused here, whereas the report and view commands pass it on as null.
  if (argument.empty()) {
    Line("[ERROR]Please provide a log file.");
    Line();
    return;
  }
  Line("Parsing Start...");
  // Shows the start line while the call below is still working.
  out_.flush();
  const long long start = platform::Clock::NowMs();
  VelkParsing(argument.c_str(), -9999, 0, -9999, -9999);
  Line("Parsing End...");
  ElapsedLine(start);
  Line();
}

void Console::RunCreateReport(const std::string& argument) {
  Line();
  Line("CreateReport Start...");
  out_.flush();
  const long long start = platform::Clock::NowMs();
  WriteLog("CreateReport Start...", TRUE);
  // Null, not an empty string, tells the library that no argument was given.
  VelkCreateReport(argument.empty() ? nullptr : argument.c_str());
  WriteLog("CreateReport End...", TRUE);
  Line("CreateReport End...");
  ElapsedLine(start);
  Line();
}

void Console::RunViewFile(const std::string& argument) {
  Line();
  Line("Open File...");
  out_.flush();
  const long long start = platform::Clock::NowMs();
  VelkViewFiles(argument.empty() ? nullptr : argument.c_str());
  Line("Opening complete");
  ElapsedLine(start);
  Line();
}

// Shared by "clearparsingdata" and "exit"; the latter calls it before the farewell.
void Console::CloseAllModels() {
  Line();
  Line("Closing All Models...");
  out_.flush();
  VelkCloseAllModel(0);
  Line("All models closed");
  Line();
}

void Console::PrintHelp() {
  Line();
  Line("Velk-Report Help");
  Line("-Help");
  Line("-Parsing");
  Line("-CreateReport");
  Line("-ClearParsingData");
  Line("-ViewFile");
  Line("-Exit");
  Line();
}

// Takes a printf format, so the arguments must match it. It writes to stdout directly, not to a
// Console's stream.
void PrintFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

int ConsoleMain(std::istream& in, std::ostream& out) {
  platform::DebugOutput("Velk-Report-Console start");
  std::error_code ec;
  // Linux keeps a link to the running executable here. A failure is reported through ec and ends
  // the program with 1 before any command is read.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  VelkSetVisable(0);
  if (ec || program.empty()) {
    // Our own program file stands for the module handle.
    PrintFatal("심각한 오류: GetModuleHandle 실패\n");
    return 1;
  }
  out << "\nStaring... Velk-Report(v1.0)\n\n";
  // The options' folder of every program: the installed one's, or the
  // user's where that cannot be written.
  const std::string settings = platform::SettingsFolder(comGetFilePath(program.c_str()).str());
  platform::DebugOutput("Velk-Report-Console ProcessCommand");
  Console console(out, settings);
  console.CommandLoop(in);
  platform::DebugOutput("Velk-Report-Console end");
  return 0;
}

}  // namespace console
