#include <fcntl.h>
#include <gtest/gtest.h>
#include <qtadvanceddocking/DockAreaTitleBar.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockWidget.h>
#include <qtadvanceddocking/DockWidgetTab.h>
#include <qtadvanceddocking/FloatingWidgetTitleBar.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFrame>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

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

// The streams of a PDF file, inflated where they are compressed.
std::vector<QByteArray> PdfStreams(const std::string& path) {
  QFile file(QString::fromStdString(path));
  std::vector<QByteArray> streams;
  if (!file.open(QIODevice::ReadOnly)) return streams;
  const QByteArray pdf = file.readAll();
  for (int at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at + 1)) {
    if (at >= 3 && pdf.mid(at - 3, 3) == "end") continue;
    int start = at + 6;
    if (pdf.mid(start, 2) == "\r\n")
      start += 2;
    else if (pdf.mid(start, 1) == "\n")
      start += 1;
    else
      continue;
    const int end = pdf.indexOf("endstream", start);
    if (end < 0) break;
    QByteArray data = pdf.mid(start, end - start);
    const int dictionary = pdf.lastIndexOf("<<", at);
    if (dictionary >= 0 && pdf.mid(dictionary, at - dictionary).contains("/FlateDecode")) {
      // qUncompress takes the inflated size first; it grows past a short one.
      QByteArray sized(4, 0);
      const quint32 guess = static_cast<quint32>(data.size()) * 8 + 64;
      for (int i = 0; i < 4; ++i) sized[i] = static_cast<char>(guess >> (24 - 8 * i));
      data = qUncompress(sized + data);
    }
    streams.push_back(data);
  }
  return streams;
}

// The text a PDF printed by Qt shows, in the order it was drawn: the glyph
// codes of its pages read through the fonts' maps to Unicode (ranges of
// codes, each with its list of characters or its first character).
QString PdfText(const std::string& path) {
  const std::vector<QByteArray> streams = PdfStreams(path);
  std::map<uint, QChar> unicode;
  const QRegularExpression range(
      "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]+>)");
  const QRegularExpression code("<([0-9A-Fa-f]+)>");
  for (const QByteArray& stream : streams) {
    const QString text = QString::fromLatin1(stream);
    const int from = text.indexOf("beginbfrange");
    if (from < 0) continue;
    auto ranges = range.globalMatch(text.mid(from, text.indexOf("endbfrange", from) - from));
    while (ranges.hasNext()) {
      const auto m = ranges.next();
      const uint first = m.captured(1).toUInt(nullptr, 16);
      const uint last = m.captured(2).toUInt(nullptr, 16);
      std::vector<ushort> chars;
      auto codes = code.globalMatch(m.captured(3));
      while (codes.hasNext()) chars.push_back(codes.next().captured(1).toUShort(nullptr, 16));
      for (uint c = first; c <= last && !chars.empty(); ++c) {
        const size_t i = c - first;
        unicode[c] = QChar(chars.size() == 1 ? static_cast<ushort>(chars[0] + i)
                                             : (i < chars.size() ? chars[i] : 0));
      }
    }
  }
  QString shown;
  const QRegularExpression glyph("<([0-9A-Fa-f]{4})>\\s*Tj");
  for (const QByteArray& stream : streams) {
    auto it = glyph.globalMatch(QString::fromLatin1(stream));
    while (it.hasNext()) shown += unicode[it.next().captured(1).toUInt(nullptr, 16)];
  }
  return shown;
}

// A text without its blanks: the PDF's font may map a blank to a tab, and a
// blank where a line breaks is not drawn.
std::string Unblanked(QString text) {
  return text.remove(QRegularExpression("\\s")).toStdString();
}

// What a print preview shows of its first page: the inked pixels on the
// white page and how far down the page the lowest of them lies (0 the top,
// 1 the bottom).
struct PageInk {
  int pixels = 0;
  double lowest = 0;
};
PageInk InkOf(QPrintPreviewDialog& dialog) {
  PageInk ink;
  auto* preview = dialog.findChild<QPrintPreviewWidget*>();
  auto* view = preview != nullptr ? preview->findChild<QGraphicsView*>() : nullptr;
  if (view == nullptr) return ink;
  const QImage image = view->viewport()->grab().toImage();
  QRect page;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(255, 255, 255)) page |= QRect(x, y, 1, 1);
    }
  }
  if (page.height() < 10) return ink;
  for (int y = page.top(); y <= page.bottom(); ++y) {
    for (int x = page.left(); x <= page.right(); ++x) {
      if (qGray(image.pixel(x, y)) >= 160) continue;
      ++ink.pixels;
      ink.lowest = std::max(ink.lowest, double(y - page.top()) / page.height());
    }
  }
  return ink;
}

