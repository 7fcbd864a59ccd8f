// Angle conversion, great-circle distance, rounding and the vector helpers.
#include "baselib/geo.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>

namespace {

TEST(Geo, DegreesMinutesSeconds) {
  const double dms[3] = {37, 30, 0};
  EXPECT_DOUBLE_EQ(dmstodd(dms), 37.5);
  const double neg[3] = {-1, 0, 36};
  EXPECT_DOUBLE_EQ(dmstodd(neg), -0.99);
}

TEST(Geo, GreatCircleEdges) {
  const double r = 6371000.0;
  // Equal points: at these polar angles the cosine rounds just past 1, where
  // acos has no value; the distance is still 0.
  for (double theta : {0.08, 0.17, 0.33, 1.05, 1.39, 2.84}) {
    EXPECT_EQ(gcdist(r, 0.5, theta, 0.5, theta), 0.0) << theta;
  }
  // Elsewhere rounding below 1 leaves at most a few centimetres on the Earth.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> any(0.0, M_PI);
  for (int i = 0; i < 1000; ++i) {
    const double lon = any(rng) * 2 - M_PI, theta = any(rng);
    const double d = gcdist(r, lon, theta, lon, theta);
    ASSERT_FALSE(std::isnan(d));
    EXPECT_LT(d, 1e-7 * r);
  }
  EXPECT_DOUBLE_EQ(gcdist(r, 0.3, 0.0, 1.2, M_PI), M_PI * r);
}

TEST(Geo, GreatCircleAgreesWithHaversine) {
  std::mt19937_64 rng(58);
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), theta(0.0, M_PI);
  const double r = 6371000.0;
  for (int i = 0; i < 2000; ++i) {
    const double l1 = lon(rng), t1 = theta(rng), l2 = lon(rng), t2 = theta(rng);
    const double p1 = M_PI / 2 - t1, p2 = M_PI / 2 - t2;  // latitudes
    const double h = pow(sin((p2 - p1) / 2), 2) + cos(p1) * cos(p2) * pow(sin((l2 - l1) / 2), 2);
    const double expected = 2 * r * asin(sqrt(std::min(1.0, h)));
    EXPECT_NEAR(gcdist(r, l1, t1, l2, t2), expected, 1e-9 * r) << i;
  }
}

TEST(Geo, ToleranceCompare) {
  EXPECT_EQ(rcmp0(2e-10, 1e-10), 1);
  EXPECT_EQ(rcmp0(-2e-10, 1e-10), -1);
  EXPECT_EQ(rcmp0(1e-10, 1e-10), 0);
  EXPECT_EQ(rcmp0(-1e-10, 1e-10), 0);
}

TEST(Geo, RoundDouble) {
  struct Case {
    double x, unit;
    int32_t flags;
    double want;
  } cases[] = {
      {2.346, 2, BL_ROUND_DECIMALS | BL_ROUND_HALF, 2.35},
      {-2.346, 2, BL_ROUND_DECIMALS | BL_ROUND_HALF, -2.35},
      {2.341, 2, BL_ROUND_DECIMALS | BL_ROUND_UP, 2.35},
      {2.344, 2, BL_ROUND_DECIMALS | BL_ROUND_HALF, 2.34},
      {2.349, 2, BL_ROUND_DECIMALS, 2.34},  // truncates
      {7.3, 0.2, 0, 5.0},                   // multiples of 1/unit
      {7.3, 0.2, BL_ROUND_UP, 10.0},
      {-0.26, 4, BL_ROUND_HALF, -0.25},  // quarters
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(round_double(c.x, c.unit, c.flags), c.want, 1e-12)
        << c.x << " " << c.unit << " " << c.flags;
  }
}

TEST(Geo, PointOnSegment) {
  const double a[3] = {1, 2, 3}, b[3] = {3, 6, 7};
  const double mid[3] = {2, 4, 5}, beyond[3] = {4, 8, 9}, before[3] = {0, 0, 1};
  const double off[3] = {2, 4, 5.001};
  EXPECT_EQ(v3contl(mid, a, b), 1);
  EXPECT_EQ(v3contl(a, a, b), 1);
  EXPECT_EQ(v3contl(b, a, b), 1);
  EXPECT_EQ(v3contl(beyond, a, b), 0);
  EXPECT_EQ(v3contl(before, a, b), 0);
  EXPECT_EQ(v3contl(off, a, b), 0);
  // A segment of one point holds that point only.
  EXPECT_EQ(v3contl(a, a, a), 1);
  EXPECT_EQ(v3contl(mid, a, a), 0);
}

TEST(Geo, LineIntersection) {
  double out[2] = {-1, -1};
  // Parallel in the x-y plane (axis 2 dropped), whatever z does.
  const double p[3] = {0, 0, 0}, q[3] = {1, 1, 5}, r[3] = {1, 0, 0}, s[3] = {2, 1, -3};
  EXPECT_EQ(v3intli(out, p, q, r, s, 2), 0);
  EXPECT_EQ(out[0], -1);
  // Crossing: x-axis segment against a vertical one at x = 1.
  const double p2[3] = {0, 0, 0}, q2[3] = {4, 0, 0}, r2[3] = {1, -1, 0}, s2[3] = {1, 3, 0};
  ASSERT_EQ(v3intli(out, p2, q2, r2, s2, 2), 1);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  EXPECT_DOUBLE_EQ(out[1], 0.25);
  // The same lines in the y-z plane (axis 0 dropped), parameters unbounded.
  const double p3[3] = {9, 0, 0}, q3[3] = {9, 1, 0}, r3[3] = {9, 3, -1}, s3[3] = {9, 3, 1};
  ASSERT_EQ(v3intli(out, p3, q3, r3, s3, 0), 1);
  EXPECT_DOUBLE_EQ(out[0], 3.0);
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  EXPECT_EQ(v3intli(out, p3, q3, r3, s3, 3), 0);
}

TEST(Geo, VectorArithmetic) {
  double o3[3];
  const double a[3] = {1, 2, 3}, b[3] = {0.5, -1, 2};
  EXPECT_EQ(v3plus(o3, a, b), o3);
  const double sum[3] = {1.5, 1, 5};
  EXPECT_EQ(v3cmp(o3, sum), 1);
  v3cdiv(o3, a, 4);
  const double quarter[3] = {0.25, 0.5, 0.75};
  EXPECT_EQ(v3cmp(o3, quarter), 1);
  const double near[3] = {0.25 + 5e-11, 0.5, 0.75}, far[3] = {0.25, 0.5, 0.75 + 2e-10};
  EXPECT_EQ(v3cmp(o3, near), 1);
  EXPECT_EQ(v3cmp(o3, far), 0);
  double o2[2];
  EXPECT_EQ(vplus(o2, a, b), o2);
  EXPECT_DOUBLE_EQ(o2[0], 1.5);
  EXPECT_DOUBLE_EQ(o2[1], 1.0);
  vminus(o2, a, b);
  EXPECT_DOUBLE_EQ(o2[0], 0.5);
  EXPECT_DOUBLE_EQ(o2[1], 3.0);
  vcmul(o2, a, -2);
  EXPECT_DOUBLE_EQ(o2[0], -2.0);
  EXPECT_DOUBLE_EQ(o2[1], -4.0);
}

}  // namespace
