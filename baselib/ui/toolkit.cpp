// The window and event toolkit over the window system layer.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <array>

#include "baselib/ds.h"
#include "baselib/ui.h"
#include "ws/window_system.h"

namespace {

constexpr char kClassName[] = "BASELIB_WINCLS";
constexpr char kAtomName[] = "BASELIB_ATOM";
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;
// Tells find_long where in a list node the key to compare lies.
constexpr int32_t kClosetKeyOffset = offsetof(bl_closet, key);
// Answer for a window without a record, and for some requests that do not apply to it.
constexpr int32_t kNotApplicable = -7;

// Virtual-key code → key code; every key not listed makes no event.
constexpr std::array<int32_t, 256> kKeyTable = [] {
  // Entries start at 0, which ToolkitProc takes as no event.
  std::array<int32_t, 256> t{};
  // Codes 1 and 2 are also the button numbers in the button events and in key_flag_state.
  t[0x01] = 1;  // left button
  t[0x02] = 2;  // right button
  t[0x09] = BL_KEY_TAB;
  t[0x0D] = BL_KEY_RETURN;
  t[0x10] = BL_KEY_SHIFT;
  t[0x11] = BL_KEY_CONTROL;
  t[0x12] = BL_KEY_ALT;
  t[0x14] = BL_KEY_CAPS_LOCK;
  t[0x1B] = BL_KEY_ESCAPE;
  return t;
}();

// Looks the atom up by name on each call. Each attached record holds one reference to it, so with
// no records left the atom is gone and the answer is null.
bl_window_param* Param(bl_window w) {
  const ws::Atom atom = ws::FindAtom(kAtomName);
  return atom ? static_cast<bl_window_param*>(ws::GetProp(w, atom)) : nullptr;
}

// Returning 0 to BL_EV_CLOSE lets ToolkitProc destroy the window, so closing a window that still
// has this callback also ends the thread's message loop.
int32_t DefaultCallback(void* user, bl_window, int32_t event, int32_t*) {
  if (event == BL_EV_CLOSE) termloop(user, 0);
  return 0;
}

// The callback may free the record or the window: nothing of the record is
// read after the call.
int32_t Event(bl_window w, int32_t event, int32_t* data) {
  bl_window_param* rec = Param(w);
  if (!rec) return 0;
  return rec->callback(rec->user, w, event, data);
}

// The tracker block inside the caller's context; read and written by bytes
// because the window word at byte 108 is not aligned for a pointer.
struct Tracker {
  // Null while no drag runs; begin_tracker starts a drag only then, so a new context must have
  // this word zeroed.
  bl_window window;
  int32_t start_x, start_y, x, y, value;
};

Tracker LoadTracker(const void* context) {
  // The block is the window pointer followed by five 32-bit words. StoreTracker writes the same
  // order, so both must change together.
  const char* p = static_cast<const char*>(context) + BL_TRACKER_OFFSET;
  Tracker t;
  memcpy(&t.window, p, sizeof t.window);
  p += sizeof t.window;
  int32_t words[5];
  memcpy(words, p, sizeof words);
  t.start_x = words[0];
  t.start_y = words[1];
  t.x = words[2];
  t.y = words[3];
  t.value = words[4];
  return t;
}

void StoreTracker(void* context, const Tracker& t) {
  char* p = static_cast<char*>(context) + BL_TRACKER_OFFSET;
  memcpy(p, &t.window, sizeof t.window);
  p += sizeof t.window;
  const int32_t words[5] = {t.start_x, t.start_y, t.x, t.y, t.value};
  memcpy(p, words, sizeof words);
}

// The callback gets the tracker's context as its first argument, not rec->user as in Event. A
// window that has lost its record is passed over without a call.
void Report(void* context, bl_window w, int32_t state, const Tracker& t, int32_t x, int32_t y,
            int32_t prev_x, int32_t prev_y) {
  bl_window_param* rec = Param(w);
  if (!rec) return;
  int32_t data[7] = {state, t.start_x, t.start_y, x, y, prev_x, prev_y};
  rec->callback(context, w, BL_EV_TRACKER, data);
}

// A drag of this window that runs in its record's context ends as cancelled.
void CancelDrag(bl_window w) {
  bl_window_param* rec = Param(w);
  if (!rec || !rec->user) return;
  const Tracker t = LoadTracker(rec->user);
  // The last stored position is passed as the current one, so the cancel report shows no movement.
  if (t.window == w) end_tracker(rec->user, w, t.x, t.y, BL_TRACK_CANCEL);
}

// The property goes first, so Param can no longer find the record while it is taken apart. The
// atom reference taken by __attach is given back last.
void FreeRecord(bl_window w, bl_window_param* rec, ws::Atom atom) {
  ws::RemoveProp(w, atom);
  clear_list(reinterpret_cast<void**>(&rec->closets));
  free(rec);
  ws::DeleteAtom(atom);
}

intptr_t ToolkitProc(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  bl_window_param* rec = Param(w);
  // Covers messages that arrive between SetProc and __attach in create_window, and those after
  // __detach, which leaves this procedure installed.
  if (!rec) return ws::DefProc(w, msg, wp, lp);
  switch (msg) {
    case ws::kMsgDestroy:
      // The callback gets no event for destruction. The later kMsgNcDestroy goes to ws::DefProc,
      // and children are destroyed after this record is gone.
      FreeRecord(w, rec, ws::FindAtom(kAtomName));
      ws::SetProc(w, ws::DefProc);
      return 0;
    case ws::kMsgSize: {
      int32_t data[2] = {ws::LowWord(static_cast<uintptr_t>(lp)),
                         ws::HighWord(static_cast<uintptr_t>(lp))};
      Event(w, BL_EV_SIZE, data);
      return 0;
    }
    case ws::kMsgActivate: {
      // The drag ends before the callback hears of the change, whether the window gains or loses
      // activation.
      CancelDrag(w);
      int32_t data[1] = {ws::LowWord(wp) != ws::kInactive ? 1 : 0};
      Event(w, BL_EV_ACTIVATE, data);
      return 0;
    }
    case ws::kMsgPaint:
      // Clears the invalid mark and sends any pending erase, so the background is already filled
      // when the callback paints.
      ws::BeginPaint(w);
      Event(w, BL_EV_PAINT, nullptr);
      ws::EndPaint(w);
      return 0;
    case ws::kMsgClose:
      // A nonzero answer from the callback keeps the window open.
      if (Event(w, BL_EV_CLOSE, nullptr) == 0) {
        // Must come before DestroyWindow: kMsgDestroy frees the record, and without it end_tracker
        // would neither report nor release the capture. The record is looked up afresh because the
        // callback may have detached it.
        CancelDrag(w);
        ws::DestroyWindow(w);
      }
      return 0;
    case ws::kMsgEraseBackground: {
      ws::Rect r;
      if (!ws::GetClientRect(w, &r)) return 1;
      // One unit of overlap on every side: a 100 by 50 client area is filled from -1,-1 to 101,51.
      r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
      // Made anew for each erase, so a colour set by set_window_color shows at the next one.
      // FillRect records the colour and not the brush, so the brush can be deleted right after.
      const ws::Brush b = ws::CreateSolidBrush(rec->colour);
      ws::FillRect(reinterpret_cast<bl_dc>(wp), r, b);
      ws::DeleteBrush(b);
      return 1;
    }
    case ws::kMsgActivateApp:
      // The caption follows the application's activation.
      return ws::DefProc(w, ws::kMsgNcActivate, wp, lp);
    case ws::kMsgKeyDown: {
      // Codes of 256 and above are outside the table and count as 0, so they make no event.
      int32_t data[1] = {wp < kKeyTable.size() ? kKeyTable[wp] : 0};
      if (data[0]) Event(w, BL_EV_KEY, data);
      return 0;
    }
    case ws::kMsgMouseMove: {
      int32_t data[3] = {ws::SignedLow(lp), ws::SignedHigh(lp), static_cast<int32_t>(wp)};
      Event(w, BL_EV_MOTION, data);
      return 0;
    }
    case ws::kMsgLButtonDown:
    case ws::kMsgRButtonDown:
    case ws::kMsgLButtonUp:
    case ws::kMsgRButtonUp: {
      // Two flags cover the four messages: a right-button release has both false and becomes
      // BL_EV_BUTTON_UP with button number 2.
      const bool left = msg == ws::kMsgLButtonDown || msg == ws::kMsgLButtonUp;
      const bool down = msg == ws::kMsgLButtonDown || msg == ws::kMsgRButtonDown;
      int32_t data[4] = {ws::SignedLow(lp), ws::SignedHigh(lp), left ? 1 : 2,
                         static_cast<int32_t>(wp)};
      Event(w, down ? BL_EV_BUTTON_DOWN : BL_EV_BUTTON_UP, data);
      return 0;
    }
    case ws::kMsgUser: {
      // Narrowing restores what send_event widened: -1 travels as 0xFFFFFFFF and comes out as -1
      // again.
      int32_t data[2] = {static_cast<int32_t>(wp), static_cast<int32_t>(lp)};
      Event(w, BL_EV_USER, data);
      return 0;
    }
    default:
      return ws::DefProc(w, msg, wp, lp);
  }
}

bl_closet* FindCloset(bl_window_param* rec, int32_t key) {
  return static_cast<bl_closet*>(find_long(rec->closets, key, kClosetKeyOffset));
}

}  // namespace

