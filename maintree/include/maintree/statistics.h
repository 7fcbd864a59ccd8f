#pragma once

// Running statistics of one result column. The presets are the host's
// missing-value marks; they are what an empty column saves. The first valid
// value replaces all of them, so a column never mixes a mark into its sums.
//
// Every saved statistic is right or saved as no value:
// - A sum or sum of squares that its field cannot hold (past 64 bits, or
//   not a finite double) is saved as -9999, never wrapped.
// - The average and the standard deviation do not come from those fields:
//   the exact sum and the squares about the first value are kept beside
//   them, so time stamps and values on a large offset keep their spread.
// - NaN is a valid value, so it is counted. It has no order and never
//   becomes an extreme; a column of NaN alone keeps the marks as extremes.
//   Infinities are ordered and may be extremes. A NaN or an infinity in a
//   sum-keeping double column makes its sum, sum of squares, average and
//   standard deviation no value (-9999): none of them is a finite number,
//   and none is saved as 0 or as some other plausible figure.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "maintree/api.h"

namespace maintree_manager {

// Host field type code of a column (open: the host defines the values).
enum variableType : int32_t {};
// The highest statistic kind a column asks for, 0 to 6.
enum statisticsType : int32_t {};
// Width of the values the statistics object keeps: 1/4 32-bit, 2/5 64-bit,
// 3/6 double; 4 to 6 also keep sums.
enum statisticsVarType : int32_t {};

// Sub-value kinds of the host record set.
enum StatisticKind : int { kCount = 0, kMinimum, kMaximum, kAverage, kStdev, kSum, kSumSquares };

// Which class a statistics object is; saving reads each object by this, not
// by the column's declared width.
enum class StatisticsClass : uint8_t {
  basic,
  minmax_long,
  minmax_longlong,
  minmax_double,
  sumsum2_long,
  sumsum2_longlong,
  sumsum2_double
};

namespace detail {

// Value conversions into the widths the objects keep: integers wrap as the
// host's did, reals are cut toward zero and held inside the range.
template <typename To, typename From>
To ConvertValue(const From& value) {
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    if (std::isnan(value)) return 0;
    constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
    constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max());
    const long double v = static_cast<long double>(value);
    if (v <= lo) return std::numeric_limits<To>::min();
    if (v >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
  } else {
    return static_cast<To>(value);
  }
}

constexpr int64_t kNoSum = -9999;

// Adds to a saved 64-bit sum. Once the true sum no longer fits the field,
// the field holds the no-value mark for good: a wrapped sum would be saved
// as a plausible, wrong figure.
inline void AddHeld(int64_t& field, bool& lost, int64_t add) {
  if (lost) return;
  if (__builtin_add_overflow(field, add, &field)) {
    field = kNoSum;
    lost = true;
  }
}

// The square of a value for a saved 64-bit sum of squares; false when it
// does not fit.
inline bool HeldSquare(int64_t v, int64_t& square) {
  return !__builtin_mul_overflow(v, v, &square);
}

// Sums of the values' distances from the first value, in the widest
// floating type. The spread of values that sit on a large offset (time
// stamps in milliseconds, 1e9 plus small steps) is not lost in the square of
// the offset, as it is in sum2 / n - mean², and no square wraps.
class Spread {
 public:
  void Add(long double x) {
    if (n_ == 0) shift_ = x;
    const long double d = x - shift_;
    d1_ += d;
    d2_ += d * d;
    ++n_;
  }
  // The squares about the mean, Σ (x - mean)²; rounding never takes them
  // below 0.
  long double CentredSquares() const {
    if (n_ == 0) return 0;
    const long double m2 = d2_ - d1_ * d1_ / static_cast<long double>(n_);
    return m2 > 0 ? m2 : 0;
  }

 private:
  long double shift_ = 0;
  long double d1_ = 0;
  long double d2_ = 0;
  int64_t n_ = 0;
};

// The squares about the mean as the work module's CalcStdev is handed them:
// divided by 4^scale so that they sit near the count, which keeps spreads
// of subnormal or huge values inside a double; the deviation computed from
// them is multiplied by 2^scale. False when they do not fit a double even so.
inline bool ScaledSquares(long double m2, int64_t n, double& squares, int& scale) {
  scale = 0;
  squares = 0;
  if (!(m2 > 0) || n <= 0) return m2 == 0;
  scale = std::ilogb(std::sqrt(m2 / static_cast<long double>(n)));
  squares = static_cast<double>(std::ldexp(m2, -2 * scale));
  return std::isfinite(squares);
}

}  // namespace detail

