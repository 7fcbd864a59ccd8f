#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "batch_view.h"
#include "hoststub/options.h"
#include "main_window.h"
#include "options_view.h"
#include "report_type_view.h"
#include "view_fixture.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

using viewtest::SpinUntil;

// Saves a window's picture under the screenshot folder; false when the
// picture is missing or of one colour only.
bool Shoot(QWidget& widget, const std::string& name) {
  const char* dir = std::getenv("TOVAN_SCREENSHOT_DIR");
  const std::string folder = dir != nullptr ? dir : "screenshots/desktop";
  fs::create_directories(folder);
  const std::string path = folder + "/" + name;
  if (!widget.grab().save(QString::fromStdString(path))) return false;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return false;
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  return colours.size() > 1;
}

class StudioViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.SetEnv("TOVAN_CONFIG_DIR", folder_.Root() + "/config");
    folder_.SetEnv("TOVANWORK_MESSAGE_GAP_S", "1");
    folder_.SetEnv("TOVANWORK_MAX_LIFE_S", "2000");
    folder_.SetEnv("TOVANWORK_MESSAGES", "9,9,10/101,200/200");
  }

  viewtest::ProgramFolder folder_;
  const std::string& root_ = folder_.Root();
  const std::string& program_ = folder_.Program();
};

TEST_F(StudioViewTest, FileNewRunsTheBatchEndToEndAndTheWindowsAreCaptured) {
  std::vector<std::string> logs;
  for (const char* name : {"a.drm", "b.drm", "c.drm"}) {
    logs.push_back(root_ + "/logs/" + name);
    fs::create_directories(root_ + "/logs");
    std::ofstream(logs.back()) << "log";
  }
  std::vector<std::string> messages;
  {
    MainWindow window(program_);
    window.SetFileChooser([&](QWidget*, const FileNewRequest&) { return logs; });
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.Mdi()->subWindowList().isEmpty());
    EXPECT_EQ(window.StatusPanes().size(), 4u);
    EXPECT_TRUE(window.ReportTypeDock()->isVisible());
    EXPECT_TRUE(window.ReportOptionDock()->isVisible());
    EXPECT_EQ(window.Action(cmd::kFileOpen), nullptr);  // only in the document menu

    // Tick a type in the tree.
    ReportTypeView& tree = *window.ReportTypeTree();
    ReportTypePane& pane = window.App().Frame().ReportType();
    QTreeWidgetItem* attach = tree.ItemOf(*pane.FindItem("Attach Success Report"));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.CheckBoxRect(attach).center());
    EXPECT_EQ(attach->checkState(0), Qt::Checked);
    EXPECT_EQ(pane.SelectedReportTypes().count("Attach Success Report"), 1u);
    EXPECT_TRUE(Shoot(window, "main_window.png"));

    {
      GeneralOptionDlg dlg(GeneralOptionDlg::From(window.App().Frame().Options()));
      OptionsView options(dlg, &window);
      options.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
      EXPECT_TRUE(Shoot(options, "options.png"));
    }

    // File New: the batch dialog runs modally; a timer follows it, captures
    // it during and after the run, then closes it.
    // The worker's messages come far enough apart (200 ms) that the timer
    // sees the first row parsing even on a loaded machine.
    folder_.SetEnv("TOVANWORK_MESSAGE_GAP_S", "40");
    bool sawRun = false, sawDone = false;
    QTimer follow;
    follow.setInterval(10);
    QObject::connect(&follow, &QTimer::timeout, [&] {
      auto* view = dynamic_cast<BatchView*>(QApplication::activeModalWidget());
      if (view == nullptr) return;
      const QString label = view->Label()->text();
      if (!sawRun && view->List()->rowCount() == 3 && view->List()->item(0, 1) &&
          view->List()->item(0, 1)->text().startsWith("Parsing")) {
        sawRun = Shoot(*view, "batch_running.png");
      }
      if (label == "All Processed" && view->Button()->text() == "Close") {
        sawDone = Shoot(*view, "batch_done.png");
        QTest::mouseClick(view->Button(), Qt::LeftButton);
      }
    });
    follow.start();
    window.Dispatch(cmd::kFileNew);
    follow.stop();
    EXPECT_TRUE(sawRun);
    EXPECT_TRUE(sawDone);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(AppBatchDialog().load(), nullptr);
    std::vector<CString> saved;
    CXml().LoadLogFilesSetting((program_ + "/Settings/velkLogFiles.xml").c_str(), saved);
    EXPECT_EQ(std::vector<std::string>(saved.begin(), saved.end()), logs);

    {
      AboutView about(&window);
      about.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
      EXPECT_EQ(about.VersionLabel()->text().toStdString(), AboutVersionText(ProductVersion()));
      EXPECT_TRUE(Shoot(about, "about.png"));
    }

    WorkbookWindow* book = window.OpenDocument(root_ + "/Attach Success Report.xlsx");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kWindowCascade) != nullptr; }));
    EXPECT_EQ(book->List()->count(), 1);
    EXPECT_NE(window.Action(cmd::kFileOpen), nullptr);
    window.Mdi()->subWindowList().front()->resize(520, 260);
    EXPECT_TRUE(Shoot(window, "workbook_window.png"));
    window.close();
  }
  AppReportTypeTables().Clear();
}

TEST_F(StudioViewTest, ReportTypeMenuItemHidesTheDockAndAFailingOpenerLeavesAnEmptyWindow) {
  std::vector<std::string> messages;
  {
    MainWindow window(program_);
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string("no opener"); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAction* item = window.Action(cmd::kViewReportType);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(window.ReportTypeDock()->isVisible());
    EXPECT_FALSE(window.Action(cmd::kViewReportType)->isChecked());
    EXPECT_TRUE(window.ReportOptionDock()->isVisible());

    WorkbookWindow* book = window.OpenDocument("/reports/r.xlsx");
    EXPECT_EQ(book->List()->count(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"no opener"});
    window.close();
  }
  AppReportTypeTables().Clear();
}

}  // namespace
}  // namespace desktop
