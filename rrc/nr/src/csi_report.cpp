// One CSI report configuration of a serving cell: the walk from the message
// to the cell's CSI-MeasConfig and the copy of the report chosen by position.
// The plain values are written by the generated filler; the alternatives
// that pick a slot, the number lists and the bit strings are written here.

#include "csi_report.h"

#include "cell_group.h"
#include "platform/export.h"
#include "rrc/layout/csi_report.h"
#include "rrc/layout/csi_report_fill.h"
#include "rrc/nr/sigvane38331.h"
#include "uplink_bwp.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::BytesAt;
using rrc::family::ListAt;
using rrc::family::Record;
using R = L::CsiReportConfigRecord;
using P = L::CsiPortIndexEntry;
using C = N::CSI_ReportConfig;
using T = C::reportConfigType_;
using B = N::CodebookConfig::codebookType_;

// CopyCsiReportConfig takes the record as a bare pointer, so this is the one check that the layout
// and the size promised to the host agree.
static_assert(R::kSize == SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE);

// Pairs each channel type with the message type its bytes are decoded as; 110 takes a bare cell
// group with no message around it. The callback in RunCsiReport refuses none of these types.
constexpr Accept kAccepts[] = {{104, N::RRCReconfiguration::type},
                               {4, N::DL_DCCH_Message::type},
                               {3, N::DL_CCCH_Message::type},
                               {110, N::CellGroupConfig::type}};

// A bit string's slot: where its count goes and its bytes, one per bit.
template <class Count, class Bytes>
struct Slot {
  // Offset and width are part of the field types, so two slots usually differ in type. That is why
  // slots travel as a parameter pack and not as an array.
  Count count;
  Bytes bits;
};
// Lets call sites write Slot{count, bits} without naming the types; before C++20 an aggregate
// needs this guide.
template <class Count, class Bytes>
Slot(Count, Bytes) -> Slot<Count, Bytes>;

// Bits fills the bytes and returns how many bits there were, which becomes the count. Keeping both
// fields in one slot prevents a count from being paired with another slot's bytes.
template <class Layout, class Count, size_t O, size_t W>
void PutBits(Record<Layout>& r, const Slot<Count, BytesAt<O, W>>& slot, Ref bits) {
  r.Set(slot.count, Bits(r, slot.bits, bits));
}

// The chosen alternative's bit string into the slot of its position; an
// alternative past the slots given is not copied.
template <class Layout, class... S>
void ChosenBits(Record<Layout>& r, Ref choice, const S&... slots) {
  // Optional choices are passed in untested; an absent one ends here with all slots untouched.
  if (!choice) return;
  const uint32_t k = choice.choice();
  Ref bits = choice.chosen();
  // The fold runs left to right and raises i once per slot, so i is the slot's position counted
  // from 1, like choice(). With k = 4 only the fourth slot is written. The order of the arguments
  // is thus the whole mapping and must follow the order of the alternatives in the ASN.1 type.
  uint32_t i = 0;
  ((++i == k ? PutBits(r, slots, bits) : void()), ...);
}

// A CSI-ReportPeriodicityAndOffset: the chosen alternative's flag and offset.
template <size_t FO, size_t OO>
void SlotConfig(Record<R>& r, Ref config, ListAt<FO, L::ByteSlot, 10> flags,
                ListAt<OO, L::Int32Slot, 10> offsets) {
  const uint32_t k = config.choice();
  // Keeps k - 1 inside the ten entries; without the test for 0 it would wrap around. For the third
  // alternative with offset 7, flags[2] becomes 1 and offsets[2] becomes 7.
  if (k == 0 || k > flags.kCount) return;
  r.Entry(flags, k - 1).Set(L::ByteSlot::value, 1);
  r.Entry(offsets, k - 1).Set(L::Int32Slot::value, config.chosen().integer());
}

// A rank's port indices: the count, then one byte each.
template <class Count, size_t O, size_t Cap>
void Ranks(Record<P>& e, Count count, ListAt<O, L::ByteSlot, Cap> slots, Ref list) {
  // An absent rank leaves its count and bytes as they were.
  if (!list) return;
  size_t i = 0;
  // Capped at the slots available; the count written after the loop is the number copied, so it
  // never exceeds Cap.
  for (; i < list.size() && i < Cap; ++i)
    e.Entry(slots, i).Set(L::ByteSlot::value, list[i].integer());
  e.Set(count, i);
}

