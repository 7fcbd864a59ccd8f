#pragma once

// Running statistics of one result column. The presets are the host's
// missing-value marks; they are what an empty column saves. The first valid
// value replaces all of them, so a column never mixes a mark into its sums.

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

// Sums that wrap instead of overflowing, as the host's 64-bit sums did.
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSquare(int64_t a) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(a));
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

class MAINTREE_API statistics_minmax_double : public statistics_basic {
 public:
  statistics_minmax_double() : statistics_minmax_double(StatisticsClass::minmax_double) {}
  void Add(double v) {
    if (count == 0 || v < minimum) minimum = v;
    if (count == 0 || v > maximum) maximum = v;
    ++count;
  }
  double minimum = 3.4028234663852886e38;
  double maximum = -9999.0;

 protected:
  explicit statistics_minmax_double(StatisticsClass c) : statistics_basic(c) {}
};

// The 32-bit class keeps its sums in 64 bits: a million values of 50,000
// already overflow 32 bits in the sum of squares.
class MAINTREE_API statistics_sumsum2_long : public statistics_minmax_long {
 public:
  statistics_sumsum2_long() : statistics_minmax_long(StatisticsClass::sumsum2_long) {}
  void Add(int32_t v) {
    const int64_t w = v;
    if (count == 0) {
      sum = w;
      sum2 = w * w;
    } else {
      sum = detail::WrapAdd(sum, w);
      sum2 = detail::WrapAdd(sum2, w * w);
    }
    statistics_minmax_long::Add(v);
  }
  int64_t sum = -9999;
  int64_t sum2 = -9999;
};

class MAINTREE_API statistics_sumsum2_longlong : public statistics_minmax_longlong {
 public:
  statistics_sumsum2_longlong() : statistics_minmax_longlong(StatisticsClass::sumsum2_longlong) {}
  void Add(int64_t v) {
    if (count == 0) {
      sum = v;
      sum2 = detail::WrapSquare(v);
    } else {
      sum = detail::WrapAdd(sum, v);
      sum2 = detail::WrapAdd(sum2, detail::WrapSquare(v));
    }
    statistics_minmax_longlong::Add(v);
  }
  int64_t sum = -9999;
  int64_t sum2 = -9999;
};

class MAINTREE_API statistics_sumsum2_double : public statistics_minmax_double {
 public:
  statistics_sumsum2_double() : statistics_minmax_double(StatisticsClass::sumsum2_double) {}
  void Add(double v) {
    if (count == 0) {
      sum = v;
      sum2 = v * v;
    } else {
      sum += v;
      sum2 += v * v;
    }
    statistics_minmax_double::Add(v);
  }
  double sum = -9999.0;
  double sum2 = -9999.0;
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