// The print preview's own Print button, or null.
QWidget* PreviewPrintButton(QDialog& preview) {
  for (QToolBar* bar : preview.findChildren<QToolBar*>()) {
    for (QAction* a : bar->actions()) {
      if (a->text() == "Print" && bar->widgetForAction(a) != nullptr) {
        return bar->widgetForAction(a);
      }
    }
  }
  return nullptr;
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
    bool sawRun = false, sawDone = false, worked = false;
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
      // The user works in the Save Folder while the run goes on.
      if (!worked && view->List()->item(0, 1) &&
          view->List()->item(0, 1)->text().startsWith("Parsing")) {
        worked = true;
        std::ofstream(root_ + "/model/letter.txt") << "dear";
        fs::rename(root_ + "/model/photos", root_ + "/model/photos-2025");
      }
      if (label == "All Processed" && view->Button()->text() == "Close") {
        sawDone = Shoot(*view, "batch_done.png");
        QTest::mouseClick(view->Button(), Qt::LeftButton);
      }
    });
    // The workers make their models beside the user's files: those stay,
    // and so do the models, and the user is told where they are.
    std::ofstream(root_ + "/model/thesis.odt") << "mine";
    fs::create_directories(root_ + "/model/photos");
    std::ofstream(root_ + "/model/photos/p.jpg") << "photo";
    folder_.SetEnv("TOVANWORK_DESKTOP_MODEL", "1");
    follow.start();
    window.Dispatch(cmd::kFileNew);
    follow.stop();
    EXPECT_TRUE(sawRun);
    EXPECT_TRUE(sawDone);
    EXPECT_TRUE(worked);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind(
                  "After the run: the models of this run are left in " + root_ + "/model (", 0),
              0u)
        << messages[0];
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(root_ + "/model")) left.insert(e.path().filename());
    // Three workers, each a model folder and its file.
    EXPECT_EQ(left.size(), 3u + 6u) << ::testing::PrintToString(left);
    for (const char* name : {"thesis.odt", "letter.txt", "photos-2025"})
      EXPECT_EQ(left.count(name), 1u) << name;
    std::ifstream photo(root_ + "/model/photos-2025/p.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(photo), {}), "photo");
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

// A File New whose list of log files cannot be saved says why and shows no
// batch dialog: its run would be handed the files of a run before.
TEST_F(StudioViewTest, AFileNewWhoseListCannotBeSavedSaysWhyAndRunsNothing) {
  const std::string list = program_ + "/Settings/velkLogFiles.xml";
  fs::create_directories(list);
  std::vector<std::string> messages;
  bool batchShown = false;
  {
    MainWindow window(program_);
    window.SetFileChooser([&](QWidget*, const FileNewRequest&) {
      return std::vector<std::string>{root_ + "/a.drm"};
    });
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ReportTypeView& tree = *window.ReportTypeTree();
    QTreeWidgetItem* attach =
        tree.ItemOf(*window.App().Frame().ReportType().FindItem("Attach Success Report"));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.CheckBoxRect(attach).center());
    QTimer follow;
    follow.setInterval(10);
    QObject::connect(&follow, &QTimer::timeout, [&] {
      if (auto* view = dynamic_cast<BatchView*>(QApplication::activeModalWidget())) {
        batchShown = true;
        QTest::mouseClick(view->Button(), Qt::LeftButton);
      }
    });
    follow.start();
    window.Dispatch(cmd::kFileNew);
    follow.stop();
    window.close();
  }
  AppReportTypeTables().Clear();
  EXPECT_FALSE(batchShown);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("could not be saved"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(list), std::string::npos) << messages[0];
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
    file->popup(window.mapToGlobal(QPoint(4, window.MenuBar()->height())));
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

// Print, Print Direct and the preview each give the window's row whole, at
// the page's width, and nothing else of the window (no scroll bars): the
// window is narrower than its row and shows it cut. With no printer, Print
// Direct says so as Print Setup does.
TEST_F(StudioViewTest, PrintingGivesTheWindowsRowsAtThePagesWidth) {
  const std::string folder = root_ + "/the reports of the drive test on the northern ring road";
  const std::string book = folder + "/Attach Success Report.xlsx";
  fs::create_directories(folder);
  std::ofstream(book) << "book";
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    std::function<int(QDialog&)> answer;
    window.SetModalRunner([&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      return answer(dialog);
    });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkbookWindow* doc = window.OpenDocument(book);
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFilePrintDirect) != nullptr; }));
    // Print Direct stands in the File menu right after Print.
    const QList<QAction*> file = window.FileMenu()->actions();
    EXPECT_EQ(file.indexOf(window.Action(cmd::kFilePrintDirect)),
              file.indexOf(window.Action(cmd::kFilePrint)) + 1);
    EXPECT_EQ(window.Action(cmd::kFilePrintDirect)->text().toStdString(), "Print &Direct");
    window.Mdi()->subWindowList().front()->resize(220, 160);
    ASSERT_EQ(doc->List()->count(), 1);
    const QString row = doc->List()->item(0)->text();
    ASSERT_EQ(row.toStdString(), book);

    // No printer: a printer that prints to a file no one has named.
    QPrinter& printer = window.Printer();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    window.Action(cmd::kFilePrintDirect)->trigger();
    window.Dispatch(cmd::kFilePrintSetup);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "No printer is installed: there is nothing to print on.",
                            "No printer is installed: there is no print setup to change."}));

    printer.setOutputFileName(QString::fromStdString(root_ + "/direct.pdf"));
    window.Action(cmd::kFilePrintDirect)->trigger();
    EXPECT_EQ(Unblanked(PdfText(root_ + "/direct.pdf")), Unblanked(row));

    // The Print dialog, accepted, prints to the file it names.
    printer.setOutputFileName(QString::fromStdString(root_ + "/dialog.pdf"));
    bool asked = false;
    answer = [&](QDialog& dialog) {
      asked = dynamic_cast<QPrintDialog*>(&dialog) != nullptr;
      dialog.accept();
      return dialog.result();
    };
    window.Action(cmd::kFilePrint)->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Unblanked(PdfText(root_ + "/dialog.pdf")), Unblanked(row));

    // The preview's page carries the row near its top and nothing below.
    PageInk ink;
    bool shot = false;
    answer = [&](QDialog& dialog) {
      auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
      EXPECT_NE(preview, nullptr);
      if (preview == nullptr) return int(QDialog::Rejected);
      dialog.resize(760, 560);
      QApplication::processEvents();
      ink = InkOf(*preview);
      shot = Shoot(dialog, "print_preview.png");
      dialog.reject();
      return int(QDialog::Rejected);
    };
    window.Action(cmd::kFilePrintPreview)->trigger();
    EXPECT_TRUE(shot);
    EXPECT_GT(ink.pixels, 20);
    EXPECT_LT(ink.lowest, 0.1);

    // The preview's own Print asks in the Print dialog, prints to the file
    // it names and closes the preview.
    printer.setOutputFileName(QString::fromStdString(root_ + "/preview.pdf"));
    bool closed = false;
    answer = [&](QDialog& dialog) {
      if (dynamic_cast<QPrintPreviewDialog*>(&dialog) == nullptr) {
        dialog.accept();
        return dialog.result();
      }
      QWidget* button = PreviewPrintButton(dialog);
      EXPECT_NE(button, nullptr);
      if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
      closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    };
    window.Action(cmd::kFilePrintPreview)->trigger();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Unblanked(PdfText(root_ + "/preview.pdf")), Unblanked(row));
    EXPECT_EQ(messages.size(), 2u);
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The menu bar docks on every side as the toolbars do: across the top or
// the bottom it is a menu bar, along a side a column of buttons that open
// the same menus. It cannot be hidden.
TEST_F(StudioViewTest, TheMenuBarDocksOnEverySide) {
  {
    MainWindow window(program_);
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolBar* carrier = window.MenuCarrier();
    ASSERT_NE(carrier, nullptr);
    EXPECT_TRUE(carrier->isMovable());
    EXPECT_EQ(carrier->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_FALSE(carrier->toggleViewAction()->isVisible());
    EXPECT_TRUE(window.MenuBar()->isVisible());
    auto buttons = [&] {
      std::vector<std::string> texts;
      for (QAction* a : carrier->actions()) {
        auto* button = qobject_cast<QToolButton*>(carrier->widgetForAction(a));
        if (button == nullptr || !button->isVisible() || a->menu() == nullptr) continue;
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
        texts.push_back(a->text().toStdString());
      }
      return texts;
    };
    for (Qt::ToolBarArea side : {Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
      window.addToolBar(side, carrier);
      QApplication::processEvents();
      EXPECT_EQ(window.toolBarArea(carrier), side);
      EXPECT_EQ(carrier->orientation(), Qt::Vertical);
      EXPECT_FALSE(window.MenuBar()->isVisible());
      EXPECT_EQ(buttons(), (std::vector<std::string>{"&File", "&View", "&Tools", "&Help"}));
    }
    // A document window brings its menus to the column as well.
    window.OpenDocument("");
    ASSERT_TRUE(SpinUntil([&] { return buttons().size() == 5; }));
    EXPECT_EQ(buttons()[3], "&Window");
    // A button opens its menu, the File menu of the bar.
    QAction* fileAction = window.FileMenu()->menuAction();
    QMenu* opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (opened != nullptr) opened->hide();
    });
    QTest::mouseClick(carrier->widgetForAction(fileAction), Qt::LeftButton);
    EXPECT_EQ(opened, window.FileMenu());
    // So does its Alt key.
    opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (opened != nullptr) opened->hide();
    });
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(opened, window.FileMenu());
    EXPECT_TRUE(Shoot(window, "menu_bar_docked_right.png"));

    window.addToolBar(Qt::BottomToolBarArea, carrier);
    QApplication::processEvents();
    EXPECT_EQ(carrier->orientation(), Qt::Horizontal);
    EXPECT_TRUE(window.MenuBar()->isVisible());
    EXPECT_TRUE(buttons().empty());
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The toolbars' places, the menu bar's, the panes' layout and an unpinned
// pane come back at the next start; so does a pane closed from the View menu.
// A damaged layout in the profile leaves the window as it is built.
TEST_F(StudioViewTest, TheLayoutIsKeptAcrossARestart) {
  fs::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/TovanStudio.ini")
      << "[Workspace]\nBarState=000000ff00000001fd\nPaneState=3c3f786d6c3e3c51\n"
      << "UnpinnedPanes=7265706f727454797065\nWindowPlacement=zz\n";
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Said once, in the window.
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }, std::chrono::seconds(5)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("places of the toolbars are damaged"), std::string::npos);
    EXPECT_NE(messages[0].find("layout of the panes is damaged"), std::string::npos);
    EXPECT_NE(messages[0].find("WindowPlacement is damaged"), std::string::npos);
    EXPECT_EQ(window.toolBarArea(window.MenuCarrier()), Qt::TopToolBarArea);
    EXPECT_TRUE(window.ReportTypeDock()->isVisible());
    EXPECT_TRUE(window.ReportOptionDock()->isVisible());
    EXPECT_FALSE(window.Docking()->IsAutoHidden(window.ReportTypeDock()));
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.addToolBar(Qt::LeftToolBarArea, window.ToolbarOf(cmd::kViewToolbar));
    window.addToolBar(Qt::BottomToolBarArea, window.MenuCarrier());
    DockFrame& docking = *window.Docking();
    ads::CDockWidget* type = window.ReportTypeDock();
    ads::CDockWidget* option = window.ReportOptionDock();
    docking.Manager()->addDockWidgetTabToArea(option, type->dockAreaWidget());
    ASSERT_TRUE(docking.AutoHide(type, Side::kTop));
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.toolBarArea(window.ToolbarOf(cmd::kViewToolbar)), Qt::LeftToolBarArea);
    EXPECT_EQ(window.toolBarArea(window.MenuCarrier()), Qt::BottomToolBarArea);
    EXPECT_TRUE(window.MenuBar()->isVisible());
    DockFrame& docking = *window.Docking();
    ads::CDockWidget* type = window.ReportTypeDock();
    ads::CDockWidget* option = window.ReportOptionDock();
    ASSERT_TRUE(docking.IsAutoHidden(type));
    EXPECT_EQ(docking.SideOf(type), Side::kTop);
    EXPECT_TRUE(docking.Strip(Side::kTop)->isVisible());
    EXPECT_TRUE(option->isVisible());
    EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
    EXPECT_TRUE(window.Action(cmd::kViewReportOption)->isChecked());
    EXPECT_TRUE(Shoot(window, "restored_layout.png"));
    // Pinned back, it is tabbed with the other pane, as it was.
    ASSERT_TRUE(docking.Restore(type));
    EXPECT_FALSE(type->isClosed());
    EXPECT_EQ(type->dockAreaWidget(), option->dockAreaWidget());
    window.Action(cmd::kViewReportOption)->trigger();
    EXPECT_TRUE(option->isClosed());
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.ReportOptionDock()->isClosed());
    EXPECT_FALSE(window.Action(cmd::kViewReportOption)->isChecked());
    EXPECT_FALSE(window.App().Frame().ReportOptionVisible());
    EXPECT_FALSE(window.Docking()->IsAutoHidden(window.ReportTypeDock()));
    EXPECT_TRUE(window.ReportTypeDock()->isVisible());
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Both panes tabbed into one floating window: its pin unpins the current
// pane only, the other stays in the window, and pinned back the pane returns
// there, shown and ticked in the View menu. Activating the main window
// leaves the floating window's panes as they are.
TEST_F(StudioViewTest, APinInASharedFloatingWindowMovesOnlyItsPane) {
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DockFrame& docking = *window.Docking();
    ads::CDockWidget* type = window.ReportTypeDock();
    ads::CDockWidget* option = window.ReportOptionDock();
    type->setFloating();
    docking.Manager()->addDockWidgetTabToArea(option, type->dockAreaWidget());
    ads::CDockAreaWidget* area = option->dockAreaWidget();
    ASSERT_TRUE(option->isInFloatingContainer());
    ASSERT_EQ(area->currentDockWidget(), option);
    QApplication::setActiveWindow(area->window());
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_FALSE(type->isClosed());
    EXPECT_FALSE(option->isClosed());

    auto* pin = area->titleBar()->findChild<QToolButton*>("autoHideButton");
    ASSERT_NE(pin, nullptr);
    QTest::mouseClick(pin, Qt::LeftButton);
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_TRUE(docking.IsAutoHidden(option));
    EXPECT_FALSE(docking.IsAutoHidden(type));
    EXPECT_FALSE(type->isClosed());
    EXPECT_TRUE(type->isVisible());
    EXPECT_TRUE(type->isInFloatingContainer());
    EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
    EXPECT_TRUE(window.Action(cmd::kViewReportOption)->isChecked());

    ASSERT_TRUE(docking.Restore(option));
    QApplication::processEvents();
    EXPECT_FALSE(option->isClosed());
    EXPECT_TRUE(option->isVisible());
    EXPECT_EQ(option->dockAreaWidget(), type->dockAreaWidget());
    EXPECT_TRUE(option->isInFloatingContainer());
    EXPECT_FALSE(type->isClosed());
    EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
    EXPECT_TRUE(window.Action(cmd::kViewReportOption)->isChecked());
    window.close();
  }
  AppReportTypeTables().Clear();
}

