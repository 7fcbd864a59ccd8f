// The graphics context: viewport, focus modes, aspect and projection.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "baselib/ui.h"
#include "ws/window_system.h"

namespace {

// Each test starts with a fresh, zeroed gc that is already current, so mode 0 and an empty
// viewport are the starting state. Removing it in TearDown also clears the current pointer.
class GcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create_gc(&gc_, 0, 0, 0, 0), 0);
    EXPECT_EQ(gc_->aspect, 1.0);
    EXPECT_EQ(begin_gc(gc_), gc_);
  }
  void TearDown() override {
    end_gc();
    remove_gc(gc_);
  }
  bl_gc* gc_ = nullptr;
};

TEST_F(GcTest, FocusModesChooseTheFittedSide) {
  struct Case {
    int32_t mode;
    // A focus of 100 by 100 in a 400 by 300 viewport: mode 0 fits the height, 300 / 100 = 3, while
    // modes 1 and 2 fit 400 / 100 = 4.
    double scale;
  } cases[] = {{0, 3.0}, {1, 4.0}, {2, 4.0}};
  for (const Case& c : cases) {
    set_focus_mode(c.mode);
    // From the second case on the viewport is unchanged and this returns early, so the new mode
    // must have been taken up by set_focus_mode itself.
    set_viewport(0, 0, 400, 300);
    ASSERT_EQ(set_focus(0, 0, 100, 100), gc_);
    double sx = 0, sy = 0;
    tmp_get_scale(&sx, &sy);
    EXPECT_DOUBLE_EQ(sx, c.scale) << c.mode;
    EXPECT_DOUBLE_EQ(sy, c.scale) << c.mode;
    // The focus centre lands in the middle of the viewport.
    const double centre[2] = {0, 0};
    int32_t px[2];
    project(px, centre);
    EXPECT_EQ(px[0], 200);
    EXPECT_EQ(px[1], 150);
  }
  // A portrait viewport fits mode 1 to its width still.
  set_viewport(0, 0, 300, 400);
  // Only a portrait viewport tells modes 1 and 2 apart: the width gives 300 / 100 = 3, the larger
  // side 400 / 100 = 4.
  set_focus_mode(1);
  EXPECT_DOUBLE_EQ(gc_->sx, 3.0);
  set_focus_mode(2);
  EXPECT_DOUBLE_EQ(gc_->sx, 4.0);
}

TEST_F(GcTest, AspectScalesY) {
  set_viewport(0, 0, 400, 300);
  set_focus(5, 5, 100, 100);
  EXPECT_EQ(set_aspect_ratio(2.0), gc_);
  // The ratio acts on y alone and is applied to the focus already set: sx stays 300 / 100 = 3 and
  // sy becomes 6.
  EXPECT_DOUBLE_EQ(gc_->sy, 2 * gc_->sx);
  EXPECT_DOUBLE_EQ(gc_->sx, 3.0);
}

TEST_F(GcTest, FocusBeforeViewportIsFittedLater) {
  EXPECT_EQ(set_focus(0, 0, 100, 0), nullptr);  // zero height: nothing changes
  EXPECT_EQ(set_focus(0, 0, -1, 5), nullptr);
  // Still the zero from creation, so the refused calls stored nothing.
  EXPECT_EQ(gc_->fw, 0.0);
  ASSERT_EQ(set_focus(10, 20, 50, 50), gc_);
  EXPECT_EQ(gc_->sx, 0.0);  // no viewport yet: only remembered
  EXPECT_EQ(gc_->cx, 10.0);
  set_viewport(0, 0, 100, 100);
  // set_viewport fits the remembered focus: 100 / 50 = 2. The x offset is then (100 - 40) / 2 =
  // 30, which puts world x 10 at pixel 50.
  EXPECT_DOUBLE_EQ(gc_->sx, 2.0);
  const double c[2] = {10, 20};
  int32_t px[2];
  project(px, c);
  EXPECT_EQ(px[0], 50);
  EXPECT_EQ(px[1], 50);

  const double before = gc_->sx;
  // The same refusal once a fit exists: neither the scale nor the stored extents may change.
  EXPECT_EQ(set_focus(0, 0, 7, 0), nullptr);
  EXPECT_EQ(gc_->sx, before);
  EXPECT_EQ(gc_->fh, 50.0);
}

