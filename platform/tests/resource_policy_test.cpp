/*
 * Feeds made-up memory and CPU figures to DecideMaxProcessCount and checks the process limit it
 * returns. The cases expect memory to be turned into a count of processes that would fit, and the
 * current limit to move towards that count by one step at most, and only while the CPU load lies
 * in the band for that direction. Rounds that cannot be judged must keep the limit and say they
 * were not evaluated.
 */
#include "platform/resource_policy.h"

#include <gtest/gtest.h>

namespace {

using platform::DecideMaxProcessCount;
using platform::ResourceInput;

constexpr uint64_t kGb = 1048576;  // in KB

ResourceInput Machine(uint64_t totalGb, uint64_t freeGb, int limit, double cpu) {
  ResourceInput in;
  in.totalKb = totalGb * kGb;
  in.freeKb = freeGb * kGb;
  in.maxProcessCnt = limit;
  in.cpuLoad = cpu;
  return in;
}

TEST(ResourcePolicy, Table) {
  struct Case {
    const char* what;
    ResourceInput in;
    int available;
    int newLimit;
  };
  ResourceInput twoWorkers = Machine(16, 6, 2, 70);
  // Two workers take 2 GB each off the budget, so 5 - 1.6 = 3.4 GB remain, room for one process,
  // and the limit drops from 2 to 1.
  twoWorkers.workerCount = 2;
  twoWorkers.workersKb = 3 * kGb;  // budget 6 + 3 - 4 = 5 GB, less 1.6 reserve
  ResourceInput huge = Machine(16, 6, 2, 20);
  huge.workersKb = uint64_t{5} << 40;  // far more than 4 GB of worker memory
  // With 10 of 16 GB free, 10 - 1.6 = 8.4 GB holds four processes of 2 GB. The limit falls only at
  // loads from 60 to 90, both included, and rises only up to 40.
  const Case cases[] = {
      {"16 GB, 10 free, minus band: 5 drops to 4", Machine(16, 10, 5, 75), 4, 4},
      {"lower bound of the minus band is inside", Machine(16, 10, 5, 60), 4, 4},
      {"upper bound of the minus band is inside", Machine(16, 10, 5, 90), 4, 4},
      {"load above the minus band", Machine(16, 10, 5, 90.5), 4, 5},
      {"load between the bands", Machine(16, 10, 5, 50), 4, 5},
      {"room for more, plus band: 2 rises to 3", Machine(16, 10, 2, 10), 4, 3},
      {"plus band upper bound", Machine(16, 10, 2, 40), 4, 3},
      {"room for more, loaded", Machine(16, 10, 2, 41), 4, 2},
      {"already at the allowed count", Machine(16, 10, 4, 20), 4, 4},
      {"a limit of 1 is never lowered", Machine(16, 3, 1, 75), 0, 1},
      {"no room at all does not lower either", Machine(16, 1, 3, 75), 0, 3},
      {"2 can drop to 1", Machine(8, 4, 2, 75), 1, 1},
      {"8 processors fully loaded", Machine(16, 10, 5, 800), 4, 5},
      {"workers' memory counts back in", twoWorkers, 1, 1},
      {"64-bit worker totals", huge, 2621442, 3},
  };
  for (const auto& c : cases) {
    const auto d = DecideMaxProcessCount(c.in);
    EXPECT_TRUE(d.evaluated) << c.what;
    EXPECT_EQ(d.available, c.available) << c.what;
    EXPECT_EQ(d.newMaxProcessCnt, c.newLimit) << c.what;
    EXPECT_EQ(d.step, c.newLimit - c.in.maxProcessCnt) << c.what;
  }
}

TEST(ResourcePolicy, FiguresOfTheSixteenGigabyteMachine) {
  const auto d = DecideMaxProcessCount(Machine(16, 10, 5, 75));
  EXPECT_DOUBLE_EQ(d.budgetKb, 10485760.0);
  EXPECT_DOUBLE_EQ(d.reserveKb, 1677721.6);
}

TEST(ResourcePolicy, SkippedRounds) {
  ResourceInput zeroLoad = Machine(16, 10, 5, 0.0);
  ResourceInput noMemory = Machine(16, 10, 5, 75);
  noMemory.memoryKnown = false;
  ResourceInput unmeasured = Machine(16, 10, 5, 75);
  unmeasured.anyWorkerUnmeasured = true;
  // At load 75 a judged round would lower 5 to 4, so an unchanged 5 shows the skip; at zero load
  // only the evaluated flag tells.
  for (const auto& in : {zeroLoad, noMemory, unmeasured}) {
    const auto d = DecideMaxProcessCount(in);
    EXPECT_FALSE(d.evaluated);
    EXPECT_EQ(d.newMaxProcessCnt, 5);
    EXPECT_EQ(d.step, 0);
  }
}

}  // namespace