class MAINTREE_API statistics_basic : public uncopyable {
 public:
  statistics_basic() : statistics_basic(StatisticsClass::basic) {}
  StatisticsClass Class() const { return class_; }
  int64_t count = 0;

 protected:
  explicit statistics_basic(StatisticsClass c) : class_(c) {}

 private:
  StatisticsClass class_;
};

class MAINTREE_API statistics_minmax_long : public statistics_basic {
 public:
  statistics_minmax_long() : statistics_minmax_long(StatisticsClass::minmax_long) {}
  void Add(int32_t v) {
    if (count == 0 || v < minimum) minimum = v;
    if (count == 0 || v > maximum) maximum = v;
    ++count;
  }
  int32_t minimum = 2147483647;
  int32_t maximum = -9999;

 protected:
  explicit statistics_minmax_long(StatisticsClass c) : statistics_basic(c) {}
};

class MAINTREE_API statistics_minmax_longlong : public statistics_basic {
 public:
  statistics_minmax_longlong() : statistics_minmax_longlong(StatisticsClass::minmax_longlong) {}
  void Add(int64_t v) {
    if (count == 0 || v < minimum) minimum = v;
    if (count == 0 || v > maximum) maximum = v;
    ++count;
  }
  int64_t minimum = std::numeric_limits<int64_t>::max();
  int64_t maximum = std::numeric_limits<int64_t>::min();

 protected:
  explicit statistics_minmax_longlong(StatisticsClass c) : statistics_basic(c) {}
};

// A NaN is counted but never becomes an extreme, and of two zeros the
// minimum is -0.0 and the maximum +0.0, so the extremes do not depend on the
// order of the values. Only NaN keeps the marks as the extremes.
class MAINTREE_API statistics_minmax_double : public statistics_basic {
 public:
  statistics_minmax_double() : statistics_minmax_double(StatisticsClass::minmax_double) {}
  void Add(double v) {
    ++count;
    if (std::isnan(v)) return;
    if (!ordered_ || v < minimum || (v == minimum && std::signbit(v))) minimum = v;
    if (!ordered_ || v > maximum || (v == maximum && !std::signbit(v))) maximum = v;
    ordered_ = true;
  }
  double minimum = 3.4028234663852886e38;
  double maximum = -9999.0;

 protected:
  explicit statistics_minmax_double(StatisticsClass c) : statistics_basic(c) {}

 private:
  bool ordered_ = false;
};

// The 32-bit class keeps its sums in 64 bits: a million values of 50,000
// already overflow 32 bits in the sum of squares. Seven values near 2e9 still
// overflow 64 bits there.
class MAINTREE_API statistics_sumsum2_long : public statistics_minmax_long {
 public:
  statistics_sumsum2_long() : statistics_minmax_long(StatisticsClass::sumsum2_long) {}
  void Add(int32_t v) {
    const int64_t w = v;
    if (count == 0) {
      sum = w;
      sum2 = w * w;
    } else {
      detail::AddHeld(sum, sumLost_, w);
      detail::AddHeld(sum2, sum2Lost_, w * w);
    }
    exactSum_ += w;
    spread_.Add(static_cast<long double>(v));
    statistics_minmax_long::Add(v);
  }
  // What CalcAverage is handed: the exact sum, whether or not `sum` holds it.
  bool AverageSum(double& s) const {
    s = static_cast<double>(exactSum_);
    return true;
  }
  // What CalcStdev is handed, see detail::ScaledSquares.
  bool CentredSquares(double& squares, int& scale) const {
    return detail::ScaledSquares(spread_.CentredSquares(), count, squares, scale);
  }
  // The saved sums: -9999 when the field cannot hold them.
  int64_t sum = -9999;
  int64_t sum2 = -9999;

 private:
  bool sumLost_ = false;
  bool sum2Lost_ = false;
  __int128 exactSum_ = 0;
  detail::Spread spread_;
};

