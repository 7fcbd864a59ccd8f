#include "nas/channel_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace nas {
namespace {

TEST(ChannelList, ModuloPlusOne) {
  const struct {
    int64_t a, b;
    int32_t want;
  } cases[] = {
      {0, 1023, 1},   {1022, 1023, 1023}, {1023, 1023, 1},   {-1, 511, 511},
      {-511, 511, 1}, {-512, 511, 511},   {5, 1, 1},         {5, 0, 1},
      {5, -3, 1},     {INT32_MAX, 2, 2},  {INT64_MIN, 3, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuloPlusOne(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(ChannelList, PowerOfTwoBounds) {
  const struct {
    int32_t k, floor, next;
  } cases[] = {
      {1, 1, 2},  {2, 2, 4}, {3, 2, 4},  {7, 4, 8},
      {8, 8, 16}, {0, 0, 1}, {-5, 0, 1}, {INT32_MAX, 1 << 30, INT32_MAX},
  };
  for (const auto& c : cases) {
    int32_t next = -1;
    EXPECT_EQ(PowerOfTwoBounds(c.k, &next), c.floor) << c.k;
    EXPECT_EQ(next, c.next) << c.k;
  }
}

// The closed formulas of the range-1024 list for the first indices.
TEST(ChannelList, RangeFrequencyFollowsTheClosedFormulas) {
  const std::vector<int32_t> w = {400, 300, 200, 100, 90, 80, 70, 60};
  auto smod = [](int64_t n, int64_t m) { return ((n - 1) % m + m) % m + 1; };
  const int64_t w1 = w[0], w2 = w[1], w3 = w[2], w4 = w[3], w5 = w[4], w8 = w[7];
  const int32_t n = static_cast<int32_t>(w.size());
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 1), w1);
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 2), smod(w1 - 512 + w2, 1023));
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 3), smod(w1 + w3, 1023));
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 4), smod(w1 - 512 + smod(w2 - 256 + w4, 511), 1023));
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 5), smod(w1 + smod(w3 - 256 + w5, 511), 1023));
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 8),
            smod(w1 - 512 + smod(w2 - 256 + smod(w4 - 128 + w8, 255), 511), 1023));
  // Range 512 (offsets from ORIG-ARFCN).
  EXPECT_EQ(RangeFrequency(512, w.data(), n, 2), smod(w1 - 256 + w2, 511));
  EXPECT_EQ(RangeFrequency(512, w.data(), n, 3), smod(w1 + w3, 511));
  // Outside 1 .. count, or without values: 0.
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, 0), 0);
  EXPECT_EQ(RangeFrequency(1024, w.data(), n, n + 1), 0);
  EXPECT_EQ(RangeFrequency(1024, nullptr, n, 1), 0);
  // Indices deeper than the range allows still give a value, not a fault.
  std::vector<int32_t> deep(600, 1023);
  for (int32_t k = 1; k <= 600; ++k) RangeFrequency(128, deep.data(), 600, k);
}

}  // namespace
}  // namespace nas
