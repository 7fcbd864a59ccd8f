/*
 * Supplies the pictures for command buttons and two dialogs, one that edits the toolbars and one
 * that acts on the open document windows. The toolbar dialog keeps no copy of the toolbars: each
 * tick, image choice or button writes straight to the shared ToolbarSet, and its lists are then
 * filled again from that set. Its fills run in a chain, toolbars to commands to image box, because
 * each depends on the selection before it. The filling_ flag keeps ticks set by code from being
 * taken for the user's. The windows dialog likewise reads the area's list afresh for each action,
 * and its rows carry only positions in that list.
 */
#include "frame_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "commands.h"
#include "main_window.h"

namespace desktop {

namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// A button picture of our own: the command's initials on a tile.
QIcon LetterIcon(const QString& letters, const QColor& colour) {
  QPixmap pixmap(16, 16);
  // A new pixmap's contents are undefined, and the rounded tile does not cover the corners, so
  // they are cleared first.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(0, 0, 16, 16, 3, 3);
  QFont font = p.font();
  // Two letters need the smaller size to fit the 16-pixel tile: "P" is drawn at 11 pixels, "PD" at
  // 8.
  font.setPixelSize(letters.size() > 1 ? 8 : 11);
  font.setBold(true);
  p.setFont(font);
  // The tile was drawn without a pen; text needs one, or nothing would show.
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letters);
  return QIcon(pixmap);
}

}  // namespace

QIcon CommandIcon(int id) {
  QStyle* style = QApplication::style();
  switch (id) {
    case cmd::kFileNew:
      return style->standardIcon(QStyle::SP_FileIcon);
    case cmd::kFileOpen:
      return style->standardIcon(QStyle::SP_DirOpenIcon);
    case cmd::kFileClose:
      return style->standardIcon(QStyle::SP_DialogCloseButton);
    case cmd::kAppAbout:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case cmd::kFilePrint:
      return LetterIcon("P", QColor(70, 70, 70));
    case cmd::kFilePrintDirect:
      return LetterIcon("PD", QColor(70, 70, 70));
    case cmd::kFilePrintPreview:
      return LetterIcon("PV", QColor(70, 70, 70));
    case cmd::kFilePrintSetup:
      return LetterIcon("PS", QColor(70, 70, 70));
    case cmd::kEditCut:
      return LetterIcon("X", QColor(160, 60, 60));
    case cmd::kEditCopy:
      return LetterIcon("C", QColor(60, 110, 160));
    case cmd::kEditPaste:
      return LetterIcon("V", QColor(60, 140, 80));
    case cmd::kOptions:
      return LetterIcon("O", QColor(120, 90, 150));
    case cmd::kWindowsDialog:
      return LetterIcon("W", QColor(40, 90, 170));
    // A command without a picture of its own still gets a visible button face, a grey question
    // mark.
    default:
      return LetterIcon("?", Qt::gray);
  }
}

std::vector<QPixmap> LoadUserImages(const std::string& path) {
  std::vector<QPixmap> images;
  QImage strip;
  if (!strip.load(Text(path), "BMP") || strip.height() <= 0) return images;
  // The images stand side by side, each 16 pixels wide; a strip of absurd
  // size is not cut up.
  constexpr int kWidth = 16;
  if (strip.height() > 256 || strip.width() > 16 * 1024) return images;
  // Only whole images are taken: a strip 40 pixels wide gives two, at 0 and 16, and its last 8
  // pixels are dropped.
  for (int x = 0; x + kWidth <= strip.width(); x += kWidth) {
    images.push_back(QPixmap::fromImage(strip.copy(x, 0, kWidth, strip.height())));
  }
  return images;
}

// The ok flag tells a cancelled dialog from an accepted empty name: the first gives nullopt, the
// second an empty string.
std::optional<std::string> CustomizeView::AskName(QWidget* parent, const std::string& title,
                                                  const std::string& proposed) {
  bool ok = false;
  const QString name = QInputDialog::getText(
      parent, Text(title), "Toolbar name:", QLineEdit::Normal, Text(proposed), &ok);
  if (!ok) return std::nullopt;
  return name.toStdString();
}

