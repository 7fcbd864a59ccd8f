#pragma once
// The SysInfoType11 reader of the neighbour-list records.

#include <stdint.h>

#include "asn1/read.h"
#include "cell_lists.h"

namespace rrc::umts {

// Where a record that embeds a NeighborListRecord takes the walks' new
// intra-frequency cells and TDD flag, which it keeps outside the embedded
// record, and how it counts the removed identities.
struct NeighborTarget {
  virtual ~NeighborTarget() = default;
  // Walker 1's new intra-frequency cells.
  virtual void IntraCells(const WalkedList& w) = 0;
  // A walk met a TDD cell.
  virtual void TddSeen() = 0;
  // Removed identities start again at 0; otherwise they are appended at the
  // count the record holds.
  bool restartRemoved = false;
};

// Decodes a SysInfoType11 from its bits and fills the NeighborListRecord
// `cells` from its hcs-not-used cpich-Ec-N0 lists; the result of the last
// walk that ran (1 when its list had entries), 0 when sibType is not 11 or
// the SIB does not decode.
int ReadSib11NeighborLists(int sibType, const uint8_t* bits, uint32_t bitCount, void* cells);

// The same from a decoded SysInfoType11. Without a target the new cells and
// the TDD flag go to the record's own fields; with one they go to the
// target, and the record's last int (tddSeen) is left alone.
int FillNeighborLists(asn1::Ref sib11, void* cells, NeighborTarget* target = nullptr);

}  // namespace rrc::umts
