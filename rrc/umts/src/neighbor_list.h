#pragma once
// The SysInfoType11 reader of the neighbour-list records.

#include <stdint.h>

#include "asn1/read.h"

namespace rrc::umts {

// Decodes a SysInfoType11 from its bits and fills the NeighborListRecord
// `cells` from its hcs-not-used cpich-Ec-N0 lists; the result of the last
// walk that ran (1 when its list had entries), 0 when sibType is not 11 or
// the SIB does not decode. `writeTddSeen` false leaves the record's last int
// alone (a caller that embeds the record keeps another value there).
int ReadSib11NeighborLists(int sibType, const uint8_t* bits, uint32_t bitCount, void* cells,
                           bool writeTddSeen);

// The same from a decoded SysInfoType11.
int FillNeighborLists(asn1::Ref sib11, void* cells, bool writeTddSeen);

}  // namespace rrc::umts
