// The window toolkit: creation, events, closets, trackers, sizes and the loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <thread>

#include "ui_fixture.h"

namespace {

using uitest::Event;
using uitest::g_close_answer;
using uitest::g_events;
using uitest::UiTest;

// Creates a window for each combination of the two low flag bits and checks its style, its record,
// its size of 320 by 200 and its empty title. The shared window class is checked at the end.
TEST_F(UiTest, FlagsChooseTheKindOfWindow) {
  bl_window parent = Make(BL_WIN_FRAMED);
  ASSERT_NE(parent, nullptr);
  struct Case {
    int32_t flags;
    uint32_t kind;  // the style bits that tell the kinds apart
  } cases[] = {
      {0, ws::kStylePopup},
      {1, ws::kStyleCaption},
      {2, ws::kStyleChild},
      {3, ws::kStyleChild},  // the child bit wins
  };
  for (const Case& c : cases) {
    // Each case gets the parent because a child window is refused without one, as checked below.
    bl_window w = Make(c.flags, parent);
    ASSERT_NE(w, nullptr) << c.flags;
    const uint32_t style = ws::Style(w);
    // Masking with all three bits demands that the other two are clear, not merely that the
    // expected one is set.
    EXPECT_EQ(style & (ws::kStylePopup | ws::kStyleChild | ws::kStyleCaption), c.kind) << c.flags;
    EXPECT_EQ(get_window_param(w)->flags, c.flags);
    EXPECT_EQ(get_window_param(w)->user, ctx_);
    ws::Rect r;
    ASSERT_TRUE(ws::GetWindowRect(w, &r));
    EXPECT_EQ(r.Width(), 320);
    EXPECT_EQ(r.Height(), 200);
    EXPECT_EQ(ws::Text(w), "");
  }
  // The last window made is the one with flags 3, a child, so it must report the parent it was
  // given.
  EXPECT_EQ(ws::Parent(made_.back()), parent);
  // A child needs a parent.
  EXPECT_EQ(create_window(ctx_, nullptr, BL_WIN_CHILD), nullptr);
  // The class shares one drawing context, drawn transparently.
  ws::ClassInfo cls;
  ASSERT_TRUE(ws::FindClass("BASELIB_WINCLS", &cls));
  EXPECT_EQ(cls.style, ws::kClassDc | ws::kClassHRedraw | ws::kClassVRedraw);
  EXPECT_EQ(cls.background, 0u);
  EXPECT_EQ(ws::BackgroundMode(ws::ClassDc("BASELIB_WINCLS")), ws::kTransparent);
}

// The recording callback answers a close request with g_close_answer: nonzero keeps the window, 0
// lets it be destroyed. remove_window returns 0 both times, so only IsWindow shows the outcome.
TEST_F(UiTest, CloseRequestIsDecidedByTheCallback) {
  bl_window w = Make(BL_WIN_FRAMED);
  g_close_answer = 1;
  EXPECT_EQ(remove_window(ctx_, w), 0);
  EXPECT_TRUE(ws::IsWindow(w));
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].event, BL_EV_CLOSE);
  EXPECT_EQ(g_events[0].user, ctx_);

  // The close button goes the same way.
  ws::Send(w, ws::kMsgClose, 0, 0);
  EXPECT_TRUE(ws::IsWindow(w));

  g_close_answer = 0;
  EXPECT_EQ(remove_window(ctx_, w), 0);
  EXPECT_FALSE(ws::IsWindow(w));
  // Once the only window is gone, no reference to the atom may remain.
  EXPECT_EQ(ws::AtomReferences(ws::FindAtom("BASELIB_ATOM")), 0);
}

TEST_F(UiTest, DefaultCallbackEndsTheLoopOnClose) {
  // Made without the fixture's Make, which would replace the default callback with the recording
  // one. The window is therefore not in made_, and the close itself has to destroy it.
  bl_window w = create_window(ctx_, nullptr, BL_WIN_FRAMED);
  ASSERT_NE(w, nullptr);
  ws::Post(w, ws::kMsgClose, 0, 0);
  // Nothing in this test calls termloop, so the loop returning at all shows that the default
  // callback ended it.
  EXPECT_EQ(uiloop(ctx_), 0);
  EXPECT_FALSE(ws::IsWindow(w));
}

