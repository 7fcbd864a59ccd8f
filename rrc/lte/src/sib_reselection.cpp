// The records of the reselection blocks (types 5 to 8), the home eNB name
// (type 9) and the MBSFN areas (type 13) of a SystemInformation message.
// Every list stops at its region's capacity; further entries are dropped
// and not counted.

#include "lte.h"
#include "records.h"
#include "rrc/layout/sib.h"
#include "rrc/layout/sib_fill.h"
#include "sib.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using SF = R::SpeedStateScaleFactors;

// A speed-dependent scaling: sf-Medium's flag says the element was sent,
// sf-High's is written with it.
template <class Layout, class F1, class V1, class F2, class V2>
void FillScaling(Ref factors, Record<Layout>& r, F1 mediumFlag, V1 medium, F2 highFlag, V2 high) {
  // Most scalings are optional in the message. Without one, both flags and both values keep what
  // the record held. The layout is a template parameter, so the same code serves a single carrier
  // entry of block type 5 and the whole records of types 6, 7 and 8.
  if (!factors) return;
  SetPresent(r, mediumFlag, medium, Number(factors[SF::sf_Medium]));
  SetPresent(r, highFlag, high, Number(factors[SF::sf_High]));
}

// Fills one carrier slot of the type 5 record, called by FillSib5 once per carrier. The slot has
// two lists nested in it, cells with an offset and excluded ranges, each with its own count.
// Mandatory values are written straight; optional ones go through SetSent together with a flag.
void FillInterFreqCarrier(Ref carrier, Record<L::LteSib5CarrierEntry> e) {
  using C = R::InterFreqCarrierFreqInfo;
  using E = L::LteSib5CarrierEntry;
  e.Set(E::dlCarrierFreq, Number(carrier[C::dl_CarrierFreq]));
  e.Set(E::qRxLevMin, Number(carrier[C::q_RxLevMin]));
  // The element is passed, not its number, so that a carrier without a power limit can be told
  // from one that sent a value.
  SetSent(e, E::pMaxPresent, E::pMax, carrier[C::p_Max]);
  e.Set(E::tReselectionEutra, Number(carrier[C::t_ReselectionEUTRA]));
  FillScaling(carrier[C::t_ReselectionEUTRA_SF], e, E::sfMediumPresent, E::sfMedium,
              E::sfHighPresent, E::sfHigh);
  e.Set(E::threshXHigh, Number(carrier[C::threshX_High]));
  e.Set(E::threshXLow, Number(carrier[C::threshX_Low]));
  e.Set(E::allowedMeasBandwidth, Number(carrier[C::allowedMeasBandwidth]));
  e.Set(E::presenceAntennaPort1, Number(carrier[C::presenceAntennaPort1]));
  SetSent(e, E::cellReselectionPriorityPresent, E::cellReselectionPriority,
          carrier[C::cellReselectionPriority]);
  // A bit string in the message, not an integer, so it is folded into a number instead of being
  // read with Number.
  e.Set(E::neighCellConfig, FoldedBits(carrier[C::neighCellConfig]));
  SetSent(e, E::qOffsetFreqPresent, E::qOffsetFreq, carrier[C::q_OffsetFreq]);
  // Each carrier places its own cells from index 0.
  Ref neighbours = carrier[C::interFreqNeighCellList];
  size_t n = 0;
  for (; n < neighbours.size() && n < E::neighbours.kCount; ++n) {
    // An entry inside an entry: n counts within this carrier, so cell 0 of the second carrier does
    // not collide with cell 0 of the first.
    auto cell = e.Entry(E::neighbours, n);
    cell.Set(L::LteSib5NeighbourEntry::physCellId,
             Number(neighbours[n][R::InterFreqNeighCellInfo::physCellId]));
    cell.Set(L::LteSib5NeighbourEntry::qOffsetCell,
             Number(neighbours[n][R::InterFreqNeighCellInfo::q_OffsetCell]));
  }
  // Written even when the list is absent, which gives 0. A reused slot therefore doesn't show the
  // cell count of an earlier message.
  e.Set(E::neighCount, n);
  Ref excluded = carrier[C::interFreqExcludedCellList];
  size_t x = 0;
  for (; x < excluded.size() && x < E::excluded.kCount; ++x) {
    using X = L::LteSib5ExcludedEntry;
    auto cell = e.Entry(E::excluded, x);
    cell.Set(X::start, Number(excluded[x][R::PhysCellIdRange::start]));
    // The range has a flag here, so a lone start cell differs from a start with a range. The type
    // 4 record has no such flag in its excluded list and stores 0 instead.
    SetSent(cell, X::rangePresent, X::range, excluded[x][R::PhysCellIdRange::range]);
  }
  e.Set(E::excludedCount, x);
}

