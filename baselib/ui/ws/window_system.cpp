// The headless window system. One lock guards every table; window procedures
// always run with it released, so they may call back into any function here.
#include "window_system.h"

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ws {
namespace {

struct WindowRec {
  std::string cls;
  // Also holds the live state: ShowWindow and EnableWindow flip the visible and disabled bits
  // here.
  uint32_t style = 0;
  WndProc proc = nullptr;
  bl_window parent = nullptr;
  std::vector<bl_window> children;
  Rect rect{};  // outer, in the parent's client coordinates
  std::string text;
  std::map<Atom, void*> props;
  bool menu = false;
  bool caption_active = false;
  // Set by Invalidate, cleared by BeginPaint and after a dispatched paint; NextLocked makes paint
  // messages from it.
  bool invalid = false;
  bool erase = false;
  // Set once DestroyWindow has begun, so a nested call for the same window returns at once.
  bool destroying = false;
  // The creating thread, whose queue receives the window's posted and paint messages.
  std::thread::id owner;
  // Made by the first GetDc when the class has no shared context.
  bl_dc own_dc = nullptr;
};

// Nothing is really drawn: operations are appended to ops until ClearOperations. The window is the
// last one GetDc was called for.
struct DcRec {
  bl_window window = nullptr;
  int32_t mode = kOpaque;
  std::vector<DrawOp> ops;
};

struct ClassRec {
  ClassInfo info;
  bl_dc dc = nullptr;  // shared-context classes only
  // Raised by CreateWindow and lowered by DestroyWindow; UnregisterClass refuses while it is above
  // zero.
  int32_t windows = 0;
};

struct AtomRec {
  std::string name;
  int32_t refs = 0;
};

// The quit request is a flag beside the messages and not one of them, which lets posted messages
// go first. A second PostQuit before delivery replaces the code.
struct Queue {
  std::deque<Msg> msgs;
  bool quit = false;
  int32_t code = 0;
};

struct State {
  std::mutex mu;
  // Shared by the waiting threads of every queue, hence notify_all: each wakes and checks its own
  // queue.
  std::condition_variable wake;
  // Windows, contexts and brushes draw from this one counter, so handles of different kinds do not
  // coincide and deleted ones are not handed out again.
  uintptr_t next_handle = 0x1000;
  std::map<std::string, ClassRec> classes;
  std::map<uintptr_t, WindowRec> windows;  // ordered: paint goes to the oldest window first
  std::map<uintptr_t, DcRec> dcs;
  std::map<uintptr_t, uint32_t> brushes;
  std::map<Atom, AtomRec> atoms;
  std::map<std::thread::id, Queue> queues;
  // Capture, focus and activation are single values for the whole system, not one per thread.
  bl_window capture = nullptr;
  bl_window focus = nullptr;
  bl_window active = nullptr;
};

State& S() {
  static State* s = new State;  // lives as long as the process: windows may outlive statics
  return *s;
}

uintptr_t Key(const void* h) {
  return reinterpret_cast<uintptr_t>(h);
}

uintptr_t NewHandle(State& s) {
  s.next_handle += 4;
  return s.next_handle;
}

// The caller must hold the lock, and the pointer is good only while it does: once the lock is
// released a procedure or another thread may destroy the window.
WindowRec* Find(State& s, bl_window w) {
  auto it = s.windows.find(Key(w));
  return it == s.windows.end() ? nullptr : &it->second;
}

DcRec* FindDc(State& s, bl_dc dc) {
  auto it = s.dcs.find(Key(dc));
  return it == s.dcs.end() ? nullptr : &it->second;
}

// Climbs the parent chain and needs the visible bit at every level, so a shown child of a hidden
// parent does not count as visible.
bool VisibleLocked(State& s, bl_window w) {
  for (WindowRec* r = Find(s, w); r; r = r->parent ? Find(s, r->parent) : nullptr) {
    if (!(r->style & kStyleVisible)) return false;
    if (!r->parent) return true;
  }
  return false;
}

// The non-client insets of a style: left, top, right, bottom.
Rect Insets(uint32_t style, bool menu) {
  Rect r{0, 0, 0, 0};
  // Usable under the lock, because AdjustWindowRect takes none itself.
  AdjustWindowRect(&r, style, menu);
  // Growing an empty rectangle leaves just the frame. For an overlapped window with a thick frame,
  // -5,-28 to 5,5 becomes the insets 5, 28, 5, 5.
  return {-r.left, -r.top, r.right, r.bottom};
}

// Copies the pointer and lets go of the lock before returning, so the caller can run the procedure
// unlocked.
WndProc ProcOf(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r ? r->proc : nullptr;
}

}  // namespace

// ---- Atoms ------------------------------------------------------------------------

Atom AddAtom(const char* name) {
  if (!name || !*name) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto& [atom, rec] : s.atoms) {
    if (strcasecmp(rec.name.c_str(), name) == 0) {
      ++rec.refs;
      return atom;
    }
  }
  // The counter is wider than the range needs: a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (uint32_t a = 0xC000; a <= 0xFFFF; ++a) {
    if (!s.atoms.count(static_cast<Atom>(a))) {
      s.atoms[static_cast<Atom>(a)] = AtomRec{name, 1};
      return static_cast<Atom>(a);
    }
  }
  return 0;
}