// File Exit and the main window's close end the program with the panes
// floated into two windows of their own: none is left on the screen, and
// they come back floating at the next start.
TEST_F(StudioViewTest, ExitEndsTheProgramWhateverIsFloating) {
  for (const bool byMenu : {true, false}) {
    SCOPED_TRACE(byMenu ? "File Exit" : "the window's close");
    {
      MainWindow window(program_);
      ASSERT_TRUE(window.Start());
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.ReportTypeDock()->setFloating();
      window.ReportOptionDock()->setFloating();
      QList<QWidget*> floating;
      for (QWidget* w : window.Docking()->Manager()->floatingWidgets()) {
        if (w->isVisible()) floating << w;
      }
      ASSERT_EQ(floating.size(), 2);
      for (QWidget* w : floating) ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      QTimer::singleShot(0, &window, [&] {
        if (byMenu) {
          window.Dispatch(cmd::kAppExit);
        } else {
          window.close();
        }
      });
      // A quit dropped leaves the loop running: the guard ends it.
      bool dropped = false;
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [&] {
        dropped = true;
        QCoreApplication::exit(1);
      });
      guard.start(15000);
      EXPECT_EQ(QApplication::exec(), 0);
      EXPECT_FALSE(dropped);
      for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
      }
    }
    {
      MainWindow window(program_);
      ASSERT_TRUE(window.Start());
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      EXPECT_TRUE(window.ReportTypeDock()->isFloating());
      EXPECT_TRUE(window.ReportOptionDock()->isFloating());
      EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
      EXPECT_TRUE(window.Action(cmd::kViewReportOption)->isChecked());
      // Docked again for the next round.
      window.Docking()->Manager()->addDockWidget(ads::LeftDockWidgetArea, window.ReportTypeDock());
      window.Docking()->Manager()->addDockWidget(ads::RightDockWidgetArea,
                                                 window.ReportOptionDock());
      window.close();
    }
  }
  AppReportTypeTables().Clear();
}

// The menu bar along a side is live from the start, before any document
// window: docked there by hand or restored there at the next start, its
// buttons and Alt keys open the menus, and Exit can be reached.
TEST_F(StudioViewTest, TheSideMenuColumnIsLiveAtStart) {
  auto check = [&](MainWindow& window, const char* shot) {
    QToolBar* carrier = window.MenuCarrier();
    EXPECT_EQ(carrier->orientation(), Qt::Vertical);
    QAction* fileAction = window.FileMenu()->menuAction();
    auto* button = qobject_cast<QToolButton*>(carrier->widgetForAction(fileAction));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(window.FileMenu()->isEnabled());
    ASSERT_NE(window.Action(cmd::kAppExit), nullptr);
    EXPECT_TRUE(window.Action(cmd::kAppExit)->isEnabled());
    QMenu* opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (opened != nullptr) opened->hide();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, window.FileMenu());
    opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (opened != nullptr) opened->hide();
    });
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->menuAction()->text().toStdString(), "&Help");
    EXPECT_TRUE(Shoot(window, shot));
  };
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.addToolBar(Qt::LeftToolBarArea, window.MenuCarrier());
    QApplication::processEvents();
    check(window, "menu_column_docked.png");
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.toolBarArea(window.MenuCarrier()), Qt::LeftToolBarArea);
    check(window, "menu_column_at_start.png");
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The panes' close, tab close, tab menu and detach buttons take their
// pictures from SVG images: without Qt's SVG plug-ins (libqt5svg5) they
// would be blank.
TEST_F(StudioViewTest, ThePaneButtonsHaveTheirPictures) {
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ads::CDockWidget* pane = window.ReportTypeDock();
    ads::CDockAreaTitleBar* bar = pane->dockAreaWidget()->titleBar();
    const std::pair<const char*, QAbstractButton*> buttons[] = {
        {"close", bar->button(ads::TitleBarButtonClose)},
        {"tabs menu", bar->button(ads::TitleBarButtonTabsMenu)},
        {"detach", bar->button(ads::TitleBarButtonUndock)},
        {"tab close", pane->tabWidget()->findChild<QAbstractButton*>("tabCloseButton")},
    };
    for (const auto& [name, button] : buttons) {
      SCOPED_TRACE(name);
      ASSERT_NE(button, nullptr);
      const QImage picture = button->icon().pixmap(16, 16).toImage();
      int inked = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0;
      }
      EXPECT_GT(inked, 4);
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Unpinned, then pinned back after a restart, a pane returns at the width
// it had, not squeezed to a sliver.
TEST_F(StudioViewTest, AnUnpinnedPaneReturnsAtItsWidthAfterARestart) {
  int width = 0;
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    window.Docking()->Manager()->setSplitterSizes(type->dockAreaWidget(), {320, 680});
    QApplication::processEvents();
    width = type->dockAreaWidget()->width();
    ASSERT_GT(width, 250);
    ASSERT_TRUE(window.Docking()->AutoHide(type, Side::kLeft));
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    ASSERT_TRUE(window.Docking()->IsAutoHidden(type));
    ASSERT_TRUE(window.Docking()->Restore(type));
    QApplication::processEvents();
    EXPECT_NEAR(type->dockAreaWidget()->width(), width, 12);
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The client windows of the X server in its window manager's stacking
// order, bottom first.
std::vector<uint32_t> Stacking() {
  std::vector<uint32_t> order;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) == 0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (atom != nullptr) {
      xcb_get_property_reply_t* list = xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
      if (list != nullptr) {
        const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(list));
        order.assign(ids, ids + xcb_get_property_value_length(list) / 4);
        free(list);
      }
      free(atom);
    }
  }
  xcb_disconnect(c);
  return order;
}

// A real click through the X server, where the window manager sees it.
void XClick(const QPoint& global) {
  QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                QString::number(global.y()), "click", "1"});
}

// On X11 a newly floated pane stays above the main window from the first
// moment: clicks in the main window, in the pane and in the main window
// again leave it on top.
TEST_F(StudioViewTest, AFloatedPaneStaysAboveTheMainWindowFromTheStart) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    type->setFloating();
    QWidget* floating = type->window();
    ASSERT_NE(floating, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    floating->move(window.geometry().center() - QPoint(80, 80));
    QTest::qWait(300);
    const uint32_t main = static_cast<uint32_t>(window.winId());
    const uint32_t pane = static_cast<uint32_t>(floating->winId());
    auto above = [&] {
      const std::vector<uint32_t> order = Stacking();
      const auto m = std::find(order.begin(), order.end(), main);
      const auto p = std::find(order.begin(), order.end(), pane);
      return m != order.end() && p != order.end() && p > m;
    };
    // A point of the main window that the pane does not cover.
    const QPoint inMain = window.StatusPanes()[0]->mapToGlobal(QPoint(10, 5));
    ASSERT_FALSE(floating->frameGeometry().contains(inMain));
    const QPoint inPane = floating->mapToGlobal(floating->rect().center());
    for (const QPoint& at : {inMain, inPane, inMain}) {
      XClick(at);
      QTest::qWait(400);
      EXPECT_TRUE(SpinUntil(above, std::chrono::seconds(3)))
          << "after a click at " << at.x() << "," << at.y();
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The window's own size and place come back at the next start; one kept on
// a larger screen comes back within this one.
TEST_F(StudioViewTest, TheWindowsSizeAndPlaceAreKept) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect kept;
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setGeometry(QRect(screen.topLeft() + QPoint(40, 50), QSize(700, 500)));
    ASSERT_TRUE(
        SpinUntil([&] { return window.size() == QSize(700, 500); }, std::chrono::seconds(5)));
    QTest::qWait(100);
    kept = window.geometry();
    window.close();
  }
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), kept.size());
    EXPECT_LE((window.geometry().topLeft() - kept.topLeft()).manhattanLength(), 4);
    EXPECT_TRUE(Shoot(window, "restored_window_geometry.png"));
    window.close();
  }
  // Kept larger than the screen, far to the right and below (a second
  // screen gone, or a screen made smaller).
  QByteArray placement;
  {
    QDataStream out(&placement, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    const QRect big(screen.width() + 200, screen.height() + 100, screen.width() * 2,
                    screen.height() * 2);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << big << big << qint32(0) << quint8(0)
        << quint8(0) << qint32(QGuiApplication::primaryScreen()->geometry().width()) << big;
  }
  const std::string profile = root_ + "/config/TovanStudio.ini";
  std::ofstream(profile, std::ios::trunc)
      << "[Workspace]\nWindowPlacement=" << placement.toHex().toStdString() << "\n";
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    EXPECT_TRUE(screen.contains(window.geometry()))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << "x"
        << window.height();
    window.close();
  }
  AppReportTypeTables().Clear();
}

