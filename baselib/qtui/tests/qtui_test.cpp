// Edits, slider edits, the editable grid and the dialog functions on the
// offscreen platform.
#include "baselib/qtui.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "baselib/ds.h"
#include "baselib/ol.h"

// The offscreen platform plugin never deletes its screen, and the font
// configuration it loads keeps its caches; nothing else is let through.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this hook up by name, hence the C linkage and default visibility. Each
  // line holds one pattern.
  return "leak:libqoffscreen.so\nleak:libfontconfig.so\n";
}

namespace {

// One application serves the whole process, since Qt allows a single instance. It is created on
// first use and never deleted. argc and argv are static because QApplication refers to them for as
// long as it lives.
QApplication* App() {
  static int argc = 1;
  static char name[] = "qtui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

void Flush() {
  // Deferred deletions are sent explicitly: with no event loop running, processEvents alone would
  // leave objects passed to deleteLater alive, and the checks for a closed edit would fail.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Delivers the key synchronously to the given widget, whether or not it has the focus.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}

// Gives each test a fresh, visible parent window. Widgets created under it are deleted with it, so
// a test needs to delete only what it wants gone earlier.
class Base : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    parent_ = new QWidget;
    parent_->resize(400, 300);
    parent_->show();
  }
  void TearDown() override {
    delete parent_;
    Flush();
  }
  QWidget* parent_ = nullptr;
};

// ---- Edits ------------------------------------------------------------------------

class RecordingEdit : public PWXMFCEdit {
 public:
  // Must be set before the first event arrives, because OnEvent writes through it unchecked.
  std::vector<int>* codes = nullptr;
  // What the edit is told after each event: false keeps it open on Return, true lets it close.
  bool answer = false;

 protected:
  bool OnEvent(int code) override {
    codes->push_back(code);
    return answer;
  }
};

using Edits = Base;

// Codes seen here are 1 for commit, 3 next cell, 4 previous cell, 5 up and 6 down. Left and Right
// leave the cell only from the matching end of the text: in "abc", Left at caret 0 raises 4, while
// at caret 1 it just moves the caret and raises nothing.
TEST_F(Edits, KeysRaiseTheirEvents) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    int caret;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {Qt::Key_Left, Qt::NoModifier, "abc", 0, {4}},
      {Qt::Key_Left, Qt::NoModifier, "abc", 1, {}},
      {Qt::Key_Right, Qt::NoModifier, "abc", 3, {3}},
      {Qt::Key_Right, Qt::NoModifier, "abc", 2, {}},
      {Qt::Key_Up, Qt::NoModifier, "", 0, {5}},
      {Qt::Key_Down, Qt::NoModifier, "", 0, {6}},
      {Qt::Key_Tab, Qt::NoModifier, "", 0, {3}},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", 0, {4}},
      {Qt::Key_Return, Qt::NoModifier, "", 0, {1}},  // answered false: the edit stays
  };
  for (const auto& c : cases) {
    // The edit writes here by pointer, so it has to be deleted before this iteration ends.
    std::vector<int> codes;
    auto* e = new RecordingEdit;
    e->codes = &codes;
    ASSERT_EQ(e->Create(parent_, QRect(0, 0, 100, 20), 0), 1);
    e->setText(c.text);
    e->setCursorPosition(c.caret);
    // QPointer turns null when the widget is destroyed, which makes it possible to ask about an
    // edit that may be gone.
    QPointer<QWidget> alive(e);
    Key(e, c.key, c.mods);
    Flush();
    EXPECT_EQ(codes, c.codes) << c.key << " at " << c.caret;
    EXPECT_FALSE(alive.isNull());
    delete e;
  }
}

