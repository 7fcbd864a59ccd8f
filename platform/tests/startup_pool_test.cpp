#include "platform/startup_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool HugePagesOnRequest() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(f, line);
  return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

// The kilobytes of huge pages backing the mapping that holds p.
long HugeKilobytesAt(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> low >> dash >> high && dash == '-') {
      inside = at >= low && at < high;
      continue;
    }
    if (inside && line.rfind("AnonHugePages:", 0) == 0) return std::stol(line.substr(14));
  }
  return -1;
}

// One test: the pool is the process's, and turning it on cannot be undone.
TEST(StartupPool, OffUntilTurnedOnThenZeroedAlignedDisjointAndBounded) {
  EXPECT_EQ(platform::TakeFromStartupPool(100), nullptr);
  int onStack = 0;
  EXPECT_FALSE(platform::InStartupPool(&onStack));

  platform::EnableStartupPool();
  EXPECT_EQ(platform::TakeFromStartupPool(0), nullptr);
  auto* first = static_cast<unsigned char*>(platform::TakeFromStartupPool(100));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
  EXPECT_TRUE(platform::InStartupPool(first));
  EXPECT_TRUE(platform::InStartupPool(first + 99));
  EXPECT_FALSE(platform::InStartupPool(&onStack));
  EXPECT_TRUE(std::all_of(first, first + 100, [](unsigned char c) { return c == 0; }));
  first[0] = 1;
  // Its deleter leaves a pooled block where it is and frees one from new[]
  // (the sanitizer build reports a bad free or a leak otherwise).
  platform::DeleteUnlessPooled{}(first);
  platform::DeleteUnlessPooled{}(new unsigned char[100]);

  if (HugePagesOnRequest()) {
    EXPECT_GT(HugeKilobytesAt(first), 0) << "no huge page behind the pool";
  }

  // Threads taking at once get disjoint blocks, each wholly inside the pool,
  // until it runs out; then nullptr, never a block past its end.
  constexpr size_t kPiece = 4000;  // rounded up to 4032
  std::vector<std::vector<std::pair<std::uintptr_t, std::uintptr_t>>> got(4);
  std::vector<std::thread> threads;
  for (auto& mine : got)
    threads.emplace_back([&mine] {
      while (void* p = platform::TakeFromStartupPool(kPiece)) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        mine.emplace_back(a, a + kPiece);
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> all;
  for (const auto& mine : got) all.insert(all.end(), mine.begin(), mine.end());
  ASSERT_GT(all.size(), 1000u);
  std::sort(all.begin(), all.end());
  EXPECT_GE(all.front().first, reinterpret_cast<std::uintptr_t>(first) + 100);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1].second, all[i].first);
  for (const auto& [low, high] : all) {
    ASSERT_TRUE(platform::InStartupPool(reinterpret_cast<void*>(low)));
    ASSERT_TRUE(platform::InStartupPool(reinterpret_cast<void*>(high - 1)));
  }
  EXPECT_LE(all.size() * 4032 + 128, size_t{4} << 20);
  EXPECT_EQ(platform::TakeFromStartupPool(kPiece), nullptr);
  EXPECT_EQ(first[0], 1);
}

}  // namespace
