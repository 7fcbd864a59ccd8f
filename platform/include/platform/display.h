#pragma once

#include <string>

namespace platform {

// Whether the window toolkit can open its display: without one it does not
// fail but aborts the program, so a program asks first and runs without a
// window, or ends with a message. Empty when a window can be shown, else why
// not: "no display" when none is named, "cannot open the display \"NAME\""
// when the one named cannot be reached (a closed remote session) or refuses
// the program.
//
// `toolkitPlatform` and `display` are what the program's command line asks
// for (empty: QT_QPA_PLATFORM and DISPLAY). Only the X11 display is tried:
// another platform asked for (offscreen, wayland) is taken as it is, and so is
// a Wayland display when no X11 display is named.
std::string DisplayProblem(const std::string& toolkitPlatform = {},
                           const std::string& display = {});

}  // namespace platform
