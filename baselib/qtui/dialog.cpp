// The UI start-up, the notify box and the dialog functions.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <string>

#include "baselib/app.h"
#include "baselib/ds.h"
#include "baselib/ol.h"
#include "baselib/qtui.h"
#include "baselib/reg.h"

namespace {

// ---- Notify box ------------------------------------------------------------------

void ShowBox(const char* title, const char* text) {
  // May be null when no window of the program is active; the box then has no owner.
  QWidget* owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(title), QString::fromUtf8(text),
                  QMessageBox::Ok, owner);
  box.setWindowModality(Qt::ApplicationModal);
  // Runs a nested event loop and returns when the user closes the box, so the box can live on the
  // stack.
  box.exec();
}

// Where notify_box sends its text. Atomic, because it may be swapped while another thread reports.
// It starts as ShowBox and set_notify_sink turns null into ShowBox, so it can be called without a
// check.
std::atomic<bl_notify_sink> g_sink{ShowBox};

// ---- UI server and deferred unloading --------------------------------------------------

intptr_t UiServer(void*, int32_t message, void* data) {
  // Creation gives the server an instance of three zeroed words and answers 1. Other messages are
  // answered with 0.
  if (message == OL_MSG_CREATE) {
    auto* create = static_cast<ol_create_data*>(data);
    auto* block = static_cast<uintptr_t*>(calloc(3, sizeof(uintptr_t)));
    if (!block) return OL_NO_MEMORY;
    create->instance = block;
    return 1;
  }
  return 0;
}

ol_header* g_ui_server = nullptr;

// Frees the queued libraries once control is back in the main thread's loop.
void DeferUnload(void*) {
  // Called when a library is queued for unloading, possibly while its code is still on the call
  // stack. The zero timer delays olClear until the event loop runs again in the application's
  // thread. Without an application nothing is scheduled.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QTimer::singleShot(0, app, [] { olClear(); });
}

constexpr const char* kSource = "mfcut";

}  // namespace

// Text beyond 511 bytes is cut, but the return value is vsnprintf's full length: a message of 600
// bytes shows 511 and returns 600. A null format gives an empty message.
int32_t notify_box(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  g_sink.load()("Notify", text);
  return n;
}

// Returns the sink that was active, so a caller can put it back later. Null brings back the
// message box.
bl_notify_sink set_notify_sink(bl_notify_sink sink) {
  return g_sink.exchange(sink ? sink : ShowBox);
}

// The order matters: the object layer comes up before the unload hook and the UI server use it,
// the symbols are set before init runs so that init can read them, and messages go to the notify
// box only at the end.
int start_ui(char**, const char* base_path, const char* server_path, void (*init)(void*),
             void* arg) {
  olInitialize();
  olInstallGC(DeferUnload, nullptr);
  // A null server path leaves the symbol as it is, whereas a null base path below is stored as
  // empty text.
  if (server_path)
    pwx_assert(createsym("OL_SERVER_PATH", server_path), "No memory.", kSource, 1544);
  pwx_assert(createsym("UI_BASE_PATH", base_path ? base_path : ""), "No memory.", kSource, 1548);
  char value[256] = "";
  reg_read_string(nullptr, "sym", "app", value, "", sizeof value);
  pwx_assert(createsym("APP", value), "No memory.", kSource, 1552);
  // Emptied between the reads so that the application name cannot be taken for the language.
  value[0] = '\0';
  reg_read_string(nullptr, "sym", "lang", value, "", sizeof value);
  pwx_assert(createsym("LANG", value), "No memory.", kSource, 1555);
  if (init) init(arg);
  g_ui_server = olRegisterObject("uiserver", nullptr, UiServer, nullptr);
  pwx_assert(g_ui_server != nullptr, "UI server was not registered.", kSource, 1562);
  set_msg_handler(notify_box);
  return 1;
}

// The unload hook goes first, so that libraries released by olFinalize schedule no timer. The
// server pointer is dropped before the layer that owns the object ends.
int term_ui(void) {
  olUninstallGC();
  g_ui_server = nullptr;
  olFinalize();
  return 1;
}

