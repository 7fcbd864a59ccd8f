// The two exports over a reconfiguration's measurement configuration,
// mobility control, security and antenna settings; the neighbour-cell one
// also copies the report details, quantity and gap settings and the cells of
// the E-UTRA measurement objects.

#include "rrc/layout/reconfiguration.h"

#include "lte.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using Meas = L::ReconfigMeasRecord;
using Entry = L::LteReportConfigEntry;
using Security = L::ReconfigSecurityAntennaRecord;
using Cells = L::MeasObjectCellRecord;

// Reconfigurations arrive on this channel; GetReconfiguration rejects any other number before
// decoding.
constexpr int kDlDcch = 3;
// The kind of an inter-RAT event follows the six E-UTRA events; a periodical
// report of either kind follows both.
constexpr int kInterRatKindBase = 5;
// Added to the periodical purpose, so a purpose value of 0 is stored as kind 8 and a value of 1 as
// kind 9, clear of the event kinds.
constexpr int kPeriodicalKindBase = 8;

// Tells the shared functions which export is running. When it is false the cells pointer is null,
// so whatever writes cells has to stay behind this flag.
struct Mode {
  bool neighbourCells;
};

// A threshold of E-UTRA: slot `rsrp` for threshold-RSRP, the next slot for
// threshold-RSRQ.
template <class RsrpFlag, class RsrpSlot, class RsrqFlag, class RsrqSlot>
void SetEutraThreshold(Ref t, Record<Entry>& e, RsrpFlag f1, RsrpSlot s1, RsrqFlag f2,
                       RsrqSlot s2) {
  // The threshold is a choice, so at most one of the two slots is filled, and the flag that is set
  // also tells the measured quantity. A threshold of 0 is valid, which is why the number alone
  // would not do.
  if (Ref rsrp = t[R::ThresholdEUTRA::threshold_RSRP]) SetPresent(e, f1, s1, rsrp.integer());
  if (Ref rsrq = t[R::ThresholdEUTRA::threshold_RSRQ]) SetPresent(e, f2, s2, rsrq.integer());
}

template <class RscpFlag, class RscpSlot, class EcN0Flag, class EcN0Slot>
void SetUtraThreshold(Ref t, Record<Entry>& e, RscpFlag f1, RscpSlot s1, EcN0Flag f2, EcN0Slot s2) {
  // The UTRA counterpart, with RSCP in the first slot given and Ec/N0 in the second. RSCP
  // thresholds can be negative.
  if (Ref rscp = t[R::ThresholdUTRA::utra_RSCP]) SetPresent(e, f1, s1, rscp.integer());
  if (Ref ecn0 = t[R::ThresholdUTRA::utra_EcN0]) SetPresent(e, f2, s2, ecn0.integer());
}

// Stores the event's kind and spreads its thresholds over numbered slots whose meaning depends on
// that kind. A1, A2 and A4 have one threshold and share slots 1 and 2, which cannot clash because
// the event is a choice.
void FillEutraEvent(Ref eventId, Record<Entry>& e) {
  using I = R::ReportConfigEUTRA::triggerType_::event_::eventId_;
  e.Set(Entry::kind, eventId.choice());
  if (Ref a1 = eventId[I::eventA1])
    SetEutraThreshold(a1[I::eventA1_::a1_Threshold], e, Entry::slot1Present, Entry::slot1,
                      Entry::slot2Present, Entry::slot2);
  if (Ref a2 = eventId[I::eventA2])
    SetEutraThreshold(a2[I::eventA2_::a2_Threshold], e, Entry::slot1Present, Entry::slot1,
                      Entry::slot2Present, Entry::slot2);
  if (Ref a4 = eventId[I::eventA4])
    SetEutraThreshold(a4[I::eventA4_::a4_Threshold], e, Entry::slot1Present, Entry::slot1,
                      Entry::slot2Present, Entry::slot2);
  // A3 compares with the serving cell by an offset and has no threshold, so no slot is used. Its
  // two fields have no flags; the kind tells a reader that they apply. The offset is signed.
  if (Ref a3 = eventId[I::eventA3]) {
    e.Set(Entry::a3Offset, a3[I::eventA3_::a3_Offset].integer());
    e.Set(Entry::reportOnLeave, a3[I::eventA3_::reportOnLeave].boolean() ? 1 : 0);
  }
  // Two thresholds need four slots, and each may use either quantity. A first threshold of RSRP 40
  // with a second of RSRQ 20 fills slot 1 with 40 and slot 4 with 20, leaving slots 2 and 3 unset.
  if (Ref a5 = eventId[I::eventA5]) {
    SetEutraThreshold(a5[I::eventA5_::a5_Threshold1], e, Entry::slot1Present, Entry::slot1,
                      Entry::slot2Present, Entry::slot2);
    SetEutraThreshold(a5[I::eventA5_::a5_Threshold2], e, Entry::slot3Present, Entry::slot3,
                      Entry::slot4Present, Entry::slot4);
  }
}

