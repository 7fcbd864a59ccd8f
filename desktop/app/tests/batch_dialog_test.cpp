/*
 * Runs the batch dialog against a separate worker process and checks its rows, texts and end
 * state. The fixture lays out a program folder with settings and a link to the worker, and steers
 * that process through environment variables. A test writes the log list first, then opens the
 * dialog and pumps its dispatcher until a condition holds; the worker's journal shows how many
 * workers were started.
 */
#include "batch_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hoststub/options.h"
#include "platform/clock.h"
#include "testkit/testkit.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

class BatchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale is shared by the process, so the old one is kept for TearDown to put back.
    oldScale_ = Clock::Scale();
    Clock::SetScale(0.005);
    program_ = dir_.Path() + "/program";
    fs::create_directories(program_ + "/Settings");
    fs::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
    _sMainOption main;
    main.strModelFolder = (dir_.Path() + "/model").c_str();
    fs::create_directories(dir_.Path() + "/model");
    CXml().SaveMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main);
    journal_ = dir_.Path() + "/journal.txt";
    ::setenv("TOVAN_RUNTIME_DIR", (dir_.Path() + "/run").c_str(), 1);
    ::setenv("TOVANWORK_JOURNAL", journal_.c_str(), 1);
    ::setenv("TOVANWORK_MESSAGE_GAP_S", "1", 1);
    ::setenv("TOVANWORK_MAX_LIFE_S", "2000", 1);
  }
  void TearDown() override {
    // TOVANWORK_MESSAGES is set by single tests and not by SetUp; it is removed here too so that
    // it cannot reach the next test.
    for (const char* v : {"TOVAN_RUNTIME_DIR", "TOVANWORK_JOURNAL", "TOVANWORK_MESSAGE_GAP_S",
                          "TOVANWORK_MAX_LIFE_S", "TOVANWORK_MESSAGES"}) {
      ::unsetenv(v);
    }
    Clock::SetScale(oldScale_);
  }
  void List(const std::vector<CString>& files) {
    CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(), files);
  }
  int WorkerStarts() {
    // Without a journal the stream yields no lines and the count is 0.
    std::ifstream in(journal_);
    int starts = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.size() > 6 && line.compare(line.size() - 6, 6, " start") == 0) ++starts;
    }
    return starts;
  }
  static bool PumpUntil(CVelkReport_GarvelonDlg& dlg, const std::function<bool()>& done) {
    // The limit is 120 seconds of real time, apart from the scaled clock. After a timeout the last
    // call of done decides, so an unmet condition comes back as false.
    const auto until = std::chrono::steady_clock::now() + 120s;
    dlg.Dispatcher().PumpUntil([&] { return done() || std::chrono::steady_clock::now() > until; });
    return done();
  }

  testkit::TempDir dir_;
  double oldScale_ = 1;
  std::string program_, journal_;
};

TEST_F(BatchDialogTest, OnlyScxFilesShowAllProcessedAtOnceWithoutWorker) {
  List({"/logs/a.scx", "/logs/b.SCX"});
  {
    // The inner block matters: the dialog has to be destroyed before the check that the registered
    // pointer is null again.
    CVelkReport_GarvelonDlg dlg(program_);
    EXPECT_EQ(AppBatchDialog().load(), &dlg);
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.Rows().empty());
    EXPECT_TRUE(dlg.AllProcessed());
    EXPECT_EQ(dlg.ButtonText(), "Close");
    EXPECT_EQ(dlg.LabelText(), "All Processed");
  }
  EXPECT_EQ(AppBatchDialog().load(), nullptr);
  EXPECT_EQ(WorkerStarts(), 0);
}

TEST_F(BatchDialogTest, MergeRunsOneWorkerWithTheSameTextInEveryRow) {
  List({"/logs/a.drm", "/logs/b.txt", "/logs/c.isf"});
  ::setenv("TOVANWORK_MESSAGES", "9,200/5,10/101,200/200", 1);
  CVelkReport_GarvelonDlg dlg(program_);
  dlg.batch = true;
  ASSERT_TRUE(dlg.OnInitDialog());
  // Three files are listed but two rows are expected, and a single worker start covers both.
  ASSERT_EQ(dlg.Rows().size(), 2u);
  EXPECT_EQ(dlg.Columns(), (std::vector<std::string>{"Log Files", "Progress"}));
  ASSERT_TRUE(PumpUntil(dlg, [&] { return dlg.AllProcessed(); }));
  dlg.OnAbort();
  EXPECT_TRUE(dlg.Ended());
  EXPECT_EQ(dlg.ButtonText(), "Close");
  const auto rows = dlg.Rows();
  EXPECT_EQ(rows[0][1], "Success");
  EXPECT_EQ(rows[1][1], rows[0][1]);
  EXPECT_EQ(WorkerStarts(), 1);
}

TEST_F(BatchDialogTest, SeparateStartsTheSecondWorkerTwoSecondsAfterTheFirst200) {
  List({"/logs/a.drm", "/logs/b.dlf"});
  ::setenv("TOVANWORK_MESSAGES", "9,10/101,200/200", 1);
  CVelkReport_GarvelonDlg dlg(program_);
  // The run's logical timeline: the sum of the pauses it has taken.
  std::mutex mu;
  Clock::Duration now{0};
  std::vector<Clock::Duration> done, starts;
  // Time advances by the length of each pause as the run reports it, so the stamps do not depend
  // on how long anything really took. The mutex covers now, done and starts here and in the checks
  // below.
  dlg.Runner().SetStepHook([&](CBatchRunner::Step step, Clock::Duration d) {
    std::lock_guard<std::mutex> lock(mu);
    if (step == CBatchRunner::Step::kPause) now += d;
    if (step == CBatchRunner::Step::kRowDone) done.push_back(now);
    if (step == CBatchRunner::Step::kWorkerStarted) starts.push_back(now);
  });
  ASSERT_TRUE(dlg.OnInitDialog());
  ASSERT_TRUE(PumpUntil(dlg, [&] { return dlg.AllProcessed(); }));
  dlg.OnAbort();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(done.size(), 2u);
  // Both stamps come from the same sum, so the difference can be checked exactly.
  EXPECT_EQ(starts[1] - done[0], 2000ms);
  EXPECT_EQ(WorkerStarts(), 2);
  const auto rows = dlg.Rows();
  EXPECT_EQ(rows[0][1], "Success");
  EXPECT_EQ(rows[1][1], "Success");
}

TEST_F(BatchDialogTest, EscapeAbortsTheRun) {
  List({"/logs/a.drm", "/logs/b.drm"});
  ::setenv("TOVANWORK_MESSAGE_GAP_S", "40", 1);
  CVelkReport_GarvelonDlg dlg(program_);
  ASSERT_TRUE(dlg.OnInitDialog());
  // Escape has to hit a run in progress, so the test first waits for one worker start in the
  // journal; the second file then stays Pending.
  ASSERT_TRUE(PumpUntil(dlg, [&] { return WorkerStarts() == 1; }));
  dlg.OnEscape();
  EXPECT_TRUE(dlg.Ended());
  EXPECT_FALSE(dlg.Runner().Running());
  EXPECT_FALSE(dlg.AllProcessed());
  EXPECT_EQ(dlg.Rows()[1][1], "Pending");
}

}  // namespace
}  // namespace desktop