// A UTRA carrier of either mode; the FDD entries add q-QualMin.
template <class Entry, class C>
void FillUtraCarrier(Ref carrier, Record<Entry> e) {
  // Entry is the record's layout and C the message type; the names used here must exist in both
  // for FDD and TDD alike, which is why q-QualMin is left to the caller. The priority is optional:
  // its flag is set when sent but not cleared otherwise, so a cleared record is needed for the
  // flag to mean anything.
  if (Ref priority = carrier[C::cellReselectionPriority]) {
    e.Set(Entry::cellReselectionPriorityPresent, 1);
    e.Set(Entry::cellReselectionPriority, Number(priority));
  }
  e.Set(Entry::carrierFreq, Number(carrier[C::carrierFreq]));
  e.Set(Entry::threshXHigh, Number(carrier[C::threshX_High]));
  e.Set(Entry::threshXLow, Number(carrier[C::threshX_Low]));
  e.Set(Entry::qRxLevMin, Number(carrier[C::q_RxLevMin]));
  e.Set(Entry::pMaxUtra, Number(carrier[C::p_MaxUTRA]));
}

// Fills one GERAN group for FillSib7. The thresholds, the power limit and the priority come from
// the part common to all carriers of the group.
void FillGeranGroup(Ref group, Record<L::LteGeranCarrierGroupEntry> e) {
  using G = R::CarrierFreqsInfoGERAN;
  using C = G::commonInfo_;
  using E = L::LteGeranCarrierGroupEntry;
  Ref common = group[G::commonInfo];
  if (Ref priority = common[C::cellReselectionPriority]) {
    e.Set(E::cellReselectionPriorityPresent, 1);
    e.Set(E::cellReselectionPriority, Number(priority));
  }
  // Of the group's carrier frequencies only the starting ARFCN is stored; the record gets nothing
  // of the ones that follow it.
  e.Set(E::startingArfcn, Number(group[G::carrierFreqs][R::CarrierFreqsGERAN::startingARFCN]));
  e.Set(E::nccPermitted, FoldedBits(common[C::ncc_Permitted]));
  e.Set(E::qRxLevMin, Number(common[C::q_RxLevMin]));
  // Optional, with the flag set only here. An absent limit leaves flag and value as they were.
  if (Ref pMax = common[C::p_MaxGERAN]) {
    e.Set(E::pMaxGeranPresent, 1);
    e.Set(E::pMaxGeran, Number(pMax));
  }
  e.Set(E::threshXHigh, Number(common[C::threshX_High]));
  e.Set(E::threshXLow, Number(common[C::threshX_Low]));
}

// One CDMA2000 band class, used for both HRPD and 1XRTT through FillCdmaReselection.
void FillBandClass(Ref band, Record<L::LteCdmaBandClassEntry> e) {
  using B = R::BandClassInfoCDMA2000;
  using E = L::LteCdmaBandClassEntry;
  e.Set(E::bandClass, Number(band[B::bandClass]));
  // The test keeps SetPresent from writing the flag for a priority that was not sent.
  if (Ref priority = band[B::cellReselectionPriority])
    SetPresent(e, E::cellReselectionPriorityPresent, E::cellReselectionPriority, Number(priority));
  e.Set(E::threshXHigh, Number(band[B::threshX_High]));
  e.Set(E::threshXLow, Number(band[B::threshX_Low]));
}