// The toolbar set is held by reference and must outlive the dialog. Changes are made at once, so
// Close has nothing to apply and there is no way to cancel them. An empty asker is replaced by
// AskName, so the handlers can call asker_ without a check.
CustomizeView::CustomizeView(ToolbarSet& toolbars, std::vector<QPixmap> userImages, NameAsker asker,
                             QWidget* parent)
    : QDialog(parent),
      toolbars_(toolbars),
      userImages_(std::move(userImages)),
      asker_(asker ? std::move(asker) : NameAsker(&CustomizeView::AskName)) {
  setWindowTitle("Customize");
  toolbarList_ = new QListWidget(this);
  commandList_ = new QListWidget(this);
  imageBox_ = new QComboBox(this);
  newButton_ = new QPushButton("&New...", this);
  renameButton_ = new QPushButton("&Rename...", this);
  deleteButton_ = new QPushButton("&Delete", this);
  auto* close = new QPushButton("Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // The buddy is what makes a label's Alt key move the focus to its list or box.
  auto labelFor = [this](const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    return label;
  };
  auto* left = new QVBoxLayout;
  left->addWidget(labelFor("Tool&bars:", toolbarList_));
  left->addWidget(toolbarList_, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(labelFor("Co&mmands:", commandList_));
  right->addWidget(commandList_, 1);
  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(labelFor("&Image:", imageBox_));
  imageRow->addWidget(imageBox_, 1);
  right->addLayout(imageRow);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(newButton_);
  buttons->addWidget(renameButton_);
  buttons->addWidget(deleteButton_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* row = new QHBoxLayout(this);
  row->addLayout(left, 1);
  row->addLayout(right, 1);
  row->addLayout(buttons);

  connect(toolbarList_, &QListWidget::currentRowChanged, this, [this] { FillCommands(); });
  connect(toolbarList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Setting check states while the list is filled sends this signal too; without the guard,
    // filling would write back to the toolbars.
    if (filling_) return;
    toolbars_.SetVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
  });
  connect(commandList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    toolbars_.SetButton(SelectedToolbar(), item->data(Qt::UserRole).toInt(),
                        item->checkState() == Qt::Checked);
    // The image box is enabled only for a command that is on the toolbar, which this tick has just
    // changed.
    FillImage();
  });
  connect(commandList_, &QListWidget::currentRowChanged, this, [this] { FillImage(); });
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so FillImage
  // needs no guard against writing back.
  connect(imageBox_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    QListWidgetItem* item = commandList_->currentItem();
    if (item == nullptr) return;
    // Entry 0 is the command's own picture and is stored as -1; entry 3, "User image 3", is stored
    // as 2.
    toolbars_.SetUserImage(SelectedToolbar(), item->data(Qt::UserRole).toInt(), index - 1);
  });
  connect(newButton_, &QPushButton::clicked, this, [this] {
    const auto name = asker_(this, "New Toolbar", toolbars_.NewToolbarName());
    if (!name) return;
    const int id = toolbars_.CreateUserToolbar(*name);
    // An id of 0 means that no toolbar was made, and the list stays as it is.
    if (id != 0) FillToolbars(id);
  });
  connect(renameButton_, &QPushButton::clicked, this, [this] {
    const Toolbar* bar = toolbars_.Find(SelectedToolbar());
    if (bar == nullptr || !bar->user) return;
    const auto name = asker_(this, "Rename Toolbar", bar->name);
    if (name && toolbars_.Rename(bar->id, *name)) FillToolbars(bar->id);
  });
  connect(deleteButton_, &QPushButton::clicked, this, [this] {
    // The deleted toolbar can no longer be selected, so the selection goes to the toolbar the
    // dialog opens with.
    if (toolbars_.Delete(SelectedToolbar())) FillToolbars(cmd::kViewToolbar);
  });
  FillToolbars(cmd::kViewToolbar);
  resize(560, 400);
}

// Gives 0 when no toolbar is selected; callers pass that on and handle the null that Find may
// return.
int CustomizeView::SelectedToolbar() const {
  QListWidgetItem* item = toolbarList_->currentItem();
  return item == nullptr ? 0 : item->data(Qt::UserRole).toInt();
}

// Changing the row fills the commands through currentRowChanged. An id that is not in the list
// leaves the selection alone.
void CustomizeView::SelectToolbar(int id) {
  for (int row = 0; row < toolbarList_->count(); ++row) {
    if (toolbarList_->item(row)->data(Qt::UserRole).toInt() == id) {
      toolbarList_->setCurrentRow(row);
    }
  }
}