// Runs the same calls on a destroyed handle and on a live window that has no toolkit record. Both
// must be refused with null, -7 or 0, depending on the function, and without side effects.
TEST_F(UiTest, GoneWindowsAndWindowsWithoutRecordAreRefused) {
  bl_window gone = Make(BL_WIN_FRAMED);
  // The handle stays in made_, so the fixture passes it to DestroyWindow once more in TearDown.
  ws::DestroyWindow(gone);
  // A window of another class, never attached.
  ws::ClassInfo cls;
  cls.name = "plain";
  cls.proc = ws::DefProc;
  ws::RegisterClass(cls);
  bl_window plain = ws::CreateWindow("plain", "p", ws::kStylePopup, 0, 0, 10, 10, nullptr);
  ASSERT_NE(plain, nullptr);
  int32_t data[2] = {1, 2}, out[4];
  for (bl_window w : {gone, plain}) {
    EXPECT_EQ(get_window_param(w), nullptr);
    EXPECT_EQ(set_gc_func(ctx_, w, uitest::Record), nullptr);
    EXPECT_EQ(set_window_color(ctx_, w, 5), nullptr);
    EXPECT_EQ(attach_closet(ctx_, w, 1, 32), nullptr);
    EXPECT_EQ(get_closet(ctx_, w, 1), nullptr);
    EXPECT_EQ(detach_closet(ctx_, w, 1), nullptr);
    // Returns nothing, so the check is only that the call comes back; begin_tracker and __detach
    // below are used the same way.
    delete_closet(ctx_, w, 1);
    EXPECT_EQ(enable_window(ctx_, w, BL_ITEM_VISIBLE), -7);
    EXPECT_EQ(disable_window(ctx_, w, BL_ITEM_ENABLED), -7);
    EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_VISIBLE), -7);
    EXPECT_EQ(set_window_pos(ctx_, w, 1, 1), 0);
    EXPECT_EQ(set_window_size(ctx_, w, 1, 1), 0);
    EXPECT_EQ(set_client_size(ctx_, w, 1, 1), 0);
    EXPECT_EQ(send_event(ctx_, w, BL_EV_USER, data), -7);
    EXPECT_EQ(send_event(ctx_, w, 20, data), -7);
    EXPECT_EQ(remove_window(ctx_, w), 0);
    begin_tracker(ctx_, w, 1, 1, 1);
    EXPECT_EQ(motion_tracker(ctx_, w, 2, 2), nullptr);
    EXPECT_EQ(get_tracker_state(ctx_, w, out), -7);
    __detach(w);
  }
  EXPECT_TRUE(ws::IsWindow(plain));
  // A refused begin_tracker must not have captured the mouse.
  EXPECT_EQ(ws::GetCapture(), nullptr);
  EXPECT_TRUE(uitest::g_events.empty());
  // A destroyed window cannot be attached, while the live plain one can.
  EXPECT_EQ(__attach(gone), -1);

  // Any window can be attached; the record starts with the default callback.
  ASSERT_EQ(__attach(plain), 0);
  EXPECT_EQ(__attach(plain), -1);  // never a second record over the first
  bl_window_param* rec = get_window_param(plain);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->user, nullptr);
  EXPECT_EQ(rec->colour, 0u);
  EXPECT_NE(attach_closet(ctx_, plain, 1, 32), nullptr);
  __detach(plain);  // frees the closet too (the leak checker sees it)
  EXPECT_EQ(get_window_param(plain), nullptr);
  // This window was not made through the fixture, so the test destroys it itself, before its class
  // is unregistered.
  ws::DestroyWindow(plain);
  ws::UnregisterClass("plain");
}

