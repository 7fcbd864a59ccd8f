#pragma once

// The W-to-frequency recursion of the range-coded frequency lists (TS 44.018
// 10.5.2.13 and Annex J), shared by the printer and the value exports.

#include <stdint.h>

namespace nas {

// (a mod b) + 1, the remainder taken in 0 .. b - 1 also for a negative a. A b
// of 1 or less leaves a single value: 1.
int32_t ModuloPlusOne(int64_t a, int64_t b);

// The greatest power of two not above k (k >= 1; 0 for a smaller k). *next,
// when given, receives the power of two after it.
int32_t PowerOfTwoBounds(int32_t k, int32_t* next = nullptr);

// F(k) of the recursion for a range of 1024, 512, 256 or 128 channels, with
// w[0 .. count - 1] holding W(1) .. W(count); 0 for a k outside 1 .. count.
// Range 1024 gives the channel itself, the others the offset from ORIG-ARFCN
// before the modulo 1024.
int32_t RangeFrequency(int32_t range, const int32_t* w, int32_t count, int32_t k);

}  // namespace nas
