// TovanStudio: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "main_window.h"
#include "platform/std_streams.h"
#include "platform/toolkit_plugins.h"

namespace {

constexpr const char* kUsage =
    "usage: TovanStudio [-h | --help]\n"
    "Tovan Studio takes no arguments of its own besides Qt's; it starts without a document\n"
    "window.\n";

// The options Qt takes out of the command line for itself (QGuiApplication,
// QApplication and the X11 platform), each with or without its value; Qt
// also takes them with two dashes.
bool QtOption(const char* arg, bool* takesValue) {
  static const char* const withValue[] = {"-platform",
                                          "-platformpluginpath",
                                          "-platformtheme",
                                          "-plugin",
                                          "-qwindowgeometry",
                                          "-geometry",
                                          "-qwindowtitle",
                                          "-title",
                                          "-qwindowicon",
                                          "-icon",
                                          "-session",
                                          "-display",
                                          "-name",
                                          "-style",
                                          "-stylesheet",
                                          "-visual"};
  static const char* const alone[] = {"-reverse", "-widgetcount", "-testability",
                                      "-nograb",  "-dograb",      "-sync"};
  if (std::strncmp(arg, "--", 2) == 0) ++arg;
  for (const char* name : withValue) {
    if (std::strcmp(arg, name) == 0) {
      *takesValue = true;
      return true;
    }
  }
  *takesValue = false;
  for (const char* name : alone) {
    if (std::strcmp(arg, name) == 0) return true;
  }
  for (const char* name : {"-style=", "-stylesheet=", "-qmljsdebugger="}) {
    if (std::strncmp(arg, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// Answers the arguments that are not Qt's: the usage for -h or --help alone,
// a refusal for anything else. -1 when there are none and the program runs.
int AnswerArguments(const std::vector<const char*>& own) {
  if (own.empty()) return -1;
  if (own.size() == 1 && (std::strcmp(own[0], "-h") == 0 || std::strcmp(own[0], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fputs("TovanStudio: cannot write the usage to standard output\n", stderr);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "TovanStudio: unknown argument: %s\n%s", own[0], kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  // Read before Qt opens the display: the usage and the refusal of an
  // unknown argument hold where there is none, and need no window.
  std::vector<const char*> own;
  std::string toolkitPlatform, display, pluginPath;
  for (int i = 1; i < argc; ++i) {
    bool takesValue = false;
    if (QtOption(argv[i], &takesValue)) {
      if (takesValue && i + 1 < argc) {
        const char* name = argv[i] + (std::strncmp(argv[i], "--", 2) == 0 ? 1 : 0);
        if (std::strcmp(name, "-platform") == 0) toolkitPlatform = argv[i + 1];
        if (std::strcmp(name, "-display") == 0) display = argv[i + 1];
        if (std::strcmp(name, "-platformpluginpath") == 0) pluginPath = argv[i + 1];
      }
      if (takesValue) ++i;
    } else {
      own.push_back(argv[i]);
    }
  }
  if (const int status = AnswerArguments(own); status >= 0) return status;
  // Qt aborts the program when it has no plugin for the platform asked for
  // or cannot open its display; the desktop has nothing to do without a
  // window, and says why.
  if (const std::string problem = platform::ToolkitProblem(toolkitPlatform, display, pluginPath);
      !problem.empty()) {
    std::fprintf(stderr, "TovanStudio: %s; its window cannot be shown\n", problem.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tovan Studio");
  // Whatever Qt has left in argv besides the program was not taken above
  // either; refused rather than silently ignored.
  if (argc > 1) {
    const int status = AnswerArguments(std::vector<const char*>(argv + 1, argv + argc));
    return status >= 0 ? status : 2;
  }
  // A platform that loaded without a screen is no display either; asked
  // before the first window, which would crash in its layout.
  if (const std::string problem = platform::ScreenProblem(); !problem.empty()) {
    std::fprintf(stderr, "TovanStudio: %s; its window cannot be shown\n", problem.c_str());
    return 1;
  }
  desktop::MainWindow window(desktop::GetModuleFolder());
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