// Sends key-down messages straight to the window procedure and compares the code reported with
// BL_EV_KEY. Letters and the space key produce no event, nor does 0x1FF, which lies beyond the
// one-byte key codes.
TEST_F(UiTest, KeyTable) {
  bl_window w = Make(BL_WIN_FRAMED);
  struct Case {
    uintptr_t vk;
    int32_t code;  // 0: no event
  } cases[] = {
      {'A', 0},
      {0x1B, BL_KEY_ESCAPE},
      {0x09, BL_KEY_TAB},
      {0x0D, BL_KEY_RETURN},
      {0x10, BL_KEY_SHIFT},
      {0x11, BL_KEY_CONTROL},
      {0x12, BL_KEY_ALT},
      {0x14, BL_KEY_CAPS_LOCK},
      {0x01, 1},
      {0x02, 2},
      {0x20, 0},
      {0x1FF, 0},
  };
  for (const Case& c : cases) {
    // Drops whatever was recorded before, so that each case counts only its own event.
    Take();
    ws::Send(w, ws::kMsgKeyDown, c.vk, 0);
    const auto ev = Take();
    if (c.code == 0) {
      EXPECT_TRUE(ev.empty()) << c.vk;
    } else {
      ASSERT_EQ(ev.size(), 1u) << c.vk;
      EXPECT_EQ(ev[0].event, BL_EV_KEY);
      EXPECT_EQ(ev[0].data, std::vector<int32_t>{c.code});
    }
  }
}

TEST_F(UiTest, MouseSizeAndUserEvents) {
  bl_window w = Make(BL_WIN_FRAMED);
  Take();
  // Both coordinates are packed into one message parameter as 16-bit halves; the negative ones
  // check that the sign survives unpacking.
  ws::Send(w, ws::kMsgLButtonDown, ws::kMkLButton | ws::kMkShift, ws::MakeLong(-5, 300));
  ws::Send(w, ws::kMsgRButtonUp, ws::kMkControl, ws::MakeLong(7, 8));
  ws::Send(w, ws::kMsgMouseMove, 0, ws::MakeLong(9, -1));
  int32_t user[2] = {-3, 77};
  EXPECT_EQ(send_event(ctx_, w, BL_EV_USER, user), 0);
  // A user event needs its two data words, so null is refused and adds no event to the five
  // counted below.
  EXPECT_EQ(send_event(ctx_, w, BL_EV_USER, nullptr), -7);
  int32_t direct[1] = {5};
  // Event 30 reaches the callback under its own number. The recorder knows no data length for it,
  // so only the number and the user pointer are checked.
  EXPECT_EQ(send_event(ctx_, w, 30, direct), 0);
  const auto ev = Take();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].event, BL_EV_BUTTON_DOWN);
  // The words are x, y, button and key flags: button 1 is the left one, and 5 is the left-button
  // bit 1 plus the shift bit 4.
  EXPECT_EQ(ev[0].data, (std::vector<int32_t>{-5, 300, 1, 5}));
  EXPECT_EQ(ev[1].event, BL_EV_BUTTON_UP);
  // Button 2 is the right one, and 8 is the control bit alone.
  EXPECT_EQ(ev[1].data, (std::vector<int32_t>{7, 8, 2, 8}));
  EXPECT_EQ(ev[2].event, BL_EV_MOTION);
  EXPECT_EQ(ev[2].data, (std::vector<int32_t>{9, -1, 0}));
  EXPECT_EQ(ev[3].event, BL_EV_USER);
  EXPECT_EQ(ev[3].data, (std::vector<int32_t>{-3, 77}));
  EXPECT_EQ(ev[4].event, 30);
  EXPECT_EQ(ev[4].user, ctx_);

  EXPECT_EQ(set_window_size(ctx_, w, 400, 300), 1);
  const auto sized = Take();
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(sized[0].event, BL_EV_SIZE);
  ws::Rect c;
  ws::GetClientRect(w, &c);
  // The size event carries the client area, not the 400 by 300 of the whole window.
  EXPECT_EQ(sized[0].data, (std::vector<int32_t>{c.Width(), c.Height()}));

  // The answer is the key's own bit if it is set in the flags, otherwise 0. Control is bit 8, so
  // 0x7 gives 0; Alt gives 0 even with all four bits set.
  struct Flag {
    int32_t key, flags, want;
  } flags[] = {{1, 0xF, 1},
               {2, 0xF, 2},
               {BL_KEY_SHIFT, 0xF, 4},
               {BL_KEY_CONTROL, 0xF, 8},
               {BL_KEY_CONTROL, 0x7, 0},
               {BL_KEY_ALT, 0xF, 0}};
  for (const Flag& f : flags) EXPECT_EQ(key_flag_state(ctx_, f.flags, f.key), f.want) << f.key;
}