// One neighbour entry: a band class with its carriers, each having an ARFCN and a list of cell
// identities. The record flattens this into two arrays and doesn't store where one carrier's cells
// end. Two carriers with 3 and 2 cells, starting from a held count of 0, give ARFCNs 0 and 1,
// cells 0 to 4, and counts of 2 and 5.
void FillCdmaNeighbour(Ref neighbour, Record<L::LteCdmaNeighbourEntry> e) {
  using N = R::NeighCellCDMA2000;
  using P = R::NeighCellsPerBandclassCDMA2000;
  using E = L::LteCdmaNeighbourEntry;
  e.Set(E::bandClass, Number(neighbour[N::bandClass]));
  Ref carriers = neighbour[N::neighCellsPerFreqList];
  // The ARFCNs start from 0 on each call, whereas the cells are appended. Filling the same slot
  // twice thus replaces the ARFCNs and adds to the cells.
  size_t a = 0;
  // The cells of all carriers in one run, counted on from the value the
  // record holds.
  size_t cells = uint32_t(e.Held(E::physCellIdCount));
  for (size_t i = 0; i < carriers.size(); ++i) {
    // Only the ARFCN is skipped once its array is full. The loop goes on, so the cells of later
    // carriers are still stored while there is room for them.
    if (a < E::arfcns.kCount)
      e.Entry(E::arfcns, a++).Set(L::LteInt16Entry::value, Number(carriers[i][P::arfcn]));
    Ref ids = carriers[i][P::physCellIdList];
    // The held count is the starting index, so the limit is tested before the first write too. A
    // held -1 becomes 4294967295 through the unsigned cast, which is beyond the capacity, and no
    // cell is written.
    for (size_t j = 0; j < ids.size() && cells < E::physCellIds.kCount; ++j, ++cells)
      e.Entry(E::physCellIds, cells).Set(L::LteInt16Entry::value, Number(ids[j]));
  }
  e.Set(E::arfcnCount, a);
  e.Set(E::physCellIdCount, cells);
}

// The reselection parameters of one CDMA2000 system: band classes,
// neighbours, and the reselection timer with its scaling.
template <class Count1, class List1, class Count2, class List2, class F1, class V1, class F2,
          class V2, class F3, class V3>
void FillCdmaReselection(Ref params, Record<L::LteSib8Record>& r, Count1 bandCount, List1 bands,
                         Count2 neighbourCount, List2 neighbours, F1 timerFlag, V1 timer,
                         F2 mediumFlag, V2 medium, F3 highFlag, V3 high) {
  using C = R::CellReselectionParametersCDMA2000;
  // The record has one set of these fields for HRPD and one for 1XRTT. The caller passes the field
  // descriptors, whose types differ, hence the long template list; the capacities are read from
  // the descriptors too. Each set must be passed whole, since a mixed one would put the values of
  // one system among those of the other.
  Ref bandList = params[C::bandClassList];
  size_t b = 0;
  for (; b < bandList.size() && b < bands.kCount; ++b)
    FillBandClass(bandList[b], r.Entry(bands, b));
  // Stored even when no band class was sent, so the count is then 0. The neighbour count below
  // behaves the same way.
  r.Set(bandCount, b);
  Ref neighbourList = params[C::neighCellList];
  size_t n = 0;
  for (; n < neighbourList.size() && n < neighbours.kCount; ++n)
    FillCdmaNeighbour(neighbourList[n], r.Entry(neighbours, n));
  r.Set(neighbourCount, n);
  SetPresent(r, timerFlag, timer, Number(params[C::t_ReselectionCDMA2000]));
  FillScaling(params[C::t_ReselectionCDMA2000_SF], r, mediumFlag, medium, highFlag, high);
}

// The 1XRTT registration parameters for circuit switched fallback. FillSib8 calls this only if the
// element was sent, so the flag is set without a test.
void FillCsfbRegistration(Ref csfb, Record<L::LteSib8Record>& r) {
  using C = R::CSFB_RegistrationParam1XRTT;
  using S = L::LteSib8Record;
  r.Set(S::csfbRegistrationPresent, 1);
  // The bit string members are folded onto their fields; the others are plain numbers. No zero is
  // written first, as FillSib2Barring does for its special access classes, so the record should
  // come in cleared.
  FoldOnto(r, S::sid, csfb[C::sid]);
  FoldOnto(r, S::nid, csfb[C::nid]);
  r.Set(S::multipleSid, Number(csfb[C::multipleSID]));
  r.Set(S::multipleNid, Number(csfb[C::multipleNID]));
  r.Set(S::homeReg, Number(csfb[C::homeReg]));
  r.Set(S::foreignSidReg, Number(csfb[C::foreignSIDReg]));
  r.Set(S::foreignNidReg, Number(csfb[C::foreignNIDReg]));
  r.Set(S::parameterReg, Number(csfb[C::parameterReg]));
  r.Set(S::powerUpReg, Number(csfb[C::powerUpReg]));
  FoldOnto(r, S::registrationPeriod, csfb[C::registrationPeriod]);
  FoldOnto(r, S::registrationZone, csfb[C::registrationZone]);
  FoldOnto(r, S::totalZone, csfb[C::totalZone]);
  FoldOnto(r, S::zoneTimer, csfb[C::zoneTimer]);
}

}  // namespace