// A layout that cannot be kept is said at the close with the reason, not
// lost in silence.
TEST_F(StudioViewTest, ALayoutThatCannotBeKeptIsSaid) {
  const std::string config = root_ + "/config";
  auto closeSays = [&](const std::string& reason, bool saidAtStart) {
    SCOPED_TRACE(reason);
    std::vector<std::string> messages;
    {
      MainWindow window(program_);
      window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
      ASSERT_TRUE(window.Start());
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      if (saidAtStart) {
        ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }, std::chrono::seconds(5)));
      }
      QTest::qWait(50);
      messages.clear();
      window.close();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(config +
                               "/TovanStudio.ini: the window's layout could not be kept "
                               "in it (" +
                               reason + ")"),
              std::string::npos)
        << messages[0];
  };
  // The profile is a folder: nothing can be written in its place.
  fs::create_directories(config + "/TovanStudio.ini");
  closeSays("the file is a folder", true);
  fs::remove(config + "/TovanStudio.ini");
  // Its folder cannot be written: read-only, or (where the test is not
  // root) not ours to write.
  if (::geteuid() == 0) {
    if (::mount("tovan-ro-test", config.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                "size=16k") == 0) {
      closeSays(std::strerror(EROFS), false);
      ::umount2(config.c_str(), MNT_DETACH);
    }
  } else {
    fs::permissions(config, fs::perms(0555));
    closeSays(std::strerror(EACCES), false);
    fs::permissions(config, fs::perms(0755));
  }
  AppReportTypeTables().Clear();
}

// The layout is kept in one replacement of the profile (four would leave a
// mix of the old and the new layout to a program killed between them), and
// the temporary files of earlier runs killed while they wrote it are
// removed at the next start; a running program's stays.
TEST_F(StudioViewTest, TheLayoutIsKeptInOneReplacementOfTheProfile) {
  const std::string config = root_ + "/config";
  fs::create_directories(config);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string profile = config + "/TovanStudio.ini";
  const std::string deadCopy = profile + ".tmp" + std::to_string(dead);
  const std::string running = profile + ".tmp" + std::to_string(::getppid());
  for (const std::string& leftover :
       {deadCopy, deadCopy + ".tmp" + std::to_string(dead), running}) {
    std::ofstream(leftover) << "[Workspace]\nBarState=00\n";
  }
  int renames = 0;
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    EXPECT_FALSE(fs::exists(deadCopy));
    EXPECT_FALSE(fs::exists(deadCopy + ".tmp" + std::to_string(dead)));
    EXPECT_TRUE(fs::exists(running));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // With the creations between them, so that the system does not merge
    // renames that follow each other into one event.
    ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    window.close();
    alignas(inotify_event) char events[16384];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
            std::string(event->name) == "TovanStudio.ini") {
          ++renames;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
  }
  EXPECT_EQ(renames, 1);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(config)) {
    left.push_back(entry.path().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{profile, running}));
  std::ifstream in(profile);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  for (const char* key : {"WindowPlacement=", "BarState=", "PaneState=", "UnpinnedPanes="}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  AppReportTypeTables().Clear();
}

// View > Style gives the panes the look chosen, at every change, and in
// Black Style the tree's check boxes stand out of the pane.
TEST_F(StudioViewTest, TheStyleChosenReachesThePanesAndItsCheckBoxesShow) {
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ReportTypeView& tree = *window.ReportTypeTree();
    QTreeWidgetItem* attach =
        tree.ItemOf(*window.App().Frame().ReportType().FindItem("Attach Success Report"));
    ASSERT_NE(attach, nullptr);
    for (const int look : {216, 219, 216, 206}) {
      SCOPED_TRACE(look);
      window.Dispatch(look);
      QApplication::processEvents();
      const QColor frame = window.palette().color(QPalette::Window);
      EXPECT_EQ(tree.palette().color(QPalette::Window), frame);
      EXPECT_EQ(tree.palette().color(QPalette::Base),
                QApplication::palette().color(QPalette::Base));
      EXPECT_EQ(tree.palette().color(QPalette::Text),
                QApplication::palette().color(QPalette::Text));
      // The unticked box: its edge differs clearly from the pane behind it.
      const QRect box = tree.CheckBoxRect(attach);
      const QImage picture = tree.viewport()->grab(box).toImage();
      int darkest = 255, lightest = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          darkest = std::min(darkest, qGray(picture.pixel(x, y)));
          lightest = std::max(lightest, qGray(picture.pixel(x, y)));
        }
      }
      EXPECT_GT(lightest - darkest, 60);
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Commands that cannot act are off: the print buttons with no document
// window, Cut and Paste in a document window's menu.
TEST_F(StudioViewTest, CommandsThatCannotActAreOff) {
  {
    // The three print commands on the standard toolbar.
    fs::create_directories(root_ + "/config");
    ToolbarSet set(root_ + "/config/TovanStudio.ini");
    for (int id : {cmd::kFilePrint, cmd::kFilePrintDirect, cmd::kFilePrintPreview}) {
      set.SetButton(cmd::kViewToolbar, id, true);
    }
  }
  {
    MainWindow window(program_);
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto printButtons = [&] {
      std::vector<bool> enabled;
      for (QAction* a : window.ToolbarOf(cmd::kViewToolbar)->actions()) {
        const int id = a->property("commandId").toInt();
        if (id == cmd::kFilePrint || id == cmd::kFilePrintDirect || id == cmd::kFilePrintPreview) {
          enabled.push_back(a->isEnabled());
        }
      }
      return enabled;
    };
    EXPECT_EQ(printButtons().size(), 3u);
    for (bool on : printButtons()) EXPECT_FALSE(on);
    WorkbookWindow* book = window.OpenDocument("");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kWindowCascade) != nullptr; }));
    for (bool on : printButtons()) EXPECT_TRUE(on);
    std::unique_ptr<QMenu> menu(book->MakeContextMenu());
    for (QAction* a : menu->actions()) {
      EXPECT_EQ(a->isEnabled(), a->text().contains("Copy")) << a->text().toStdString();
    }
    window.Mdi()->closeAllSubWindows();
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kWindowCascade) == nullptr; }));
    for (bool on : printButtons()) EXPECT_FALSE(on);
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Settings that cannot be used are said in one message in the window at
// start, each file with what was done with it; an option file that cannot
// be written is said when it is saved.
TEST_F(StudioViewTest, SettingsThatCannotBeUsedOrKeptAreSaid) {
  const std::string settings = program_ + "/Settings/";
  std::ofstream(settings + "velkParsing.xml") << "<damaged";
  fs::create_directories(root_ + "/config/TovanStudio.ini");  // a folder
  std::vector<std::string> messages;
  {
    MainWindow window(program_);
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }, std::chrono::seconds(5)));
    QTest::qWait(50);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(settings + "velkParsing.xml"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("the defaults are used"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(root_ + "/config/TovanStudio.ini: "), std::string::npos)
        << messages[0];
    messages.clear();
    // The report option file has become a folder since it was read: its
    // save fails.
    fs::remove(settings + "velkCreateReport.xml");
    fs::create_directories(settings + "velkCreateReport.xml");
    window.Dispatch(cmd::kFileNew);
    bool said = false;
    for (const std::string& m : messages) {
      said = said ||
             m.find(settings + "velkCreateReport.xml: could not be written") != std::string::npos;
    }
    EXPECT_TRUE(said);
    fs::remove_all(settings + "velkCreateReport.xml");
    fs::remove(root_ + "/config/TovanStudio.ini");
    messages.clear();
    window.close();
  }
  AppReportTypeTables().Clear();
}

