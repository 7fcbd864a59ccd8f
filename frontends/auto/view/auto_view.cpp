/*
 * Mirrors the batch dialog's model in Qt widgets and passes keys, closing, resizing, timer ticks
 * and queued messages back to it. Data flows one way: the model reports a change through the
 * callback set in the constructor, and Refresh copies its whole state into the widgets. Refresh
 * also notices that the dialog has ended, then stops the model's timers and quits the event loop.
 * RunView wraps this in an application and needs a usable screen before it builds the view.
 */
#include "view/auto_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/toolkit_plugins.h"

namespace autorun {

using platform::Clock;

AutoView::AutoView(CVelkReport_GarvelonDlg& dialog, const std::atomic<bool>* stop)
    : dialog_(dialog), stop_(stop) {
  setMinimumSize(CVelkReport_GarvelonDlg::kMinTrackWidth, CVelkReport_GarvelonDlg::kMinTrackHeight);
  // 618 * 1.5 = 927 and 164 * 1.625 = 266.5, rounded up to 267.
  resize(927, 267);  // 618 x 164 dialog units
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowMinMaxButtonsHint);
  list_ = new QTableWidget(this);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->verticalHeader()->hide();
  button_ = new QPushButton(this);
  label_ = new QLabel(this);
  connect(button_, &QPushButton::clicked, this, [this] { dialog_.OnAbort(); });
  // The callback holds this view's pointer, so the destructor must clear it; the dialog therefore
  // has to outlive the view.
  dialog_.SetChanged([this] { Refresh(); });
  // The dialog's messages are handled here, on the view's thread.
  dialog_.Dispatcher().BindToCurrentThread();
  pump_ = new QTimer(this);
  connect(pump_, &QTimer::timeout, this, [this] {
    // The stop flag is polled here, so whoever sets it never calls the dialog directly. The Ended
    // check keeps a flag that stays set from closing the dialog again on every tick.
    if (stop_ != nullptr && stop_->load() && !dialog_.Ended()) dialog_.OnClose();
    dialog_.Dispatcher().Pump();
  });
  pump_->start(5);
}

AutoView::~AutoView() {
  dialog_.SetChanged({});
}

void AutoView::Start() {
  // Must run once, and before the timers are read from the model; a second Start would add a
  // second set of timers.
  dialog_.OnInitDialog();
  for (auto [id, period] : dialog_.Timers()) {
    auto* t = new QTimer(this);
    // The cast drops fractions, so a scaled period of 0.5 ms becomes 0, and a zero QTimer fires
    // whenever the loop is idle. The lower bound of 1 ms prevents that.
    const int real = static_cast<int>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   Clock::Real(std::chrono::milliseconds(period)))
                                   .count()));
    connect(t, &QTimer::timeout, this, [this, id = id] { dialog_.OnTimer(id); });
    t->start(real);
    timers_.push_back(t);
  }
  // Qt holds back the resize event of a hidden widget until it is shown, so the model gets its
  // first size here.
  dialog_.OnSize(width(), height());
  Refresh();
}

void AutoView::Refresh() {
  setWindowTitle(QString::fromStdString(dialog_.Caption()));
  button_->setText(QString::fromStdString(dialog_.ButtonText()));
  label_->setText(QString::fromStdString(dialog_.LabelText()));
  const auto columns = dialog_.Columns();
  const auto rows = dialog_.Rows();
  list_->setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const auto& c : columns) headers << QString::fromStdString(c);
  list_->setHorizontalHeaderLabels(headers);
  if (columns.size() == 2) {
    // Integer arithmetic gives 1840 / 3 = 613 pixels.
    list_->setColumnWidth(0, 920 * 2 / 3);
    list_->setColumnWidth(1, 130);
  }
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < static_cast<int>(rows[static_cast<size_t>(r)].size()) &&
                    c < static_cast<int>(columns.size());
         ++c) {
      const QString text =
          QString::fromStdString(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
      // Existing items are reused and unchanged text is left alone, which spares needless
      // repaints. The table owns the items it is given.
      QTableWidgetItem* item = list_->item(r, c);
      if (item == nullptr) {
        list_->setItem(r, c, new QTableWidgetItem(text));
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
  Place();
  // Reached on any refresh after the end, so these steps must bear repeating. The pump timer is
  // not in timers_ and keeps running.
  if (dialog_.Ended()) {
    for (QTimer* t : timers_) t->stop();
    hide();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->quit();
  }
}

void AutoView::Place() {
  const Rect l = dialog_.ListRect();
  const Rect b = dialog_.ButtonRect();
  const Rect t = dialog_.LabelRect();
  list_->setGeometry(l.left, l.top, l.width, l.height);
  button_->setGeometry(b.left, b.top, b.width, b.height);
  label_->setGeometry(t.left, t.top, t.width, t.height);
}

void AutoView::keyPressEvent(QKeyEvent* event) {
  // Kept from QDialog, whose own Escape handling would hide the window without telling the model.
  if (event->key() == Qt::Key_Escape) {
    dialog_.OnEscape();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AutoView::closeEvent(QCloseEvent* event) {
  if (!dialog_.Ended()) dialog_.OnClose();
  event->accept();
}

void AutoView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // No widget moves here; the next Refresh reads the model's rectangles and places them.
  dialog_.OnSize(width(), height());
}

bool RunView(CVelkReport_GarvelonDlg& dialog, int argc, char** argv, const std::atomic<bool>* stop,
             std::string* why) {
  platform::ToolkitSignals toolkitSignals;
  QApplication app(argc, argv);
  // A platform that loaded without a screen would abort the program at the
  // first window: the batch runs without one, as without a display, and
  // stops on the program's own signal handlers.
  if (const std::string problem = platform::ScreenProblem(); !problem.empty()) {
    *why = problem;
    toolkitSignals.RestoreHandlers();
    toolkitSignals.Release();
    return false;
  }
  toolkitSignals.Release();
  AutoView view(dialog, stop);
  view.Start();
  // The dialog may end during Start, when quit() has no running loop to stop; entering exec() then
  // would wait for a quit that had already been spent.
  if (!dialog.Ended()) {
    view.show();
    QApplication::exec();
  }
  return true;
}

}  // namespace autorun
