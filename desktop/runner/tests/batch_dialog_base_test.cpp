/*
 * Checks how the dialog base behaves when its message channel cannot be opened and when its list
 * file cannot be read. A minimal dialog opens the channel, fills and binds its rows, then passes
 * the result of the opening on to the start of the run. Each test gets a temporary program folder
 * with a link to the worker and a list of one file.
 */
#include "batch_dialog_base.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hoststub/options.h"

namespace {

namespace fs = std::filesystem;
using desktop::BatchDialogBase;
using desktop::RunnerKind;

// The smallest dialog on the shared base: the list, then the run.
class Dialog : public BatchDialogBase {
 public:
  using BatchDialogBase::BatchDialogBase;
  // Shutdown runs while the Dialog part still exists, before the base class destructor begins.
  ~Dialog() override { Shutdown(); }
  bool Init(const std::string& list) {
    const bool open = OpenChannel();
    FillRowsFromList(list);
    BindRows();
    StartOrFinish(open);
    return open;
  }
  bool FillRows(const std::string& list, std::string* error) {
    return FillRowsFromList(list, error);
  }
};

class BatchDialogBaseTest : public ::testing::TestWithParam<RunnerKind> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/batchdialog_test_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array, not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    program_ = dir_ + "/program";
    fs::create_directories(program_ + "/Settings");
    fs::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
    journal_ = dir_ + "/journal.txt";
    ::setenv("TOVANWORK_JOURNAL", journal_.c_str(), 1);
    list_ = dir_ + "/list.xml";
    CXml().SaveLogFilesSetting(list_.c_str(), std::vector<CString>{"/logs/a.drm"});
  }
  void TearDown() override {
    ::unsetenv("TOVANWORK_JOURNAL");
    ::unsetenv("TOVAN_RUNTIME_DIR");
    // remove_all does not follow links, so the worker that tovanwork.exe points to survives.
    fs::remove_all(dir_);
  }
  std::string dir_, program_, journal_, list_;
};

// Without its message channel the run cannot follow a worker: none is
// started, and the dialog does not claim that everything was processed.
TEST_P(BatchDialogBaseTest, AChannelThatCannotBeOpenedIsNoFinishedRun) {
  // A regular file stands where a parent folder is needed, so <dir>/file/run cannot be created,
  // even by root.
  std::ofstream(dir_ + "/file") << "x";
  ::setenv("TOVAN_RUNTIME_DIR", (dir_ + "/file/run").c_str(), 1);
  Dialog dialog(GetParam(), program_);
  EXPECT_FALSE(dialog.Init(list_));
  EXPECT_FALSE(dialog.AllProcessed());
  EXPECT_TRUE(dialog.RunFailed());
  EXPECT_NE(dialog.ChannelError().find(dir_ + "/file/run"), std::string::npos)
      << dialog.ChannelError();
  EXPECT_NE(dialog.LabelText(), "All Processed");
  EXPECT_EQ(dialog.ButtonText(), "Close");
  EXPECT_EQ(dialog.Runner().WorkerPid(), 0);
  // A worker that ran would have written its journal, so this also catches one that started and
  // had already ended by the WorkerPid check.
  EXPECT_FALSE(fs::exists(journal_));
}

TEST_P(BatchDialogBaseTest, AListThatCannotBeReadSaysWhy) {
  ::setenv("TOVAN_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
  // The path exists and has a list's name, but is a folder, so the error must tell this apart from
  // a missing file.
  fs::create_directories(dir_ + "/folder.xml");
  Dialog dialog(GetParam(), program_);
  std::string error;
  EXPECT_FALSE(dialog.FillRows(dir_ + "/folder.xml", &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_TRUE(dialog.FillRows(list_, &error));
  // The list names only /logs/a.drm, so one row also shows that the failed read left none behind.
  EXPECT_EQ(dialog.Rows().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BatchDialogBaseTest,
                         ::testing::Values(RunnerKind::kDesktop, RunnerKind::kAutomatic));

}  // namespace