// A print that cannot begin its next page fails; it is no success with the
// later rows lost.
TEST_F(StudioViewTest, APrintThatFailsPartwayIsAFailure) {
  struct SecondPageFails : QPrinter {
    bool newPage() override { return false; }
  };
  {
    MainWindow window(program_);
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    ASSERT_TRUE(window.Start());
    WorkbookWindow* book = window.OpenDocument("");
    for (int i = 0; i < 400; ++i) book->List()->addItem(QString("row %1").arg(i));
    SecondPageFails printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(root_ + "/partway.pdf"));
    EXPECT_FALSE(book->Print(printer));
    QPrinter whole;
    whole.setOutputFormat(QPrinter::PdfFormat);
    whole.setOutputFileName(QString::fromStdString(root_ + "/whole.pdf"));
    EXPECT_TRUE(book->Print(whole));
    window.close();
  }
  AppReportTypeTables().Clear();
}

// A print to a file on a full disk is said with its reason and leaves no
// cut file: neither in place of the target nor a temporary one beside it,
// and a file printed there before stays as it was.
TEST_F(StudioViewTest, APrintOnAFullDiskIsSaidAndLeavesNoCutFile) {
  const std::string full = root_ + "/full";
  fs::create_directories(full);
  // A small disk of its own, filled by the print.
  if (::mount("tovan-print-test", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
    GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno)
                 << "); it needs root";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{full};
  std::ofstream(full + "/kept.pdf") << "earlier";
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    window.SetModalRunner([](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      dialog.accept();
      return dialog.result();
    });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkbookWindow* book = window.OpenDocument("");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFilePrintDirect) != nullptr; }));
    for (int i = 0; i < 3000; ++i) {
      book->List()->addItem(QString("row %1 of the drive test on the northern ring road").arg(i));
    }
    QPrinter& printer = window.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The Print dialog would ask before printing over a file: it prints to
    // a new one.
    for (const auto& [command, name] :
         {std::pair{cmd::kFilePrintDirect, "new.pdf"}, std::pair{cmd::kFilePrint, "dialog.pdf"},
          std::pair{cmd::kFilePrintDirect, "kept.pdf"}}) {
      SCOPED_TRACE(name);
      const std::string target = full + "/" + name;
      printer.setOutputFileName(QString::fromStdString(target));
      messages.clear();
      window.Action(command)->trigger();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind("The document could not be printed: " + target, 0), 0u)
          << messages[0];
      EXPECT_NE(messages[0].find(std::strerror(ENOSPC)), std::string::npos) << messages[0];
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(full)) {
        left.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{"kept.pdf"});
      std::ifstream kept(full + "/kept.pdf");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Qt's kept geometry as kept on a screen `width` wide.
QByteArray KeptOnWidth(QByteArray geometry, qint32 width) {
  constexpr int kWidthAt = 4 + 2 + 2 + 16 + 16 + 4 + 1 + 1;
  if (geometry.size() < kWidthAt + 4) return geometry;
  for (int i = 0; i < 4; ++i) geometry[kWidthAt + i] = static_cast<char>(width >> (24 - 8 * i));
  return geometry;
}

// A profile's layout as kept on a screen `width` wide: the window's
// geometry and each floating pane's in the docking library's state.
void KeepProfileOnWidth(const std::string& profile, qint32 width) {
  std::ifstream in(profile);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const QRegularExpression line("(WindowPlacement|PaneState)=([0-9a-f]+)");
  QString all = QString::fromStdString(text);
  for (auto it = line.globalMatch(all); it.hasNext();) {
    const auto m = it.next();
    QByteArray bytes = QByteArray::fromHex(m.captured(2).toLatin1());
    if (m.captured(1) == "WindowPlacement") {
      bytes = KeptOnWidth(bytes, width);
    } else {
      QString xml = QString::fromUtf8(bytes.startsWith("<?xml") ? bytes : qUncompress(bytes));
      const QRegularExpression geometry("<Geometry>([0-9A-Fa-f ]*)</Geometry>");
      QString out;
      int from = 0;
      for (auto g = geometry.globalMatch(xml); g.hasNext();) {
        const auto gm = g.next();
        out += xml.mid(from, gm.capturedStart(1) - from);
        out += KeptOnWidth(QByteArray::fromHex(gm.captured(1).toLatin1()), width).toHex(' ');
        from = gm.capturedEnd(1);
      }
      bytes = (out + xml.mid(from)).toUtf8();
    }
    text.replace(text.find(m.captured(2).toStdString()), m.captured(2).size(),
                 bytes.toHex().toStdString());
  }
  std::ofstream(profile, std::ios::trunc) << text;
}

// A layout kept on a screen of another size comes back as it was kept,
// within this screen: the window and each floating pane at their kept
// sizes (the screen's where that is smaller), on the screen, and nothing
// is said to be damaged. On X servers of several sizes (screens.sh) one run
// keeps it (TOVAN_KEPT_LAYOUT=keep) in TOVAN_KEPT_LAYOUT_DIR and the others
// restore it (=check); alone, the test keeps it here and restores it as if
// it had been kept on a screen 1.6 times as wide.
TEST_F(StudioViewTest, AKeptLayoutComesBackOnAScreenOfAnotherSize) {
  const char* phaseSet = std::getenv("TOVAN_KEPT_LAYOUT");
  const std::string phase = phaseSet != nullptr ? phaseSet : "";
  const char* dirSet = std::getenv("TOVAN_KEPT_LAYOUT_DIR");
  if (!phase.empty() && dirSet == nullptr) FAIL() << "TOVAN_KEPT_LAYOUT_DIR is not set";
  const std::string kept = dirSet != nullptr ? dirSet : "";
  const std::string profile = root_ + "/config/TovanStudio.ini";
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window's and the panes' sizes as they were kept.
  std::vector<QSize> sizes;
  if (phase != "check") {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int w = screen.width(), h = screen.height();
    auto at = [&](double x, double y, double cx, double cy) {
      return QRect(screen.left() + int(w * x), screen.top() + int(h * y), int(w * cx), int(h * cy));
    };
    window.setGeometry(at(0.12, 0.1, 0.69, 0.7));
    const std::pair<ads::CDockWidget*, QRect> panes[] = {
        {window.ReportTypeDock(), at(0.75, 0.56, 0.19, 0.38)},
        {window.ReportOptionDock(), at(0.04, 0.5, 0.16, 0.3)}};
    for (const auto& [pane, place] : panes) {
      pane->setFloating();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->window()));
      pane->window()->setGeometry(place);
    }
    ASSERT_TRUE(SpinUntil(
        [&] {
          return window.geometry().size() == at(0.12, 0.1, 0.69, 0.7).size() &&
                 panes[0].first->window()->size() == panes[0].second.size() &&
                 panes[1].first->window()->size() == panes[1].second.size();
        },
        std::chrono::seconds(5)));
    QTest::qWait(100);
    sizes = {window.size(), panes[0].first->window()->size(), panes[1].first->window()->size()};
    window.close();
    if (phase == "keep") {
      fs::copy_file(profile, kept + "/TovanStudio.ini", fs::copy_options::overwrite_existing);
      std::ofstream out(kept + "/sizes");
      for (const QSize& size : sizes) out << size.width() << " " << size.height() << "\n";
      AppReportTypeTables().Clear();
      return;
    }
    KeepProfileOnWidth(profile, screen.width() * 8 / 5);
  } else {
    fs::create_directories(root_ + "/config");
    fs::copy_file(kept + "/TovanStudio.ini", profile);
    std::ifstream in(kept + "/sizes");
    int cx = 0, cy = 0;
    while (in >> cx >> cy) sizes.emplace_back(cx, cy);
    ASSERT_EQ(sizes.size(), 3u);
  }
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.ReportTypeDock()->isFloating());
    ASSERT_TRUE(window.ReportOptionDock()->isFloating());
    const std::pair<QWidget*, QSize> windows[] = {{&window, sizes[0]},
                                                  {window.ReportTypeDock()->window(), sizes[1]},
                                                  {window.ReportOptionDock()->window(), sizes[2]}};
    for (const auto& [w, size] : windows) {
      SCOPED_TRACE(w->windowTitle().toStdString());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      const QSize most = screen.size() - QSize(16, 48);
      EXPECT_TRUE(SpinUntil([&, w = w, size = size] { return w->size() == size.boundedTo(most); },
                            std::chrono::seconds(3)))
          << w->width() << "x" << w->height() << " for " << size.width() << "x" << size.height();
      EXPECT_TRUE(screen.contains(w->geometry()))
          << w->x() << "," << w->y() << " " << w->width() << "x" << w->height() << " on "
          << screen.width() << "x" << screen.height();
    }
    QTest::qWait(100);
    EXPECT_TRUE(messages.empty()) << messages.front();
    window.close();
  }
  AppReportTypeTables().Clear();
}