// Fills the rank lists of one port indication. The port index forms are alternatives of one
// choice, so at most one branch writes. Rank 1 is a single value and not a list, so the lists
// start at rank 2.
void CopyPortIndex(Record<P> e, Ref x) {
  using X = N::PortIndexFor8Ranks;
  if (Ref p = x[X::portIndex8]) {
    using Y = X::portIndex8_;
    Ranks(e, P::rank2of8Count, P::rank2of8, p[Y::rank2_8]);
    Ranks(e, P::rank3of8Count, P::rank3of8, p[Y::rank3_8]);
    Ranks(e, P::rank4of8Count, P::rank4of8, p[Y::rank4_8]);
    Ranks(e, P::rank5of8Count, P::rank5of8, p[Y::rank5_8]);
    Ranks(e, P::rank6of8Count, P::rank6of8, p[Y::rank6_8]);
    Ranks(e, P::rank7of8Count, P::rank7of8, p[Y::rank7_8]);
    Ranks(e, P::rank8of8Count, P::rank8of8, p[Y::rank8_8]);
  }
  if (Ref p = x[X::portIndex4]) {
    using Y = X::portIndex4_;
    Ranks(e, P::rank2of4Count, P::rank2of4, p[Y::rank2_4]);
    Ranks(e, P::rank3of4Count, P::rank3of4, p[Y::rank3_4]);
    Ranks(e, P::rank4of4Count, P::rank4of4, p[Y::rank4_4]);
  }
  if (Ref p = x[X::portIndex2]) Ranks(e, P::rank2of2Count, P::rank2of2, p[X::portIndex2_::rank2_2]);
}

// Writes the bit strings of a type 1 codebook. Single panel and multi panel are alternatives, each
// with its own slots and its own rank restriction.
void CopyType1(Record<R>& r, Ref type1) {
  using S = B::type1_::subType_;
  Ref sub = type1[B::type1_::subType];
  if (Ref single = sub[S::typeI_SinglePanel]) {
    using SP = S::typeI_SinglePanel_;
    using Ports = SP::nrOfAntennaPorts_;
    Ref ports = single[SP::nrOfAntennaPorts];
    if (Ref two = ports[Ports::two])
      PutBits(r, Slot{R::twoTxCount, R::twoTx}, two[Ports::two_::twoTX_CodebookSubsetRestriction]);
    if (Ref more = ports[Ports::moreThanTwo]) {
      using M = Ports::moreThanTwo_;
      // One slot per antenna layout, in the order of the alternatives: the fourth, for example,
      // goes to sp32 and sp32Count. Only the chosen layout's slot is written, so its count shows
      // which one applied.
      ChosenBits(
          r, more[M::n1_n2], Slot{R::sp21Count, R::sp21}, Slot{R::sp22Count, R::sp22},
          Slot{R::sp41Count, R::sp41}, Slot{R::sp32Count, R::sp32}, Slot{R::sp61Count, R::sp61},
          Slot{R::sp42Count, R::sp42}, Slot{R::sp81Count, R::sp81}, Slot{R::sp43Count, R::sp43},
          Slot{R::sp62Count, R::sp62}, Slot{R::sp121Count, R::sp121}, Slot{R::sp44Count, R::sp44},
          Slot{R::sp82Count, R::sp82}, Slot{R::sp161Count, R::sp161});
      if (Ref i2 = more[M::typeI_SinglePanel_codebookSubsetRestriction_i2])
        PutBits(r, Slot{R::spI2Count, R::spI2}, i2);
    }
    // The rank restriction belongs to the single panel as a whole, so it is copied for two ports
    // and for more than two alike.
    PutBits(r, Slot{R::spRiCount, R::spRi}, single[SP::typeI_SinglePanel_ri_Restriction]);
  }
  if (Ref multi = sub[S::typeI_MultiPanel]) {
    using MP = S::typeI_MultiPanel_;
    // Eight alternatives here, in an order of their own: the fifth goes to mp281.
    ChosenBits(r, multi[MP::ng_n1_n2], Slot{R::mp221Count, R::mp221}, Slot{R::mp241Count, R::mp241},
               Slot{R::mp421Count, R::mp421}, Slot{R::mp222Count, R::mp222},
               Slot{R::mp281Count, R::mp281}, Slot{R::mp441Count, R::mp441},
               Slot{R::mp242Count, R::mp242}, Slot{R::mp422Count, R::mp422});
    PutBits(r, Slot{R::mpRiCount, R::mpRi}, multi[MP::ri_Restriction]);
  }
}

