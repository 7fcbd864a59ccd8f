// TovanStudio: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "batch_runner.h"
#include "main_window.h"
#include "platform/std_streams.h"

namespace {

constexpr const char* kUsage =
    "usage: TovanStudio [-h | --help]\n"
    "Tovan Studio takes no arguments of its own besides Qt's; it starts without a document\n"
    "window.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tovan Studio");
  // Qt has taken its own options out of argv. The program acts on none of
  // its own, so anything left was mistyped or meant for another program:
  // refused rather than silently ignored.
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
      std::fputs(kUsage, stdout);
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("TovanStudio: cannot write the usage to standard output\n", stderr);
        return 1;
      }
      return 0;
    }
    std::fprintf(stderr, "TovanStudio: unknown argument: %s\n%s", argv[1], kUsage);
    return 2;
  }
  desktop::MainWindow window(desktop::GetModuleFolder());
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
