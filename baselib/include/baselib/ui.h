#pragma once

// The window and event toolkit and the world-to-screen graphics context.
//
// Windows are plain top-level, popup or child windows of one private class.
// The window system's messages reach one callback per window as a short list
// of numbered events; coordinates are client pixels and key codes follow the
// X Window System keysym numbering. On Linux the windows live in a headless
// window system that records what is drawn.
//
// Every toolkit function given a window that no longer exists, or one without
// a parameter record, changes nothing and answers null, 0 or -7 as noted.

#include <stdint.h>

#include "platform/export.h"

typedef struct bl_window_handle* bl_window;  // a number, never dereferenced
typedef struct bl_dc_handle* bl_dc;          // a drawing context, likewise

// ---- Events ------------------------------------------------------------------

enum : int32_t {
  BL_EV_KEY = 1,          // data: key code
  BL_EV_BUTTON_DOWN = 3,  // data: x, y, button (1 left, 2 right), key-state flags
  BL_EV_BUTTON_UP = 4,    // data: as BL_EV_BUTTON_DOWN
  BL_EV_MOTION = 5,       // data: x, y, key-state flags
  BL_EV_TRACKER = 6,      // data: state, start x, start y, x, y, previous x, previous y
  BL_EV_PAINT = 7,        // data: null
  BL_EV_CLOSE = 9,        // data: null; a non-zero answer keeps the window open
  BL_EV_SIZE = 11,        // data: width, height
  BL_EV_ACTIVATE = 12,    // data: 1 active, 0 inactive
  BL_EV_USER = 15,        // data: the two message parameters
};

// Tracker states; other values are the caller's own end codes.
enum : int32_t { BL_TRACK_MOTION = 0, BL_TRACK_BEGIN = 1, BL_TRACK_CANCEL = 4 };

// Creation flags.
enum : int32_t { BL_WIN_FRAMED = 0x1, BL_WIN_CHILD = 0x2 };

// enable_window, disable_window and get_window_state items.
enum : int32_t { BL_ITEM_VISIBLE = 100, BL_ITEM_ENABLED = 101 };

// Key-state flags of the mouse events, and the key codes the toolkit knows.
enum : int32_t { BL_KS_LBUTTON = 0x1, BL_KS_RBUTTON = 0x2, BL_KS_SHIFT = 0x4, BL_KS_CONTROL = 0x8 };
enum : int32_t {
  BL_KEY_TAB = 0xFF09,
  BL_KEY_RETURN = 0xFF0D,
  BL_KEY_ESCAPE = 0xFF1B,
  BL_KEY_SHIFT = 0xFFE1,
  BL_KEY_CONTROL = 0xFFE3,
  BL_KEY_CAPS_LOCK = 0xFFE5,
  BL_KEY_ALT = 0xFFE9,
};

// The event function of a window: (user, window, event, data) → answer.
typedef int32_t (*bl_event_fn)(void* user, bl_window window, int32_t event, int32_t* data);

// A closet: a caller's block found by key; the caller's bytes follow the
// header, and the size given at attachment counts the header too.
struct bl_closet {
  bl_closet* next;
  int32_t key;
  int32_t reserved;
};

// Attached to each toolkit window; freed with the window.
struct bl_window_param {
  bl_event_fn callback;
  void* user;  // first argument of every event
  int32_t flags;
  bl_closet* closets;
  uint32_t colour;  // background, 0x00BBGGRR
};

// The tracker block lives inside the caller's context record: the tracked
// window (pointer-sized, null when no drag runs) at byte 108, then start x,
// start y, current x, current y and the tracker value as 32-bit integers. A
// context used with trackers must hold at least BL_TRACKER_CONTEXT_SIZE bytes
// (136 on a 64-bit system) and leave these bytes to the toolkit.
enum : int32_t {
  BL_TRACKER_OFFSET = 108,
  BL_TRACKER_CONTEXT_SIZE = BL_TRACKER_OFFSET + static_cast<int32_t>(sizeof(void*)) + 5 * 4,
};

// ---- Windows -------------------------------------------------------------------

// flags: BL_WIN_CHILD (wins over BL_WIN_FRAMED) makes a child of `parent`,
// BL_WIN_FRAMED an overlapped window with caption and frame, else a popup.
// 320 by 200 pixels, hidden, empty title. Null on failure.
TOVAN_EXPORT bl_window create_window(void* user, bl_window parent, int32_t flags);
// Asks the window to close (event 9 decides); 0.
TOVAN_EXPORT int32_t remove_window(void* user, bl_window window);
// Attaches a fresh parameter record to any window: 0, or -1 (also for a
// window that already has one).
TOVAN_EXPORT int32_t __attach(bl_window window);
TOVAN_EXPORT void __detach(bl_window window);
TOVAN_EXPORT bl_window_param* get_window_param(bl_window window);
// Answers the previous callback; a null callback changes nothing and answers 0.
TOVAN_EXPORT bl_event_fn set_gc_func(void* user, bl_window window, bl_event_fn callback);
TOVAN_EXPORT bl_window_param* set_window_color(void* user, bl_window window, uint32_t colour);

// size counts the header; null when the key exists already or size is below
// the header's.
TOVAN_EXPORT bl_closet* attach_closet(void* user, bl_window window, int32_t key, int32_t size);
TOVAN_EXPORT bl_closet* get_closet(void* user, bl_window window, int32_t key);
// Unlinks the node and hands it to the caller (free() it).
TOVAN_EXPORT bl_closet* detach_closet(void* user, bl_window window, int32_t key);
TOVAN_EXPORT void delete_closet(void* user, bl_window window, int32_t key);

