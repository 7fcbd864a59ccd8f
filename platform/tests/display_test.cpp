#include "platform/display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// A display nobody serves: no socket of that number in the X11 socket folder,
// nor one in the abstract namespace (listed in /proc/net/unix).
std::string UnservedLocalDisplay() {
  for (int n = 9731; n < 9831; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (::access(socket.c_str(), F_OK) == 0) continue;
    if (std::system(("grep -q '" + socket + "$' /proc/net/unix").c_str()) == 0) continue;
    return ":" + std::to_string(n);
  }
  return {};
}

// As after a closed remote session: a TCP display whose port nobody listens
// on (one the system just gave out and took back).
std::string UnservedTcpDisplay() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port > 6000 ? "127.0.0.1:" + std::to_string(port - 6000) : std::string();
}

// A live X server of one screen, the test's own: Xvfb on a display number
// it picks itself and writes once it accepts connections; ended by its id.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);  // also when it is 3: dup2 leaves it open then
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // Without -noreset it starts afresh whenever its last client goes, and
      // refuses connections meanwhile.
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
               "320x240x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  // ":N", or empty when it did not start.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class Environment {
 public:
  Environment() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~Environment() {
    for (size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i]);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY",
                                           "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                           "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"};

 private:
  std::vector<std::optional<std::string>> saved_;
};

// A Wayland compositor's socket, listened on (nobody answers beyond that)
// while it lives, in a runtime folder of its own.
class OwnWaylandSocket {
 public:
  OwnWaylandSocket() {
    char folder[] = "/tmp/display_test_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    const std::string path = folder_ + "/wayland-7";
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 4) != 0) {
      folder_.clear();
    }
  }
  ~OwnWaylandSocket() {
    if (fd_ >= 0) ::close(fd_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  OwnWaylandSocket(const OwnWaylandSocket&) = delete;
  OwnWaylandSocket& operator=(const OwnWaylandSocket&) = delete;
  // The runtime folder, holding "wayland-7"; empty when it could not be made.
  const std::string& Folder() const { return folder_; }

 private:
  int fd_ = -1;
  std::string folder_;
};

TEST(DisplayProblem, SaysWhyNoWindowCanBeShown) {
  const std::string local = UnservedLocalDisplay();
  const std::string tcp = UnservedTcpDisplay();
  ASSERT_FALSE(local.empty());
  ASSERT_FALSE(tcp.empty());
  const OwnXServer server;
  const std::string live = server.Display();
  ASSERT_FALSE(live.empty()) << "Xvfb did not start (package xvfb; run scripts/setup)";
  const OwnWaylandSocket compositor;
  const std::string runtime = compositor.Folder();
  ASSERT_FALSE(runtime.empty());
  using Value = std::optional<std::string>;
  // The platform plugins of a toolkit without its Wayland plugin, and of
  // one with it.
  const platform::ToolkitPlatforms x11 = {"eglfs",     "linuxfb", "minimal", "minimalegl",
                                          "offscreen", "vnc",     "xcb"};
  const platform::ToolkitPlatforms none;
  platform::ToolkitPlatforms wayland = x11;
  wayland.push_back("wayland");
  wayland.push_back("wayland-egl");
  const std::string noWaylandPlugin =
      "the window toolkit has no platform plugin \"wayland\" (it has: eglfs, linuxfb, minimal, "
      "minimalegl, offscreen, vnc, xcb)";
  struct Case {
    Value platform, display, wayland;
    std::string platformArg, displayArg;
    std::string problem;                                    // the start of it; "" for none
    const platform::ToolkitPlatforms* installed = nullptr;  // x11 when null
    Value session;                                          // XDG_SESSION_TYPE
    Value runtimeDir = {};                                  // XDG_RUNTIME_DIR
  };
  const std::string cannotLocal = "cannot open the display \"" + local + "\": ";
  const std::string cannotTcp = "cannot open the display \"" + tcp + "\": ";
  const std::string noScreen = "cannot open the display \"" + live + ".5\": it has no such screen";
  const Case cases[] = {
      {{}, {}, {}, "", "", "no display"},
      {"xcb", {}, {}, "", "", "no display"},
      {"", "", {}, "", "", "no display"},
      {{}, local, {}, "", "", cannotLocal},
      {"xcb", local, {}, "", "", cannotLocal},
      {"xcb:nograb", local, {}, "", "", cannotLocal},
      {{}, tcp, {}, "", "", cannotTcp},
      {{}, "no display here", {}, "", "", "cannot open the display \"no display here\": not a"},
      // A live server of one screen: the screen named must be one it has.
      {{}, live, {}, "", "", ""},
      {"xcb", live + ".0", {}, "", "", ""},
      {"XCB", live, {}, "", "", ""},
      {{}, live + ".5", {}, "", "", noScreen},
      {"xcb", live + ".5", {}, "", "", noScreen},
      {{}, {}, {}, "", live + ".5", noScreen},
      // The command line's display and platform come first.
      {{}, {}, {}, "", local, cannotLocal},
      {"offscreen", {}, {}, "xcb", local, cannotLocal},
      // Another platform with a plugin is left to the toolkit.
      {"offscreen", {}, {}, "", "", ""},
      {"offscreen", local, {}, "", "", ""},
      {"xcb", local, {}, "offscreen", "", ""},
      {"vnc:size=640x480", {}, {}, "", "", ""},
      // A platform without a plugin: a Wayland session's setting where the
      // toolkit has no Wayland plugin, a typo, one asked for on the command
      // line, one with a blank before its name.
      {"wayland", {}, "wayland-0", "", "", noWaylandPlugin},
      {"wayland", live, {}, "", "", noWaylandPlugin},
      {"xbc", live, {}, "", "", "the window toolkit has no platform plugin \"xbc\" (it has: "},
      {"xcb", live, {}, "wayland", "", noWaylandPlugin},
      {" xcb", live, {}, "", "", "the window toolkit has no platform plugin \" xcb\""},
      {"offscreen",
       {},
       {},
       "",
       "",
       "the window toolkit has no platform plugin \"offscreen\" "
       "(it has: none)",
       &none},
      // A list is tried in its order: the first that can be used is.
      {"wayland;xcb", live, {}, "", "", ""},
      {"wayland;xcb", local, {}, "", "", noWaylandPlugin + "; " + cannotLocal},
      {"xbc;offscreen", {}, {}, "", "", ""},
      // With the Wayland plugin, a compositor must answer.
      {"wayland", {}, "wayland-7", "", "", "", &wayland, {}, runtime},
      {"wayland", {}, runtime + "/wayland-7", "", "", "", &wayland},
      {"wayland-egl", {}, "wayland-7", "", "", "", &wayland, {}, runtime},
      {"wayland",
       {},
       "wayland-6",
       "",
       "",
       "cannot open the Wayland display \"wayland-6\": No such file",
       &wayland,
       {},
       runtime},
      {"wayland",
       {},
       {},
       "",
       "",
       "cannot open the Wayland display \"wayland-0\": XDG_RUNTIME_DIR",
       &wayland},
      {"wayland;xcb", live, "wayland-6", "", "", "", &wayland, {}, runtime},
      // Left to its default the toolkit takes X11: a Wayland display alone
      // is none.
      {{}, {}, "wayland-0", "", "", "no display"},
      {"", {}, "wayland-0", "", "", "no display"},
      {"xcb", {}, "wayland-0", "", "", "no display"},
      {{}, {}, "wayland-7", "", "", "no display", &wayland, {}, runtime},
      // In a Wayland session it tries Wayland first, then X11.
      {{}, {}, "wayland-7", "", "", "", &wayland, "wayland", runtime},
      {{}, live, {}, "", "", "", &x11, "wayland"},
      {{}, {}, "wayland-0", "", "", noWaylandPlugin + "; no display", &x11, "wayland"},
      {{}, {}, {}, "", "", "no display", &x11, "x11"},
  };
  Environment keep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform.value_or("(unset)") + " " + c.display.value_or("(unset)") + " " +
                 c.wayland.value_or("(unset)") + " [" + c.platformArg + " " + c.displayArg +
                 "] session " + c.session.value_or("(unset)") + " runtime " +
                 c.runtimeDir.value_or("(unset)") + " plugins " +
                 std::to_string((c.installed != nullptr ? *c.installed : x11).size()));
    Environment::Set("QT_QPA_PLATFORM", c.platform);
    Environment::Set("DISPLAY", c.display);
    Environment::Set("WAYLAND_DISPLAY", c.wayland);
    Environment::Set("WAYLAND_SOCKET", {});
    Environment::Set("XDG_SESSION_TYPE", c.session);
    Environment::Set("XDG_RUNTIME_DIR", c.runtimeDir);
    const std::string problem = platform::DisplayProblem(
        c.installed != nullptr ? *c.installed : x11, c.platformArg, c.displayArg);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
    }
  }
}

}  // namespace

