/*
 * Builds a two-column grid of editors from the groups and items of a GeneralOptionDlg and hands
 * each edit straight back to that model. The constructor creates the rows and editors; their
 * change signals lead to Edited, which stores the value and shows the row bold while the model
 * calls it modified. OK runs the model's OnOK and then closes, whereas Cancel only rejects the
 * dialog. A map keyed by group and item name finds an editor again.
 */
#include "options_view.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "dialog_units.h"

namespace desktop {

OptionsView::OptionsView(GeneralOptionDlg& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
  setWindowTitle("Options");
  resize(FromDialogUnits(*this, 0, 0, 316, 183).size());
  // Must come before Groups() is read below, so that the rows are built from the state it leaves.
  dialog_.OnInitDialog();

  grid_ = new QTreeWidget(this);
  grid_->setColumnCount(2);
  grid_->setHeaderLabels({"Property", "Value"});
  grid_->setHeaderHidden(true);
  grid_->setRootIsDecorated(true);
  description_ = new QLabel(this);
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  description_->setFrameShape(QFrame::StyledPanel);

  for (const GeneralOptionDlg::Group& group : dialog_.Groups()) {
    auto* groupRow = new QTreeWidgetItem(grid_);
    groupRow->setText(0, QString::fromStdString(group.name));
    groupRow->setFirstColumnSpanned(true);
    QFont bold = groupRow->font(0);
    bold.setBold(true);
    groupRow->setFont(0, bold);
    groupRow->setExpanded(true);
    for (const GeneralOptionDlg::Item& item : group.items) {
      auto* row = new QTreeWidgetItem(groupRow);
      row->setText(0, QString::fromStdString(item.name));
      // The description travels with the row in its user data; group rows carry none, so selecting
      // one blanks the description area.
      row->setData(0, Qt::UserRole, QString::fromStdString(item.description));
      const std::string g = group.name;
      const std::string n = item.name;
      QWidget* editor = nullptr;
      if (item.kind == GeneralOptionDlg::Kind::kChoice) {
        auto* combo = new QComboBox;
        combo->setEditable(false);  // only the choices
        for (const std::string& c : item.choices) combo->addItem(QString::fromStdString(c));
        // findText gives -1 for a value that is not among the choices, which leaves the combo box
        // without a selection. The index is set before the signal is connected, so filling the box
        // does not count as an edit.
        combo->setCurrentIndex(combo->findText(QString::fromStdString(item.value)));
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, row, g, n](const QString& text) { Edited(row, g, n, text); });
        editor = combo;
      } else {
        auto* line = new QLineEdit(QString::fromStdString(item.value));
        // textEdited fires for the user's typing but not for setText, which is why the folder
        // button below has to call Edited itself.
        connect(line, &QLineEdit::textEdited, this,
                [this, row, g, n](const QString& text) { Edited(row, g, n, text); });
        editor = line;
        if (item.kind == GeneralOptionDlg::Kind::kFolder) {
          auto* box = new QWidget;
          auto* layout = new QHBoxLayout(box);
          layout->setContentsMargins(0, 0, 0, 0);
          layout->setSpacing(0);
          auto* choose = new QToolButton;
          choose->setText("...");
          layout->addWidget(line, 1);
          layout->addWidget(choose);
          connect(choose, &QToolButton::clicked, this, [this, line, row, g, n] {
            const QString folder = QFileDialog::getExistingDirectory(this, QString(), line->text());
            if (folder.isEmpty()) return;
            line->setText(folder);
            Edited(row, g, n, folder);
          });
          grid_->setItemWidget(row, 1, box);
          // The map holds the line edit, not the box around it, so Editor returns the field with
          // the text and the bold font lands there. The continue keeps the code below from placing
          // the line edit in the grid a second time, out of its box.
          editors_[{g, n}] = line;
          continue;
        }
      }
      grid_->setItemWidget(row, 1, editor);
      editors_[{g, n}] = editor;
    }
  }
  grid_->header()->resizeSection(0, width() / 2);
  connect(grid_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    description_->setText(current != nullptr ? current->data(0, Qt::UserRole).toString()
                                             : QString());
  });

  ok_ = new QPushButton(QString::fromUtf8("확인"), this);
  cancel_ = new QPushButton(QString::fromUtf8("취소"), this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] {
    dialog_.OnOK();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* OptionsView::Editor(const std::string& group, const std::string& item) const {
  auto it = editors_.find({group, item});
  return it == editors_.end() ? nullptr : it->second;
}

void OptionsView::Edited(QTreeWidgetItem* row, const std::string& group, const std::string& item,
                         const QString& value) {
  // The value is stored first, because Modified is asked afterwards and must judge the new one.
  dialog_.SetValue(group, item, value.toStdString());
  const GeneralOptionDlg::Item* model = dialog_.Find(group, item);
  if (model == nullptr) return;
  // Modified values show bold.
  QFont font = row->font(0);
  font.setBold(model->Modified());
  row->setFont(0, font);
  if (QWidget* editor = Editor(group, item)) editor->setFont(font);
}

// Lays out by hand from the bottom up: 40 pixels for the buttons, 48 for the description, the rest
// for the grid. At a height of 300 the grid gets 212, the description runs from 212 to 260, and a
// button 24 high starts at 268. Below 88 the grid's height stays at 0 instead of going negative.
void OptionsView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int descriptionHeight = 48;
  const int gridHeight = std::max(0, height() - 40 - descriptionHeight);
  grid_->setGeometry(0, 0, width(), gridHeight);
  description_->setGeometry(0, gridHeight, width(), descriptionHeight);
  // Only the left edge and the size of these rectangles are used; the vertical place follows the
  // current height.
  const QRect okRect = FromDialogUnits(*this, 205, 162, 50, 14);
  const QRect cancelRect = FromDialogUnits(*this, 259, 162, 50, 14);
  ok_->setGeometry(okRect.left(), height() - 40 + (40 - okRect.height()) / 2, okRect.width(),
                   okRect.height());
  cancel_->setGeometry(cancelRect.left(), height() - 40 + (40 - cancelRect.height()) / 2,
                       cancelRect.width(), cancelRect.height());
}

}  // namespace desktop