// Code 2 is the cancel. It closes the edit whatever the answer, whereas a commit closes it only
// when the answer is true.
TEST_F(Edits, EscapeCancelsAndReturnCommits) {
  std::vector<int> codes;
  auto* e = new RecordingEdit;
  e->codes = &codes;
  e->Create(parent_, QRect(0, 0, 100, 20), 0);
  QPointer<QWidget> alive(e);
  Key(e, Qt::Key_Escape);  // gone even though the answer is false
  Flush();
  EXPECT_EQ(codes, std::vector<int>{2});
  EXPECT_TRUE(alive.isNull());

  codes.clear();
  e = new RecordingEdit;
  e->codes = &codes;
  e->answer = true;
  e->Create(parent_, QRect(0, 0, 100, 20), 0);
  alive = e;
  Key(e, Qt::Key_Return);
  Flush();
  EXPECT_EQ(codes, std::vector<int>{1});  // no second commit as it goes
  EXPECT_TRUE(alive.isNull());

  // Losing the focus commits too.
  codes.clear();
  e = new RecordingEdit;
  e->codes = &codes;
  e->answer = true;
  e->Create(parent_, QRect(0, 0, 100, 20), 0);
  alive = e;
  // Sent by hand, so the result does not depend on how the platform moves the focus between
  // windows.
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(e, &out);
  Flush();
  EXPECT_EQ(codes, std::vector<int>{1});
  EXPECT_TRUE(alive.isNull());
}

// Wheel down raises 6 and wheel up raises 5, the vertical moves. Shift with wheel down gives 3 and
// Ctrl with wheel up gives 4, the horizontal ones.
TEST_F(Edits, WheelMovesBetweenCells) {
  std::vector<int> codes;
  auto* e = new RecordingEdit;
  e->codes = &codes;
  e->Create(parent_, QRect(0, 0, 100, 20), 0);
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent w(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(e, &w);
  };
  wheel(-120, Qt::NoModifier);
  wheel(-120, Qt::ShiftModifier);
  wheel(120, Qt::NoModifier);
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(codes, (std::vector<int>{6, 3, 5, 4}));
  delete e;
}

// Stands in for a dialog: it counts the horizontal scroll events it receives and remembers the id
// of the last sender.
class ScrollWatcher : public QWidget {
 public:
  int scrolls = 0;
  int last_id = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == PWXMFCScrollEvent::HorizontalType()) {
      ++scrolls;
      last_id = static_cast<PWXMFCScrollEvent*>(e)->Id();
      // Returning true marks the event as handled, so QWidget does not see it.
      return true;
    }
    return QWidget::event(e);
  }
};

// The edit finds its slider by dialog item id, which is why the id is set before SetSlider(7).
// Return applies 40 and sends one scroll event. A second Return with the same value sends none, so
// the count stays at 1.
TEST_F(Edits, SliderEditMovesItsSliderOnce) {
  auto* dialog = new ScrollWatcher;
  dialog->setParent(parent_);
  auto* slider = new QSlider(Qt::Horizontal, dialog);
  slider->setRange(0, 100);
  slider->setValue(10);
  SetDialogItemId(slider, 7);
  auto* edit = new PWXMFCHSliderEdit;
  edit->Create(dialog, QRect(0, 0, 60, 20), 0);
  edit->SetSlider(7);
  edit->setText("40");
  Key(edit, Qt::Key_Return);
  EXPECT_EQ(slider->value(), 40);
  EXPECT_EQ(dialog->scrolls, 1);
  EXPECT_EQ(dialog->last_id, 7);
  Key(edit, Qt::Key_Return);
  Flush();
  EXPECT_EQ(dialog->scrolls, 1);
  // Cancelling shows the slider's position again; the edit stays.
  edit->setText("99");
  QPointer<QWidget> alive(edit);
  Key(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->text(), "40");
}

