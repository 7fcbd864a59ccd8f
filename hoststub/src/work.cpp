#include <cmath>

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

BOOL CWorkParameter::CalcAverage(double sum, double count, double& result, int) {
  if (!(count > 0)) return FALSE;
  result = sum / count;
  return TRUE;
}

BOOL CWorkParameter::CalcStdev(double sum, double sumOfSquares, double count, double& result, int) {
  if (!(count > 0)) return FALSE;
  const double mean = sum / count;
  const double variance = sumOfSquares / count - mean * mean;
  // Rounding can take a zero variance just below 0.
  result = variance > 0 ? std::sqrt(variance) : 0.0;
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
