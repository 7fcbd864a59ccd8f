#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hoststub/options.h"
#include "studio_app.h"
#include "testkit/testkit.h"
#include "workbook.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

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
      EXPECT_EQ(AppBatchDialog().load(), &dlg);
    };
    auto app = std::make_unique<CVelkReportApp>(program_, host, profile_);
    EXPECT_TRUE(app->InitInstance());
    return app;
  }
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
  std::optional<std::vector<std::string>> chosen_;
  std::optional<std::vector<std::string>> folders_;
  int shown_ = 0;
  bool shownBatch_ = false;
};

TEST_F(StudioTest, StartTellsTheHostTheProductNameAndMakesTheDefaultFolders) {
  auto app = MakeApp();
  EXPECT_NE(ReadAll(dir_.Path() + "/host.txt").find("VelkSetProductName"), std::string::npos);
  EXPECT_NE(ReadAll(dir_.Path() + "/host.txt").find("Tovan"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(program_ + "/Model"));
  EXPECT_TRUE(fs::is_directory(program_ + "/Report"));
  EXPECT_EQ(app->Frame().Title(), "Tovan Studio");
  EXPECT_EQ(app->Frame().StatusIndicators().size(), 4u);
}

TEST_F(StudioTest, FileNewWithoutTickedTypeShowsTheMessageAndNoChooser) {
  auto app = MakeApp();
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
  EXPECT_EQ(shown_, 1);
}

TEST_F(StudioTest, DifferingLogKindsGiveOneMessageAndAreSavedButNotRun) {
  auto app = MakeApp();
  Tick(*app, "VoLTE Success Report");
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
  app->Frame().Options().merge = 1;
  chosen_ = std::vector<std::string>{"/logs/one/a.drm", "/logs/two/b.drm"};
  app->OnFileNew();
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(shownBatch_);
  EXPECT_EQ(AppBatchDialog().load(), nullptr);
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
  app->Frame().SetOptionsRunner([](GeneralOptionDlg& dlg) {
    EXPECT_TRUE(dlg.SetValue("Parsing", "LTE RRC", "v9E1"));
    EXPECT_TRUE(dlg.SetValue("Parsing", "Sampling", "1Sec"));
    dlg.OnOK();
    return true;
  });
  EXPECT_TRUE(app->Frame().OnCommand(cmd::kOptions));
  Tick(*app, "Attach Success Report");
  chosen_ = std::nullopt;
  app->OnFileNew();
  _sParseOption parse;
  CXml().LoadParseOption((program_ + "/Settings/velkParsing.xml").c_str(), parse);
  EXPECT_EQ(parse.nLteRrcVersion, 15);
  EXPECT_EQ(parse.nSampling, 1000);
  // A cancelled dialog changes nothing.
  app->Frame().SetOptionsRunner([](GeneralOptionDlg& dlg) {
    dlg.SetValue("Parsing", "LTE RRC", "v820");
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
}

TEST_F(StudioTest, TheLookIsKeptInTheProfile) {
  {
    auto app = MakeApp();
    EXPECT_EQ(app->Frame().CurrentLook(), 219);
    EXPECT_TRUE(app->Frame().OnCommand(216));
    EXPECT_TRUE(app->Frame().IsChecked(216));
    EXPECT_FALSE(app->Frame().IsChecked(219));
  }
  auto app = MakeApp();
  EXPECT_EQ(app->Frame().CurrentLook(), 216);
  EXPECT_STREQ(LookOf(216).manager, "Office 2007 black");
  EXPECT_STREQ(LookOf(211).manager, "Office 2007");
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
  EXPECT_FALSE(frame.OnCommand(12345));
  // A click in the tree resets the option pane's grid.
  const int resets = frame.ReportOption().Resets();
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
}

TEST_F(StudioTest, WorkerMessagesAreForwardedOnlyToALiveBatchDialog) {
  auto app = MakeApp();
  EXPECT_FALSE(app->Frame().OnConsoleToControl(9, 0));
  CXml().SaveLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.scx"});
  CVelkReport_GarvelonDlg dlg(program_);
  // Built but without its window yet: dropped.
  EXPECT_FALSE(app->Frame().OnConsoleToControl(9, 0));
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_TRUE(app->Frame().OnConsoleToControl(9, 0));
}

TEST(AboutBox, CommasOfTheVersionBecomeFullStops) {
  EXPECT_EQ(AboutVersionText("1, 2, 0, 5"), "Tovan Studio, v1. 2. 0. 5");
  EXPECT_EQ(AboutVersionText(""), "Tovan Studio, v");
  EXPECT_EQ(AboutVersionText(ProductVersion()).rfind("Tovan Studio, v22. ", 0), 0u);
}

TEST(Workbook, OpensThroughTheOpenerWithThePathAsOneArgument) {
  testkit::TempDir dir;
  // A stand-in opener that records its arguments, one a line.
  const std::string opener = dir.Path() + "/opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " << dir.Path()
                        << "/args.txt; done\nexit ${OPENER_EXIT:-0}\n";
  fs::permissions(opener, fs::perms::owner_all);
  ::setenv("TOVAN_WORKBOOK_OPENER", opener.c_str(), 1);
  CEmbed_ExcelDoc doc{dir.Path() + "/r e p;$(x).xlsx"};
  CEmbed_ExcelView view(doc);
  view.OnInitialUpdate();
  EXPECT_EQ(view.Error(), "");
  EXPECT_EQ(view.Rows(), std::vector<std::string>{doc.pathName});
  EXPECT_EQ(ReadAll(dir.Path() + "/args.txt"), doc.pathName + "\n");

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
