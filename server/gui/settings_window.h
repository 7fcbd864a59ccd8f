/*
 * Declares the dialog that edits a settings model held by reference. Values pass from model to
 * widgets on construction and back when OK is pressed, and the message handler can be swapped to
 * avoid a blocking box.
 */
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "server/app/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace server::gui {

// The settings dialog's window: shows the model's controls and hands every
// action to it.
class SettingsWindow : public QDialog {
 public:
  // The model must outlive the window.
  explicit SettingsWindow(CDVKSETTINGdlg& model, QWidget* parent = nullptr);

  // Shows a message box text; tests replace it.
  std::function<void(const std::string&)> showMessage;

  // These widgets belong to the dialog through Qt's parent link; callers must not delete them or
  // keep them after it.
  QLineEdit* serverIp() const { return m_serverIp; }
  QLineEdit* serverPort() const { return m_serverPort; }
  QLineEdit* clientPort() const { return m_clientPort; }
  QComboBox* drive() const { return m_drive; }
  QComboBox* processCount() const { return m_processCount; }
  QComboBox* sortBy() const { return m_sortBy; }
  QCheckBox* usePairIdx() const { return m_usePairIdx; }
  QLineEdit* allowedClients() const { return m_allowedClients; }
  QLineEdit* listenAddress() const { return m_listenAddress; }
  QLineEdit* uploadTimeLimit() const { return m_uploadTimeLimit; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }

  // May return with the dialog still open, when the model refuses the values.
  void accept() override;

 private:
  void Fill();
  // Overwrites the model's control values even if OnOK then refuses them.
  void Collect();

  CDVKSETTINGdlg& m_model;
  QLineEdit* m_serverIp;
  QLineEdit* m_serverPort;
  QLineEdit* m_clientPort;
  QComboBox* m_drive;
  QComboBox* m_processCount;
  QComboBox* m_sortBy;
  QCheckBox* m_usePairIdx;
  QLineEdit* m_allowedClients;
  QLineEdit* m_listenAddress;
  QLineEdit* m_uploadTimeLimit;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

}  // namespace server::gui
