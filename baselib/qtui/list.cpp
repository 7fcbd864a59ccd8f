// The editable grid and its cell editor.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <string>

#include "baselib/qtui.h"
#include "baselib/text.h"

namespace {

// Counts QString characters when a cell's text is loaded into the editor. The commit path has its
// own limit, which counts UTF-8 bytes.
constexpr int kMaxCellText = 255;

// The lowest byte is red and the third byte is blue, so 0x0000FF is pure red.
QColor FromRgb(uint32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::string Utf8(const QString& s) {
  return s.toUtf8().toStdString();
}

}  // namespace

// ---- Cell editor ---------------------------------------------------------------------

PWXMFCListLabelEdit::PWXMFCListLabelEdit(PWXMFCListCtrl* list, int row, int column, uint32_t style)
    : list_(list), row_(row), column_(column) {
  if (!list) return;
  // Scrolling has to come before GetRect, which returns viewport coordinates that a scroll would
  // make stale. It also comes before SetActiveEditor, because scrollContentsBy commits whichever
  // editor is active at that moment.
  list->EnsureVisibleItem(row, column);
  if (Create(list->viewport(), GetRect(list, row, column), style)) {
    setText(list->GetItemText(row, column).left(kMaxCellText));
    selectAll();
    list->SetActiveEditor(this);
  }
}

PWXMFCListLabelEdit::~PWXMFCListLabelEdit() {
  // A newer editor may already be registered when this one is destroyed, so the grid's pointer is
  // cleared only if it still refers to this object.
  if (list_ && list_->ActiveEditor() == this) list_->SetActiveEditor(nullptr);
}

QRect PWXMFCListLabelEdit::GetRect(PWXMFCListCtrl* list, int row, int column) {
  QRect r = list->visualItemRect(list->item(row, column));
  // A cell that was never written has no item object, so its rectangle comes from the model index
  // instead.
  if (!list->item(row, column)) r = list->visualRect(list->model()->index(row, column));
  // Two pixels are added on the left, top and bottom: a 60x20 cell at (60, 20) gives a 62x24
  // editor at (58, 18).
  return r.adjusted(-2, -2, 0, 2);
}

// Scans outward from the current cell for one the grid accepts through kListCanEdit, skipping
// those it refuses. The output parameters are written only when the result is true.
bool PWXMFCListLabelEdit::Find(int code, int* out_row, int* out_column) {
  const int rows = list_->rowCount();
  const int columns = list_->GetColumnCount();
  auto ask = [&](int r, int c) {
    PWXMFCListCtrlEvent ev;
    ev.row = r;
    ev.column = c;
    if (!list_->OnEvent(kListCanEdit, &ev)) return false;
    *out_row = r;
    *out_column = c;
    return true;
  };
  switch (code) {
    case kEditNextCell:
      // Only the first row starts beside the current cell; later rows start at column 0. With 3
      // columns and 2 rows, (0, 2) starts at c = 3, which ends the inner loop, and (1, 0) is asked
      // next. From (1, 2) the rows run out and the result is false.
      for (int r = row_, c = column_ + 1; r < rows; ++r, c = 0)
        for (; c < columns; ++c)
          if (ask(r, c)) return true;
      return false;
    case kEditPreviousCell:
      // Mirror image of the forward scan: from column 0 the inner loop is empty and the search
      // goes on at the last column of the row above.
      for (int r = row_, c = column_ - 1; r >= 0; --r, c = columns - 1)
        for (; c >= 0; --c)
          if (ask(r, c)) return true;
      return false;
    case kEditUp:
      for (int r = row_ - 1; r >= 0; --r)
        if (ask(r, column_)) return true;
      return false;
    case kEditDown:
      for (int r = row_ + 1; r < rows; ++r)
        if (ask(r, column_)) return true;
      return false;
    default:
      return false;
  }
}

// A commit answers true even when the grid refuses the text, so a refused edit still closes and
// the cell keeps its old content. A move answers false when there is no cell to go to, which
// leaves this editor open.
bool PWXMFCListLabelEdit::OnEvent(int code) {
  if (!list_) return true;
  if (code == kEditCommit) {
    std::string text = Utf8(this->text());
    // Keeps the first line only: "a\nb" becomes "a". Without a line break find_first_of returns
    // npos and the whole text stays.
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.size() > 256) text.resize(256);
    PWXMFCListCtrlEvent ev;
    ev.row = row_;
    ev.column = column_;
    // Points into the local string, which stays unchanged until after kListStored, so listeners
    // may read it during either call but must not keep it.
    ev.text = text.c_str();
    if (list_->OnEvent(kListCommit, &ev)) {
      list_->SetItemText(row_, column_, QString::fromStdString(text));
      list_->OnEvent(kListStored, &ev);
    }
    return true;
  }
  // Relies on the four movement codes being consecutive, with kEditNextCell lowest and kEditDown
  // highest. Other codes are simply accepted.
  if (code < kEditNextCell || code > kEditDown) return true;
  int row = 0;
  int column = 0;
  if (!Find(code, &row, &column)) return false;
  if (row == row_ && column == column_) return false;
  // Taken before Close so that the lines after it need no member of an editor that has been
  // closed.
  PWXMFCListCtrl* list = list_;
  committing_ = 1;
  if (OnEvent(kEditCommit)) Close();
  list->EnsureVisibleItem(row, column);
  // The constructor registers the new editor with the grid and parents it to the viewport, so the
  // pointer need not be kept here.
  new PWXMFCListLabelEdit(list, row, column, 0);
  return true;
}

