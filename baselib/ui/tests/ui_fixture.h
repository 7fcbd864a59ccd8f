#pragma once

// Shared set-up of the toolkit tests: a recording callback, a zeroed context
// record large enough for trackers, and clean-up of every window a test made.

#include <gtest/gtest.h>

#include <vector>

#include "baselib/ui.h"
#include "ws/window_system.h"

namespace uitest {

struct Event {
  void* user;
  bl_window window;
  int32_t event;
  std::vector<int32_t> data;
};

inline std::vector<Event> g_events;
inline int32_t g_close_answer = 0;

inline size_t DataWords(int32_t event) {
  switch (event) {
    case BL_EV_KEY:
    case BL_EV_ACTIVATE:
      return 1;
    case BL_EV_BUTTON_DOWN:
    case BL_EV_BUTTON_UP:
      return 4;
    case BL_EV_MOTION:
      return 3;
    case BL_EV_TRACKER:
      return 7;
    case BL_EV_SIZE:
    case BL_EV_USER:
      return 2;
    default:
      return 0;
  }
}

inline int32_t Record(void* user, bl_window w, int32_t event, int32_t* data) {
  Event e{user, w, event, {}};
  if (data) e.data.assign(data, data + DataWords(event));
  g_events.push_back(e);
  return event == BL_EV_CLOSE ? g_close_answer : 0;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    g_close_answer = 0;
  }
  void TearDown() override {
    for (bl_window w : made_) ws::DestroyWindow(w);
    ws::SetActive(nullptr);
    ws::SetFocus(nullptr);
    ws::ReleaseCapture();
    ws::Msg m;
    while (ws::PeekMsg(&m, true)) {
    }
  }
  // A toolkit window whose events are recorded.
  bl_window Make(int32_t flags, bl_window parent = nullptr) {
    bl_window w = create_window(ctx_, parent, flags);
    if (w) {
      made_.push_back(w);
      set_gc_func(ctx_, w, Record);
    }
    return w;
  }
  std::vector<Event> Take() {
    std::vector<Event> out;
    out.swap(g_events);
    return out;
  }

  alignas(8) unsigned char ctx_[BL_TRACKER_CONTEXT_SIZE] = {};
  std::vector<bl_window> made_;
};

}  // namespace uitest
