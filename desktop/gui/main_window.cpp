#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "batch_view.h"
#include "dialog_units.h"
#include "options_view.h"
#include "report_type_view.h"

namespace desktop {

namespace {

QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 90, 170));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(1, 1, 30, 30, 5, 5);
  p.setPen(QPen(Qt::white, 4));
  p.drawLine(8, 9, 24, 9);
  p.drawLine(16, 9, 16, 26);
  return QIcon(pixmap);
}

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

struct LookForm {
  int id;
  const char* style;
  QColor window;
  QColor highlight;
  bool dark;
};

LookForm FormOf(int id) {
  static const LookForm forms[] = {
      {205, "Windows", QColor(212, 208, 200), QColor(10, 36, 106), false},
      {206, "Fusion", QColor(246, 244, 242), QColor(182, 189, 210), false},
      {207, "Fusion", QColor(236, 233, 216), QColor(49, 106, 197), false},
      {208, "Fusion", QColor(195, 218, 249), QColor(255, 198, 107), false},
      {209, "Fusion", QColor(236, 233, 216), QColor(193, 210, 238), false},
      {210, "Fusion", QColor(233, 236, 250), QColor(152, 181, 226), false},
      {215, "Fusion", QColor(196, 215, 239), QColor(255, 213, 140), false},
      {216, "Fusion", QColor(83, 83, 83), QColor(255, 200, 110), true},
      {217, "Fusion", QColor(223, 227, 234), QColor(255, 213, 140), false},
      {218, "Fusion", QColor(207, 229, 234), QColor(255, 213, 140), false},
      {219, "Fusion", QColor(240, 240, 240), QColor(51, 153, 255), false},
  };
  for (const LookForm& f : forms) {
    if (f.id == id) return f;
  }
  // Office 2007 in its default colours.
  return {0, "Fusion", QColor(196, 215, 239), QColor(255, 213, 140), false};
}

}  // namespace

void ApplyLook(int id) {
  const LookForm form = FormOf(id);
  if (QStyle* style = QStyleFactory::create(form.style)) QApplication::setStyle(style);
  QPalette palette(form.window);
  palette.setColor(QPalette::Highlight, form.highlight);
  palette.setColor(QPalette::HighlightedText, form.dark ? Qt::black : Qt::white);
  if (form.dark) {
    palette.setColor(QPalette::Base, QColor(60, 60, 60));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
  } else {
    palette.setColor(QPalette::Base, Qt::white);
  }
  QApplication::setPalette(palette);
}

AboutView::AboutView(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Tovan Studio");
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  version_ = new QLabel(Text(AboutVersionText(ProductVersion())), this);
  auto* second = new QLabel("Copyright (C) 2026", this);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* texts = new QVBoxLayout;
  texts->addWidget(version_);
  texts->addWidget(second);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  row->addWidget(ok, 0, Qt::AlignTop);
  setLayout(row);
  setMinimumSize(FromDialogUnits(*this, 0, 0, 170, 62).size());
}

WorkbookWindow::WorkbookWindow(std::unique_ptr<CEmbed_ExcelDoc> document,
                               CEmbed_ExcelView::Opener opener, QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
  setAttribute(Qt::WA_DeleteOnClose);
  view_ = std::make_unique<CEmbed_ExcelView>(*document_, std::move(opener));
  list_ = new QListWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  setWindowTitle(Text(document_->Title()));
  view_->OnInitialUpdate();
  for (const std::string& row : view_->Rows()) list_->addItem(Text(row));
}

WorkbookWindow::~WorkbookWindow() = default;

QMenu* WorkbookWindow::MakeContextMenu() {
  auto* menu = new QMenu(this);
  for (const MenuEntry& entry : CEmbed_ExcelView::ContextMenu()[0].children) {
    QAction* action = menu->addAction(Text(entry.text));
    if (entry.id == cmd::kEditCopy) {
      connect(action, &QAction::triggered, this, [this] {
        if (QListWidgetItem* item = list_->currentItem()) {
          QApplication::clipboard()->setText(item->text());
        }
      });
    }
  }
  return menu;
}

void WorkbookWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeContextMenu();
  menu->exec(event->globalPos());
  menu->deleteLater();
}

QString MainWindow::QtFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  QStringList entries;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    QString patterns = Text(parts[i + 1]);
    patterns.replace(';', ' ');
    entries << Text(parts[i]) + " (" + patterns + ")";
  }
  return entries.join(";;");
}

std::optional<std::vector<std::string>> MainWindow::ChooseLogFiles(QWidget* parent,
                                                                   const FileNewRequest& request) {
  QFileDialog dialog(parent, "Open", Text(request.initialFolder), QtFilter(request.filter));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& f : dialog.selectedFiles()) paths.push_back(f.toStdString());
  return paths;
}