Atom FindAtom(const char* name) {
  if (!name) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto& [atom, rec] : s.atoms) {
    if (strcasecmp(rec.name.c_str(), name) == 0) return atom;
  }
  return 0;
}

void DeleteAtom(Atom atom) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.atoms.find(atom);
  // Each AddAtom needs its own DeleteAtom; the name goes with the last reference. An unknown atom
  // is ignored.
  if (it != s.atoms.end() && --it->second.refs <= 0) s.atoms.erase(it);
}

int32_t AtomReferences(Atom atom) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.atoms.find(atom);
  return it == s.atoms.end() ? 0 : it->second.refs;
}

// ---- Classes ------------------------------------------------------------------------

bool RegisterClass(const ClassInfo& info) {
  if (info.name.empty() || !info.proc) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.classes.count(info.name)) return false;
  ClassRec rec{info};
  // The shared context is made with the class and lives until UnregisterClass, whatever windows
  // come and go.
  if (info.style & kClassDc) {
    rec.dc = reinterpret_cast<bl_dc>(NewHandle(s));
    s.dcs[Key(rec.dc)] = DcRec{};
  }
  s.classes[info.name] = rec;
  return true;
}

bool UnregisterClass(const char* name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.classes.find(name ? name : "");
  if (it == s.classes.end() || it->second.windows > 0) return false;
  if (it->second.dc) s.dcs.erase(Key(it->second.dc));
  s.classes.erase(it);
  return true;
}

// The out pointer may be null when the caller just asks whether the class exists.
bool FindClass(const char* name, ClassInfo* out) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.classes.find(name ? name : "");
  if (it == s.classes.end()) return false;
  if (out) *out = it->second.info;
  return true;
}

// Null both for an unknown class and for one registered without kClassDc.
bl_dc ClassDc(const char* name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.classes.find(name ? name : "");
  return it == s.classes.end() ? nullptr : it->second.dc;
}

// ---- Windows --------------------------------------------------------------------------

bl_window CreateWindow(const char* cls, const char* text, uint32_t style, int32_t x, int32_t y,
                       int32_t width, int32_t height, bl_window parent) {
  // The window is entered in the table under the lock and then asked for its consent by messages
  // with the lock released.
  State& s = S();
  bl_window w = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    auto c = s.classes.find(cls ? cls : "");
    if (c == s.classes.end()) return nullptr;
    if (parent && !Find(s, parent)) return nullptr;
    if ((style & kStyleChild) && !parent) return nullptr;
    WindowRec rec;
    rec.cls = c->first;
    rec.style = style;
    // Copied from the class, so a later SetProc changes this window alone.
    rec.proc = c->second.info.proc;
    rec.parent = parent;
    rec.text = text ? text : "";
    rec.owner = std::this_thread::get_id();
    // kUseDefault becomes 0 for position and size alike, and negative sizes are raised to 0.
    const int32_t left = x == kUseDefault ? 0 : x;
    const int32_t top = y == kUseDefault ? 0 : y;
    const int32_t wd = width == kUseDefault ? 0 : std::max(width, 0);
    const int32_t ht = height == kUseDefault ? 0 : std::max(height, 0);
    rec.rect = {left, top, left + wd, top + ht};
    w = reinterpret_cast<bl_window>(NewHandle(s));
    // Must be in the table before the first Send, which finds the procedure through the window's
    // record.
    s.windows[Key(w)] = std::move(rec);
    if (parent) Find(s, parent)->children.push_back(w);
    ++c->second.windows;
  }
  // The procedure must answer nonzero to kMsgNcCreate and anything but -1 to kMsgCreate. If the
  // first is refused, the second is not sent.
  if (!Send(w, kMsgNcCreate, 0, 0) || Send(w, kMsgCreate, 0, 0) == -1) {
    // Going through DestroyWindow also undoes the parent's child entry and the class's window
    // count. The procedure sees the destruction messages even though it refused creation.
    DestroyWindow(w);
    return nullptr;
  }
  if (style & kStyleVisible) Invalidate(w, true);
  return w;
}