TEST_F(GcTest, UnchangedViewportDoesNothing) {
  set_viewport(10, 20, 400, 300);
  set_focus(0, 0, 100, 100);
  gc_->sx = 99;  // a refit would overwrite it
  set_viewport(10, 20, 400, 300);
  EXPECT_EQ(gc_->sx, 99);
  set_viewport(10, 20, 401, 300);
  // The shorter side is still 300, so the refit brings back 3 in place of the planted 99.
  EXPECT_DOUBLE_EQ(gc_->sx, 3.0);
  // Sizes below 1 become 1.
  set_viewport(0, 0, 0, -5);
  int32_t vp[4];
  EXPECT_EQ(get_gc_param(BL_GC_VIEWPORT, vp), vp);
  EXPECT_EQ(std::vector<int32_t>(vp, vp + 4), (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(GcTest, ProjectionRoundTripWithinHalfAPixel) {
  set_viewport(30, 40, 640, 480);
  set_focus(1000.5, -250.25, 80, 60);
  // Here n is 480, so sx is 480 / 80 = 6 and sy is 480 / 60 * 1.25 = 10.
  set_aspect_ratio(1.25);
  std::mt19937_64 rng(141);
  // The points reach 240 pixels from the centre in x and 200 in y, so they stay inside the
  // viewport, where adding 0.5 and truncating rounds to nearest. The fixed seed repeats the same
  // points on each run.
  std::uniform_real_distribution<double> ux(1000.5 - 40, 1000.5 + 40),
      uy(-250.25 - 20, -250.25 + 20);
  for (int i = 0; i < 1000; ++i) {
    const double w[2] = {ux(rng), uy(rng)};
    int32_t px[2];
    double back[2];
    ASSERT_EQ(project(px, w), px);
    ASSERT_EQ(inverse_project(back, px), back);
    // Multiplying by the scale turns the world error into pixels; the 1e-9 allows for
    // floating-point error.
    EXPECT_LE(fabs(back[0] - w[0]) * gc_->sx, 0.5 + 1e-9) << i;
    EXPECT_LE(fabs(back[1] - w[1]) * gc_->sy, 0.5 + 1e-9) << i;
  }
  // y grows upward: a higher point is a smaller pixel row.
  const double lo[2] = {1000.5, -260}, hi[2] = {1000.5, -240};
  int32_t plo[2], phi[2];
  project(plo, lo);
  project(phi, hi);
  EXPECT_LT(phi[1], plo[1]);
  // Far outside the pixel range the answer saturates.
  const double far[2] = {1e300, -1e300};
  project(plo, far);
  EXPECT_EQ(plo[0], INT32_MAX);
  // The y axis is flipped, so a hugely negative world y also ends at the largest pixel row.
  EXPECT_EQ(plo[1], INT32_MAX);
}

TEST_F(GcTest, RectFocus) {
  set_viewport(0, 0, 400, 300);
  set_focus(0, 0, 100, 100);
  EXPECT_EQ(rect_focus(5, 1, 5, 9, 1.0, 0, nullptr), nullptr);  // one vertical line
  EXPECT_EQ(rect_focus(1, 4, 9, 4, 1.0, 0, nullptr), nullptr);
  EXPECT_EQ(gc_->fw, 100.0);
  struct Case {
    int32_t kind;
    // The sides are 4 and 2, doubled by the factor: kind 1 keeps both, kind 2 squares the larger,
    // and 0 and the unknown 7 square the smaller.
    double w, h;
  } cases[] = {{1, 8.0, 4.0}, {2, 8.0, 8.0}, {0, 4.0, 4.0}, {7, 4.0, 4.0}};
  for (const Case& c : cases) {
    double out[4];
    // Corners in any order; factor 2.
    EXPECT_EQ(rect_focus(6, 5, 2, 3, 2.0, c.kind, out), out);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{4, 4, c.w, c.h})) << c.kind;
  }
  EXPECT_EQ(gc_->fw, 100.0);  // with out, the focus stays
  EXPECT_EQ(rect_focus(6, 5, 2, 3, 2.0, 1, nullptr), gc_);
  // Three doubles are enough because the focus query leaves out fh, which is checked on the field
  // below.
  double f[3];
  get_gc_param(BL_GC_FOCUS, f);
  EXPECT_EQ(std::vector<double>(f, f + 3), (std::vector<double>{4, 4, 8}));
  EXPECT_EQ(gc_->fh, 4.0);
}

TEST_F(GcTest, MoveReserveRestoreAndParameters) {
  set_viewport(0, 0, 200, 200);
  set_focus(0, 0, 100, 100);
  double saved[4];
  EXPECT_EQ(reserve_2(saved), saved);
  EXPECT_EQ(move_origin_2(10, -5), gc_);
  EXPECT_EQ(gc_->cx, 10.0);
  EXPECT_EQ(gc_->cy, -5.0);
  EXPECT_EQ(gc_->fw, 100.0);
  const double c[2] = {10, -5};
  int32_t px[2];
  project(px, c);
  // The offset is (200 - 40) / 2 = 80, and 2 * 10 + 80 = 100, so the moved centre is in the middle
  // again.
  EXPECT_EQ(px[0], 100);
  EXPECT_EQ(px[1], 100);
  // Raises the scale to 200 / 10 = 20, so the 2 seen after restore_2 must have been derived anew.
  set_focus(3, 3, 10, 10);
  EXPECT_EQ(restore_2(saved), gc_);
  EXPECT_EQ(gc_->cx, 0.0);
  EXPECT_DOUBLE_EQ(gc_->sx, 2.0);
  int32_t word = 0;
  get_gc_param(BL_GC_WORD_SIZE, &word);
  EXPECT_EQ(word, 32);
  int32_t untouched = -1;
  // Kind 3 matches no branch of get_gc_param, so the buffer must keep its value.
  get_gc_param(3, &untouched);
  EXPECT_EQ(untouched, -1);
  EXPECT_EQ(set_origin(5, 6), gc_);
  EXPECT_EQ(gc_->ox, 5);
}

TEST_F(GcTest, DrawingContextOfTheWindow) {
  bl_window w = create_window(nullptr, nullptr, BL_WIN_FRAMED);
  ASSERT_NE(w, nullptr);
  bl_dc dc = select_gc_param(w);
  EXPECT_EQ(dc, ws::ClassDc("BASELIB_WINCLS"));
  EXPECT_EQ(gc_->window, w);
  EXPECT_EQ(get_gc_ctx(), dc);
  bl_dc got = nullptr;
  EXPECT_EQ(get_gc(&got), gc_);
  EXPECT_EQ(got, dc);
  // The pointer is the release result 1, not a context; the held context is null afterwards.
  EXPECT_EQ(select_gc_param(nullptr), reinterpret_cast<bl_dc>(1));
  EXPECT_EQ(get_gc_ctx(), nullptr);
  ws::DestroyWindow(w);
}

// Uses no fixture because the test removes its gc itself, and a second removal in TearDown would
// free it twice.
TEST(GcNoCurrent, FunctionsAnswerNull) {
  bl_gc* gc = nullptr;
  ASSERT_EQ(create_gc(&gc, 0, 0, 0, 0), 0);
  begin_gc(gc);
  remove_gc(gc);  // the current gc goes: nothing is left pointing at it
  EXPECT_EQ(get_gc(nullptr), nullptr);
  EXPECT_EQ(set_focus(0, 0, 1, 1), nullptr);
  EXPECT_EQ(set_origin(0, 0), nullptr);
  set_viewport(0, 0, 10, 10);
  const double p[2] = {0, 0};
  int32_t px[2];
  EXPECT_EQ(project(px, p), nullptr);
  // The held context is process-wide, so this null also relies on earlier tests having released
  // theirs.
  EXPECT_EQ(select_gc_param(nullptr), nullptr);
  EXPECT_EQ(create_gc(nullptr, 0, 0, 0, 0), -7);
}

}  // namespace
