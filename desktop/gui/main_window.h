#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_dialogs.h"
#include "studio_app.h"
#include "workbook.h"

class QAction;
class QLabel;
class QPrinter;
class QPrintDialog;
class QPrintPreviewDialog;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidget;

namespace ads {
class CDockWidget;
}

namespace desktop {

class DockFrame;
class ReportTypeView;

// The About box: icon, "Tovan Studio, v..." and OK.
class AboutView : public QDialog {
 public:
  explicit AboutView(QWidget* parent = nullptr);
  QLabel* VersionLabel() const { return version_; }

 private:
  QLabel* version_;
};

// A document window: the workbook it handed to the spreadsheet program, or
// nothing, with the "Edit" context menu.
class WorkbookWindow : public QWidget {
 public:
  WorkbookWindow(std::unique_ptr<CEmbed_ExcelDoc> document, CEmbed_ExcelView::Opener opener,
                 QWidget* parent = nullptr);
  ~WorkbookWindow() override;
  CEmbed_ExcelDoc& Document() { return *document_; }
  CEmbed_ExcelView& View() { return *view_; }
  QListWidget* List() const { return list_; }
  // Builds the context menu (the caller owns it).
  QMenu* MakeContextMenu();
  // The view's printing: the window's rows at the page's width, on as many
  // pages as they take; false when the printer could not be written.
  bool Print(QPrinter& printer);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::unique_ptr<CEmbed_ExcelDoc> document_;
  std::unique_ptr<CEmbed_ExcelView> view_;
  QListWidget* list_;
};

// The look's Qt form: a style and a palette of our own.
void ApplyLook(int id);

// The studio's main window over the application model: MDI area, menus from
// the frame with the Recent File list, the toolbars with their
// customisation, status bar with four panes, the "Report Type" and "Report
// Option" panes in the docking area, printing of the document windows and
// the windows dialog. Its choosers, message box and modal dialogs are seams
// that tests replace.
class MainWindow : public QMainWindow {
 public:
  using FileChooser =
      std::function<std::optional<std::vector<std::string>>(QWidget*, const FileNewRequest&)>;
  using FolderChooser = std::function<std::optional<std::vector<std::string>>(QWidget*)>;
  using MessageBox = std::function<void(QWidget*, const std::string&)>;
  // Runs a modal dialog of the frame (customise, windows, print set-up,
  // print, print preview) and returns its result.
  using ModalRunner = std::function<int(QDialog&)>;

