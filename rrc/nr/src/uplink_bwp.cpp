// The uplink bandwidth part walk shared by the SRS, PUCCH and configured
// grant exports.

#include "uplink_bwp.h"

#include "extract.h"

namespace rrc::nr {
namespace {

using asn1::Ref;
using S = N::ServingCellConfig;
using U = N::UplinkConfig;

// Uplink bandwidth parts of a serving cell that the list walk looks at.
constexpr size_t kUplinkBwps = 4;

}  // namespace

UplinkBwp FindUplinkBwp(Ref group, int bwpType, int position, bool supplementaryAlongside) {
  UplinkBwp out;
  if (!group || position < 0) return out;
  // The SCell types finish inside this branch, so they do not depend on the special cell having a
  // dedicated configuration. The kUplinkBwps limit is not applied to position here.
  if (bwpType == kSCellUplink || bwpType == kSCellSupplementary) {
    Ref cell = group[N::CellGroupConfig::sCellToAddModList][size_t(position)];
    if (!cell) return out;
    // Set before the uplink is looked up, so an SCell without the wanted uplink still reports its
    // index while dedicated stays null.
    out.hasSCell = true;
    out.sCellIndex = cell[N::SCellConfig::sCellIndex].integer();
    out.dedicated =
        Follow(cell, {N::SCellConfig::sCellConfigDedicated,
                      bwpType == kSCellUplink ? S::uplinkConfig : S::supplementaryUplink,
                      U::initialUplinkBWP});
    return out;
  }
  Ref cell =
      Follow(group, {N::CellGroupConfig::spCellConfig, N::SpCellConfig::spCellConfigDedicated});
  if (!cell) return out;
  Ref uplink = cell[S::uplinkConfig];
  switch (bwpType) {
    case kInitialUplink:
      out.dedicated = uplink[U::initialUplinkBWP];
      break;
    case kInitialSupplementary:
      if (!uplink || supplementaryAlongside)
        out.dedicated = Follow(cell, {S::supplementaryUplink, U::initialUplinkBWP});
      break;
    case kUplinkListEntry:
      // A negative position has already returned, so the cast cannot wrap. Position 3 is the last
      // one looked up; 4 leaves the result empty.
      if (size_t(position) < kUplinkBwps)
        if (Ref entry = uplink[U::uplinkBWP_ToAddModList][size_t(position)]) {
          // Depends on the entry alone, so an entry without bwp-Dedicated still gives its id.
          out.hasBwpId = true;
          out.bwpId = entry[N::BWP_Uplink::bwp_Id].integer();
          out.dedicated = entry[N::BWP_Uplink::bwp_Dedicated];
        }
      break;
    default:
      break;
  }
  return out;
}

}  // namespace rrc::nr
