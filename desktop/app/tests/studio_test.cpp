/*
 * Runs the application and its main frame without a screen. The fixture gives the application a
 * host made of callbacks, which answer for the choosers and record messages, and the tests drive
 * it by ticking report types and calling the menu handlers. Results are read from the option
 * files, from the profile, and from the frame's problems and counters. A restart is played by
 * destroying one application and making another over the same program folder and profile. The last
 * tests cover the toolbar set, the version text and the workbook opener on their own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hoststub/options.h"
#include "platform/window_message.h"
#include "studio_app.h"
#include "testkit/testkit.h"
#include "workbook.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty text, so a search in it finds nothing and the
// expectation fails there.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An application over a temporary program folder and profile, with choosers
// and a message box that record what they were asked.
class StudioTest : public ::testing::Test {
 protected:
  // The environment has to be set before the application is made. With the paths below a temporary
  // folder of the test's own, one test does not see another's profile or host journal.
  void SetUp() override {
    program_ = dir_.Path() + "/program";
    fs::create_directories(program_ + "/Settings");
    profile_ = dir_.Path() + "/config/TovanStudio.ini";
    ::setenv("TOVAN_CONFIG_DIR", (dir_.Path() + "/config").c_str(), 1);
    ::setenv("TOVAN_RUNTIME_DIR", (dir_.Path() + "/run").c_str(), 1);
    ::setenv("TOVAN_HOST_JOURNAL", (dir_.Path() + "/host.txt").c_str(), 1);
  }
  void TearDown() override {
    for (const char* v : {"TOVAN_CONFIG_DIR", "TOVAN_RUNTIME_DIR", "TOVAN_HOST_JOURNAL"}) {
      ::unsetenv(v);
    }
  }

  // The callbacks read chosen_ and folders_ when they are called, so a test may change the answers
  // after the application is made. The batch dialog is noted but not initialised, so File New
  // comes back without starting a run.
  std::unique_ptr<CVelkReportApp> MakeApp() {
    CVelkReportApp::Host host;
    host.messageBox = [this](const std::string& text) { messages_.push_back(text); };
    host.chooseLogFiles = [this](const FileNewRequest& request) {
      requests_.push_back(request);
      return chosen_;
    };
    host.chooseModelFolders = [this] { return folders_; };
    host.showBatchDialog = [this](CVelkReport_GarvelonDlg& dlg) {
      ++shown_;
      shownBatch_ = dlg.batch;
      // While the dialog is shown, the program-wide pointer has to lead to it: that is how the
      // frame finds where to forward worker messages.
      EXPECT_EQ(AppBatchDialog().load(), &dlg);
    };
    auto app = std::make_unique<CVelkReportApp>(program_, host, profile_);
    EXPECT_TRUE(app->InitInstance());
    return app;
  }
  // The click flips the tick, so a second call with the same name takes it away again.
  void Tick(CVelkReportApp& app, const std::string& name) {
    ReportTypePane& pane = app.Frame().ReportType();
    pane.OnTreeClick(pane.FindItem(name), TreeHit::kCheckBox);
  }
  std::vector<std::string> SavedLogFiles() {
    std::vector<CString> files;
    CXml().LoadLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(), files);
    return {files.begin(), files.end()};
  }

  testkit::TempDir dir_;
  std::string program_, profile_;
  std::vector<std::string> messages_;
  std::vector<FileNewRequest> requests_;
  // Without a value a chooser counts as cancelled, and both choosers start that way.
  std::optional<std::vector<std::string>> chosen_;
  std::optional<std::vector<std::string>> folders_;
  int shown_ = 0;
  bool shownBatch_ = false;
};

TEST_F(StudioTest, StartTellsTheHostTheProductNameAndMakesTheDefaultFolders) {
  auto app = MakeApp();
  // The journal receives the calls made to the host, here the one that hands over the product name
  // at the start.
  EXPECT_NE(ReadAll(dir_.Path() + "/host.txt").find("VelkSetProductName"), std::string::npos);
  EXPECT_NE(ReadAll(dir_.Path() + "/host.txt").find("Tovan"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(program_ + "/Model"));
  EXPECT_TRUE(fs::is_directory(program_ + "/Report"));
  EXPECT_EQ(app->Frame().Title(), "Tovan Studio");
  EXPECT_EQ(app->Frame().StatusIndicators().size(), 4u);
}

TEST_F(StudioTest, FileNewWithoutTickedTypeShowsTheMessageAndNoChooser) {
  auto app = MakeApp();
  // The chooser has an answer ready, so it is the missing tick alone that stops File New.
  chosen_ = std::vector<std::string>{"/logs/a.drm"};
  app->OnFileNew();
  EXPECT_EQ(messages_, std::vector<std::string>{"Report type must be specified."});
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(shown_, 0);
  // The options were saved first all the same.
  EXPECT_TRUE(fs::exists(program_ + "/Settings/velkParsing.xml"));
}

TEST_F(StudioTest, AThousandFilesAreSavedAndOneMoreIsRefused) {
  auto app = MakeApp();
  Tick(*app, "Attach Success Report");
  // The limit includes 1000. The refused count goes first, and the list file is removed before
  // each pass, so a file found afterwards comes from that pass.
  struct Case {
    size_t count;
    bool saved;
  } cases[] = {{1001, false}, {1000, true}};
  for (const Case& c : cases) {
    messages_.clear();
    fs::remove(program_ + "/Settings/velkLogFiles.xml");
    std::vector<std::string> files;
    for (size_t i = 0; i < c.count; ++i) files.push_back("/logs/f" + std::to_string(i) + ".drm");
    chosen_ = files;
    app->OnFileNew();
    if (c.saved) {
      EXPECT_TRUE(messages_.empty());
      EXPECT_EQ(SavedLogFiles(), files);
    } else {
      EXPECT_EQ(messages_, std::vector<std::string>{"Please select fewer items and try again"});
      EXPECT_FALSE(fs::exists(program_ + "/Settings/velkLogFiles.xml"));
    }
  }
  // Over both passes the dialog was shown once, for the thousand files.
  EXPECT_EQ(shown_, 1);
}

TEST_F(StudioTest, DifferingLogKindsGiveOneMessageAndAreSavedButNotRun) {
  auto app = MakeApp();
  Tick(*app, "VoLTE Success Report");
  // The extensions .drm and .dlf make the difference here. Files from differing folders with one
  // extension do run, as the next test shows.
  chosen_ = std::vector<std::string>{"/logs/a.drm", "/other/b.dlf"};
  app->OnFileNew();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Model cannot be built from log files with differing extensions. Please use single "
            "log file.");
  EXPECT_EQ(SavedLogFiles(), *chosen_);
  EXPECT_EQ(shown_, 0);
}

TEST_F(StudioTest, NextFileNewOpensInTheLastFilesFolderAndTheBatchFlagFollowsMerge) {
  auto app = MakeApp();
  Tick(*app, "Specific Report");
  // The flag is set in memory alone; File New passes it on to the dialog as its batch flag.
  app->Frame().Options().merge = 1;
  chosen_ = std::vector<std::string>{"/logs/one/a.drm", "/logs/two/b.drm"};
  app->OnFileNew();
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(shownBatch_);
  // The pointer is cleared once the dialog has closed, so a late worker message cannot be sent to
  // a dialog that is gone.
  EXPECT_EQ(AppBatchDialog().load(), nullptr);
  // A cancelled chooser still records its request, and the request shows the folder: that of the
  // last file in the list, /logs/two, and not of the first.
  chosen_ = std::nullopt;
  app->OnFileNew();
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[1].initialFolder, "/logs/two");
  EXPECT_EQ(requests_[1].filter, LogFileFilter());
  // The last log folder went to the main option file too.
  _sMainOption main;
  CXml().LoadMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main);
  EXPECT_EQ(main.strLogFolder.str(), "/logs/two");
}

TEST_F(StudioTest, OptionsDialogOkReachesTheOptionFilesAtTheNextFileNew) {
  auto app = MakeApp();
  // The runner takes the place of showing the dialog. Its return value says whether the dialog was
  // accepted, and the frame takes over the result when it is true.
  app->Frame().SetOptionsRunner([](GeneralOptionDlg& dlg) {
    EXPECT_TRUE(dlg.SetValue("Parsing", "LTE RRC", "v9E1"));
    EXPECT_TRUE(dlg.SetValue("Parsing", "Sampling", "1Sec"));
    dlg.OnOK();
    return true;
  });
  EXPECT_TRUE(app->Frame().OnCommand(cmd::kOptions));
  Tick(*app, "Attach Success Report");
  // Cancelling the chooser is enough for this test, since File New saves the options before it
  // asks for files.
  chosen_ = std::nullopt;
  app->OnFileNew();
  _sParseOption parse;
  CXml().LoadParseOption((program_ + "/Settings/velkParsing.xml").c_str(), parse);
  EXPECT_EQ(parse.nLteRrcVersion, 15);
  EXPECT_EQ(parse.nSampling, 1000);
  // A cancelled dialog changes nothing.
  app->Frame().SetOptionsRunner([](GeneralOptionDlg& dlg) {
    dlg.SetValue("Parsing", "LTE RRC", "v820");
    // OnOK is not called and false is returned, so the changed grid item goes away with the dialog
    // and the options keep index 15.
    return false;
  });
  app->Frame().OnOptions();
  EXPECT_EQ(app->Frame().Options().lteRrc, 15);
}

TEST_F(StudioTest, FileOpenWritesTheChosenFolders) {
  auto app = MakeApp();
  folders_ = std::nullopt;
  app->OnFileOpen();
  EXPECT_FALSE(fs::exists(program_ + "/Settings/velkOpen.xml"));
  folders_ = std::vector<std::string>{"/models/m1", "/models/m2"};
  app->OnFileOpen();
  const std::string text = ReadAll(program_ + "/Settings/velkOpen.xml");
  EXPECT_LT(text.find("/models/m1"), text.find("/models/m2"));
  // The file keeps the folders in the order chosen, while the recent list has the newest first, so
  // the last folder opened stands on top.
  EXPECT_EQ(app->RecentFiles().Entries(), (std::vector<std::string>{"/models/m2", "/models/m1"}));

  // Folders that could not be saved are not opened, and are not listed as
  // recent: the reason is said instead.
  fs::remove(program_ + "/Settings/velkOpen.xml");
  // A folder under the file's name makes the write fail for any user, root included.
  fs::create_directories(program_ + "/Settings/velkOpen.xml");
  folders_ = std::vector<std::string>{"/models/m3"};
  app->OnFileOpen();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("could not be saved"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find(program_ + "/Settings/velkOpen.xml"), std::string::npos)
      << messages_[0];
  EXPECT_EQ(app->RecentFiles().Entries(), (std::vector<std::string>{"/models/m2", "/models/m1"}));
}

// An option or list file that cannot be written starts no run (the worker
// would read what the file held before) and says why.
TEST_F(StudioTest, AnOptionOrListFileThatCannotBeSavedStartsNoRun) {
  // The flag chooser says whether the file chooser is reached before the failure. File New saves
  // the options, then asks for files, then saves the list, so a bad option file stops it before
  // the question and a bad list file after it.
  struct Case {
    const char* file;
    const char* says;
    bool chooser;
  };
  for (const Case& c : {Case{"velkParsing.xml", "The options could not be saved", false},
                        Case{"velkLogFiles.xml", "log files could not be saved", true}}) {
    SCOPED_TRACE(c.file);
    const std::string path = program_ + "/Settings/" + c.file;
    fs::remove_all(path);
    fs::create_directories(path);
    messages_.clear();
    requests_.clear();
    shown_ = 0;
    auto app = MakeApp();
    // The folder in the place of an option file may already have been reported at the start. Those
    // problems are dropped so that they do not mix with what File New says.
    app->Frame().TakeProblems();
    Tick(*app, "Attach Success Report");
    chosen_ = std::vector<std::string>{"/logs/a.drm"};
    app->OnFileNew();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(c.says), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find(path), std::string::npos) << messages_[0];
    EXPECT_EQ(requests_.size(), c.chooser ? 1u : 0u);
    EXPECT_EQ(shown_, 0);
    fs::remove_all(path);
    app.reset();
  }
}

// The run's list file cannot be written: the run stops at once with its row
// "Error", and File New says why once the dialog has closed.
TEST_F(StudioTest, ARunWhoseListCannotBeWrittenStopsAndSaysWhy) {
  // The worker is put where the program looks for it, so that the list file, and not a missing
  // worker, is what stops the run.
  fs::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
  const std::string singular = program_ + "/Settings/velkLogFiles_Singular.xml";
  fs::create_directories(singular);
  CVelkReportApp::Host host;
  host.messageBox = [this](const std::string& text) { messages_.push_back(text); };
  host.chooseLogFiles = [](const FileNewRequest&) {
    return std::optional<std::vector<std::string>>(std::vector<std::string>{"/logs/a.drm"});
  };
  std::vector<std::vector<std::string>> rows;
  std::string label;
  host.showBatchDialog = [&](CVelkReport_GarvelonDlg& dlg) {
    // OnInitDialog starts the run. The rows and the label are copied here because the dialog is
    // gone when OnFileNew returns.
    dlg.OnInitDialog();
    rows = dlg.Rows();
    label = dlg.LabelText();
  };
  CVelkReportApp app(program_, host, profile_);
  ASSERT_TRUE(app.InitInstance());
  Tick(app, "Attach Success Report");
  app.OnFileNew();
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"/logs/a.drm", "Error"}}));
  EXPECT_EQ(label, "Stopped");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("The run stopped: ", 0), 0u) << messages_[0];
  EXPECT_NE(messages_[0].find(singular), std::string::npos) << messages_[0];
}

// A profile that cannot be written keeps the look, the status bar, the
// toolbars and the Recent File list for this run only, and says so.
TEST_F(StudioTest, ProfileSettingsThatCannotBeKeptAreSaid) {
  fs::create_directories(profile_);  // a folder where the profile goes
  auto app = MakeApp();
  // Problems from the start are taken off first, so each case below finds just its own.
  app->Frame().TakeProblems();
  struct Case {
    std::function<void()> act;
    const char* says;
  };
  // Each command changes one setting, and so has to give exactly one problem that begins with the
  // profile's path. The captures are by reference because the commands are run later, in the loop.
  const std::vector<Case> cases = {
      {[&] { app->Frame().OnCommand(216); }, "the look could not be kept"},
      {[&] { app->Frame().OnCommand(cmd::kViewStatusBar); }, "the status bar's state"},
      {[&] { app->Frame().OnCommand(cmd::kViewToolbar); }, "the toolbar \"Tool Bar\""},
      {[&] {
         folders_ = std::vector<std::string>{"/models/m1"};
         app->OnFileOpen();
       },
       "the Recent File list could not be kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    c.act();
    const auto problems = app->Frame().TakeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind(profile_ + ": ", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("for this run only"), std::string::npos) << problems[0];
  }
  // The failed write does not undo the change: the look and the list hold for this run.
  EXPECT_EQ(app->Frame().CurrentLook(), 216);
  EXPECT_EQ(app->RecentFiles().Entries(), std::vector<std::string>{"/models/m1"});
}

TEST_F(StudioTest, TheLookIsKeptInTheProfile) {
  {
    auto app = MakeApp();
    // 219 is the look with a fresh profile. The looks exclude one another, so choosing 216 also
    // takes the check mark from 219.
    EXPECT_EQ(app->Frame().CurrentLook(), 219);
    EXPECT_TRUE(app->Frame().OnCommand(216));
    EXPECT_TRUE(app->Frame().IsChecked(216));
    EXPECT_FALSE(app->Frame().IsChecked(219));
  }
  // The first application has ended with its block, so the look can come from the profile alone.
  auto app = MakeApp();
  EXPECT_EQ(app->Frame().CurrentLook(), 216);
  EXPECT_STREQ(LookOf(216).manager, "Office 2007 black");
  EXPECT_STREQ(LookOf(211).manager, "Office 2007");
}

// The status bar switched off stays off at the next start, and on again
// once switched back.
TEST_F(StudioTest, TheStatusBarIsKeptInTheProfile) {
  // The command is a toggle and the second pass goes on from the first. The bar starts visible and
  // is switched off, a restart finds it hidden, and the second pass then starts hidden and
  // switches it on, which is why the state before is !shown.
  for (const bool shown : {false, true}) {
    {
      auto app = MakeApp();
      EXPECT_EQ(app->Frame().StatusBarVisible(), !shown);
      EXPECT_TRUE(app->Frame().OnCommand(cmd::kViewStatusBar));
    }
    auto app = MakeApp();
    EXPECT_EQ(app->Frame().StatusBarVisible(), shown);
    EXPECT_EQ(app->Frame().IsChecked(cmd::kViewStatusBar), shown);
  }
}

// The window's layout is kept as the framework's own bytes, any of them; a
// damaged profile entry reads as no layout at all.
TEST_F(StudioTest, TheLayoutIsKeptInTheProfileByteForByte) {
  using Part = CMainFrame::LayoutPart;
  std::string every;
  // All 256 byte values are used, among them zero and the line breaks, which a line of a text
  // profile could not hold as they are.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  {
    auto app = MakeApp();
    EXPECT_EQ(app->Frame().SavedLayout(Part::kBars), "");
    EXPECT_TRUE(app->Frame().SaveLayout(Part::kBars, every));
    EXPECT_TRUE(app->Frame().SaveLayout(Part::kPanes, "<xml a=\"1\"/>\n"));
    EXPECT_TRUE(app->Frame().SaveLayout(Part::kUnpinned, ""));
  }
  auto app = MakeApp();
  EXPECT_EQ(app->Frame().SavedLayout(Part::kBars), every);
  EXPECT_EQ(app->Frame().SavedLayout(Part::kPanes), "<xml a=\"1\"/>\n");
  EXPECT_EQ(app->Frame().SavedLayout(Part::kUnpinned), "");
  for (const char* damaged : {"abc", "zz", "0g", "4 1"}) {
    // The file is rewritten with this one entry while the application is running. The bytes saved
    // above are no longer returned, so SavedLayout reads the profile again at each call.
    std::ofstream(profile_) << "[Workspace]\nBarState=" << damaged << "\n";
    EXPECT_EQ(app->Frame().SavedLayout(Part::kBars), "") << damaged;
  }
}

// A configuration folder that cannot be made is said as it is, not as the
// profile missing after it. Run as an ordinary user (nobody, when the test
// is root).
TEST_F(StudioTest, ALayoutThatCannotBeKeptSaysTheTrueReason) {
  const std::string locked = dir_.Path() + "/locked";
  fs::create_directories(locked);
  // The child may run as another user and has to be able to reach the locked folder, which then
  // refuses the creation of config in it.
  fs::permissions(dir_.Path(), fs::perms(0755));
  fs::permissions(locked, fs::perms(0555));
  // Giving up root cannot be undone, so it happens in a child that answers with its exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    CMainFrame frame(program_, locked + "/config/TovanStudio.ini");
    std::string why;
    // The reason has to name the folder config, which could not be made, and not the profile that
    // would have been in it.
    if (frame.SaveLayout({{CMainFrame::LayoutPart::kBars, "x"}}, &why)) ::_exit(1);
    ::_exit(why == locked + "/config: Permission denied" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 kept, 2 another reason";
}

TEST_F(StudioTest, PanesBarsAndCommandsOfTheFrame) {
  auto app = MakeApp();
  CMainFrame& frame = app->Frame();
  EXPECT_TRUE(frame.IsChecked(cmd::kViewReportType));
  EXPECT_TRUE(frame.OnCommand(cmd::kViewReportType));
  EXPECT_FALSE(frame.ReportTypeVisible());
  EXPECT_FALSE(frame.IsChecked(cmd::kViewReportType));
  EXPECT_TRUE(frame.ReportOptionVisible());
  EXPECT_TRUE(frame.OnCommand(cmd::kSiteManager));
  // A number that is no command is reported as not handled.
  EXPECT_FALSE(frame.OnCommand(12345));
  // A click in the tree resets the option pane's grid.
  const int resets = frame.ReportOption().Resets();
  // The tick reaches the option pane through the frame, which adds one reset for the click.
  Tick(*app, "Attach Success Report");
  EXPECT_EQ(frame.ReportOption().Resets(), resets + 1);
  // The document menu adds Open and the Window menu.
  auto names = [](const std::vector<MenuEntry>& menus) {
    std::vector<std::string> n;
    for (const auto& m : menus) n.push_back(m.text);
    return n;
  };
  EXPECT_EQ(names(frame.Menus(false)),
            (std::vector<std::string>{"&File", "&View", "&Tools", "&Help"}));
  EXPECT_EQ(names(frame.Menus(true)),
            (std::vector<std::string>{"&File", "&View", "&Tools", "&Window", "&Help"}));
  EXPECT_EQ(frame.Menus(true)[0].children[1].text, "&Open...\tCtrl+O");
  // Print Direct follows Print in the document's File menu and may stand on
  // a toolbar.
  const std::vector<MenuEntry> file = frame.Menus(true)[0].children;
  const auto print = std::find_if(file.begin(), file.end(),
                                  [](const MenuEntry& e) { return e.id == cmd::kFilePrint; });
  // Both positions are checked before they are read: print could be the end, and print + 1 is the
  // end when Print is the last entry.
  ASSERT_NE(print, file.end());
  ASSERT_NE(print + 1, file.end());
  EXPECT_EQ((print + 1)->id, cmd::kFilePrintDirect);
  EXPECT_EQ((print + 1)->text, "Print &Direct");
  EXPECT_STREQ(ToolbarSet::CommandText(cmd::kFilePrintDirect), "Print Direct");
}

TEST_F(StudioTest, WorkerMessagesAreForwardedOnlyToALiveBatchDialog) {
  auto app = MakeApp();
  // With no batch dialog there is nowhere to forward to, and the frame says so by returning false.
  EXPECT_FALSE(app->Frame().OnConsoleToControl(9, 0));
  // File New would have written this list; here the dialog is made without it.
  CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.scx"});
  CVelkReport_GarvelonDlg dlg(program_);
  // Built but without its window yet: dropped.
  EXPECT_FALSE(app->Frame().OnConsoleToControl(9, 0));
  // The dialog takes messages from OnInitDialog on, when its window exists, and not from its
  // construction.
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_TRUE(app->Frame().OnConsoleToControl(9, 0));
}

TEST_F(StudioTest, MessagesToTheFrameReachTheBatchDialogOrAreDropped) {
  auto app = MakeApp();
  CMainFrame& frame = app->Frame();
  ASSERT_FALSE(frame.WindowPath().empty());
  const uint32_t message = platform::RegisterWindowMessage(kConsoleToControl);
  // The frame takes its messages without this thread pumping them, so the test looks at its
  // counters every 5 milliseconds for up to 60 seconds. The condition is tested once more at the
  // end, so a message that arrives just at the limit still counts.
  auto waitFor = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  // No batch dialog: dropped.
  ASSERT_TRUE(platform::PostWindowMessage(frame.WindowPath(), {message, 9, 0}));
  // This wait has to end before the dialog is made, or the first message could find the dialog and
  // be forwarded.
  ASSERT_TRUE(waitFor([&] { return frame.DroppedMessages() == 1; }));
  EXPECT_EQ(frame.ForwardedMessages(), 0);

  // A batch dialog with its window: the message arrives on it.
  CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.scx"});
  CVelkReport_GarvelonDlg dlg(program_);
  ASSERT_TRUE(dlg.OnInitDialog());
  ASSERT_TRUE(platform::PostWindowMessage(frame.WindowPath(), {message, 9, 0}));
  ASSERT_TRUE(waitFor([&] { return frame.ForwardedMessages() == 1; }));
  int handled = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (handled == 0 && std::chrono::steady_clock::now() < until) {
    // The forwarded message waits in the dialog's own queue until this thread pumps it. The loop
    // allows for a pump that comes back with nothing handled.
    handled += dlg.Dispatcher().Pump(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(frame.DroppedMessages(), 1);
}

TEST_F(StudioTest, FileNewHandsTheWorkerTheFramesWindow) {
  chosen_ = std::vector<std::string>{"/logs/a.drm"};
  std::string control;
  std::string own;
  // The dialog is shown and aborted at once: the worker's window is the
  // frame's, not the dialog's own.
  CVelkReportApp::Host host;
  host.chooseLogFiles = [this](const FileNewRequest&) { return chosen_; };
  host.showBatchDialog = [&](CVelkReport_GarvelonDlg& dlg) {
    ASSERT_TRUE(dlg.OnInitDialog());
    // The paths are copied while the dialog lives, and it is aborted at once so that the test need
    // not wait for a worker to finish.
    control = dlg.ControlSocketPath();
    own = dlg.WindowPath();
    dlg.OnAbort();
  };
  CVelkReportApp studio(program_, host, profile_);
  ASSERT_TRUE(studio.InitInstance());
  Tick(studio, "Attach Success Report");
  studio.OnFileNew();
  EXPECT_EQ(control, studio.Frame().WindowPath());
  EXPECT_FALSE(own.empty());
  // The dialog does have a window of its own, so an equal path would mean that the worker bypasses
  // the frame.
  EXPECT_NE(own, control);
}

TEST_F(StudioTest, RecentFileListKeepsFourNewestFirstAcrossRuns) {
  // The entries exist on disk because opening one from the recent list looks for it there.
  fs::create_directories(dir_.Path() + "/models/m1");
  fs::create_directories(dir_.Path() + "/models/m2");
  std::vector<std::string> books;
  for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"}) {
    books.push_back(dir_.Path() + "/" + name);
    std::ofstream(books.back()) << "book";
  }
  {
    auto app = MakeApp();
    EXPECT_TRUE(app->RecentFiles().Entries().empty());
    folders_ = std::vector<std::string>{dir_.Path() + "/models/m1", dir_.Path() + "/models/m2"};
    app->OnFileOpen();
    for (const std::string& book : books) app->AddToRecentFileList(book);
    // Five opened, four kept: the newest first, the first folder fell off.
    EXPECT_EQ(app->RecentFiles().Entries(),
              (std::vector<std::string>{books[2], books[1], books[0], *folders_->rbegin()}));
    // Opened again, an entry moves up instead of being listed twice.
    app->AddToRecentFileList(books[0]);
    EXPECT_EQ(app->RecentFiles().Entries(),
              (std::vector<std::string>{books[0], books[2], books[1], *folders_->rbegin()}));
    // The menu entries count from one and the ids from zero: the list now begins with books[0] and
    // books[2], so books[2] is "&2" with the id kFileMruFirst + 1.
    const auto menu = app->Frame().Menus(false, app->RecentFiles().Entries())[0].children;
    EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [&](const MenuEntry& e) {
      return e.id == cmd::kFileMruFirst + 1 && e.text == "&2 " + books[2];
    }));
    // "Recent File" is the text that stands in the menu in place of the entries, so it has to go
    // once the list is filled.
    EXPECT_TRUE(std::none_of(menu.begin(), menu.end(),
                             [](const MenuEntry& e) { return e.text == "Recent File"; }));
  }
  auto app = MakeApp();
  ASSERT_EQ(app->RecentFiles().Entries().size(), 4u);
  EXPECT_EQ(app->RecentFiles().Entries()[0], books[0]);

  // A file that is gone: a message, and it is taken off the list.
  std::vector<std::string> opened;
  // After the restart the list is books[0], books[2], books[1], then the folder m2, so the file
  // removed here is the entry at index 1.
  fs::remove(books[2]);
  app.reset();
  CVelkReportApp::Host host;
  host.messageBox = [this](const std::string& text) { messages_.push_back(text); };
  host.openDocument = [&](const std::string& path) { opened.push_back(path); };
  CVelkReportApp studio(program_, host, profile_);
  ASSERT_TRUE(studio.InitInstance());
  // The index counts from zero. After this call the missing file is off the list and index 1
  // stands for books[1].
  studio.OnOpenRecentFile(1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(books[2]), std::string::npos);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(studio.RecentFiles().Entries(),
            (std::vector<std::string>{books[0], books[1], *folders_->rbegin()}));
  // A file that is there opens as a document and heads the list; a folder
  // is opened as File Open opens one.
  studio.OnOpenRecentFile(1);
  EXPECT_EQ(opened, std::vector<std::string>{books[1]});
  EXPECT_EQ(studio.RecentFiles().Entries()[0], books[1]);
  // Opening books[1] moved it to the front, so the list is books[1], books[0], m2 and index 2 is
  // the folder.
  studio.OnOpenRecentFile(2);
  EXPECT_NE(ReadAll(program_ + "/Settings/velkOpen.xml").find("models/m2"), std::string::npos);
  EXPECT_EQ(studio.RecentFiles().Entries()[0], *folders_->rbegin());
  // The one message is still that of the missing file; the two openings that worked added none.
  EXPECT_EQ(messages_.size(), 1u);
}

// Toolbar ids run on from kFirstUserToolbar: Custom 1 has the first, My Reports the next and Gone
// the one after. The changes are made in one application and looked for in a second one over the
// same profile.
TEST_F(StudioTest, UserToolbarsAreKeptAcrossARestart) {
  std::vector<Toolbar> before;
  int custom1 = 0;
  {
    auto app = MakeApp();
    ToolbarSet& bars = app->Frame().Toolbars();
    EXPECT_EQ(bars.NewToolbarName(), "Custom 1");
    custom1 = bars.CreateUserToolbar(bars.NewToolbarName());
    EXPECT_EQ(custom1, cmd::kFirstUserToolbar);
    const int second = bars.CreateUserToolbar("Reports");
    const int third = bars.CreateUserToolbar("Gone");
    EXPECT_TRUE(bars.Rename(second, "My Reports"));
    EXPECT_TRUE(bars.Delete(third));
    EXPECT_FALSE(bars.Delete(cmd::kViewToolbar));  // the program's own stays
    EXPECT_FALSE(bars.Rename(cmd::kViewToolbar, "x"));
    EXPECT_TRUE(bars.SetButton(custom1, cmd::kFileNew, true));
    EXPECT_TRUE(bars.SetButton(custom1, cmd::kFilePrint, true));
    EXPECT_TRUE(bars.SetUserImage(custom1, cmd::kFilePrint, 2));
    EXPECT_FALSE(bars.SetButton(custom1, 4242, true));
    // The program's toolbar loses Open; Alt-drag moves About onto Custom 1
    // before New and takes New off the program's toolbar.
    EXPECT_TRUE(bars.SetButton(cmd::kViewToolbar, cmd::kFileOpen, false));
    // With Open gone, index 1 of the program's toolbar is About, which goes to place 0 of Custom
    // 1. New is then at index 0, and the target 0 stands for no toolbar, so it is taken off.
    EXPECT_TRUE(bars.MoveButton(cmd::kViewToolbar, 1, custom1, 0));
    EXPECT_TRUE(bars.MoveButton(cmd::kViewToolbar, 0, 0, 0));
    EXPECT_TRUE(bars.SetVisible(second, false));
    EXPECT_TRUE(app->Frame().OnCommand(cmd::kViewToolbar));  // hides the program's
    EXPECT_FALSE(app->Frame().ToolbarVisible());
    // This is a copy, since the toolbar set ends with its application.
    before = bars.Toolbars();
  }
  auto app = MakeApp();
  const ToolbarSet& bars = app->Frame().Toolbars();
  EXPECT_EQ(bars.Toolbars(), before);
  // The program's toolbar, Custom 1 and My Reports are left. The program's own is kept although it
  // has lost its buttons and is hidden.
  ASSERT_EQ(bars.Toolbars().size(), 3u);
  EXPECT_TRUE(bars.Find(cmd::kViewToolbar)->buttons.empty());
  EXPECT_FALSE(app->Frame().ToolbarVisible());
  // The second number of a button is the user's image, and -1 means that none was chosen. Print
  // got image 2 above.
  EXPECT_EQ(bars.Find(custom1)->buttons,
            (std::vector<ToolbarButton>{
                {cmd::kAppAbout, -1}, {cmd::kFileNew, -1}, {cmd::kFilePrint, 2}}));
  EXPECT_EQ(bars.Find(custom1 + 1)->name, "My Reports");
  EXPECT_FALSE(bars.Find(custom1 + 1)->visible);
  EXPECT_EQ(bars.Find(custom1 + 2), nullptr);
  // The user toolbars are in the View menu with their check marks.
  EXPECT_FALSE(app->Frame().IsChecked(custom1 + 1));
  EXPECT_TRUE(app->Frame().IsChecked(custom1));
}

TEST(Toolbars, TenUserToolbarsAtMostAndBadProfileEntriesAreSkipped) {
  testkit::TempDir dir;
  const std::string profile = dir.Path() + "/p.ini";
  ToolbarSet bars(profile);
  for (int i = 0; i < ToolbarSet::kMaxUserToolbars; ++i) {
    EXPECT_NE(bars.CreateUserToolbar(bars.NewToolbarName()), 0);
  }
  // 0 is the answer for a toolbar that could not be made, so it cannot serve as the id of one.
  EXPECT_EQ(bars.CreateUserToolbar("Eleventh"), 0);
  EXPECT_EQ(bars.CreateUserToolbar("  "), 0);
  EXPECT_TRUE(bars.Delete(cmd::kFirstUserToolbar + 4));
  // The first id goes with "Custom 1", so deleting the one at offset 4 frees "Custom 5". The next
  // toolbar made takes over the freed id, whatever it is called.
  EXPECT_EQ(bars.NewToolbarName(), "Custom 5");
  EXPECT_EQ(bars.CreateUserToolbar("Back"), cmd::kFirstUserToolbar + 4);
  std::ofstream(profile, std::ios::app)
      << "[Toolbar-59392]\nButtons=57600,x,57600,99999,57664:-7,57601:3\n";
  bars.Load();
  // Of the six entries two are left: the first 57600, and 57601 with its image 3. The text x, the
  // repeated 57600, the unknown 99999 and 57664 with the negative image are dropped one by one,
  // without losing the rest of the line.
  EXPECT_EQ(bars.Find(cmd::kViewToolbar)->buttons,
            (std::vector<ToolbarButton>{{cmd::kFileNew, -1}, {cmd::kFileOpen, 3}}));
  // These are the ten user toolbars and the program's own.
  EXPECT_EQ(bars.Toolbars().size(), 11u);
}

// Only the commas change; the blanks after them stay, so "1, 2" becomes "1. 2". An empty version
// leaves the text ending in "v".
TEST(AboutBox, CommasOfTheVersionBecomeFullStops) {
  EXPECT_EQ(AboutVersionText("1, 2, 0, 5"), "Tovan Studio, v1. 2. 0. 5");
  EXPECT_EQ(AboutVersionText(""), "Tovan Studio, v");
  EXPECT_EQ(AboutVersionText(ProductVersion()).rfind("Tovan Studio, v22. ", 0), 0u);
}

TEST(Workbook, OpensThroughTheOpenerWithThePathAsOneArgument) {
  testkit::TempDir dir;
  // A stand-in opener that records its arguments, one a line.
  const std::string opener = dir.Path() + "/opener.sh";
  // The shell works out ${OPENER_EXIT:-0} when the script runs, so the same script can later be
  // made to fail through the environment.
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " << dir.Path()
                        << "/args.txt; done\nexit ${OPENER_EXIT:-0}\n";
  fs::permissions(opener, fs::perms::owner_all);
  ::setenv("TOVAN_WORKBOOK_OPENER", opener.c_str(), 1);
  // The name holds blanks, a semicolon and a command substitution. Passed through a shell it would
  // be split or run; as one argument it gives exactly one line in args.txt.
  CEmbed_ExcelDoc doc{dir.Path() + "/r e p;$(x).xlsx"};
  CEmbed_ExcelView view(doc);
  view.OnInitialUpdate();
  EXPECT_EQ(view.Error(), "");
  EXPECT_EQ(view.Rows(), std::vector<std::string>{doc.pathName});
  EXPECT_EQ(ReadAll(dir.Path() + "/args.txt"), doc.pathName + "\n");

  // There are two ways to fail: an opener that cannot be started, and one that starts and ends
  // with status 3. Both have to set the error and leave the rows empty.
  struct Case {
    const char* opener;
    const char* exit;
  } failing[] = {{"/nonexistent/opener", "0"}, {nullptr, "3"}};
  for (const Case& c : failing) {
    ::setenv("TOVAN_WORKBOOK_OPENER", c.opener ? c.opener : opener.c_str(), 1);
    ::setenv("OPENER_EXIT", c.exit, 1);
    CEmbed_ExcelView failed(doc);
    failed.OnInitialUpdate();
    EXPECT_NE(failed.Error(), "");
    EXPECT_TRUE(failed.Rows().empty());
  }
  ::unsetenv("OPENER_EXIT");

  // A document without a path has nothing to open, so the opener is not called, no row appears and
  // it is not an error.
  CEmbed_ExcelDoc unsaved;
  int calls = 0;
  CEmbed_ExcelView empty(unsaved, [&](const std::string&) {
    ++calls;
    return std::string();
  });
  empty.OnInitialUpdate();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(empty.Rows().empty());
  EXPECT_EQ(empty.Error(), "");
  EXPECT_EQ(CEmbed_ExcelView::ContextMenu()[0].text, "Edit");
  ::unsetenv("TOVAN_WORKBOOK_OPENER");
}

}  // namespace
}  // namespace desktop