// Works like CopyType1 for the type 2 codebook. The thirteen slots follow the same order of
// layouts as the single panel ones, but are separate fields.
void CopyType2(Record<R>& r, Ref type2) {
  using S = B::type2_::subType_;
  Ref sub = type2[B::type2_::subType];
  if (Ref two = sub[S::typeII]) {
    using X = S::typeII_;
    ChosenBits(r, two[X::n1_n2_codebookSubsetRestriction], Slot{R::t21Count, R::t21},
               Slot{R::t22Count, R::t22}, Slot{R::t41Count, R::t41}, Slot{R::t32Count, R::t32},
               Slot{R::t61Count, R::t61}, Slot{R::t42Count, R::t42}, Slot{R::t81Count, R::t81},
               Slot{R::t43Count, R::t43}, Slot{R::t62Count, R::t62}, Slot{R::t121Count, R::t121},
               Slot{R::t44Count, R::t44}, Slot{R::t82Count, R::t82}, Slot{R::t161Count, R::t161});
    PutBits(r, Slot{R::typeIIRiCount, R::typeIIRi}, two[X::typeII_RI_Restriction]);
  }
  // Port selection has no subset restriction, so the rank restriction is its only bit string.
  if (Ref port = sub[S::typeII_PortSelection])
    PutBits(r, Slot{R::portSelectionRiCount, R::portSelectionRi},
            port[S::typeII_PortSelection_::typeII_PortSelectionRI_Restriction]);
}

// Fills one report's record: first the generated filler, then the parts that need a slot chosen, a
// list counted or a bit string unpacked.
void CopyReport(Record<R> r, Ref report) {
  L::FillCsiReportConfigRecord(report, r);
  Ref type = report[C::reportConfigType];
  // The four report types are alternatives, so at most one of these branches runs. Periodic and
  // PUCCH reports carry a period with an offset, which picks a slot; the PUSCH and aperiodic ones
  // carry a list of offsets, stored with its count.
  if (Ref p = type[T::periodic])
    SlotConfig(r, p[T::periodic_::reportSlotConfig], R::periodicSlotFlags, R::periodicSlotOffsets);
  if (Ref p = type[T::semiPersistentOnPUCCH])
    SlotConfig(r, p[T::semiPersistentOnPUCCH_::reportSlotConfig], R::pucchSlotFlags,
               R::pucchSlotOffsets);
  if (Ref p = type[T::semiPersistentOnPUSCH])
    r.Set(R::puschOffsetCount,
          Int32List(r, R::puschOffsets, p[T::semiPersistentOnPUSCH_::reportSlotOffsetList]));
  if (Ref p = type[T::aperiodic])
    r.Set(R::aperiodicOffsetCount,
          Int32List(r, R::aperiodicOffsets, p[T::aperiodic_::reportSlotOffsetList]));
  // The first alternative has 3 subbands, so alternative k lands in the slot for k + 2 subbands:
  // the fifth fills subbands7. Leaving out or swapping a slot would shift the later ones.
  ChosenBits(
      r,
      Follow(report, {C::reportFreqConfiguration, C::reportFreqConfiguration_::csi_ReportingBand}),
      Slot{R::subbands3Count, R::subbands3}, Slot{R::subbands4Count, R::subbands4},
      Slot{R::subbands5Count, R::subbands5}, Slot{R::subbands6Count, R::subbands6},
      Slot{R::subbands7Count, R::subbands7}, Slot{R::subbands8Count, R::subbands8},
      Slot{R::subbands9Count, R::subbands9}, Slot{R::subbands10Count, R::subbands10},
      Slot{R::subbands11Count, R::subbands11}, Slot{R::subbands12Count, R::subbands12},
      Slot{R::subbands13Count, R::subbands13}, Slot{R::subbands14Count, R::subbands14},
      Slot{R::subbands15Count, R::subbands15}, Slot{R::subbands16Count, R::subbands16},
      Slot{R::subbands17Count, R::subbands17}, Slot{R::subbands18Count, R::subbands18},
      Slot{R::subbands19Count, R::subbands19});
  // codebookConfig is optional and not tested, so this relies on indexing a null Ref giving null
  // again; both branches are then skipped.
  Ref codebook = report[C::codebookConfig][N::CodebookConfig::codebookType];
  if (Ref type1 = codebook[B::type1]) CopyType1(r, type1);
  if (Ref type2 = codebook[B::type2]) CopyType2(r, type2);
  // The filler counted and filled the entries' plain values; their rank
  // lists follow, entry i from element i.
  Ref ports = report[C::non_PMI_PortIndication];
  // Uses the same capacity and the same order as the entries already filled, so that each rank
  // list joins the plain values of its own element.
  for (size_t i = 0; i < ports.size() && i < R::portIndications.kCount; ++i)
    CopyPortIndex(r.Entry(R::portIndications, i), ports[i]);
}