// A floating pane minimised from its own title bar is brought back by its
// View entry, which stays ticked meanwhile.
TEST_F(StudioViewTest, AMinimisedFloatingPaneComesBackFromTheViewMenu) {
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    type->setFloating();
    QWidget* floating = type->window();
    ASSERT_NE(floating, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    if (QGuiApplication::platformName() == "xcb") {
      // As its title bar's button does: through the window manager.
      QProcess::execute("xdotool", {"windowminimize", QString::number(floating->winId())});
    } else {
      floating->showMinimized();
    }
    ASSERT_TRUE(SpinUntil([&] { return floating->isMinimized(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
    window.Action(cmd::kViewReportType)->trigger();
    EXPECT_TRUE(SpinUntil([&] { return !floating->isMinimized() && floating->isVisible(); },
                          std::chrono::seconds(5)));
    EXPECT_FALSE(type->isClosed());
    EXPECT_TRUE(window.Action(cmd::kViewReportType)->isChecked());
    window.close();
  }
  AppReportTypeTables().Clear();
}

// On X11 a modal dialog (the About box, the Customize and Print dialogs) comes above a
// floating pane, which stays above the main window while the dialog is
// open and after it has closed.
TEST_F(StudioViewTest, ModalDialogsComeAboveTheFloatingPanes) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    type->setFloating();
    QWidget* floating = type->window();
    ASSERT_NE(floating, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    floating->move(window.geometry().center() - QPoint(100, 100));
    QTest::qWait(300);
    const uint32_t main = static_cast<uint32_t>(window.winId());
    const uint32_t pane = static_cast<uint32_t>(floating->winId());
    // The windows lie in this order, bottom first.
    auto inOrder = [](std::vector<uint32_t> ids) {
      const std::vector<uint32_t> order = Stacking();
      auto last = order.begin();
      for (uint32_t id : ids) {
        const auto at = std::find(order.begin(), order.end(), id);
        if (at == order.end() || at < last) return false;
        last = at;
      }
      return true;
    };
    // The Print dialog needs a document window.
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    window.OpenDocument("");
    for (const int command : {cmd::kAppAbout, cmd::kCustomize, cmd::kFilePrint}) {
      SCOPED_TRACE(command);
      bool seen = false, above = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seen) return;
        seen = true;
        if (QTest::qWaitForWindowExposed(dialog)) {
          const uint32_t id = static_cast<uint32_t>(dialog->winId());
          above = SpinUntil([&] { return inOrder({main, pane, id}); }, std::chrono::seconds(3));
        }
        dialog->reject();
      });
      poll.start(50);
      window.Dispatch(command);
      poll.stop();
      EXPECT_TRUE(seen);
      EXPECT_TRUE(above) << "the dialog is not above the pane, or the pane not above the window";
      EXPECT_TRUE(SpinUntil(
          [&] {
            return inOrder({main, pane});
          },
          std::chrono::seconds(3)))
          << "the pane is not above the window once the dialog has closed";
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// The menu bar's Alt keys work from a floating pane's window too: Alt+F
// opens the File menu of the main window, and X in it is Exit.
TEST_F(StudioViewTest, TheMenuKeysReachTheMenuBarFromAFloatingPane) {
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    type->setFloating();
    QWidget* floating = type->window();
    ASSERT_NE(floating, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    QApplication::setActiveWindow(floating);
    QWidget* tree = window.ReportTypeTree();
    tree->setFocus();
    QApplication::processEvents();
    QTest::keyClick(tree, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activePopupWidget() != nullptr; },
                          std::chrono::seconds(3)));
    QWidget* menu = QApplication::activePopupWidget();
    EXPECT_EQ(menu, window.FileMenu());
    QTest::keyClick(menu, Qt::Key_X);
    EXPECT_TRUE(SpinUntil([&] { return !window.isVisible(); }, std::chrono::seconds(5)));
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Answers every message box that comes up while it lives (a question with
// Yes), noting its icon and text.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      seen.emplace_back(box->icon(), box->text().toStdString());
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        yes->click();
      } else {
        box->accept();
      }
    });
    poll_.start(20);
  }
  std::vector<std::pair<QMessageBox::Icon, std::string>> seen;

 private:
  QTimer poll_;
};

// A print over a file keeps what the file is: a file keeps its access (and
// its owner), and what is no file (a named pipe, a device) is refused, in
// the Print dialog before Qt tries it, and stays as it was.
TEST_F(StudioViewTest, APrintOverAFileKeepsWhatTheFileIs) {
  const std::string kept = root_ + "/kept.pdf";
  std::ofstream(kept) << "earlier";
  fs::permissions(kept, fs::perms(0640));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
  }
  const std::string pipe = root_ + "/pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Its reader is open, so that a dialog that tries it does not wait.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string device = root_ + "/device.pdf";
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    // The Print dialog's OK, as a user presses it.
    window.SetModalRunner([](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      const auto boxes =
          dialog.findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
      if (boxes.size() == 1) boxes[0]->button(QDialogButtonBox::Ok)->click();
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkbookWindow* book = window.OpenDocument("");
    book->List()->addItem("row 1");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFilePrintDirect) != nullptr; }));
    QPrinter& printer = window.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    BoxAnswerer answerer;

    printer.setOutputFileName(QString::fromStdString(kept));
    window.Action(cmd::kFilePrintDirect)->trigger();
    EXPECT_TRUE(messages.empty()) << messages.front();
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
    }
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 4), "%PDF");

    struct Case {
      int command;
      std::string target;
      const char* what;
      mode_t type;
    };
    std::vector<Case> cases = {{cmd::kFilePrint, pipe, "a named pipe", S_IFIFO},
                               {cmd::kFilePrintDirect, pipe, "a named pipe", S_IFIFO}};
    if (haveDevice) {
      cases.push_back({cmd::kFilePrint, device, "a device", S_IFCHR});
      cases.push_back({cmd::kFilePrintDirect, device, "a device", S_IFCHR});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target + (c.command == cmd::kFilePrint ? " from the dialog" : " direct"));
      messages.clear();
      printer.setOutputFileName(QString::fromStdString(c.target));
      window.Action(c.command)->trigger();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "The document could not be printed: " + c.target + ": is " + c.what +
                                 ", not a file to print into; choose a file.");
      ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
    for (const auto& entry : fs::directory_iterator(root_)) {
      EXPECT_EQ(entry.path().filename().string().find(".print-"), std::string::npos)
          << entry.path();
    }
    window.close();
  }
  ::close(reader);
  AppReportTypeTables().Clear();
}

// Answers, as a user would, the dialogs Qt opens on its own (not through
// the window's modal runner): OK in a print dialog (closed when it stays
// open after), Yes or OK in a message box. Each answer waits for the next
// turn of the loop: an answer may open another dialog, which this answers
// too.
class QtDialogAnswerer {
 public:
  QtDialogAnswerer() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      QAbstractButton* button = nullptr;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        button = box->button(QMessageBox::Yes) != nullptr ? box->button(QMessageBox::Yes)
                                                          : box->button(QMessageBox::Ok);
      } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
        const auto boxes =
            print->findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        if (answered_.contains(print) || boxes.size() != 1) {
          QMetaObject::invokeMethod(print, "reject", Qt::QueuedConnection);
          return;
        }
        answered_.insert(print);
        button = boxes[0]->button(QDialogButtonBox::Ok);
      }
      if (button != nullptr) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    });
    poll_.start(20);
  }

 private:
  QTimer poll_;
  QSet<QWidget*> answered_;
};