class MAINTREE_API statistics_sumsum2_longlong : public statistics_minmax_longlong {
 public:
  statistics_sumsum2_longlong() : statistics_minmax_longlong(StatisticsClass::sumsum2_longlong) {}
  void Add(int64_t v) {
    int64_t square = 0;
    const bool squareHeld = detail::HeldSquare(v, square);
    if (count == 0) {
      sum = v;
      sum2 = squareHeld ? square : detail::kNoSum;
      sum2Lost_ = !squareHeld;
    } else {
      detail::AddHeld(sum, sumLost_, v);
      if (!squareHeld) {
        sum2 = detail::kNoSum;
        sum2Lost_ = true;
      }
      detail::AddHeld(sum2, sum2Lost_, square);
    }
    exactSum_ += v;
    spread_.Add(static_cast<long double>(v));
    statistics_minmax_longlong::Add(v);
  }
  bool AverageSum(double& s) const {
    s = static_cast<double>(exactSum_);
    return true;
  }
  bool CentredSquares(double& squares, int& scale) const {
    return detail::ScaledSquares(spread_.CentredSquares(), count, squares, scale);
  }
  int64_t sum = -9999;
  int64_t sum2 = -9999;

 private:
  bool sumLost_ = false;
  bool sum2Lost_ = false;
  __int128 exactSum_ = 0;
  detail::Spread spread_;
};

// Sums of doubles are kept wider than the saved fields; a field whose sum is
// not a finite double (an overflow, or a NaN or an infinity among the
// values) holds -9999.
class MAINTREE_API statistics_sumsum2_double : public statistics_minmax_double {
 public:
  statistics_sumsum2_double() : statistics_minmax_double(StatisticsClass::sumsum2_double) {}
  void Add(double v) {
    if (std::isfinite(v)) {
      const long double w = v;
      wideSum_ += w;
      wideSum2_ += w * w;
      spread_.Add(w);
    } else {
      notNumber_ = true;
    }
    sum = Held(wideSum_);
    sum2 = Held(wideSum2_);
    statistics_minmax_double::Add(v);
  }
  bool AverageSum(double& s) const {
    s = static_cast<double>(wideSum_);
    return !notNumber_ && std::isfinite(s);
  }
  bool CentredSquares(double& squares, int& scale) const {
    if (notNumber_) return false;
    return detail::ScaledSquares(spread_.CentredSquares(), count, squares, scale);
  }
  double sum = -9999.0;
  double sum2 = -9999.0;

 private:
  double Held(long double wide) const {
    const double d = static_cast<double>(wide);
    return !notNumber_ && std::isfinite(d) ? d : -9999.0;
  }
  bool notNumber_ = false;
  // -0.0 is the identity of addition: a sum of -0.0 values stays -0.0.
  long double wideSum_ = -0.0L;
  long double wideSum2_ = 0;
  detail::Spread spread_;
};

// Adds one valid value to whichever object `s` is.
template <typename T>
void AccumulateValue(statistics_basic& s, const T& value) {
  switch (s.Class()) {
    case StatisticsClass::basic:
      ++s.count;
      break;
    case StatisticsClass::minmax_long:
      static_cast<statistics_minmax_long&>(s).Add(detail::ConvertValue<int32_t>(value));
      break;
    case StatisticsClass::minmax_longlong:
      static_cast<statistics_minmax_longlong&>(s).Add(detail::ConvertValue<int64_t>(value));
      break;
    case StatisticsClass::minmax_double:
      static_cast<statistics_minmax_double&>(s).Add(detail::ConvertValue<double>(value));
      break;
    case StatisticsClass::sumsum2_long:
      static_cast<statistics_sumsum2_long&>(s).Add(detail::ConvertValue<int32_t>(value));
      break;
    case StatisticsClass::sumsum2_longlong:
      static_cast<statistics_sumsum2_longlong&>(s).Add(detail::ConvertValue<int64_t>(value));
      break;
    case StatisticsClass::sumsum2_double:
      static_cast<statistics_sumsum2_double&>(s).Add(detail::ConvertValue<double>(value));
      break;
  }
}

}  // namespace maintree_manager