// Closets are nodes of a singly linked list held in the window's record and found by key. The size
// passed counts the header, so anything smaller than bl_closet is refused.
TEST_F(UiTest, Closets) {
  bl_window w = Make(BL_WIN_FRAMED);
  EXPECT_EQ(attach_closet(ctx_, w, 1, 8), nullptr);  // smaller than the header
  bl_closet* a = attach_closet(ctx_, w, 7, sizeof(bl_closet) + 4);
  bl_closet* b = attach_closet(ctx_, w, 3, sizeof(bl_closet));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Key 7 is already taken; a second closet under it is refused whatever its size.
  EXPECT_EQ(attach_closet(ctx_, w, 7, 64), nullptr);
  bl_closet* c = attach_closet(ctx_, w, 9, 64);
  // New nodes go to the end.
  bl_closet* head = get_window_param(w)->closets;
  ASSERT_EQ(head, a);
  EXPECT_EQ(head->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(get_closet(ctx_, w, 3), b);
  EXPECT_EQ(get_closet(ctx_, w, 4), nullptr);
  EXPECT_EQ(detach_closet(ctx_, w, 3), b);
  EXPECT_EQ(a->next, c);
  // Detaching hands the node over to the caller, who must free it; delete_closet below unlinks and
  // frees in one step.
  free(b);
  delete_closet(ctx_, w, 7);
  // Deleting the first node must move the head of the list on to the next one.
  EXPECT_EQ(get_window_param(w)->closets, c);
  EXPECT_EQ(get_closet(ctx_, w, 7), nullptr);
  // c goes with the window.
}

// Follows one drag from begin to end, then looks at the raw bytes of the tracker block. One drag
// runs at a time and is identified by the number given to begin_tracker.
TEST_F(UiTest, TrackerBeginsOnceAndReportsMotion) {
  bl_window w = Make(BL_WIN_FRAMED);
  Take();
  begin_tracker(ctx_, w, 10, 20, 7);
  EXPECT_EQ(ws::GetCapture(), w);
  begin_tracker(ctx_, w, 30, 40, 9);  // a drag runs: nothing changes
  EXPECT_EQ(motion_tracker(ctx_, w, 15, 25), ctx_);
  int32_t st[4];
  // Returns the number of the running drag and fills in the start point and the current point; the
  // output may be null, as the next query shows.
  EXPECT_EQ(get_tracker_state(ctx_, w, st), 7);
  EXPECT_EQ(std::vector<int32_t>(st, st + 4), (std::vector<int32_t>{10, 20, 15, 25}));
  end_tracker(ctx_, w, 17, 27, BL_TRACK_BEGIN);  // state 1 keeps the drag
  EXPECT_EQ(get_tracker_state(ctx_, w, nullptr), 7);
  end_tracker(ctx_, w, 18, 28, 2);
  EXPECT_EQ(get_tracker_state(ctx_, w, st), -7);
  EXPECT_EQ(ws::GetCapture(), nullptr);

  const auto ev = Take();
  // Begin, motion and two ends make four; the second begin_tracker must not report anything.
  ASSERT_EQ(ev.size(), 4u);
  for (const Event& e : ev) {
    EXPECT_EQ(e.event, BL_EV_TRACKER);
    EXPECT_EQ(e.user, ctx_);
  }
  // The words are the state, then the start, current and previous points as x, y pairs. At the
  // start all three points are the same.
  EXPECT_EQ(ev[0].data, (std::vector<int32_t>{1, 10, 20, 10, 20, 10, 20}));
  EXPECT_EQ(ev[1].data, (std::vector<int32_t>{0, 10, 20, 15, 25, 10, 20}));
  EXPECT_EQ(ev[2].data, (std::vector<int32_t>{1, 10, 20, 17, 27, 15, 25}));
  // The previous point is still 15, 25 and not 17, 27: the end call with state 1 reported its
  // point without storing it.
  EXPECT_EQ(ev[3].data, (std::vector<int32_t>{2, 10, 20, 18, 28, 15, 25}));

  // The block sits at its documented place in the context.
  begin_tracker(ctx_, w, 1, 2, 3);
  bl_window stored;
  // The context is a plain byte array, so the handle is copied out rather than read through a cast
  // pointer.
  memcpy(&stored, ctx_ + BL_TRACKER_OFFSET, sizeof stored);
  EXPECT_EQ(stored, w);
  int32_t words[5];
  memcpy(words, ctx_ + BL_TRACKER_OFFSET + sizeof stored, sizeof words);
  // After the window handle come the start point, the current point and the drag's number.
  EXPECT_EQ(std::vector<int32_t>(words, words + 5), (std::vector<int32_t>{1, 2, 1, 2, 3}));
  EXPECT_EQ(BL_TRACKER_CONTEXT_SIZE, 136);
}

TEST_F(UiTest, DeactivationCancelsADrag) {
  bl_window w = Make(BL_WIN_FRAMED);
  bl_window other = Make(BL_WIN_FRAMED);
  // The window has to be active first, or activating the other one would not deactivate it.
  ws::SetActive(w);
  Take();
  begin_tracker(ctx_, w, 10, 20, 7);
  motion_tracker(ctx_, w, 15, 25);
  // The drag belongs to w, so a query through another window is refused even though the context is
  // the same.
  EXPECT_EQ(get_tracker_state(ctx_, other, nullptr), -7);
  Take();
  ws::SetActive(other);
  auto ev = Take();
  // Only the first two events and the last are fixed; others may come between them.
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].window, w);
  EXPECT_EQ(ev[0].event, BL_EV_TRACKER);
  // The cancel, state 4, arrives before the deactivation event. No new point comes with it, so the
  // current and previous points are both the last one, 15, 25.
  EXPECT_EQ(ev[0].data, (std::vector<int32_t>{4, 10, 20, 15, 25, 15, 25}));
  EXPECT_EQ(ev[1].window, w);
  EXPECT_EQ(ev[1].event, BL_EV_ACTIVATE);
  EXPECT_EQ(ev[1].data, std::vector<int32_t>{0});
  EXPECT_EQ(ev.back().window, other);
  EXPECT_EQ(ev.back().data, std::vector<int32_t>{1});
  EXPECT_EQ(get_tracker_state(ctx_, w, nullptr), -7);
  EXPECT_EQ(ws::GetCapture(), nullptr);

  // Closing during a drag cancels it before the window goes.
  begin_tracker(ctx_, other, 1, 1, 0);
  Take();
  // The close answer is 0, so the window really goes: the callback is asked first, and the cancel
  // follows once it has agreed.
  remove_window(ctx_, other);
  ev = Take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, BL_EV_CLOSE);
  EXPECT_EQ(ev[1].data[0], BL_TRACK_CANCEL);
  EXPECT_EQ(get_tracker_state(ctx_, other, nullptr), -7);
}

