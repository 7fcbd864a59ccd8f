#pragma once
// The walk from a CellGroupConfig to one uplink bandwidth part's
// BWP-UplinkDedicated, which the SRS, PUCCH and configured-grant exports
// share; each export writes the identities it found in its own records.

#include <stdint.h>

#include "nr.h"

namespace rrc::nr {

// The bandwidth part an export's bwpType names.
enum UplinkBwpType {
  kInitialUplink = 0,         // special cell: uplinkConfig / initialUplinkBWP
  kInitialSupplementary = 1,  // special cell: supplementaryUplink / initialUplinkBWP
  kUplinkListEntry = 2,       // special cell: uplinkBWP-ToAddModList entry at the position
  kSCellUplink = 4,           // SCell at the position: uplinkConfig / initialUplinkBWP
  kSCellSupplementary = 5,    // SCell at the position: supplementaryUplink / initialUplinkBWP
};

struct UplinkBwp {
  asn1::Ref dedicated;    // the BWP-UplinkDedicated; null when there is none
  bool hasBwpId = false;  // type 2: the entry at the position exists
  int64_t bwpId = 0;
  bool hasSCell = false;  // types 4 and 5: the SCell entry at the position exists
  int64_t sCellIndex = 0;
};

// position: of the uplink BWP entry (type 2, at most the first four) or of
// the SCell (types 4 and 5), from 0. A supplementary uplink of the special
// cell counts beside uplinkConfig only when supplementaryAlongside is set.
UplinkBwp FindUplinkBwp(asn1::Ref group, int bwpType, int position, bool supplementaryAlongside);

// The set-up value of a SetupRelease; null when released or absent.
inline asn1::Ref SetUpValue(asn1::Ref x) {
  return x && x.choice() != 1 ? x.chosen() : asn1::Ref();
}

}  // namespace rrc::nr
