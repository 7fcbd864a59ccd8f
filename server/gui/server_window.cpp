/*
 * Puts a model's caption, buttons and status into a Qt dialog and hands each click back to the
 * model. Refresh copies the model into the widgets, and each button handler ends with it, so the
 * window follows the model at once. Status changes may come from other threads: the closure from
 * StatusPoster queues the repaint to the window's own thread. That closure and the destructor
 * share a small locked record, which lets the closure outlive the window.
 */
#include "server/gui/server_window.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/gui/settings_window.h"

namespace server::gui {
namespace {

// A value other than the two named ones gives red, so an unknown state looks like a server that is
// not running.
QPixmap StatusPixmap(int bitmap) {
  QPixmap p(20, 20);
  switch (bitmap) {
    case CTovanServerDlg::kBitmapStarted:
      p.fill(Qt::green);
      break;
    case CTovanServerDlg::kBitmapRunning:
      p.fill(Qt::yellow);
      break;
    default:
      p.fill(Qt::red);
      break;
  }
  return p;
}

}  // namespace

void ShowAbout(QWidget* parent) {
  QDialog about(parent);
  about.setWindowTitle(QStringLiteral("Tovan Server 정보"));
  auto* text = new QLabel(QStringLiteral("Tovan Server, 버전 1.0"), &about);
  auto* ok = new QPushButton(QStringLiteral("확인"), &about);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
  auto* layout = new QVBoxLayout(&about);
  layout->addWidget(text);
  layout->addWidget(ok, 0, Qt::AlignRight);
  about.exec();
}

ServerWindow::ServerWindow(CTovanServerDlg& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_post(std::make_shared<PostTarget>()) {
  m_post->window = this;
  runSettings = [](SettingsWindow& w) { w.exec(); };
  auto* group = new QGroupBox(QStringLiteral("Server Status"), this);
  m_picture = new QLabel(group);
  m_picture->setFixedSize(40, 40);
  m_picture->setAlignment(Qt::AlignCenter);
  m_status = new QLabel(QStringLiteral("Stopped."), group);
  m_start = new QPushButton(QStringLiteral("Start"), group);
  m_stop = new QPushButton(QStringLiteral("Stop"), group);
  m_setting = new QPushButton(QStringLiteral("Setting"), group);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_start);
  buttons->addWidget(m_stop);
  buttons->addWidget(m_setting);
  auto* row = new QHBoxLayout(group);
  row->addWidget(m_picture);
  row->addWidget(m_status, 1);
  row->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
  // The window's own menu (right button) carries the About entry.
  m_about = new QAction(QStringLiteral("TovanServer 정보(&A)..."), this);
  addAction(m_about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(m_about, &QAction::triggered, this, [this] { ShowAbout(this); });

  connect(m_start, &QPushButton::clicked, this, [this] {
    m_model.OnBnClickedStart();
    Refresh();
  });
  connect(m_stop, &QPushButton::clicked, this, [this] {
    m_model.OnBnClickedStop();
    Refresh();
  });
  connect(m_setting, &QPushButton::clicked, this, [this] {
    // The model supplies its settings object only through this callback, so the settings window
    // that refers to it is built and destroyed inside.
    m_model.OnBnClickedSetting([this](CDVKSETTINGdlg& d) {
      SettingsWindow w(d, this);
      runSettings(w);
    });
    Refresh();
  });
  Refresh();
}

ServerWindow::~ServerWindow() {
  // Once the lock is taken, a poster has either finished queueing or will find null. Calls already
  // queued are dropped by Qt when the window is destroyed.
  std::lock_guard<std::mutex> lock(m_post->mu);
  m_post->window = nullptr;
}

std::function<void()> ServerWindow::StatusPoster() {
  std::weak_ptr<PostTarget> target = m_post;
  return [target] {
    auto t = target.lock();
    if (!t) return;
    // Held across the queueing, so the window cannot be destroyed between the null check and
    // invokeMethod.
    std::lock_guard<std::mutex> lock(t->mu);
    if (t->window == nullptr) return;
    ServerWindow* w = t->window;
    // Queued even when called on the window's own thread, so the lock is released before the model
    // is touched.
    QMetaObject::invokeMethod(
        w,
        [w] {
          w->m_model.OnServerStatus();
          w->Refresh();
        },
        Qt::QueuedConnection);
  };
}

void ServerWindow::Refresh() {
  setWindowTitle(QString::fromStdString(m_model.Caption()));
  m_start->setEnabled(m_model.m_btnStart.enabled.load());
  m_stop->setEnabled(m_model.m_btnStop.enabled.load());
  m_setting->setEnabled(m_model.m_btnSetting.enabled.load());
  m_status->setText(QString::fromStdString(m_model.StatusText()));
  m_picture->setPixmap(StatusPixmap(m_model.StatusBitmap()));
}

void ServerWindow::reject() {
  // The close box and Escape both stop everything before the window goes.
  if (!m_closed) {
    // Set before the call, so a further reject does not run OnClose again.
    m_closed = true;
    m_model.OnClose();
  }
  // Hides the window and emits finished, on which the main program leaves its event loop.
  QDialog::reject();
}

}  // namespace server::gui