void CustomizeView::FillToolbars(int select) {
  // Emptying the list changes its current row, which fills the commands.
  const bool outer = filling_;
  filling_ = true;
  toolbarList_->clear();
  for (const Toolbar& bar : toolbars_.Toolbars()) {
    auto* item = new QListWidgetItem(Text(bar.name), toolbarList_);
    item->setData(Qt::UserRole, bar.id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(bar.visible ? Qt::Checked : Qt::Unchecked);
  }
  // The earlier value is put back, not false: clear() above can run FillCommands inside this fill,
  // and if that reset the flag to false, the check states set afterwards would be taken for the
  // user's.
  filling_ = outer;
  SelectToolbar(select);
  // Called directly as well, since an id missing from the list changes no row and sends no signal;
  // the commands and buttons would then be stale.
  FillCommands();
}

void CustomizeView::FillCommands() {
  const bool outer = filling_;
  filling_ = true;
  commandList_->clear();
  const int id = SelectedToolbar();
  const Toolbar* bar = toolbars_.Find(id);
  for (const ToolbarCommand& c : ToolbarSet::Commands()) {
    auto* item = new QListWidgetItem(CommandIcon(c.id), c.text, commandList_);
    item->setData(Qt::UserRole, c.id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(toolbars_.HasButton(id, c.id) ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = outer;
  // Only the user's own toolbars can be renamed or deleted; with no toolbar selected both buttons
  // are off.
  const bool user = bar != nullptr && bar->user;
  renameButton_->setEnabled(user);
  deleteButton_->setEnabled(user);
  // The limit counts user toolbars, while the list also holds a built-in one, hence the one more.
  // With a limit of 10, New would go off at 11 toolbars.
  newButton_->setEnabled(toolbars_.Toolbars().size() <
                         static_cast<size_t>(ToolbarSet::kMaxUserToolbars) + 1);
  FillImage();
}

void CustomizeView::FillImage() {
  imageBox_->clear();
  imageBox_->addItem("(command's own)");
  for (size_t i = 0; i < userImages_.size(); ++i) {
    imageBox_->addItem(QIcon(userImages_[i]), QString("User image %1").arg(i + 1));
  }
  QListWidgetItem* item = commandList_->currentItem();
  const Toolbar* bar = toolbars_.Find(SelectedToolbar());
  int image = -1;
  bool onBar = false;
  if (item != nullptr && bar != nullptr) {
    for (const ToolbarButton& b : bar->buttons) {
      if (b.id == item->data(Qt::UserRole).toInt()) {
        onBar = true;
        image = b.userImage;
      }
    }
  }
  // Image numbers are one less than their entries. With three images loaded the box has four
  // entries: image 2 selects entry 3, while image 4 would need entry 5 and falls back to entry 0.
  // Only the display falls back; the stored number is not changed.
  imageBox_->setCurrentIndex(image + 1 < imageBox_->count() ? image + 1 : 0);
  imageBox_->setEnabled(onBar && !userImages_.empty());
}

WindowsView::WindowsView(QMdiArea* area, QWidget* parent) : QDialog(parent), area_(area) {
  setWindowTitle("Windows");
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  activate_ = new QPushButton("&Activate", this);
  auto* ok = new QPushButton("OK", this);
  save_ = new QPushButton("&Save", this);
  close_ = new QPushButton("&Close Window(s)", this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {activate_, ok, save_, close_}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* label = new QLabel("&Select window:", this);
  label->setBuddy(list_);
  left->addWidget(label);
  left->addWidget(list_, 1);
  row->addLayout(left, 1);
  row->addLayout(buttons);

  // Turns the selected rows into windows through the positions that Fill stored. The bounds check
  // drops a position past the end of a list that has become shorter since.
  auto selected = [this] {
    std::vector<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> all = area_->subWindowList();
    for (QListWidgetItem* item : list_->selectedItems()) {
      const int at = item->data(Qt::UserRole).toInt();
      if (at >= 0 && at < all.size()) windows.push_back(all[at]);
    }
    return windows;
  };
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // Going through the button means a double click does nothing while Activate is disabled.
  connect(list_, &QListWidget::itemDoubleClicked, activate_, &QPushButton::click);
  connect(activate_, &QPushButton::clicked, this, [this, selected] {
    const auto windows = selected();
    if (windows.size() != 1) return;
    area_->setActiveSubWindow(windows.front());
    accept();
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(save_, &QPushButton::clicked, this, [selected] {
    for (QMdiSubWindow* sub : selected()) {
      if (auto* book = dynamic_cast<WorkbookWindow*>(sub->widget())) book->Document().Save();
    }
  });
  connect(close_, &QPushButton::clicked, this, [this, selected] {
    // The windows are all collected before the first one closes, so changes to the area's list
    // during the loop do not shift the rest. The refill then shows any window that stayed open.
    for (QMdiSubWindow* sub : selected()) sub->close();
    Fill();
  });
  Fill();
  resize(420, 260);
}

void WindowsView::Fill() {
  list_->clear();
  const QList<QMdiSubWindow*> all = area_->subWindowList();
  for (int i = 0; i < all.size(); ++i) {
    // A window just closed may still be in the area's list until it goes.
    if (all[i]->isHidden()) continue;
    auto* item = new QListWidgetItem(all[i]->windowTitle(), list_);
    // The position in the area's list is stored because the row number can differ: with the second
    // of three windows hidden, rows 0 and 1 hold positions 0 and 2.
    item->setData(Qt::UserRole, i);
    item->setSelected(all[i] == area_->activeSubWindow());
  }
  // Needed even without a selection signal, as when no listed window is active and nothing gets
  // selected.
  UpdateButtons();
}

// One modified workbook among the chosen windows is enough to enable Save; windows of other kinds
// do not count. Activate needs exactly one window, Close at least one.
void WindowsView::UpdateButtons() {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  const QList<QMdiSubWindow*> all = area_->subWindowList();
  bool modified = false;
  for (QListWidgetItem* item : chosen) {
    const int at = item->data(Qt::UserRole).toInt();
    if (at < 0 || at >= all.size()) continue;
    if (auto* book = dynamic_cast<WorkbookWindow*>(all[at]->widget())) {
      modified = modified || book->Document().IsModified();
    }
  }
  activate_->setEnabled(chosen.size() == 1);
  // Only a document with changes of its own has anything to save.
  save_->setEnabled(modified);
  close_->setEnabled(!chosen.isEmpty());
}

}  // namespace desktop
