// Velk-Report_Auto: turns a list of log files into reports for another
// program, without a user.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "auto_app.h"
#include "auto_dialog.h"
#include "cli/output.h"
#include "platform/window_message.h"

#ifdef TOVAN_AUTO_QT
#include "platform/std_streams.h"
#include "platform/toolkit_plugins.h"
#include "view/auto_view.h"
#endif

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) {
  g_stop = true;
}

// Exit status: every file succeeded, one did not, the run could not start.
constexpr int kAllSucceeded = 0;
constexpr int kSomeFailed = 1;
constexpr int kCannotRun = 2;

void Say(const std::string& text) {
  std::fprintf(stderr, "Velk-Report_Auto: %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  std::vector<std::string> args(argv, argv + argc);
  const autorun::AutoOptions options = autorun::ParseCommandLine(args);
  if (options.help && options.error.empty())
    return cli::PrintUsage(autorun::Usage().c_str(), "Velk-Report_Auto") == 0 ? kAllSucceeded
                                                                              : kSomeFailed;
  if (!options.error.empty()) {
    Say(options.error);
    std::fputs(autorun::Usage().c_str(), stderr);
    return kCannotRun;
  }

  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const autorun::PreparedRun run = autorun::PrepareRun(options);
  for (const std::string& w : run.warnings) Say(w);
  int code = kAllSucceeded;
  if (!run.problem.empty()) {
    Say(run.problem);
    code = kCannotRun;
  } else {
    autorun::CVelkReport_GarvelonDlg dialog;
    dialog.batch = run.batch;
    dialog.logListPath = options.logList;
    dialog.refresh = options.refresh;
    dialog.closeOption = options.closeOption;
    dialog.callingWindow = options.callingWindow;
    bool shown = false;
#ifdef TOVAN_AUTO_QT
    // Without a display, or without a plugin for the platform asked for,
    // the window toolkit would abort the program: the batch runs without a
    // window instead, as with --headless.
    if (!options.headless) {
      const std::string problem = platform::ToolkitProblem();
      std::string why = problem;
      if (problem.empty()) shown = autorun::RunView(dialog, argc, argv, &g_stop, &why);
      if (!shown) Say(why + "; running without a window");
    }
#endif
    auto tellProblems = [&dialog] {
      if (!dialog.Warning().empty()) Say(dialog.Warning());
      if (!dialog.Problem().empty()) Say(dialog.Problem());
    };
    if (shown) {
      tellProblems();
    } else {
      dialog.OnInitDialog();
      tellProblems();  // before the run, which may last
      autorun::RunHeadless(dialog, &g_stop);
    }
    const autorun::BatchSummary summary = autorun::Summarize(dialog.Rows());
    // Result lines nobody gets are no success.
    bool written = true;
    if (!shown && !dialog.Rows().empty()) {
      for (const std::string& line : summary.lines) std::printf("%s\n", line.c_str());
      written = cli::Flushed(stdout, "Velk-Report_Auto");
    }
    if (!dialog.Problem().empty()) {
      code = kCannotRun;
    } else if (!summary.AllSucceeded() || !written) {
      code = kSomeFailed;
    }
  }
  if (options.callingWindow != 0) {
    platform::PostWindowMessage(options.callingWindow, {autorun::kAutoDoneMessage,
                                                        autorun::kAutoMessageWParam, ::getpid()});
  }
  return code;
}