TEST_F(Edits, WindowValues) {
  auto* label = new QLabel(parent_);
  SetDialogItemId(label, 12);
  EXPECT_EQ(SetWindowReal(label, 2.5, 0), 1);
  EXPECT_EQ(label->text(), "2.5");
  // The format word carries the width in its high half and the decimals in its low half: 6 and 2
  // turn 2.5 into "  2.50", six characters with two leading spaces. A format of 0 gave the short
  // form "2.5".
  SetWindowReal(parent_, 12, 2.5, (6u << 16) | 2);
  EXPECT_EQ(label->text(), "  2.50");
  label->setText("12abc");
  // Reading stops at the first character that is not part of the number, so "12abc" counts as 12.
  EXPECT_EQ(GetWindowInt(label), 12);
  EXPECT_EQ(GetWindowInt(parent_, 12), 12);
  EXPECT_DOUBLE_EQ(GetWindowReal(parent_, 12), 12.0);
  SetWindowInt(parent_, 12, -7);
  EXPECT_EQ(label->text(), "-7");
  // The text is cut to the format's length and the spare characters.
  EXPECT_EQ(MFCSetWindowText(label, "%s", 3, "abcdefgh"), 1);
  EXPECT_EQ(label->text(), "abcdef");
  // The form that takes a dialog and an id returns 0 although the text is set, so the two forms'
  // results must not be compared with each other.
  EXPECT_EQ(MFCSetWindowText(parent_, 12, "%d", 4, 5), 0);
  EXPECT_EQ(label->text(), "5");

  SetResourceString(101, "Speed");
  EXPECT_STREQ(PWXMFCResourceString(101).c_str(), "Speed");
  // An id that was never registered gives an empty string, not null, so callers can use the
  // pointer directly.
  EXPECT_STREQ(PWXMFCResourceString(102).c_str(), "");
}

TEST_F(Edits, FirstViewOfADocument) {
  QObject document;
  // A document without views and a null document both answer null.
  EXPECT_EQ(GetFirstView(&document), nullptr);
  EXPECT_EQ(GetFirstView(nullptr), nullptr);
  auto* first = new QWidget(parent_);
  auto* second = new QWidget(parent_);
  AddDocumentView(&document, first);
  AddDocumentView(&document, second);
  AddDocumentView(&document, first);  // listed once
  EXPECT_EQ(GetFirstView(&document), first);
  // A view that goes leaves the list; the next one is first.
  delete first;
  EXPECT_EQ(GetFirstView(&document), second);
  delete second;
  EXPECT_EQ(GetFirstView(&document), nullptr);
  // Each document has its own list.
  QObject other;
  auto* third = new QWidget(parent_);
  AddDocumentView(&other, third);
  EXPECT_EQ(GetFirstView(&document), nullptr);
  EXPECT_EQ(GetFirstView(&other), third);
}

// ---- Grid -----------------------------------------------------------------------------

class Grid : public PWXMFCListCtrl {
 public:
  using PWXMFCListCtrl::PrepareContextMenu;
  using PWXMFCListCtrl::PWXMFCListCtrl;
  // Events are copied by value, but their text pointer refers to a string that lives only during
  // the call. Later checks should read just the numeric fields.
  std::vector<std::pair<int, PWXMFCListCtrlEvent>> events;
  // Answer given to kListCommit; set it to false to make the grid refuse an edit.
  bool commit_answer = true;
  bool OnEvent(int code, PWXMFCListCtrlEvent* ev) override {
    // Recorded before the answer is chosen, so refused commits are counted too. The event is
    // dereferenced, so callers must not pass null.
    events.push_back({code, *ev});
    if (code == kListCommit) return commit_answer;
    return PWXMFCListCtrl::OnEvent(code, ev);
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& e : events) n += e.first == code;
    return n;
  }
};

// Starts each test with three 60-pixel columns and the rows "r0" and "r1". Only column 0 has item
// objects at first, so tests on other columns also cover empty cells. Style 0 leaves the grid
// lines off, which keeps colour requests out of the recorded events.
class Grids : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    grid_ = new Grid(0, parent_);
    grid_->resize(300, 200);
    const char* titles[] = {"a", "b", "c"};
    grid_->InsertColumns(titles, nullptr, nullptr, 3, 60, 0);
    grid_->AppendItem("r0");
    grid_->AppendItem("r1");
    grid_->show();
  }
  Grid* grid_ = nullptr;
};

