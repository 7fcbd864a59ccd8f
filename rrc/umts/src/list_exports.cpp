// The cell-list exports: the intra-frequency (and GSM) neighbours of a
// measurement control or a SysInfoType11.
//
// The callers' arrays come without a size. Each export assumes the room
// documented here and never writes past it: codes and ids kListCells (32)
// entries each; removedIds kListCells entries for a measurement control and
// kRemovedIds (512) entries for a SysInfoType11, whose removed identities are
// appended at the caller's count (appending stops at the end of that room).

#include <string.h>

#include "cell_lists.h"
#include "platform/export.h"
#include "rrc/family/layout.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
namespace L = rrc::layout;

// Which measurement types a branch's command is read for.
struct ListBranch {
  // Compared with the branch the resolver reports for the message; a branch without a row here
  // makes the whole call return 0.
  int branch;
  bool setup;  // the row of setup, else of modify
  // Each flag only permits a list kind. The list must also be present in the command, and the rat
  // list needs a caller record as well.
  bool intra, inter, rat;
};

// Each branch has two rows, setup and modify, and the pairs are unique, so the order of rows does
// not matter. For example, branch 4 reads only the intra list on setup, but the intra and rat
// lists on modify.
constexpr ListBranch kListBranches[] = {
    {3, true, true, true, true},    {3, false, true, false, true}, {4, true, true, false, false},
    {4, false, true, false, true},  {6, true, true, false, true},  {6, false, true, false, true},
    {7, true, true, false, true},   {7, false, true, false, true}, {8, true, true, false, false},
    {8, false, true, false, false},
};

// Returns a pointer into the constant table, so it stays valid, or null when no row matches.
const ListBranch* BranchRow(const MeasurementLists& m) {
  for (const ListBranch& row : kListBranches)
    if (row.branch == m.branch && row.setup == m.setup) return &row;
  return nullptr;
}

// The removed identities replace the caller's; removeAll empties them.
void ReplaceRemoved(Ref removed, int* removedIds, int* removedCount) {
  // With neither a remove-all nor a list of identities, the caller's array and count both stay as
  // they were.
  if (RemovedAll(removed)) {
    if (removedCount != nullptr) *removedCount = 0;
  } else if (Ref ids = RemovedSome(removed)) {
    int n = 0;
    // Stops at kListCells: of 40 identities the first 32 are stored and the count becomes 32. The
    // count advances even when no array is given.
    for (size_t i = 0; i < ids.size() && n < kListCells; ++i, ++n)
      if (removedIds != nullptr) removedIds[n] = int(ids[i].integer());
    if (removedCount != nullptr) *removedCount = n;
  }
}

// The removed identities appended at the caller's count.
void AppendRemoved(Ref ids, int* removedIds, int* removedCount) {
  // The count is also the start position, so without it there is nowhere to append.
  if (removedCount == nullptr) return;
  int n = *removedCount;
  // A count outside 0 to kRemovedIds is left alone, since it would index outside the array. A
  // count of 510 with five new identities fills entries 510 and 511 and ends at 512.
  if (n < 0 || n > kRemovedIds) return;
  for (size_t i = 0; i < ids.size() && n < kRemovedIds; ++i, ++n)
    if (removedIds != nullptr) removedIds[n] = int(ids[i].integer());
  *removedCount = n;
}