// ---- Grid ------------------------------------------------------------------------------

PWXMFCListCtrl::PWXMFCListCtrl(uint32_t style, QWidget* parent)
    : QTableWidget(parent), style_(style) {
  setShowGrid(false);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt's built-in cell editing is switched off because PWXMFCListLabelEdit does that job.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
}

PWXMFCListCtrl::~PWXMFCListCtrl() {
  // In a destructor virtual calls stop at this class, so an OnEvent override in a subclass no
  // longer sees kListDeleteData. A subclass that frees row data there has to call OnDestroy
  // earlier; the destroyed_ flag then makes this call do nothing.
  OnDestroy();
  // Editors are children of the viewport and go with it, after this part of
  // the grid is gone.
  for (auto* e : viewport()->findChildren<PWXMFCListLabelEdit*>()) e->DetachList();
  editor_ = nullptr;
}

PWXMFCListCtrl* PWXMFCListCtrl::CreateObject() {
  return new PWXMFCListCtrl(0);
}
const char* PWXMFCListCtrl::GetThisClass() {
  return "PWXMFCListCtrl";
}

// Creates the item on first use and hands it to the table, which owns it from then on. Positions
// outside the grid give null, so callers must check unless they know the cell exists.
QTableWidgetItem* PWXMFCListCtrl::Cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem* it = item(row, column);
  if (!it) {
    it = new QTableWidgetItem;
    setItem(row, column, it);
  }
  return it;
}

int PWXMFCListCtrl::AppendItem(unsigned string_id) {
  // The temporary resource string lives until the end of the full expression, so its pointer stays
  // valid throughout the call.
  return AppendItem(PWXMFCResourceString(string_id).c_str());
}

int PWXMFCListCtrl::AppendItem(const char* text) {
  const int row = rowCount();
  insertRow(row);
  // A grid without columns gets one here; otherwise Cell would return null for column 0 and the
  // next line would dereference it.
  if (columnCount() == 0) setColumnCount(1);
  Cell(row, 0)->setText(QString::fromUtf8(text ? text : ""));
  return row;
}