// Inter-RAT events use the same slots as the E-UTRA ones but assign them differently, so a slot
// can be read correctly just together with the kind. The base keeps these kinds apart from the
// E-UTRA events.
void FillInterRatEvent(Ref eventId, Record<Entry>& e) {
  using I = R::ReportConfigInterRAT::triggerType_::event_::eventId_;
  e.Set(Entry::kind, eventId.choice() + kInterRatKindBase);
  if (Ref b1 = eventId[I::eventB1]) {
    using T = I::eventB1_::b1_Threshold_;
    // B1 has a single threshold for the other network. UTRA takes slots 1 and 2, GERAN slot 3 and
    // CDMA2000 slot 4, so the flag also identifies the technology.
    Ref t = b1[I::eventB1_::b1_Threshold];
    if (Ref utra = t[T::b1_ThresholdUTRA])
      SetUtraThreshold(utra, e, Entry::slot1Present, Entry::slot1, Entry::slot2Present,
                       Entry::slot2);
    if (Ref geran = t[T::b1_ThresholdGERAN])
      SetPresent(e, Entry::slot3Present, Entry::slot3, geran.integer());
    if (Ref cdma = t[T::b1_ThresholdCDMA2000])
      SetPresent(e, Entry::slot4Present, Entry::slot4, cdma.integer());
  }
  // B2 first sets an E-UTRA threshold, which occupies slots 1 and 2 and pushes the other network's
  // up by two: UTRA in 3 and 4, GERAN in 5, CDMA2000 in 6. Slot 3 is thus a GERAN threshold in B1
  // but UTRA RSCP in B2.
  if (Ref b2 = eventId[I::eventB2]) {
    using T = I::eventB2_::b2_Threshold2_;
    SetEutraThreshold(b2[I::eventB2_::b2_Threshold1], e, Entry::slot1Present, Entry::slot1,
                      Entry::slot2Present, Entry::slot2);
    Ref t = b2[I::eventB2_::b2_Threshold2];
    if (Ref utra = t[T::b2_Threshold2UTRA])
      SetUtraThreshold(utra, e, Entry::slot3Present, Entry::slot3, Entry::slot4Present,
                       Entry::slot4);
    if (Ref geran = t[T::b2_Threshold2GERAN])
      SetPresent(e, Entry::slot5Present, Entry::slot5, geran.integer());
    if (Ref cdma = t[T::b2_Threshold2CDMA2000])
      SetPresent(e, Entry::slot6Present, Entry::slot6, cdma.integer());
  }
}

