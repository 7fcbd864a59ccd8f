#pragma once

// Value exports that read fields of one decoded record rather than its text.

#include <stdint.h>

namespace nas {

// The measurement report of a MEASUREMENT_REPORT_UP in the RR uplink set,
// 25 bytes at most: the serving cell's six values, the neighbour count n
// (0 when the report says more than 6), then BSIC, BCCH frequency index and
// received level of each of the first n neighbours. Writes nothing for any
// other message or a message that does not decode. Never throws.
void CopyMeasurementReport(const uint8_t* data, int32_t length, uint8_t* report);

}  // namespace nas
