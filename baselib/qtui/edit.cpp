// Line edits that report the keys of in-place editing, slider edits, the
// string table and the window-value functions.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWheelEvent>
#include <map>
#include <mutex>
#include <vector>

#include "baselib/qtui.h"
#include "baselib/text.h"

// ---- Dialog items --------------------------------------------------------------------

QWidget* GetDialogItem(QWidget* dialog, int id) {
  if (!dialog) return nullptr;
  // Searches the whole tree below the dialog, not just direct children, and takes the first match.
  // The validity check matters because an unset property converts to 0 and would match id 0.
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    const QVariant v = child->property(kDialogItemIdProperty);
    if (v.isValid() && v.toInt() == id) return child;
  }
  return nullptr;
}

void SetDialogItemId(QWidget* item, int id) {
  if (item) item->setProperty(kDialogItemIdProperty, id);
}

// ---- PWXMFCEdit -----------------------------------------------------------------------

PWXMFCEdit::PWXMFCEdit() = default;
PWXMFCEdit::~PWXMFCEdit() = default;

// Places the edit inside its parent with the parent's font and gives it the focus. setParent hides
// a widget, so show has to come after it. Returns 0 without a parent.
int PWXMFCEdit::Create(QWidget* parent, const QRect& rect, uint32_t) {
  if (!parent) return 0;
  setParent(parent);
  setFrame(true);
  setGeometry(rect);
  setFont(parent->font());
  show();
  setFocus(Qt::OtherFocusReason);
  return 1;
}

// The hook through which keys, wheel and focus loss are reported. For a commit, true means
// accepted and closes the edit; for the other codes the callers here ignore the result.
bool PWXMFCEdit::OnEvent(int) {
  return false;
}

void PWXMFCEdit::Close() {
  // Set before hide, because hiding takes the focus away and focusOutEvent would commit again.
  // Deletion is deferred since Close is called from inside the edit's own event handlers.
  closing_ = true;
  hide();
  deleteLater();
}

// Keys are caught here and not in keyPressEvent because QWidget::event uses Tab for moving the
// focus before that handler is reached.
bool PWXMFCEdit::event(QEvent* e) {
  if (closing_ || e->type() != QEvent::KeyPress) return QLineEdit::event(e);
  auto* k = static_cast<QKeyEvent*>(e);
  switch (k->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The edit wants every key: Tab never moves the focus on.
      OnEvent(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)
                  ? kEditPreviousCell
                  : kEditNextCell);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Holds off focusOutEvent while the commit is handled: a handler that opens a message box
      // takes the focus and would otherwise cause a second commit. If the value is refused, the
      // flag is cleared and the key goes on to the line edit.
      committing_ = 1;
      if (OnEvent(kEditCommit)) {
        Close();
        return true;
      }
      committing_ = 0;
      break;
    case Qt::Key_Escape:
      // Escape closes the edit whatever the handler returns.
      OnEvent(kEditCancel);
      Close();
      return true;
    case Qt::Key_Left:
      // Only at the very start of the text does Left ask for the previous cell; elsewhere it just
      // moves the cursor. Right does the same at the end of the text.
      if (cursorPosition() == 0) OnEvent(kEditPreviousCell);
      break;
    case Qt::Key_Right:
      if (cursorPosition() >= text().length()) OnEvent(kEditNextCell);
      break;
    case Qt::Key_Up:
      OnEvent(kEditUp);
      break;
    case Qt::Key_Down:
      OnEvent(kEditDown);
      break;
    default:
      break;
  }
  // A handler may have called Close during a move to another cell, and the key must not reach the
  // text then.
  if (closing_) return true;
  return QLineEdit::event(e);
}

void PWXMFCEdit::wheelEvent(QWheelEvent* e) {
  if (closing_) return;
  const Qt::KeyboardModifiers m = e->modifiers();
  if (e->angleDelta().y() <= 0) {
    OnEvent((m & Qt::ShiftModifier) ? kEditNextCell : kEditDown);
  } else {
    OnEvent((m & Qt::ControlModifier) ? kEditPreviousCell : kEditUp);
  }
  // Accepting keeps the wheel from also scrolling the parent.
  e->accept();
}

void PWXMFCEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Losing the focus counts as a commit, unless the edit is closing or one is already running. If
  // the commit is refused, the edit stays open.
  if (closing_ || committing_) return;
  if (OnEvent(kEditCommit)) Close();
}

// ---- Slider edits ----------------------------------------------------------------------

QEvent::Type PWXMFCScrollEvent::HorizontalType() {
  // registerEventType returns a new number on each call, so the static keeps the first one for the
  // whole run.
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}

QEvent::Type PWXMFCScrollEvent::VerticalType() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}

// Joins the edit to the slider with id slider_id_ under the same parent. A commit moves the slider
// and a cancel restores the text. It returns false in each case, so a commit leaves the edit open.
bool PWXMFCSliderEdit::DispatchEvent(int code, QEvent::Type scroll) {
  QWidget* parent = parentWidget();
  auto* slider = qobject_cast<QAbstractSlider*>(GetDialogItem(parent, slider_id_));
  if (!slider) return false;
  const int old = slider->value();
  if (code == kEditCommit) {
    slider->setValue(GetWindowInt(this));
    slider->update();
    // Compared after setValue, which limits the number to the slider's range. With a maximum of
    // 100 and the slider already there, typing 150 leaves it at 100 and sends no event.
    if (slider->value() != old) {
      PWXMFCScrollEvent ev(scroll, slider_id_ & 0xFFFF, slider);
      // sendEvent delivers at once, so the event can live on the stack.
      QApplication::sendEvent(parent, &ev);
    }
  } else if (code == kEditCancel) {
    SetWindowInt(this, old);
  }
  return false;
}

bool PWXMFCHSliderEdit::OnEvent(int code) {
  return DispatchEvent(code, PWXMFCScrollEvent::HorizontalType());
}

bool PWXMFCVSliderEdit::OnEvent(int code) {
  return DispatchEvent(code, PWXMFCScrollEvent::VerticalType());
}

// ---- String table ---------------------------------------------------------------------

namespace {

// Guards the table from Strings(); hold it for each use of that reference.
std::mutex g_strings_lock;
std::map<unsigned, std::string>& Strings() {
  // Built on first use, so strings can be set from static initializers in other source files.
  static std::map<unsigned, std::string> table;
  return table;
}

}  // namespace

// Adds or replaces the string; null removes the entry.
void SetResourceString(unsigned id, const char* text) {
  std::lock_guard<std::mutex> g(g_strings_lock);
  if (text) {
    Strings()[id] = text;
  } else {
    Strings().erase(id);
  }
}

// Copies the text under the lock, so later changes to the table do not affect this object. An
// unknown id leaves the text unset.
PWXMFCResourceString::PWXMFCResourceString(unsigned id) {
  std::lock_guard<std::mutex> g(g_strings_lock);
  auto it = Strings().find(id);
  if (it != Strings().end()) text_ = it->second;
}

// ---- Window values --------------------------------------------------------------------

QString WindowText(QWidget* w) {
  // Gives the text of the known control types and falls back to the window title for other
  // widgets. SetWindowText tests the types in the same order, so both work on the same property.
  if (!w) return {};
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return w->windowTitle();
}

void SetWindowText(QWidget* w, const QString& text) {
  if (!w) return;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // Changes the text of the combo's edit field and does not pick a list entry; it has no effect
    // on a combo that cannot be edited.
    c->setEditText(text);
  } else {
    w->setWindowTitle(text);
  }
}

int GetWindowInt(QWidget* w) {
  // Lenient, unlike pwxwinGetInt: "12abc" gives 12 and text without a number gives 0, with no sign
  // of failure.
  return atoi(WindowText(w).toUtf8().constData());
}

int GetWindowInt(QWidget* dialog, int id) {
  QWidget* item = GetDialogItem(dialog, id);
  return item ? GetWindowInt(item) : 0;
}

double GetWindowReal(QWidget* w) {
  return atof(WindowText(w).toUtf8().constData());
}

double GetWindowReal(QWidget* dialog, int id) {
  QWidget* item = GetDialogItem(dialog, id);
  return item ? GetWindowReal(item) : 0.0;
}

