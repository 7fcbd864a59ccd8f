// The neighbour-list exports: the intra-frequency, inter-frequency and GSM
// neighbours that a SysInfoType11 announces (whole or segmented) or that a
// measurement control orders, in the caller's two records.

#include "neighbor_list.h"

#include "cell_lists.h"
#include "platform/export.h"
#include "rrc/family/layout.h"
#include "sib_collect.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
namespace L = rrc::layout;
using NL = L::NeighborListRecord;
using Cells = rrc::family::Record<NL>;

// Where one walk's cells go in the record.
template <class CodesF, class IdsF>
void Store(Cells& r, const WalkedList& w, CodesF codes, IdsF ids, bool frequencies, bool writeTdd) {
  // Cells beyond kListCells are dropped. A cell's code and identity share index k, and entries
  // past the walk's count keep what the caller's record held.
  for (int k = 0; k < w.count && k < kListCells; ++k) {
    r.Entry(codes, size_t(k)).Set(L::CellListInt::value, int32_t(w.cells[k].code));
    r.Entry(ids, size_t(k)).Set(L::CellListInt::value, int32_t(w.cells[k].id));
    // A cell without a frequency leaves its entry unwritten, so the index still lines up with
    // codes and ids.
    if (frequencies && w.cells[k].hasFrequency)
      r.Entry(NL::interFrequencies, size_t(k))
          .Set(L::CellListInt::value, int32_t(w.cells[k].frequency));
  }
  // The flag is only ever raised here, so a walk without TDD cells doesn't undo an earlier one.
  if (w.tddSeen && writeTdd) r.Set(NL::tddSeen, 1);
}

// Removed identities at the record's count (reset to 0 first when asked);
// a count outside its range takes nothing.
template <class ListF, class CountF>
void StoreRemoved(Cells& r, Ref ids, ListF list, CountF countField, bool reset) {
  // Appending relies on the caller's record holding a meaningful count. With 2 held, three new
  // identities go to entries 2, 3 and 4 and the count becomes 5, provided kRemovedIds allows it.
  int32_t count = reset ? 0 : r.Held(countField);
  // The held count comes from the caller's memory and is used as an index, so it is checked before
  // the first write.
  if (count < 0 || count > kRemovedIds) return;
  for (size_t i = 0; i < ids.size() && count < kRemovedIds; ++i, ++count)
    r.Entry(list, size_t(count)).Set(L::CellListInt::value, int32_t(ids[i].integer()));
  // Stored even when ids is empty, so with reset an empty list brings the count to 0.
  r.Set(countField, count);
}

// ---- measurement controls

// How each branch's command is read.
struct NeighborBranch {
  // Compared, together with setup, with what ResolveMeasurementControl reports; the pair
  // identifies one row.
  int branch;
  bool setup;  // the row of setup, else of modify
  // Walker numbers handed to WalkCells for the new intra-frequency and inter-frequency lists.
  int intraWalker, interWalker;
  bool interNeedsQuantity;  // inter only with interFreqMeasQuantity
  bool intraAppends;        // removed intra ids appended without reset
  // Whether the GSM part of the command is read at all.
  bool rat;
};

// One setup and one modify row per branch. Branch 3 alone uses walkers 2 and 5, and its modify row
// alone needs the quantity; branches 6 to 8 append removed intra identities; modify on branch 8
// skips GSM cells. A branch without a row, such as 5, makes the export return 0.
constexpr NeighborBranch kNeighborBranches[] = {
    {3, true, 2, 5, false, false, true}, {3, false, 2, 5, true, false, true},
    {4, true, 3, 6, false, false, true}, {4, false, 3, 6, false, false, true},
    {6, true, 3, 6, false, true, true},  {6, false, 3, 6, false, true, true},
    {7, true, 3, 6, false, true, true},  {7, false, 3, 6, false, true, true},
    {8, true, 3, 6, false, true, true},  {8, false, 3, 6, false, true, false},
};

