#pragma once
// The CSI-MeasConfig of one serving cell of a cell group, and the copy of
// one of its report configurations into the caller's record.

#include <stdint.h>

#include "nr.h"

namespace rrc::nr {

// What the walk to a serving cell's CSI-MeasConfig found.
struct CsiMeasConfigFound {
  asn1::Ref dedicated;     // the cell's ServingCellConfig; null when none
  asn1::Ref config;        // its set-up CSI-MeasConfig; null when none
  bool hasSCell = false;   // servingCell 1: the SCell entry at the position exists
  int64_t sCellIndex = 0;  // and its sCellIndex
};

// servingCell 0: the special cell's spCellConfigDedicated; 1: the
// sCellConfigDedicated of sCellToAddModList's entry at sCellPosition (from 0).
// Any other servingCell finds nothing.
CsiMeasConfigFound FindCsiMeasConfig(asn1::Ref group, int servingCell, int sCellPosition);

// The CSI-ReportConfig at reportPosition (from 0) of config's
// csi-ReportConfigToAddModList into a CsiReportConfigRecord; 1 when that
// entry exists, else 0 and nothing written.
int CopyCsiReportConfig(asn1::Ref config, void* record, int reportPosition);

}  // namespace rrc::nr