// Order matters here: the window hears kMsgDestroy while its children still exist, then the
// children go, then it hears kMsgNcDestroy, and last its record is erased. False means an unknown
// window or one already being destroyed.
bool DestroyWindow(bl_window w) {
  State& s = S();
  std::vector<bl_window> children;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    WindowRec* r = Find(s, w);
    if (!r || r->destroying) return false;
    r->destroying = true;
    // Dropped without telling the window, and before kMsgDestroy, so its handler already finds
    // them cleared.
    if (s.active == w) s.active = nullptr;
    if (s.focus == w) s.focus = nullptr;
    if (s.capture == w) s.capture = nullptr;
  }
  Send(w, kMsgDestroy, 0, 0);
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Read after kMsgDestroy because the handler may have added or destroyed children. A copy is
    // needed since each child removes itself from this list as it goes.
    if (WindowRec* r = Find(s, w)) children = r->children;
  }
  for (bl_window c : children) DestroyWindow(c);
  Send(w, kMsgNcDestroy, 0, 0);
  std::lock_guard<std::mutex> lock(s.mu);
  // Looked up again, because procedures ran with the lock released since the first lookup.
  WindowRec* r = Find(s, w);
  if (!r) return false;
  if (WindowRec* p = r->parent ? Find(s, r->parent) : nullptr) std::erase(p->children, w);
  auto c = s.classes.find(r->cls);
  if (c != s.classes.end()) {
    --c->second.windows;
    // The shared context outlives the window, so it must not keep pointing at it.
    if (DcRec* dc = FindDc(s, c->second.dc); dc && dc->window == w) dc->window = nullptr;
  }
  if (r->own_dc) s.dcs.erase(Key(r->own_dc));
  s.windows.erase(Key(w));
  return true;
}

bool IsWindow(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return Find(s, w) != nullptr;
}

bl_window Parent(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r ? r->parent : nullptr;
}

std::string ClassName(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r ? r->cls : std::string();
}

uint32_t Style(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r ? r->style : 0;
}

// Replaces all bits, visible and disabled included, without sending a message or asking for a
// repaint.
void SetStyle(bl_window w, uint32_t style) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (WindowRec* r = Find(s, w)) r->style = style;
}

WndProc GetProc(bl_window w) {
  return ProcOf(w);
}

// Returns the previous procedure, which the new one can call through CallProc. A null procedure is
// refused, and null comes back for a missing window too.
WndProc SetProc(bl_window w, WndProc proc) {
  if (!proc) return nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return nullptr;
  WndProc old = r->proc;
  r->proc = proc;
  return old;
}

intptr_t CallProc(WndProc proc, bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return proc ? proc(w, msg, wp, lp) : 0;
}

intptr_t DefProc(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case kMsgNcCreate:
      // A 0 here would make CreateWindow give up on every window that relies on the default.
      return 1;
    case kMsgClose:
      DestroyWindow(w);
      return 0;
    case kMsgPaint:
      // The pair clears the invalid mark and erases the background if that is due; nothing else is
      // drawn.
      BeginPaint(w);
      EndPaint(w);
      return 0;
    case kMsgEraseBackground: {
      Brush b = 0;
      {
        // The block ends the lock before GetClientRect and FillRect, which lock the same
        // non-recursive mutex and would deadlock.
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mu);
        WindowRec* r = Find(s, w);
        // The class is still there, because UnregisterClass refuses while windows of it remain.
        if (r) b = s.classes[r->cls].info.background;
      }
      Rect rc;
      // Without a class brush nothing is filled, and 0 says so.
      if (!b || !GetClientRect(w, &rc)) return 0;
      // wparam carries the context handle, as BeginPaint sends it.
      return FillRect(reinterpret_cast<bl_dc>(wp), rc, b) ? 1 : 0;
    }
    case kMsgNcActivate: {
      State& s = S();
      std::lock_guard<std::mutex> lock(s.mu);
      // This stored flag is what CaptionActive reports; no drawing follows.
      if (WindowRec* r = Find(s, w)) r->caption_active = wp != 0;
      return 1;
    }
    default:
      return 0;
  }
}

