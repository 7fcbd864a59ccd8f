/*
 * Checks that a scaled clock passes the full logical time of a sleep in less real time: at scale
 * 0.01, five seconds should take about 50 ms.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, ScaledSleepPassesLogicalTime) {
  const double old = platform::Clock::Scale();
  platform::Clock::SetScale(0.01);
  const auto realStart = std::chrono::steady_clock::now();
  const auto start = platform::Clock::NowMs();
  platform::Clock::SleepFor(std::chrono::seconds(5));
  const auto logical = platform::Clock::NowMs() - start;
  const auto real = std::chrono::steady_clock::now() - realStart;
  EXPECT_GE(logical, 5000);
  EXPECT_LT(real, std::chrono::seconds(5));
  // Restored because the scale outlives this test.
  platform::Clock::SetScale(old);
  EXPECT_GE(platform::Clock::NowMs(), start + logical);  // never runs backwards
}

}  // namespace
