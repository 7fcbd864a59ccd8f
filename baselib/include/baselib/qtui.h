#pragma once

// Widgets and dialog helpers for Qt programs (libbaselib_ui.so.22): line edits
// that report the keys of in-place editing as numbered events, edits coupled to
// a slider, an editable grid, a program-filled string table, the text and
// number functions of windows and dialog items, and the UI start-up.
//
// A dialog item is the child widget whose property "dialogItemId" (an int)
// carries its numeric id.

#include <stdint.h>

#include <QEvent>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QTableWidget>
#include <QWidget>
#include <string>

#include "platform/export.h"

class QMenu;
class QPainter;

#define BL_QT_EXPORT __attribute__((visibility("default")))

// The property that gives a child widget its dialog-item id.
constexpr const char* kDialogItemIdProperty = "dialogItemId";

BL_QT_EXPORT QWidget* GetDialogItem(QWidget* dialog, int id);
BL_QT_EXPORT void SetDialogItemId(QWidget* item, int id);

// ---- Edits -------------------------------------------------------------------------

// Edit event codes.
enum : int { kEditCommit = 1, kEditCancel, kEditNextCell, kEditPreviousCell, kEditUp, kEditDown };

// Created with new; the edit deletes itself once it has been committed or
// cancelled.
class BL_QT_EXPORT PWXMFCEdit : public QLineEdit {
 public:
  PWXMFCEdit();
  ~PWXMFCEdit() override;
  // A visible child edit over the rectangle with the parent's font and the focus.
  int Create(QWidget* parent, const QRect& rect, uint32_t style);
  bool Closing() const { return closing_; }

 protected:
  virtual bool OnEvent(int code);
  bool event(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // Hides the edit and deletes it once control is back in the event loop.
  void Close();

  int committing_ = 0;

 private:
  bool closing_ = false;
};

// The event the parent receives when a slider edit moved its slider.
class BL_QT_EXPORT PWXMFCScrollEvent : public QEvent {
 public:
  static QEvent::Type HorizontalType();
  static QEvent::Type VerticalType();
  PWXMFCScrollEvent(QEvent::Type type, int id, QWidget* slider)
      : QEvent(type), id_(id), slider_(slider) {}
  int Id() const { return id_; }
  QWidget* Slider() const { return slider_; }

 private:
  int id_;
  QWidget* slider_;
};

class BL_QT_EXPORT PWXMFCSliderEdit : public PWXMFCEdit {
 public:
  void SetSlider(int id) { slider_id_ = id; }

 protected:
  bool DispatchEvent(int code, QEvent::Type scroll);
  int slider_id_ = 0;
};

class BL_QT_EXPORT PWXMFCHSliderEdit : public PWXMFCSliderEdit {
 protected:
  bool OnEvent(int code) override;
};

class BL_QT_EXPORT PWXMFCVSliderEdit : public PWXMFCSliderEdit {
 protected:
  bool OnEvent(int code) override;
};

// ---- String table ----------------------------------------------------------------

// The program fills the table; a missing id reads as an empty string.
BL_QT_EXPORT void SetResourceString(unsigned id, const char* text);

class BL_QT_EXPORT PWXMFCResourceString {
 public:
  explicit PWXMFCResourceString(unsigned id);
  PWXMFCResourceString(const PWXMFCResourceString&) = default;
  PWXMFCResourceString(PWXMFCResourceString&&) noexcept = default;
  PWXMFCResourceString& operator=(const PWXMFCResourceString&) = default;
  PWXMFCResourceString& operator=(PWXMFCResourceString&&) noexcept = default;
  ~PWXMFCResourceString() = default;
  const char* c_str() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }

 private:
  std::string text_;
};

// ---- Window values ------------------------------------------------------------------

// The text of a line edit, label, button or combo box, else the window title.
BL_QT_EXPORT QString WindowText(QWidget* w);
BL_QT_EXPORT void SetWindowText(QWidget* w, const QString& text);

