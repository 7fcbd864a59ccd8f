#pragma once

#include <signal.h>

#include <iterator>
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
// with a plugin (offscreen, vnc, ...) are taken as they are; whether one of
// them has a screen is known only once the application object is built
// (ScreenProblem in platform/toolkit_plugins.h).
std::string DisplayProblem(const ToolkitPlatforms& installed,
                           const std::string& toolkitPlatform = {},
                           const std::string& display = {});

// The signals of stop (SIGHUP, SIGINT, SIGTERM) and of job control (SIGTSTP,
// SIGCONT) while the window toolkit's application object is built and asked
// for a screen. A platform plugin may take them for handlers of its own (the
// frame buffer one does, also when it finds no screen), and those handlers
// outlive the application: a signal then writes into a descriptor it has
// closed, whose number may by then be another file's, or ends the program
// by SIGPIPE. Made before the application object: keeps the handlers set
// now and holds the stop signals back on this thread, so that none is lost
// to the plugin meanwhile and the threads the toolkit starts never take
// them.
class ToolkitSignals {
 public:
  ToolkitSignals();
  ToolkitSignals(const ToolkitSignals&) = delete;
  ToolkitSignals& operator=(const ToolkitSignals&) = delete;
  // Leaves the stop signals held back: a program that waits for them
  // (sigwait) keeps them so.
  ~ToolkitSignals() = default;

  // Puts the kept handlers back, for a program that goes on without a
  // window.
  void RestoreHandlers() const;
  // Lets the stop signals through on this thread again, as they were
  // before; one that came meanwhile is handled now.
  void Release();

 private:
  static constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGCONT};
  struct sigaction handlers_[std::size(kSignals)] = {};
  bool kept_[std::size(kSignals)] = {};
  sigset_t oldMask_{};
  bool held_ = false;
};

}  // namespace platform
