#include "platform/display.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The X11 client library is loaded only to ask, so that the programs that
// never show a window do not depend on it; the toolkit loads it anyway.
std::string ConnectProblem(const std::string& display) {
  const std::string cannot = "cannot open the display \"" + display + "\"";
  void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return cannot + ": the X11 client library cannot be loaded";
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  using GetSetup = const void* (*)(void*);
  using RootsLength = int (*)(const void*);
  auto connect = reinterpret_cast<Connect>(::dlsym(lib, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(::dlsym(lib, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib, "xcb_disconnect"));
  auto getSetup = reinterpret_cast<GetSetup>(::dlsym(lib, "xcb_get_setup"));
  auto rootsLength = reinterpret_cast<RootsLength>(::dlsym(lib, "xcb_setup_roots_length"));
  std::string problem;
  if (connect == nullptr || hasError == nullptr || disconnect == nullptr || getSetup == nullptr ||
      rootsLength == nullptr) {
    problem = cannot + ": the X11 client library is incomplete";
  } else {
    // Asked for the screen number, as the toolkit asks: without it the
    // screen part of the name (":0.5") is never held against the server.
    int screen = 0;
    void* connection = connect(display.c_str(), &screen);
    int error = hasError(connection);
    // The screens the server has are counted from its own answer, whether
    // or not this library already did.
    if (error == 0) {
      const void* setup = getSetup(connection);
      if (setup == nullptr || screen < 0 || screen >= rootsLength(setup)) error = 6;
    }
    disconnect(connection);  // also for a failed one, which it leaves alone
    switch (error) {
      case 0:
        break;
      case 5:  // XCB_CONN_CLOSED_PARSE_ERR
        problem = cannot + ": not a display name";
        break;
      case 6:  // XCB_CONN_CLOSED_INVALID_SCREEN
        problem = cannot + ": it has no such screen";
        break;
      default:
        problem = cannot + ": it cannot be reached or refuses the connection";
        break;
    }
  }
  ::dlclose(lib);
  return problem;
}

}  // namespace

std::string DisplayProblem(const std::string& toolkitPlatform, const std::string& display) {
  std::string platform = toolkitPlatform.empty() ? Env("QT_QPA_PLATFORM") : toolkitPlatform;
  // The first choice of a list ("wayland;xcb"), without its options.
  platform = platform.substr(0, platform.find_first_of(";:"));
  if (!platform.empty() && platform != "xcb") return {};
  // Unset or empty, the toolkit's default: X11.
  const std::string name = display.empty() ? Env("DISPLAY") : display;
  if (name.empty()) {
    // Left to its default the toolkit takes X11 even in a Wayland session
    // (it turns to Wayland only when asked by name): a Wayland display
    // alone is none for it.
    return "no display";
  }
  return ConnectProblem(name);
}

}  // namespace platform