// Stores the bare pointer and takes no ownership: destroying the window does not free it. Key 0 is
// refused, which also catches the 0 that AddAtom returns on failure.
bool SetProp(bl_window w, Atom key, void* value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r || !key) return false;
  r->props[key] = value;
  return true;
}

// Null can mean no window, no such key, or a null that was stored.
void* GetProp(bl_window w, Atom key) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return nullptr;
  auto it = r->props.find(key);
  return it == r->props.end() ? nullptr : it->second;
}

// Hands back the stored pointer, so the owner can free what it refers to.
void* RemoveProp(bl_window w, Atom key) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return nullptr;
  auto it = r->props.find(key);
  if (it == r->props.end()) return nullptr;
  void* v = it->second;
  r->props.erase(it);
  return v;
}

bool SetText(bl_window w, const char* text) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return false;
  r->text = text ? text : "";
  return true;
}

std::string Text(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r ? r->text : std::string();
}

bool SetMenu(bl_window w, bool has_menu) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r || (r->style & kStyleChild)) return false;  // child windows carry no menu bar
  // Shrinks or grows the client area that GetClientRect works out, but leaves the outer rectangle
  // alone and sends no kMsgSize.
  r->menu = has_menu;
  return true;
}

bool HasMenu(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r && r->menu;
}

bool GetWindowRect(bl_window w, Rect* out) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r || !out) return false;
  *out = r->rect;
  return true;
}

bool GetClientRect(bl_window w, Rect* out) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r || !out) return false;
  // The client size is derived on each call: an outer 110 by 83 less insets 5, 28, 5, 5 gives 100
  // by 50. A window smaller than its frame gets 0 and not a negative size.
  const Rect in = Insets(r->style, r->menu);
  *out = {0, 0, std::max(0, r->rect.Width() - in.left - in.right),
          std::max(0, r->rect.Height() - in.top - in.bottom)};
  return true;
}

// Only what really changes is announced: a call that leaves position and size as they were sends
// nothing and still returns true.
bool SetWindowPos(bl_window w, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
  State& s = S();
  bool moved = false, sized = false;
  Rect client{};
  {
    std::lock_guard<std::mutex> lock(s.mu);
    WindowRec* r = Find(s, w);
    if (!r) return false;
    Rect n = r->rect;
    // The braces are evaluated in full before n is assigned, so Width and Height are still those
    // of the old rectangle.
    if (!(flags & kPosNoMove)) n = {x, y, x + n.Width(), y + n.Height()};
    if (!(flags & kPosNoSize)) {
      n.right = n.left + std::max(width, 0);
      n.bottom = n.top + std::max(height, 0);
    }
    moved = n.left != r->rect.left || n.top != r->rect.top;
    sized = n.Width() != r->rect.Width() || n.Height() != r->rect.Height();
    r->rect = n;
  }
  // Asked after the lock is released, since GetClientRect locks too, and after the new rectangle
  // is stored, so it gives the new size.
  GetClientRect(w, &client);
  if (moved) Send(w, kMsgMove, 0, MakeLong(x, y));
  if (sized) {
    // Carries the client size and not the outer one. It is sent before the window is marked for
    // repainting.
    Send(w, kMsgSize, 0, MakeLong(client.Width(), client.Height()));
    Invalidate(w, true);
  }
  return true;
}