bool PWXMFCListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= rowCount()) return false;
  // The owner is told while the row still exists, and only if its data is non-zero.
  if (const intptr_t data = GetItemData(row)) {
    PWXMFCListCtrlEvent ev;
    ev.row = row;
    ev.item_data = data;
    OnEvent(kListDeleteData, &ev);
  }
  if (editor_ && editor_->Row() == row) {
    PWXMFCListLabelEdit* e = editor_;
    // Forgotten before it is hidden, and destroyed through deleteLater, because the deletion may
    // have been started from one of the editor's own events.
    editor_ = nullptr;
    e->hide();
    e->deleteLater();
  }
  removeRow(row);
  return true;
}

void PWXMFCListCtrl::Clear() {
  // Goes through DeleteItem rather than dropping all rows at once, so that each row holding data
  // is reported.
  for (int n = rowCount(); n > 0; --n) DeleteItem(0);
}

// The selection is read again after every deletion because the remaining rows move up. With rows 1
// and 3 selected, row 1 goes first, and the old row 3 is then found as row 2.
void PWXMFCListCtrl::ClearSelected() {
  for (;;) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    int first = rows.front().row();
    for (const auto& i : rows) first = std::min(first, i.row());
    DeleteItem(first);
  }
}

void PWXMFCListCtrl::DeleteSelectedItem() {
  ClearSelected();
}

void PWXMFCListCtrl::UnselectAll() {
  clearSelection();
  selectionModel()->clearCurrentIndex();
}

