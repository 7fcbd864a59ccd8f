#pragma once

#include <chrono>
#include <string>

#include "testkit/testkit.h"

namespace server::test {

// How long a test waits for something that must happen, in real time: long
// enough for a sanitizer build on a busy two-core machine. Waits on the
// scaled clock use Clock::Real(kWaitLimit).
inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// A private folder tree for one test: Documents, the working directory, the
// log folder and the log marker all point into it.
class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  void EnableLog();   // creates the marker file
  void DisableLog();  // removes it

 private:
  testkit::TempDir dir_{"server_test_"};

 public:
  std::string root, docs, work, logs, marker;
};

// Matches `text` against `pattern`, where '9' stands for any digit and
// every other character for itself.
bool MatchesDigits(const std::string& text, const std::string& pattern);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace server::test