// Fills the record of block type 5. The carrier list is mandatory in the standard, so there is no
// test for it, and the count is written in every case.
void FillSib5(Ref block, void* record) {
  using S = L::LteSib5Record;
  Record<S> r(record);
  r.Set(S::written, 1);
  Ref list = block[R::SystemInformationBlockType5::interFreqCarrierFreqList];
  size_t k = 0;
  for (; k < list.size() && k < S::carriers.kCount; ++k)
    FillInterFreqCarrier(list[k], r.Entry(S::carriers, k));
  r.Set(S::carrierCount, k);
}

// Fills the record of block type 6. The FDD and TDD lists are independent and optional: a missing
// one leaves its count untouched, so a reused record would still show the carriers of the earlier
// message.
void FillSib6(Ref block, void* record) {
  using B = R::SystemInformationBlockType6;
  using S = L::LteSib6Record;
  Record<S> r(record);
  r.Set(S::written, 1);
  if (Ref fdd = block[B::carrierFreqListUTRA_FDD]) {
    size_t k = 0;
    for (; k < fdd.size() && k < S::fdd.kCount; ++k) {
      // The entry is a view of the record's memory. FillUtraCarrier gets a copy of the view, and
      // q-QualMin set through this one lands in the same slot.
      auto e = r.Entry(S::fdd, k);
      FillUtraCarrier<L::LteUtraFddCarrierEntry, R::CarrierFreqUTRA_FDD>(fdd[k], e);
      e.Set(L::LteUtraFddCarrierEntry::qQualMin, Number(fdd[k][R::CarrierFreqUTRA_FDD::q_QualMin]));
    }
    r.Set(S::fddCount, k);
  }
  if (Ref tdd = block[B::carrierFreqListUTRA_TDD]) {
    size_t k = 0;
    for (; k < tdd.size() && k < S::tdd.kCount; ++k)
      FillUtraCarrier<L::LteUtraTddCarrierEntry, R::CarrierFreqUTRA_TDD>(tdd[k],
                                                                         r.Entry(S::tdd, k));
    r.Set(S::tddCount, k);
  }
  // The timer and its scaling apply to all UTRA carriers and are stored once for the block, unlike
  // type 5, where each carrier has its own.
  r.Set(S::tReselectionUtra, Number(block[B::t_ReselectionUTRA]));
  FillScaling(block[B::t_ReselectionUTRA_SF], r, S::sfMediumPresent, S::sfMedium, S::sfHighPresent,
              S::sfHigh);
}

// Fills the record of block type 7: one timer with its scaling for all of GERAN, then the carrier
// groups.
void FillSib7(Ref block, void* record) {
  using B = R::SystemInformationBlockType7;
  using S = L::LteSib7Record;
  Record<S> r(record);
  r.Set(S::written, 1);
  r.Set(S::tReselectionGeran, Number(block[B::t_ReselectionGERAN]));
  FillScaling(block[B::t_ReselectionGERAN_SF], r, S::sfMediumPresent, S::sfMedium, S::sfHighPresent,
              S::sfHigh);
  // The group list is optional. If it is missing, groupCount is not written and keeps its value.
  if (Ref groups = block[B::carrierFreqsInfoList]) {
    size_t k = 0;
    for (; k < groups.size() && k < S::groups.kCount; ++k)
      FillGeranGroup(groups[k], r.Entry(S::groups, k));
    r.Set(S::groupCount, k);
  }
}