BL_QT_EXPORT int GetWindowInt(QWidget* w);
BL_QT_EXPORT int GetWindowInt(QWidget* dialog, int id);
BL_QT_EXPORT double GetWindowReal(QWidget* w);
BL_QT_EXPORT double GetWindowReal(QWidget* dialog, int id);
BL_QT_EXPORT int SetWindowInt(QWidget* w, int value);
BL_QT_EXPORT int SetWindowInt(QWidget* dialog, int id, int value);
// format: width in the high 16 bits, decimals in the low ones; 0 shows the
// value without trailing zeros.
BL_QT_EXPORT int SetWindowReal(QWidget* w, double value, uint32_t format);
BL_QT_EXPORT int SetWindowReal(QWidget* dialog, int id, double value, uint32_t format);
BL_QT_EXPORT int MFCSetWindowText(QWidget* w, const char* format, int spare, ...);
BL_QT_EXPORT int MFCSetWindowText(QWidget* dialog, int id, const char* format, int spare, ...);
BL_QT_EXPORT void MoveToCenter(QWidget* reference, QWidget* w, int y);
BL_QT_EXPORT void MoveToCenter(QWidget* w, int width, int y);

// ---- Documents and views ---------------------------------------------------------------

// A document is any object; its view list holds the widgets added to it, in
// the order they were added. A view that is destroyed leaves the list.
BL_QT_EXPORT void AddDocumentView(QObject* document, QWidget* view);
// The first view of the document's view list; null when it has none.
BL_QT_EXPORT QWidget* GetFirstView(QObject* document);

// ---- Editable grid ---------------------------------------------------------------------

class PWXMFCListCtrl;

// What an event of the grid carries; which fields count depends on the code.
struct PWXMFCListCtrlEvent {
  int row = 0;
  int column = 0;
  intptr_t item_data = 0;
  const char* text = nullptr;
  uint32_t colour = 0;  // 0x00BBGGRR
};

// Grid events.
enum : int {
  kListCommit = 1,       // row, column, text: true stores the text
  kListStored = 2,       // row, column, text
  kListGridColour = 3,   // colour to fill in
  kListCanEdit = 4,      // row, column: true lets the editor move there
  kListDoubleClick = 5,  // row
  kListDeleteData = 6,   // row, item data: lets the owner free the data
};

// The cell editor of a grid; deletes itself when done.
class BL_QT_EXPORT PWXMFCListLabelEdit : public PWXMFCEdit {
 public:
  PWXMFCListLabelEdit(PWXMFCListCtrl* list, int row, int column, uint32_t style);
  ~PWXMFCListLabelEdit() override;
  int Row() const { return row_; }
  int Column() const { return column_; }
  // The grid is going: the editor no longer refers to it.
  void DetachList() { list_ = nullptr; }
  // The cell's rectangle widened by 2 pixels to the left, the top and the bottom.
  static QRect GetRect(PWXMFCListCtrl* list, int row, int column);

 protected:
  bool OnEvent(int code) override;

 private:
  bool Find(int code, int* row, int* column);

  PWXMFCListCtrl* list_;
  int row_;
  int column_;
};

typedef uint32_t (*PWXMFCColourFn)(PWXMFCListCtrl* list, int row, int column, int* skip,
                                   intptr_t user);

class BL_QT_EXPORT PWXMFCListCtrl : public QTableWidget {
 public:
  // style bit 0 draws grid lines.
  explicit PWXMFCListCtrl(uint32_t style = 0, QWidget* parent = nullptr);
  ~PWXMFCListCtrl() override;
  static PWXMFCListCtrl* CreateObject();
  static const char* GetThisClass();

