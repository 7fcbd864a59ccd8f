#pragma once

#include <cstdint>

namespace platform {

// One round of the worker-count rule: from the machine's memory, the
// workers' own memory and the summed processor load to a new limit on how
// many workers may run at once. Every worker is budgeted 2 GB and a tenth of
// the machine's memory is kept in reserve. The limit moves by at most one
// step per round, only while the load lies inside the band for that
// direction (both bounds inclusive), and is never lowered below 1.
struct ResourceInput {
  uint64_t totalKb = 0;    // physical memory of the machine
  uint64_t freeKb = 0;     // physical memory still available
  uint64_t workersKb = 0;  // private memory of the running workers together
  int workerCount = 0;
  double cpuLoad = 0;                // summed over processors, 0..100 x processors
  bool memoryKnown = true;           // the machine's memory status could be read
  bool anyWorkerUnmeasured = false;  // a worker whose memory read as 0
  int maxProcessCnt = 1;             // the current limit
  int plusCpuMin = 10, plusCpuMax = 40;
  int minusCpuMin = 60, minusCpuMax = 90;
};

struct ResourceDecision {
  // False when the round is skipped (an unmeasured worker, no memory status
  // or a load of exactly 0): no figures, no change.
  bool evaluated = false;
  double budgetKb = 0;   // free + workers - 2 GB per worker
  double reserveKb = 0;  // a tenth of the total
  int available = 0;     // how many 2-GB workers the budget allows
  int newMaxProcessCnt = 0;
  int step = 0;  // +1, -1 or 0
};

constexpr uint64_t kWorkerBudgetKb = 2097152;

ResourceDecision DecideMaxProcessCount(const ResourceInput& in);

}  // namespace platform