// The class is registered on first use with ws::DefProc, and ToolkitProc is put on each window
// after it exists. Creation messages therefore never reach a callback.
bl_window create_window(void* user, bl_window parent, int32_t flags) {
  bool registered = false;
  if (!ws::FindClass(kClassName, nullptr)) {
    ws::ClassInfo c;
    c.name = kClassName;
    // kClassDc gives all windows of the class one shared drawing context.
    c.style = ws::kClassDc | ws::kClassHRedraw | ws::kClassVRedraw;
    c.proc = ws::DefProc;
    c.app_icon = true;
    c.arrow_cursor = true;
    if (!ws::RegisterClass(c)) return nullptr;
    registered = true;
  }
  uint32_t style = ws::kStylePopup;
  // The child flag is tested first, so it wins when both flags are given. ws::CreateWindow refuses
  // a child without a parent, and the result is then null.
  if (flags & BL_WIN_CHILD) {
    style = ws::kStyleChild;
  } else if (flags & BL_WIN_FRAMED) {
    style = ws::kStyleOverlappedWindow;
  }
  bl_window w = ws::CreateWindow(kClassName, "", style, ws::kUseDefault, ws::kUseDefault, kWidth,
                                 kHeight, parent);
  if (!w) return nullptr;
  ws::SetProc(w, ToolkitProc);
  // Set once, at registration, because the mode belongs to the shared context and not to a window.
  if (registered) ws::SetBackgroundMode(ws::ClassDc(kClassName), ws::kTransparent);
  if (__attach(w) != 0) {
    // No record exists here, so ToolkitProc hands the destruction messages to the default
    // processing.
    ws::DestroyWindow(w);
    return nullptr;
  }
  // Cannot be null after a successful __attach. Until the next line the record's user pointer is
  // null.
  bl_window_param* rec = Param(w);
  rec->user = user;
  rec->flags = flags;
  return w;
}