// The trigger's hysteresis, time to trigger or purpose; the report fields
// both kinds share.
template <class Trigger>
void FillReportDetails(Ref config, Record<Entry>& e) {
  // The template argument is the whole report configuration type, E-UTRA or inter-RAT, through
  // which both the trigger and the shared fields are looked up. An event stores hysteresis and
  // time to trigger, a periodical report its purpose. The three report limits lie outside that
  // choice and are stored for both.
  Ref trigger = config[Trigger::triggerType];
  if (Ref event = trigger[Trigger::triggerType_::event]) {
    using Ev = typename Trigger::triggerType_::event_;
    SetPresent(e, Entry::hysteresisPresent, Entry::hysteresis, event[Ev::hysteresis].integer());
    SetPresent(e, Entry::timeToTriggerPresent, Entry::timeToTrigger,
               event[Ev::timeToTrigger].enumerated(0));
  }
  if (Ref periodical = trigger[Trigger::triggerType_::periodical])
    SetPresent(e, Entry::purposePresent, Entry::purpose,
               periodical[Trigger::triggerType_::periodical_::purpose].enumerated(0));
  SetPresent(e, Entry::maxReportCellsPresent, Entry::maxReportCells,
             config[Trigger::maxReportCells].integer());
  SetPresent(e, Entry::reportIntervalPresent, Entry::reportInterval,
             config[Trigger::reportInterval].enumerated(0));
  SetPresent(e, Entry::reportAmountPresent, Entry::reportAmount,
             config[Trigger::reportAmount].enumerated(0));
}

// Fills one report configuration. The plain export gets the id, the kind and the event's
// thresholds; the neighbour-cell export also gets the type and the report details. Fields added
// for the latter belong inside the mode tests, or the plain export's record would change too.
void FillReportConfig(Ref item, Record<Entry> e, Mode mode) {
  using A = R::ReportConfigToAddMod;
  e.Set(Entry::reportConfigId, item[A::reportConfigId].integer());
  Ref config = item[A::reportConfig];
  if (Ref eutra = config[A::reportConfig_::reportConfigEUTRA]) {
    using C = R::ReportConfigEUTRA;
    Ref trigger = eutra[C::triggerType];
    if (Ref event = trigger[C::triggerType_::event])
      FillEutraEvent(event[C::triggerType_::event_::eventId], e);
    // The purpose is stored as a kind here for both exports. E-UTRA and inter-RAT periodical
    // reports share the same kind numbers, so the report type, which the neighbour-cell export
    // adds, is what separates them.
    if (Ref periodical = trigger[C::triggerType_::periodical])
      e.Set(Entry::kind,
            periodical[C::triggerType_::periodical_::purpose].enumerated(0) + kPeriodicalKindBase);
    if (mode.neighbourCells) {
      e.Set(Entry::reportConfigType, config.choice());
      FillReportDetails<C>(eutra, e);
      SetPresent(e, Entry::triggerQuantityPresent, Entry::triggerQuantity,
                 eutra[C::triggerQuantity].enumerated(0));
      SetPresent(e, Entry::reportQuantityPresent, Entry::reportQuantity,
                 eutra[C::reportQuantity].enumerated(0));
    }
  }
  // Inter-RAT configurations have no trigger or report quantity to copy here, so this branch stops
  // after the shared details. In the plain export a periodical one stores its id and leaves the
  // kind unwritten.
  if (Ref interRat = config[A::reportConfig_::reportConfigInterRAT]) {
    using C = R::ReportConfigInterRAT;
    Ref trigger = interRat[C::triggerType];
    if (Ref event = trigger[C::triggerType_::event])
      FillInterRatEvent(event[C::triggerType_::event_::eventId], e);
    // Only the neighbour-cell export gives a periodical inter-RAT report its
    // kind.
    if (Ref periodical = trigger[C::triggerType_::periodical]; periodical && mode.neighbourCells)
      e.Set(Entry::kind,
            periodical[C::triggerType_::periodical_::purpose].enumerated(0) + kPeriodicalKindBase);
    if (mode.neighbourCells) {
      e.Set(Entry::reportConfigType, config.choice());
      FillReportDetails<C>(interRat, e);
    }
  }
}

