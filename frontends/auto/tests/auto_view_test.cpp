/*
 * Drives the batch dialog through real Qt widgets, from a settings file listing two logs to the
 * click that ends it. Each step acts on the window or waits for the model, lets the event loop
 * deliver the updates, then reads the child widgets. The clock scale, environment and settings
 * file are prepared before the dialog is built.
 */
#include "view/auto_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "hoststub/options.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

// Runs the event loop until `done` holds (bounded in real time).
bool SpinUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Asked once more, so a condition met during the last round of events counts even when the time
  // is up.
  return done();
}

TEST(AutoView, ShowsTheRunAndWritesScreenshots) {
  // Set before Start, which converts each timer period through Clock once, when it creates the
  // timer.
  Clock::SetScale(0.005);
  // mkdtemp writes the final name into this array, so it must be writable.
  char tmpl[] = "/tmp/auto_view_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string program = dir + "/program";
  fs::create_directories(program + "/Settings");
  fs::create_symlink(TOVANWORK_PATH, program + "/tovanwork.exe");
  ::setenv("TOVAN_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  ::setenv("TOVANWORK_MESSAGE_GAP_S", "20", 1);
  CXml().SaveLogFilesSetting((program + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.isf"});
  const char* shots = std::getenv("TOVAN_SCREENSHOT_DIR");
  const std::string shotDir = shots != nullptr ? shots : dir + "/screenshots";
  fs::create_directories(shotDir);

  // Kept for the life of the process: Qt's screens are freed only with it.
  static int argc = 1;
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  static char name[] = "auto_view_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  ASSERT_NE(app, nullptr);
  {
    // Declared before the view and so destroyed after it: the view's destructor still calls the
    // dialog.
    autorun::CVelkReport_GarvelonDlg dialog(program);
    dialog.closeOption = 0;
    autorun::AutoView view(dialog);
    view.Start();
    view.show();
    auto* list = view.findChild<QTableWidget*>();
    auto* button = view.findChild<QPushButton*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Log Files");
    // The first log is caught while it is being parsed, when the second must still be waiting.
    ASSERT_TRUE(SpinUntil([&] { return list->item(0, 1)->text().startsWith("Parsing"); }));
    EXPECT_EQ(list->item(1, 1)->text(), "Pending");
    EXPECT_TRUE(view.grab().save(QString::fromStdString(shotDir + "/auto_mid_run.png")));
    ASSERT_TRUE(SpinUntil([&] { return dialog.AllProcessed(); }));
    QApplication::processEvents();
    EXPECT_EQ(button->text(), "Close");
    EXPECT_EQ(list->item(1, 1)->text(), "Success");
    auto labels = view.findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0]->text(), "All Processed");
    EXPECT_TRUE(view.grab().save(QString::fromStdString(shotDir + "/auto_all_processed.png")));
    view.resize(500, 200);
    QApplication::processEvents();
    // Expects 475: the new width reaches the model through resizeEvent, and the list takes its
    // rectangle from the model.
    EXPECT_EQ(list->width(), 500 - 25);
    // click() runs the connected slot directly, so the result can be checked without another round
    // of events.
    button->click();
    EXPECT_TRUE(dialog.Ended());
  }
  EXPECT_TRUE(fs::exists(shotDir + "/auto_mid_run.png"));
  ::unsetenv("TOVAN_RUNTIME_DIR");
  ::unsetenv("TOVANWORK_MESSAGE_GAP_S");
  fs::remove_all(dir);
}

}  // namespace