// ToolkitProc answers 0 to kMsgClose whether the callback kept the window or let it go, so the
// result does not tell which happened; get_window_param does.
int32_t remove_window(void* user, bl_window window) {
  if (!Param(window)) return 0;
  return static_cast<int32_t>(ws::Send(window, ws::kMsgClose, 0, 0));
}

// Returns 0 on success and -1 on failure. A window that already has a record is refused, because
// SetProp would overwrite the pointer and the first record would leak.
int32_t __attach(bl_window window) {
  if (!ws::IsWindow(window) || Param(window)) return -1;
  const ws::Atom atom = ws::AddAtom(kAtomName);
  if (!atom) return -1;
  // Zeroed memory gives the record an empty closet list and a null user.
  auto* rec = static_cast<bl_window_param*>(calloc(1, sizeof(bl_window_param)));
  if (!rec || !ws::SetProp(window, atom, rec)) {
    free(rec);
    // Gives back the reference taken above, so a failed attach leaves the atom count as it was.
    ws::DeleteAtom(atom);
    return -1;
  }
  rec->callback = DefaultCallback;
  return 0;
}

// Frees the record and its closets but leaves the window alive. Does nothing when there is no
// record.
void __detach(bl_window window) {
  if (bl_window_param* rec = Param(window)) FreeRecord(window, rec, ws::FindAtom(kAtomName));
}

bl_window_param* get_window_param(bl_window window) {
  return Param(window);
}

bl_event_fn set_gc_func(void* user, bl_window window, bl_event_fn callback) {
  bl_window_param* rec = Param(window);
  // A null callback is refused because Event and Report call through the pointer without testing
  // it.
  if (!rec || !callback) return nullptr;
  const bl_event_fn old = rec->callback;
  rec->callback = callback;
  return old;
}