namespace {

Qt::Alignment AlignmentOf(int format) {
  // Only the low two bits count: 5 & 3 is 1, which is right aligned, while 0 and 3 both fall to
  // left.
  switch (format & 3) {
    case 1:
      return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

bool PWXMFCListCtrl::InsertColumns(const char* const* texts, const int* widths, const int* formats,
                                   int count, int width, int format) {
  for (int i = 0; i < count; ++i) {
    // Inserts from index 0 upward, so the new columns land in front of existing ones. Each array
    // may be null, in which case the single width or format applies to every new column.
    insertColumn(i);
    auto* h = new QTableWidgetItem(QString::fromUtf8(texts && texts[i] ? texts[i] : ""));
    h->setTextAlignment(AlignmentOf(formats ? formats[i] : format));
    setHorizontalHeaderItem(i, h);
    setColumnWidth(i, widths ? widths[i] : width);
  }
  return true;
}

bool PWXMFCListCtrl::InsertColumns(const unsigned* ids, const int* widths, const int* formats,
                                   int count, int width, int format) {
  std::vector<PWXMFCResourceString> strings;
  std::vector<const char*> texts;
  // All strings are built before any pointer is taken, since growth of the vector can move them
  // and leave earlier c_str results dangling.
  for (int i = 0; i < count; ++i) strings.emplace_back(ids ? ids[i] : 0);
  for (const auto& s : strings) texts.push_back(s.c_str());
  return InsertColumns(texts.data(), widths, formats, count, width, format);
}

void PWXMFCListCtrl::SetColumnText(int column, unsigned string_id) {
  SetColumnText(column, PWXMFCResourceString(string_id).c_str());
}

void PWXMFCListCtrl::SetColumnText(int column, const char* text) {
  if (column < 0 || column >= columnCount()) return;
  if (!horizontalHeaderItem(column)) setHorizontalHeaderItem(column, new QTableWidgetItem);
  horizontalHeaderItem(column)->setText(QString::fromUtf8(text ? text : ""));
}

int PWXMFCListCtrl::GetColumnCount() const {
  // Never less than 1, so an empty grid counts as having the single column that AppendItem would
  // create.
  return columnCount() > 0 ? columnCount() : 1;
}

// Walks the columns in displayed order and returns the logical index. No scroll offset is applied,
// so x is measured from the left edge of the first column. Intervals are half open: with three
// 60-pixel columns, 60 belongs to the second and 180 gives -1.
int PWXMFCListCtrl::GetColumnByPosition(const QPoint& point) const {
  int left = 0;
  for (int c = 0; c < columnCount(); ++c) {
    const int right = left + columnWidth(horizontalHeader()->logicalIndex(c));
    if (point.x() >= left && point.x() < right) return horizontalHeader()->logicalIndex(c);
    left = right;
  }
  return -1;
}

void PWXMFCListCtrl::EnsureVisibleItem(int row, int column) {
  if (row < 0 || row >= rowCount()) return;
  scrollTo(model()->index(row, 0));
  // Read after scrollTo, which may already have moved the cell.
  const QRect r = visualRect(model()->index(row, column));
  QScrollBar* bar = horizontalScrollBar();
  if (r.left() < 0) {
    bar->setValue(bar->value() + r.left());
  } else if (r.right() >= viewport()->width()) {
    bar->setValue(bar->value() + r.right() + 1 - viewport()->width());
  }
}

QString PWXMFCListCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

void PWXMFCListCtrl::SetItemText(int row, int column, const QString& text) {
  if (QTableWidgetItem* it = Cell(row, column)) it->setText(text);
}

// The value is kept on the item in column 0. Zero doubles as "no data", so a row set to 0 never
// raises kListDeleteData.
intptr_t PWXMFCListCtrl::GetItemData(int row) const {
  const QTableWidgetItem* it = item(row, 0);
  return it ? static_cast<intptr_t>(it->data(Qt::UserRole).toLongLong()) : 0;
}

void PWXMFCListCtrl::SetItemData(int row, intptr_t data) {
  if (QTableWidgetItem* it = Cell(row, 0)) it->setData(Qt::UserRole, static_cast<qlonglong>(data));
}

// ---- Typed values ----------------------------------------------------------------------

bool PWXMFCListCtrl::GetItemValue(int row, int column, int* out) const {
  const std::string text = Utf8(GetItemText(row, column));
  if (text.empty() || !out) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 takes the C prefixes: "0x10" is 16 and "010" is 8. errno is cleared beforehand because
  // strtol leaves it alone on success.
  const long v = strtol(text.c_str(), &end, 0);
  // The whole text must be used, so "12 " fails. The explicit bounds matter where long is wider
  // than 32 bits; on failure the output is left untouched.
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool PWXMFCListCtrl::GetItemValue(int row, int column, unsigned* out) const {
  int v = 0;
  // Built on the int version, so it takes the same notation and the range 0 to 2147483647.
  if (!out || !GetItemValue(row, column, &v) || v < 0) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

bool PWXMFCListCtrl::GetItemValue(int row, int column, double* out) const {
  const std::string text = Utf8(GetItemText(row, column));
  if (text.empty() || !out) return false;
  char* end = nullptr;
  // strtod has no octal form, so "010" reads as 10 here although the int overload gives 8.
  const double v = strtod(text.c_str(), &end);
  if (*end != '\0') return false;
  *out = v;
  return true;
}

bool PWXMFCListCtrl::GetItemValue(int row, int column, float* out) const {
  double v = 0;
  if (!out || !GetItemValue(row, column, &v)) return false;
  *out = static_cast<float>(v);
  return true;
}

void PWXMFCListCtrl::SetItemValue(int row, int column, int value) {
  SetItemText(row, column, QString::number(value));
}

void PWXMFCListCtrl::SetItemValue(int row, int column, unsigned value) {
  SetItemText(row, column, QString::number(value));
}

void PWXMFCListCtrl::SetItemValue(int row, int column, float value, int decimals) {
  SetItemValue(row, column, static_cast<double>(value), decimals);
}

void PWXMFCListCtrl::SetItemValue(int row, int column, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // With at most 60 decimals the longest double needs a sign, 309 digits, a point and 60 more
  // digits: 371 characters, which fits the 400-byte buffer.
  if (decimals > 60) decimals = 60;
  char format[16];
  // Builds the format first: 3 decimals give "%.3f".
  snprintf(format, sizeof format, "%%.%df", decimals);
  char buf[400];
  snprintf(buf, sizeof buf, format, value);
  reduce0(buf, 0);
  SetItemText(row, column, QString::fromUtf8(buf));
}

// ---- Drawing -----------------------------------------------------------------------------

int PWXMFCListCtrl::TopRow() const {
  // rowAt gives -1 when no row lies at the top edge; that becomes 0, leaving -1 to mean an empty
  // grid.
  return rowCount() > 0 ? std::max(rowAt(0), 0) : -1;
}

int PWXMFCListCtrl::LastVisibleRow() const {
  if (rowCount() == 0) return -1;
  const int r = rowAt(viewport()->height() - 1);
  // When the rows end above the bottom edge rowAt finds nothing, and the last row is the answer.
  return r < 0 ? rowCount() - 1 : r;
}

// The caller must hand the painter to EndCustomDraw, which deletes it. Qt allows painting on a
// widget only during its paint event, so the pair belongs there.
QPainter* PWXMFCListCtrl::BeginCustomDraw() {
  return new QPainter(viewport());
}

void PWXMFCListCtrl::EndCustomDraw(QPainter* painter) {
  delete painter;
  if (editor_) {
    editor_->raise();
    editor_->update();
  }
}

void PWXMFCListCtrl::DrawGrid(QPainter* p, uint32_t colour) {
  if (!p || rowCount() == 0) return;
  const int height = rowHeight(0) > 0 ? rowHeight(0) : 1;
  int right = -horizontalOffset();
  for (int c = 0; c < columnCount(); ++c) right += columnWidth(c);
  const int top = TopRow();
  // One line more than the full rows that fit, to cover a partly visible one. At height 20 and a
  // 200-pixel viewport that is at most 11; a grid of 2 rows draws 2, at y 19 and 39.
  const int lines = std::min(rowCount() - top, viewport()->height() / height + 1);
  p->save();
  p->setPen(QPen(FromRgb(colour), 1));
  int y = height - 1;
  int last_y = y;
  for (int i = 0; i < lines; ++i, y += height) {
    p->drawLine(0, y, right, y);
    last_y = y;
  }
  int x = -horizontalOffset();
  for (int c = 0; c < columnCount(); ++c) {
    x += columnWidth(horizontalHeader()->logicalIndex(c));
    // Vertical lines stop at the last horizontal one, so nothing is drawn below the final row.
    p->drawLine(x - 1, 0, x - 1, last_y);
  }
  p->restore();
}

// Fills the visible part of a cell range and draws the text again over the fill. A negative last
// row or column means up to the end. A range wholly outside the view leaves from greater than to,
// and the loop does not run.
void PWXMFCListCtrl::DrawColorItem(QPainter* p, int first_row, int last_row, int first_column,
                                   int last_column, PWXMFCColourFn fn, intptr_t user) {
  if (!p || !isEnabled() || rowCount() == 0) return;
  const int top = TopRow();
  const int bottom = LastVisibleRow();
  const int from = std::max(first_row, top);
  const int to = last_row < 0 ? bottom : std::min(last_row, bottom);
  const int last_col =
      last_column < 0 ? columnCount() - 1 : std::min(last_column, columnCount() - 1);
  p->save();
  p->setFont(font());
  p->setBackgroundMode(Qt::TransparentMode);
  p->setPen(Qt::NoPen);
  for (int r = from; r <= to; ++r) {
    for (int c = std::max(first_column, 0); c <= last_col; ++c) {
      int skip = 0;
      // Without a callback, user itself is the colour. With one, a non-zero skip leaves that cell
      // as it was.
      const uint32_t colour = fn ? fn(this, r, c, &skip, user) : static_cast<uint32_t>(user);
      if (skip) continue;
      const QRect cell = visualRect(model()->index(r, c));
      p->fillRect(cell, FromRgb(colour));
      const QString text = GetItemText(r, c);
      const QFontMetrics fm(font());
      const int room = cell.width() - fm.horizontalAdvance(text);
      p->setPen(palette().color(QPalette::Text));
      // Text is centred only if that leaves about 6 pixels on each side. In a 60-pixel cell,
      // 40-pixel text leaves 20 and is centred; 56-pixel text leaves 4, so it starts 6 pixels in
      // and is elided to 54.
      if (room >= 12) {
        p->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, text);
      } else {
        const QRect inset = cell.adjusted(6, 0, 0, 0);
        p->drawText(inset, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(text, Qt::ElideRight, std::max(inset.width(), 0)));
      }
      p->setPen(Qt::NoPen);
    }
  }
  p->restore();
}

// ---- Events ------------------------------------------------------------------------------

bool PWXMFCListCtrl::OnEvent(int code, PWXMFCListCtrlEvent* event) {
  if (code == kListGridColour && event) event->colour = 0;
  return true;
}

void PWXMFCListCtrl::OnDestroy() {
  if (destroyed_) return;
  // Set before the loop so that a handler calling back into OnDestroy cannot report the rows
  // twice. The rows themselves stay in the table.
  destroyed_ = true;
  for (int r = 0; r < rowCount(); ++r) {
    if (const intptr_t data = GetItemData(r)) {
      PWXMFCListCtrlEvent ev;
      ev.row = r;
      ev.item_data = data;
      OnEvent(kListDeleteData, &ev);
    }
  }
}

void PWXMFCListCtrl::CommitEditor() {
  if (!editor_) return;
  // A commit through the edit's own Return path: event 1 then close.
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent is synchronous, so the commit has been handled on return and the event can live on
  // the stack.
  QCoreApplication::sendEvent(editor_, &ret);
}

// Returns the column hit, or -1 when no cell is under the point. With a non-negative flag, column
// 0 returns at once without touching the selection, and only x is looked at.
int PWXMFCListCtrl::PrepareContextMenu(const QPoint& screen, int flag) {
  const QPoint pt = viewport()->mapFromGlobal(screen);
  if (flag >= 0 && columnAt(pt.x()) == 0) return 0;
  const QModelIndex idx = indexAt(pt);
  if (!idx.isValid()) return -1;
  // A row that is already selected keeps the whole selection, so the menu can act on several rows;
  // any other row becomes the only one selected.
  if (idx.column() != 0 && !selectionModel()->isRowSelected(idx.row(), QModelIndex())) {
    clearSelection();
    selectRow(idx.row());
    setCurrentIndex(idx);
  }
  return idx.column();
}

void PWXMFCListCtrl::paintEvent(QPaintEvent* e) {
  QTableWidget::paintEvent(e);
  // Bit 0 of the style turns the lines on. They are drawn after the base class has painted, so
  // they lie on top of the cells.
  if (!(style_ & 1)) return;
  PWXMFCListCtrlEvent ev;
  OnEvent(kListGridColour, &ev);
  QPainter p(viewport());
  DrawGrid(&p, ev.colour);
}

void PWXMFCListCtrl::scrollContentsBy(int dx, int dy) {
  // An editor's rectangle is computed once, at creation, so it is committed before the cells move
  // beneath it. Any scroll, including one from EnsureVisibleItem, can therefore end an edit.
  CommitEditor();
  QTableWidget::scrollContentsBy(dx, dy);
}

void PWXMFCListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->pos());
  if (idx.isValid()) {
    PWXMFCListCtrlEvent ev;
    // Only the row is filled in; the handler gets no column from this event.
    ev.row = idx.row();
    OnEvent(kListDoubleClick, &ev);
  }
  QTableWidget::mouseDoubleClickEvent(e);
}

void PWXMFCListCtrl::mousePressEvent(QMouseEvent* e) {
  // Keeps the selection for a context menu over the data columns.
  if (e->button() == Qt::RightButton && columnAt(e->pos().x()) != 0 &&
      !selectionModel()->selectedRows().isEmpty()) {
    e->accept();
    return;
  }
  QTableWidget::mousePressEvent(e);
}
