#include <cmath>
#include <limits>

#include "hoststub/host.h"

// ---- CWorkParameter ----

CWorkParameter::CWorkParameter() = default;
CWorkParameter::~CWorkParameter() = default;

void CWorkParameter::SetAnalyzer(CDaAnalyzer** analyzer) {
  m_ppAnalyzer = analyzer;
}
void CWorkParameter::SetModel(CDaModel** model) {
  m_ppModel = model;
}

void CWorkParameter::SetRound(short digits) {
  m_RoundFactor = static_cast<short>(std::pow(10.0, digits) + 0.5);
  m_RoundOffset = m_RoundFactor != 0 ? 0.5 / m_RoundFactor : 0.0;
}
void CWorkParameter::SetRound(short factor, double offset) {
  m_RoundFactor = factor;
  m_RoundOffset = offset;
}
short CWorkParameter::GetRoundFactor() const {
  return m_RoundFactor;
}
double CWorkParameter::GetRoundOffset() const {
  return m_RoundOffset;
}

// Both write their result only when it is a finite number and otherwise
// leave the caller's preset (-9999, the no-value mark): a NaN or an infinity
// among the inputs gives no value, never 0.
BOOL CWorkParameter::CalcAverage(double sum, double count, double& result, int) {
  if (!(count > 0) || !std::isfinite(sum) || !std::isfinite(count)) return FALSE;
  const double average = sum / count;
  if (!std::isfinite(average)) return FALSE;
  result = average;
  return TRUE;
}

// The population deviation. The squares about the mean are taken as
// sumOfSquares - sum² / count in long double. A value a little below 0 is
// rounding of values that are all equal; further below, the sums cannot be
// those of one set of values (a sum of squares that wrapped), and there is
// no deviation to give. A caller whose values sit on a large offset hands
// over sums about their mean: the doubles of raw sums no longer hold the
// spread.
BOOL CWorkParameter::CalcStdev(double sum, double sumOfSquares, double count, double& result, int) {
  if (!(count > 0) || !std::isfinite(sum) || !std::isfinite(sumOfSquares) ||
      !std::isfinite(count) || sumOfSquares < 0)
    return FALSE;
  const long double n = count;
  const long double s = sum;
  const long double q = sumOfSquares;
  long double m2 = q - s * s / n;
  if (m2 < 0) {
    constexpr long double kRounding = 16 * std::numeric_limits<double>::epsilon();
    if (-m2 > kRounding * q) return FALSE;
    m2 = 0;
  }
  const double deviation = static_cast<double>(std::sqrt(m2 / n));
  if (!std::isfinite(deviation)) return FALSE;
  result = deviation;
  return TRUE;
}

// ---- sPreHead ----

namespace {
constexpr size_t kTagAt = 4;
constexpr size_t kStampAt = 6;
}  // namespace

uint16_t sPreHead::RecordTag() const {
  return static_cast<uint16_t>(bytes[kTagAt] | bytes[kTagAt + 1] << 8);
}

uint64_t sPreHead::TimeStamp() const {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[kStampAt + i]) << (8 * i);
  return v;
}

void sPreHead::SetRecordTag(uint16_t tag) {
  bytes[kTagAt] = static_cast<unsigned char>(tag);
  bytes[kTagAt + 1] = static_cast<unsigned char>(tag >> 8);
}

void sPreHead::SetTimeStamp(uint64_t stamp) {
  for (size_t i = 0; i < 8; ++i) bytes[kStampAt + i] = static_cast<unsigned char>(stamp >> (8 * i));
}
