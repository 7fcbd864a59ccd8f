/*
 * Checks the console by comparing its exact text, and the calls that reach the host, with literal
 * expectations. Most tests build a console over a string stream inside the test process; the last
 * two run the real program as a child process with its streams redirected to files. The two kinds
 * share a fixture that makes a fresh temporary folder and publishes the journal's path through the
 * environment, so an in-process console and a child both record there. The journal has to be read
 * after the commands have run, and removed between runs whose calls are to be told apart.
 */
#include "console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The program has to declare this itself. It is handed to posix_spawn so that the child sees the
// variables set here with setenv.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty string, not a failure. The table tests count on this:
// a command that calls nothing in the host leaves no journal, which compares equal to "".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read by the very next line. An existing file is replaced.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A temporary folder with a Settings folder and the host journal.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/console_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    settings_ = dir_ / "Settings";
    fs::create_directories(settings_);
    // Only the path is settled here; no file is made, so the journal starts out absent.
    journal_ = dir_ / "journal.txt";
    ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOVAN_HOST_JOURNAL");
    fs::remove_all(dir_);
  }
  // Holds all calls since the file was last removed, in the order they were made.
  std::string Journal() { return ReadFile(journal_); }
  // Runs lines through the command loop; the output without the greeting.
  std::string Loop(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    // The console keeps a reference to the stream, so the stream is declared first and outlives
    // it.
    console::Console console(out, settings_.string());
    console.CommandLoop(in);
    return out.str();
  }

  // The other two lie inside dir_, so removing dir_ clears everything a test wrote there.
  fs::path dir_, settings_, journal_;
};

// Starts with a line feed because it follows the prompt directly: input is not echoed into the
// captured output.
const char* kExitText =
    "\nClosing All Models...\nAll models closed\n\nVelk-Report Terminated.\nBye..\n";