// Turns a client rectangle into the outer one, in place. It touches no table and takes no lock.
bool AdjustWindowRect(Rect* r, uint32_t style, bool has_menu) {
  if (!r) return false;
  const bool child = style & kStyleChild;
  const bool overlapped = !child && !(style & kStylePopup);  // always framed and captioned
  int32_t edge = 0;
  if (overlapped || (style & (kStyleBorder | kStyleDlgFrame | kStyleThickFrame))) edge += kBorder;
  // The sizing frame replaces the dialog frame and is not added to it. A plain overlapped window
  // gets 1 + 3 = 4 on each side, and one with a thick frame 1 + 4 = 5.
  if (style & kStyleThickFrame) {
    edge += kSizingFrame;
  } else if (overlapped || (style & kStyleDlgFrame)) {
    edge += kDialogFrame;
  }
  r->left -= edge;
  r->top -= edge;
  r->right += edge;
  r->bottom += edge;
  // All bits of kStyleCaption must be set: a popup with just kStyleBorder gets an edge of 1 and no
  // caption strip.
  if (overlapped || (style & kStyleCaption) == kStyleCaption) r->top -= kCaptionHeight;
  if (has_menu && !child) r->top -= kMenuHeight;
  return true;
}

bool ShowWindow(bl_window w, bool show) {
  State& s = S();
  bool was = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    WindowRec* r = Find(s, w);
    if (!r) return false;
    was = r->style & kStyleVisible;
    // Repeating the present state sends nothing and does not repaint. The result is the visibility
    // before the call, and also false for an unknown window.
    if (was == show) return was;
    r->style = show ? (r->style | kStyleVisible) : (r->style & ~kStyleVisible);
  }
  Send(w, kMsgShowWindow, show ? 1 : 0, 0);
  // Hiding leaves an earlier invalid mark in place; NextLocked passes over it while the window is
  // hidden.
  if (show) Invalidate(w, true);
  return was;
}

bool IsVisible(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return VisibleLocked(s, w);
}

bool EnableWindow(bl_window w, bool enable) {
  State& s = S();
  bool was_disabled = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    WindowRec* r = Find(s, w);
    if (!r) return false;
    was_disabled = r->style & kStyleDisabled;
    // No change is needed when the two differ: enabling an enabled window compares false with true
    // and returns false.
    if (was_disabled != enable) return was_disabled;
    r->style = enable ? (r->style & ~kStyleDisabled) : (r->style | kStyleDisabled);
    // A disabled window cannot keep the focus. It is told by kMsgEnable alone, without
    // kMsgKillFocus.
    if (!enable && s.focus == w) s.focus = nullptr;
  }
  Send(w, kMsgEnable, enable ? 1 : 0, 0);
  return was_disabled;
}

bool IsEnabled(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r && !(r->style & kStyleDisabled);
}

bool CaptionActive(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r && r->caption_active;
}

// ---- Messages -------------------------------------------------------------------------

intptr_t Send(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  WndProc p = ProcOf(w);
  return p ? p(w, msg, wp, lp) : 0;
}

// Queues for the window's owner thread, or for the caller itself when the window is null. A
// message still queued when its window is destroyed is delivered later, and Dispatch then gets 0
// from Send.
bool Post(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::thread::id owner = std::this_thread::get_id();
  if (w) {
    WindowRec* r = Find(s, w);
    if (!r) return false;
    owner = r->owner;
  }
  s.queues[owner].msgs.push_back(Msg{w, msg, wp, lp});
  s.wake.notify_all();
  return true;
}

// Concerns the calling thread alone, even when other threads are waiting in GetMsg.
void PostQuit(int32_t code) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Queue& q = s.queues[std::this_thread::get_id()];
  q.quit = true;
  q.code = code;
  s.wake.notify_all();
}

namespace {

// The next message of the calling thread, or false when there is none.
bool NextLocked(State& s, Msg* out, bool remove) {
  // Posted messages come first, then the quit, then painting, so a window is repainted when
  // nothing else is pending. The caller must hold the lock.
  Queue& q = s.queues[std::this_thread::get_id()];
  if (!q.msgs.empty()) {
    *out = q.msgs.front();
    if (remove) q.msgs.pop_front();
    return true;
  }
  if (q.quit) {
    *out = Msg{nullptr, kMsgQuit, static_cast<uintptr_t>(q.code), 0};
    // When peeked without removal the flag stays, and the next call returns the quit again.
    if (remove) q.quit = false;
    return true;
  }
  // Paint messages are made on the spot and are not queued, so the remove flag has no effect on
  // them: the same window comes up again until BeginPaint or Dispatch clears its mark.
  for (auto& [key, r] : s.windows) {
    if (r.invalid && r.owner == std::this_thread::get_id() &&
        VisibleLocked(s, reinterpret_cast<bl_window>(key))) {
      *out = Msg{reinterpret_cast<bl_window>(key), kMsgPaint, 0, 0};
      return true;
    }
  }
  return false;
}

}  // namespace

