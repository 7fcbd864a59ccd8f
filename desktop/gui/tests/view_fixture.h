#pragma once

// What the desktop view tests share: the one application object, a wait that
// keeps the event loop turning, and a program folder whose worker is the
// tovanwork of this build.
#include <errno.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hoststub/options.h"
#include "platform/clock.h"
#include "testkit/testkit.h"

namespace desktop::viewtest {

inline QApplication& App() {
  // Kept for the life of the process: Qt's screens are freed only with it.
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline bool SpinUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

// A program folder in a fresh temporary folder: Settings/ with a main option
// naming the model folder beside it, and tovanwork.exe linking to this
// build's worker, whose runtime folder is under the temporary folder too.
// While it lives the clock runs 200 times as fast; the variables given through
// SetEnv, and the runtime folder's, are removed with it.
class ProgramFolder {
 public:
  ProgramFolder() {
    App();
    oldScale_ = platform::Clock::Scale();
    platform::Clock::SetScale(0.005);
    program_ = dir_.Path() + "/program";
    std::filesystem::create_directories(program_ + "/Settings");
    std::filesystem::create_directories(dir_.Path() + "/model");
    std::filesystem::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
    _sMainOption main;
    main.strModelFolder = (dir_.Path() + "/model").c_str();
    CXml().SaveMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main);
    SetEnv("TOVAN_RUNTIME_DIR", dir_.Path() + "/run");
  }
  ~ProgramFolder() {
    for (const std::string& name : set_) ::unsetenv(name.c_str());
    platform::Clock::SetScale(oldScale_);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The temporary folder that holds the program folder.
  const std::string& Root() const { return dir_.Path(); }
  const std::string& Program() const { return program_; }

  void SetEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
    set_.emplace_back(name);
  }

 private:
  testkit::TempDir dir_;
  std::string program_;
  double oldScale_ = 1;
  std::vector<std::string> set_;
};

}  // namespace desktop::viewtest