TEST_F(UiTest, ApplicationActivationMovesTheCaption) {
  bl_window w = Make(BL_WIN_FRAMED);
  ws::ActivateApp(true);
  EXPECT_TRUE(ws::CaptionActive(w));
  ws::ActivateApp(false);
  EXPECT_FALSE(ws::CaptionActive(w));
}

// Shows a window, lets it paint and inspects the drawing operations recorded on the class's shared
// context.
TEST_F(UiTest, EraseFillsOnePixelBeyondTheClientArea) {
  bl_window w = Make(BL_WIN_FRAMED);
  set_client_size(ctx_, w, 300, 150);
  EXPECT_EQ(set_window_color(ctx_, w, 0x00123456), get_window_param(w));
  bl_dc dc = ws::ClassDc("BASELIB_WINCLS");
  ws::ClearOperations(dc);
  // Compared again after painting, so a brush made for the erase must also have been deleted.
  const int32_t brushes = ws::LiveBrushes();
  EXPECT_EQ(enable_window(ctx_, w, BL_ITEM_VISIBLE), 0);  // invalidates for erasing
  // Drops the events caused by showing the window, leaving only the paint event to count.
  Take();
  EXPECT_EQ(send_event(ctx_, w, BL_EV_PAINT, nullptr), 0);
  const auto ops = ws::Operations(dc);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, ws::DrawOp::kFill);
  EXPECT_EQ(ops[0].window, w);
  // A client area of 300 by 150 is filled from -1 to 301 and from -1 to 151, one pixel over on
  // each side.
  EXPECT_EQ(ops[0].rect, (ws::Rect{-1, -1, 301, 151}));
  EXPECT_EQ(ops[0].colour, 0x00123456u);
  EXPECT_EQ(ws::LiveBrushes(), brushes);
  const auto ev = Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event, BL_EV_PAINT);
  EXPECT_TRUE(ev[0].data.empty());
  // Handling the paint event must also clear the pending paint request, or the window would be
  // asked to paint again and again.
  EXPECT_FALSE(ws::NeedsPaint(w));
  // Erasing answers 1 directly too.
  EXPECT_EQ(ws::Send(w, ws::kMsgEraseBackground, reinterpret_cast<uintptr_t>(dc), 0), 1);
}

