#pragma once

#include <string>

namespace platform {

// Whether the window toolkit can open its display: without one it does not
// fail but aborts the program, so a program asks first and runs without a
// window, or ends with a message. Empty when a window can be shown, else why
// not: "no display" when none is named, "cannot open the display \"NAME\""
// when the one named cannot be reached (a closed remote session), refuses
// the program, or lacks the screen named (":0.5" on a server of one screen).
//
// `toolkitPlatform` and `display` are what the program's command line asks
// for (empty: QT_QPA_PLATFORM and DISPLAY). Only the X11 display is tried:
// another platform asked for by name (offscreen, wayland) is taken as it is.
// Left to its default the toolkit takes X11, also when only a Wayland display
// (WAYLAND_DISPLAY) is there: that is "no display".
std::string DisplayProblem(const std::string& toolkitPlatform = {},
                           const std::string& display = {});

}  // namespace platform
