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
// - An integer column counts every value as the row keeps it, but never
//   saves one it cannot hold as another: a NaN is no extreme; an extreme
//   past the column's width (an infinity, a 64-bit time stamp in a 32-bit
//   column) is saved as no value; a value without a whole number (NaN, an
//   infinity) makes the sums, average and deviation no value. Reals are cut
//   toward zero, as the column's width has always cut them.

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

// An integer column's reading of a value: its whole part (reals are cut
// toward zero), exact whatever the column's width; or, for an infinity or a
// real past 2^126, only which side it lies on; or, for NaN, no order at all.
struct Whole {
  enum Kind : uint8_t { exact, tooHigh, tooLow, unordered };
  Kind kind = exact;
  __int128 value = 0;  // when exact
};

template <typename From>
Whole WholeOf(const From& value) {
  if constexpr (std::is_floating_point_v<From>) {
    if (std::isnan(value)) return {Whole::unordered, 0};
    const long double t = std::trunc(static_cast<long double>(value));
    constexpr long double kLimit = 0x1p126L;
    if (t >= kLimit) return {Whole::tooHigh, 0};
    if (t <= -kLimit) return {Whole::tooLow, 0};
    return {Whole::exact, static_cast<__int128>(t)};
  } else {
    return {Whole::exact, static_cast<__int128>(value)};
  }
}

// Where a whole value lies for a column of type T.
enum class Place : uint8_t { inside, above, below, unordered };

template <typename T>
Place PlaceOf(const Whole& w) {
  switch (w.kind) {
    case Whole::unordered:
      return Place::unordered;
    case Whole::tooHigh:
      return Place::above;
    case Whole::tooLow:
      return Place::below;
    case Whole::exact:
      break;
  }
  if (w.value > static_cast<__int128>(std::numeric_limits<T>::max())) return Place::above;
  if (w.value < static_cast<__int128>(std::numeric_limits<T>::min())) return Place::below;
  return Place::inside;
}

// The extremes of an integer column. One value below the width leaves no
// minimum that the column can hold, one above no maximum; values that are
// all above (or all below) leave none either. Those are saved as the marks.
template <typename T>
class Extremes {
 public:
  void Take(T v) {
    if (!held_ || v < low_) low_ = v;
    if (!held_ || v > high_) high_ = v;
    held_ = true;
  }
  void Take(Place p) {
    if (p == Place::below) below_ = true;
    if (p == Place::above) above_ = true;
  }
  T Minimum(T mark) const { return held_ && !below_ ? low_ : mark; }
  T Maximum(T mark) const { return held_ && !above_ ? high_ : mark; }

 private:
  bool held_ = false;
  bool below_ = false;
  bool above_ = false;
  T low_ = 0;
  T high_ = 0;
};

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

// The sums of an integer column, over the whole values as the rows keep
// them. The saved 64-bit fields hold the no-value mark for good once a sum
// does not fit them; the exact sum and the spread that the average and the
// deviation come from hold any whole value. A value without one (NaN, an
// infinity) leaves no sum of any kind.
class WholeSums {
 public:
  void Add(const Whole& w, int64_t& sum, int64_t& sum2) {
    const bool first = !started_;
    started_ = true;
    if (w.kind != Whole::exact) {
      Lose(sum, sumLost_);
      Lose(sum2, sum2Lost_);
      notWhole_ = true;
      return;
    }
    const bool fits = w.value >= std::numeric_limits<int64_t>::min() &&
                      w.value <= std::numeric_limits<int64_t>::max();
    const int64_t v = fits ? static_cast<int64_t>(w.value) : 0;
    int64_t square = 0;
    if (!fits)
      Lose(sum, sumLost_);
    else if (first)
      sum = v;
    else
      AddHeld(sum, sumLost_, v);
    if (!fits || !HeldSquare(v, square))
      Lose(sum2, sum2Lost_);
    else if (first)
      sum2 = square;
    else
      AddHeld(sum2, sum2Lost_, square);
    if (__builtin_add_overflow(exact_, w.value, &exact_)) exactLost_ = true;
    spread_.Add(static_cast<long double>(w.value));
  }
  bool AverageSum(double& s) const {
    s = static_cast<double>(exact_);
    return !notWhole_ && !exactLost_;
  }
  bool CentredSquares(int64_t count, double& squares, int& scale) const {
    if (notWhole_) return false;
    return ScaledSquares(spread_.CentredSquares(), count, squares, scale);
  }