// Decodes the message, finds the cell's measurement configuration and copies one report from it. A
// missing group, cell or report ends in false.
int RunCsiReport(int channelType, const uint8_t* data, int length, void* record, int reportPosition,
                 int cellGroup, int servingCell, int sCellPosition) {
  return RunNrExtraction(
      kAccepts, channelType, data, length, [&](rrc::family::CodecSession& s, const asn1::Value* v) {
        bool failed = false;  // a carried group that does not decode is not found
        CsiMeasConfigFound found = FindCsiMeasConfig(
            FindCellGroup(s, channelType, Ref(v), cellGroup, &failed), servingCell, sCellPosition);
        // Written as soon as the SCell is found, so the index can be in the record even when the
        // cell has no report at the position asked for.
        if (found.hasSCell) Record<R>(record).Set(R::sCellIndex, found.sCellIndex);
        return found.config && CopyCsiReportConfig(found.config, record, reportPosition) == 1;
      });
}

}  // namespace

// Finds the measurement configuration of one serving cell: 0 selects the special cell, 1 the SCell
// at sCellPosition. Other values, or a negative position, leave the result empty.
CsiMeasConfigFound FindCsiMeasConfig(Ref group, int servingCell, int sCellPosition) {
  using S = N::ServingCellConfig;
  CsiMeasConfigFound out;
  if (!group) return out;
  if (servingCell == 0) {
    out.dedicated =
        Follow(group, {N::CellGroupConfig::spCellConfig, N::SpCellConfig::spCellConfigDedicated});
  } else if (servingCell == 1 && sCellPosition >= 0) {
    // The position counts entries of the add/modify list and is not the sCellIndex. Position 0 may
    // well be the cell with index 3, which is why the index is handed back too.
    if (Ref cell = group[N::CellGroupConfig::sCellToAddModList][size_t(sCellPosition)]) {
      out.hasSCell = true;
      out.sCellIndex = cell[N::SCellConfig::sCellIndex].integer();
      out.dedicated = cell[N::SCellConfig::sCellConfigDedicated];
    }
  }
  // Shared by both kinds of cell. If no cell was found, dedicated is still null here and config
  // ends up null as well.
  out.config = SetUpValue(out.dedicated[S::csi_MeasConfig]);
  return out;
}

// Copies the report at a position in the list, which is not its report id. Returns 1 when copied,
// or 0 with the record untouched when there is no such entry.
int CopyCsiReportConfig(Ref config, void* record, int reportPosition) {
  // Must precede the cast below, where -1 would become a huge index.
  if (reportPosition < 0) return 0;
  Ref report = config[N::CSI_MeasConfig::csi_ReportConfigToAddModList][size_t(reportPosition)];
  if (!report) return 0;
  CopyReport(Record<R>(record), report);
  return 1;
}

}  // namespace rrc::nr

// The host's entry point. servingCell chooses the kind of cell, and sCellPosition matters only
// when that is 1.
TOVAN_EXPORT int Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data(
    int channelType, const unsigned char* data, int length, void* record, int reportPosition,
    int cellGroup, int servingCell, int sCellPosition) {
  return rrc::nr::RunCsiReport(channelType, data, length, record, reportPosition, cellGroup,
                               servingCell, sCellPosition);
}