// Tab from (0, 2) runs past the last column and lands on (1, 0). From (1, 2) no cell is left, so
// the same editor stays active. Shift+Tab then steps back to (1, 1).
TEST_F(Grids, TabWrapsAndStopsAtTheLastCell) {
  auto* e = new PWXMFCListLabelEdit(grid_, 0, 2, 0);
  ASSERT_EQ(grid_->ActiveEditor(), e);
  Key(e, Qt::Key_Tab);
  Flush();
  ASSERT_NE(grid_->ActiveEditor(), nullptr);
  EXPECT_EQ(grid_->ActiveEditor()->Row(), 1);
  EXPECT_EQ(grid_->ActiveEditor()->Column(), 0);
  // Constructing an editor makes it the active one at once, replacing the editor that Tab opened.
  auto* last = new PWXMFCListLabelEdit(grid_, 1, 2, 0);
  Flush();
  Key(last, Qt::Key_Tab);
  Flush();
  EXPECT_EQ(grid_->ActiveEditor(), last);
  Key(last, Qt::Key_Backtab, Qt::ShiftModifier);
  Flush();
  EXPECT_EQ(grid_->ActiveEditor()->Column(), 1);
}

// The two halves differ only in the grid's answer. The editor closes both times, but the text
// reaches the cell, and kListStored follows, only after an accepted commit.
TEST_F(Grids, RefusedCommitKeepsTheTextButCloses) {
  grid_->SetItemText(0, 1, "old");
  grid_->commit_answer = false;
  auto* e = new PWXMFCListLabelEdit(grid_, 0, 1, 0);
  EXPECT_EQ(e->text(), "old");
  e->setText("new");
  Key(e, Qt::Key_Return);
  Flush();
  EXPECT_EQ(grid_->GetItemText(0, 1), "old");
  EXPECT_EQ(grid_->ActiveEditor(), nullptr);
  EXPECT_EQ(grid_->Count(kListStored), 0);

  grid_->commit_answer = true;
  e = new PWXMFCListLabelEdit(grid_, 0, 1, 0);
  e->setText("new");
  Key(e, Qt::Key_Return);
  Flush();
  EXPECT_EQ(grid_->GetItemText(0, 1), "new");
  EXPECT_EQ(grid_->Count(kListStored), 1);
}

// Row 0 has no data, so deleting it is silent. That moves the row holding 0x1234 up to index 0,
// and the second deletion of row 0 is the one that reports it.
TEST_F(Grids, DeleteSendsEventSixOnlyForItemData) {
  grid_->SetItemData(1, 0x1234);
  grid_->AppendItem("r2");
  EXPECT_TRUE(grid_->DeleteItem(0));
  EXPECT_EQ(grid_->Count(kListDeleteData), 0);
  EXPECT_TRUE(grid_->DeleteItem(0));  // the row that held the data
  ASSERT_EQ(grid_->Count(kListDeleteData), 1);
  EXPECT_EQ(grid_->events.back().second.item_data, 0x1234);
  grid_->SetItemData(0, 9);
  // Reports the data 9 of the remaining row but leaves the row in place; it is Clear that brings
  // the row count to 0.
  grid_->OnDestroy();
  EXPECT_EQ(grid_->Count(kListDeleteData), 2);
  grid_->Clear();
  EXPECT_EQ(grid_->rowCount(), 0);
}