// Every way to print goes through the one guarded write: the File menu's
// Print... and Print Direct, Ctrl+P, the toolbar's print buttons and the
// print preview's own Print button (the preview opened from the menu and
// from the toolbar). Each refuses a named pipe or a device, leaving it as
// it is, and says a full disk, leaving no cut file.
TEST_F(StudioViewTest, EveryWayToPrintGoesThroughTheGuardedWrite) {
  {
    fs::create_directories(root_ + "/config");
    ToolbarSet set(root_ + "/config/TovanStudio.ini");
    for (int id : {cmd::kFilePrint, cmd::kFilePrintDirect, cmd::kFilePrintPreview}) {
      set.SetButton(cmd::kViewToolbar, id, true);
    }
  }
  const std::string pipe = root_ + "/pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Its reader is open, so that a print that tries it does not wait.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string device = root_ + "/device.pdf";
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::string full = root_ + "/full";
  fs::create_directories(full);
  const bool haveFull =
      ::mount("tovan-print-test", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") == 0;
  struct Unmount {
    std::string at;
    bool mounted;
    ~Unmount() {
      if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{full, haveFull};
  {
    MainWindow window(program_);
    std::vector<std::string> messages;
    window.SetMessageBox([&](QWidget*, const std::string& text) { messages.push_back(text); });
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    int previewPrints = 0;
    // OK in the Print dialog, the Print button in the preview, as a user
    // presses them.
    window.SetModalRunner([&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      if (dynamic_cast<QPrintPreviewDialog*>(&dialog) != nullptr) {
        QWidget* button = PreviewPrintButton(dialog);
        EXPECT_NE(button, nullptr);
        if (button != nullptr) {
          ++previewPrints;
          QTest::mouseClick(button, Qt::LeftButton);
          // A print that failed is no reason to close the preview.
          EXPECT_TRUE(dialog.isVisible());
        }
      } else {
        const auto boxes =
            dialog.findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        if (boxes.size() == 1) boxes[0]->button(QDialogButtonBox::Ok)->click();
      }
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkbookWindow* book = window.OpenDocument("");
    book->List()->addItem("row 1");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFilePrintDirect) != nullptr; }));
    QPrinter& printer = window.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    QtDialogAnswerer answerer;
    auto click = [&](int command) {
      for (QAction* a : window.ToolbarOf(cmd::kViewToolbar)->actions()) {
        if (a->property("commandId").toInt() == command) {
          QWidget* button = window.ToolbarOf(cmd::kViewToolbar)->widgetForAction(a);
          ASSERT_NE(button, nullptr);
          QTest::mouseClick(button, Qt::LeftButton);
          return;
        }
      }
      ADD_FAILURE() << "no toolbar button for " << command;
    };
    struct Way {
      const char* name;
      std::function<void()> print;
      bool preview;
    };
    const std::vector<Way> ways = {
        {"File > Print...", [&] { window.Action(cmd::kFilePrint)->trigger(); }, false},
        {"File > Print Direct", [&] { window.Action(cmd::kFilePrintDirect)->trigger(); }, false},
        {"File > Print Preview, Print", [&] { window.Action(cmd::kFilePrintPreview)->trigger(); },
         true},
        {"Ctrl+P",
         [&] {
           window.activateWindow();
           ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
           QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
         },
         false},
        {"toolbar Print", [&] { click(cmd::kFilePrint); }, false},
        {"toolbar Print Direct", [&] { click(cmd::kFilePrintDirect); }, false},
        {"toolbar Print Preview, Print", [&] { click(cmd::kFilePrintPreview); }, true},
    };
    struct Target {
      std::string path;
      std::string why;  // the end of the message
      mode_t type;
    };
    std::vector<Target> targets = {
        {pipe, ": is a named pipe, not a file to print into; choose a file.", S_IFIFO}};
    if (haveDevice) {
      targets.push_back(
          {device, ": is a device, not a file to print into; choose a file.", S_IFCHR});
    }
    if (haveFull) targets.push_back({full, std::string(": ") + std::strerror(ENOSPC) + ".", 0});
    for (const Target& t : targets) {
      if (t.type == 0) {
        // Enough rows to fill the small disk.
        for (int i = 0; i < 3000; ++i) {
          book->List()->addItem(
              QString("row %1 of the drive test on the northern ring road").arg(i));
        }
      }
      int n = 0;
      for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.name) + " into " + t.path);
        const std::string target = t.type == 0 ? full + "/" + std::to_string(++n) + ".pdf" : t.path;
        printer.setOutputFileName(QString::fromStdString(target));
        messages.clear();
        const int before = previewPrints;
        way.print();
        EXPECT_EQ(previewPrints - before, way.preview ? 1 : 0);
        EXPECT_EQ(messages.size(), 1u);
        if (!messages.empty()) {
          EXPECT_EQ(messages[0], "The document could not be printed: " + target + t.why);
        }
        struct stat st {};
        if (t.type != 0) {
          ASSERT_EQ(::stat(target.c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & S_IFMT, t.type);
        } else {
          std::vector<std::string> left;
          for (const auto& entry : fs::directory_iterator(full)) {
            left.push_back(entry.path().filename().string());
          }
          EXPECT_EQ(left, std::vector<std::string>{});
        }
        char drain[65536];
        while (::read(reader, drain, sizeof drain) > 0) {
        }
      }
    }
    for (const auto& entry : fs::directory_iterator(root_)) {
      EXPECT_EQ(entry.path().filename().string().find(".print-"), std::string::npos)
          << entry.path();
    }
    window.close();
  }
  ::close(reader);
  AppReportTypeTables().Clear();
}

// What goes wrong is said with the warning icon: a profile that cannot be
// used at start, a print that fails, a layout that cannot be kept.
TEST_F(StudioViewTest, FailuresAreSaidWithTheWarningIcon) {
  fs::create_directories(root_ + "/config/TovanStudio.ini");  // a folder
  BoxAnswerer answerer;
  {
    MainWindow window(program_);
    window.SetWorkbookOpener([](const std::string&) { return std::string(); });
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(SpinUntil([&] { return answerer.seen.size() == 1; }, std::chrono::seconds(5)));
    window.OpenDocument("");
    ASSERT_TRUE(SpinUntil([&] { return window.Action(cmd::kFilePrintDirect) != nullptr; }));
    window.Printer().setOutputFormat(QPrinter::PdfFormat);
    window.Printer().setOutputFileName(QString::fromStdString(root_ + "/no/such/folder/x.pdf"));
    window.Action(cmd::kFilePrintDirect)->trigger();
    window.close();
  }
  ASSERT_EQ(answerer.seen.size(), 3u);
  for (const auto& [icon, text] : answerer.seen) {
    EXPECT_TRUE(icon == QMessageBox::Warning || icon == QMessageBox::Critical) << text;
  }
  EXPECT_NE(answerer.seen[1].second.find("could not be printed"), std::string::npos);
  EXPECT_NE(answerer.seen[2].second.find("could not be kept"), std::string::npos);
  AppReportTypeTables().Clear();
}

// The side of the docking area a pane lies on, or nothing while it floats.
std::optional<Side> DockedSide(MainWindow& window, ads::CDockWidget* pane) {
  if (pane->isClosed() || pane->isInFloatingContainer()) return std::nullopt;
  return window.Docking()->NearestSide(pane);
}

// Floats a pane in the middle of the main window; its window.
QWidget* FloatInTheMiddle(MainWindow& window, ads::CDockWidget* pane) {
  pane->setFloating();
  QWidget* floating = pane->window();
  if (floating == &window || !QTest::qWaitForWindowExposed(floating)) return nullptr;
  floating->resize(260, 200);
  floating->move(window.geometry().center() - QPoint(130, 100));
  QTest::qWait(200);
  return floating;
}

// A floating pane docks back without a drag: a double-click on its
// window's title puts it back on the side it was docked on; every pane of
// that window goes, a tab not shown too, each to its own side.
TEST_F(StudioViewTest, ADoubleClickOnAFloatingTitleDocksThePaneBack) {
  const bool x11 = QGuiApplication::platformName() == "xcb";
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ads::CDockWidget* type = window.ReportTypeDock();
    ads::CDockWidget* option = window.ReportOptionDock();
    const std::map<ads::CDockWidget*, Side> sides = {{type, Side::kLeft}, {option, Side::kRight}};
    // The panes floated together, the first in its own window and the
    // others as its tabs.
    for (const std::vector<ads::CDockWidget*>& together :
         {std::vector{type}, std::vector{option}, std::vector{type, option}}) {
      SCOPED_TRACE(together.size() == 1 ? together[0]->windowTitle().toStdString() : "both");
      QWidget* floating = FloatInTheMiddle(window, together[0]);
      ASSERT_NE(floating, nullptr);
      for (size_t i = 1; i < together.size(); ++i) {
        window.Docking()->Manager()->addDockWidgetTabToArea(together[i],
                                                            together[0]->dockAreaWidget());
        ASSERT_TRUE(together[i]->isInFloatingContainer());
      }
      QTest::qWait(100);
      auto* title = floating->findChild<ads::CFloatingWidgetTitleBar*>();
      ASSERT_NE(title, nullptr);
      ASSERT_TRUE(title->isVisible());
      // A point of the title off its buttons.
      const QPoint at(title->width() / 4, title->height() / 2);
      if (x11) {
        const QPoint global = title->mapToGlobal(at);
        QProcess::execute("xdotool",
                          {"mousemove", QString::number(global.x()), QString::number(global.y()),
                           "click", "--repeat", "2", "--delay", "60", "1"});
      } else {
        QTest::mouseDClick(title, Qt::LeftButton, {}, at);
      }
      EXPECT_TRUE(SpinUntil(
          [&] {
            return std::all_of(together.begin(), together.end(), [&](ads::CDockWidget* pane) {
              return DockedSide(window, pane) == sides.at(pane);
            });
          },
          std::chrono::seconds(5)));
      for (ads::CDockWidget* pane : together) {
        EXPECT_FALSE(pane->isInFloatingContainer()) << pane->windowTitle().toStdString();
        // As built for the next case.
        window.Docking()->DockBack(pane);
      }
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Under a window manager a floating pane dragged by its title shows the
// drop guides and docks on the side it is let go over: the real mouse,
// through the X server, onto each side.
TEST_F(StudioViewTest, AFloatingPaneDraggedOntoASideDocksThere) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ads::CDockManager* manager = window.Docking()->Manager();
    auto xdotool = [](QStringList args) {
      QProcess::execute("xdotool", args);
      QTest::qWait(40);
    };
    auto moveTo = [&](const QPoint& p) {
      xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    };
    const QRect area(manager->mapToGlobal(QPoint(0, 0)), manager->size());
    for (const auto& [sideOf, dropOf] : {std::pair{Side::kLeft, ads::LeftDockWidgetArea},
                                         std::pair{Side::kRight, ads::RightDockWidgetArea},
                                         std::pair{Side::kTop, ads::TopDockWidgetArea},
                                         std::pair{Side::kBottom, ads::BottomDockWidgetArea}}) {
      const Side side = sideOf;
      const ads::DockWidgetArea drop = dropOf;
      SCOPED_TRACE(static_cast<int>(side));
      ads::CDockWidget* pane = window.ReportTypeDock();
      QWidget* floating = FloatInTheMiddle(window, pane);
      ASSERT_NE(floating, nullptr);
      // Its title as it shows: drawn in the window, or the window manager's
      // above it.
      auto* title = floating->findChild<ads::CFloatingWidgetTitleBar*>();
      const QRect frame = floating->frameGeometry();
      QPoint at = title != nullptr && title->isVisible()
                      ? title->mapToGlobal(QPoint(title->width() / 4, title->height() / 2))
                      : QPoint(frame.left() + frame.width() / 4,
                               (frame.top() + floating->geometry().top()) / 2);
      moveTo(at);
      xdotool({"mousedown", "1"});
      for (int step = 0; step < 6; ++step) moveTo(at += QPoint(8, 6));
      // The container's guide for the side: of the guides shown, the one
      // nearest that edge of the docking area.
      QWidget* guide = nullptr;
      auto distance = [&](QWidget* w) {
        const QPoint c = w->mapToGlobal(w->rect().center());
        switch (side) {
          case Side::kLeft:
            return c.x() - area.left();
          case Side::kRight:
            return area.right() - c.x();
          case Side::kTop:
            return c.y() - area.top();
          case Side::kBottom:
            return area.bottom() - c.y();
        }
        return 0;
      };
      SpinUntil(
          [&] {
            for (QWidget* w : QApplication::allWidgets()) {
              if (w->objectName() != "DockWidgetAreaLabel" || !w->isVisible() ||
                  w->property("dockWidgetArea").toInt() != drop) {
                continue;
              }
              if (guide == nullptr || distance(w) < distance(guide)) guide = w;
            }
            return guide != nullptr;
          },
          std::chrono::seconds(3));
      if (guide == nullptr) xdotool({"mouseup", "1"});
      ASSERT_NE(guide, nullptr) << "no drop guides while the pane is dragged";
      const QPoint target = guide->mapToGlobal(guide->rect().center());
      for (int step = 1; step <= 4; ++step) moveTo(at + (target - at) * step / 4);
      QTest::qWait(150);
      xdotool({"mouseup", "1"});
      EXPECT_TRUE(
          SpinUntil([&] { return DockedSide(window, pane) == side; }, std::chrono::seconds(5)))
          << "floating " << pane->isInFloatingContainer() << " side "
          << static_cast<int>(DockedSide(window, pane).value_or(Side(9))) << " guide at "
          << target.x() << "," << target.y() << " area " << area.x() << "," << area.y() << " "
          << area.width() << "x" << area.height() << " pane area "
          << (pane->dockAreaWidget() ? pane->dockAreaWidget()->mapToGlobal(QPoint(0, 0)).y() : -1)
          << " " << (pane->dockAreaWidget() ? pane->dockAreaWidget()->width() : -1) << "x"
          << (pane->dockAreaWidget() ? pane->dockAreaWidget()->height() : -1);
      // As built for the next side.
      if (DockedSide(window, pane) != side) window.Docking()->DockBack(pane);
    }
    window.close();
  }
  AppReportTypeTables().Clear();
}