// Stores the colour without asking for a repaint; it takes effect at the next erase.
bl_window_param* set_window_color(void* user, bl_window window, uint32_t colour) {
  bl_window_param* rec = Param(window);
  if (rec) rec->colour = colour;
  return rec;
}

// The size counts the whole node, bl_closet header included, and what follows the header starts
// zeroed. A smaller size or a key already in use gives null, so a key names at most one closet per
// window.
bl_closet* attach_closet(void* user, bl_window window, int32_t key, int32_t size) {
  bl_window_param* rec = Param(window);
  if (!rec || size < static_cast<int32_t>(sizeof(bl_closet)) || FindCloset(rec, key)) {
    return nullptr;
  }
  auto* node = static_cast<bl_closet*>(calloc(1, static_cast<size_t>(size)));
  if (!node) return nullptr;
  node->key = key;
  // Walks to the tail, which stays null for an empty list, and gives it to add_list as the node to
  // join behind.
  bl_closet* last = rec->closets;
  while (last && last->next) last = last->next;
  add_list(reinterpret_cast<void**>(&rec->closets), last, node);
  return node;
}

bl_closet* get_closet(void* user, bl_window window, int32_t key) {
  bl_window_param* rec = Param(window);
  return rec ? FindCloset(rec, key) : nullptr;
}

// The node leaves the list but is not freed. It passes to the caller, who must release it with
// free as delete_closet does.
bl_closet* detach_closet(void* user, bl_window window, int32_t key) {
  bl_window_param* rec = Param(window);
  bl_closet* node = rec ? FindCloset(rec, key) : nullptr;
  if (node) cut_list(reinterpret_cast<void**>(&rec->closets), node, nullptr);
  return node;
}

void delete_closet(void* user, bl_window window, int32_t key) {
  // An unknown key gives null here, and free accepts that.
  free(detach_closet(user, window, key));
}

// The two answers have opposite senses: 1 for BL_ITEM_VISIBLE means it was already shown, 1 for
// BL_ITEM_ENABLED means it was disabled. Any other item changes nothing and yields its distance
// from BL_ITEM_ENABLED.
int32_t enable_window(void* user, bl_window window, int32_t item) {
  if (!Param(window)) return kNotApplicable;
  if (item == BL_ITEM_VISIBLE) return ws::ShowWindow(window, true) ? 1 : 0;
  if (item == BL_ITEM_ENABLED) return ws::EnableWindow(window, true) ? 1 : 0;
  return item - BL_ITEM_ENABLED;
}

int32_t disable_window(void* user, bl_window window, int32_t item) {
  if (!Param(window)) return kNotApplicable;
  if (item == BL_ITEM_VISIBLE) return ws::ShowWindow(window, false) ? 1 : 0;
  if (item == BL_ITEM_ENABLED) return ws::EnableWindow(window, false) ? 1 : 0;
  return item - BL_ITEM_ENABLED;
}

int32_t get_window_state(void* user, bl_window window, int32_t item) {
  if (!Param(window)) return kNotApplicable;
  // Also needs every ancestor to be visible, so this can be 0 right after enable_window has set
  // the window's own flag.
  if (item == BL_ITEM_VISIBLE) return ws::IsVisible(window) ? 1 : 0;
  if (item == BL_ITEM_ENABLED) return ws::IsEnabled(window) ? 1 : 0;
  return kNotApplicable;
}

int32_t set_window_pos(void* user, bl_window window, int32_t x, int32_t y) {
  if (!Param(window)) return 0;
  // The zero sizes are ignored because of kPosNoSize.
  return ws::SetWindowPos(window, x, y, 0, 0, ws::kPosNoSize | ws::kPosNoZOrder) ? 1 : 0;
}

// Width and height are the outer size, frame included; set_client_size takes the inner one.
int32_t set_window_size(void* user, bl_window window, int32_t width, int32_t height) {
  if (!Param(window)) return 0;
  return ws::SetWindowPos(window, 0, 0, width, height, ws::kPosNoMove | ws::kPosNoZOrder) ? 1 : 0;
}

int32_t set_client_size(void* user, bl_window window, int32_t width, int32_t height) {
  if (!Param(window)) return 0;
  // Grows a client rectangle at the origin to its outer one. For a framed window without a menu,
  // 100 by 50 becomes -5,-28 to 105,55, so the outer size is 110 by 83.
  ws::Rect r{0, 0, width, height};
  ws::AdjustWindowRect(&r, ws::Style(window), ws::HasMenu(window));
  return set_window_size(user, window, r.Width(), r.Height());
}