// Shows where the overloads part: "010" is 8 as an int but 10 as a double, "1.5" fails for
// integers because parsing stops at the point, "-5" is refused as unsigned, and the trailing space
// in "12 " fails everywhere.
TEST_F(Grids, TypedValues) {
  struct Case {
    const char* text;
    bool int_ok;
    int int_value;
    bool unsigned_ok;
    bool double_ok;
    double double_value;
  };
  const Case cases[] = {
      {"0x10", true, 16, true, true, 16.0}, {"-5", true, -5, false, true, -5.0},
      {"010", true, 8, true, true, 10.0},   {"1.5", false, 0, false, true, 1.5},
      {"12 ", false, 0, false, false, 0},   {"", false, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    grid_->SetItemText(0, 1, c.text);
    int i = 0;
    unsigned u = 0;
    double d = 0;
    float f = 0;
    EXPECT_EQ(grid_->GetItemValue(0, 1, &i), c.int_ok) << c.text;
    if (c.int_ok) {
      EXPECT_EQ(i, c.int_value) << c.text;
    }
    EXPECT_EQ(grid_->GetItemValue(0, 1, &u), c.unsigned_ok) << c.text;
    EXPECT_EQ(grid_->GetItemValue(0, 1, &d), c.double_ok) << c.text;
    if (c.double_ok) {
      EXPECT_DOUBLE_EQ(d, c.double_value) << c.text;
    }
    EXPECT_EQ(grid_->GetItemValue(0, 1, &f), c.double_ok) << c.text;
  }
  // Three decimals first give "2.500", and the trailing zeros are then dropped. The next case
  // loses its point as well: "2.00" becomes "2".
  grid_->SetItemValue(0, 1, 2.5, 3);
  EXPECT_EQ(grid_->GetItemText(0, 1), "2.5");
  grid_->SetItemValue(0, 1, 2.0f, 2);
  EXPECT_EQ(grid_->GetItemText(0, 1), "2");
  // The u suffix selects the unsigned overload; the value lies beyond the range of int.
  grid_->SetItemValue(0, 1, 4000000000u);
  EXPECT_EQ(grid_->GetItemText(0, 1), "4000000000");
  grid_->SetItemValue(0, 1, -3);
  EXPECT_EQ(grid_->GetItemText(0, 1), "-3");
}

// With 202 rows in a 200-pixel grid, row 100 is below the view. Asking for rows from 100 to the
// end therefore paints nothing, while starting at 0 paints the visible ones. A disabled grid
// paints nothing at all.
TEST_F(Grids, ColourCellsOnlyInTheVisibleRange) {
  for (int i = 0; i < 200; ++i) grid_->AppendItem("x");
  QCoreApplication::processEvents();
  ASSERT_LT(grid_->LastVisibleRow(), 100);
  // Draws into an image instead of the viewport, so the pixels can be read back: any that is not
  // white means a cell was filled.
  auto painted = [&](int first_row) {
    QImage image(grid_->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter p(&image);
      // With a null callback the last argument is the colour, here red.
      grid_->DrawColorItem(&p, first_row, -1, 0, -1, nullptr, 0x0000FF);
    }
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != QColor(Qt::white).rgb()) return true;
    return false;
  };
  EXPECT_FALSE(painted(100));
  EXPECT_TRUE(painted(0));
  grid_->setEnabled(false);
  EXPECT_FALSE(painted(0));
}