std::optional<std::vector<std::string>> MainWindow::ChooseModelFolders(QWidget* parent) {
  QFileDialog dialog(parent, "Open");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Several folders: the dialog's own views take an extended selection.
  for (QListView* view : dialog.findChildren<QListView*>()) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& f : dialog.selectedFiles()) paths.push_back(f.toStdString());
  return paths;
}

MainWindow::MainWindow(std::string programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(std::move(programFolder)) {
  fileChooser_ = &MainWindow::ChooseLogFiles;
  folderChooser_ = &MainWindow::ChooseModelFolders;
  messageBox_ = [](QWidget* parent, const std::string& text) {
    QMessageBox::information(parent, "Tovan Studio", Text(text));
  };
}

MainWindow::~MainWindow() {
  if (app_) app_->Frame().SetChanged({});
}

bool MainWindow::Start() {
  CVelkReportApp::Host host;
  host.messageBox = [this](const std::string& text) { messageBox_(this, text); };
  host.chooseLogFiles = [this](const FileNewRequest& request) {
    return fileChooser_(this, request);
  };
  host.chooseModelFolders = [this] { return folderChooser_(this); };
  host.showBatchDialog = [this](CVelkReport_GarvelonDlg& dialog) {
    BatchView view(dialog, this);
    view.setWindowIcon(ProgramIcon());
    view.Start();
    if (!dialog.Ended()) view.exec();
  };
  app_ = std::make_unique<CVelkReportApp>(programFolder_, host);
  if (!app_->InitInstance()) return false;
  CMainFrame& frame = app_->Frame();
  frame.SetOptionsRunner([this](GeneralOptionDlg& dialog) {
    OptionsView view(dialog, this);
    return view.exec() == QDialog::Accepted;
  });

  setWindowTitle(Text(frame.Title()));
  setWindowIcon(ProgramIcon());
  mdi_ = new QMdiArea(this);
  mdi_->setViewMode(QMdiArea::SubWindowView);
  setCentralWidget(mdi_);

  toolbar_ = addToolBar("Tool Bar");
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(true);
  const struct {
    int id;
    QStyle::StandardPixmap icon;
    const char* tip;
  } buttons[] = {{cmd::kFileNew, QStyle::SP_FileIcon, "New"},
                 {cmd::kFileOpen, QStyle::SP_DirOpenIcon, "Open"},
                 {cmd::kAppAbout, QStyle::SP_MessageBoxInformation, "About"}};
  for (const auto& b : buttons) {
    QAction* a = toolbar_->addAction(style()->standardIcon(b.icon), b.tip);
    const int id = b.id;
    connect(a, &QAction::triggered, this, [this, id] { Dispatch(id); });
  }

  for (const std::string& indicator : frame.StatusIndicators()) {
    auto* pane = new QLabel(indicator.empty() ? QString("Ready") : Text(indicator), this);
    if (indicator.empty()) {
      statusBar()->addWidget(pane, 1);
    } else {
      pane->setFrameShape(QFrame::Panel);
      pane->setFrameShadow(QFrame::Sunken);
      statusBar()->addPermanentWidget(pane);
    }
    statusPanes_.push_back(pane);
  }

  const auto features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
  reportTypeDock_ = new QDockWidget("Report Type", this);
  reportTypeDock_->setObjectName("reportType");
  reportTypeDock_->setFeatures(features);
  tree_ = new ReportTypeView(frame.ReportType(), reportTypeDock_);
  reportTypeDock_->setWidget(tree_);
  addDockWidget(Qt::LeftDockWidgetArea, reportTypeDock_);

  reportOptionDock_ = new QDockWidget("Report Option", this);
  reportOptionDock_->setObjectName("reportOption");
  reportOptionDock_->setFeatures(features);
  optionGrid_ = new QTreeWidget(reportOptionDock_);
  optionGrid_->setColumnCount(2);
  optionGrid_->setHeaderLabels({"Property", "Value"});
  optionGrid_->setHeaderHidden(true);
  reportOptionDock_->setWidget(optionGrid_);
  addDockWidget(Qt::RightDockWidgetArea, reportOptionDock_);
  frame.ReportType().SetAfterClick([this, &frame] {
    frame.ReportOption().ResetGrid();
    optionGrid_->clear();
  });

  for (const Accelerator& acc : Accelerators()) {
    auto* a = new QAction(this);
    a->setShortcut(QKeySequence(acc.keys));
    a->setShortcutContext(Qt::WindowShortcut);
    const int id = acc.id;
    connect(a, &QAction::triggered, this, [this, id] { Dispatch(id); });
    addAction(a);
  }
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    if (documentMenus_ != !mdi_->subWindowList().isEmpty()) BuildMenus();
  });
  BuildMenus();
  frame.SetChanged([this] { FollowFrame(); });
  FollowFrame();
  resize(1000, 640);
  return true;
}