// Whether the window manager holds a window in its upper layer.
bool InAboveState(uint32_t window) {
  bool found = false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : 0;
    free(reply);
    return a;
  };
  if (xcb_connection_has_error(c) == 0) {
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    xcb_get_property_reply_t* state = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (state != nullptr) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
      const int n = xcb_get_property_value_length(state) / 4;
      found = std::find(atoms, atoms + n, above) != atoms + n;
      free(state);
    }
  }
  xcb_disconnect(c);
  return found;
}

// A floated pane is put above the main window every time, also when the
// machine is busy and the request could reach the window manager before
// the new window is managed: floated and docked twenty times with a core
// kept busy, it is in the window manager's upper layer each time.
TEST_F(StudioViewTest, AFloatedPaneIsAboveEveryTime) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  QProcess busy;
  busy.start("sh", {"-c", "while :; do :; done"});
  ASSERT_TRUE(busy.waitForStarted());
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ads::CDockWidget* pane = window.ReportTypeDock();
    int above = 0;
    for (int round = 0; round < 20; ++round) {
      pane->setFloating();
      QWidget* floating = pane->window();
      ASSERT_NE(floating, &window);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
      const uint32_t id = static_cast<uint32_t>(floating->winId());
      if (SpinUntil([&] { return InAboveState(id); }, std::chrono::seconds(3))) ++above;
      ASSERT_TRUE(window.Docking()->DockBack(pane));
      ASSERT_TRUE(SpinUntil([&] { return !pane->isInFloatingContainer(); }));
    }
    EXPECT_EQ(above, 20);
    window.close();
  }
  busy.kill();
  busy.waitForFinished();
  AppReportTypeTables().Clear();
}

// The screen made smaller while the program runs (xrandr on the X server):
// every window that stood beyond the new edges is brought onto it, without
// a restart: the main window, a floating pane, and a modal dialog and the
// program's message box over it, whose buttons would be out of reach.
TEST_F(StudioViewTest, WindowsComeOntoAScreenMadeSmaller) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  QProcess query;
  query.start("xrandr", QStringList{});
  if (!query.waitForFinished() || query.exitCode() != 0) {
    GTEST_SKIP() << "xrandr is missing (package x11-xserver-utils; run scripts/setup)";
  }
  // The output and its mode now: "NAME connected WxH+X+Y", "   WxH   R*".
  const QString listing = QString::fromLocal8Bit(query.readAllStandardOutput());
  const QRegularExpressionMatch output =
      QRegularExpression("^(\\S+) connected", QRegularExpression::MultilineOption).match(listing);
  const QRegularExpressionMatch mode =
      QRegularExpression("^\\s+(\\d+x\\d+)\\s+\\S*\\*", QRegularExpression::MultilineOption)
          .match(listing);
  ASSERT_TRUE(output.hasMatch() && mode.hasMatch()) << listing.toStdString();
  const QSize small(1024, 600);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect before = screen->geometry();
  ASSERT_GT(before.width(), small.width());
  ASSERT_GT(before.height(), small.height());
  {
    MainWindow window(program_);
    ASSERT_TRUE(window.Start());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // All stand in the part of the screen that goes.
    window.setGeometry(QRect(before.right() - 760, before.bottom() - 560, 700, 500));
    ads::CDockWidget* pane = window.ReportTypeDock();
    pane->setFloating();
    QWidget* floating = pane->window();
    ASSERT_NE(floating, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    floating->setGeometry(QRect(before.right() - 300, before.bottom() - 260, 240, 200));
    // No printer: Print Setup says so in the program's message box.
    window.Printer().setOutputFileName(QString());
    window.Printer().setOutputFormat(QPrinter::PdfFormat);
    auto onScreen = [&](QWidget* w) {
      const QRect room = QGuiApplication::primaryScreen()->geometry();
      return room.size() == small && room.contains(w->frameGeometry());
    };
    auto where = [](const char* what, QWidget* w) {
      return std::string(what) + " " + std::to_string(w->frameGeometry().x()) + "," +
             std::to_string(w->frameGeometry().y()) + " ";
    };
    bool shrunk = false;
    bool modalShown = false;
    // The windows dialog, and over it the message box, each open in its own
    // loop while the screen changes.
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> dialog = QApplication::activeModalWidget();
      QTimer::singleShot(0, [&, dialog] {
        QPointer<QWidget> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        modalShown = dialog != nullptr && box != nullptr && QTest::qWaitForWindowExposed(dialog) &&
                     QTest::qWaitForWindowExposed(box);
        if (modalShown) {
          dialog->move(before.right() - 500, before.bottom() - 300);
          box->move(before.right() - 400, before.bottom() - 200);
          QTest::qWait(300);
          for (QWidget* w : {static_cast<QWidget*>(&window), floating, dialog.data(), box.data()}) {
            EXPECT_FALSE(QRect(QPoint(0, 0), small).contains(w->frameGeometry()))
                << where("already on the small screen:", w);
          }
          const QString name = QString("%1x%2").arg(small.width()).arg(small.height());
          QProcess::execute("xrandr", {"--newmode", name, "0", QString::number(small.width()), "0",
                                       "0", "0", QString::number(small.height()), "0", "0", "0"});
          QProcess::execute("xrandr", {"--addmode", output.captured(1), name});
          shrunk =
              QProcess::execute("xrandr", {"--output", output.captured(1), "--mode", name}) == 0;
          EXPECT_TRUE(SpinUntil(
              [&] {
                return onScreen(&window) && onScreen(floating) && dialog != nullptr &&
                       onScreen(dialog) && box != nullptr && onScreen(box);
              },
              std::chrono::seconds(5)))
              << where("window", &window) << where("pane", floating)
              << (dialog != nullptr ? where("dialog", dialog) : "")
              << (box != nullptr ? where("box", box) : "");
        }
        if (box != nullptr) box->close();
      });
      window.Dispatch(cmd::kFilePrintSetup);
      if (dialog != nullptr) dialog->close();
    });
    window.Dispatch(cmd::kWindowsDialog);
    EXPECT_TRUE(modalShown);
    EXPECT_TRUE(shrunk);
    window.close();
  }
  // The screen as it was, for the tests that follow.
  QProcess::execute("xrandr", {"--output", output.captured(1), "--mode", mode.captured(1)});
  EXPECT_TRUE(SpinUntil([&] { return QGuiApplication::primaryScreen()->geometry() == before; },
                        std::chrono::seconds(5)));
  AppReportTypeTables().Clear();
}

}  // namespace
}  // namespace desktop
