// The graphics context: world coordinates to viewport pixels and back.
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "baselib/geo.h"
#include "baselib/ui.h"
#include "ws/window_system.h"

namespace {

// One drawing thread at a time: the current gc and the drawing context of
// its window are one process-wide pair.
bl_gc* g_current = nullptr;
bl_dc g_dc = nullptr;

// Picks the side in pixels that set_focus divides by the focus extents. A 400 by 300 viewport
// gives 300 in mode 0 and 400 in BL_FOCUS_LARGER; any other mode takes the width, whatever the
// height.
int32_t ScaleSize(const bl_gc& gc) {
  if (gc.mode == 0) return std::min(gc.w, gc.h);
  if (gc.mode == BL_FOCUS_LARGER) return std::max(gc.w, gc.h);
  return gc.w;
}

// Solves the equations of project for the offsets that put world point (a, b) in the middle of the
// viewport. With w = 400, sx = 3 and a = 5, x0 is (400 - 30) / 2 = 185, and 3 * 5 + 185 = 200. The
// scales must be set before this runs.
void Centre(bl_gc& gc, double a, double b) {
  gc.x0 = (gc.w - 2.0 * gc.sx * a) / 2.0;
  gc.y0 = (2.0 * gc.sy * b + gc.h) / 2.0;
  gc.cx = a;
  gc.cy = b;
}

// Derives the scales again from the stored focus after the viewport, mode or aspect has changed.
// While no focus is stored, fw and fh are zero, so set_focus refuses and the gc keeps its values.
void Refit(const bl_gc& gc) {
  set_focus(gc.cx, gc.cy, gc.fw, gc.fh);
}

// Truncates toward zero, saturating where the value leaves the pixel range.
int32_t Pixel(int32_t origin, double v) {
  // The sum is formed in double, so a large origin cannot overflow int32_t before the clamp.
  double t = trunc(v) + origin;
  // Only NaN differs from itself; clamp would let it through, and casting it to an integer is
  // undefined.
  if (!(t == t)) return origin;
  t = std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return static_cast<int32_t>(t);
}

}  // namespace

int32_t create_gc(bl_gc** out, int32_t, int32_t, int32_t, int32_t) {
  if (!out) return -7;
  auto* gc = static_cast<bl_gc*>(calloc(1, sizeof(bl_gc)));
  if (!gc) return -3;
  // The zeroed record means no viewport and no focus yet, but a zero aspect would flatten every y
  // scale.
  gc->aspect = 1.0;
  *out = gc;
  return 0;
}

void remove_gc(bl_gc* gc) {
  if (gc && gc == g_current) g_current = nullptr;
  free(gc);
}

bl_gc* begin_gc(bl_gc* gc) {
  g_current = gc;
  return gc;
}

void end_gc(void) {}

bl_gc* get_gc(bl_dc* out) {
  if (out) *out = g_dc;
  return g_current;
}

bl_dc get_gc_ctx(void) {
  return g_dc;
}

// A window becomes the current gc's window and its drawing context is returned. A null window
// gives the held context back, and the pointer returned is then the release result cast, not a
// context.
bl_dc select_gc_param(bl_window window) {
  bl_window owner = g_current ? g_current->window : nullptr;
  if (!window) {
    if (!g_dc) return nullptr;
    const int32_t released = ws::ReleaseDc(owner, g_dc);
    g_dc = nullptr;
    return reinterpret_cast<bl_dc>(static_cast<intptr_t>(released));
  }
  if (!g_current) return nullptr;
  // The old context goes back to the window it came from, so owner is read before gc->window is
  // overwritten.
  if (g_dc) ws::ReleaseDc(owner, g_dc);
  g_current->window = window;
  g_dc = ws::GetDc(window);
  return g_dc;
}

// Out needs room for four int32_t for the viewport or three doubles for the focus; an unknown kind
// leaves it untouched.
void* get_gc_param(int32_t kind, void* out) {
  if (!g_current || !out) return out;
  const bl_gc& gc = *g_current;
  if (kind == BL_GC_VIEWPORT) {
    int32_t* v = static_cast<int32_t*>(out);
    v[0] = gc.ox;
    v[1] = gc.oy;
    v[2] = gc.w;
    v[3] = gc.h;
  } else if (kind == BL_GC_FOCUS) {
    double* v = static_cast<double*>(out);
    v[0] = gc.cx;
    v[1] = gc.cy;
    v[2] = gc.fw;
  } else if (kind == BL_GC_WORD_SIZE) {
    *static_cast<int32_t*>(out) = 32;
  }
  return out;
}

