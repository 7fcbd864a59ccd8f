#pragma once

// A headless window system for the toolkit: classes, windows, atoms,
// per-thread message queues, capture, focus and activation, frame metrics and
// drawing contexts that record what is drawn. Messages keep the numbers the
// toolkit's callers know from the desktop window system, so input can be
// injected in tests exactly as the system would deliver it.
//
// Handles are numbers, never addresses: a handle of a destroyed window is
// recognised as gone instead of being read through.

#include <stdint.h>

#include <string>
#include <vector>

#include "baselib/ui.h"

namespace ws {

// ---- Message numbers ---------------------------------------------------------

enum : uint32_t {
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgMove = 0x0003,
  kMsgSize = 0x0005,
  kMsgActivate = 0x0006,
  kMsgSetFocus = 0x0007,
  kMsgKillFocus = 0x0008,
  kMsgEnable = 0x000A,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgEraseBackground = 0x0014,
  kMsgShowWindow = 0x0018,
  kMsgActivateApp = 0x001C,
  kMsgNcCreate = 0x0081,
  kMsgNcDestroy = 0x0082,
  kMsgNcActivate = 0x0086,
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  kMsgChar = 0x0102,
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
  kMsgCaptureChanged = 0x0215,
  kMsgUser = 0x0400,
};

// Activation states carried in the low word of an activation message.
enum : uintptr_t { kInactive = 0, kActive = 1 };

// Key-state flags of mouse messages.
enum : uintptr_t { kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8 };

// ---- Styles ------------------------------------------------------------------

enum : uint32_t {
  kStyleOverlapped = 0x00000000,
  kStyleMaximizeBox = 0x00010000,
  kStyleMinimizeBox = 0x00020000,
  kStyleThickFrame = 0x00040000,
  kStyleSysMenu = 0x00080000,
  kStyleDlgFrame = 0x00400000,
  kStyleBorder = 0x00800000,
  kStyleCaption = 0x00C00000,  // border and dialog frame
  kStyleDisabled = 0x08000000,
  kStyleVisible = 0x10000000,
  kStyleChild = 0x40000000,
  kStylePopup = 0x80000000,
  kStyleOverlappedWindow = kStyleOverlapped | kStyleCaption | kStyleSysMenu | kStyleThickFrame |
                           kStyleMinimizeBox | kStyleMaximizeBox,
};

enum : uint32_t { kClassVRedraw = 0x0001, kClassHRedraw = 0x0002, kClassDc = 0x0040 };

// A position or size left to the window system.
constexpr int32_t kUseDefault = INT32_MIN;

// Frame metrics in pixels. A child or popup without frame styles has none.
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kMenuHeight = 20;
constexpr int32_t kBorder = 1;       // thin border
constexpr int32_t kDialogFrame = 3;  // fixed frame, inside the border
constexpr int32_t kSizingFrame = 4;  // sizing frame, inside the border

// ---- Basic records -------------------------------------------------------------

struct Rect {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Msg {
  bl_window window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

using WndProc = intptr_t (*)(bl_window, uint32_t, uintptr_t, intptr_t);
using Atom = uint16_t;
using Brush = uintptr_t;

constexpr intptr_t MakeLong(int32_t lo, int32_t hi) {
  return static_cast<intptr_t>((static_cast<uint32_t>(hi) & 0xFFFF) << 16 |
                               (static_cast<uint32_t>(lo) & 0xFFFF));
}
constexpr int32_t LowWord(uintptr_t v) {
  return static_cast<int32_t>(v & 0xFFFF);
}
constexpr int32_t HighWord(uintptr_t v) {
  return static_cast<int32_t>((v >> 16) & 0xFFFF);
}
constexpr int32_t SignedLow(intptr_t v) {
  return static_cast<int16_t>(v & 0xFFFF);
}
constexpr int32_t SignedHigh(intptr_t v) {
  return static_cast<int16_t>((v >> 16) & 0xFFFF);
}

// ---- Global atoms ----------------------------------------------------------------

// Adds a reference to the atom of `name` (names compare without case); 0 when
// the table is full or the name empty.
Atom AddAtom(const char* name);
Atom FindAtom(const char* name);
// Drops one reference; the atom goes with its last one.
void DeleteAtom(Atom atom);
int32_t AtomReferences(Atom atom);

// ---- Classes --------------------------------------------------------------------

struct ClassInfo {
  std::string name;
  uint32_t style = 0;
  WndProc proc = nullptr;
  bool app_icon = false;
  bool arrow_cursor = false;
  Brush background = 0;  // 0: the window erases nothing itself
};

bool RegisterClass(const ClassInfo& info);
// Refused while windows of the class exist.
bool UnregisterClass(const char* name);
bool FindClass(const char* name, ClassInfo* out);
// The drawing context that windows of a shared-context class use; null for
// other classes.
bl_dc ClassDc(const char* name);

// ---- Windows ----------------------------------------------------------------------

bl_window CreateWindow(const char* cls, const char* text, uint32_t style, int32_t x, int32_t y,
                       int32_t width, int32_t height, bl_window parent);
bool DestroyWindow(bl_window w);
bool IsWindow(bl_window w);
bl_window Parent(bl_window w);
std::string ClassName(bl_window w);

uint32_t Style(bl_window w);
void SetStyle(bl_window w, uint32_t style);

WndProc GetProc(bl_window w);
// Answers the previous procedure, or null when the window is gone.
WndProc SetProc(bl_window w, WndProc proc);
intptr_t CallProc(WndProc proc, bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t DefProc(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp);

bool SetProp(bl_window w, Atom key, void* value);
void* GetProp(bl_window w, Atom key);
void* RemoveProp(bl_window w, Atom key);

bool SetText(bl_window w, const char* text);
std::string Text(bl_window w);

bool SetMenu(bl_window w, bool has_menu);
bool HasMenu(bl_window w);

// Outer rectangle, in the parent's client coordinates (screen for top level).
bool GetWindowRect(bl_window w, Rect* out);
// Client area: (0, 0, width, height).
bool GetClientRect(bl_window w, Rect* out);

enum : uint32_t { kPosNoSize = 0x1, kPosNoMove = 0x2, kPosNoZOrder = 0x4 };
bool SetWindowPos(bl_window w, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);

// Grows a client rectangle to the outer rectangle that a window of `style`
// (with or without a menu bar) needs around it.
bool AdjustWindowRect(Rect* r, uint32_t style, bool has_menu);

// Answers whether the window was visible before.
bool ShowWindow(bl_window w, bool show);
// Visible when it and every parent are shown.
bool IsVisible(bl_window w);
// Answers whether the window was disabled before.
bool EnableWindow(bl_window w, bool enable);
bool IsEnabled(bl_window w);
// The caption's activation look, kept by the non-client activation message.
bool CaptionActive(bl_window w);

// ---- Messages -----------------------------------------------------------------------

// Calls the window's procedure now; 0 when the window is gone.
intptr_t Send(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp);
// Queues for the thread that owns the window (null: the calling thread).
bool Post(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp);
void PostQuit(int32_t code);
// Waits for the next message of the calling thread: posted messages in order,
// then the quit message, then paint for windows with an invalid area.
// Answers false for the quit message (its code in wparam).
bool GetMsg(Msg* out);
// As GetMsg without waiting; false when nothing is there.
bool PeekMsg(Msg* out, bool remove);
// Adds the character message of a key with a character.
bool Translate(const Msg& m);
intptr_t Dispatch(const Msg& m);

// ---- Input state ------------------------------------------------------------------------

bl_window SetCapture(bl_window w);
bool ReleaseCapture();
bl_window GetCapture();
bl_window SetFocus(bl_window w);
bl_window GetFocus();
bl_window SetActive(bl_window w);
bl_window GetActive();
// The application gains or loses activation: every top-level window of the
// calling thread hears it.
void ActivateApp(bool active);

// ---- Drawing --------------------------------------------------------------------------

enum : int32_t { kTransparent = 1, kOpaque = 2 };

struct DrawOp {
  enum Kind { kFill, kBackgroundMode } kind;
  bl_window window;  // the window the context was fetched for
  Rect rect;         // kFill
  uint32_t colour;   // kFill: the brush's colour
  int32_t mode;      // kBackgroundMode
};

Brush CreateSolidBrush(uint32_t colour);
bool DeleteBrush(Brush b);
int32_t LiveBrushes();

bl_dc GetDc(bl_window w);
int32_t ReleaseDc(bl_window w, bl_dc dc);
bool FillRect(bl_dc dc, const Rect& r, Brush b);
// Answers the previous mode, 0 for a bad context.
int32_t SetBackgroundMode(bl_dc dc, int32_t mode);
int32_t BackgroundMode(bl_dc dc);
std::vector<DrawOp> Operations(bl_dc dc);
void ClearOperations(bl_dc dc);

bool Invalidate(bl_window w, bool erase);
bool NeedsPaint(bl_window w);
// Erases (through the erase-background message) when asked, validates the
// window and answers its drawing context.
bl_dc BeginPaint(bl_window w);
void EndPaint(bl_window w);

}  // namespace ws