namespace {

volatile sig_atomic_t g_ours = 0;
volatile sig_atomic_t g_plugins = 0;
extern "C" void OurHandler(int) {
  g_ours = g_ours + 1;
}
extern "C" void PluginHandler(int) {
  g_plugins = g_plugins + 1;
}

bool Blocked(int sig) {
  sigset_t now;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

}  // namespace

// What a platform plugin does to the signals while the application is built
// is undone for a program that goes on without a window, and a stop that
// came meanwhile is not lost; a signal the program held back itself stays
// held.
TEST(ToolkitSignals, PutBackTheProgramsHandlersAndLoseNoStop) {
  const int all[] = {SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGCONT};
  struct sigaction before[std::size(all)];
  sigset_t maskBefore;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  struct sigaction ours {
  }, plugins{};
  ours.sa_handler = OurHandler;
  plugins.sa_handler = PluginHandler;
  for (std::size_t i = 0; i < std::size(all); ++i) ::sigaction(all[i], &ours, &before[i]);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &hup, nullptr);
  g_ours = 0;
  g_plugins = 0;
  {
    platform::ToolkitSignals held;
    EXPECT_TRUE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGTERM));
    EXPECT_FALSE(Blocked(SIGTSTP));
    for (int sig : {SIGINT, SIGTERM, SIGTSTP, SIGCONT}) ::sigaction(sig, &plugins, nullptr);
    ::raise(SIGTERM);  // held back: neither handler runs yet
    EXPECT_EQ(g_ours + g_plugins, 0);
    held.RestoreHandlers();
    for (int sig : all) {
      struct sigaction now {};
      ::sigaction(sig, nullptr, &now);
      EXPECT_EQ(now.sa_handler, &OurHandler) << sig;
    }
    held.Release();
    EXPECT_EQ(g_ours, 1);
    EXPECT_EQ(g_plugins, 0);
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_TRUE(Blocked(SIGHUP));
    ::raise(SIGCONT);
    EXPECT_EQ(g_ours, 2);
  }
  EXPECT_FALSE(Blocked(SIGINT));  // its end changes nothing more
  ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
  for (std::size_t i = 0; i < std::size(all); ++i) ::sigaction(all[i], &before[i], nullptr);
}