  explicit MainWindow(std::string programFolder, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Builds the application (and its frame); false when it cannot start.
  bool Start();

  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
  void SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
  void SetMessageBox(MessageBox box) { messageBox_ = std::move(box); }
  void SetWorkbookOpener(CEmbed_ExcelView::Opener opener) { opener_ = std::move(opener); }
  void SetModalRunner(ModalRunner runner) { runModal_ = std::move(runner); }
  void SetNameAsker(CustomizeView::NameAsker asker) { nameAsker_ = std::move(asker); }

  // A command of a menu, the toolbar or an accelerator.
  void Dispatch(int id);
  // Opens a document window for a workbook (empty: a new document).
  WorkbookWindow* OpenDocument(const std::string& path);

  CVelkReportApp& App() { return *app_; }
  QAction* Action(int id) const;
  // The File menu as it stands (with the Recent File list).
  QMenu* FileMenu() const { return fileMenu_; }
  // The menu bar and the toolbar that carries it.
  QMenuBar* MenuBar() const { return menuBar_; }
  QToolBar* MenuCarrier() const { return menuCarrier_; }
  ads::CDockWidget* ReportTypeDock() const { return reportTypeDock_; }
  ads::CDockWidget* ReportOptionDock() const { return reportOptionDock_; }
  DockFrame* Docking() const { return dock_; }
  // The toolbar of an identifier (the program's own or a user toolbar).
  QToolBar* ToolbarOf(int id) const;
  const std::vector<QPixmap>& UserImages() const { return userImages_; }
  QPrinter& Printer() { return *printer_; }
  ReportTypeView* ReportTypeTree() const { return tree_; }
  QMdiArea* Mdi() const { return mdi_; }
  std::vector<QLabel*> StatusPanes() const { return statusPanes_; }

  // File dialogs and message box of the program (the defaults).
  static std::optional<std::vector<std::string>> ChooseLogFiles(QWidget* parent,
                                                                const FileNewRequest& request);
  static std::optional<std::vector<std::string>> ChooseModelFolders(QWidget* parent);
  // The framework's "a|b|c|d||" filter in Qt's form.
  static QString QtFilter(const std::string& filter);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // Lays the menu bar on its toolbar as the toolbar lies: a bar across, a
  // column of buttons along a side.
  void LayMenuCarrier();
  // The places of the toolbars and the panes, kept in the profile.
  void RestoreLayout();
  // False, with the reason, when the profile could not be written.
  bool SaveLayout(std::string* why);
  void FollowFrame();
  void FollowPane(ads::CDockWidget* pane, bool visible);
  void PaneToggled(int id, ads::CDockWidget* pane, bool open);
  // Makes the toolbars what the toolbar set says.
  void BuildToolbars();
  // Enables the print buttons of the toolbars while a document is open.
  void FollowPrintButtons();
  // Alt-drag of a toolbar button ends over `target` (null: off every
  // toolbar).
  void DropToolbarButton(QWidget* target, const QPoint& globalPos);
  WorkbookWindow* ActiveWorkbook() const;
  // Every way to print comes here: the menu, the toolbars and the
  // shortcut through Dispatch, and the print preview's own Print button.
  void Print(int id);
  // The Print dialog over `parent`, then the print; false when it was not
  // accepted or the print failed (said).
  bool PrintWithDialog(WorkbookWindow& book, QWidget* parent);
  // Refuses in the Print dialog a file name that is no file to print into.
  void GuardPrintDialog(QPrintDialog& dialog);
  // Makes the preview's Print button print as Print... does.
  void GuardPreviewPrint(QPrintPreviewDialog& dialog, WorkbookWindow& book);
  // Prints a document window on the printer; false when it failed, which
  // is said over `parent`.
  bool PrintOn(WorkbookWindow& book, QWidget* parent);
  int RunModal(QDialog& dialog);
  // Shows again a pane whose floating window is minimised; false when it
  // is not.
  bool RaiseMinimisedPane(ads::CDockWidget* pane);
  // Opens the menu whose Alt key is Alt+`key` (pressed in a floating
  // pane's window); false when no menu has it.
  bool OpenMenuOfKey(int key);

  std::string programFolder_;
  std::unique_ptr<CVelkReportApp> app_;
  FileChooser fileChooser_;
  FolderChooser folderChooser_;
  MessageBox messageBox_;
  CEmbed_ExcelView::Opener opener_;
  ModalRunner runModal_;
  CustomizeView::NameAsker nameAsker_;
  QMdiArea* mdi_ = nullptr;
  static constexpr int kLayoutVersion = 1;
  QMenu* fileMenu_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QToolBar* menuCarrier_ = nullptr;
  QAction* menuBarAction_ = nullptr;
  DockFrame* dock_ = nullptr;
  std::map<int, QToolBar*> toolbars_;
  ads::CDockWidget* reportTypeDock_ = nullptr;
  ads::CDockWidget* reportOptionDock_ = nullptr;
  ReportTypeView* tree_ = nullptr;
  QTreeWidget* optionGrid_ = nullptr;
  std::vector<QLabel*> statusPanes_;
  std::map<int, QAction*> actions_;
  bool documentMenus_ = false;
  std::vector<std::string> menuRecent_;
  std::vector<std::string> menuToolbars_;
  bool menusQueued_ = false;
  int appliedLook_ = -1;
  // Brings every window onto a screen when the screens change.
  void WatchScreens();
  void BringWindowsOnScreen();
  QTimer fitTimer_;
  // Says in one message the settings that could not be used or kept.
  void SayProblems();
  std::vector<std::string> problems_;
  // The window is closing: its floating windows are hidden.
  bool closing_ = false;
  std::vector<QPixmap> userImages_;
  std::unique_ptr<QPrinter> printer_;
  // An Alt-drag under way: the toolbar and index of the button.
  int dragBar_ = 0;
  int dragIndex_ = -1;
};

}  // namespace desktop
