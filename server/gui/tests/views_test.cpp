// The Qt views over the window models, run on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "server/core/context.h"
#include "server/core/settings.h"
#include "server/gui/server_window.h"
#include "server/gui/settings_window.h"
#include "test_env.h"

// The offscreen platform plugin of Qt 5 never deletes the screen it makes
// (nor what hangs off it); nothing else is let through.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer drops a leak when a frame of its allocation stack matches this pattern.
  return "leak:libqoffscreen.so\n";
}

namespace server::gui {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

// Widgets need a QApplication, so one is built before the first test and deleted after the last.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps referring to argc and argv for its whole life, so they are static and not
    // locals of this call.
    static int argc = 1;
    static char name[] = "server_gui_tests";
    static char* argv[] = {name, nullptr};
    // The views are tested without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `pred` holds (or a long while passed).
template <class Pred>
bool Eventually(Pred pred) {
  // Queued repaints run only when this thread processes events, so the queue is emptied before
  // each check; a plain wait would not see the label change.
  return test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return pred();
  });
}

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetScale(0.01);
    ini_ = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    fs::create_directories(fs::path(ini_).parent_path());
    fs::create_directories(env_.work + "/Settings");
    // The context is one object for the whole process, and closing a window leaves its display
    // state at -1, so the values are put back before each test.
    auto& ctx = CServerContext::GetInstance();
    ctx.m_bServerRun = false;
    ctx.m_bKeepAliveRestart = false;
    ctx.m_nDisplayState = 1;
    ctx.m_nPoolEntryCount = 0;
    ctx.m_bFinishing = 0;
    host_.workingDirectory = env_.work;
    // No core: the shared counters are the test's to set.
    host_.makeManager = nullptr;
    // Counts the calls instead of ending any process.
    host_.killWorkers = [this] { ++kills_; };
    host_.resourceMonitor = nullptr;
    host_.settingsHost.enumerateDrives = [] { return std::set<std::string>{"/tmp"}; };
    host_.settingsHost.currentDrive = [] { return std::string("/"); };
    // No other export folder is usable here, so that a configured folder
    // that does not exist leaves the server stopped at start.
    host_.settingsHost.isExportDriveUsable = [](const std::string& d) {
      // "/" is refused although it exists, "/tmp" is accepted, and "/tmp/no/such/folder" fails the
      // folder check.
      return d != "/" && platform::paths::IsFolder(d);
    };
    host_.exportFallbacks = [] { return std::vector<std::string>{}; };
    host_.settingsHost.hostAddress = [] { return std::string("10.1.2.3"); };
  }
  std::string Config(const char* key) {
    // The fallback text lets a test tell a key that was not written from one with a value.
    return platform::ini::GetString(ini_, "CONFIG", key, "<none>");
  }

  test::TempEnv env_;
  std::string ini_;
  CTovanServerDlg::Host host_;
  std::atomic<int> kills_{0};
};

// A window over a model whose status thread posts to it.
struct Shown {
  // The model needs its callback before the window exists, and the window needs the model. The
  // callback therefore goes through `poster`, which stays empty until the window is made; the
  // mutex guards that change against the status thread.
  explicit Shown(CTovanServerDlg::Host host) {
    host.postStatus = [this] {
      std::lock_guard<std::mutex> lock(mu);
      if (poster) poster();
    };
    model = std::make_unique<CTovanServerDlg>(host);
    window = std::make_unique<ServerWindow>(*model);
    {
      std::lock_guard<std::mutex> lock(mu);
      poster = window->StatusPoster();
    }
    // Comes after the poster is in place, so a status change during start-up can already reach the
    // window.
    model->OnInitDialog();
    window->Refresh();
    window->show();
  }
  // Closing a visible window runs the model's OnClose while both objects are alive. A window the
  // test has closed already is hidden, so OnClose is not run twice. The window goes before the
  // model it refers to.
  ~Shown() {
    window->close();
    window.reset();
  }
  // The mutex and poster are declared before the model, so they are destroyed after it and remain
  // valid for its callback.
  std::mutex mu;
  std::function<void()> poster;
  std::unique_ptr<CTovanServerDlg> model;
  std::unique_ptr<ServerWindow> window;
};