TEST_F(ConsoleTest, CommandsPrintTheirLinesAndCallTheHost) {
  struct Case {
    const char* line;
    const char* output;
    const char* journal;
  };
  // The rows fix the parsing rules: case is ignored in the command name, one blank ends it, and
  // any further blank belongs to the argument, so "parsing  /x.drm" passes " /x.drm". A leading
  // blank makes the command invalid. Without an argument parsing is refused, while createreport
  // and viewfile hand null to the host. The elapsed time reads 0 only while each command finishes
  // quickly.
  const Case cases[] = {
      {"PARSING /logs/a b.drm", "\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n",
       "VelkParsing(\"/logs/a b.drm\", -9999, 0, -9999, -9999)\n"},
      {"parsing", "\n[ERROR]Please provide a log file.\n\n", ""},
      {"parsing  /x.drm", "\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n",
       "VelkParsing(\" /x.drm\", -9999, 0, -9999, -9999)\n"},
      {"createreport", "\nCreateReport Start...\nCreateReport End...\nElapsed Time: 0 sec\n\n",
       "WriteLog(\"CreateReport Start...\", 1)\nVelkCreateReport(null)\n"
       "WriteLog(\"CreateReport End...\", 1)\n"},
      {"CreateReport lte;volte",
       "\nCreateReport Start...\nCreateReport End...\nElapsed Time: 0 sec\n\n",
       "WriteLog(\"CreateReport Start...\", 1)\nVelkCreateReport(\"lte;volte\")\n"
       "WriteLog(\"CreateReport End...\", 1)\n"},
      {"viewfile", "\nOpen File...\nOpening complete\nElapsed Time: 0 sec\n\n",
       "VelkViewFiles(null)\n"},
      {"viewFile /r/x.xlsx", "\nOpen File...\nOpening complete\nElapsed Time: 0 sec\n\n",
       "VelkViewFiles(\"/r/x.xlsx\")\n"},
      {"clearparsingdata anything", "\nClosing All Models...\nAll models closed\n\n",
       "VelkCloseAllModel(0)\n"},
      {"help",
       "\nVelk-Report Help\n-Help\n-Parsing\n-CreateReport\n-ClearParsingData\n-ViewFile\n"
       "-Exit\n\n",
       ""},
      {"?",
       "\nVelk-Report Help\n-Help\n-Parsing\n-CreateReport\n-ClearParsingData\n-ViewFile\n"
       "-Exit\n\n",
       ""},
      {"", "", ""},
      {"parse x", "\n[Error]Invalid command.\n\n", ""},
      {" parsing x", "\n[Error]Invalid command.\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row compares the whole journal, so the calls of the row before must go. Removing a file
    // that is not there is no error, which covers the first row and rows without calls.
    fs::remove(journal_);
    std::ostringstream out;
    console::Console console(out, settings_.string());
    // Even an empty or invalid line returns true, since false would end the command loop.
    EXPECT_TRUE(console.ProcessCommand(c.line));
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(Journal(), c.journal);
  }
}

TEST_F(ConsoleTest, ExitEndsTheLoopAndEndOfInputActsAsExit) {
  // A single prompt and no help text show that the line after "exit" is not run.
  EXPECT_EQ(Loop("exit\nhelp\n"), std::string("Velk-Report>") + kExitText);
  EXPECT_EQ(Journal(), "VelkCloseAllModel(0)\n");
  fs::remove(journal_);
  // A last line without its line end still runs.
  EXPECT_EQ(Loop("clearparsingdata"), std::string("Velk-Report>") +
                                          "\nClosing All Models...\nAll models closed\n\n" +
                                          "Velk-Report>" + kExitText);
  // One call comes from the command itself and the other from the end of input acting as "exit".
  EXPECT_EQ(Journal(), "VelkCloseAllModel(0)\nVelkCloseAllModel(0)\n");
}

TEST_F(ConsoleTest, OverlongLineIsRefusedWhole) {
  // "parsing " takes 8 characters, so 8 + 991 makes exactly 999, the longest line accepted; one
  // more character makes 1000 and is refused.
  const std::string longest = "parsing " + std::string(console::kMaxLineLength - 8, 'a');
  const std::string tooLong = longest + "b";
  // The accepted line ends in a carriage return and a line feed, so 1000 characters precede the
  // line feed. It still runs, which shows that the carriage return is not counted.
  const std::string out = Loop(tooLong + "\n" + longest + "\r\n");
  EXPECT_EQ(out, std::string("Velk-Report>") + "\n[Error]Invalid command.\n\n" + "Velk-Report>" +
                     "\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n" +
                     "Velk-Report>" + kExitText);
  // Nothing of the refused line reached the host.
  EXPECT_EQ(Journal(), "VelkParsing(\"" + longest.substr(8) +
                           "\", -9999, 0, -9999, -9999)\nVelkCloseAllModel(0)\n");
}

TEST_F(ConsoleTest, BatchRunsEveryLineAndGoesOnAfterExit) {
  WriteFile(settings_ / "run.txt", "parsing /l/1.drm\nexit\ncreatereport\n");
  std::ostringstream out;
  console::Console console(out, settings_.string());
  // The "exit" inside the file closes the models and prints the farewell, but its false result
  // stays within the batch: the outer command returns true and createreport still runs.
  EXPECT_TRUE(console.ProcessCommand("batch run.txt"));
  // Lines run from a batch file print no prompt, unlike those read by the command loop.
  EXPECT_EQ(out.str(), std::string("\nBatch Start...\n") +
                           "\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n" +
                           kExitText +
                           "\nCreateReport Start...\nCreateReport End...\nElapsed Time: 0 sec\n\n" +
                           "Batch End...\nElapsed Time: 0 sec\n\n");
  EXPECT_EQ(Journal(),
            "VelkParsing(\"/l/1.drm\", -9999, 0, -9999, -9999)\nVelkCloseAllModel(0)\n"
            "WriteLog(\"CreateReport Start...\", 1)\nVelkCreateReport(null)\n"
            "WriteLog(\"CreateReport End...\", 1)\n");
}

TEST_F(ConsoleTest, BatchArgumentFaults) {
  WriteFile(dir_ / "elsewhere.txt", "viewfile\n");
  // This file exists in Settings so that "batch ./x.txt" would print the help if the name were
  // looked up there. The row expects a refusal because a name with a folder part is taken from the
  // current folder.
  WriteFile(settings_ / "x.txt", "help\n");
  struct Case {
    std::string line;
    std::string middle;
    std::string journal;
  };
  const Case cases[] = {
      {"batch", "Not exist argument.\nusage: batch [batch text file path]\n", ""},
      {"batch missing.txt", "Wrong batch file name.\nusage: batch [batch text file path]\n", ""},
      // A name with a folder is a path, not a name in Settings.
      {"batch " + (dir_ / "elsewhere.txt").string(),
       "\nOpen File...\nOpening complete\nElapsed Time: 0 sec\n\n", "VelkViewFiles(null)\n"},
      {"batch ./x.txt", "Wrong batch file name.\nusage: batch [batch text file path]\n", ""},
      {"batch Settings", "Wrong batch file name.\nusage: batch [batch text file path]\n", ""},
  };
  // Makes "batch Settings" name something that exists in the settings folder but is a directory,
  // so existence alone must not be enough.
  fs::create_directories(settings_ / "Settings");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(journal_);
    std::ostringstream out;
    console::Console console(out, settings_.string());
    console.ProcessCommand(c.line);
    // The start and end lines frame every outcome, including a missing argument or a file that is
    // refused.
    EXPECT_EQ(out.str(), "\nBatch Start...\n" + c.middle + "Batch End...\nElapsed Time: 0 sec\n\n");
    EXPECT_EQ(Journal(), c.journal);
  }
}