// ---- Dialog functions --------------------------------------------------------------

int GetCtlReal(QWidget* dialog, int id, double* out) {
  // Zeroed first, so the caller has a defined value on every failure path.
  if (out) *out = 0;
  QWidget* item = GetDialogItem(dialog, id);
  if (!item || !out) return 0;
  const std::string text = WindowText(item).left(511).toUtf8().toStdString();
  char* end = nullptr;
  // The leading number is stored even when the call reports failure: "12abc" gives 12 and returns
  // 0, because text is left over.
  const double v = strtod(text.c_str(), &end);
  *out = v;
  return !text.empty() && *end == '\0' ? 1 : 0;
}

int pwxwinGetInt(QWidget* w, int* out) {
  if (out) *out = 0;
  if (!w || !out) return 0;
  const std::string text = WindowText(w).left(255).toUtf8().toStdString();
  char* end = nullptr;
  // Base 0 reads the prefix: "0x10" is 16 and "010" is 8. As with the real version, leftover text
  // returns 0 but keeps the number.
  const long v = strtol(text.c_str(), &end, 0);
  *out = static_cast<int>(v);
  return !text.empty() && *end == '\0' ? 1 : 0;
}

int pwxwinGetCtlInt(QWidget* dialog, int id, int* out) {
  QWidget* item = GetDialogItem(dialog, id);
  if (!item) {
    if (out) *out = 0;
    return 0;
  }
  return pwxwinGetInt(item, out);
}

// The result is cut to 255 bytes. A missing item or a null format changes nothing.
void pwxwinSetCtlFmtText(QWidget* dialog, int id, const char* format, ...) {
  QWidget* item = GetDialogItem(dialog, id);
  if (!item || !format) return;
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  SetWindowText(item, QString::fromUtf8(text));
}

int pwxwinEnable(QWidget* dialog, int id, int enable) {
  QWidget* item = GetDialogItem(dialog, id);
  if (!item) return 0;
  // isEnabled also reports false when a parent is disabled. The 0 returned for a missing item
  // looks the same as "was disabled".
  const int previous = item->isEnabled() ? 1 : 0;
  item->setEnabled(enable != 0);
  return previous;
}

int enable_child(int enable, QWidget* dialog, ...) {
  va_list ap;
  va_start(ap, dialog);
  // The ids are plain ints ended by a 0, which callers must pass; an item with id 0 cannot be
  // reached this way. Unknown ids are skipped.
  for (int id = va_arg(ap, int); id != 0; id = va_arg(ap, int)) {
    if (QWidget* item = GetDialogItem(dialog, id)) item->setEnabled(enable != 0);
  }
  va_end(ap);
  return 0;
}

// Both arrays need count entries. A null text clears the label, and ids without an item are passed
// over.
void set_dlg_item_label(QWidget* dialog, const int* ids, const char* const* texts, int count) {
  if (!ids || !texts) return;
  for (int i = 0; i < count; ++i)
    if (QWidget* item = GetDialogItem(dialog, ids[i]))
      SetWindowText(item, QString::fromUtf8(texts[i] ? texts[i] : ""));
}

int remove_duplicated_menu_separator(QMenu* menu) {
  if (!menu) return 0;
  // A separator that carries a submenu is not counted as plain and stays.
  auto plain_separator = [](QAction* a) { return a->isSeparator() && !a->menu(); };
  // Every separator at the start goes, not only the first.
  while (!menu->actions().isEmpty() && plain_separator(menu->actions().front()))
    menu->removeAction(menu->actions().front());
  int status = 1;
  for (int i = 0; i < menu->actions().size();) {
    // Read again on each pass because a removal shifts the later entries; i then stays put. With
    // A, sep, sep, B, sep, the first separator goes since another follows, the next stays before
    // B, and the last goes as the final entry, leaving A, sep, B.
    QList<QAction*> actions = menu->actions();
    QAction* a = actions[i];
    if (!plain_separator(a)) {
      ++i;
      continue;
    }
    if (i == actions.size() - 1 || plain_separator(actions[i + 1])) {
      menu->removeAction(a);
      continue;
    }
    ++i;
  }
  return status;
}