// Fills the record of block type 8, which covers two CDMA2000 systems. The system time and the
// search window are shared, while HRPD and 1XRTT each have an optional part with reselection
// fields of their own. A message with only one system leaves the fields of the other as they were.
void FillSib8(Ref block, void* record) {
  using B = R::SystemInformationBlockType8;
  using S = L::LteSib8Record;
  Record<S> r(record);
  r.Set(S::written, 1);
  if (Ref time = block[B::systemTimeInfo]) {
    using T = R::SystemTimeInfoCDMA2000;
    r.Set(S::systemTimeInfoPresent, 1);
    r.Set(S::cdmaEutraSynchronisation, Number(time[T::cdma_EUTRA_Synchronisation]));
    // A choice of two forms, so one message sets at most one of the two flags below. Neither
    // branch clears the other's flag.
    Ref systemTime = time[T::cdma_SystemTime];
    if (Ref sync = systemTime[T::cdma_SystemTime_::synchronousSystemTime]) {
      r.Set(S::synchronousSystemTimePresent, 1);
      FoldOnto(r, S::synchronousSystemTime, sync);
    }
    if (Ref async = systemTime[T::cdma_SystemTime_::asynchronousSystemTime]) {
      r.Set(S::asynchronousSystemTimePresent, 1);
      FoldOnto(r, S::asynchronousSystemTime, async);
    }
  }
  SetSent(r, S::searchWindowSizePresent, S::searchWindowSize, block[B::searchWindowSize]);
  if (Ref hrpd = block[B::parametersHRPD]) {
    using H = B::parametersHRPD_;
    using P = R::PreRegistrationInfoHRPD;
    r.Set(S::parametersHrpdPresent, 1);
    Ref pre = hrpd[H::preRegistrationInfoHRPD];
    r.Set(S::preRegistrationAllowed, Number(pre[P::preRegistrationAllowed]));
    SetSent(r, S::preRegistrationZoneIdPresent, S::preRegistrationZoneId,
            pre[P::preRegistrationZoneId]);
    // Tests the size, not presence alone: with no zones the count is not written at all.
    if (Ref zones = pre[P::secondaryPreRegistrationZoneIdList]; zones.size() > 0) {
      size_t k = 0;
      for (; k < zones.size() && k < S::secondaryZones.kCount; ++k)
        r.Entry(S::secondaryZones, k).Set(L::LteInt16Entry::value, Number(zones[k]));
      r.Set(S::secondaryZoneCount, k);
    }
    if (Ref params = hrpd[H::cellReselectionParametersHRPD])
      FillCdmaReselection(params, r, S::hrpdBandCount, S::hrpdBands, S::hrpdNeighbourCount,
                          S::hrpdNeighbours, S::hrpdTReselectionPresent, S::hrpdTReselection,
                          S::hrpdSfMediumPresent, S::hrpdSfMedium, S::hrpdSfHighPresent,
                          S::hrpdSfHigh);
  }
  // Registration, long code state and reselection are separate optional members, so any one of
  // them can be stored without the others.
  if (Ref rtt = block[B::parameters1XRTT]) {
    using X = B::parameters1XRTT_;
    if (Ref csfb = rtt[X::csfb_RegistrationParam1XRTT]) FillCsfbRegistration(csfb, r);
    if (Ref state = rtt[X::longCodeState1XRTT]) {
      r.Set(S::longCodeStatePresent, 1);
      FoldOnto(r, S::longCodeState, state);
    }
    if (Ref params = rtt[X::cellReselectionParameters1XRTT])
      FillCdmaReselection(params, r, S::rttBandCount, S::rttBands, S::rttNeighbourCount,
                          S::rttNeighbours, S::rttTReselectionPresent, S::rttTReselection,
                          S::rttSfMediumPresent, S::rttSfMedium, S::rttSfHighPresent, S::rttSfHigh);
  }
}

// Fills the record of block type 9, whose only content stored here is the home eNB name. Without a
// name just the written field is set.
void FillSib9(Ref block, void* record) {
  using S = L::LteSib9Record;
  Record<S> r(record);
  r.Set(S::written, 1);
  if (Ref name = block[R::SystemInformationBlockType9::hnb_Name]) {
    r.Set(S::hnbNamePresent, 1);
    // The octets as they are, no length: a shorter name leaves the rest of
    // the field as the caller cleared it.
    r.Set(S::hnbName, name.octets(), name.octetCount());
  }
}

// Passes the block on to the filler in the layout namespace. A null record is not tested for here;
// GetSib2Data does that before the call.
void FillSib13(Ref block, void* record) {
  L::FillLteSib13Record(block, Record<L::LteSib13Record>(record));
}

}  // namespace rrc::lte