// Sections run in the order intra, inter, GSM, and each one that runs replaces the result. If the
// intra list had entries but a later inter walk had none and no GSM part follows, the answer is 0
// although intra cells were stored.
int MeasurementControlNeighbours(const unsigned char* data, int length, void* cells,
                                 void* gsmCells) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 0;
    asn1::DecodeResult d =
        scope.get()->tree().decode(C::DL_DCCH_Message::type.id, data, size_t(length));
    if (!d) return 0;
    Ref mc = Ref(d.value)[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::measurementControl];
    const MeasurementLists m = ResolveMeasurementControl(mc);
    const NeighborBranch* row = nullptr;
    for (const NeighborBranch& b : kNeighborBranches)
      if (b.branch == m.branch && b.setup == m.setup) row = &b;
    // Leaves both records untouched when the command has no row in the table.
    if (row == nullptr) return 0;
    Cells r(cells);
    int result = 0;
    if (m.intraInfo) {
      const WalkedList w = WalkCells(row->intraWalker, m.intraNew);
      Store(r, w, NL::intraCodes, NL::intraIds, false, true);
      result = w.hadEntries;
      // A command either lists identities to remove or removes all. The first goes to the list and
      // its count, the second only raises the flag, so a reader of the record must look at both.
      if (Ref ids = RemovedSome(m.intraRemoved))
        StoreRemoved(r, ids, NL::removedIntraIds, NL::removedIntraCount, !row->intraAppends);
      else if (RemovedAll(m.intraRemoved))
        r.Set(NL::intraFlag, 1);
    }
    // For modify on branch 3 the whole inter section, removals included, is skipped when
    // interFreqMeasQuantity is absent.
    if (m.interMeasurement && (!row->interNeedsQuantity || m.interQuantity)) {
      const WalkedList w = WalkCells(row->interWalker, m.interNew);
      Store(r, w, NL::interCodes, NL::interIds, true, true);
      result = w.hadEntries;
      if (Ref ids = RemovedSome(m.interRemoved))
        StoreRemoved(r, ids, NL::removedInterIds, NL::removedInterCount, true);
      else if (RemovedAll(m.interRemoved))
        r.Set(NL::interFlag, 1);
    }
    // Without a GSM record the section is skipped and the result of the earlier sections stands.
    if (row->rat && m.ratInfo && gsmCells != nullptr) {
      rrc::family::Record<L::InterRatCellListRecord> g(gsmCells);
      result = StoreGsmCells(m.ratNew, g, false);
      if (Ref ids = RemovedSome(m.ratRemoved))
        StoreRemovedGsm(ids, g, true);
      else if (RemovedAll(m.ratRemoved))
        g.Set(L::InterRatCellListRecord::removeAll, 1);
    }
    return result;
  } catch (...) {
    return 0;
  }
}

// ---- SysInfoType11 family

// One complete SysInfoType11, decoded once for both readers: the SIB status
// it earns.
int ReadSib11(const uint8_t* bits, uint32_t bitCount, void* cells, void* gsmCells) {
  // Status 3 means FillNeighborLists reported entries, 4 everything else, including no session or
  // a failed decode.
  rrc::family::SessionScope scope(Lib());
  if (!scope || bits == nullptr) return 4;
  // The length is in bits and is rounded up to whole octets: 13 bits give (13 + 7) / 8 = 2.
  asn1::DecodeResult d =
      scope.get()->tree().decode(I::SysInfoType11::type.id, bits, (size_t(bitCount) + 7) / 8);
  if (!d) return 4;
  const int found = FillNeighborLists(Ref(d.value), cells);
  // GSM cells are stored as well, but they don't count towards the status: a SIB with GSM
  // neighbours alone still earns 4.
  FillInterRatCells(Ref(d.value), gsmCells);
  return found != 0 ? 3 : 4;
}

// The neighbour family hands every SysInfoType11 over as bits, read once for
// both records.
class Sib11Bits final : public SibReader {
 public:
  // Keeps the caller's pointers without owning them, so both records must outlive the reader.
  Sib11Bits(void* cells, void* gsmCells) : cells_(cells), gsmCells_(gsmCells) {}
  bool TakeBits(rrc::family::CodecSession&, int, uint32_t bitCount, const uint8_t* bits,
                SibSource) override {
    // Turns the status into a yes or no: only 3 counts as taken. The session passed in goes
    // unused, as ReadSib11 opens its own scope.
    return ReadSib11(bits, bitCount, cells_, gsmCells_) == 3;
  }

 private:
  void* cells_;
  void* gsmCells_;
};

// Only the BCCH-BCH channel carries SysInfoType11s for these exports.
constexpr int kBcchBch = 120;

int Sib11Export(bool collect, int channelType, const unsigned char* data, int length, void* cells,
                void* gsmCells, int* sibStatus, int key) {
  // A message of another channel is no error: the result is 1 and neither the records nor
  // sibStatus are touched.
  if (channelType != kBcchBch) return 1;
  Sib11Bits reader(cells, gsmCells);
  // Both paths use the same reader and key; they differ in whether the message's segments are
  // collected or its whole SIBs are read.
  if (collect)
    return CollectSibSegments(SibFamilyId::kNeighbour, channelType, data, length, sibStatus, key,
                              reader);
  return HarvestCompleteSibs(SibFamilyId::kNeighbour, data, length, sibStatus, key, reader);
}

}  // namespace

