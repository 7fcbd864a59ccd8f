/*
 * Edits a settings model through Qt widgets. The constructor builds the form and Fill copies the
 * model into it; OK runs accept, which collects the widgets back and lets the model check and
 * store the values. Cancel goes straight to QDialog::reject without collecting. The model changes
 * before OK only when the user picks a sort order, because that choice also governs the check box
 * beside it.
 */
#include "server/gui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace server::gui {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The first item added to an empty box becomes current, so an editable box is reset to -1 before
// its text is set. The text may therefore be one that is not in the list; a fixed list uses the
// index instead.
void FillCombo(QComboBox* box, const CDVKSETTINGdlg::Combo& c) {
  box->clear();
  for (const auto& item : c.items) box->addItem(Q(item));
  if (box->isEditable()) {
    box->setCurrentIndex(-1);
    box->setEditText(Q(c.text));
  } else {
    box->setCurrentIndex(c.selection);
  }
}

}  // namespace

SettingsWindow::SettingsWindow(CDVKSETTINGdlg& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(QStringLiteral("Tovan Server"));
  showMessage = [this](const std::string& text) {
    QMessageBox::information(this, windowTitle(), Q(text));
  };
  m_serverIp = new QLineEdit(this);
  m_serverIp->setReadOnly(true);
  m_serverPort = new QLineEdit(this);
  m_clientPort = new QLineEdit(this);
  m_drive = new QComboBox(this);
  m_drive->setEditable(true);
  m_processCount = new QComboBox(this);
  m_processCount->setEditable(true);
  m_sortBy = new QComboBox(this);
  m_usePairIdx = new QCheckBox(QStringLiteral("Add ID for TC"), this);
  m_allowedClients = new QLineEdit(this);
  m_listenAddress = new QLineEdit(this);
  m_uploadTimeLimit = new QLineEdit(this);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Server IP :"), m_serverIp);
  form->addRow(QStringLiteral("Server Port :"), m_serverPort);
  form->addRow(QStringLiteral("Client Port :"), m_clientPort);
  form->addRow(QStringLiteral("Export Drive :"), m_drive);
  form->addRow(QStringLiteral("Processor Count :"), m_processCount);
  auto* sortRow = new QHBoxLayout;
  sortRow->addWidget(m_sortBy);
  sortRow->addWidget(m_usePairIdx);
  form->addRow(QStringLiteral("Sort by :"), sortRow);
  form->addRow(QStringLiteral("Allowed Clients :"), m_allowedClients);
  form->addRow(QStringLiteral("Listen Address :"), m_listenAddress);
  form->addRow(QStringLiteral("Upload Time Limit (s) :"), m_uploadTimeLimit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addLayout(buttons);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The activated signal comes from a user's choice, not from setCurrentIndex, so Fill does not
  // run this handler.
  connect(m_sortBy, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    m_model.m_comboSortBy.selection = index;
    // The tick is handed over first, as the model may change it or leave it; it is copied back
    // afterwards. Without this step an unsaved tick would be replaced by the model's older value.
    m_model.m_checkUsePairIdx.checked = m_usePairIdx->isChecked();
    m_model.OnSortBySelChange();
    m_usePairIdx->setChecked(m_model.m_checkUsePairIdx.checked);
    m_usePairIdx->setEnabled(m_model.m_checkUsePairIdx.enabled);
  });
  Fill();
}

// Runs once, at the end of the constructor. It is not repeated after a refused OK, so what the
// user typed stays in the fields.
void SettingsWindow::Fill() {
  m_serverIp->setText(Q(m_model.m_editServerIp.text));
  m_serverPort->setText(Q(m_model.m_editServerPort.text));
  m_clientPort->setText(Q(m_model.m_editClientPort.text));
  FillCombo(m_drive, m_model.m_comboDrive);
  FillCombo(m_processCount, m_model.m_comboProcessCount);
  FillCombo(m_sortBy, m_model.m_comboSortBy);
  m_usePairIdx->setChecked(m_model.m_checkUsePairIdx.checked);
  m_usePairIdx->setEnabled(m_model.m_checkUsePairIdx.enabled);
  m_allowedClients->setText(Q(m_model.m_editAllowedClients.text));
  m_listenAddress->setText(Q(m_model.m_editListenAddress.text));
  m_uploadTimeLimit->setText(Q(m_model.m_editUploadTimeLimit.text));
}

// The reverse of Fill, without the read-only server address. Editable boxes give their text, the
// sort list its index.
void SettingsWindow::Collect() {
  m_model.m_editServerPort.text = m_serverPort->text().toStdString();
  m_model.m_editClientPort.text = m_clientPort->text().toStdString();
  m_model.m_comboDrive.text = m_drive->currentText().toStdString();
  m_model.m_comboProcessCount.text = m_processCount->currentText().toStdString();
  m_model.m_comboSortBy.selection = m_sortBy->currentIndex();
  m_model.m_checkUsePairIdx.checked = m_usePairIdx->isChecked();
  m_model.m_editAllowedClients.text = m_allowedClients->text().toStdString();
  m_model.m_editListenAddress.text = m_listenAddress->text().toStdString();
  m_model.m_editUploadTimeLimit.text = m_uploadTimeLimit->text().toStdString();
}

void SettingsWindow::accept() {
  Collect();
  // On refusal the model's message is shown and QDialog::accept is skipped, which keeps the dialog
  // open for another try.
  if (!m_model.OnOK()) {
    // Calling an empty std::function would throw, so a cleared handler just means no message.
    if (showMessage) showMessage(m_model.m_strMessage);
    return;
  }
  QDialog::accept();
}

}  // namespace server::gui
