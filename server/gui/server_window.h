#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <mutex>

#include "server/app/server_dialog.h"

class QAction;
class QLabel;
class QPushButton;

namespace server::gui {

class SettingsWindow;

// The About box, modal.
void ShowAbout(QWidget* parent);

// The main window: shows the model's caption, buttons and status and hands
// every action to it.
class ServerWindow : public QDialog {
 public:
  explicit ServerWindow(CTovanServerDlg& model, QWidget* parent = nullptr);
  ~ServerWindow() override;

  // Posts a status repaint to this window's thread; safe from any thread and
  // after the window is gone.
  std::function<void()> StatusPoster();
  // Repaints from the model.
  void Refresh();

  // Runs the settings window modally; tests may replace it.
  std::function<void(SettingsWindow&)> runSettings;

  QPushButton* startButton() const { return m_start; }
  QPushButton* stopButton() const { return m_stop; }
  QPushButton* settingButton() const { return m_setting; }
  QLabel* statusLabel() const { return m_status; }
  QLabel* statusPicture() const { return m_picture; }
  QAction* aboutAction() const { return m_about; }

 protected:
  // The close box and Escape end here: the model stops everything first.
  void reject() override;

 private:
  CTovanServerDlg& m_model;
  QLabel* m_picture;
  QLabel* m_status;
  QPushButton* m_start;
  QPushButton* m_stop;
  QPushButton* m_setting;
  QAction* m_about;
  bool m_closed = false;
  struct PostTarget {
    std::mutex mu;
    ServerWindow* window = nullptr;
  };
  std::shared_ptr<PostTarget> m_post;
};

}  // namespace server::gui
