#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// Every timeout and period of the system goes through this clock so that
// tests can run them scaled down. Durations given to it are "logical": what
// the program means (20 s keep-alive). With a scale of 0.01 a logical 20 s
// passes in 200 ms of real time. The scale is read once from the environment
// variable TOVAN_TIME_SCALE (a positive decimal; default 1) and is inherited
// by child processes, so a test can scale a server and its workers together.
class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

  // Monotonic logical time.
  static TimePoint Now();
  // Logical milliseconds since the first call in this process.
  static long long NowMs();

  // The real duration that a logical one lasts.
  static std::chrono::nanoseconds Real(Duration logical);

  static void SleepFor(Duration logical);

  // Waits on `cv` for at most a logical duration; returns pred().
  template <class Pred>
  static bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                      Duration logical, Pred pred) {
    return cv.wait_for(lock, Real(logical), std::move(pred));
  }

  static double Scale();
  // Overrides the scale for this process (tests); also exported to children
  // through TOVAN_TIME_SCALE.
  static void SetScale(double realPerLogical);
};

}  // namespace platform