bool GetMsg(Msg* out) {
  if (!out) return false;
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  // The condition itself fetches: when it turns true, the message is already copied out and
  // removed under the lock, and waiting releases the lock meanwhile.
  s.wake.wait(lock, [&] { return NextLocked(s, out, true); });
  // The quit message is written to out as well, so its code can be read after the false.
  return out->message != kMsgQuit;
}

// Does not wait. Unlike GetMsg it returns true for the quit message, so the caller must check for
// kMsgQuit.
bool PeekMsg(Msg* out, bool remove) {
  if (!out) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return NextLocked(s, out, remove);
}

bool Translate(const Msg& m) {
  if (m.message != kMsgKeyDown) return false;
  const uintptr_t vk = m.wparam;
  uintptr_t ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Letters come out in lower case whatever the shift state: 'Q' gives 'q'. The other listed
    // codes pass unchanged, and the rest make no character.
    ch = vk - 'A' + 'a';
  } else if ((vk >= '0' && vk <= '9') || vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B ||
             vk == 0x20) {
    ch = vk;
  }
  // Posted at the end of the queue, so the character arrives after messages that were already
  // waiting.
  return ch && Post(m.window, kMsgChar, ch, m.lparam);
}

intptr_t Dispatch(const Msg& m) {
  if (!m.window) return 0;
  const intptr_t r = Send(m.window, m.message, m.wparam, m.lparam);
  // A procedure that leaves the area invalid would be asked to paint forever.
  if (m.message == kMsgPaint) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    // Looked up again because the procedure may have destroyed the window. An Invalidate made
    // during the paint is wiped here too, so a handler cannot ask for its own repaint this way.
    if (WindowRec* w = Find(s, m.window)) w->invalid = w->erase = false;
  }
  return r;
}

// ---- Input state ------------------------------------------------------------------------

bl_window SetCapture(bl_window w) {
  State& s = S();
  bl_window prev;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // A null window is not found either, so passing null changes nothing; ReleaseCapture is the
    // way to let go.
    if (!Find(s, w)) return nullptr;
    prev = s.capture;
    s.capture = w;
  }
  // The loser alone is told, with the new holder in lparam, and after the change, so its handler
  // already sees the new state.
  if (prev && prev != w) Send(prev, kMsgCaptureChanged, 0, static_cast<intptr_t>(Key(w)));
  return prev;
}

// Returns true even when no window held the capture; a holder is told with lparam 0.
bool ReleaseCapture() {
  State& s = S();
  bl_window prev;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    prev = s.capture;
    s.capture = nullptr;
  }
  if (prev) Send(prev, kMsgCaptureChanged, 0, 0);
  return true;
}

bl_window GetCapture() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.capture;
}

// Null takes the focus away from every window. The new value is stored before the messages go out,
// so a handler for either one already sees it in GetFocus.
bl_window SetFocus(bl_window w) {
  State& s = S();
  bl_window prev;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (w && !Find(s, w)) return nullptr;
    prev = s.focus;
    // Setting the focus where it already is sends nothing.
    if (prev == w) return prev;
    s.focus = w;
  }
  if (prev) Send(prev, kMsgKillFocus, Key(w), 0);
  if (w) Send(w, kMsgSetFocus, Key(prev), 0);
  return prev;
}

bl_window GetFocus() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.focus;
}

// The old window is told completely before the new one, and for each the caption message comes
// before kMsgActivate, whose lparam names the other window.
bl_window SetActive(bl_window w) {
  State& s = S();
  bl_window prev;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (w && !Find(s, w)) return nullptr;
    prev = s.active;
    if (prev == w) return prev;
    s.active = w;
  }
  if (prev) {
    Send(prev, kMsgNcActivate, 0, 0);
    Send(prev, kMsgActivate, kInactive, static_cast<intptr_t>(Key(w)));
  }
  if (w) {
    Send(w, kMsgNcActivate, 1, 0);
    Send(w, kMsgActivate, kActive, static_cast<intptr_t>(Key(prev)));
  }
  return prev;
}

bl_window GetActive() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.active;
}

