#pragma once
// The neighbour cell lists of measurement controls and SysInfoType11: the
// walks over their new-cell lists, their removed identities and their GSM
// cells, shared by the list exports and the neighbour-list exports.

#include <stdint.h>

#include "rrc/layout/cell_lists.h"
#include "umts.h"

namespace rrc::umts {

// The longest cell list of a message (maxCellMeas): the room a caller gives
// each codes/ids/frequencies array of the list exports.
inline constexpr int kListCells = 32;
// The room of a removed-identity array that is appended to across calls
// (and of every removed range of the records); appending stops there.
inline constexpr int kRemovedIds = 512;

// ---- the new-cell walks

// What a walk took from one list: per cell its code, identity and (for the
// inter-frequency walks) frequency, in list order.
struct WalkedCell {
  int code = 0;
  int id = 0;
  bool hasFrequency = false;
  int frequency = 0;
};
struct WalkedList {
  bool hadEntries = false;  // the walker's result: the list had an entry
  bool tddSeen = false;     // a TDD cell set the caller's flag
  int count = 0;
  WalkedCell cells[kListCells];
};

// Walker 1 to 6 over a list of new cells; a number outside 1..6 or a list
// of another entry type takes nothing.
WalkedList WalkCells(int walker, asn1::Ref list);

// Raw caller arrays: codes[k], ids[k], and frequencies[k] when given.
void StoreWalk(const WalkedList& w, int* codes, int* ids, int* frequencies, int* tddFlag);

// ---- removed identities

// The identities of a removeSome... alternative of a RemovedIntraFreqCellList,
// RemovedInterFreqCellList or RemovedInterRATCellList; null otherwise.
asn1::Ref RemovedSome(asn1::Ref removed);
bool RemovedAll(asn1::Ref removed);

// ---- GSM cells

// newInterRATCellList entries with the gsm technology into the record;
// `positionWhenNoId` stores a cell without interRATCellID under its
// position among the stored cells (else it is skipped). True when one was
// stored; newCellCount becomes the number stored.
bool StoreGsmCells(asn1::Ref list, rrc::family::Record<rrc::layout::InterRatCellListRecord>& r,
                   bool positionWhenNoId);
// The ids of a removeSomeInterRATCells appended at removedCount (reset first
// when asked), stopping at the range's end.
void StoreRemovedGsm(asn1::Ref ids, rrc::family::Record<rrc::layout::InterRatCellListRecord>& r,
                     bool reset);

// ---- SysInfoType11 readers

// The cpich-Ec-N0 cell lists of a SysInfoType11 whose use-of-HCS is
// hcs-not-used; null for any other shape.
asn1::Ref Sib11EcN0(asn1::Ref sib11);

// How the GSM cells of a SysInfoType11 meet what the record holds: the
// neighbour lists start removeAll afresh and append removed identities; a
// record filled from one whole set of system information keeps removeAll
// as the caller left it and, under hcs-used, counts removed identities
// from 0.
struct GsmCellsRule {
  bool clearRemoveAll = true;
  bool restartRemovedUnderHcs = false;
};

// The GSM cells of a decoded SysInfoType11 into the record (nothing when it
// is null): 1 when a GSM cell was stored.
int FillInterRatCells(asn1::Ref sib11, void* record, GsmCellsRule rule = {});

// The SysInfoType11 inter-RAT reader: 1 when a GSM cell was stored.
int ReadSib11InterRatCells(int sibType, const uint8_t* bits, uint32_t bitCount, void* record);

// ---- measurement controls

// One measurement control command resolved to the parts the list walks
// read, whatever its critical-extension branch.
struct MeasurementLists {
  int branch = 0;  // 3, 4, 6, 7, 8; 0 for none the walks read
  bool setup = false;
  bool modify = false;  // with its measurementType present
  // Intra-frequency: the cell info list, its new and removed lists.
  asn1::Ref intraInfo, intraNew, intraRemoved;
  // Inter-frequency: the cell info list, its new and removed lists, and the
  // measurement's interFreqMeasQuantity.
  asn1::Ref interMeasurement, interInfo, interNew, interRemoved, interQuantity;
  // Inter-RAT: the measurement, its cell info list, new and removed lists.
  asn1::Ref ratMeasurement, ratInfo, ratNew, ratRemoved;
};
MeasurementLists ResolveMeasurementControl(asn1::Ref measurementControl);

}  // namespace rrc::umts