void MainWindow::BuildMenus() {
  documentMenus_ = !mdi_->subWindowList().isEmpty();
  menuBar()->clear();
  actions_.clear();
  std::function<void(QMenu*, const MenuEntry&)> add = [&](QMenu* menu, const MenuEntry& entry) {
    if (!entry.children.empty()) {
      QMenu* sub = menu->addMenu(Text(entry.text));
      for (const MenuEntry& child : entry.children) add(sub, child);
      return;
    }
    if (entry.id == 0) {
      menu->addSeparator();
      return;
    }
    QAction* action = menu->addAction(Text(entry.text));
    const int id = entry.id;
    const bool checkable = (id >= cmd::kLookFirst && id <= cmd::kLookLast) ||
                           id == cmd::kViewToolbar || id == cmd::kViewStatusBar ||
                           id == cmd::kViewReportType || id == cmd::kViewReportOption;
    action->setCheckable(checkable);
    if (id == cmd::kFileMru) action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    actions_[id] = action;
  };
  for (const MenuEntry& top : app_->Frame().Menus(documentMenus_)) {
    QMenu* menu = menuBar()->addMenu(Text(top.text));
    for (const MenuEntry& entry : top.children) add(menu, entry);
    if (top.text == "&Window") {
      // The open document windows, listed each time the menu opens.
      QAction* listStart = menu->addSeparator();
      connect(menu, &QMenu::aboutToShow, this, [this, menu, listStart] {
        const QList<QAction*> all = menu->actions();
        for (int i = all.indexOf(listStart) + 1; i < all.size(); ++i) {
          menu->removeAction(all[i]);
          all[i]->deleteLater();
        }
        int n = 0;
        for (QMdiSubWindow* sub : mdi_->subWindowList()) {
          QAction* a = menu->addAction(QString("&%1 %2").arg(++n).arg(sub->windowTitle()));
          a->setCheckable(true);
          a->setChecked(sub == mdi_->activeSubWindow());
          connect(a, &QAction::triggered, this, [this, sub] { mdi_->setActiveSubWindow(sub); });
        }
      });
    }
  }
  FollowFrame();
}

void MainWindow::FollowFrame() {
  CMainFrame& frame = app_->Frame();
  if (appliedLook_ != frame.CurrentLook()) {
    appliedLook_ = frame.CurrentLook();
    ApplyLook(appliedLook_);
  }
  if (toolbar_) toolbar_->setVisible(frame.ToolbarVisible());
  statusBar()->setVisible(frame.StatusBarVisible());
  if (reportTypeDock_) reportTypeDock_->setVisible(frame.ReportTypeVisible());
  if (reportOptionDock_) reportOptionDock_->setVisible(frame.ReportOptionVisible());
  for (auto& [id, action] : actions_) {
    if (action->isCheckable()) action->setChecked(frame.IsChecked(id));
  }
}

QAction* MainWindow::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::Dispatch(int id) {
  switch (id) {
    case cmd::kFileNew:
      app_->OnFileNew();
      break;
    case cmd::kFileOpen:
      app_->OnFileOpen();
      break;
    case cmd::kAppAbout: {
      AboutView about(this);
      about.setWindowIcon(ProgramIcon());
      about.exec();
      break;
    }
    case cmd::kAppExit:
      close();
      break;
    case cmd::kFileClose:
      mdi_->closeActiveSubWindow();
      break;
    case cmd::kWindowNew:
      if (QMdiSubWindow* active = mdi_->activeSubWindow()) {
        if (auto* w = dynamic_cast<WorkbookWindow*>(active->widget())) {
          OpenDocument(w->Document().pathName);
        }
      }
      break;
    case cmd::kWindowCascade:
      mdi_->cascadeSubWindows();
      break;
    case cmd::kNextPane:
      mdi_->activateNextSubWindow();
      break;
    case cmd::kPreviousPane:
      mdi_->activatePreviousSubWindow();
      break;
    case cmd::kWindowTile:
    case cmd::kWindowArrange:
      mdi_->tileSubWindows();
      break;
    default:
      app_->Frame().OnCommand(id);
      break;
  }
  FollowFrame();
}

WorkbookWindow* MainWindow::OpenDocument(const std::string& path) {
  auto document = std::make_unique<CEmbed_ExcelDoc>();
  document->pathName = path;
  auto* window = new WorkbookWindow(std::move(document), opener_);
  QMdiSubWindow* sub = mdi_->addSubWindow(window);
  sub->setWindowIcon(ProgramIcon());
  sub->show();
  if (!window->View().Error().empty()) messageBox_(this, window->View().Error());
  if (!documentMenus_) BuildMenus();
  connect(window, &QObject::destroyed, this, [this] {
    // Runs while the window is being removed from the area.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (documentMenus_ != !mdi_->subWindowList().isEmpty()) BuildMenus();
        },
        Qt::QueuedConnection);
  });
  return window;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  mdi_->closeAllSubWindows();
  if (app_) app_->ExitInstance();
  event->accept();
}

}  // namespace desktop