// Reaches the top-level windows of the calling thread. They are collected first, because their
// procedures may create or destroy windows, which must not happen during the walk; Send gives 0
// for one that has gone.
void ActivateApp(bool active) {
  State& s = S();
  std::vector<bl_window> tops;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto& [key, r] : s.windows) {
      if (!r.parent && r.owner == std::this_thread::get_id())
        tops.push_back(reinterpret_cast<bl_window>(key));
    }
  }
  for (bl_window w : tops) Send(w, kMsgActivateApp, active ? 1 : 0, 0);
}

// ---- Drawing ------------------------------------------------------------------------------

Brush CreateSolidBrush(uint32_t colour) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  const uintptr_t b = NewHandle(s);
  s.brushes[b] = colour;
  return b;
}

bool DeleteBrush(Brush b) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.brushes.erase(b) > 0;
}

int32_t LiveBrushes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return static_cast<int32_t>(s.brushes.size());
}

// Gives the class's shared context if there is one, else the window's own, so repeated calls
// return the same handle and its recorded operations stay.
bl_dc GetDc(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return nullptr;
  bl_dc dc = s.classes[r->cls].dc;
  if (!dc) {
    if (!r->own_dc) {
      r->own_dc = reinterpret_cast<bl_dc>(NewHandle(s));
      s.dcs[Key(r->own_dc)] = DcRec{};
    }
    dc = r->own_dc;
  }
  // Rebinds a shared context to the latest window that asked; drawing is recorded under that
  // window until another asks.
  s.dcs[Key(dc)].window = w;
  return dc;
}

// Frees nothing; the result just tells whether the context is still bound to this window.
int32_t ReleaseDc(bl_window w, bl_dc dc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  DcRec* d = FindDc(s, dc);
  return d && d->window == w ? 1 : 0;
}

bool FillRect(bl_dc dc, const Rect& r, Brush b) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  DcRec* d = FindDc(s, dc);
  auto br = s.brushes.find(b);
  if (!d || br == s.brushes.end()) return false;
  // Keeps the colour and not the brush handle, so deleting the brush later does not affect the
  // record. The rectangle is stored without clipping.
  d->ops.push_back(DrawOp{DrawOp::kFill, d->window, r, br->second, 0});
  return true;
}

// Returns the previous mode, or 0 for an unknown context or mode. The change is recorded among the
// operations, so it shows up in Operations beside the fills.
int32_t SetBackgroundMode(bl_dc dc, int32_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  DcRec* d = FindDc(s, dc);
  if (!d || (mode != kTransparent && mode != kOpaque)) return 0;
  const int32_t prev = d->mode;
  d->mode = mode;
  d->ops.push_back(DrawOp{DrawOp::kBackgroundMode, d->window, {}, 0, mode});
  return prev;
}

int32_t BackgroundMode(bl_dc dc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  DcRec* d = FindDc(s, dc);
  return d ? d->mode : 0;
}

// Returns a copy, which stays valid while other threads go on drawing.
std::vector<DrawOp> Operations(bl_dc dc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  DcRec* d = FindDc(s, dc);
  return d ? d->ops : std::vector<DrawOp>{};
}

void ClearOperations(bl_dc dc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (DcRec* d = FindDc(s, dc)) d->ops.clear();
}

bool Invalidate(bl_window w, bool erase) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  if (!r) return false;
  r->invalid = true;
  // An erase once asked for stays due until it is painted: a later call with false does not cancel
  // it.
  r->erase = r->erase || erase;
  // Wakes GetMsg, which may be asleep with an empty queue and now has a paint to hand out.
  s.wake.notify_all();
  return true;
}

bool NeedsPaint(bl_window w) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  WindowRec* r = Find(s, w);
  return r && r->invalid;
}

bl_dc BeginPaint(bl_window w) {
  bool erase = false;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    WindowRec* r = Find(s, w);
    if (!r) return nullptr;
    erase = r->erase;
    // Cleared before the erase message goes out, hence the local copy. An Invalidate made by the
    // erase handler therefore sets the mark anew.
    r->invalid = r->erase = false;
  }
  bl_dc dc = GetDc(w);
  // Sent after the locked block, because the receiving procedure calls back into functions that
  // lock.
  if (dc && erase) Send(w, kMsgEraseBackground, Key(dc), 0);
  return dc;
}

// Contexts are not pooled, so ending a paint has nothing to hand back.
void EndPaint(bl_window) {}

}  // namespace ws