// Collects the E-UTRA objects without gaps, so the slot index is separate from the list index. The
// id is written before the type is known: for E-UTRA 1, UTRA 2, E-UTRA 3 the second slot first
// receives 2 and then 3, and the count is 2. Just slots below the stored count hold complete
// objects.
void FillMeasObjects(Ref list, Record<Cells>& r) {
  using O = R::MeasObjectToAddMod;
  using E = L::LteMeasObjectEntry;
  size_t stored = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Record<E> entry = r.Entry(Cells::objects, stored);
    entry.Set(E::measObjectId, list[i][O::measObjectId].integer());
    Ref eutra = list[i][O::measObject][O::measObject_::measObjectEUTRA];
    if (!eutra) continue;
    entry.Set(E::carrierFreq, eutra[R::MeasObjectEUTRA::carrierFreq].integer());
    // Set once per E-UTRA object with the same result, so it says that at least one was found, not
    // how many.
    r.Set(Cells::eutraObjectPresent, 1);
    if (Ref cells = eutra[R::MeasObjectEUTRA::cellsToAddModList]) {
      using C = R::CellsToAddMod;
      using N = L::LteNeighbourCellEntry;
      // Neighbour cells are copied up to the size of the entry's array, and the count gives those
      // stored. An object without a cell list gets neither count nor flag, which keeps it apart
      // from one whose list was sent.
      size_t k = 0;
      for (; k < cells.size() && k < E::cells.kCount; ++k) {
        Record<N> cell = entry.Entry(E::cells, k);
        cell.Set(N::cellIndex, cells[k][C::cellIndex].integer());
        cell.Set(N::physCellId, cells[k][C::physCellId].integer());
        // This is the value of the enumeration, not a number of decibels; a reader has to map it
        // through the offset range.
        cell.Set(N::cellIndividualOffset, cells[k][C::cellIndividualOffset].enumerated(0));
      }
      entry.Set(E::cellCount, k);
      entry.Set(E::cellsPresent, 1);
    }
    if (stored < Cells::objects.kCount) ++stored;
  }
  r.Set(Cells::eutraObjectCount, stored);
}