int FillNeighborLists(Ref sib11, void* cells, NeighborTarget* target) {
  Ref ecn0 = Sib11EcN0(sib11);
  // Without these lists the record is left exactly as it was, flags included.
  if (!ecn0) return 0;
  {
    using Q = I::MeasurementControlSysInfo::use_of_HCS_::hcs_not_used_::cellSelectQualityMeasure_;
    Cells r(cells);
    // Without a target, removed identities are appended at the count already in the record, so the
    // caller must have set that count beforehand.
    const bool restart = target != nullptr && target->restartRemoved;
    int result = 0;
    Ref intra = ecn0[Q::cpich_Ec_N0_::intraFreqMeasurementSysInfo]
                    [I::IntraFreqMeasurementSysInfo_ECN0::intraFreqCellInfoSI_List];
    if (intra) {
      using S = I::IntraFreqCellInfoSI_List_ECN0;
      // Here the flag marks that the intra list was present, whereas MeasurementControlNeighbours
      // raises the same field for a remove-all command.
      r.Set(NL::intraFlag, 1);
      const WalkedList w = WalkCells(1, intra[S::newIntraFreqCellList]);
      if (target == nullptr) {
        Store(r, w, NL::intraCodes, NL::intraIds, false, true);
      } else {
        target->IntraCells(w);
        if (w.tddSeen) target->TddSeen();
      }
      result = w.hadEntries;
      if (Ref ids = RemovedSome(intra[S::removedIntraFreqCellList]))
        StoreRemoved(r, ids, NL::removedIntraIds, NL::removedIntraCount, restart);
    }
    Ref inter = ecn0[Q::cpich_Ec_N0_::interFreqMeasurementSysInfo]
                    [I::InterFreqMeasurementSysInfo_ECN0::interFreqCellInfoSI_List];
    if (inter) {
      using S = I::InterFreqCellInfoSI_List_ECN0;
      r.Set(NL::interFlag, 1);
      // Removed inter identities are read only when there is no list of new cells; the intra part
      // above reads both.
      if (Ref added = inter[S::newInterFreqCellList]) {
        const WalkedList w = WalkCells(4, added);
        // New inter-frequency cells go to the record even with a target; only the TDD flag is
        // diverted, which is why writeTdd is false then.
        Store(r, w, NL::interCodes, NL::interIds, true, target == nullptr);
        if (target != nullptr && w.tddSeen) target->TddSeen();
        // Replaces the intra result, but only when a new inter list exists; an inter part with
        // just removals leaves it alone.
        result = w.hadEntries;
      } else if (Ref ids = RemovedSome(inter[S::removedInterFreqCellList])) {
        StoreRemoved(r, ids, NL::removedInterIds, NL::removedInterCount, restart);
      }
    }
    return result;
  }
}

int ReadSib11NeighborLists(int sibType, const uint8_t* bits, uint32_t bitCount, void* cells) {
  // Tested before a session is opened, so other SIB types cost nothing and leave cells untouched.
  if (sibType != 11 || bits == nullptr) return 0;
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    asn1::DecodeResult d =
        scope.get()->tree().decode(I::SysInfoType11::type.id, bits, (size_t(bitCount) + 7) / 8);
    return d ? FillNeighborLists(Ref(d.value), cells) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace rrc::umts

using namespace rrc::umts;

// Reads the SysInfoType11s that a message carries whole.
TOVAN_EXPORT int Sigvane_GetNeighborList_ContantVal(int channelType, const unsigned char* data,
                                                    int length, void* cells, void* gsmCells,
                                                    int* sibStatus, int key) {
  return Sib11Export(false, channelType, data, length, cells, gsmCells, sibStatus, key);
}

// Collects a segmented SysInfoType11 over several calls, so the calls for one broadcast have to
// pass the same key.
TOVAN_EXPORT int Sigvane_GetNeighborList_ContantVal_SIB(int channelType, const unsigned char* data,
                                                        int length, void* cells, void* gsmCells,
                                                        int* sibStatus, int key) {
  return Sib11Export(true, channelType, data, length, cells, gsmCells, sibStatus, key);
}

// Takes DL-DCCH messages rather than broadcast ones, hence no channel type, status or key.
TOVAN_EXPORT int Sigvane_GetNeighborList_All(const unsigned char* data, int length, void* cells,
                                             void* gsmCells) {
  return MeasurementControlNeighbours(data, length, cells, gsmCells);
}
