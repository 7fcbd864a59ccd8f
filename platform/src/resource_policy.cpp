/*
 * Decides from one sample of memory and CPU load whether the limit on worker processes moves by
 * one or stays. Memory gives a target count, and the load must lie in that direction's band before
 * the limit moves.
 */
#include "platform/resource_policy.h"

#include <climits>
#include <cmath>

namespace platform {

ResourceDecision DecideMaxProcessCount(const ResourceInput& in) {
  ResourceDecision d;
  d.newMaxProcessCnt = in.maxProcessCnt;
  if (in.anyWorkerUnmeasured || !in.memoryKnown || in.cpuLoad == 0.0) return d;
  d.evaluated = true;
  d.budgetKb = static_cast<double>(in.freeKb) + static_cast<double>(in.workersKb) -
               static_cast<double>(in.workerCount) * static_cast<double>(kWorkerBudgetKb);
  d.reserveKb = static_cast<double>(in.totalKb) * 0.1;
  // Truncated toward zero; held inside int so that absurd figures cannot
  // overflow the conversion.
  const double avail =
      std::trunc((d.budgetKb - d.reserveKb) / static_cast<double>(kWorkerBudgetKb));
  d.available = avail >= INT_MAX ? INT_MAX : avail <= INT_MIN ? INT_MIN : static_cast<int>(avail);

  const int n = in.maxProcessCnt;
  // A target of zero or less leaves the limit alone instead of lowering it.
  if (d.available == n || d.available <= 0) return d;
  if (n < d.available) {
    if (in.plusCpuMin <= in.cpuLoad && in.cpuLoad <= in.plusCpuMax && n < INT_MAX) d.step = 1;
  } else if (n - 1 > 0 && in.minusCpuMin <= in.cpuLoad && in.cpuLoad <= in.minusCpuMax) {
    d.step = -1;
  }
  // With a limit of 4 and a target of 9, one call gives 5.
  d.newMaxProcessCnt = n + d.step;
  return d;
}

}  // namespace platform
