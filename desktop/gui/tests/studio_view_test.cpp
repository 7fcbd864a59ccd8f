#include <gtest/gtest.h>
#include <qtadvanceddocking/DockAreaTitleBar.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockWidget.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "batch_view.h"
#include "dock_frame.h"
#include "frame_dialogs.h"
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
    // The "Edit" context menu is built from the view's menu table.
    std::unique_ptr<QMenu> menu(book->MakeContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().size(), int(CEmbed_ExcelView::ContextMenu()[0].children.size()));
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The frame's own features: the Recent File list in the File menu, the
// customise dialog making a user toolbar (with the user images beside the
// program), the windows dialog, a pane auto-hidden to a side and the print
// preview, each captured.
TEST_F(StudioViewTest, FrameFeaturesWorkAndAreCaptured) {
  {
    // Three user images side by side, 16 pixels wide each.
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
    for (int i = 0; i < 3; ++i) {
      for (int y = 3; y < 13; ++y) {
        for (int x = 3; x < 13; ++x) strip.setPixelColor(i * 16 + x, y, colours[i]);
      }
    }
    ASSERT_TRUE(strip.save(QString::fromStdString(program_ + "/UserImages.bmp"), "BMP"));
  }
  fs::create_directories(root_ + "/models/m1");
  std::vector<std::string> books;
  for (const char* name : {"Attach Success Report.xlsx", "VoLTE Success Report.xlsx"}) {
    books.push_back(root_ + "/" + name);
    std::ofstream(books.back()) << "book";
  }
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    window.SetFolderChooser(
        [&](QWidget*) { return std::optional<std::vector<std::string>>({root_ + "/models/m1"}); });
    window.SetNameAsker([](QWidget*, const std::string&, const std::string&) {
      return std::optional<std::string>("My Reports");
    });
    // Each modal dialog of the frame is shown, captured and answered here.
    std::map<std::string, bool> shot;
    std::function<int(QDialog&)> answer;
    window.SetModalRunner([&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      return answer(dialog);
    });
    ASSERT_TRUE(window.Start());
    EXPECT_EQ(window.UserImages().size(), 3u);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The Recent File list: File Open's folder, then the two workbooks.
    ASSERT_NE(window.Action(cmd::kFileMru), nullptr);
    EXPECT_FALSE(window.Action(cmd::kFileMru)->isEnabled());
    window.Dispatch(cmd::kFileOpen);
    for (const std::string& book : books) window.OpenDocument(book);
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFileMruFirst + 2) != nullptr; }));
    EXPECT_EQ(window.Action(cmd::kFileMruFirst)->text().toStdString(), "&1 " + books[1]);
    EXPECT_EQ(window.Action(cmd::kFileMruFirst + 2)->text().toStdString(),
              "&3 " + root_ + "/models/m1");
    QMenu* file = window.FileMenu();
    file->popup(window.mapToGlobal(QPoint(4, window.menuBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    EXPECT_TRUE(Shoot(*file, "recent_files.png"));
    file->hide();
    // Chosen again, an entry opens its workbook and heads the list.
    const int windows = window.Mdi()->subWindowList().size();
    window.Dispatch(cmd::kFileMruFirst + 1);
    EXPECT_EQ(window.Mdi()->subWindowList().size(), windows + 1);
    EXPECT_EQ(window.App().RecentFiles().Entries()[0], books[0]);
    EXPECT_TRUE(messages.empty());
    messages.clear();

    // Customise: a new user toolbar with two commands, one with a user image.
    answer = [&](QDialog& dialog) {
      auto* view = dynamic_cast<CustomizeView*>(&dialog);
      EXPECT_NE(view, nullptr);
      if (view == nullptr) return int(QDialog::Rejected);
      QTest::mouseClick(view->NewButton(), Qt::LeftButton);
      EXPECT_EQ(view->SelectedToolbar(), cmd::kFirstUserToolbar);
      EXPECT_TRUE(view->DeleteButton()->isEnabled());
      for (int row = 0; row < view->CommandList()->count(); ++row) {
        QListWidgetItem* item = view->CommandList()->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        if (id == cmd::kFileNew || id == cmd::kFilePrintPreview) {
          item->setCheckState(Qt::Checked);
          if (id == cmd::kFileNew) view->CommandList()->setCurrentItem(item);
        }
      }
      EXPECT_TRUE(view->ImageBox()->isEnabled());
      EXPECT_EQ(view->ImageBox()->count(), 4);
      view->ImageBox()->setCurrentIndex(2);
      emit view->ImageBox()->activated(2);
      shot["customize"] = Shoot(*view, "customize.png");
      dialog.accept();
      return int(QDialog::Accepted);
    };
    window.Dispatch(cmd::kCustomize);
    EXPECT_TRUE(shot["customize"]);
    const Toolbar* mine = window.App().Frame().Toolbars().Find(cmd::kFirstUserToolbar);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, "My Reports");
    EXPECT_EQ(mine->buttons,
              (std::vector<ToolbarButton>{{cmd::kFileNew, 1}, {cmd::kFilePrintPreview, -1}}));
    QToolBar* bar = window.ToolbarOf(cmd::kFirstUserToolbar);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 3);  // two commands and the customise button
    EXPECT_EQ(bar->actions().back()->text().toStdString(), "Customzie...");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(window.ToolbarOf(cmd::kViewToolbar)->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFirstUserToolbar) != nullptr; }));

    // Alt-drag: Print Preview goes from the user toolbar onto the program's
    // toolbar, first in line; then New is dragged off and is gone.
    QToolBar* standard = window.ToolbarOf(cmd::kViewToolbar);
    QWidget* previewButton = bar->widgetForAction(bar->actions()[1]);
    QWidget* firstStandard = standard->widgetForAction(standard->actions()[0]);
    QTest::mousePress(previewButton, Qt::LeftButton, Qt::AltModifier, QPoint(4, 4));
    QTest::mouseRelease(firstStandard, Qt::LeftButton, Qt::AltModifier, QPoint(1, 4));
    ASSERT_TRUE(SpinUntil([&] { return bar->actions().size() == 2; }));
    const ToolbarSet& set = window.App().Frame().Toolbars();
    EXPECT_EQ(set.Find(cmd::kViewToolbar)->buttons.front(),
              (ToolbarButton{cmd::kFilePrintPreview, -1}));
    EXPECT_EQ(standard->actions().size(), 5);
    QTest::mousePress(bar->widgetForAction(bar->actions()[0]), Qt::LeftButton, Qt::AltModifier,
                      QPoint(4, 4));
    QTest::mouseRelease(window.StatusPanes()[0], Qt::LeftButton, Qt::AltModifier, QPoint(4, 4));
    ASSERT_TRUE(SpinUntil([&] { return bar->actions().size() == 1; }));
    EXPECT_TRUE(set.Find(cmd::kFirstUserToolbar)->buttons.empty());

    // The windows dialog: three windows; the first activated, the last closed.
    answer = [&](QDialog& dialog) {
      auto* view = dynamic_cast<WindowsView*>(&dialog);
      EXPECT_NE(view, nullptr);
      if (view == nullptr) return int(QDialog::Rejected);
      EXPECT_EQ(view->List()->count(), 3);
      view->List()->item(2)->setSelected(true);
      shot["windows"] = Shoot(*view, "windows_dialog.png");
      view->List()->clearSelection();
      view->List()->item(2)->setSelected(true);
      EXPECT_FALSE(view->SaveButton()->isEnabled());  // nothing of their own to save
      QTest::mouseClick(view->CloseButton(), Qt::LeftButton);
      EXPECT_EQ(view->List()->count(), 2);
      view->List()->clearSelection();
      view->List()->item(0)->setSelected(true);
      QTest::mouseClick(view->ActivateButton(), Qt::LeftButton);
      return dialog.result();
    };
    window.Dispatch(cmd::kWindowsDialog);
    EXPECT_TRUE(shot["windows"]);
    ASSERT_TRUE(SpinUntil([&] { return window.Mdi()->subWindowList().size() == 2; }));
    EXPECT_EQ(window.Mdi()->activeSubWindow(), window.Mdi()->subWindowList().front());

    // Print preview of the active workbook window, then a direct print to a
    // PDF file.
    window.Mdi()->activeSubWindow()->resize(520, 260);
    answer = [&](QDialog& dialog) {
      EXPECT_NE(dynamic_cast<QPrintPreviewDialog*>(&dialog), nullptr);
      dialog.resize(760, 560);
      QApplication::processEvents();
      shot["preview"] = Shoot(dialog, "print_preview.png");
      dialog.reject();
      return int(QDialog::Rejected);
    };
    window.Dispatch(cmd::kFilePrintPreview);
    EXPECT_TRUE(shot["preview"]);
    window.Printer().setOutputFormat(QPrinter::PdfFormat);
    window.Printer().setOutputFileName(QString::fromStdString(root_ + "/printed.pdf"));
    window.Dispatch(cmd::kFilePrintDirect);
    EXPECT_GT(fs::file_size(root_ + "/printed.pdf"), 0u);
    // Printing to a file has no page set-up of a printer: a message.
    window.Dispatch(cmd::kFilePrintSetup);
    EXPECT_EQ(messages.size(), 1u);

    // Auto-hide: the pin of the option pane's title bar sends it to the
    // right side; its tab slides it out; pinned again it is docked again.
    DockFrame& docking = *window.Docking();
    ads::CDockWidget* option = window.ReportOptionDock();
    auto* pin = option->dockAreaWidget()->titleBar()->findChild<QToolButton*>("autoHideButton");
    ASSERT_NE(pin, nullptr);
    QTest::mouseClick(pin, Qt::LeftButton);
    ASSERT_TRUE(docking.IsAutoHidden(option));
    EXPECT_EQ(docking.SideOf(option), Side::kRight);
    EXPECT_TRUE(docking.Strip(Side::kRight)->isVisible());
    EXPECT_TRUE(window.Action(cmd::kViewReportOption)->isChecked());
    QTest::mouseClick(docking.TabOf(option), Qt::LeftButton);
    EXPECT_EQ(docking.SlidOut(), option);
    EXPECT_TRUE(Shoot(window, "autohide_pane.png"));
    // A click elsewhere slides it in again.
    QTest::mouseClick(window.Mdi()->viewport(), Qt::LeftButton);
    EXPECT_EQ(docking.SlidOut(), nullptr);
    EXPECT_TRUE(docking.AutoHide(window.ReportTypeDock()));
    EXPECT_EQ(docking.SideOf(window.ReportTypeDock()), Side::kLeft);
    EXPECT_TRUE(docking.Restore(option));
    EXPECT_FALSE(option->isClosed());
    EXPECT_TRUE(option->isVisible());
    // The top and the bottom take a pane as well; it slides out along them.
    auto* slide = docking.findChild<QFrame*>("autoHideSlide");
    ASSERT_NE(slide, nullptr);
    for (Side side : {Side::kTop, Side::kBottom}) {
      ASSERT_TRUE(docking.AutoHide(option, side));
      EXPECT_TRUE(docking.Strip(side)->isVisible());
      docking.SlideOut(option);
      const QRect area = docking.Manager()->geometry();
      EXPECT_EQ(slide->width(), area.width());
      EXPECT_EQ(side == Side::kTop ? slide->geometry().top() : slide->geometry().bottom(),
                side == Side::kTop ? area.top() : area.bottom());
      EXPECT_TRUE(docking.Restore(option));
      EXPECT_FALSE(docking.Strip(side)->isVisible());
      EXPECT_FALSE(slide->isVisible());
    }
    // Hidden from the View menu while unpinned, the pane is docked again
    // and closed; shown again, it is back in its place.
    window.Action(cmd::kViewReportType)->trigger();
    EXPECT_FALSE(docking.IsAutoHidden(window.ReportTypeDock()));
    EXPECT_TRUE(window.ReportTypeDock()->isClosed());
    window.Action(cmd::kViewReportType)->trigger();
    EXPECT_TRUE(window.ReportTypeDock()->isVisible());
    window.close();
  }
  // The user toolbar outlives the program.
  ToolbarSet kept(root_ + "/config/TovanStudio.ini");
  ASSERT_NE(kept.Find(cmd::kFirstUserToolbar), nullptr);
  EXPECT_EQ(kept.Find(cmd::kFirstUserToolbar)->name, "My Reports");
  AppReportTypeTables().Clear();
}

}  // namespace
}  // namespace desktop