// Returns 0 for every failure. Otherwise the result comes from the last list kind handled, because
// each block below overwrites it.
int MeasurementControlLists(const unsigned char* data, int length, int* removedIds,
                            int* removedCount, int* codes, int* ids, void* record, int* tddFlag) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    // A negative length has to be refused before the cast to size_t, which would turn it into a
    // huge size.
    if (data == nullptr || length < 0) return 0;
    asn1::DecodeResult d =
        scope.get()->tree().decode(C::DL_DCCH_Message::type.id, data, size_t(length));
    if (!d) return 0;
    Ref mc = Ref(d.value)[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::measurementControl];
    const MeasurementLists m = ResolveMeasurementControl(mc);
    const ListBranch* row = BranchRow(m);
    if (row == nullptr) return 0;
    // Branch 3 needs a different walker for its intra cells than the other branches; the inter
    // cells use walker 5 for every branch.
    const int intraWalker = m.branch == 3 ? 2 : 3;
    int result = 0;
    if (row->intra && m.intraInfo) {
      const WalkedList w = WalkCells(intraWalker, m.intraNew);
      StoreWalk(w, codes, ids, nullptr, tddFlag);
      result = w.hadEntries;
      ReplaceRemoved(m.intraRemoved, removedIds, removedCount);
    }
    if (row->inter && m.interInfo) {
      const WalkedList w = WalkCells(5, m.interNew);
      StoreWalk(w, codes, ids, nullptr, tddFlag);
      result = w.hadEntries;
      ReplaceRemoved(m.interRemoved, removedIds, removedCount);
    }
    // Without a record the GSM cells are skipped and the result of the earlier blocks stands.
    if (row->rat && m.ratInfo && record != nullptr) {
      rrc::family::Record<L::InterRatCellListRecord> r(record);
      result = StoreGsmCells(m.ratNew, r, false);
      if (RemovedAll(m.ratRemoved)) r.Set(L::InterRatCellListRecord::removeAll, 1);
      if (Ref removed = RemovedSome(m.ratRemoved)) StoreRemovedGsm(removed, r, true);
    }
    return result;
  } catch (...) {
    // No exception may cross the exported interface. Values stored before the throw remain in the
    // caller's arrays.
    return 0;
  }
}

// Here the length counts bits and is rounded up to whole bytes for the decoder: 57 bits become (57
// + 7) / 8 = 8 bytes.
int Sib11IntraList(int sibType, const unsigned char* data, int bitLength, int* removedIds,
                   int* removedCount, int* codes, int* ids, int* tddFlag) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (sibType != 11 || data == nullptr || bitLength < 0) return 0;
    asn1::DecodeResult d =
        scope.get()->tree().decode(I::SysInfoType11::type.id, data, (size_t(bitLength) + 7) / 8);
    if (!d) return 0;
    using E = I::IntraFreqMeasurementSysInfo_ECN0;
    using Q = I::MeasurementControlSysInfo::use_of_HCS_::hcs_not_used_::cellSelectQualityMeasure_;
    Ref ecn0 = Sib11EcN0(Ref(d.value));
    if (!ecn0) return 0;
    Ref list = ecn0[Q::cpich_Ec_N0_::intraFreqMeasurementSysInfo][E::intraFreqCellInfoSI_List];
    const WalkedList w = WalkCells(1, list[I::IntraFreqCellInfoSI_List_ECN0::newIntraFreqCellList]);
    StoreWalk(w, codes, ids, nullptr, tddFlag);
    // Identities are appended rather than replaced, so a caller can collect them over several
    // calls by passing the same count on.
    if (Ref removed = RemovedSome(list[I::IntraFreqCellInfoSI_List_ECN0::removedIntraFreqCellList]))
      AppendRemoved(removed, removedIds, removedCount);
    return w.hadEntries ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

TOVAN_EXPORT int Sigvane_GET_INTRAFREQ_LIST(int channelType, const unsigned char* data, int length,
                                            int* removedIds, int* removedCount, int* codes,
                                            int* ids, void* record) {
  // Only channel type 3 is handled. The null passed last means the caller gets no TDD flag.
  if (channelType != 3) return 0;
  return MeasurementControlLists(data, length, removedIds, removedCount, codes, ids, record,
                                 nullptr);
}

TOVAN_EXPORT int Sigvane_GET_NEIGHBOR_LIST(int channelType, const unsigned char* data, int length,
                                           int* removedIds, int* removedCount, int* codes, int* ids,
                                           void* record, int* tddFlag) {
  if (channelType == 3)
    return MeasurementControlLists(data, length, removedIds, removedCount, codes, ids, record,
                                   tddFlag);
  // The length is in bytes here but the callee wants bits. The limit keeps the product inside an
  // int: 2^27 * 8 = 2^30, while 2^28 * 8 would overflow. The record is not used on this path.
  if (channelType == 120 && length >= 0 && length <= (1 << 27))
    return Sib11IntraList(11, data, length * 8, removedIds, removedCount, codes, ids, tddFlag);
  return 0;
}

TOVAN_EXPORT int Sigvane_GET_INTRAFREQ_LIST_SibType(int sibType, const unsigned char* data,
                                                    int bitLength, int* removedIds,
                                                    int* removedCount, int* codes, int* ids,
                                                    int* tddFlag) {
  // The length is already in bits and is passed on unchanged; a type other than 11 yields 0.
  return Sib11IntraList(sibType, data, bitLength, removedIds, removedCount, codes, ids, tddFlag);
}