// Walks the window through stopped, started, running, started and stopped again, then closes it.
// The waits are on the label, because the status display arrives through the event queue.
TEST_F(Views, StartAndStopButtonsAndTheStatusDisplay) {
  // The missing folder keeps the server from starting on its own, so the test begins with Start
  // enabled.
  platform::ini::WriteString(ini_, "CONFIG", "Drive", "/tmp/no/such/folder");
  Shown s(host_);
  ServerWindow& w = *s.window;
  EXPECT_EQ(w.windowTitle().toStdString(), "Tovan Server");
  ASSERT_NE(w.aboutAction(), nullptr);
  EXPECT_EQ(w.aboutAction()->text().toStdString(), "TovanServer 정보(&A)...");
  EXPECT_TRUE(w.startButton()->isEnabled());
  EXPECT_FALSE(w.stopButton()->isEnabled());
  EXPECT_TRUE(w.settingButton()->isEnabled());
  EXPECT_TRUE(Eventually([&] { return w.statusLabel()->text() == "Stopped."; }));

  w.startButton()->click();
  EXPECT_TRUE(s.model->ServerThreadRunning());
  EXPECT_FALSE(w.startButton()->isEnabled());
  EXPECT_TRUE(w.stopButton()->isEnabled());
  EXPECT_FALSE(w.settingButton()->isEnabled());
  EXPECT_TRUE(Eventually([&] { return w.statusLabel()->text() == "Start."; }));
  // The whole pixmap has one colour, so a single pixel is enough to compare.
  const QColor green = w.statusPicture()->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5);
  // With no manager, the test moves this counter itself: 1 shows "Running" and 0 goes back to
  // "Start."
  CServerContext::GetInstance().m_nPoolEntryCount = 1;
  EXPECT_TRUE(Eventually([&] { return w.statusLabel()->text() == "Running"; }));
  // Refresh sets the text and then the picture in one go on this thread, so the picture is already
  // up to date when the wait ends.
  EXPECT_NE(w.statusPicture()->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), green);
  CServerContext::GetInstance().m_nPoolEntryCount = 0;
  EXPECT_TRUE(Eventually([&] { return w.statusLabel()->text() == "Start."; }));

  w.stopButton()->click();
  EXPECT_FALSE(s.model->ServerThreadRunning());
  // The total from opening the window through Start and Stop, not from the Stop click alone.
  EXPECT_EQ(kills_.load(), 2);
  EXPECT_TRUE(w.startButton()->isEnabled());
  EXPECT_FALSE(w.stopButton()->isEnabled());
  EXPECT_TRUE(Eventually([&] { return w.statusLabel()->text() == "Stopped."; }));

  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  // Shows that closing the window reached the model's OnClose.
  EXPECT_EQ(CServerContext::GetInstance().m_nDisplayState.load(), -1);
  EXPECT_EQ(Config("Drive"), "/tmp/no/such/folder");
  EXPECT_EQ(Config("ServerPort"), "<none>");  // a key the user did not set is not written
}