  int AppendItem(unsigned string_id);
  int AppendItem(const char* text);
  bool DeleteItem(int row);
  void Clear();
  void ClearSelected();
  void DeleteSelectedItem();
  void UnselectAll();
  bool InsertColumns(const unsigned* ids, const int* widths, const int* formats, int count,
                     int width, int format);
  bool InsertColumns(const char* const* texts, const int* widths, const int* formats, int count,
                     int width, int format);
  void SetColumnText(int column, unsigned string_id);
  void SetColumnText(int column, const char* text);
  int GetColumnCount() const;
  int GetColumnByPosition(const QPoint& point) const;
  void EnsureVisibleItem(int row, int column);

  QString GetItemText(int row, int column) const;
  void SetItemText(int row, int column, const QString& text);
  intptr_t GetItemData(int row) const;
  void SetItemData(int row, intptr_t data);

  bool GetItemValue(int row, int column, int* out) const;
  bool GetItemValue(int row, int column, unsigned* out) const;
  bool GetItemValue(int row, int column, float* out) const;
  bool GetItemValue(int row, int column, double* out) const;
  void SetItemValue(int row, int column, int value);
  void SetItemValue(int row, int column, unsigned value);
  void SetItemValue(int row, int column, float value, int decimals);
  void SetItemValue(int row, int column, double value, int decimals);

  // A painter on the rows' area; EndCustomDraw ends it and keeps the editor on top.
  QPainter* BeginCustomDraw();
  void EndCustomDraw(QPainter* painter);
  void DrawGrid(QPainter* painter, uint32_t colour);
  // last_row -1: the last visible row; last_column -1: the last column.
  void DrawColorItem(QPainter* painter, int first_row, int last_row, int first_column,
                     int last_column, PWXMFCColourFn fn, intptr_t user);

  virtual bool OnEvent(int code, PWXMFCListCtrlEvent* event);
  // Sends event 6 for every row with item data; the destructor does it for
  // owners that did not.
  void OnDestroy();

  PWXMFCListLabelEdit* ActiveEditor() const { return editor_; }
  void SetActiveEditor(PWXMFCListLabelEdit* editor) { editor_ = editor; }
  uint32_t Style() const { return style_; }
  // Top and last visible rows (-1 when none).
  int TopRow() const;
  int LastVisibleRow() const;

 protected:
  int PrepareContextMenu(const QPoint& screen, int flag);
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QTableWidgetItem* Cell(int row, int column);
  void CommitEditor();

  uint32_t style_;
  PWXMFCListLabelEdit* editor_ = nullptr;
  bool destroyed_ = false;
};

// ---- Dialog functions and UI start-up ------------------------------------------------------

// Prepares the object layer (with a deferred unload on the main thread), the
// symbols and the notify box, then calls init(arg).
BL_QT_EXPORT int start_ui(char** argv, const char* base_path, const char* server_path,
                          void (*init)(void*), void* arg);
BL_QT_EXPORT int term_ui(void);
// The message handler start_ui installs: a "Notify" box of at most 511 characters.
BL_QT_EXPORT int32_t notify_box(const char* format, ...);
// Where the notify box goes; by default a modal message box.
typedef void (*bl_notify_sink)(const char* title, const char* text);
BL_QT_EXPORT bl_notify_sink set_notify_sink(bl_notify_sink sink);

BL_QT_EXPORT int GetCtlReal(QWidget* dialog, int id, double* out);
BL_QT_EXPORT int pwxwinGetCtlInt(QWidget* dialog, int id, int* out);
BL_QT_EXPORT int pwxwinGetInt(QWidget* w, int* out);
BL_QT_EXPORT void pwxwinSetCtlFmtText(QWidget* dialog, int id, const char* format, ...);
BL_QT_EXPORT int pwxwinEnable(QWidget* dialog, int id, int enable);
// The id list ends at 0.
BL_QT_EXPORT int enable_child(int enable, QWidget* dialog, ...);
BL_QT_EXPORT void set_dlg_item_label(QWidget* dialog, const int* ids, const char* const* texts,
                                     int count);
// Separators at the start and the end go, and a run inside shrinks to one.
BL_QT_EXPORT int remove_duplicated_menu_separator(QMenu* menu);