// The answers describe the state before the call, and their sense depends on the item. For
// BL_ITEM_VISIBLE, 1 means the window was visible; for BL_ITEM_ENABLED, 1 means it was disabled.
TEST_F(UiTest, ShowAndEnableItems) {
  bl_window w = Make(BL_WIN_FRAMED);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_VISIBLE), 0);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_ENABLED), 1);
  EXPECT_EQ(enable_window(ctx_, w, BL_ITEM_VISIBLE), 0);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_VISIBLE), 1);
  EXPECT_EQ(disable_window(ctx_, w, BL_ITEM_VISIBLE), 1);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_VISIBLE), 0);
  EXPECT_EQ(disable_window(ctx_, w, BL_ITEM_ENABLED), 0);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_ENABLED), 0);
  EXPECT_EQ(enable_window(ctx_, w, BL_ITEM_ENABLED), 1);
  EXPECT_EQ(get_window_state(ctx_, w, BL_ITEM_ENABLED), 1);
  // For an item that is neither of the two, the expected answer is the item less 101: 105 gives 4
  // and 0 gives -101. get_window_state answers -7 instead.
  EXPECT_EQ(enable_window(ctx_, w, 105), 4);
  EXPECT_EQ(disable_window(ctx_, w, 0), -101);
  EXPECT_EQ(get_window_state(ctx_, w, 102), -7);

  EXPECT_EQ(set_window_pos(ctx_, w, 40, 50), 1);
  ws::Rect r;
  ws::GetWindowRect(w, &r);
  // The right and bottom edges are 40 + 320 and 50 + 200, from the size the window was created
  // with.
  EXPECT_EQ(r, (ws::Rect{40, 50, 360, 250}));  // moved, not resized
  EXPECT_EQ(set_window_size(ctx_, w, 100, 90), 1);
  ws::GetWindowRect(w, &r);
  EXPECT_EQ(r, (ws::Rect{40, 50, 140, 140}));
}

