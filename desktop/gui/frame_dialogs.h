#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolbars.h"

class QComboBox;
class QListWidget;
class QMdiArea;
class QPushButton;

namespace desktop {

// The picture of a command's button.
QIcon CommandIcon(int id);
// The user toolbar images: "UserImages.bmp" cut into 16-pixel-wide images;
// none when the file is missing or not a picture.
std::vector<QPixmap> LoadUserImages(const std::string& path);

// The toolbar customisation dialog ("Customize"): the toolbars with their
// check boxes (shown or hidden), New, Rename and Delete for the user's own
// toolbars, and the commands of the chosen toolbar with check boxes (on it
// or not), each with a user image when the user images are loaded.
class CustomizeView : public QDialog {
 public:
  // Asks a toolbar name; nullopt when cancelled.
  using NameAsker = std::function<std::optional<std::string>(QWidget*, const std::string& title,
                                                             const std::string& proposed)>;

  CustomizeView(ToolbarSet& toolbars, std::vector<QPixmap> userImages, NameAsker asker,
                QWidget* parent = nullptr);

  void SelectToolbar(int id);
  int SelectedToolbar() const;
  QListWidget* ToolbarList() const { return toolbarList_; }
  QListWidget* CommandList() const { return commandList_; }
  QComboBox* ImageBox() const { return imageBox_; }
  QPushButton* NewButton() const { return newButton_; }
  QPushButton* RenameButton() const { return renameButton_; }
  QPushButton* DeleteButton() const { return deleteButton_; }

  static std::optional<std::string> AskName(QWidget* parent, const std::string& title,
                                            const std::string& proposed);

 private:
  void FillToolbars(int select);
  void FillCommands();
  void FillImage();

  ToolbarSet& toolbars_;
  std::vector<QPixmap> userImages_;
  NameAsker asker_;
  QListWidget* toolbarList_;
  QListWidget* commandList_;
  QComboBox* imageBox_;
  QPushButton* newButton_;
  QPushButton* renameButton_;
  QPushButton* deleteButton_;
  bool filling_ = false;
};

// The windows dialog ("Windows"): the open document windows, with Activate,
// Save and Close Window(s).
class WindowsView : public QDialog {
 public:
  explicit WindowsView(QMdiArea* area, QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }
  QPushButton* ActivateButton() const { return activate_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  void Fill();
  void UpdateButtons();

  QMdiArea* area_;
  QListWidget* list_;
  QPushButton* activate_;
  QPushButton* save_;
  QPushButton* close_;
};

}  // namespace desktop
