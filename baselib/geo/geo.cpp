// Geodesy and vector helpers.
#include "baselib/geo.h"

#include <math.h>

namespace {

// The squared length below which a segment counts as a point.
constexpr double kDegenerate = 1.0074446255129773e-20;

double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Each part carries its own sign: {-1, 0, 36} gives -0.99, so a negative angle needs all its parts
// negative. Null gives 0.
double dmstodd(const double* dms) {
  if (!dms) return 0.0;
  return dms[0] + dms[1] / 60.0 + dms[2] / 3600.0;
}

// Angles are in radians, and theta is measured from the pole, not the equator: 0 and pi are
// opposite poles, giving pi * r.
double gcdist(double r, double lambda1, double theta1, double lambda2, double theta2) {
  double c = sin(theta1) * sin(theta2) * cos(lambda1 - lambda2) + cos(theta1) * cos(theta2);
  // Rounding can push equal or opposite points just past ±1, where acos has no value.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return r * acos(c);
}

// The tolerance itself still counts as zero, and so does NaN, which fails both comparisons.
int32_t rcmp0(double x, double tolerance) {
  if (x > tolerance) return 1;
  if (x < -tolerance) return -1;
  return 0;
}

// `unit` is the number of steps per 1, or a count of decimals with BL_ROUND_DECIMALS. 2.346 to two
// decimals with BL_ROUND_HALF: 0.346 * 100 + 0.5 = 35.1, floored to 35, giving 2.35. Working on
// the magnitude rounds both signs alike.
double round_double(double x, double unit, int32_t flags) {
  if (flags & BL_ROUND_DECIMALS) unit = pow(10.0, unit);
  const double mag = fabs(x);
  double i = 0.0, f = mag;
  // Only the fraction is scaled here. Below 1 a step spans several whole numbers, so all of it is:
  // 7.3 at 0.2 gives 1.46, then 1, then 5.
  if (unit >= 1.0) {
    i = floor(mag);
    f = mag - i;
  }
  double t = f * unit;
  if (flags & BL_ROUND_HALF) t += 0.5;
  const double r = i + ((flags & BL_ROUND_UP) ? ceil(t) : floor(t)) / unit;
  return x < 0 ? -r : r;
}

double* v3cdiv(double* out, const double* v, double d) {
  const double k = 1.0 / d;
  for (int i = 0; i < 3; ++i) out[i] = v[i] * k;
  return out;
}

// Answers 1 for equal and 0 for different, unlike strcmp; each axis is compared on its own.
int32_t v3cmp(const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) {
    if (rcmp0(a[i] - b[i], BL_GEO_EPS) != 0) return 0;
  }
  return 1;
}

double* v3plus(double* out, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
  return out;
}

int32_t v3contl(const double* p, const double* a, const double* b) {
  const double d[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double ee = Dot3(e, e);
  // A segment this short would make the division by ee meaningless.
  if (rcmp0(ee, kDegenerate) == 0) return v3cmp(a, p);
  // t is the position of the perpendicular's foot, 0 at a and 1 at b.
  const double t = Dot3(d, e) / ee;
  const double foot[3] = {a[0] + t * e[0], a[1] + t * e[1], a[2] + t * e[2]};
  return v3cmp(foot, p) && rcmp0(t, BL_GEO_EPS) >= 0 && rcmp0(t - 1.0, BL_GEO_EPS) <= 0 ? 1 : 0;
}

// Writes positions along p-q and r-s, not coordinates, and does not limit them to 0..1. `axis` is
// the coordinate ignored. On 0, `out` is untouched.
int32_t v3intli(double* out, const double* p, const double* q, const double* r, const double* s,
                int32_t axis) {
  if (axis < 0 || axis > 2) return 0;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const double d1u = q[u] - p[u], d1v = q[v] - p[v];
  const double d2u = s[u] - r[u], d2v = s[v] - r[v];
  const double wu = r[u] - p[u], wv = r[v] - p[v];
  const double den = d2u * d1v - d1u * d2v;
  // Zero for parallel directions or a segment without length in this plane.
  if (fabs(den) <= BL_GEO_EPS) return 0;
  out[0] = (d2u * wv - d2v * wu) / den;
  out[1] = (d1u * wv - d1v * wu) / den;
  return 1;
}

// This and the two below handle two components only; `out` may be an input.
double* vcmul(double* out, const double* v, double k) {
  out[0] = v[0] * k;
  out[1] = v[1] * k;
  return out;
}

double* vminus(double* out, const double* a, const double* b) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  return out;
}

double* vplus(double* out, const double* a, const double* b) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  return out;
}
