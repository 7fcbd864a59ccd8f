#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "testkit/testkit.h"

namespace server::test {

// How long a test waits for something that must happen, in real time: long
// enough for a sanitizer build on a busy two-core machine. Waits on the
// scaled clock use Clock::Real(kWaitLimit).
inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// Polls `pred` every `poll` until it holds or kWaitLimit has passed.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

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

// Where a log holds a byte that outside text must not bring into it: a
// control character other than tab and line feed (C0, DEL, the C1 set also
// in its UTF-8 form) or a byte of no well-formed UTF-8. Empty when there is
// none; else the offset and the line it is in.
std::string RawByteInLog(const std::string& log);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace server::test
