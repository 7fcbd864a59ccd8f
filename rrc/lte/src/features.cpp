// The feature-group indicators of a UE-EUTRA-Capability, one support line
// and the description of each feature group.

#include "lte.h"
#include "tables.h"

namespace rrc::lte {
namespace {

using rrc::family::SignalingText;

// Indicator n (1-based) of the bit string: bit 7 - ((n-1) mod 8) of octet
// (n-1) div 8; a bit past the octets reads as 0.
bool Indicator(const uint8_t* bits, size_t octets, int n) {
  const size_t at = size_t(n - 1) / 8;
  return bits != nullptr && at < octets && ((bits[at] >> (7 - (n - 1) % 8)) & 1);
}

void SupportLines(int indicator, bool set, const char* description, SignalingText& text) {
  if (set)
    text.AppendFormatted("    pc_FeatrGrp_%d : support%c", indicator, '\n');
  else
    text.AppendFormatted("    pc_FeatrGrp_%d : not support%c", indicator, '\n');
  text.AppendFormatted("%s%c", description, '\n');
}

}  // namespace

void PrintFeatureGroupIndicators(const uint8_t* bits, size_t octets, SignalingText& text) {
  text.AppendFormatted("  [Feature Group Indicators] : %c", '\n');
  for (int n = 1; n <= 30; ++n)
    SupportLines(n, Indicator(bits, octets, n), kFeatureGroupDescriptions[n - 1], text);
}

void PrintFeatureGroupIndicatorsRel9Add(const uint8_t* bits, size_t octets, SignalingText& text) {
  text.AppendFormatted("  [Feature Group Indicators Rel9 Add] : %c", '\n');
  for (int n = 33; n <= 40; ++n)
    SupportLines(n, Indicator(bits, octets, n - 32), kFeatureGroupDescriptions[n - 3], text);
}

}  // namespace rrc::lte