// Handles the removal lists first and then the additions, the order in which a UE applies them
// too. Measurement ids tie an object id to a report configuration id; the ids are copied as sent,
// and no check is made that both ends are in this message.
void FillMeasConfig(Ref meas, Record<Meas>& r, Record<Cells>& cells, Mode mode) {
  using M = R::MeasConfig;
  FillNumbers(meas[M::measObjectToRemoveList], r, Meas::measObjectRemoveCount,
              Meas::measObjectsRemoved);
  FillNumbers(meas[M::reportConfigToRemoveList], r, Meas::reportConfigRemoveCount,
              Meas::reportConfigsRemoved);
  FillNumbers(meas[M::measIdToRemoveList], r, Meas::measIdRemoveCount, Meas::measIdsRemoved);
  // The count is the number of entries stored, limited by the record's array. Entry k matches list
  // position k, unlike the measurement objects, where other technologies are skipped.
  if (Ref list = meas[M::reportConfigToAddModList]) {
    size_t k = 0;
    for (; k < list.size() && k < Meas::reportConfigs.kCount; ++k)
      FillReportConfig(list[k], r.Entry(Meas::reportConfigs, k), mode);
    r.Set(Meas::reportConfigCount, k);
  }
  if (Ref list = meas[M::measIdToAddModList]; list.size() > 0) {
    using I = R::MeasIdToAddMod;
    using E = L::LteMeasIdEntry;
    size_t k = 0;
    for (; k < list.size() && k < Meas::measIds.kCount; ++k) {
      Record<E> e = r.Entry(Meas::measIds, k);
      e.Set(E::measId, list[k][I::measId].integer());
      e.Set(E::measObjectId, list[k][I::measObjectId].integer());
      e.Set(E::reportConfigId, list[k][I::reportConfigId].integer());
    }
    r.Set(Meas::measIdCount, k);
  }
  // The plain export ends here. Everything below fills fields for the neighbour-cell export,
  // including the cells record, for which the plain one passes a null pointer.
  if (!mode.neighbourCells) return;
  Ref quantity = meas[M::quantityConfig][R::QuantityConfig::quantityConfigEUTRA];
  using Q = R::QuantityConfigEUTRA;
  // Both coefficients have defaults: only those sent are copied.
  SetSent(r, Meas::filterCoefficientRsrpPresent, Meas::filterCoefficientRsrp,
          quantity[Q::filterCoefficientRSRP]);
  SetSent(r, Meas::filterCoefficientRsrqPresent, Meas::filterCoefficientRsrq,
          quantity[Q::filterCoefficientRSRQ]);
  // Zero is a valid threshold, so the flag is what shows that a value was sent.
  if (Ref s = meas[M::s_Measure]) SetPresent(r, Meas::sMeasurePresent, Meas::sMeasure, s.integer());
  using G = R::MeasGapConfig;
  // Follows the setup alternative alone, so a released gap and an unmentioned one both leave the
  // flags unset. The offset is a choice between two gap patterns; at most one flag is written, and
  // offset 0 is valid in either.
  Ref gap = meas[M::measGapConfig][G::setup][G::setup_::gapOffset];
  if (Ref gp0 = gap[G::setup_::gapOffset_::gp0])
    SetPresent(r, Meas::gp0Present, Meas::gp0, gp0.integer());
  if (Ref gp1 = gap[G::setup_::gapOffset_::gp1])
    SetPresent(r, Meas::gp1Present, Meas::gp1, gp1.integer());
  if (Ref objects = meas[M::measObjectToAddModList]) FillMeasObjects(objects, cells);
}

// Stores the handover target in the measurement record. The presence flag is paired with the cell
// identity, which is mandatory, and also marks the record as belonging to a handover.
void FillMobility(Ref mobility, Record<Meas>& r) {
  using M = R::MobilityControlInfo;
  SetPresent(r, Meas::mobilityControlPresent, Meas::targetPhysCellId,
             mobility[M::targetPhysCellId].integer());
  // The carrier may be left out when the target uses the current frequency. The uplink carrier is
  // optional again inside it, so each direction has its own flag.
  if (Ref carrier = mobility[M::carrierFreq]) {
    SetPresent(r, Meas::dlCarrierFreqPresent, Meas::dlCarrierFreq,
               carrier[R::CarrierFreqEUTRA::dl_CarrierFreq].integer());
    if (Ref ul = carrier[R::CarrierFreqEUTRA::ul_CarrierFreq])
      SetPresent(r, Meas::ulCarrierFreqPresent, Meas::ulCarrierFreq, ul.integer());
  }
  // The bandwidths are enumeration values, not counts of resource blocks. As with the carrier, the
  // uplink one may be absent.
  if (Ref bandwidth = mobility[M::carrierBandwidth]) {
    SetPresent(r, Meas::dlBandwidthPresent, Meas::dlBandwidth,
               bandwidth[R::CarrierBandwidthEUTRA::dl_Bandwidth].enumerated(0));
    if (Ref ul = bandwidth[R::CarrierBandwidthEUTRA::ul_Bandwidth])
      SetPresent(r, Meas::ulBandwidthPresent, Meas::ulBandwidth, ul.enumerated(0));
  }
  // Mandatory in a handover, so it is used without a test, though its antenna part is optional.
  // The root sequence index below can reach 837, which does not fit in eight bits: 837 is stored
  // as 69, so different indexes may share a stored value.
  Ref common = mobility[M::radioResourceConfigCommon];
  if (Ref antenna = common[R::RadioResourceConfigCommon::antennaInfoCommon])
    SetPresent(r, Meas::antennaPortsCountPresent, Meas::antennaPortsCount,
               antenna[R::AntennaInfoCommon::antennaPortsCount].enumerated(0));
  // The host keeps the index's low eight bits.
  SetPresent(r, Meas::rootSequenceIndexPresent, Meas::rootSequenceIndex,
             common[R::RadioResourceConfigCommon::prach_Config][R::PRACH_Config::rootSequenceIndex]
                     .integer() &
                 0xFF);
}

