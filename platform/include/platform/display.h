#pragma once

#include <string>
#include <vector>

namespace platform {

// The window toolkit's platform plugins that can be loaded, by their keys in
// lower case ("xcb", "offscreen", "wayland", ...). A program that links the
// toolkit finds them with platform/toolkit_plugins.h.
using ToolkitPlatforms = std::vector<std::string>;

// Whether the window toolkit can show a window: when the platform it is
// asked for has no plugin, or the plugin cannot open its display, the
// toolkit does not fail but aborts the program, so a program asks first and
// runs without a window, or ends with a message. Empty when a window can be
// shown, else why not:
// - "the window toolkit has no platform plugin \"NAME\" (it has: ...)" for a
//   platform with no plugin among `installed` (a typo, or a Wayland session
//   without the toolkit's Wayland plugin);
// - "no display" when no X11 display is named, "cannot open the display
//   \"NAME\"" when the one named cannot be reached (a closed remote
//   session), refuses the program, or lacks the screen named (":0.5" on a
//   server of one screen);
// - "cannot open the Wayland display \"NAME\"" when no compositor answers.
// A list of platforms ("wayland;xcb") is tried in its order, as the toolkit
// does; when none can be used, the reasons of all, separated by "; ".
//
// `toolkitPlatform` and `display` are what the program's command line asks
// for (empty: QT_QPA_PLATFORM and DISPLAY). Left to its default the toolkit
// takes X11, also when only a Wayland display (WAYLAND_DISPLAY) is there:
// that is "no display"; in a session that calls itself Wayland
// (XDG_SESSION_TYPE) it tries Wayland first, then X11. Other platforms
// with a plugin (offscreen, vnc, ...) are taken as they are.
std::string DisplayProblem(const ToolkitPlatforms& installed,
                           const std::string& toolkitPlatform = {},
                           const std::string& display = {});

}  // namespace platform
