#pragma once

// Geodesy and small vector helpers on doubles. Vectors are arrays of two or
// three doubles passed by pointer; results go through the first argument,
// which is answered.

#include <stdint.h>

#include "platform/export.h"

// Tolerance of component comparisons and parameter bounds.
constexpr double BL_GEO_EPS = 1e-10;

// dms: degrees, minutes, seconds.
TOVAN_EXPORT double dmstodd(const double* dms);
// Great-circle distance on a sphere of radius r; the angles are radians, the
// thetas polar angles (from the pole).
TOVAN_EXPORT double gcdist(double r, double lambda1, double theta1, double lambda2, double theta2);
// 1 when x > tolerance, -1 when x < -tolerance, else 0.
TOVAN_EXPORT int32_t rcmp0(double x, double tolerance);

enum : int32_t {
  BL_ROUND_HALF = 0x1,      // round half away from zero
  BL_ROUND_UP = 0x2,        // round the magnitude up
  BL_ROUND_DECIMALS = 0x4,  // unit counts decimal places
};
// Rounds to multiples of 1/unit (see the flags).
TOVAN_EXPORT double round_double(double x, double unit, int32_t flags);

TOVAN_EXPORT double* v3cdiv(double* out, const double* v, double d);
// 1 when every component differs by at most 1e-10.
TOVAN_EXPORT int32_t v3cmp(const double* a, const double* b);
TOVAN_EXPORT double* v3plus(double* out, const double* a, const double* b);
// 1 when p lies on the segment from a to b.
TOVAN_EXPORT int32_t v3contl(const double* p, const double* a, const double* b);
// The lines p→q and r→s projected on the plane without `axis` (0, 1, 2):
// out[0] = s of p + s·(q − p), out[1] = t of r + t·(s − r) at the crossing;
// 1, or 0 for parallel lines (out untouched). The parameters are unbounded.
TOVAN_EXPORT int32_t v3intli(double* out, const double* p, const double* q, const double* r,
                             const double* s, int32_t axis);
TOVAN_EXPORT double* vcmul(double* out, const double* v, double k);
TOVAN_EXPORT double* vminus(double* out, const double* a, const double* b);
TOVAN_EXPORT double* vplus(double* out, const double* a, const double* b);
