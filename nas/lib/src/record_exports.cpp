/*
 * Decodes an uplink message into a scratch record and flattens its measurement results into a
 * caller's byte array: six serving-cell values, a neighbour count, then three bytes per neighbour.
 */
#include "nas/lib/record_exports.h"

#include <stdint.h>

#include "nas/catalogue/catalogue.h"
#include "nas/value_arena.h"

namespace nas {

namespace {

constexpr int32_t kMeasurementReportKind = 17;

}  // namespace

void CopyMeasurementReport(const uint8_t* data, int32_t length, uint8_t* report) {
  // The upper bound keeps length * 8 within int32_t: 268435455 octets give 2147483640 bits. Every
  // early return leaves report untouched, and the caller gets no status.
  if (data == nullptr || report == nullptr || length <= 0 || length > INT32_MAX / 8) return;
  try {
    ValueArenaScope arena;
    ScratchRecord<rec::Message_set_RRUplink> r;
    if (DecodeMessageSet_RRUplink(data, r.get(), length * 8) < 0) return;
    if (r.get()->kind != kMeasurementReportKind) return;
    using M = MeasurementResults;
    const M& m = r.get()->message.MEASUREMENT_REPORT_UP.MeasurementResults;
    const M::Field serving[] = {M::kBaUsed,
                                M::kDtxUsed,
                                M::kRxlevFullServingCell,
                                M::kRxlevSubServingCell,
                                M::kRxqualFullServingCell,
                                M::kRxqualSubServingCell};
    int i = 0;
    for (M::Field f : serving) report[i++] = static_cast<uint8_t>(m.value[f]);
    uint32_t n = m.value[M::kNoNcellM];
    // A count above 6 becomes 0, not 6, so the last index written is at most 9 + 3 * 5 = 24 and
    // report needs 25 bytes. Bytes past the last counted neighbour keep their old contents.
    if (n > 6) n = 0;
    report[6] = static_cast<uint8_t>(n);
    // The count is the report's own; entries the list does not hold read
    // as the zeroed record's 0.
    for (uint32_t k = 0; k < n; ++k) {
      const MeasurementSingleResult& e = m.measurements.entries.item[k];
      report[7 + 3 * k] = static_cast<uint8_t>(e.bsicNcell);
      report[8 + 3 * k] = static_cast<uint8_t>(e.bcchFreqNcell);
      report[9 + 3 * k] = static_cast<uint8_t>(e.rxlevNcell);
    }
  } catch (...) {
  }
}

}  // namespace nas
