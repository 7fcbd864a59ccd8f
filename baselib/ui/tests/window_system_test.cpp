// The headless window system on its own: atoms, properties, input state,
// the queue's order and paint generation.
#include "ws/window_system.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One recorded message; the lparam is not kept, so tests can compare window, message and wparam
// alone.
struct Seen {
  bl_window w;
  uint32_t msg;
  uintptr_t wp;
};
std::vector<Seen> g_seen;

// Records first and then forwards to ws::DefProc, whose answer of 1 to kMsgNcCreate is what lets
// CreateWindow succeed.
intptr_t Spy(bl_window w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg != ws::kMsgNcCreate && msg != ws::kMsgCreate) g_seen.push_back({w, msg, wp});
  return ws::DefProc(w, msg, wp, lp);
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws::ClassInfo c;
    c.name = "spy";
    c.proc = Spy;
    c.background = ws::CreateSolidBrush(0x00FF00);
    ASSERT_TRUE(ws::RegisterClass(c));
    background_ = c.background;
    a_ = ws::CreateWindow("spy", "a", ws::kStyleOverlappedWindow, 0, 0, 200, 100, nullptr);
    b_ = ws::CreateWindow("spy", "b", ws::kStylePopup, 5, 5, 50, 50, nullptr);
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    // g_seen is global and the previous test's TearDown has added its destruction messages, so it
    // is emptied before each test body.
    g_seen.clear();
  }
  void TearDown() override {
    ws::ReleaseCapture();
    ws::SetFocus(nullptr);
    ws::DestroyWindow(a_);
    ws::DestroyWindow(b_);
    // Unregistering succeeds once the class counts no windows, so it must follow both
    // DestroyWindow calls. A test may already have destroyed a_; the second call then returns
    // false and does no harm.
    EXPECT_TRUE(ws::UnregisterClass("spy"));
    ws::DeleteBrush(background_);
    ws::Msg m;
    // The queue belongs to the thread and outlives the windows, so leftover messages would
    // otherwise reach the next test.
    while (ws::PeekMsg(&m, true)) {
    }
  }
  bl_window a_ = nullptr, b_ = nullptr;
  ws::Brush background_ = 0;
};

TEST_F(WindowSystemTest, AtomsAndProperties) {
  const ws::Atom x = ws::AddAtom("Shared");
  ASSERT_NE(x, 0);
  EXPECT_EQ(ws::AddAtom("SHARED"), x);  // names compare without case
  // Two adds hold two references, so the first DeleteAtom leaves the name findable and the second
  // removes it.
  EXPECT_EQ(ws::AtomReferences(x), 2);
  ws::DeleteAtom(x);
  EXPECT_EQ(ws::FindAtom("shared"), x);
  ws::DeleteAtom(x);
  EXPECT_EQ(ws::FindAtom("shared"), 0);
  EXPECT_EQ(ws::AddAtom(""), 0);

  int value = 0;
  // The key needs no atom behind it; SetProp refuses only key 0 or a window that does not exist.
  EXPECT_TRUE(ws::SetProp(a_, 0xC123, &value));
  EXPECT_EQ(ws::GetProp(a_, 0xC123), &value);
  EXPECT_EQ(ws::GetProp(b_, 0xC123), nullptr);
  EXPECT_EQ(ws::RemoveProp(a_, 0xC123), &value);
  EXPECT_EQ(ws::GetProp(a_, 0xC123), nullptr);

  EXPECT_TRUE(ws::SetText(a_, "title"));
  EXPECT_EQ(ws::Text(a_), "title");
  EXPECT_EQ(ws::ClassName(b_), "spy");
  EXPECT_FALSE(ws::UnregisterClass("spy"));  // windows of it remain
  EXPECT_FALSE(ws::RegisterClass(ws::ClassInfo{"spy", 0, Spy}));
}

