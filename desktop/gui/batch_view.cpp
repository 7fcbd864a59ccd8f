/*
 * Shows a batch dialog object in a Qt window. The constructor builds the widgets and hooks up the
 * change callback and the message pump, Start begins the run, and Refresh redraws from the
 * dialog's state. Button, Escape and window close are passed to the dialog, and Refresh closes the
 * window once the dialog has ended.
 */
#include "batch_view.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "dialog_units.h"

namespace desktop {

namespace {

QRect Units(const QWidget& w, CVelkReport_GarvelonDlg::DialogUnits u) {
  return FromDialogUnits(w, u.left, u.top, u.width, u.height);
}

}  // namespace

BatchView::BatchView(CVelkReport_GarvelonDlg& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
  // Set before any geometry, because Units measures with this widget's font.
  QFont font = this->font();
  font.setPointSize(9);
  setFont(font);
  setWindowTitle(QString::fromStdString(dialog_.Caption()));
  setFixedSize(Units(*this, CVelkReport_GarvelonDlg::kDialogSize).size());
  list_ = new QTableWidget(this);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->verticalHeader()->hide();
  list_->setGeometry(Units(*this, CVelkReport_GarvelonDlg::kList));
  button_ = new QPushButton("Abort", this);
  button_->setGeometry(Units(*this, CVelkReport_GarvelonDlg::kButton));
  label_ = new QLabel(this);
  label_->setGeometry(Units(*this, CVelkReport_GarvelonDlg::kLabel));
  connect(button_, &QPushButton::clicked, this, [this] { dialog_.OnAbort(); });
  dialog_.SetChanged([this] { Refresh(); });
  // The pump timer fires on the thread that builds the window, so the dispatcher is bound to that
  // one.
  dialog_.Dispatcher().BindToCurrentThread();
  pump_ = new QTimer(this);
  connect(pump_, &QTimer::timeout, this, [this] { dialog_.Dispatcher().Pump(); });
  pump_->start(5);
}

BatchView::~BatchView() {
  // The callback captures this window, and the dialog is only referenced, so it may live on.
  dialog_.SetChanged({});
}

void BatchView::Start() {
  dialog_.OnInitDialog();
  Refresh();
}

void BatchView::Refresh() {
  button_->setText(QString::fromStdString(dialog_.ButtonText()));
  label_->setText(QString::fromStdString(dialog_.LabelText()));
  const auto columns = dialog_.Columns();
  const auto widths = dialog_.ColumnWidths();
  const auto rows = dialog_.Rows();
  // Widths are applied only when the column count changes, so columns the user has resized keep
  // their width.
  if (list_->columnCount() != static_cast<int>(columns.size())) {
    list_->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const auto& c : columns) headers << QString::fromStdString(c);
    list_->setHorizontalHeaderLabels(headers);
    for (size_t c = 0; c < widths.size() && c < columns.size(); ++c) {
      list_->setColumnWidth(static_cast<int>(c), widths[c]);
    }
  }
  list_->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) {
      const QString text = QString::fromStdString(rows[r][c]);
      QTableWidgetItem* item = list_->item(static_cast<int>(r), static_cast<int>(c));
      // Rows just added by setRowCount hold no items yet; existing items are reused and touched
      // only when their text differs.
      if (item == nullptr) {
        list_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(text));
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
  if (dialog_.Ended()) {
    pump_->stop();
    reject();
  }
}

void BatchView::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject the window on Escape by itself; returning here leaves that decision to
  // the dialog.
  if (event->key() == Qt::Key_Escape) {
    dialog_.OnEscape();
    return;
  }
  QDialog::keyPressEvent(event);
}

void BatchView::closeEvent(QCloseEvent* event) {
  if (!dialog_.Ended()) dialog_.OnAbort();
  event->accept();
}

}  // namespace desktop
