// TovanStudio: the desktop program.
#include <QApplication>

#include "batch_runner.h"
#include "main_window.h"
#include "platform/std_streams.h"

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tovan Studio");
  // The command line is read but not acted on: the program starts without
  // a document window.
  desktop::MainWindow window(desktop::GetModuleFolder());
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