TEST_F(Grids, ContextMenuAndDoubleClickHits) {
  QCoreApplication::processEvents();
  const QRect cell01 = grid_->visualRect(grid_->model()->index(0, 1));
  const QRect cell11 = grid_->visualRect(grid_->model()->index(1, 1));
  const QRect cell10 = grid_->visualRect(grid_->model()->index(1, 0));
  // PrepareContextMenu expects screen coordinates and maps them back to the viewport itself.
  auto screen = [&](const QRect& r) { return grid_->viewport()->mapToGlobal(r.center()); };
  grid_->selectRow(0);
  // A data column of an unselected row selects that row alone.
  EXPECT_EQ(grid_->PrepareContextMenu(screen(cell11), 0), 1);
  EXPECT_TRUE(grid_->selectionModel()->isRowSelected(1, QModelIndex()));
  EXPECT_FALSE(grid_->selectionModel()->isRowSelected(0, QModelIndex()));
  EXPECT_EQ(grid_->PrepareContextMenu(screen(cell10), 0), 0);
  // Flag 0 takes the early return for column 0, while -1 goes through the cell lookup; both end in
  // 0.
  EXPECT_EQ(grid_->PrepareContextMenu(screen(cell10), -1), 0);
  // The columns end at x = 180 and only two rows exist, so this point hits no cell.
  EXPECT_EQ(grid_->PrepareContextMenu(grid_->viewport()->mapToGlobal(QPoint(250, 190)), 0), -1);

  // A right click on a data column keeps the selection for the menu.
  QMouseEvent right(QEvent::MouseButtonPress, cell01.center(), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  // Sent to the viewport, where a scroll area receives its mouse events. The click is on row 0
  // while row 1 is selected, so default handling would have changed the selection.
  QApplication::sendEvent(grid_->viewport(), &right);
  EXPECT_TRUE(grid_->selectionModel()->isRowSelected(1, QModelIndex()));
  EXPECT_FALSE(grid_->selectionModel()->isRowSelected(0, QModelIndex()));

  QMouseEvent dbl(QEvent::MouseButtonDblClick, cell11.center(), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(grid_->viewport(), &dbl);
  ASSERT_EQ(grid_->Count(kListDoubleClick), 1);
  EXPECT_EQ(grid_->events.back().second.row, 1);
}

// The columns cover 0 to 59, 60 to 119 and 120 to 179, so 179 is the last pixel that hits and 180
// is already outside.
TEST_F(Grids, ColumnsByPosition) {
  EXPECT_EQ(grid_->GetColumnCount(), 3);
  EXPECT_EQ(grid_->GetColumnByPosition(QPoint(0, 0)), 0);
  EXPECT_EQ(grid_->GetColumnByPosition(QPoint(61, 0)), 1);
  EXPECT_EQ(grid_->GetColumnByPosition(QPoint(179, 0)), 2);
  EXPECT_EQ(grid_->GetColumnByPosition(QPoint(180, 0)), -1);
  EXPECT_STREQ(PWXMFCListCtrl::GetThisClass(), "PWXMFCListCtrl");
  // CreateObject returns a grid without a parent, so the caller has to delete it.
  delete PWXMFCListCtrl::CreateObject();
}

// ---- Dialog functions -------------------------------------------------------------------

using Dialogs = Base;

// The value is written even when the result is 0: "12 " yields 12 but is reported as not clean,
// and an empty text yields 0. Starting v at -1 proves the write. A leading 0 means octal, so "017"
// is 15.
TEST_F(Dialogs, NumbersFromItems) {
  auto* edit = new QLineEdit(parent_);
  SetDialogItemId(edit, 1001);
  struct Case {
    const char* text;
    int value;
    int ok;
  };
  const Case cases[] = {{"0x1F", 31, 1}, {"12 ", 12, 0}, {"017", 15, 1}, {"", 0, 0}};
  for (const auto& c : cases) {
    edit->setText(c.text);
    int v = -1;
    EXPECT_EQ(pwxwinGetCtlInt(parent_, 1001, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  edit->setText("2.5");
  double d = 0;
  EXPECT_EQ(GetCtlReal(parent_, 1001, &d), 1);
  EXPECT_DOUBLE_EQ(d, 2.5);
  // No item has the id 999, and a missing item is reported as 0.
  EXPECT_EQ(GetCtlReal(parent_, 999, &d), 0);
  pwxwinSetCtlFmtText(parent_, 1001, "%d-%s", 4, "x");
  EXPECT_EQ(edit->text(), "4-x");
}

TEST_F(Dialogs, EnableChildAndLabels) {
  auto* a = new QLineEdit(parent_);
  auto* b = new QLineEdit(parent_);
  SetDialogItemId(a, 1001);
  SetDialogItemId(b, 1002);
  // The first argument is the new state, so 0 disables both edits. The result is 0 as well and
  // says nothing about that state.
  EXPECT_EQ(enable_child(0, parent_, 1001, 1002, 0), 0);
  EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(pwxwinEnable(parent_, 1001, 1), 0);
  EXPECT_TRUE(a->isEnabled());
  const int ids[] = {1001, 1002};
  const char* texts[] = {"one", "two"};
  set_dlg_item_label(parent_, ids, texts, 2);
  EXPECT_EQ(b->text(), "two");
}

// Writes a menu as text, '-' for a separator and 'i' for an item, so expected layouts can be
// compared as strings.
std::string Shape(QMenu& m) {
  std::string s;
  for (QAction* a : m.actions()) s += a->isSeparator() ? '-' : 'i';
  return s;
}

// Separators at either end vanish and a run between items shrinks to one: "i--i-" becomes "i-i". A
// menu of separators alone ends up empty.
TEST_F(Dialogs, MenuSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"i--i-", "i-i"}, {"--i", "i"}, {"i---i", "i-i"}, {"--", ""}, {"i", "i"}};
  for (const auto& c : cases) {
    QMenu menu;
    for (const char* p = c.in; *p; ++p) {
      if (*p == '-') {
        menu.addSeparator();
      } else {
        menu.addAction("x");
      }
    }
    remove_duplicated_menu_separator(&menu);
    EXPECT_EQ(Shape(menu), c.out) << c.in;
  }
}

// Global because the sink is a plain function without a user argument. It keeps its content
// between tests, so a test that counts boxes clears it first.
std::vector<std::string> g_boxes;
void Sink(const char* title, const char* text) {
  g_boxes.push_back(std::string(title) + ":" + text);
}

TEST_F(Dialogs, StartUpAndNotifyBox) {
  set_notify_sink(Sink);
  g_boxes.clear();
  bool called = false;
  ASSERT_EQ(
      start_ui(
          nullptr, "/base", "/servers", [](void* a) { *static_cast<bool*>(a) = true; }, &called),
      1);
  EXPECT_TRUE(called);
  EXPECT_EQ(olFindObject("uiserver", nullptr), 1);
  char buf[64];
  EXPECT_STREQ(getsym("UI_BASE_PATH", buf, sizeof buf), "/base");
  EXPECT_STREQ(getsym("OL_SERVER_PATH", buf, sizeof buf), "/servers");
  EXPECT_EQ(findsym("APP"), 1);
  get_msg_handler()("n=%d", 5);
  // Longer than the message limit: 511 of the 600 characters arrive in the box.
  const std::string longer(600, 'x');
  get_msg_handler()("%s", longer.c_str());
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0], "Notify:n=5");
  EXPECT_EQ(g_boxes[1].size(), std::string("Notify:").size() + 511);
  EXPECT_EQ(term_ui(), 1);
  // The handler and the sink are process-wide, so they are reset to keep later tests from calling
  // into this one's sink.
  set_msg_handler(nullptr);
  set_notify_sink(nullptr);
}

TEST_F(Dialogs, LibrariesUnloadOnTheMainLoop) {
  set_notify_sink(Sink);
  const std::string lib = OL_TEST_SERVER;
  // start_ui takes the folder of the servers, so the file name is cut off at the last slash.
  const std::string folder = lib.substr(0, lib.rfind('/'));
  ASSERT_EQ(start_ui(nullptr, "/base", folder.c_str(), nullptr, nullptr), 1);
  ol_binding* b = olBindObject("testsrv", nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(olUnbindObject(b), 1);
  // Queued, still loaded until control is back in the loop.
  void* still = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(still, nullptr);
  // RTLD_NOLOAD adds a reference when it finds the library. Without this dlclose the test itself
  // would keep the library loaded and the final check would fail.
  dlclose(still);
  // Gives control to the loop once, which runs the queued unload.
  QCoreApplication::processEvents();
  EXPECT_EQ(dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  term_ui();
  set_msg_handler(nullptr);
  set_notify_sink(nullptr);
}

}  // namespace