// Shared by both handover types. Value 0 is a real choice in the ciphering enumeration, so the
// flags are needed to tell it from an unset field.
void SetAlgorithms(Ref algorithms, Record<Security>& r) {
  using A = R::SecurityAlgorithmConfig;
  SetPresent(r, Security::cipheringAlgorithmPresent, Security::cipheringAlgorithm,
             algorithms[A::cipheringAlgorithm].enumerated(0));
  SetPresent(r, Security::integrityProtAlgorithmPresent, Security::integrityProtAlgorithm,
             algorithms[A::integrityProtAlgorithm].enumerated(0));
}

// The handover type decides which fields follow. Within LTE the record gets the key change
// indicator and chaining count; from another technology it gets the NAS parameters instead.
void FillSecurity(Ref security, Record<Security>& r) {
  using H = R::SecurityConfigHO::handoverType_;
  Ref type = security[R::SecurityConfigHO::handoverType];
  r.Set(Security::handoverType, type.choice());
  if (Ref intra = type[H::intraLTE]) {
    // Optional for a handover within LTE, where leaving it out means the current algorithms stay
    // in use. The inter-RAT branch has no such test because there the field is mandatory.
    if (Ref algorithms = intra[H::intraLTE_::securityAlgorithmConfig]) SetAlgorithms(algorithms, r);
    SetPresent(r, Security::keyChangeIndicatorPresent, Security::keyChangeIndicator,
               intra[H::intraLTE_::keyChangeIndicator].boolean() ? 1 : 0);
    SetPresent(r, Security::nextHopChainingCountPresent, Security::nextHopChainingCount,
               intra[H::intraLTE_::nextHopChainingCount].integer());
  }
  if (Ref inter = type[H::interRAT]) {
    SetAlgorithms(inter[H::interRAT_::securityAlgorithmConfig], r);
    Ref nas = inter[H::interRAT_::nas_SecurityParamToEUTRA];
    // The length is stored beside the bytes so that a reader knows how much of the fixed field is
    // in use.
    r.Set(Security::nasSecurityParamLength, nas.octetCount());
    r.Set(Security::nasSecurityParam, nas.octets(), nas.octetCount());
  }
}

// A codebook subset restriction, whichever alternative carries it.
void SetRestriction(Ref restriction, Record<Security>& r) {
  // Stores the bitmap but not which alternative it came from. The length does not settle that: the
  // restriction for four antennas in mode 3 and the one for two antennas in mode 5 are both 4 bits
  // long. An empty choice gives length 0 and writes nothing.
  Ref bits = restriction.chosen();
  if (bits.bitCount() == 0) return;
  r.Set(Security::codebookSubsetRestrictionPresent, 1);
  r.Set(Security::codebookSubsetRestrictionBitCount, bits.bitCount());
  r.Set(Security::codebookSubsetRestriction, Fold64(bits));
}