namespace {

// The text cut to the format's length + spare + 1 characters.
int FormatInto(QWidget* w, const char* format, int spare, va_list ap) {
  // A negative spare has to be refused before the cast to size_t, where it would become a huge
  // size.
  if (!w || !format || spare < 0) return 0;
  // "%d" with a spare of 256 gives 2 + 256 + 2 = 260 bytes, one of them for the terminator. Longer
  // output is cut by vsnprintf.
  const size_t size = strlen(format) + static_cast<size_t>(spare) + 2;
  std::vector<char> buf(size);
  vsnprintf(buf.data(), size, format, ap);
  SetWindowText(w, QString::fromUtf8(buf.data()));
  return 1;
}

}  // namespace

// Returns 1 when the text was set and 0 for a null widget, a null format or a negative spare. The
// overload with an id returns 0 either way.
int MFCSetWindowText(QWidget* w, const char* format, int spare, ...) {
  va_list ap;
  va_start(ap, spare);
  const int r = FormatInto(w, format, spare, ap);
  va_end(ap);
  return r;
}

int MFCSetWindowText(QWidget* dialog, int id, const char* format, int spare, ...) {
  va_list ap;
  va_start(ap, spare);
  FormatInto(GetDialogItem(dialog, id), format, spare, ap);
  va_end(ap);
  return 0;
}

int SetWindowInt(QWidget* w, int value) {
  return MFCSetWindowText(w, "%d", 256, value);
}

int SetWindowInt(QWidget* dialog, int id, int value) {
  return SetWindowInt(GetDialogItem(dialog, id), value);
}

// A nonzero format holds the width in its upper 16 bits and the decimals in the lower: 0x00080003
// becomes "%8.3f". Zero writes "%f" and passes the result through reduce0.
int SetWindowReal(QWidget* w, double value, uint32_t format) {
  if (format != 0) {
    char fmt[32];
    snprintf(fmt, sizeof fmt, "%%%u.%uf", format >> 16, format & 0xFFFF);
    return MFCSetWindowText(w, fmt, 256, value);
  }
  // "%f" writes up to 309 digits before the point for the largest double, and this leaves room for
  // them.
  char buf[256 + 320];
  snprintf(buf, sizeof buf, "%f", value);
  reduce0(buf, 0);
  if (w) SetWindowText(w, QString::fromUtf8(buf));
  return 1;
}

int SetWindowReal(QWidget* dialog, int id, double value, uint32_t format) {
  return SetWindowReal(GetDialogItem(dialog, id), value, format);
}

void MoveToCenter(QWidget* reference, QWidget* w, int y) {
  if (reference) MoveToCenter(w, reference->width(), y);
}

// Centres horizontally only; y is used as given. A widget 100 wide in a width of 400 lands at x =
// 150, and one wider than the space gets a negative x.
void MoveToCenter(QWidget* w, int width, int y) {
  if (w) w->move((width - w->width()) / 2, y);
}

// ---- Documents and views ---------------------------------------------------------------

namespace {

// A document's view list, kept as a child of the document so that it goes
// with it.
class ViewList : public QObject {
 public:
  explicit ViewList(QObject* document) : QObject(document) {}
  // Guarded pointers turn null when a view is destroyed, so the list does not have to be told.
  std::vector<QPointer<QWidget>> views;
};

ViewList* ViewsOf(QObject* document) {
  for (QObject* child : document->children()) {
    // ViewList has no Q_OBJECT macro, so qobject_cast cannot be used and dynamic_cast picks it out
    // of the document's children.
    if (auto* list = dynamic_cast<ViewList*>(child)) return list;
  }
  return nullptr;
}

}  // namespace

// Creates the list on the first view and owns it through the document. Adding the same view twice
// keeps one entry.
void AddDocumentView(QObject* document, QWidget* view) {
  if (!document || !view) return;
  ViewList* list = ViewsOf(document);
  if (!list) list = new ViewList(document);
  for (const auto& v : list->views) {
    if (v == view) return;
  }
  list->views.emplace_back(view);
}

// Returns the earliest added view that still exists. Entries of destroyed views stay in the list
// and are skipped.
QWidget* GetFirstView(QObject* document) {
  ViewList* list = document ? ViewsOf(document) : nullptr;
  if (!list) return nullptr;
  for (const auto& v : list->views) {
    if (v) return v;
  }
  return nullptr;
}
