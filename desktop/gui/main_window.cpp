#include "main_window.h"

#include <fcntl.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockContainerWidget.h>
#include <qtadvanceddocking/FloatingDockContainer.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextOption>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "batch_view.h"
#include "dialog_units.h"
#include "dock_frame.h"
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

// The look's style with check boxes that show on a dark palette too: the
// styles draw a box's edge from the window colour, which a dark look makes
// the colour of the box itself.
class LookStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if (!box || option->palette.color(QPalette::Window).lightness() >= 128) return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(option->palette.color(QPalette::Light));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

// Qt refuses a kept geometry whose screen was more than a quarter narrower
// or wider than the one it now lands on (it takes that for a change of
// scaling). A screen of another size is no damage: the kept values are used
// all the same, as if kept on this screen, and the window is then brought
// onto it. Anything that is not Qt's geometry is left for Qt to refuse.
QByteArray GeometryForThisScreen(const QByteArray& kept) {
  // Qt's layout: magic, major and minor version, frame and normal geometry
  // (four 32-bit numbers each), screen number, maximised, full screen, and
  // from version 2 on the screen's width, all big-endian.
  constexpr int kScreenAt = 4 + 2 + 2 + 16 + 16;
  constexpr int kWidthAt = kScreenAt + 4 + 1 + 1;
  if (kept.size() < kWidthAt + 4) return kept;
  QDataStream in(kept);
  in.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0;
  in >> magic >> major;
  if (magic != 0x1D9D0CB || major < 2 || major > 3) return kept;
  auto number = [&](int at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<quint8>(kept[at + i]);
    return static_cast<qint32>(v);
  };
  const QList<QScreen*> screens = QGuiApplication::screens();
  const qint32 index = number(kScreenAt);
  QScreen* screen =
      index >= 0 && index < screens.size() ? screens[index] : QGuiApplication::primaryScreen();
  if (screen == nullptr || number(kWidthAt) == 0) return kept;
  QByteArray fitted = kept;
  const quint32 width = static_cast<quint32>(screen->geometry().width());
  for (int i = 0; i < 4; ++i) fitted[kWidthAt + i] = static_cast<char>(width >> (24 - 8 * i));
  return fitted;
}

// The docking library's kept state with each floating window's geometry
// made this screen's (above), and those geometries by the first pane each
// window holds; a state that is not the library's is left for it to refuse.
struct KeptPanes {
  QByteArray state;
  std::vector<std::pair<QString, QByteArray>> floating;
};
KeptPanes PanesForThisScreen(const QByteArray& state) {
  KeptPanes kept{state, {}};
  const QByteArray xml = state.startsWith("<?xml") ? state : qUncompress(state);
  if (xml.isEmpty()) return kept;
  static const QRegularExpression geometry("<Geometry>([0-9A-Fa-f ]*)</Geometry>");
  static const QRegularExpression pane("<Widget Name=\"([^\"]*)\"");
  const QString text = QString::fromUtf8(xml);
  QString fitted;
  int from = 0;
  for (auto it = geometry.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QByteArray fit = GeometryForThisScreen(QByteArray::fromHex(m.captured(1).toLatin1()));
    fitted += text.mid(from, m.capturedStart(1) - from);
    fitted += QString::fromLatin1(fit.toHex(' '));
    from = m.capturedEnd(1);
    const QRegularExpressionMatch first = pane.match(text, from);
    const int next = text.indexOf("<Container", from);
    if (first.hasMatch() && (next < 0 || first.capturedStart() < next)) {
      kept.floating.emplace_back(first.captured(1), fit);
    }
  }
  fitted += text.mid(from);
  kept.state = fitted.toUtf8();
  return kept;
}

// Brings a window within the screen it stands most on: never larger than
// the screen, nor off it; room is left for the window manager's frame.
void FitOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  const QSize most = room.size() - QSize(16, 48);
  QRect place = window.geometry();
  place.setSize(place.size().boundedTo(most).expandedTo(window.minimumSizeHint()).boundedTo(most));
  place.moveLeft(
      std::clamp(place.left(), room.left() + 8, room.left() + 8 + most.width() - place.width()));
  place.moveTop(
      std::clamp(place.top(), room.top() + 40, room.top() + 40 + most.height() - place.height()));
  if (place != window.geometry()) window.setGeometry(place);
}

// Hands the keys of a floating pane's window to a callback first: the menu
// bar's Alt keys belong to the main window, which does not see them there.
class FloatingKeys : public QObject {
 public:
  FloatingKeys(QObject* parent, std::function<bool(QWidget*, QKeyEvent*)> key)
      : QObject(parent), key_(std::move(key)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched)->window();
    return qobject_cast<ads::CFloatingDockContainer*>(window) != nullptr &&
           key_(window, static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(QWidget*, QKeyEvent*)> key_;
};

}  // namespace

