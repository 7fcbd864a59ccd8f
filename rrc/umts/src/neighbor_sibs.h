#pragma once
// Complete and segmented SysInfoType11s of BCCH-BCH messages for the
// neighbour-list exports: the SIBs a message carries whole, and the
// collection of a segmented one in the second area of the caller's slot.

#include <stdint.h>

#include <functional>

#include "umts.h"

namespace rrc::umts {

// Takes the values of one complete SysInfoType11 from its bits; returns the
// SIB status it earns (3 when a cell list was found, else 4).
using Sib11Reader = std::function<int(const uint8_t* bits, uint32_t bitCount)>;

// The message export's part: every complete SysInfoType11 of the payload is
// read, then a first segment (of any SIB-Type) starts a collection in `a`
// (status 1).
void HarvestNeighbourSibs(asn1::Ref payload, SibReassemblyArea& a, int* sibStatus,
                          const Sib11Reader& read);

// The _SIB export's part: the payload's segment continues, completes or
// breaks the collection in `a`; a completed collection is read whatever its
// SIB-Type. Returns the export's result (0 when the collection broke).
int CollectNeighbourSegments(asn1::Ref payload, SibReassemblyArea& a, int* sibStatus,
                             const Sib11Reader& read);

}  // namespace rrc::umts
