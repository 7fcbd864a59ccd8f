#include "platform/display.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// X11, on the display named (else DISPLAY).
std::string X11Problem(const std::string& display) {
  const std::string name = display.empty() ? Env("DISPLAY") : display;
  if (name.empty()) {
    // Left to its default the toolkit takes X11 even in a Wayland session
    // (it turns to Wayland only when asked by name): a Wayland display
    // alone is none for it.
    return "no display";
  }
  return ConnectProblem(name);
}

// A Wayland compositor answers on the socket WAYLAND_DISPLAY names (a bare
// name lies in XDG_RUNTIME_DIR), or hands its connection over in
// WAYLAND_SOCKET.
std::string WaylandProblem() {
  if (!Env("WAYLAND_SOCKET").empty()) return {};
  std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const std::string cannot = "cannot open the Wayland display \"" + name + "\": ";
  std::string path = name;
  if (name.front() != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return cannot + "XDG_RUNTIME_DIR is not set";
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return cannot + "its name is too long";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return cannot + std::strerror(errno);
  const bool reached =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  ::close(fd);
  return reached ? std::string() : cannot + std::strerror(error);
}

}  // namespace

std::string DisplayProblem(const ToolkitPlatforms& installed, const std::string& toolkitPlatform,
                           const std::string& display) {
  std::string names = toolkitPlatform.empty() ? Env("QT_QPA_PLATFORM") : toolkitPlatform;
  if (names.empty()) {
    // The toolkit's default: X11, tried after Wayland in a Wayland session.
    names = Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  }
  std::string problems;
  std::size_t from = 0;
  while (from <= names.size()) {
    const std::size_t end = std::min(names.find(';', from), names.size());
    // The platform's name, without its options ("xcb:nograb"), in the
    // toolkit's own case.
    std::string name = names.substr(from, end - from);
    name = name.substr(0, name.find(':'));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string problem;
    if (std::find(installed.begin(), installed.end(), name) == installed.end()) {
      problem = "the window toolkit has no platform plugin \"" + name + "\" (it has: ";
      for (std::size_t i = 0; i < installed.size(); ++i)
        problem += (i == 0 ? "" : ", ") + installed[i];
      problem += installed.empty() ? "none)" : ")";
    } else if (name == "xcb") {
      problem = X11Problem(display);
    } else if (name.rfind("wayland", 0) == 0) {
      problem = WaylandProblem();
    }
    if (problem.empty()) return {};
    problems += (problems.empty() ? "" : "; ") + problem;
    from = end + 1;
  }
  return problems;
}

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&set, sig);
  return set;
}

}  // namespace

ToolkitSignals::ToolkitSignals() {
  const sigset_t stop = StopSignals();
  held_ = ::pthread_sigmask(SIG_BLOCK, &stop, &oldMask_) == 0;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    kept_[i] = ::sigaction(kSignals[i], nullptr, &handlers_[i]) == 0;
}

void ToolkitSignals::RestoreHandlers() const {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kept_[i]) ::sigaction(kSignals[i], &handlers_[i], nullptr);
  }
}

void ToolkitSignals::Release() {
  if (!held_) return;
  held_ = false;
  // Only what was let through before is let through again.
  sigset_t release = StopSignals();
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigismember(&oldMask_, sig) == 1) sigdelset(&release, sig);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace platform
