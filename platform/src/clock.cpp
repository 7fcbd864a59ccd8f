/*
 * Keeps a logical clock that runs faster or slower than real time by one process-wide scale, the
 * real time spent per logical unit. The time is a logical start plus the real time since the last
 * scale change divided by the scale, so NowMs and SetScale share one mutex-guarded base. Sleeps go
 * the other way and multiply by the scale.
 */
#include "platform/clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {
namespace {

double ScaleFromEnvironment() {
  const char* v = std::getenv("TOVAN_TIME_SCALE");
  if (v == nullptr || *v == '\0') return 1.0;
  char* end = nullptr;
  const double s = std::strtod(v, &end);
  // Trailing text is ignored, so "2x" gives 2; zero, negatives, NaN and values above 1000 fall
  // back to 1.
  return (end != v && s > 0.0 && s <= 1000.0) ? s : 1.0;
}

std::atomic<double>& ScaleRef() {
  static std::atomic<double> scale{ScaleFromEnvironment()};
  return scale;
}

// Logical time is accumulated across scale changes so that it never runs
// backwards.
struct Base {
  std::mutex mu;
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  double logicalStartMs = 0;
};

Base& B() {
  static Base b;
  return b;
}

}  // namespace

double Clock::Scale() { return ScaleRef().load(); }

void Clock::SetScale(double realPerLogical) {
  if (!(realPerLogical > 0.0)) return;
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  const auto now = std::chrono::steady_clock::now();
  const double realMs = std::chrono::duration<double, std::milli>(now - b.realStart).count();
  // The stretch so far is booked at the old scale before the new one is stored: 1000 real ms at
  // 0.5 add 2000 logical ms.
  b.logicalStartMs += realMs / ScaleRef().load();
  b.realStart = now;
  ScaleRef().store(realPerLogical);
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", realPerLogical);
  ::setenv("TOVAN_TIME_SCALE", text, 1);
}

long long Clock::NowMs() {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  const double realMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b.realStart)
          .count();
  return static_cast<long long>(b.logicalStartMs + realMs / ScaleRef().load());
}

Clock::TimePoint Clock::Now() { return TimePoint(Duration(NowMs())); }

std::chrono::nanoseconds Clock::Real(Duration logical) {
  const double ns = static_cast<double>(logical.count()) * 1e6 * Scale();
  return std::chrono::nanoseconds(static_cast<long long>(ns));
}

void Clock::SleepFor(Duration logical) { std::this_thread::sleep_for(Real(logical)); }

}  // namespace platform
