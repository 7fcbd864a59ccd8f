// Server.exe: the report server. With a window by default; with --headless
// the core runs without one until SIGTERM, SIGINT or SIGHUP.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/std_streams.h"
#include "server/app/server_dialog.h"
#include "server/base/log.h"
#include "server/core/receive.h"
#include "server/dispatch/core.h"
#include "server/dispatch/leftovers.h"

#ifdef TOVAN_SERVER_QT
#include <QApplication>
#include <QSocketNotifier>

#include "platform/toolkit_plugins.h"
#include "server/gui/server_window.h"
#endif

#if defined(TOVAN_SERVER_QT) && defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: the offscreen platform plugin of Qt 5 never deletes
// the screen it makes (nor what hangs off it); nothing else is let through.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n";
}
#endif

namespace {

using namespace server;

// False once a line could not reach standard output (closed, or on a full
// device): the program then says so on standard error and must not end with
// success.
bool g_stdoutOk = true;

void Print(const char* text) {
  if (!g_stdoutOk) return;
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    const int e = errno;
    g_stdoutOk = false;
    std::fprintf(stderr, "Server.exe: cannot write to standard output: %s\n", std::strerror(e));
    std::fflush(stderr);
  }
}

// A closed standard output leaves its descriptor free, and the next file or
// socket the program opens would take it and receive the printed lines: the
// slot is filled with /dev/null, and nothing printed counts as written.
void GuardClosedStdout() {
  if ((platform::OpenStandardStreams() & 2) == 0) return;
  g_stdoutOk = false;
  std::fprintf(stderr, "Server.exe: cannot write to standard output: %s\n", std::strerror(EBADF));
  std::fflush(stderr);
}

// The default host, with the collection-client side kept at hand so that the
// headless run can say where it listens.
CTovanServerDlg::Host MakeHost(DMReceiveAdapter** receiver) {
  auto host = CTovanServerDlg::DefaultHost();
  host.makeManager = [receiver] {
    auto r = std::make_unique<DMReceiveAdapter>();
    *receiver = r.get();
    return std::make_unique<ServerManager>(std::move(r), MakeTovanThread);
  };
  return host;
}

int RunHeadless() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  // Blocked before any thread starts, so that only the wait below takes them.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  DMReceiveAdapter* receiver = nullptr;
  CTovanServerDlg dlg(MakeHost(&receiver));
  dlg.OnInitDialog();
  Print((dlg.Caption() + "\n").c_str());
  int sig = 0;
  bool listening = true;
  if (dlg.ServerThreadRunning() && receiver != nullptr) {
    // Waits a while for the listener to be set up or to fail, taking a stop
    // signal at any moment meanwhile. The port is what the settings name, or
    // the one the system chose for port 0; a listener that failed has said
    // why on standard error.
    using State = CDMReceive::ListenState;
    const timespec slice{0, 50'000'000};
    for (int i = 0; i < 200 && sig == 0 && receiver->Receive().ListenOutcome() == State::kPending;
         ++i) {
      const int s = sigtimedwait(&set, nullptr, &slice);
      if (s > 0) sig = s;
    }
    if (sig == 0) {
      if (receiver->Receive().ListenOutcome() == State::kListening) {
        Print(format_str("Listening on port %d\n", receiver->Receive().ListeningPort()).c_str());
      } else {
        // Without a window nobody can mend the settings and start again:
        // waiting for a signal would only look like a running server.
        Print("Not listening\n");
        listening = false;
      }
    }
  } else {
    Print(format_str("Stopped: the export folder \"%s\" is not usable\n", dlg.ExportDrive().c_str())
              .c_str());
  }
  // Output that cannot be written fails the run (said on standard error
  // already): the server is not left running as if it had been announced.
  while (sig == 0 && listening && g_stdoutOk) {
    if (sigwait(&set, &sig) != 0) sig = 0;
  }
  dlg.OnClose();
  Print("Closed\n");
  return listening && g_stdoutOk ? 0 : 1;
}

#ifdef TOVAN_SERVER_QT
// A stop request by signal closes the window as its close box would, so that
// the workers are ended and the settings saved.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Nothing when the platform has no screen after all: the window cannot
// open, and the server runs without it.
std::optional<int> RunWindow(int& argc, char** argv) {
  platform::ToolkitSignals toolkitSignals;
  QApplication app(argc, argv);
  if (const std::string problem = platform::ScreenProblem(); !problem.empty()) {
    std::fprintf(stderr, "Server.exe: %s; running without a window\n", problem.c_str());
    // The stop signals stay held back for the wait without a window.
    toolkitSignals.RestoreHandlers();
    return std::nullopt;
  }
  DMReceiveAdapter* receiver = nullptr;
  auto host = MakeHost(&receiver);
  // The status thread posts to the window, which is made after the model.
  auto poster = std::make_shared<std::function<void()>>();
  host.postStatus = [poster] {
    if (*poster) (*poster)();
  };
  CTovanServerDlg dlg(host);
  int code = 0;
  {
    gui::ServerWindow window(dlg);
    *poster = window.StatusPoster();
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      struct sigaction sa {};
      sa.sa_handler = OnStopSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
      stopNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
      QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&window] {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        window.close();
      });
    }
    // A stop asked for while the application was built is taken now.
    toolkitSignals.Release();
    dlg.OnInitDialog();
    window.Refresh();
    QObject::connect(&window, &QDialog::finished, &app, [] { QCoreApplication::quit(); });
    window.show();
    code = app.exec();
    *poster = nullptr;
  }
  return code;
}
#endif

constexpr const char* kUsage =
    "usage: Server.exe [--headless]\n"
    "  --headless   run without a window until SIGTERM, SIGINT or SIGHUP\n"
    "  -h, --help   show this text\n";

}  // namespace

int main(int argc, char** argv) {
  // Workers and uploaders end with the server, however it ends.
  platform::EndEveryChildWithUs();
  GuardClosedStdout();
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Print(kUsage);
      return g_stdoutOk ? 0 : 1;
    } else {
      // A setting given here would be ignored; the server must not run as
      // if it had been taken.
      std::fprintf(stderr, "Server.exe: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  }
#ifdef TOVAN_SERVER_QT
  // Without a display, or without a plugin for the platform asked for, the
  // window cannot open (the window toolkit would abort the program); the
  // server still runs.
  if (!headless) {
    if (const std::string problem = platform::ToolkitProblem(); !problem.empty()) {
      std::fprintf(stderr, "Server.exe: %s; running without a window\n", problem.c_str());
      headless = true;
    }
  }
#else
  headless = true;
#endif
  CTovanServerApp app;
  return app.InitInstance([&] {
    // The only server of this user runs now: whatever an earlier one left
    // unfinished belongs to no live report.
    if (char* cwd = ::getcwd(nullptr, 0)) {
      RemoveLeftovers(cwd);
      std::free(cwd);
    }
#ifdef TOVAN_SERVER_QT
    if (!headless) {
      if (const std::optional<int> code = RunWindow(argc, argv)) return *code;
    }
#endif
    return RunHeadless();
  });
}