 private:
  static void Lose(int64_t& field, bool& lost) {
    field = kNoSum;
    lost = true;
  }
  bool started_ = false;
  bool sumLost_ = false;
  bool sum2Lost_ = false;
  bool notWhole_ = false;
  bool exactLost_ = false;
  __int128 exact_ = 0;
  Spread spread_;
};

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
  void Add(int32_t v) { AddWhole(detail::Whole{detail::Whole::exact, v}); }
  void AddWhole(const detail::Whole& w) {
    ++count;
    const detail::Place p = detail::PlaceOf<int32_t>(w);
    if (p == detail::Place::inside)
      extremes_.Take(static_cast<int32_t>(w.value));
    else
      extremes_.Take(p);
    minimum = extremes_.Minimum(2147483647);
    maximum = extremes_.Maximum(-9999);
  }
  int32_t minimum = 2147483647;
  int32_t maximum = -9999;

 protected:
  explicit statistics_minmax_long(StatisticsClass c) : statistics_basic(c) {}

 private:
  detail::Extremes<int32_t> extremes_;
};

class MAINTREE_API statistics_minmax_longlong : public statistics_basic {
 public:
  statistics_minmax_longlong() : statistics_minmax_longlong(StatisticsClass::minmax_longlong) {}
  void Add(int64_t v) { AddWhole(detail::Whole{detail::Whole::exact, v}); }
  void AddWhole(const detail::Whole& w) {
    ++count;
    const detail::Place p = detail::PlaceOf<int64_t>(w);
    if (p == detail::Place::inside)
      extremes_.Take(static_cast<int64_t>(w.value));
    else
      extremes_.Take(p);
    minimum = extremes_.Minimum(std::numeric_limits<int64_t>::max());
    maximum = extremes_.Maximum(std::numeric_limits<int64_t>::min());
  }
  int64_t minimum = std::numeric_limits<int64_t>::max();
  int64_t maximum = std::numeric_limits<int64_t>::min();

 protected:
  explicit statistics_minmax_longlong(StatisticsClass c) : statistics_basic(c) {}

 private:
  detail::Extremes<int64_t> extremes_;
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
// overflow 64 bits there. A value past 32 bits is summed as the row keeps it.
class MAINTREE_API statistics_sumsum2_long : public statistics_minmax_long {
 public:
  statistics_sumsum2_long() : statistics_minmax_long(StatisticsClass::sumsum2_long) {}
  void Add(int32_t v) { AddWhole(detail::Whole{detail::Whole::exact, v}); }
  void AddWhole(const detail::Whole& w) {
    sums_.Add(w, sum, sum2);
    statistics_minmax_long::AddWhole(w);
  }
  // What CalcAverage is handed: the exact sum, whether or not `sum` holds it.
  bool AverageSum(double& s) const { return sums_.AverageSum(s); }
  // What CalcStdev is handed, see detail::ScaledSquares.
  bool CentredSquares(double& squares, int& scale) const {
    return sums_.CentredSquares(count, squares, scale);
  }
  // The saved sums: -9999 when the field cannot hold them.
  int64_t sum = -9999;
  int64_t sum2 = -9999;

 private:
  detail::WholeSums sums_;
};

class MAINTREE_API statistics_sumsum2_longlong : public statistics_minmax_longlong {
 public:
  statistics_sumsum2_longlong() : statistics_minmax_longlong(StatisticsClass::sumsum2_longlong) {}
  void Add(int64_t v) { AddWhole(detail::Whole{detail::Whole::exact, v}); }
  void AddWhole(const detail::Whole& w) {
    sums_.Add(w, sum, sum2);
    statistics_minmax_longlong::AddWhole(w);
  }
  bool AverageSum(double& s) const { return sums_.AverageSum(s); }
  bool CentredSquares(double& squares, int& scale) const {
    return sums_.CentredSquares(count, squares, scale);
  }
  int64_t sum = -9999;
  int64_t sum2 = -9999;

 private:
  detail::WholeSums sums_;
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
      static_cast<statistics_minmax_long&>(s).AddWhole(detail::WholeOf(value));
      break;
    case StatisticsClass::minmax_longlong:
      static_cast<statistics_minmax_longlong&>(s).AddWhole(detail::WholeOf(value));
      break;
    case StatisticsClass::minmax_double:
      static_cast<statistics_minmax_double&>(s).Add(static_cast<double>(value));
      break;
    case StatisticsClass::sumsum2_long:
      static_cast<statistics_sumsum2_long&>(s).AddWhole(detail::WholeOf(value));
      break;
    case StatisticsClass::sumsum2_longlong:
      static_cast<statistics_sumsum2_longlong&>(s).AddWhole(detail::WholeOf(value));
      break;
    case StatisticsClass::sumsum2_double:
      static_cast<statistics_sumsum2_double&>(s).Add(static_cast<double>(value));
      break;
  }
}

}  // namespace maintree_manager