// Item 100 shows, 101 enables: answers whether it was visible before, or
// whether it was disabled before. Other items answer item - 101 and do
// nothing; a bad window answers -7.
TOVAN_EXPORT int32_t enable_window(void* user, bl_window window, int32_t item);
TOVAN_EXPORT int32_t disable_window(void* user, bl_window window, int32_t item);
// Item 100: visible, 101: enabled (1 or 0); else -7.
TOVAN_EXPORT int32_t get_window_state(void* user, bl_window window, int32_t item);
// 1 done, 0 for a bad window.
TOVAN_EXPORT int32_t set_window_pos(void* user, bl_window window, int32_t x, int32_t y);
TOVAN_EXPORT int32_t set_window_size(void* user, bl_window window, int32_t width, int32_t height);
TOVAN_EXPORT int32_t set_client_size(void* user, bl_window window, int32_t width, int32_t height);

// Event 7 sends the paint message, event 15 the user message with data[0]
// and data[1]; other events go straight to the callback. 0, or -7 for a bad
// window or missing data.
TOVAN_EXPORT int32_t send_event(void* user, bl_window window, int32_t event, int32_t* data);
TOVAN_EXPORT int32_t key_flag_state(void* user, int32_t flags, int32_t key);

// ---- Trackers (mouse drags with capture) -------------------------------------------

// Reports to the window's callback go with the context as first argument.
TOVAN_EXPORT void begin_tracker(void* context, bl_window window, int32_t x, int32_t y,
                                int32_t value);
TOVAN_EXPORT void* motion_tracker(void* context, bl_window window, int32_t x, int32_t y);
TOVAN_EXPORT void end_tracker(void* context, bl_window window, int32_t x, int32_t y, int32_t state);
// out (4 ints, or null): start x, start y, current x, current y. The tracker
// value, or -7 when `window` is not the tracked one.
TOVAN_EXPORT int32_t get_tracker_state(void* context, bl_window window, int32_t* out);

// ---- Message loop --------------------------------------------------------------------

// Gets, translates and dispatches until the quit message; answers its code.
TOVAN_EXPORT int32_t uiloop(void* user);
TOVAN_EXPORT void termloop(void* user, int32_t code);

// ---- Graphics context ------------------------------------------------------------------

// World coordinates are doubles with y growing upward; the focus (a world
// rectangle by centre and size) is fitted into the viewport by the focus
// mode: 0 fits the smaller viewport side, 2 the larger, others the width.
struct bl_gc {
  bl_window window;
  double x0, y0;  // pixel offsets of the world origin inside the viewport
  double aspect;
  double sx, sy;  // pixels per world unit
  double cx, cy;  // focus centre
  double fw, fh;  // focus size
  int32_t n;      // the viewport side the focus is fitted to
  int32_t ox, oy;
  int32_t w, h;
  int32_t mode;
};

enum : int32_t { BL_GC_VIEWPORT = 5, BL_GC_FOCUS = 8, BL_GC_WORD_SIZE = 10 };
enum : int32_t { BL_FOCUS_SIDES = 1, BL_FOCUS_LARGER = 2 };  // rect_focus kinds

// The projection functions work on the current gc; without one they change
// nothing and answer null.
TOVAN_EXPORT int32_t create_gc(bl_gc** out, int32_t a, int32_t b, int32_t c, int32_t d);
TOVAN_EXPORT void remove_gc(bl_gc* gc);
TOVAN_EXPORT bl_gc* begin_gc(bl_gc* gc);
TOVAN_EXPORT void end_gc(void);
TOVAN_EXPORT bl_gc* get_gc(bl_dc* out);
TOVAN_EXPORT bl_dc get_gc_ctx(void);
// A window becomes the current gc's and its drawing context is kept; null
// releases the kept context and answers the release result (as a number).
TOVAN_EXPORT bl_dc select_gc_param(bl_window window);
// Kind 5: four ints ox, oy, w, h; 8: three doubles cx, cy, fw; 10: the int 32.
TOVAN_EXPORT void* get_gc_param(int32_t kind, void* out);
TOVAN_EXPORT void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
TOVAN_EXPORT bl_gc* set_origin(int32_t x, int32_t y);
TOVAN_EXPORT bl_gc* set_focus_mode(int32_t mode);
TOVAN_EXPORT bl_gc* set_aspect_ratio(double ratio);
// Null, changing nothing, unless both sizes are positive.
TOVAN_EXPORT bl_gc* set_focus(double cx, double cy, double fw, double fh);
TOVAN_EXPORT bl_gc* move_origin_2(double dx, double dy);
// Null when the corners share an x or a y. Without `out` the focus is set
// (answer as set_focus); with it, cx, cy, width, height go there and `out`
// is answered.
TOVAN_EXPORT void* rect_focus(double x1, double y1, double x2, double y2, double factor,
                              int32_t kind, double* out);
// buffer: 4 doubles (32 bytes).
TOVAN_EXPORT double* reserve_2(double* buffer);
TOVAN_EXPORT bl_gc* restore_2(const double* buffer);
TOVAN_EXPORT void tmp_get_scale(double* sx, double* sy);
// pixel: 2 ints, world: 2 doubles. Both answer their first argument.
TOVAN_EXPORT int32_t* project(int32_t* pixel, const double* world);
TOVAN_EXPORT double* inverse_project(double* world, const int32_t* pixel);