void ApplyLook(int id) {
  const LookForm form = FormOf(id);
  QPalette palette(form.window);
  palette.setColor(QPalette::Highlight, form.highlight);
  palette.setColor(QPalette::HighlightedText, form.dark ? Qt::black : Qt::white);
  if (form.dark) {
    // Every role a style draws with: left to QPalette's guesses from the
    // window colour, the edges of check boxes and frames drown in the dark.
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::AlternateBase, QColor(60, 60, 60));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(90, 90, 90));
    palette.setColor(QPalette::Light, QColor(150, 150, 150));
    palette.setColor(QPalette::Midlight, QColor(120, 120, 120));
    palette.setColor(QPalette::Mid, QColor(70, 70, 70));
    palette.setColor(QPalette::Dark, QColor(30, 30, 30));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(120, 170, 255));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
      palette.setColor(QPalette::Disabled, role, QColor(140, 140, 140));
    }
  } else {
    palette.setColor(QPalette::Base, Qt::white);
  }
  // The palette before the style: the style's change polishes every widget
  // again, and the panes (under the docking library's style sheet) keep the
  // palette they are polished with.
  QApplication::setPalette(palette);
  if (QStyle* style = QStyleFactory::create(form.style)) {
    QApplication::setStyle(new LookStyle(style));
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
  // The menu is returned by value: keep it alive for the loop.
  const auto contextMenu = CEmbed_ExcelView::ContextMenu();
  for (const MenuEntry& entry : contextMenu[0].children) {
    QAction* action = menu->addAction(Text(entry.text));
    // A workbook's rows are read-only here: Cut and Paste have nothing to
    // act on and are shown disabled.
    action->setEnabled(entry.id == cmd::kEditCopy);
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

bool WorkbookWindow::Print(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The window's rows, not its picture: a picture would carry the scroll
  // bars and cut each row at the window's width. Each row takes the page's
  // width, broken between words, or anywhere in a word too long for a line.
  const QRectF page(QPointF(0, 0),
                    printer.pageLayout().paintRectPixels(printer.resolution()).size());
  painter.setFont(QFont(list_->font(), &printer));
  painter.setPen(Qt::black);
  QTextOption layout(Qt::AlignLeft | Qt::AlignTop);
  layout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  qreal y = 0;
  for (int row = 0; row < list_->count(); ++row) {
    const QString text = list_->item(row)->text();
    const qreal height = painter.boundingRect(page, text, layout).height();
    if (y > 0 && height > page.height() - y) {
      // A page that cannot be begun ends the print as a failure: the rows
      // after it are lost.
      if (!printer.newPage()) {
        painter.end();
        return false;
      }
      y = 0;
    }
    painter.drawText(page.adjusted(0, y, 0, 0), text, layout);
    y += height;
  }
  return painter.end();
}

namespace {

// Why a print may not go into `path`, empty when it may: only a regular
// file is printed over (through a link, the file it names). A named pipe
// would block Qt's print dialog as it tries the file, and a device or a
// pipe replaced by a file would be lost to whatever uses it.
std::string NotAFileToPrintInto(const QString& path) {
  struct stat st {};
  const std::string name = path.toStdString();
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const char* what = S_ISDIR(st.st_mode)                          ? "a folder"
                     : S_ISFIFO(st.st_mode)                       ? "a named pipe"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "no regular file";
  return name + ": is " + what + ", not a file to print into; choose a file";
}

// Qt's PDF engine opens its file itself and passes over every write that
// fails: on a full disk it leaves a cut file and the print looks done. So it
// writes into memory, and the file is written from there beside its target,
// every write checked, and takes the target's place only once it is whole.
// False with the reason when it could not be written; the target is then
// as it was.
bool PrintToFile(WorkbookWindow& book, QPrinter& printer, std::string* why) {
  const QString asked = printer.outputFileName();
  *why = NotAFileToPrintInto(asked);
  if (!why->empty()) return false;
  // A link is followed: the file it names is the one printed over.
  const QFileInfo info(asked);
  const std::string target =
      (info.isSymLink() && info.exists() ? info.canonicalFilePath() : asked).toStdString();
  const int memory = ::memfd_create("tovan-print", MFD_CLOEXEC);
  if (memory < 0) {
    *why = std::string("no memory to print into: ") + std::strerror(errno);
    return false;
  }
  printer.setOutputFileName(QString("/proc/self/fd/%1").arg(memory));
  const bool printed = book.Print(printer);
  printer.setOutputFileName(asked);
  struct stat st {};
  if (!printed || ::fstat(memory, &st) != 0 || st.st_size <= 0) {
    ::close(memory);
    *why = "the printer could not be written";
    return false;
  }
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const std::string base = std::filesystem::path(target).filename().string();
  // A file printed over keeps its access and, where the system lets us,
  // its owner: the new one is private until it has them.
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string temporary;
  int out = -1;
  for (int n = 0; out < 0 && n < 100; ++n) {
    temporary = (folder.empty() ? std::string() : folder + "/") + "." + base + ".print-" +
                std::to_string(::getpid()) + "-" + std::to_string(n);
    out =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out >= 0 && replacing) {
    // The owner first: a change of owner clears set-id bits.
    // Another user's file: its group, when we are of it; else ours.
    if (::fchown(out, old.st_uid, old.st_gid) != 0 &&
        ::fchown(out, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    if (::fchmod(out, old.st_mode & 07777) != 0) {
      // On a file system without modes the new file keeps what it was given.
    }
  }
  if (out < 0) {
    *why = target + ": " + std::strerror(errno);
    ::close(memory);
    return false;
  }
  int error = 0;
  char buffer[65536];
  for (off_t at = 0; at < st.st_size && error == 0;) {
    const ssize_t got = ::pread(memory, buffer, sizeof buffer, at);
    if (got <= 0) {
      error = got < 0 ? errno : EIO;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = put < 0 ? errno : EIO;
        break;
      }
      done += put;
    }
    at += got;
  }
  ::close(memory);
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    *why = target + ": " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace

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
    : QMainWindow(parent),
      programFolder_(std::move(programFolder)),
      printer_(std::make_unique<QPrinter>()) {
  fileChooser_ = &MainWindow::ChooseLogFiles;
  runModal_ = [](QDialog& dialog) { return dialog.exec(); };
  folderChooser_ = &MainWindow::ChooseModelFolders;
  messageBox_ = [](QWidget* parent, const std::string& text) {
    // What the program says is a refusal or a failure: the warning icon.
    QMessageBox::warning(parent, "Tovan Studio", Text(text));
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
  host.openDocument = [this](const std::string& path) { OpenDocument(path); };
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

  frame.SetCustomizeRunner([this](ToolbarSet& toolbars) {
    CustomizeView view(toolbars, userImages_, nameAsker_, this);
    RunModal(view);
    BuildToolbars();
  });
  setWindowTitle(Text(frame.Title()));
  setWindowIcon(ProgramIcon());
  // The user toolbar images, when the program has them beside it.
  userImages_ = LoadUserImages(frame.UserImagesPath());

  dock_ = new DockFrame(this);
  setCentralWidget(dock_);
  mdi_ = new QMdiArea(dock_);
  mdi_->setViewMode(QMdiArea::SubWindowView);
  auto* documents = new ads::CDockWidget("Documents");
  documents->setObjectName("documents");
  documents->setWidget(mdi_, ads::CDockWidget::ForceNoScrollArea);
  documents->setFeature(ads::CDockWidget::NoTab, true);
  dock_->Manager()->setCentralWidget(documents);

  // The menu bar rides on a toolbar of its own, so that it docks on every
  // side and floats as the toolbars do; it cannot be hidden.
  menuBar_ = new QMenuBar;
  menuBar_->setNativeMenuBar(false);
  menuCarrier_ = new QToolBar("Menu Bar", this);
  menuCarrier_->setObjectName("menuBar");
  menuCarrier_->setMovable(true);
  menuCarrier_->setAllowedAreas(Qt::AllToolBarAreas);
  menuCarrier_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  menuCarrier_->toggleViewAction()->setVisible(false);
  menuBarAction_ = menuCarrier_->addWidget(menuBar_);
  addToolBar(Qt::TopToolBarArea, menuCarrier_);
  addToolBarBreak(Qt::TopToolBarArea);
  connect(menuCarrier_, &QToolBar::orientationChanged, this, [this] { LayMenuCarrier(); });

  BuildToolbars();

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

  const ads::CDockWidget::DockWidgetFeatures features = ads::CDockWidget::DockWidgetClosable |
                                                        ads::CDockWidget::DockWidgetMovable |
                                                        ads::CDockWidget::DockWidgetFloatable;
  reportTypeDock_ = new ads::CDockWidget("Report Type");
  reportTypeDock_->setObjectName("reportType");
  reportTypeDock_->setFeatures(features);
  tree_ = new ReportTypeView(frame.ReportType(), reportTypeDock_);
  reportTypeDock_->setWidget(tree_, ads::CDockWidget::ForceNoScrollArea);
  ads::CDockAreaWidget* left =
      dock_->Manager()->addDockWidget(ads::LeftDockWidgetArea, reportTypeDock_);

  reportOptionDock_ = new ads::CDockWidget("Report Option");
  reportOptionDock_->setObjectName("reportOption");
  reportOptionDock_->setFeatures(features);
  optionGrid_ = new QTreeWidget(reportOptionDock_);
  optionGrid_->setColumnCount(2);
  optionGrid_->setHeaderLabels({"Property", "Value"});
  optionGrid_->setHeaderHidden(true);
  reportOptionDock_->setWidget(optionGrid_, ads::CDockWidget::ForceNoScrollArea);
  ads::CDockAreaWidget* right =
      dock_->Manager()->addDockWidget(ads::RightDockWidgetArea, reportOptionDock_);
  dock_->SetHome(reportTypeDock_, Side::kLeft);
  dock_->SetHome(reportOptionDock_, Side::kRight);
  // The panes start narrow beside the documents.
  dock_->Manager()->setSplitterSizes(left, {240, 760});
  dock_->Manager()->setSplitterSizes(right, {760, 240});
  connect(reportTypeDock_, &ads::CDockWidget::viewToggled, this,
          [this](bool open) { PaneToggled(cmd::kViewReportType, reportTypeDock_, open); });
  connect(reportOptionDock_, &ads::CDockWidget::viewToggled, this,
          [this](bool open) { PaneToggled(cmd::kViewReportOption, reportOptionDock_, open); });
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
  qApp->installEventFilter(new FloatingKeys(this, [this](QWidget*, QKeyEvent* key) {
    return key->modifiers() == Qt::AltModifier && OpenMenuOfKey(key->key());
  }));
  resize(1000, 640);
  RestoreLayout();
  WatchScreens();
  frame.SetChanged([this] { FollowFrame(); });
  FollowFrame();
  // Said once the window is on the screen.
  QMetaObject::invokeMethod(
      this, [this] { SayProblems(); }, Qt::QueuedConnection);
  return true;
}

void MainWindow::WatchScreens() {
  // A screen made smaller, moved or gone would leave windows off every
  // screen, their menus and title bars out of reach: once the screens have
  // settled, every window is brought onto one.
  fitTimer_.setSingleShot(true);
  fitTimer_.setInterval(100);
  connect(&fitTimer_, &QTimer::timeout, this, [this] { BringWindowsOnScreen(); });
  auto watch = [this](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, &fitTimer_, qOverload<>(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, &fitTimer_, qOverload<>(&QTimer::start));
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
    watch(screen);
    fitTimer_.start();
  });
  connect(qApp, &QGuiApplication::screenRemoved, &fitTimer_, qOverload<>(&QTimer::start));
}

void MainWindow::BringWindowsOnScreen() {
  if (closing_) return;
  // Every window of the program: the main window, the floating panes and
  // toolbars, and the dialogs and message boxes open over them, whose
  // buttons would otherwise be out of reach while they hold the rest. A
  // popup (a menu, a tooltip) closes or places itself.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
    if (window->isVisible() && !window->isMaximized() && !window->isFullScreen() &&
        !window->isMinimized()) {
      FitOnScreen(*window);
    }
  }
}

void MainWindow::SayProblems() {
  std::vector<std::string> problems = std::exchange(problems_, {});
  for (std::string& p : app_->Frame().TakeProblems()) problems.push_back(std::move(p));
  if (problems.empty()) return;
  std::string text = "Some settings could not be used or kept:";
  for (const std::string& p : problems) text += "\n\n" + p;
  messageBox_(this, text);
}

void MainWindow::RestoreLayout() {
  CMainFrame& frame = app_->Frame();
  // The window's own size and place first.
  const std::string placement = frame.SavedLayout(CMainFrame::LayoutPart::kWindow);
  const std::string profile = frame.ProfilePath() + ": ";
  if (!placement.empty() &&
      !restoreGeometry(GeometryForThisScreen(QByteArray::fromStdString(placement)))) {
    problems_.push_back(profile +
                        "the kept size and place of the window are damaged; the "
                        "window starts at its first size");
  }
  if (!isMaximized() && !isFullScreen()) FitOnScreen(*this);
  const std::string bars = frame.SavedLayout(CMainFrame::LayoutPart::kBars);
  // A state of another version, or damaged, is refused by the framework and
  // the bars and panes stay where they were built.
  if (!bars.empty() && !restoreState(QByteArray::fromStdString(bars), kLayoutVersion)) {
    problems_.push_back(profile +
                        "the kept places of the toolbars are damaged or of another "
                        "version; the toolbars start where they are built");
  }
  menuCarrier_->setVisible(true);
  LayMenuCarrier();
  const std::string panes = frame.SavedLayout(CMainFrame::LayoutPart::kPanes);
  if (panes.empty()) return;
  const KeptPanes kept = PanesForThisScreen(QByteArray::fromStdString(panes));
  if (!dock_->Manager()->restoreState(kept.state, kLayoutVersion)) {
    problems_.push_back(profile +
                        "the kept layout of the panes is damaged or of another "
                        "version; the panes start where they are built");
    return;
  }
  // Kept on a larger screen, or on one no longer there, a floating pane
  // would stand off this one.
  for (const auto& [name, geometry] : kept.floating) {
    ads::CDockWidget* pane = dock_->Manager()->findDockWidget(name);
    ads::CDockContainerWidget* container = pane != nullptr ? pane->dockContainer() : nullptr;
    if (container == nullptr || !container->isFloating()) continue;
    // The library gives a window it builds while restoring a size of its
    // own: the kept one is given again.
    QWidget* window = container->floatingWidget();
    window->restoreGeometry(geometry);
    FitOnScreen(*window);
  }
  dock_->RestoreUnpinned(
      QByteArray::fromStdString(frame.SavedLayout(CMainFrame::LayoutPart::kUnpinned)));
  // The View menu follows the panes as they were left.
  for (const auto& [id, pane] : {std::pair{cmd::kViewReportType, reportTypeDock_},
                                 std::pair{cmd::kViewReportOption, reportOptionDock_}}) {
    const bool shown = dock_->IsAutoHidden(pane) || !pane->isClosed();
    if (frame.IsChecked(id) != shown) frame.OnCommand(id);
  }
}

bool MainWindow::SaveLayout(std::string* why) {
  return app_->Frame().SaveLayout(
      {{CMainFrame::LayoutPart::kWindow, saveGeometry().toStdString()},
       {CMainFrame::LayoutPart::kBars, saveState(kLayoutVersion).toStdString()},
       {CMainFrame::LayoutPart::kPanes, dock_->Manager()->saveState(kLayoutVersion).toStdString()},
       {CMainFrame::LayoutPart::kUnpinned, dock_->UnpinnedState().toStdString()}},
      why);
}

void MainWindow::LayMenuCarrier() {
  // Lying along a side the menu bar cannot stand upright: its menus become
  // a column of buttons that open them.
  const bool across = menuCarrier_->orientation() == Qt::Horizontal;
  for (QAction* a : menuCarrier_->actions()) {
    if (a != menuBarAction_) menuCarrier_->removeAction(a);
  }
  menuBarAction_->setVisible(across);
  // Hiding a toolbar's widget action disables it in Qt 5, and with it the
  // menu bar, its menus and their actions that the column's buttons carry:
  // the bar stays enabled while it is hidden.
  menuBar_->setEnabled(true);
  if (across) return;
  for (QAction* top : menuBar_->actions()) {
    if (top->menu() == nullptr) continue;
    menuCarrier_->addAction(top);
    auto* button = qobject_cast<QToolButton*>(menuCarrier_->widgetForAction(top));
    if (button == nullptr) continue;
    button->setPopupMode(QToolButton::InstantPopup);
    // The menu's Alt key, which the hidden bar no longer answers; the
    // shortcut goes with its button.
    auto* key = new QShortcut(QKeySequence::mnemonic(top->text()), button);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, button, &QToolButton::showMenu);
  }
}

void MainWindow::BuildMenus() {
  menusQueued_ = false;
  documentMenus_ = !mdi_->subWindowList().isEmpty();
  menuRecent_ = app_->RecentFiles().Entries();
  menuToolbars_.clear();
  for (const Toolbar& bar : app_->Frame().Toolbars().Toolbars()) menuToolbars_.push_back(bar.name);
  // The old menus go with the bar's next turn of the event loop: one of
  // their actions may be the one being handled now.
  for (QAction* a : menuBar_->actions()) {
    if (a->menu() != nullptr) a->menu()->deleteLater();
  }
  menuBar_->clear();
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
                           (id >= cmd::kFirstUserToolbar && id <= cmd::kLastUserToolbar) ||
                           id == cmd::kViewToolbar || id == cmd::kViewStatusBar ||
                           id == cmd::kViewReportType || id == cmd::kViewReportOption;
    action->setCheckable(checkable);
    if (id == cmd::kFileMru && menuRecent_.empty()) action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    actions_[id] = action;
  };
  for (const MenuEntry& top : app_->Frame().Menus(documentMenus_, menuRecent_)) {
    QMenu* menu = menuBar_->addMenu(Text(top.text));
    for (const MenuEntry& entry : top.children) add(menu, entry);
    if (top.text == "&File") fileMenu_ = menu;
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
  LayMenuCarrier();
  FollowFrame();
}

void MainWindow::FollowFrame() {
  // Closing, the panes hidden with their windows are not shown again.
  if (closing_) return;
  CMainFrame& frame = app_->Frame();
  if (appliedLook_ != frame.CurrentLook()) {
    appliedLook_ = frame.CurrentLook();
    ApplyLook(appliedLook_);
  }
  for (const auto& [id, bar] : toolbars_) bar->setVisible(frame.IsChecked(id));
  FollowPrintButtons();
  statusBar()->setVisible(frame.StatusBarVisible());
  if (reportTypeDock_) FollowPane(reportTypeDock_, frame.ReportTypeVisible());
  if (reportOptionDock_) FollowPane(reportOptionDock_, frame.ReportOptionVisible());
  for (auto& [id, action] : actions_) {
    if (action->isCheckable()) action->setChecked(frame.IsChecked(id));
  }
  // The Recent File list and the user toolbars show in the menus.
  std::vector<std::string> names;
  for (const Toolbar& bar : frame.Toolbars().Toolbars()) names.push_back(bar.name);
  if (!menusQueued_ && (app_->RecentFiles().Entries() != menuRecent_ || names != menuToolbars_)) {
    menusQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { BuildMenus(); }, Qt::QueuedConnection);
  }
}

void MainWindow::FollowPane(ads::CDockWidget* pane, bool visible) {
  if (dock_->IsAutoHidden(pane)) {
    // Hidden from the View menu, an unpinned pane is pinned back first so
    // that it is shown again where it was docked.
    if (!visible) {
      dock_->Restore(pane);
      pane->toggleView(false);
    }
    return;
  }
  if (pane->isClosed() == visible) pane->toggleView(visible);
}

void MainWindow::PaneToggled(int id, ads::CDockWidget* pane, bool open) {
  // An unpinned pane is closed in its area but still shown; the panes the
  // window's close hides stay as they were left.
  if (closing_ || dock_->IsAutoHidden(pane)) return;
  CMainFrame& frame = app_->Frame();
  if (frame.IsChecked(id) != open) frame.OnCommand(id);
}

QToolBar* MainWindow::ToolbarOf(int id) const {
  auto it = toolbars_.find(id);
  return it == toolbars_.end() ? nullptr : it->second;
}

void MainWindow::BuildToolbars() {
  const ToolbarSet& set = app_->Frame().Toolbars();
  // Toolbars the user deleted go; the others keep their place and get
  // their buttons afresh.
  for (auto it = toolbars_.begin(); it != toolbars_.end();) {
    if (set.Find(it->first) == nullptr) {
      removeToolBar(it->second);
      it->second->deleteLater();
      it = toolbars_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Toolbar& model : set.Toolbars()) {
    QToolBar*& bar = toolbars_[model.id];
    if (bar == nullptr) {
      bar = new QToolBar(Text(model.name), this);
      bar->setObjectName(QString("toolbar-%1").arg(model.id));
      bar->setMovable(true);
      bar->setAllowedAreas(Qt::AllToolBarAreas);
      addToolBar(Qt::TopToolBarArea, bar);
    }
    bar->setWindowTitle(Text(model.name));
    bar->setProperty("toolbarId", model.id);
    for (QAction* old : bar->actions()) old->deleteLater();
    bar->clear();
    for (const ToolbarButton& button : model.buttons) {
      QIcon icon = CommandIcon(button.id);
      if (button.userImage >= 0 && static_cast<size_t>(button.userImage) < userImages_.size()) {
        icon = QIcon(userImages_[static_cast<size_t>(button.userImage)]);
      }
      QAction* a = bar->addAction(icon, ToolbarSet::CommandText(button.id));
      const int id = button.id;
      a->setProperty("commandId", id);
      connect(a, &QAction::triggered, this, [this, id] { Dispatch(id); });
      if (QWidget* w = bar->widgetForAction(a)) w->installEventFilter(this);
    }
    // Every toolbar ends with the customise button.
    QAction* customize = bar->addAction(ToolbarSet::CustomizeText());
    customize->setIconText(ToolbarSet::CustomizeText());  // with its dots
    customize->setToolTip(ToolbarSet::CustomizeText());
    connect(customize, &QAction::triggered, this, [this] { Dispatch(cmd::kCustomize); });
    bar->setVisible(app_->Frame().IsChecked(model.id));
  }
  FollowPrintButtons();
}

void MainWindow::FollowPrintButtons() {
  // Printing needs a document window; without one its buttons are off.
  const bool document = mdi_ != nullptr && !mdi_->subWindowList().isEmpty();
  for (const auto& [id, bar] : toolbars_) {
    for (QAction* a : bar->actions()) {
      const int command = a->property("commandId").toInt();
      if (command == cmd::kFilePrint || command == cmd::kFilePrintDirect ||
          command == cmd::kFilePrintPreview) {
        a->setEnabled(document);
      }
    }
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Alt-drag: a button taken with Alt held moves to where it is let go; let
  // go off every toolbar, it is taken off.
  if (event->type() == QEvent::MouseButtonPress && dragIndex_ < 0) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* button = qobject_cast<QWidget*>(watched);
    auto* bar = button != nullptr ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
    if (bar != nullptr && mouse->button() == Qt::LeftButton &&
        (mouse->modifiers() & Qt::AltModifier)) {
      const int barId = bar->property("toolbarId").toInt();
      const Toolbar* model = app_->Frame().Toolbars().Find(barId);
      int index = 0;
      for (QAction* a : bar->actions()) {
        if (bar->widgetForAction(a) == button) break;
        ++index;
      }
      if (model != nullptr && index < static_cast<int>(model->buttons.size())) {
        dragBar_ = barId;
        dragIndex_ = index;
        qApp->installEventFilter(this);
        return true;
      }
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && dragIndex_ >= 0) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    qApp->removeEventFilter(this);
    DropToolbarButton(QApplication::widgetAt(mouse->globalPos()), mouse->globalPos());
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::DropToolbarButton(QWidget* target, const QPoint& globalPos) {
  const int fromBar = dragBar_;
  const size_t fromIndex = static_cast<size_t>(dragIndex_);
  dragBar_ = 0;
  dragIndex_ = -1;
  QToolBar* bar = nullptr;
  for (QWidget* w = target; w != nullptr && bar == nullptr; w = w->parentWidget()) {
    bar = qobject_cast<QToolBar*>(w);
  }
  ToolbarSet& set = app_->Frame().Toolbars();
  if (bar == nullptr || ToolbarOf(bar->property("toolbarId").toInt()) != bar) {
    set.MoveButton(fromBar, fromIndex, 0, 0);
  } else {
    // The place is the first button whose middle lies past the drop.
    const int toBar = bar->property("toolbarId").toInt();
    const QPoint at = bar->mapFromGlobal(globalPos);
    const bool across = bar->orientation() == Qt::Horizontal;
    size_t toIndex = 0;
    const size_t count = set.Find(toBar)->buttons.size();
    for (QAction* a : bar->actions()) {
      QWidget* w = bar->widgetForAction(a);
      if (w == nullptr || toIndex >= count) break;
      const QPoint middle = w->geometry().center();
      if ((across ? at.x() : at.y()) < (across ? middle.x() : middle.y())) break;
      ++toIndex;
    }
    // Within one toolbar the button's own place is counted once.
    if (toBar == fromBar && toIndex > fromIndex) --toIndex;
    set.MoveButton(fromBar, fromIndex, toBar, toIndex);
  }
  // Rebuilt once the release has been handled: its button may go.
  QMetaObject::invokeMethod(
      this, [this] { BuildToolbars(); }, Qt::QueuedConnection);
}

QAction* MainWindow::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::Dispatch(int id) {
  if (id >= cmd::kFileMruFirst && id <= cmd::kFileMruLast) {
    app_->OnOpenRecentFile(static_cast<size_t>(id - cmd::kFileMruFirst));
    FollowFrame();
    return;
  }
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
    case cmd::kWindowsDialog: {
      WindowsView view(mdi_, this);
      RunModal(view);
      break;
    }
    case cmd::kViewReportType:
    case cmd::kViewReportOption:
      // A floating pane minimised from its own title bar is still open: its
      // View entry brings it back rather than closing it.
      if (!RaiseMinimisedPane(id == cmd::kViewReportType ? reportTypeDock_ : reportOptionDock_)) {
        app_->Frame().OnCommand(id);
      }
      break;
    case cmd::kFilePrintSetup:
    case cmd::kFilePrint:
    case cmd::kFilePrintDirect:
    case cmd::kFilePrintPreview:
      Print(id);
      break;
    default:
      app_->Frame().OnCommand(id);
      break;
  }
  FollowFrame();
  // An option file that a command could not write.
  if (!closing_) SayProblems();
}

bool MainWindow::OpenMenuOfKey(int key) {
  if (closing_) return false;
  for (QAction* top : menuBar_->actions()) {
    if (top->menu() == nullptr ||
        QKeySequence::mnemonic(top->text()) != QKeySequence(Qt::ALT | key)) {
      continue;
    }
    activateWindow();
    raise();
    // Under its place on the bar, or beside its button in the column.
    QPoint at;
    if (menuCarrier_->orientation() == Qt::Horizontal) {
      at = menuBar_->mapToGlobal(menuBar_->actionGeometry(top).bottomLeft());
    } else if (QWidget* button = menuCarrier_->widgetForAction(top)) {
      at = button->mapToGlobal(button->rect().topRight());
    }
    top->menu()->popup(at);
    return true;
  }
  return false;
}

bool MainWindow::RaiseMinimisedPane(ads::CDockWidget* pane) {
  if (pane == nullptr || pane->isClosed() || !pane->isInFloatingContainer()) return false;
  QWidget* floating = pane->dockContainer()->floatingWidget();
  if (floating == nullptr || !floating->isMinimized()) return false;
  floating->showNormal();
  floating->raise();
  floating->activateWindow();
  return true;
}

int MainWindow::RunModal(QDialog& dialog) {
  return runModal_(dialog);
}

WorkbookWindow* MainWindow::ActiveWorkbook() const {
  QMdiSubWindow* active = mdi_->activeSubWindow();
  if (active == nullptr && !mdi_->subWindowList().isEmpty()) active = mdi_->subWindowList().last();
  return active != nullptr ? dynamic_cast<WorkbookWindow*>(active->widget()) : nullptr;
}

void MainWindow::Print(int id) {
  // Without a printer of the system the printer prints to a file, which only
  // the Print dialog names; nothing else has anything to print on.
  const bool noPrinter = printer_->outputFormat() != QPrinter::NativeFormat;
  if (id == cmd::kFilePrintSetup) {
    if (noPrinter) {
      messageBox_(this, "No printer is installed: there is no print setup to change.");
      return;
    }
    QPageSetupDialog dialog(printer_.get(), this);
    RunModal(dialog);
    return;
  }
  WorkbookWindow* book = ActiveWorkbook();
  if (book == nullptr) return;
  switch (id) {
    case cmd::kFilePrint:
      PrintWithDialog(*book, this);
      break;
    case cmd::kFilePrintDirect:
      if (noPrinter && printer_->outputFileName().isEmpty()) {
        messageBox_(this, "No printer is installed: there is nothing to print on.");
      } else {
        PrintOn(*book, this);
      }
      break;
    case cmd::kFilePrintPreview: {
      QPrintPreviewDialog dialog(printer_.get(), this);
      dialog.setWindowTitle("Print Preview");
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
              [book](QPrinter* printer) { book->Print(*printer); });
      GuardPreviewPrint(dialog, *book);
      RunModal(dialog);
      break;
    }
    default:
      break;
  }
}

bool MainWindow::PrintWithDialog(WorkbookWindow& book, QWidget* parent) {
  QPrintDialog dialog(printer_.get(), parent);
  GuardPrintDialog(dialog);
  return RunModal(dialog) == QDialog::Accepted && PrintOn(book, parent);
}

void MainWindow::GuardPreviewPrint(QPrintPreviewDialog& dialog, WorkbookWindow& book) {
  // The preview's Print button opens a print dialog of Qt's own, which
  // tries the file named by opening it (waiting for ever on a named pipe),
  // and then prints into the file directly (a full disk leaves a cut file,
  // and nothing is said). It prints as Print... does instead, and the
  // preview closes only once the print is done: after a failure it stays
  // for another try.
  QPointer<WorkbookWindow> shown(&book);
  for (QAction* action : dialog.findChildren<QAction*>()) {
    if (!QObject::disconnect(action, SIGNAL(triggered(bool)), &dialog, SLOT(_q_print()))) continue;
    connect(action, &QAction::triggered, &dialog, [this, &dialog, shown] {
      if (shown != nullptr && PrintWithDialog(*shown, &dialog)) dialog.accept();
    });
  }
}

void MainWindow::GuardPrintDialog(QPrintDialog& dialog) {
  // Qt's dialog tries the file named before it accepts by opening it, which
  // waits for ever on a named pipe: a name that is no file to print into is
  // refused first, and the dialog stays open for another. Its own check runs
  // after ours; where the dialog is not built as expected it stays alone.
  const auto boxes = dialog.findChildren<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  auto* name = dialog.findChild<QLineEdit*>("filename");
  if (boxes.size() != 1 || name == nullptr ||
      !QObject::disconnect(boxes[0], SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) {
    return;
  }
  connect(boxes[0], &QDialogButtonBox::accepted, &dialog, [this, &dialog, name] {
    const std::string why = name->isEnabled() ? NotAFileToPrintInto(name->text()) : std::string();
    if (!why.empty()) {
      messageBox_(&dialog, "The document could not be printed: " + why + ".");
      return;
    }
    QMetaObject::invokeMethod(&dialog, "_q_checkFields");
  });
}

bool MainWindow::PrintOn(WorkbookWindow& book, QWidget* parent) {
  // A file (a PDF) is written so that a failure is known; a printer of the
  // system takes what it is given.
  if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
    std::string why;
    if (!PrintToFile(book, *printer_, &why)) {
      messageBox_(parent, "The document could not be printed: " + why + ".");
      return false;
    }
  } else if (!book.Print(*printer_)) {
    messageBox_(parent, "The document could not be printed.");
    return false;
  }
  return true;
}

WorkbookWindow* MainWindow::OpenDocument(const std::string& path) {
  auto document = std::make_unique<CEmbed_ExcelDoc>();
  document->pathName = path;
  auto* window = new WorkbookWindow(std::move(document), opener_);
  QMdiSubWindow* sub = mdi_->addSubWindow(window);
  sub->setWindowIcon(ProgramIcon());
  sub->show();
  if (!window->View().Error().empty()) messageBox_(this, window->View().Error());
  if (!path.empty()) app_->AddToRecentFileList(path);
  if (!documentMenus_) BuildMenus();
  FollowFrame();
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
  std::string why;
  if (app_ && dock_ != nullptr && !SaveLayout(&why)) {
    problems_.push_back(app_->Frame().ProfilePath() +
                        ": the window's layout could not be kept in it (" + why +
                        "); it starts as it was last kept");
  }
  if (app_) app_->ExitInstance();
  if (app_) SayProblems();
  // The floating pane windows go with the main window, once their places
  // are kept. Left to Qt's quit, the first of them refuses its close (a
  // floating window hides itself instead), Qt stops closing there, the
  // others stay on the screen and the quit is dropped: the program would
  // run on. Hiding them closes their panes, which the frame must not take
  // for the user's choice.
  closing_ = true;
  if (dock_ != nullptr) {
    for (QWidget* floating : dock_->Manager()->floatingWidgets()) floating->hide();
  }
  event->accept();
}

}  // namespace desktop