TEST_F(WindowSystemTest, CaptureFocusAndActivationTellBothSides) {
  EXPECT_EQ(ws::SetCapture(a_), nullptr);
  EXPECT_EQ(ws::SetCapture(b_), a_);
  EXPECT_TRUE(ws::ReleaseCapture());
  EXPECT_EQ(ws::SetFocus(a_), nullptr);
  EXPECT_EQ(ws::SetFocus(b_), a_);
  EXPECT_EQ(ws::GetFocus(), b_);
  // EnableWindow answers whether the window was disabled before the call: false here, true for the
  // re-enabling below.
  EXPECT_FALSE(ws::EnableWindow(b_, false));  // a disabled window loses the focus
  EXPECT_EQ(ws::GetFocus(), nullptr);
  EXPECT_TRUE(ws::EnableWindow(b_, true));
  // SetCapture(b_) tells a_, and ReleaseCapture tells b_. Focus on a_ has no previous holder, so
  // one message follows; moving it to b_ gives a kill and then a set. Disabling b_ drops the focus
  // without kMsgKillFocus, which leaves two kMsgEnable.
  const std::vector<std::pair<bl_window, uint32_t>> want = {
      {a_, ws::kMsgCaptureChanged}, {b_, ws::kMsgCaptureChanged}, {a_, ws::kMsgSetFocus},
      {a_, ws::kMsgKillFocus},      {b_, ws::kMsgSetFocus},       {b_, ws::kMsgEnable},
      {b_, ws::kMsgEnable}};
  // Fatal on a mismatch, because the loop below indexes both vectors by want's size.
  ASSERT_EQ(g_seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(g_seen[i].w, want[i].first) << i;
    EXPECT_EQ(g_seen[i].msg, want[i].second) << i;
  }
  // A destroyed window leaves no capture, focus or activation behind.
  ws::SetCapture(a_);
  ws::SetFocus(a_);
  ws::SetActive(a_);
  EXPECT_TRUE(ws::CaptionActive(a_));
  ws::DestroyWindow(a_);
  EXPECT_EQ(ws::GetCapture(), nullptr);
  EXPECT_EQ(ws::GetFocus(), nullptr);
  EXPECT_EQ(ws::GetActive(), nullptr);
  EXPECT_EQ(ws::Send(a_, ws::kMsgUser, 0, 0), 0);
  EXPECT_FALSE(ws::Post(a_, ws::kMsgUser, 0, 0));
}

TEST_F(WindowSystemTest, QueueOrderTranslationAndPaint) {
  // This marks a_ for painting, yet the loop below ends without a paint message because posted
  // messages and the quit come first.
  ws::ShowWindow(a_, true);
  ws::Post(b_, ws::kMsgKeyDown, 'Q', 0);
  ws::PostQuit(3);
  ws::Post(b_, ws::kMsgUser, 1, 0);
  std::vector<uint32_t> got;
  ws::Msg m;
  while (ws::GetMsg(&m)) {
    got.push_back(m.message);
    ws::Translate(m);
    ws::Dispatch(m);
  }
  // GetMsg fills the message before returning false, so the exit code is readable after the loop.
  EXPECT_EQ(m.wparam, 3u);
  // Posted messages first (the character joins behind them), then the quit.
  EXPECT_EQ(got, (std::vector<uint32_t>{ws::kMsgKeyDown, ws::kMsgUser, ws::kMsgChar}));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().msg, ws::kMsgChar);
  EXPECT_EQ(g_seen.back().wp, static_cast<uintptr_t>('q'));

  // With the queue empty the shown window is asked to paint; the default
  // processing erases with the class brush and validates.
  ASSERT_TRUE(ws::GetMsg(&m));
  EXPECT_EQ(m.window, a_);
  EXPECT_EQ(m.message, ws::kMsgPaint);
  // Repeated GetDc calls for one window give the same handle, so this is the context BeginPaint
  // will draw on; clearing it isolates the erase.
  bl_dc dc = ws::GetDc(a_);
  ws::ClearOperations(dc);
  ws::Dispatch(m);
  const auto ops = ws::Operations(dc);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].colour, 0x00FF00u);
  ws::Rect client;
  ws::GetClientRect(a_, &client);
  EXPECT_EQ(ops[0].rect, client);
  EXPECT_FALSE(ws::NeedsPaint(a_));
  EXPECT_FALSE(ws::PeekMsg(&m, false));
}

TEST(FrameMetrics, AdjustedRectangles) {
  // Each case starts from a 100 by 50 client area. With the thick frame the edge is 5, so left is
  // -5 and right 105; the caption takes 23 more at the top for -28, and a menu another 20 for -48.
  struct Case {
    uint32_t style;
    bool menu;
    ws::Rect want;
  } cases[] = {
      {ws::kStylePopup, false, {0, 0, 100, 50}},
      {ws::kStylePopup, true, {0, -ws::kMenuHeight, 100, 50}},
      {ws::kStylePopup | ws::kStyleBorder, false, {-1, -1, 101, 51}},
      {ws::kStyleChild, true, {0, 0, 100, 50}},  // children have no menu bar
      {ws::kStyleOverlappedWindow, false, {-5, -28, 105, 55}},
      {ws::kStyleOverlappedWindow, true, {-5, -48, 105, 55}},
      {ws::kStyleOverlapped, false, {-4, -27, 104, 54}},
  };
  for (const Case& c : cases) {
    // AdjustWindowRect changes the rectangle in place, so each case needs a fresh one.
    ws::Rect r{0, 0, 100, 50};
    ASSERT_TRUE(ws::AdjustWindowRect(&r, c.style, c.menu));
    EXPECT_EQ(r, c.want) << std::hex << c.style << " " << c.menu;
  }
}

}  // namespace