// A FIFO or a device is no batch file: refused at once, never waited on.
// A byte-order mark before the first command is read past.
TEST_F(ConsoleTest, BatchFileOnlyARegularFileAndItsByteOrderMarkSkipped) {
  // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((settings_ / "fifo").c_str(), 0600), 0);
  const std::string wrong = "Wrong batch file name.\nusage: batch [batch text file path]\n";
  const std::string end = "Batch End...\nElapsed Time: 0 sec\n\n";
  for (const std::string line : {"batch fifo", "batch /dev/zero"}) {
    std::ostringstream out;
    console::Console console(out, settings_.string());
    console.ProcessCommand(line);
    EXPECT_EQ(out.str(), "\nBatch Start...\n" + wrong + end) << line;
  }
  // The mark stands before both lines, but only the one at the start of the file is skipped; the
  // second becomes part of the command name and makes it invalid. The hex escape ends at "v"
  // because that is no hex digit; a command starting with a to f would be swallowed into it.
  WriteFile(settings_ / "bom.txt", "\xEF\xBB\xBFviewfile\n\xEF\xBB\xBFviewfile\n");
  std::ostringstream out;
  console::Console console(out, settings_.string());
  console.ProcessCommand("batch bom.txt");
  EXPECT_EQ(out.str(),
            "\nBatch Start...\n\nOpen File...\nOpening complete\nElapsed Time: 0 sec\n\n"
            "\n[Error]Invalid command.\n\n" +
                end);
}

TEST_F(ConsoleTest, SelfIncludingBatchStopsAtTheLimit) {
  // The closing command comes before the nested batch, so each level that really opens the file
  // leaves one countable line.
  WriteFile(settings_ / "self.txt", "clearparsingdata\nbatch self.txt\n");
  std::ostringstream out;
  console::Console console(out, settings_.string());
  console.ProcessCommand("batch self.txt");
  const std::string text = out.str();
  auto count = [&text](const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  // With a limit of 16, the first command and 15 nested ones read the file, giving 16 closings.
  // The 17th prints its start line, the nesting error and its end line without reading anything,
  // hence 17 starts and ends.
  EXPECT_EQ(count("Batch Start..."), size_t(console::kMaxBatchDepth + 1));
  EXPECT_EQ(count("Batch End..."), size_t(console::kMaxBatchDepth + 1));
  // The message is compared with a literal 16, so changing kMaxBatchDepth means changing this text
  // too.
  EXPECT_EQ(count("[Error]Batch files nest more than 16 deep.\n"), 1u);
  EXPECT_EQ(count("Closing All Models..."), size_t(console::kMaxBatchDepth));
}

// The program itself, fed a script on its standard input, from a folder of
// its own with Settings beside it.
TEST_F(ConsoleTest, ProgramRunsAScriptFromStandardInput) {
  const fs::path home = dir_ / "install";
  fs::create_directories(home / "Settings");
  // The program is copied because it finds its options from the folder it lies in; run from where
  // it was built, it would not see the Settings made here.
  fs::copy_file(CONSOLE_PATH, home / "Velk-Report-Console");
  fs::copy_file(HOSTSTUB_PATH, home / fs::path(HOSTSTUB_PATH).filename());
  WriteFile(home / "Settings" / "b.txt", "PARSING /logs/X.drm\nexit\n");
  // The final "help" has no line end, so this also covers a last line cut short by the end of
  // input.
  WriteFile(dir_ / "in.txt", "batch b.txt\nparsing\ncreatereport\nparsing  /two blanks.drm\nhelp");

  posix_spawn_file_actions_t actions;
  // These opens take place in the child, on descriptors 0, 1 and 2, and leave the test's own
  // streams alone.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (dir_ / "in.txt").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = (home / "Velk-Report-Console").string();
  // The list must end with a null pointer. It points into the string above, which therefore has to
  // stay alive and unchanged until the spawn.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  ::setenv("TOVAN_DEBUG_OUTPUT", "1", 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::unsetenv("TOVAN_DEBUG_OUTPUT");
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself. It is checked only after the variable and the
  // file actions have been cleaned up, because a failed assertion leaves the test at once.
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit code has a meaning only if the child ended by exiting and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string help =
      "\nVelk-Report Help\n-Help\n-Parsing\n-CreateReport\n-ClearParsingData\n-ViewFile\n"
      "-Exit\n\n";
  EXPECT_EQ(
      ReadFile(dir_ / "out.txt"),
      std::string("\nStaring... Velk-Report(v1.0)\n\n") +
          // The batch goes on after its "exit".
          "Velk-Report>\nBatch Start...\n" +
          "\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n" + kExitText +
          "Batch End...\nElapsed Time: 0 sec\n\n" +
          "Velk-Report>\n[ERROR]Please provide a log file.\n\n" +
          "Velk-Report>\nCreateReport Start...\nCreateReport End...\nElapsed Time: 0 sec\n\n" +
          "Velk-Report>\nParsing Start...\nParsing End...\nElapsed Time: 0 sec\n\n" +
          "Velk-Report>" + help +
          // The end of input acts as "exit".
          "Velk-Report>" + kExitText);
  // The first call is made once at start-up, before any command. The "parsing" without an argument
  // leaves no entry, and the two closings come from the batch's "exit" and from the end of input.
  EXPECT_EQ(Journal(),
            "VelkSetVisable(0)\n"
            "VelkParsing(\"/logs/X.drm\", -9999, 0, -9999, -9999)\n"
            "VelkCloseAllModel(0)\n"
            "WriteLog(\"CreateReport Start...\", 1)\nVelkCreateReport(null)\n"
            "WriteLog(\"CreateReport End...\", 1)\n"
            "VelkParsing(\" /two blanks.drm\", -9999, 0, -9999, -9999)\n"
            "VelkCloseAllModel(0)\n");
  const std::string debug = ReadFile(dir_ / "err.txt");
  // Position 0 means the trace must begin with these lines; together with the check of its ending,
  // the part between is left open.
  EXPECT_EQ(debug.find("Velk-Report-Console start\nVelk-Report-Console ProcessCommand\n"
                       "ProcessCommand start\n"),
            0u)
      << debug;
  EXPECT_TRUE(debug.ends_with("ProcessCommand start\nVelk-Report-Console end\n")) << debug;
}

}  // namespace