// Paint and user events go through the window procedure, while others call the callback directly.
// Sending BL_EV_CLOSE thus runs the callback but does not destroy the window by itself, and the
// callback's answer is dropped.
int32_t send_event(void* user, bl_window window, int32_t event, int32_t* data) {
  bl_window_param* rec = Param(window);
  if (!rec) return kNotApplicable;
  if (event == BL_EV_PAINT) {
    ws::Send(window, ws::kMsgPaint, 0, 0);
  } else if (event == BL_EV_USER) {
    if (!data) return kNotApplicable;
    // Going through uint32_t keeps a negative value from being sign-extended to the full width of
    // wparam.
    ws::Send(window, ws::kMsgUser, static_cast<uint32_t>(data[0]), data[1]);
  } else {
    rec->callback(rec->user, window, event, data);
  }
  return 0;
}

// Returns the masked bit itself, so callers should test for nonzero and not for 1.
int32_t key_flag_state(void* user, int32_t flags, int32_t key) {
  switch (key) {
    case 1:
      return flags & BL_KS_LBUTTON;
    case 2:
      return flags & BL_KS_RBUTTON;
    case BL_KEY_SHIFT:
      return flags & BL_KS_SHIFT;
    case BL_KEY_CONTROL:
      return flags & BL_KS_CONTROL;
    default:
      return 0;
  }
}

void begin_tracker(void* context, bl_window window, int32_t x, int32_t y, int32_t value) {
  // One context holds one drag at a time, whichever window it belongs to; a second begin is
  // ignored.
  if (!context || !Param(window) || LoadTracker(context).window) return;
  ws::SetCapture(window);
  const Tracker t{window, x, y, x, y, value};
  // Stored before the report, so the callback can already ask get_tracker_state.
  StoreTracker(context, t);
  Report(context, window, BL_TRACK_BEGIN, t, x, y, x, y);
}

void* motion_tracker(void* context, bl_window window, int32_t x, int32_t y) {
  if (!context || !Param(window)) return nullptr;
  const Tracker t = LoadTracker(context);
  // The stored position goes out as the previous one. After a start at 10,10, a move to 15,12
  // reports 10,10 as previous, and the next move reports 15,12.
  Report(context, window, BL_TRACK_MOTION, t, x, y, t.x, t.y);
  // Loaded again because the callback may have ended the drag; storing the older copy would bring
  // its window back.
  Tracker now = LoadTracker(context);
  now.x = x;
  now.y = y;
  StoreTracker(context, now);
  return context;
}

void end_tracker(void* context, bl_window window, int32_t x, int32_t y, int32_t state) {
  if (!context || !window) return;
  const Tracker t = LoadTracker(context);
  // Only the window that owns the drag can end it.
  if (t.window != window || !Param(window)) return;
  Report(context, window, state, t, x, y, t.x, t.y);
  // With this state the call is only a report, and the drag goes on.
  if (state == BL_TRACK_BEGIN) return;
  // The context is read and written after the callback, so the callback must not free it. Clearing
  // the window word alone marks the drag as over.
  Tracker now = LoadTracker(context);
  now.window = nullptr;
  StoreTracker(context, now);
  ws::ReleaseCapture();
}

// Returns the value given to begin_tracker. The optional out array needs room for four words:
// start and last position.
int32_t get_tracker_state(void* context, bl_window window, int32_t* out) {
  if (!context || !window) return kNotApplicable;
  const Tracker t = LoadTracker(context);
  if (t.window != window || !Param(window)) return kNotApplicable;
  if (out) {
    out[0] = t.start_x;
    out[1] = t.start_y;
    out[2] = t.x;
    out[3] = t.y;
  }
  return t.value;
}

int32_t uiloop(void* user) {
  ws::Msg m;
  while (ws::GetMsg(&m)) {
    // Posts the character for a key before the key itself is dispatched; it waits behind the
    // messages already queued.
    ws::Translate(m);
    ws::Dispatch(m);
  }
  return static_cast<int32_t>(m.wparam);
}

// Marks the calling thread's queue, so it must run on the thread whose uiloop is to end. Messages
// already posted are still handled first.
void termloop(void* user, int32_t code) {
  ws::PostQuit(code);
}