// Copies the explicit antenna settings; a default choice writes nothing from this block. The
// transmission mode is the enumeration's value, which starts at 0, so mode 4 is stored as 3.
void FillAntenna(Ref physical, Record<Security>& r, Mode mode) {
  using P = R::PhysicalConfigDedicated;
  using A = R::AntennaInfoDedicated;
  if (Ref antenna = physical[P::antennaInfo][P::antennaInfo_::explicitValue]) {
    SetPresent(r, Security::transmissionModePresent, Security::transmissionMode,
               antenna[A::transmissionMode].enumerated(0));
    if (Ref restriction = antenna[A::codebookSubsetRestriction]) SetRestriction(restriction, r);
    // Antenna selection is a setup/release choice inside an optional field. Release stores a
    // constant 1, while a set-up stores closed or open loop as an enumeration value.
    Ref selection = antenna[A::ue_TransmitAntennaSelection];
    if (selection[A::ue_TransmitAntennaSelection_::release])
      SetPresent(r, Security::antennaSelectionReleasePresent, Security::antennaSelectionRelease, 1);
    if (Ref setup = selection[A::ue_TransmitAntennaSelection_::setup])
      SetPresent(r, Security::antennaSelectionSetupPresent, Security::antennaSelectionSetup,
                 setup.enumerated(0));
  }
  if (!mode.neighbourCells) return;
  // The release 9 restriction goes to the same three fields as the earlier one, so when both are
  // sent this later call wins. It has to stay after the block above for that to hold.
  if (Ref restriction = physical[P::antennaInfo_v920]
                                [R::AntennaInfoDedicated_v920::codebookSubsetRestriction_v920])
    SetRestriction(restriction, r);
}

// The common body of both exports. A wrong channel returns 1 without decoding. Any other DCCH
// message gives an empty path and ends as a success before the three records are opened, so
// callers cannot rely on the return value to know that a reconfiguration was found.
int GetReconfiguration(int channelType, const uint8_t* data, int length, void* meas, void* security,
                       void* cells, Mode mode) {
  if (channelType != kDlDcch) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using C = R::RRCConnectionReconfiguration;
        using I = R::RRCConnectionReconfiguration_r8_IEs;
        Ref ies = Ref(v)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1]
                        [R::DL_DCCH_MessageType::c1_::rrcConnectionReconfiguration]
                        [C::criticalExtensions][C::criticalExtensions_::c1]
                        [C::criticalExtensions_::c1_::rrcConnectionReconfiguration_r8];
        if (!ies) return true;
        // Opened once and shared: measurement settings and mobility both write to the first
        // record, security and antenna settings both to the second. They use separate fields, so
        // the four parts below do not depend on each other's order.
        Record<Meas> m(meas);
        Record<Security> s(security);
        Record<Cells> c(cells);
        if (Ref config = ies[I::measConfig]) FillMeasConfig(config, m, c, mode);
        if (Ref mobility = ies[I::mobilityControlInfo]) FillMobility(mobility, m);
        if (Ref ho = ies[I::securityConfigHO]) FillSecurity(ho, s);
        if (Ref physical = ies[I::radioResourceConfigDedicated]
                              [R::RadioResourceConfigDedicated::physicalConfigDedicated])
          FillAntenna(physical, s, mode);
        return true;
      });
}

}  // namespace

// Passes null for the cells and a false mode. The two belong together: a true mode with a null
// pointer would let FillMeasObjects write through it.
int GetReconfigurationData(int channelType, const uint8_t* data, int length, void* meas,
                           void* security) {
  return GetReconfiguration(channelType, data, length, meas, security, nullptr, Mode{false});
}

// Fills the same two records as the plain export, with more of their fields, and adds the cells
// record, which must be a real buffer here.
int GetReconfigurationNeighbourCells(int channelType, const uint8_t* data, int length, void* meas,
                                     void* security, void* cells) {
  return GetReconfiguration(channelType, data, length, meas, security, cells, Mode{true});
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetrrcConnectionReconfigurationData(int channelType,
                                                             const unsigned char* data, int length,
                                                             void* meas, void* security) {
  return rrc::lte::GetReconfigurationData(channelType, data, length, meas, security);
}

TOVAN_EXPORT int Sigvane_GetrrcConnectionReconfigurationDataNeighborCell(int channelType,
                                                                         const unsigned char* data,
                                                                         int length, void* meas,
                                                                         void* security,
                                                                         void* cells) {
  return rrc::lte::GetReconfigurationNeighbourCells(channelType, data, length, meas, security,
                                                    cells);
}