// Installed where the user cannot write, batch files named without a folder
// are read where the desktop keeps its options: the user's folder, which
// takes the installed files as its defaults. Run as an ordinary user
// (nobody, when the test is root).
TEST_F(ConsoleTest, InstalledItReadsTheUsersOptionsFolder) {
  const fs::path install = dir_ / "install";
  const fs::path home = dir_ / "home";
  const fs::path user = home / ".config" / "tovan" / "Settings";
  fs::create_directories(install / "Settings");
  fs::create_directories(user);
  fs::copy_file(CONSOLE_PATH, install / "Velk-Report-Console");
  fs::copy_file(HOSTSTUB_PATH, install / fs::path(HOSTSTUB_PATH).filename());
  // b.txt exists in both folders with different content, and d.txt only in the installed one, so
  // the journal tells which copy was read.
  WriteFile(install / "Settings" / "b.txt", "PARSING /installed.drm\n");
  WriteFile(install / "Settings" / "d.txt", "PARSING /default.drm\n");
  WriteFile(user / "b.txt", "PARSING /mine.drm\n");
  WriteFile(dir_ / "in.txt", "batch b.txt\nbatch d.txt\n");
  // mkdtemp gives access to the owner alone. The child may run as another user, who must be able
  // to enter these folders and create the output and the journal in dir_.
  for (const fs::path& p : {dir_, home, home / ".config"}) fs::permissions(p, fs::perms(0777));
  fs::permissions(home / ".config" / "tovan", fs::perms(0777));
  fs::permissions(user, fs::perms(0777));
  // Write access goes only after the files are in place. Root is not held back by these bits,
  // which is why the child gives up root below.
  fs::permissions(install / "Settings", fs::perms(0555));
  fs::permissions(install, fs::perms(0555));
  const std::string program = (install / "Velk-Report-Console").string();
  // A plain fork leaves room to change the user and the environment between the fork and the exec.
  // The journal's path is inherited.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first, as the process may no longer do so once it has given up root.
    // Codes 77, 78 and 79 tell which step before the program failed, and _exit keeps the child
    // from running the test process's exit handlers.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    const int in = ::open((dir_ / "in.txt").c_str(), O_RDONLY);
    const int out = ::open((dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(78);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("TOVAN_CONFIG_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(79);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Restored before any assertion can leave the test, since TearDown cannot delete entries from
  // folders an ordinary user may not write.
  fs::permissions(install, fs::perms(0755));
  fs::permissions(install / "Settings", fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir_ / "out.txt");
  const std::string journal = Journal();
  // The user's b.txt hides the installed one, while d.txt, missing from the user's folder, falls
  // back to the installed file.
  EXPECT_NE(journal.find("/mine.drm"), std::string::npos) << journal;
  EXPECT_NE(journal.find("/default.drm"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("/installed.drm"), std::string::npos) << journal;
  // The test never creates this file, so finding it would mean the run had written options into
  // the installed folder.
  EXPECT_FALSE(fs::exists(install / "Settings" / "velkMainOption.xml"));
}