TEST_F(UiTest, ClientSizeWithAndWithoutMenu) {
  bl_window parent = Make(BL_WIN_FRAMED);
  struct Case {
    int32_t flags;
    bool menu;
  } cases[] = {
      {BL_WIN_FRAMED, false}, {BL_WIN_FRAMED, true}, {0, false}, {0, true}, {BL_WIN_CHILD, false}};
  for (const Case& c : cases) {
    bl_window w = Make(c.flags, parent);
    if (c.menu) {
      // The menu has to be there before the size is set, as its height is part of the outer size
      // being worked out.
      ASSERT_TRUE(ws::SetMenu(w, true));
    }
    ASSERT_EQ(set_client_size(ctx_, w, 300, 150), 1);
    ws::Rect client, outer;
    ws::GetClientRect(w, &client);
    ws::GetWindowRect(w, &outer);
    EXPECT_EQ(client, (ws::Rect{0, 0, 300, 150})) << c.flags << c.menu;
    ws::Rect plain{0, 0, 300, 150};
    ws::AdjustWindowRect(&plain, ws::Style(w), false);
    // The reference rectangle is computed without a menu, so the difference in height is exactly
    // what the menu added.
    EXPECT_EQ(outer.Height() - plain.Height(), c.menu ? ws::kMenuHeight : 0);
    if (c.flags == BL_WIN_FRAMED) {
      EXPECT_GT(outer.Height(), 150 + ws::kCaptionHeight);
    }
    if (c.flags == BL_WIN_CHILD) {
      // A child window has no frame, so its outer width equals the client width.
      EXPECT_EQ(outer.Width(), 300);
    }
  }
}

// Fills the queue before the loop starts, then checks that the events arrive in posting order and
// that the loop returns the code given to termloop.
TEST_F(UiTest, PostedMessagesComeBackThroughTheLoopInOrder) {
  bl_window w = Make(BL_WIN_FRAMED);
  Take();
  for (int32_t i = 1; i <= 3; ++i) ASSERT_TRUE(ws::Post(w, ws::kMsgUser, i, 10 * i));
  ws::Post(w, ws::kMsgKeyDown, 0x1B, 0);
  termloop(ctx_, 42);
  ws::Post(w, ws::kMsgUser, 4, 40);  // still ahead of the quit message
  EXPECT_EQ(uiloop(ctx_), 42);
  const auto ev = Take();
  // Three user events, the escape key and the user event posted after termloop.
  ASSERT_EQ(ev.size(), 5u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ev[i].event, BL_EV_USER);
    EXPECT_EQ(ev[i].data, (std::vector<int32_t>{i + 1, 10 * (i + 1)}));
  }
  EXPECT_EQ(ev[3].event, BL_EV_KEY);
  EXPECT_EQ(ev[4].data, (std::vector<int32_t>{4, 40}));
  // The translated character went to default processing, and nothing is left.
  ws::Msg m;
  // Peeking with false only looks at the queue without removing a message.
  EXPECT_FALSE(ws::PeekMsg(&m, false));
}

// Depending on timing, the messages arrive before the loop starts or while it is waiting; the test
// must pass either way.
TEST_F(UiTest, LoopWakesForMessagesOfAnotherThread) {
  bl_window w = Make(BL_WIN_FRAMED);
  Take();
  std::thread poster([w] {
    ws::Post(w, ws::kMsgUser, 1, 2);
    ws::Post(w, ws::kMsgClose, 0, 0);
  });
  // Replacing the callback after the thread has started is fine, because posted messages wait in
  // the queue until uiloop runs. The lambda captures nothing, so it converts to a plain function
  // pointer.
  set_gc_func(ctx_, w, [](void* user, bl_window win, int32_t ev, int32_t* data) -> int32_t {
    uitest::Record(user, win, ev, data);
    // This callback has taken the place of the default one, so it must end the loop itself or
    // uiloop would not return.
    if (ev == BL_EV_CLOSE) termloop(user, 5);
    return 0;
  });
  EXPECT_EQ(uiloop(ctx_), 5);
  // Destroying a std::thread that is still joinable terminates the program.
  poster.join();
  const auto ev = Take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, BL_EV_USER);
  EXPECT_EQ(ev[1].event, BL_EV_CLOSE);
}

}  // namespace
