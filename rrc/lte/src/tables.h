#pragma once
// Tables generated from rrc/lte/data at build time.

#include <stddef.h>

namespace rrc::lte {

// Descriptions of feature-group indicators 1 to 30 (entries 0 to 29) and 33
// to 40 (entries 30 to 37); each line indented by six spaces, lines joined by
// line feeds.
inline constexpr size_t kFeatureGroupDescriptionCount = 38;
extern const char* const kFeatureGroupDescriptions[kFeatureGroupDescriptionCount];

// One included flag of the CDMA Parameters record and what it guards: up to
// five values of `bits` bits each, or (hysteresis) the packet-zone
// hysteresis chain.
struct CdmaParameterRow {
  const char* flag;
  const char* values[5];
  int valueCount;
  int bits;
  bool hysteresis;
};
inline constexpr size_t kCdmaParameterRowCount = 59;
extern const CdmaParameterRow kCdmaParameterRows[kCdmaParameterRowCount];

}  // namespace rrc::lte