void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  bl_gc* gc = g_current;
  if (!gc) return;
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (gc->ox == x && gc->oy == y && gc->w == width && gc->h == height) return;
  gc->w = width;
  gc->h = height;
  // set_origin refits at once, so the size and n must be current before it is called.
  gc->n = ScaleSize(*gc);
  set_origin(x, y);
  Refit(*gc);
}

bl_gc* set_origin(int32_t x, int32_t y) {
  bl_gc* gc = g_current;
  if (!gc) return nullptr;
  gc->ox = x;
  gc->oy = y;
  Refit(*gc);
  return gc;
}

bl_gc* set_focus_mode(int32_t mode) {
  bl_gc* gc = g_current;
  if (!gc) return nullptr;
  gc->mode = mode;
  gc->n = ScaleSize(*gc);
  Refit(*gc);
  return gc;
}

bl_gc* set_aspect_ratio(double ratio) {
  bl_gc* gc = g_current;
  if (!gc) return nullptr;
  gc->aspect = ratio;
  Refit(*gc);
  return gc;
}

bl_gc* set_focus(double cx, double cy, double fw, double fh) {
  bl_gc* gc = g_current;
  // Written as a negated test so that NaN extents are refused along with zero and negative ones.
  if (!gc || !(fw > 0.0 && fh > 0.0)) return nullptr;
  // Without a viewport n is still 0: the focus is only stored, and the refit in set_viewport works
  // out the scales later.
  if (gc->n <= 0) {
    gc->cx = cx;
    gc->cy = cy;
  } else {
    gc->sx = gc->n / fw;
    gc->sy = gc->n / fh * gc->aspect;
    Centre(*gc, cx, cy);
  }
  gc->fw = fw;
  gc->fh = fh;
  return gc;
}

bl_gc* move_origin_2(double dx, double dy) {
  bl_gc* gc = g_current;
  if (!gc) return nullptr;
  // The extents stay the same, so the scales hold and only the offsets need recomputing.
  Centre(*gc, gc->cx + dx, gc->cy + dy);
  return gc;
}

void* rect_focus(double x1, double y1, double x2, double y2, double factor, int32_t kind,
                 double* out) {
  double dx = x2 - x1, dy = y2 - y1;
  if (rcmp0(dx, BL_GEO_EPS) == 0 || rcmp0(dy, BL_GEO_EPS) == 0) return nullptr;
  dx = fabs(dx);
  dy = fabs(dy);
  double w, h;
  if (kind == BL_FOCUS_SIDES) {
    w = factor * dx;
    h = factor * dy;
  } else {
    // For sides 4 and 2 with factor 2, BL_FOCUS_LARGER gives 8 by 8 and the smaller side gives 4
    // by 4.
    w = h = factor * (kind == BL_FOCUS_LARGER ? std::max(dx, dy) : std::min(dx, dy));
  }
  const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  if (!out) return set_focus(cx, cy, w, h);
  out[0] = cx;
  out[1] = cy;
  out[2] = w;
  out[3] = h;
  return out;
}

double* reserve_2(double* buffer) {
  if (g_current && buffer) {
    buffer[0] = g_current->cx;
    buffer[1] = g_current->cy;
    buffer[2] = g_current->fw;
    buffer[3] = g_current->fh;
  }
  return buffer;
}

bl_gc* restore_2(const double* buffer) {
  bl_gc* gc = g_current;
  if (!gc || !buffer) return nullptr;
  gc->cx = buffer[0];
  gc->cy = buffer[1];
  gc->fw = buffer[2];
  gc->fh = buffer[3];
  // Scales are not part of the buffer; they are derived again, so a viewport changed since
  // reserve_2 is respected.
  Refit(*gc);
  return gc;
}

void tmp_get_scale(double* sx, double* sy) {
  if (!g_current) return;
  if (sx) *sx = g_current->sx;
  if (sy) *sy = g_current->sy;
}

int32_t* project(int32_t* pixel, const double* world) {
  const bl_gc* gc = g_current;
  if (!gc || !pixel || !world) return nullptr;
  // Adding 0.5 before the truncation rounds positions inside the viewport to the nearest pixel.
  pixel[0] = Pixel(gc->ox, gc->sx * world[0] + gc->x0 + 0.5);
  pixel[1] = Pixel(gc->oy, gc->y0 - gc->sy * world[1] + 0.5);
  return pixel;
}

// Undoes project without the 0.5, so the result is the world point of the rounded pixel. It
// divides by the scales, so a viewport and a focus must have been set.
double* inverse_project(double* world, const int32_t* pixel) {
  const bl_gc* gc = g_current;
  if (!gc || !world || !pixel) return nullptr;
  world[0] = (static_cast<double>(pixel[0]) - gc->ox - gc->x0) / gc->sx;
  world[1] = (gc->y0 - (static_cast<double>(pixel[1]) - gc->oy)) / gc->sy;
  return world;
}