TEST_F(Views, SettingOkWritesTheKeys) {
  platform::ini::WriteString(ini_, "CONFIG", "Drive", "/tmp/no/such/folder");
  platform::ini::WriteString(ini_, "CONFIG", "Sortby", "1");
  platform::ini::WriteString(ini_, "CONFIG", "UsePairIdx", "1");
  Shown s(host_);
  bool ran = false;
  // Replaces the modal run, so the dialog is driven directly while the Setting click is still in
  // progress, with no nested event loop.
  s.window->runSettings = [&](SettingsWindow& d) {
    ran = true;
    EXPECT_EQ(d.serverIp()->text().toStdString(), "10.1.2.3");
    EXPECT_TRUE(d.serverIp()->isReadOnly());
    // No port or process count is in the ini file yet, so 3000 and 2 are defaults.
    EXPECT_EQ(d.serverPort()->text().toStdString(), "3000");
    EXPECT_EQ(d.processCount()->currentText().toStdString(), "2");
    EXPECT_EQ(d.sortBy()->currentIndex(), 1);
    EXPECT_TRUE(d.usePairIdx()->isChecked());
    EXPECT_TRUE(d.usePairIdx()->isEnabled());
    d.show();
    d.serverPort()->setText("4200");
    d.clientPort()->setText("5200");
    d.processCount()->setEditText("4");
    // "Testcase" unchecks and disables "Add ID for TC".
    d.sortBy()->setCurrentIndex(0);
    // setCurrentIndex does not emit this signal, so the test sends what a user's choice would.
    emit d.sortBy()->activated(0);
    EXPECT_FALSE(d.usePairIdx()->isChecked());
    EXPECT_FALSE(d.usePairIdx()->isEnabled());

    // A folder that is not there: the message, no write, the dialog stays.
    std::string message;
    d.showMessage = [&](const std::string& m) { message = m; };
    d.drive()->setEditText("/tmp/no/such/folder");
    d.okButton()->click();
    EXPECT_EQ(message, "Does not use directory");
    // The port typed above was valid, yet it is not written: one refused field holds back the
    // others.
    EXPECT_EQ(Config("ServerPort"), "<none>");
    // Rejected is also the result of a dialog that has not ended, so this shows that accept was
    // not completed.
    EXPECT_EQ(d.result(), QDialog::Rejected);

    d.drive()->setEditText(QString::fromStdString(env_.work));
    // The access keys: their defaults shown, bad values refused one by one
    // with a message and nothing written.
    EXPECT_EQ(d.allowedClients()->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(d.listenAddress()->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(d.uploadTimeLimit()->text().toStdString(), "600");
    // Mixes comma and semicolon, IPv4 and IPv6; the text is later expected in the file exactly as
    // typed.
    d.allowedClients()->setText("10.0.0.7, ::1;192.168.1.20");
    d.listenAddress()->setText("0.0.0.0");
    d.uploadTimeLimit()->setText("900");
    struct Bad {
      QLineEdit* edit;
      const char* value;
      const char* message;
    };
    // Each row spoils one field: a host name, separators with no address, an address with a port,
    // two addresses, zero, one above the limit, and a number with a unit.
    const Bad bad[] = {
        {d.allowedClients(), "10.0.0.7, printer", "Allowed clients"},
        {d.allowedClients(), " ; ", "Allowed clients"},
        {d.listenAddress(), "0.0.0.0:3000", "Listen address"},
        {d.listenAddress(), "10.0.0.1 10.0.0.2", "Listen address"},
        {d.uploadTimeLimit(), "0", "Upload time limit"},
        {d.uploadTimeLimit(), "86401", "Upload time limit"},
        {d.uploadTimeLimit(), "10s", "Upload time limit"},
    };
    for (const Bad& b : bad) {
      SCOPED_TRACE(b.value);
      // The good value is put back after each row, so the next refusal can come only from its own
      // field.
      const QString kept = b.edit->text();
      b.edit->setText(b.value);
      // Cleared so that the message of the previous row cannot satisfy this one.
      message.clear();
      d.okButton()->click();
      // rfind from position 0 tests for a prefix, so only the start of the message is fixed.
      EXPECT_EQ(message.rfind(b.message, 0), 0u) << message;
      EXPECT_EQ(Config("ServerPort"), "<none>");
      EXPECT_EQ(Config("AllowedClients"), "<none>");
      EXPECT_EQ(d.result(), QDialog::Rejected);
      b.edit->setText(kept);
    }
    // The highest value accepted; 86401 was refused above.
    d.uploadTimeLimit()->setText("86400");
    // Settings that cannot be written: said, and the dialog stays open.
    const std::string folder = fs::path(ini_).parent_path().string();
    // A plain file takes the folder's place, so opening the ini path fails with "Not a directory".
    // Unlike removed permissions, this also fails for root.
    fs::rename(folder, folder + ".away");
    test::WriteFile(folder, "in the way");
    message.clear();
    d.okButton()->click();
    EXPECT_EQ(message.rfind("These settings could not be kept: Server Port, Client Port,", 0), 0u)
        << message;
    EXPECT_NE(message.find(" cannot be written: Not a directory"), std::string::npos) << message;
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(d.isVisible());
    // The file must go first, since a folder cannot be renamed onto a file. The same OK then
    // succeeds with the values still in the fields.
    fs::remove(folder);
    fs::rename(folder + ".away", folder);
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  };
  s.window->settingButton()->click();
  // Without this check, a callback that was not called would skip its expectations unnoticed.
  EXPECT_TRUE(ran);
  EXPECT_EQ(Config("ServerPort"), "4200");
  // The client port is stored under this exact key, CientPort.
  EXPECT_EQ(Config("CientPort"), "5200");
  EXPECT_EQ(Config("Drive"), env_.work);
  EXPECT_EQ(Config("MaxProcessCnt"), "4");
  EXPECT_EQ(Config("Sortby"), "0");
  // Was 1 at the start; choosing the first sort order cleared the tick, and OK stored that.
  EXPECT_EQ(Config("UsePairIdx"), "0");
  EXPECT_EQ(Config("AllowedClients"), "10.0.0.7, ::1;192.168.1.20");
  EXPECT_EQ(Config("ListenAddress"), "0.0.0.0");
  EXPECT_EQ(Config("UploadTimeLimit"), "86400");
}

TEST_F(Views, SettingShownModallyAndCancelledWritesNothing) {
  platform::ini::WriteString(ini_, "CONFIG", "Drive", "/tmp/no/such/folder");
  Shown s(host_);
  bool found = false;
  // The click below blocks in the dialog's own event loop, so the work is queued beforehand and
  // runs inside that loop.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = dynamic_cast<SettingsWindow*>(w);
      if (d != nullptr && d->isVisible()) {
        found = true;
        // A changed value, so that the final check would notice if Cancel stored it.
        d->serverPort()->setText("4999");
        d->cancelButton()->click();
        return;
      }
    }
    // If the settings window was not found, whatever modal window is open is closed, so the test
    // fails at the check below instead of hanging.
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  s.window->settingButton()->click();
  EXPECT_TRUE(found);
  EXPECT_EQ(Config("ServerPort"), "<none>");
}

}  // namespace
}  // namespace server::gui
