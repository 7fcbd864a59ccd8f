/*
 * Checks the automatic runner at three levels: direct calls of the parser and the summary, a
 * dialog driven within the test process, and the built program run as a child. The AutoTest
 * fixture gives each of its tests a temporary folder and steers the worker through environment
 * variables. Workers write a journal, which the tests read back to see how many were started and
 * with which arguments. Tests that use RunProgram call MakeProgramFolder first and write their
 * option files into that copy, because RunProgram starts the program from there.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "auto_app.h"
#include "auto_dialog.h"
#include "hoststub/options.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window_message.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using autorun::AutoOptions;
using autorun::CVelkReport_GarvelonDlg;
using platform::Clock;
using namespace std::chrono_literals;

// Walks through command lines that are accepted, some of them odd, and checks every field of the
// result, also the ones that should have kept their defaults.
TEST(AutoCommandLine, OptionsAsTheCallerGivesThem) {
  struct Case {
    std::vector<std::string> args;
    uint64_t window;
    int close;
    std::string path, log, report;
    bool refresh;
  };
  // The columns follow the fields of Case. Worth noting are "-path -log x.xml", where -log serves
  // both as the path and as an option, and "77abc", which gives 77 because the conversion stops at
  // the first letter.
  const std::vector<Case> cases = {
      {{"auto", "-HANDLE", "1234", "-Close", "0"}, 1234, 0, "", "", "", false},
      {{"auto", "-r", "report_refresh"}, 0, 1, "", "", "report_refresh", true},
      {{"auto", "-r", "Report_Refreshed"}, 0, 1, "", "", "Report_Refreshed", false},
      {{"auto", "-path", "-log", "x.xml"}, 0, 1, "-log", "x.xml", "", false},
      {{"auto"}, 0, 1, "", "", "", false},
      {{"auto", "-close", "2", "-handle"}, 0, 2, "", "", "", false},
      {{"auto", "-handle", "../../etc/x"}, 0, 1, "", "", "", false},
      {{"auto", "-handle", "-5"}, 0, 1, "", "", "", false},
      {{"auto", "-handle", "77abc", "-LOG", "l.xml"}, 77, 1, "", "l.xml", "", false},
      {{"auto", "-close", "abc", "--headless"}, 0, 0, "", "", "", false},
  };
  for (const Case& c : cases) {
    // Puts the arguments into a failure message, as the checks below are the same lines for every
    // case.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const AutoOptions o = autorun::ParseCommandLine(c.args);
    EXPECT_EQ(o.callingWindow, c.window);
    EXPECT_EQ(o.closeOption, c.close);
    EXPECT_EQ(o.path, c.path);
    EXPECT_EQ(o.logList, c.log);
    EXPECT_EQ(o.report, c.report);
    EXPECT_EQ(o.refresh, c.refresh);
    EXPECT_EQ(o.error, "");
  }
}

// Covers what ends up in the error field, and the near misses that must leave it empty.
TEST(AutoCommandLine, ArgumentsItDoesNotKnowAreRefused) {
  // "--HEADLESS" is refused because the options with two dashes are compared exactly, while
  // "-HANDLE" in the test above is accepted in capitals. An empty argument is unknown too, unless
  // an option took it as its value, as "-log" does here.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"auto", "stray"}, "unknown argument \"stray\""},
      {{"auto", "-handle", "1", "--port", "24000"}, "unknown argument \"--port\""},
      {{"auto", "--HEADLESS"}, "unknown argument \"--HEADLESS\""},
      {{"auto", ""}, "unknown argument \"\""},
      {{"auto", "-r", "x", "-log"}, "-log needs a value"},
      // What an option takes as its value is no unknown argument.
      {{"auto", "-path", "stray", "-r", "--port"}, ""},
      {{"auto", "-log", ""}, ""},
      {{"auto", "-r", "--help"}, ""},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(autorun::ParseCommandLine(args).error, error);
    // This also holds for "-r --help", where the word is the report's name and no request for the
    // usage.
    EXPECT_FALSE(autorun::ParseCommandLine(args).help);
  }
  EXPECT_TRUE(autorun::ParseCommandLine({"auto", "--help"}).help);
  EXPECT_TRUE(autorun::ParseCommandLine({"auto", "-r", "x", "-h"}).help);
}

TEST(AutoSummary, OneLinePerRowThenTheTotals) {
  // One row for each result, and two that are not final: "Parsing.." and "Pending" must land in
  // the same count, since neither file was finished.
  const autorun::BatchSummary s = autorun::Summarize({{"/l/a.drm", "Success"},
                                                      {"/l/b.drm", "Skip"},
                                                      {"/l/c.drm", "Error"},
                                                      {"/l/d.drm", "Parsing.."},
                                                      {"/l/e.drm", "Pending"}});
  EXPECT_EQ(s.lines, (std::vector<std::string>{
                         "/l/a.drm: Success", "/l/b.drm: Skip", "/l/c.drm: Error",
                         "/l/d.drm: Not processed", "/l/e.drm: Not processed",
                         "5 files: 1 succeeded, 1 skipped, 1 failed, 2 not processed"}));
  EXPECT_FALSE(s.AllSucceeded());
  // A single row switches the totals to the singular "1 file", and is the one case here where
  // AllSucceeded holds.
  const autorun::BatchSummary one = autorun::Summarize({{"/l/a.drm", "Success"}});
  EXPECT_EQ(one.lines.back(), "1 file: 1 succeeded, 0 skipped, 0 failed, 0 not processed");
  EXPECT_TRUE(one.AllSucceeded());
}

// Each test gets its own program folder, runtime folder and journal, so one test's workers and
// option files cannot be mistaken for another's. The environment is shared by the whole process,
// which is why TearDown has to undo it.
class AutoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldScale_ = Clock::Scale();
    // Logical time runs 200 times faster than real time: the 4000 ms alive period takes 20 ms, and
    // the countdown's ten seconds take 50 ms. The old scale is put back in TearDown.
    Clock::SetScale(0.005);
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/auto_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    program_ = dir_ + "/program";
    fs::create_directories(program_ + "/Settings");
    // The dialog is given this folder as its program folder, so the worker has to be found in it
    // under this name.
    fs::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
    journal_ = dir_ + "/journal.txt";
    ::setenv("TOVAN_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    ::setenv("TOVANWORK_JOURNAL", journal_.c_str(), 1);
    ::setenv("TOVANWORK_MESSAGE_GAP_S", "2", 1);
    ::setenv("TOVAN_HOST_INSTALLED_PATH", program_.c_str(), 1);
  }
  void TearDown() override {
    // TOVANWORK_MODE is not set by SetUp but by a test that wants a hanging worker; left in place
    // it would hang the workers of the tests after it.
    for (const char* v : {"TOVAN_RUNTIME_DIR", "TOVANWORK_JOURNAL", "TOVANWORK_MESSAGE_GAP_S",
                          "TOVANWORK_MODE", "TOVAN_HOST_INSTALLED_PATH"}) {
      ::unsetenv(v);
    }
    Clock::SetScale(oldScale_);
    fs::remove_all(dir_);
  }
  // Gives the journal's lines without the process id each one starts with: "123 argv 5 0" becomes
  // "argv 5 0". A line without a blank stays whole, since npos + 1 is 0. Without a journal file
  // the result is empty, which the tests take as proof that no worker ran.
  std::vector<std::string> Journal() {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
  }
  // Compares whole lines, so "argv 3 " matches only when nothing follows the blank.
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // A file that cannot be opened reads as an empty text, so a check for empty output does not tell
  // the two apart.
  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The program itself, copied with its siblings into a folder of its own
  // whose Settings folder is its installed program's.
  std::string MakeProgramFolder() {
    const std::string bin = dir_ + "/bin";
    fs::create_directories(bin + "/Settings");
    // The file names are kept, as RunProgram builds the path of the program from the name in
    // AUTO_PATH.
    for (const char* f : {AUTO_PATH, TOVANWORK_PATH, HOSTSTUB_PATH}) {
      fs::copy_file(f, bin + "/" + fs::path(f).filename().string());
    }
    return bin;
  }
  // The values stand for a program that never started: not ended, status -1 and no output.
  // RunProgram returns them as they are when the start fails.
  struct Outcome {
    bool ended = false;
    int code = -1;
    std::string out, err;
  };
  // Runs the copied program with `args` (and `env` laid over ours) to its
  // end, or ends it after a bound; `meanwhile` is given the running program.
  Outcome RunProgram(const std::vector<std::string>& args, std::vector<std::string> env = {},
                     const std::function<void(platform::ChildProcess&)>& meanwhile = {}) {
    const std::string bin = dir_ + "/bin";
    // The shell is there to send the output to files. It gets the program as $0 and the arguments
    // as "$@", which keeps empty arguments and blanks intact. With exec the program takes over the
    // shell's process, so a signal sent to the child reaches the program itself.
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" >\"$AUTO_OUT\" 2>\"$AUTO_ERR\"",
                                          bin + "/" + fs::path(AUTO_PATH).filename().string()};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    platform::SpawnOptions options;
    options.extraEnvironment = {"AUTO_OUT=" + dir_ + "/out.txt",
                                "AUTO_ERR=" + dir_ + "/err.txt",
                                "TOVAN_HOST_INSTALLED_PATH=",
                                "DISPLAY=",
                                "WAYLAND_DISPLAY=",
                                "QT_QPA_PLATFORM="};
    // Appended after the fixture's own entries, so that a test can replace one of them, such as
    // AUTO_OUT with /dev/full.
    options.extraEnvironment.insert(options.extraEnvironment.end(), env.begin(), env.end());
    Outcome o;
    std::string error;
    auto child = platform::ChildProcess::Start("/bin/sh", shellArgs, options, &error);
    EXPECT_TRUE(child) << error;
    if (!child) return o;
    // Called before the wait, while the program is still running; a test uses it to send signals
    // in the middle of a run.
    if (meanwhile) meanwhile(*child);
    o.ended = child->WaitFor(2000000ms);  // logical: 10 s of real time, a bound only
    // A program that outlasts the bound is ended before its status is read, and ended stays false
    // so that the test fails on it.
    if (!o.ended) child->End(1000ms);
    o.code = child->Status().code;
    o.out = Text(dir_ + "/out.txt");
    o.err = Text(dir_ + "/err.txt");
    return o;
  }
  double oldScale_ = 1;
  std::string dir_, program_, journal_;
};

// Nothing but the parsing options exists beforehand, so this is also the path of a first run: the
// folders and the main option file have to appear without a warning being needed.
TEST_F(AutoTest, PrepareRunMakesFoldersAndHandsOnTheReportChoice) {
  _sParseOption parse;
  parse.MergeParsing = 1;
  // Saved before PrepareRun, which reads the file once; MergeParsing of 1 is what makes run.batch
  // true below.
  CXml().SaveParseOption((program_ + "/Settings/velkParsing.xml").c_str(), parse);
  AutoOptions o;
  o.report = "Report_A";
  o.path = "/some/where";
  const autorun::PreparedRun run = autorun::PrepareRun(o);
  EXPECT_EQ(run.installedFolder, program_);
  EXPECT_TRUE(run.batch);
  EXPECT_TRUE(fs::is_directory(program_ + "/Model"));
  EXPECT_TRUE(fs::is_directory(program_ + "/Report"));
  _sMainOption main;
  // That the file loads at all shows that PrepareRun wrote it, as the fixture makes only the
  // Settings folder.
  ASSERT_TRUE(CXml().LoadMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main));
  EXPECT_EQ(main.strModelFolder.str(), program_ + "/Model");
  std::ifstream in(program_ + "/Settings/velkReportOption.xml");
  // Searched as plain text, so the check depends on the two values and not on how the file
  // arranges them.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Report_A"), std::string::npos);
  EXPECT_NE(text.find("/some/where"), std::string::npos);
}

// Follows one run from the list to the end of the countdown: which files become rows, what the
// caption and the button show, and what the worker is given.
TEST_F(AutoTest, KeepsLogFilesOfTheFourKindsAndRunsThemToTheCountdown) {
  fs::create_directories(dir_ + "/runs");
  // "/logs/b.txt" has to be dropped for its ending, while ".DRM" in capitals is kept. Two rows
  // remain of the three entries.
  CXml().SaveLogFilesSetting((dir_ + "/runs/job1.xml").c_str(),
                             std::vector<CString>{"/logs/a.DRM", "/logs/b.txt", "/logs/c.isf"});
  std::ofstream(program_ + "/tovanwork.exe.version") << "3.1.4.15\n";
  CVelkReport_GarvelonDlg dialog(program_);
  dialog.logListPath = dir_ + "/runs/job1.xml";
  std::vector<std::string> buttons;
  // Set before OnInitDialog so that the button's first text is caught as well. A text equal to the
  // last one is not recorded again, because changes of the rows or the label are reported through
  // the same callback.
  dialog.SetChanged([&] {
    if (buttons.empty() || buttons.back() != dialog.ButtonText()) {
      buttons.push_back(dialog.ButtonText());
    }
  });
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.Caption(), "Tovan  3.1.4.15");
  EXPECT_EQ(dialog.Columns(), (std::vector<std::string>{"Log Files", "Progress"}));
  EXPECT_EQ(dialog.Rows(), (std::vector<std::vector<std::string>>{{"/logs/a.DRM", "Pending"},
                                                                  {"/logs/c.isf", "Pending"}}));
  // The worker's list file goes beside the list that was given and not into the Settings folder.
  EXPECT_EQ(dialog.Runner().ListFilePath(), dir_ + "/runs/job1_Singula.xml");
  autorun::RunHeadless(dialog);
  EXPECT_EQ(dialog.Rows(), (std::vector<std::vector<std::string>>{{"/logs/a.DRM", "Success"},
                                                                  {"/logs/c.isf", "Success"}}));
  EXPECT_EQ(dialog.LabelText(), "All Processed");
  // "Abort" stands while files are processed, "Close" once they are done, then ten numbers follow.
  // The tick that closes the dialog changes no text, so the record ends with "Close(1)".
  std::vector<std::string> countdown = {"Abort", "Close"};
  for (int i = 10; i >= 1; --i) countdown.push_back("Close(" + std::to_string(i) + ")");
  EXPECT_EQ(buttons, countdown);
  const auto j = Journal();
  // In the journal, argument 3 is the path of the list file and argument 5 the refresh flag, 0 for
  // an ordinary run.
  EXPECT_TRUE(Has(j, "argv 3 " + dir_ + "/runs/job1_Singula.xml"));
  EXPECT_TRUE(Has(j, "argv 5 0"));
}

// logListPath is left empty here, so the test covers the default list in the Settings folder as
// well.
TEST_F(AutoTest, WithCloseZeroTheDialogStaysAfterTheRun) {
  CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.dlf"});
  CVelkReport_GarvelonDlg dialog(program_);
  dialog.closeOption = 0;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.Runner().ListFilePath(), program_ + "/Settings/velkLogFiles_Singula.xml");
  // Measured on the real clock, so the bound does not shrink with the test's time scale. When it
  // is reached, the ASSERT after the pump fails and the test does not hang.
  const auto until = std::chrono::steady_clock::now() + 60s;
  dialog.Dispatcher().PumpUntil(
      [&] { return dialog.AllProcessed() || std::chrono::steady_clock::now() > until; });
  ASSERT_TRUE(dialog.AllProcessed());
  // The ticks are given by hand. Eleven of them would close a dialog with a close option of 1, so
  // fifteen show that 0 keeps both the dialog and its button text unchanged.
  for (int tick = 0; tick < 15; ++tick) dialog.OnTimer(CVelkReport_GarvelonDlg::kCloseTimer);
  EXPECT_FALSE(dialog.Ended());
  EXPECT_EQ(dialog.ButtonText(), "Close");
  dialog.OnAbort();
  EXPECT_TRUE(dialog.Ended());
}

// In refresh mode the single row comes from the summary file and no log-file list is read.
TEST_F(AutoTest, RefreshModeRunsTheSummaryItemWithAnEmptyListArgument) {
  std::ofstream(program_ + "/Settings/velkRepFiles.xml")
      << "<?xml version=\"1.0\"?><RepFiles><SummaryItem>/rep/summary.xlsm</SummaryItem>"
         "</RepFiles>";
  CVelkReport_GarvelonDlg dialog(program_);
  dialog.refresh = true;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.Columns(), (std::vector<std::string>{"Rep Files", "Progress"}));
  EXPECT_EQ(dialog.Rows(),
            (std::vector<std::vector<std::string>>{{"/rep/summary.xlsm", "Pending"}}));
  autorun::RunHeadless(dialog);
  EXPECT_EQ(dialog.Rows()[0][1], "Success");
  const auto j = Journal();
  // The blank at the end belongs to the text: the argument is passed, but empty, as a refresh has
  // no list file. Argument 5 is 1 in this mode.
  EXPECT_TRUE(Has(j, "argv 3 "));
  EXPECT_TRUE(Has(j, "argv 5 1"));
}

// The list file does not exist, so the dialog has no rows and a problem to tell.
TEST_F(AutoTest, AnEmptyListIsAllProcessedAtOnceWithoutAWorker) {
  CVelkReport_GarvelonDlg dialog(program_);
  dialog.logListPath = dir_ + "/missing.xml";
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.AllProcessed());
  EXPECT_EQ(dialog.ButtonText(), "Close");
  // No version file was written in this test, so ReadWorkerCaption returns nothing and the caption
  // stays without a number.
  EXPECT_EQ(dialog.Caption(), "Tovan");
  // Has to return although no worker will ever report: the problem makes the loop close the dialog
  // on its first pass.
  autorun::RunHeadless(dialog);
  EXPECT_TRUE(Journal().empty());
}

// The worker is told to hang, so the first file is sure to be still under way when Escape arrives.
TEST_F(AutoTest, EscapeDuringARunActsAsAbort) {
  ::setenv("TOVANWORK_MODE", "hang", 1);
  CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.drm"});
  CVelkReport_GarvelonDlg dialog(program_);
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.Dispatcher().Pump(20ms);
  // Noted now because the process id is needed after the run has been finished, to ask whether
  // that process still exists.
  const pid_t worker = dialog.Runner().WorkerPid();
  ASSERT_GT(worker, 0);
  dialog.OnEscape();
  EXPECT_FALSE(dialog.Ended());  // posted, not run at once
  dialog.Dispatcher().PumpUntil([&] { return dialog.Ended(); });
  // Signal 0 sends nothing and only asks whether the process exists; a failure means that the
  // worker is gone.
  EXPECT_NE(::kill(worker, 0), 0);
  // The abort must not move the run on to the next file, so the second row keeps its first text.
  EXPECT_EQ(dialog.Rows()[1][1], "Pending");
}

// Neither part needs a run, so OnInitDialog is not called and no worker is involved.
TEST_F(AutoTest, ProgressDotsSizeAndMinimum) {
  CVelkReport_GarvelonDlg dialog(program_);
  std::vector<std::string> labels;
  // Five steps show the full cycle of none to three dots and its return to the plain word.
  for (int i = 0; i < 5; ++i) {
    dialog.OnProgressDots();
    labels.push_back(dialog.LabelText());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Processing", "Processing.", "Processing..",
                                              "Processing...", "Processing"}));
  // A new size moves the button and the label and stretches the list; the list's corner at 10, 11
  // and the label's left edge at 12 stay as they were.
  dialog.OnSize(1000, 400);
  EXPECT_EQ(dialog.ListRect(), (autorun::Rect{10, 11, 975, 346}));
  EXPECT_EQ(dialog.ButtonRect(), (autorun::Rect{463, 362, 75, 23}));
  EXPECT_EQ(dialog.LabelRect(), (autorun::Rect{12, 365, 110, 21}));
}

// The program itself, copied with its siblings into a folder of its own.
TEST_F(AutoTest, ProgramTellsItsCallerAliveEvery4SecondsAndDoneOnce) {
  const std::string bin = dir_ + "/bin";
  fs::create_directories(bin + "/Settings");
  for (const char* f : {AUTO_PATH, TOVANWORK_PATH, HOSTSTUB_PATH}) {
    fs::copy_file(f, bin + "/" + fs::path(f).filename().string());
  }
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.drm"});
  ::unsetenv("TOVAN_HOST_INSTALLED_PATH");
  ::setenv("TOVANWORK_MESSAGE_GAP_S", "3", 1);
  // Made before the program starts, so that its first message already finds a window. The number
  // has to match the one after -handle below.
  auto caller = platform::MessageWindow::CreateWithHandle(4242);
  ASSERT_TRUE(caller);
  std::string error;
  // Taken before the start, so elapsed is at least as long as the program's own run and the upper
  // limit on the alive messages below holds.
  const long long started = Clock::NowMs();
  auto child =
      platform::ChildProcess::Start(bin + "/" + fs::path(AUTO_PATH).filename().string(),
                                    {"-handle", "4242", "-close", "1", "--headless"}, {}, &error);
  ASSERT_TRUE(child) << error;
  int alive = 0, done = 0;
  const auto until = std::chrono::steady_clock::now() + 120s;
  // Leaves at the first done message. The 120 s are real time and only keep a silent program from
  // blocking the test; done then stays 0 and is caught below.
  while (std::chrono::steady_clock::now() < until && done == 0) {
    auto m = caller->Receive(100ms);
    if (!m) continue;
    EXPECT_EQ(m->wParam, 0x6007);
    // The message carries the sender's process id, by which a caller can tell which program it
    // comes from.
    EXPECT_EQ(m->lParam, child->Pid());
    if (m->message == autorun::kAutoAliveMessage) {
      ++alive;
    }
    if (m->message == autorun::kAutoDoneMessage) ++done;
  }
  const long long elapsed = Clock::NowMs() - started;
  ASSERT_TRUE(child->WaitFor(6000000ms));  // logical: 30 s of real time
  EXPECT_EQ(child->Status().code, 0);
  EXPECT_EQ(done, 1);
  // Nothing may follow the done message, neither a second one nor a late sign of life.
  EXPECT_FALSE(caller->Receive(50ms));
  // The run lasts at least the countdown's ten seconds.
  EXPECT_GE(alive, 2);
  // One message for each 4000 ms of logical time, with one more allowed for rounding. The lower
  // limit of two comes from the ticks at 4 s and 8 s, which fall within the countdown alone.
  EXPECT_LE(alive, elapsed / 4000 + 1);
  EXPECT_TRUE(fs::is_directory(bin + "/Model"));
  // Every worker of the run has ended.
  std::ifstream in(journal_);
  int workers = 0;
  for (std::string line; std::getline(in, line);) {
    // Read without Journal(), because the process id at the start of the line is needed here; stoi
    // stops at the blank after it. The 6 is the length of " start".
    if (line.size() > 6 && line.compare(line.size() - 6, 6, " start") == 0) {
      ++workers;
      EXPECT_NE(::kill(std::stoi(line), 0), 0) << line;
    }
  }
  // One worker for each of the two log files.
  EXPECT_EQ(workers, 2);
}

// Without a window nobody could close it: headless, it ends with the batch.
TEST_F(AutoTest, HeadlessEndsWhenTheBatchEndsWhateverCloseSays) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.txt", "/logs/c.isf"});
  // A number other than 1, a word, and no value at all come out as 0, which would keep a window
  // open. Each has to end just like "-close 1", with the same lines and status.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "-close", "0"},
        std::vector<std::string>{"--headless", "-close", "abc"},
        std::vector<std::string>{"--headless", "-close"},
        std::vector<std::string>{"--headless", "-close", "1"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome o = RunProgram(args);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out,
              "/logs/a.drm: Success\n/logs/c.isf: Success\n"
              "2 files: 2 succeeded, 0 skipped, 0 failed, 0 not processed\n");
    // The first round also creates the main option file, and that must not cause a warning.
    EXPECT_EQ(o.err, "");
  }
}

// A platform that loads without a screen (the frame buffer one without a
// frame buffer) goes as no display: the batch runs without a window, and a
// stop signal still stops it, a job-control one does not.
TEST_F(AutoTest, WithoutAScreenTheBatchRunsWithoutAWindow) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/c.isf"});
  // The first name points the platform at /dev/null as its frame buffer, so it fails on every
  // machine. The plain name is added only where there is no /dev/fb0, since with a real one the
  // platform could find a screen.
  std::vector<std::string> platforms = {"linuxfb:fb=/dev/null"};
  if (!fs::exists("/dev/fb0")) platforms.push_back("linuxfb");
  const std::string said =
      "Velk-Report_Auto: the window toolkit's platform \"linuxfb\" has no screen; running "
      "without a window\n";
  for (const std::string& name : platforms) {
    SCOPED_TRACE(name);
    // The toolkit leaves that platform's input handlers to the end of the
    // process.
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=" + name,
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};
    Outcome o = RunProgram({}, env);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out,
              "/logs/a.drm: Success\n/logs/c.isf: Success\n"
              "2 files: 2 succeeded, 0 skipped, 0 failed, 0 not processed\n");
    EXPECT_NE(o.err.find(said), std::string::npos) << o.err;

    // The journal of the first run already holds a "start" line, which would end the wait below
    // before the second run has a worker.
    fs::remove(journal_);
    std::vector<std::string> hang = env;
    hang.push_back("TOVANWORK_MODE=hang");
    o = RunProgram({}, hang, [&](platform::ChildProcess& program) {
      const auto until = std::chrono::steady_clock::now() + 10s;
      // The signals are meant for the middle of a run, so this waits for a worker to have started.
      // It gives up when the program has ended by itself or after ten real seconds.
      while (!Has(Journal(), "start") && program.Running() &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
      }
      // SIGCONT goes first and must leave the program running; it is SIGTERM that closes the
      // dialog.
      program.Signal(SIGCONT);
      program.Signal(SIGTERM);
    });
    EXPECT_TRUE(o.ended);
    // The stopped run could start, so its status is 1 and not 2, and both files are listed as not
    // processed.
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_EQ(o.out,
              "/logs/a.drm: Not processed\n/logs/c.isf: Not processed\n"
              "2 files: 0 succeeded, 0 skipped, 0 failed, 2 not processed\n");
    EXPECT_NE(o.err.find(said), std::string::npos) << o.err;
  }
}

// A list that cannot be run says why, starts no worker and fails.
TEST_F(AutoTest, HeadlessSaysWhatIsWrongWithTheListAndFails) {
  // Each case puts something else in the list's place, and the program has to name the reason on
  // standard error, return a status other than 0 and start no worker.
  const std::string bin = MakeProgramFolder();
  const std::string list = dir_ + "/list.xml";
  struct Case {
    std::string name;
    std::function<void()> make;
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"missing", [] {}, {"-log", list}, "No such file"},
      {"empty", [&] { std::ofstream(list) << ""; }, {"-log", list}, "is empty"},
      {"binary",
       [&] {
         // The length is given because the text holds zero bytes, at the first of which a plain
         // literal would end.
         std::ofstream(list, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11);
       },
       {"-log", list},
       "not valid XML"},
      {"truncated",
       [&] { std::ofstream(list) << "<?xml version=\"1.0\"?><LogFiles><File>/logs/a.drm</Fi"; },
       {"-log", list},
       "not valid XML"},
      {"folder", [&] { fs::create_directories(list); }, {"-log", list}, "is a folder"},
      {"no log files",
       [&] { CXml().SaveLogFilesSetting(list.c_str(), std::vector<CString>{"/logs/a.txt"}); },
       {"-log", list},
       "no log file"},
      {"-log without a value", [] {}, {"-log"}, "-log needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all and not remove, as the case before may have left a folder there instead of a
    // file.
    fs::remove_all(list);
    c.make();
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunProgram(args);
    EXPECT_TRUE(o.ended);
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_TRUE(Journal().empty());
  }
}

// The program needs a runtime folder for the worker's messages. Without that channel it must not
// start a worker whose results nobody would receive.
TEST_F(AutoTest, HeadlessWithoutARuntimeFolderStartsNoWorkerAndFails) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm"});
  // A plain file stands where the path needs a folder, so "file/xdg" cannot be made, whatever
  // rights the test runs with. The message has to name that path.
  std::ofstream(dir_ + "/file") << "x";
  const Outcome o = RunProgram({"--headless", "-close", "0"},
                               {"TOVAN_RUNTIME_DIR=", "XDG_RUNTIME_DIR=" + dir_ + "/file/xdg"});
  EXPECT_TRUE(o.ended);
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.err.find(dir_ + "/file/xdg"), std::string::npos) << o.err;
  EXPECT_TRUE(Journal().empty());
}

// The worker is made to end its files without reporting success. They are then shown as skipped,
// and as AllSucceeded asks for no skipped file either, the status is 1.
TEST_F(AutoTest, HeadlessFailsWhenAFileFailed) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.dlf"});
  // The summary update fails: the worker ends its file without success.
  const Outcome o = RunProgram({"--headless"}, {"TOVANWORK_MESSAGES=9,20/1,21/1,200/200"});
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out,
            "/logs/a.drm: Skip\n/logs/b.dlf: Skip\n"
            "2 files: 0 succeeded, 2 skipped, 0 failed, 0 not processed\n");
}

// Result lines that cannot be written are no success: said, status 1.
TEST_F(AutoTest, HeadlessFailsWhenItsResultLinesAreLost) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm"});
  // Writes to /dev/full fail with "No space left on device". The batch itself succeeds here, so
  // the status of 1 comes from the lost lines alone.
  const Outcome o = RunProgram({"--headless"}, {"AUTO_OUT=/dev/full"});
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("Velk-Report_Auto: cannot write standard output: No space left on device"),
            std::string::npos)
      << o.err;
  // The help text goes through a different path, PrintUsage, which has to report the lost output
  // in the same way.
  const Outcome help = RunProgram({"--help"}, {"AUTO_OUT=/dev/full"});
  EXPECT_EQ(help.code, 1);
  EXPECT_NE(help.err.find("cannot write standard output"), std::string::npos) << help.err;
}

// The Settings folder holds a list that could be run, so an empty journal shows that the arguments
// stopped the program and not the lack of work.
TEST_F(AutoTest, UnknownArgumentsGiveTheUsage) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--port", "24000"},
        std::vector<std::string>{"--headless", "-x"},
        std::vector<std::string>{"stray", "--headless"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome o = RunProgram(args);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("usage: Velk-Report_Auto"), std::string::npos) << o.err;
    EXPECT_TRUE(Journal().empty());
  }
}

// The clean-up after a run takes only what the workers made, and only from
// a folder that holds nothing but runs' work (the default model folder).
// In a folder of the user's (here a Documents folder) the models stay and
// a line says where; the run's result is the same.
TEST_F(AutoTest, HeadlessRemovesOnlyWhatTheRunMadeInTheModelFolder) {
  const std::string bin = MakeProgramFolder();
  CXml().SaveLogFilesSetting((bin + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.drm"});
  // The round with the user's folder comes first. Both rounds lay out the same two entries, so the
  // differences below come from the kind of folder alone.
  for (const bool usersFolder : {true, false}) {
    SCOPED_TRACE(usersFolder ? "a Documents folder" : "the default model folder");
    const std::string docs = usersFolder ? dir_ + "/Documents" : bin + "/Model";
    fs::create_directories(docs + "/photos");
    std::ofstream(docs + "/thesis.odt") << "mine";
    std::ofstream(docs + "/photos/p.jpg") << "mine";
    _sMainOption main;
    main.strModelFolder = docs.c_str();
    CXml().SaveMainOption((bin + "/Settings/velkMainOption.xml").c_str(), main);
    // Removed so that the count of models below covers this round only.
    fs::remove(journal_);
    const Outcome o = RunProgram({"--headless"}, {"TOVANWORK_DESKTOP_MODEL=1"});
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out,
              "/logs/a.drm: Success\n/logs/b.drm: Success\n"
              "2 files: 2 succeeded, 0 skipped, 0 failed, 0 not processed\n");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(docs)) left.insert(e.path().filename());
    EXPECT_EQ(Text(docs + "/thesis.odt"), "mine");
    EXPECT_EQ(Text(docs + "/photos/p.jpg"), "mine");
    int made = 0;
    for (const std::string& line : Journal()) {
      if (line.rfind("made ", 0) != 0) continue;
      ++made;
      // The part after "made " is the path of a model. It must still exist in the user's folder
      // and be gone from the default one.
      EXPECT_EQ(fs::exists(line.substr(5)), usersFolder) << line;
      // The message has to name each model that was left, and none that was removed.
      EXPECT_EQ(o.err.find(fs::path(line.substr(5)).filename().string()) != std::string::npos,
                usersFolder)
          << o.err;
    }
    EXPECT_EQ(made, 4);
    // The user's file and folder make two entries; with the four models left beside them there are
    // six.
    EXPECT_EQ(left.size(), usersFolder ? 6u : 2u);
    if (usersFolder) {
      EXPECT_EQ(o.err.rfind("the models of this run are left in " + docs + " (", 0), 0u) << o.err;
      // All the models are named in a single line, not one line for each.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    } else {
      EXPECT_EQ(o.err, "");
    }
    EXPECT_TRUE(fs::is_empty(bin + "/Settings/ModelRuns"));
  }
}

// A file the worker reads that cannot be written stops the run where it
// stands, with the reason, and the program fails: the worker would be
// handed what the file held before (the list of the row before, or the
// report of the run before).
TEST_F(AutoTest, HeadlessStopsWhenAFileTheWorkerReadsCannotBeWritten) {
  // A folder is put where the program wants to write a file, which makes the write fail even for a
  // user with all rights.
  const std::string bin = MakeProgramFolder();
  fs::create_directories(dir_ + "/runs");
  const std::string list = dir_ + "/runs/job.xml";
  CXml().SaveLogFilesSetting(list.c_str(), std::vector<CString>{"/logs/a.drm", "/logs/b.drm"});
  struct Case {
    std::string blocked;  // a folder takes the file's place
    int code;
    std::string out;
  };
  // The worker's list is written when a row starts: the first file gets an error, the second is
  // not reached, and the status is 1. The report choice is written in PrepareRun, before there are
  // rows, so nothing is printed and the status is 2.
  const std::vector<Case> cases = {
      {dir_ + "/runs/job_Singula.xml", 1,
       "/logs/a.drm: Error\n/logs/b.drm: Not processed\n"
       "2 files: 0 succeeded, 0 skipped, 1 failed, 1 not processed\n"},
      {bin + "/Settings/velkReportOption.xml", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    fs::remove_all(c.blocked);
    fs::create_directories(c.blocked);
    const Outcome o = RunProgram({"--headless", "-log", list, "-r", "Report_A"});
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_EQ(o.out, c.out);
    EXPECT_NE(o.err.find(c.blocked), std::string::npos) << o.err;
    EXPECT_TRUE(Journal().empty());
    // Cleared so that the next case fails for its own reason.
    fs::remove_all(c.blocked);
  }
}

// A damaged main option file is kept beside the defaults that replace it,
// never over a copy kept before.
TEST_F(AutoTest, ADamagedMainOptionFileIsKeptBesideTheDefaults) {
  const std::string main = program_ + "/Settings/velkMainOption.xml";
  // The outer element is not closed, so the text cannot be read, yet it holds a setting that the
  // user would want back.
  const std::string first = "<MainOption><strLogFolder>/my/logs</strLogFolder>";
  // Eight characters with the zero at the front counted; without the length the string would be
  // empty.
  const std::string second = std::string("\0\1binary", 8);
  std::ofstream(main) << first;
  const autorun::PreparedRun run = autorun::PrepareRun(AutoOptions{});
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_NE(run.warnings[0].find("kept as " + main + ".damaged"), std::string::npos)
      << run.warnings[0];
  EXPECT_EQ(Text(main + ".damaged"), first);
  _sMainOption options;
  ASSERT_TRUE(CXml().LoadMainOption(main.c_str(), options));
  EXPECT_EQ(options.strModelFolder.str(), program_ + "/Model");
  std::ofstream(main, std::ios::binary) << second;
  autorun::PrepareRun(AutoOptions{});
  // The first copy must still hold the first text. The second damage goes to ".damaged.1", so two
  // bad files in a row lose neither.
  EXPECT_EQ(Text(main + ".damaged"), first);
  EXPECT_EQ(Text(main + ".damaged.1"), second);
  ASSERT_TRUE(CXml().LoadMainOption(main.c_str(), options));
  // Read whole, it is left alone and nothing is said.
  EXPECT_TRUE(autorun::PrepareRun(AutoOptions{}).warnings.empty());
  EXPECT_FALSE(fs::exists(main + ".damaged.2"));
  // A folder in its place cannot be kept aside or written: the defaults are
  // used for the run, and that is said.
  fs::remove(main);
  fs::create_directories(main);
  const autorun::PreparedRun folder = autorun::PrepareRun(AutoOptions{});
  // Only the presence of a first warning is asked for, and that it names the folder; the folder
  // itself must be left where it is.
  ASSERT_FALSE(folder.warnings.empty());
  EXPECT_NE(folder.warnings[0].find("is a folder"), std::string::npos) << folder.warnings[0];
  EXPECT_TRUE(fs::is_directory(main));
}

// Guards the names that the built program exports, which a change of build options can drop
// without an error from the compiler.
TEST(AutoProgram, ExportsTheStringSplitterByName) {
  const std::vector<std::string> names = testkit::ExportedNames(AUTO_PATH, /*demangled=*/true);
  ASSERT_FALSE(names.empty());
  // Matched as parts of the demangled names. Ending at the open bracket leaves the parameter types
  // free to differ, while GetSourceString has to take none.
  for (const char* member : {"CStringManager::SetSplit(", "CStringManager::GetAt(",
                             "CStringManager::GetSourceString()", "CStringManager::CharCount("}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.find(member) != std::string::npos;
    })) << member;
  }
}

}  // namespace
