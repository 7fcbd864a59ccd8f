// The measurement configuration export: the MeasConfig of a reconfiguration
// (or a bare MeasConfig) into the caller's 26 MB record.

#include "rrc/layout/meas_config.h"

#include <bit>

#include "capability.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Stops the build when the layout and the size that callers allocate drift apart. A record of this
// size has many offsets that a single inserted field would move.
static_assert(L::MeasConfigRecord::kSize == SIGVANE_MEAS_CONFIG_RECORD_SIZE);

// Each row needs a case in SelectMeasConfig. A type added here alone would decode, find no
// MeasConfig there and make the export return 0.
constexpr Accept kMeasConfigAccepts[] = {
    {104, N::RRCReconfiguration::type}, {4, N::DL_DCCH_Message::type}, {116, N::MeasConfig::type}};

Ref FromReconfiguration(Ref m) {
  return Follow(m, {N::RRCReconfiguration::criticalExtensions,
                    N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration,
                    N::RRCReconfiguration_IEs::measConfig});
}

// The MeasConfig the channel type selects; null when there is none.
Ref SelectMeasConfig(int channelType, Ref v) {
  // All three forms end at the same MeasConfig: 104 starts at the reconfiguration, 4 first unwraps
  // the DL-DCCH message, and 116 already is the MeasConfig.
  switch (channelType) {
    case 104:
      return FromReconfiguration(v);
    case 4:
      return FromReconfiguration(Follow(v, {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1,
                                            N::DL_DCCH_MessageType::c1_::rrcReconfiguration}));
    case 116:
      return v;
    default:
      return Ref();
  }
}

// RSRQ and SINR range numbers as the 4-byte floats the host reads.
uint32_t FloatBits(int64_t v) {
  // Converts the number and then keeps its bit pattern, so an integer field can carry a float: 50
  // becomes 50.0f and is stored as 0x42480000. A plain cast back to an integer would store 50
  // instead.
  return std::bit_cast<uint32_t>(float(v));
}

// The counters only ever grow from what the caller left in them.
template <class Layout, size_t O>
void Increment(Record<Layout> r, rrc::family::FieldAt<O, int32_t> counter) {
  // The addition is done unsigned because signed overflow is undefined: INT32_MAX wraps to
  // INT32_MIN. The old value is read from the record, so the caller has to initialise the counters
  // before the first call.
  r.Set(counter, int32_t(uint32_t(Read(r, counter)) + 1u));
}

// A chosen alternative (1-based) as its int32 flag in `flags` and its value
// in `values`.
template <class Layout, class F, class V>
void ChosenSlot(Record<Layout>& r, Ref choice, F flags, V values) {
  const uint32_t a = choice.choice();
  // Only the size of flags is checked, so values must have at least as many slots. An smtc1 of
  // sf20 with offset 7 is alternative 3 and sets flags[2] to 1 and values[2] to 7.
  if (a < 1 || a > flags.kCount || !choice.chosen()) return;
  r.Entry(flags, a - 1).Set(L::Int32Slot::value, 1);
  r.Entry(values, a - 1).Set(L::Int32Slot::value, choice.chosen().integer());
}

// The period of the window is not stored as a number. It follows from which smtc1Chosen slot is
// set, with the offset in the slot of the same position.
void CopySmtc1(Record<L::MeasObjectEntry>& e, Ref smtc) {
  using E = L::MeasObjectEntry;
  e.Set(E::smtc1Present, 1);
  ChosenSlot(e, smtc[N::SSB_MTC::periodicityAndOffset], E::smtc1Chosen, E::smtc1Offsets);
  e.Set(E::smtc1Duration, smtc[N::SSB_MTC::duration].enumerated(0));
}

void CopySmtc2(Record<L::MeasObjectEntry>& e, Ref smtc) {
  using E = L::MeasObjectEntry;
  e.Set(E::smtc2Present, 1);
  if (Ref list = smtc[N::SSB_MTC2::pci_List]) {
    int64_t cells[64];
    size_t n = 0;
    // Stops at the array's 64 places, so a longer list is cut before it becomes text.
    for (; n < list.size() && n < 64; ++n) cells[n] = list[n].integer();
    e.Set(E::pciListPresent, 1);
    // The stored count is the number of values in the text, which can be below n. Three-digit cell
    // ids take 4k - 1 characters for k ids: 16 ids fill 63, which still admits one more, so the
    // text ends at 17 ids if the field has room.
    e.Set(E::pciListCount, SetNumberListText(e, E::pciList, cells, n, 63));
  }
  e.Set(E::smtc2Periodicity, smtc[N::SSB_MTC2::periodicity].enumerated(0));
}

template <class C, size_t O, size_t W>
void BitsWithCount(Record<L::MeasObjectEntry>& e, C count, rrc::family::BytesAt<O, W> bits, Ref b) {
  // The count comes from the bit string itself, and the field after it holds the bits. A reader
  // needs both, as a field wider than the string does not show where the string ends.
  e.Set(count, b.bitCount());
  SetBits(e, bits, b);
}

void CopySsbConfigMobility(Record<L::MeasObjectEntry>& e, Ref m) {
  using E = L::MeasObjectEntry;
  using S = N::SSB_ConfigMobility;
  e.Set(E::ssbConfigMobilityPresent, 1);
  if (Ref t = m[S::ssb_ToMeasure]) {
    e.Set(E::ssbToMeasurePresent, 1);
    // The release alternative is a NULL type with no value, so its flag is set and its value slot
    // gets a fixed 0. The same pair appears for the other setup or release choices in this record.
    if (t[S::ssb_ToMeasure_::release]) {
      e.Set(E::ssbToMeasureRelease, 1);
      e.Set(E::ssbToMeasureReleased, 0);
    } else if (Ref s = t[S::ssb_ToMeasure_::setup]) {
      e.Set(E::ssbToMeasureSetup, 1);
      // One bitmap at most is present, since the three are alternatives of a CHOICE. Their lengths
      // are 4, 8 and 64 bits, and the count written shows which field to read.
      if (Ref b = s[N::SSB_ToMeasure::shortBitmap])
        BitsWithCount(e, E::shortBitmapBits, E::shortBitmap, b);
      if (Ref b = s[N::SSB_ToMeasure::mediumBitmap])
        BitsWithCount(e, E::mediumBitmapBits, E::mediumBitmap, b);
      if (Ref b = s[N::SSB_ToMeasure::longBitmap])
        BitsWithCount(e, E::longBitmapBits, E::longBitmap, b);
    }
  }
  // Written whether or not ssb-ToMeasure is present, as it belongs to the mobility configuration
  // and not to that choice.
  e.Set(E::deriveSsbIndexFromCell, m[S::deriveSSB_IndexFromCell].boolean() ? 1 : 0);
  if (Ref rssi = m[S::ss_RSSI_Measurement]) {
    Ref slots = rssi[N::SS_RSSI_Measurement::measurementSlots];
    e.Set(E::ssRssiMeasurementPresent, 1);
    e.Set(E::measurementSlotsBits, slots.bitCount());
    // measurementSlots holds at most 80 bits, whatever room the field has.
    uint8_t bits[E::measurementSlots.kWidth];
    // Each bit becomes one byte of 0 or 1. The result is the string's own bit count, so the copy
    // below caps it again at 80. A 40-bit string fills 40 bytes and leaves the rest of the field
    // alone.
    const int count = UnpackBitString(bits, sizeof bits, slots, 80);
    e.Set(E::measurementSlots, bits, size_t(count) < 80 ? size_t(count) : 80);
    e.Set(E::endSymbol, rssi[N::SS_RSSI_Measurement::endSymbol].integer());
  }
}

void CopyCsiRsCell(Record<L::CsiRsCellEntry> c, Ref cell) {
  using C = L::CsiRsCellEntry;
  using M = N::CSI_RS_CellMobility;
  c.Set(C::cellId, cell[M::cellId].integer());
  Ref bw = cell[M::csi_rs_MeasurementBW];
  c.Set(C::nrofPrbs, bw[M::csi_rs_MeasurementBW_::nrofPRBs].enumerated(0));
  c.Set(C::startPrb, bw[M::csi_rs_MeasurementBW_::startPRB].integer());
  // d1 has index 0, so the value alone could not tell it from an absent density. The flag makes
  // that distinction.
  if (Ref d = cell[M::density]; d.present()) {
    c.Set(C::densityPresent, 1);
    c.Set(C::density, d.enumerated(0));
  }
  Ref list = cell[M::csi_rs_ResourceList_Mobility];
  size_t n = 0;
  // Resources beyond the entry's slots are dropped, and resourceCount below gives the number
  // copied. The slot configuration follows the scheme of ChosenSlot: the flag position names the
  // period, the value is the slot offset.
  for (; n < list.size() && n < C::resources.kCount; ++n) {
    using R = L::CsiRsResourceEntry;
    Record<R> r = c.Entry(C::resources, n);
    r.Set(R::csiRsIndex, list[n][N::CSI_RS_Resource_Mobility::csi_RS_Index].integer());
    ChosenSlot(r, list[n][N::CSI_RS_Resource_Mobility::slotConfig], R::slotConfigChosen,
               R::slotConfig);
  }
  c.Set(C::resourceCount, n);
}

void CopyCsiRsConfigMobility(Record<L::MeasObjectEntry>& e, Ref m) {
  using E = L::MeasObjectEntry;
  using R = N::ReferenceSignalConfig::csi_rs_ResourceConfigMobility_;
  e.Set(E::csiRsConfigPresent, 1);
  // Returning here keeps the subcarrier spacing, the cells and the cell count as the caller passed
  // them, so read those only when csiRsConfigSetup is 1.
  if (m[R::release]) {
    e.Set(E::csiRsConfigRelease, 1);
    e.Set(E::csiRsConfigReleased, 0);
    return;
  }
  Ref s = m[R::setup];
  if (!s) return;
  e.Set(E::csiRsConfigSetup, 1);
  e.Set(E::csiRsSubcarrierSpacing,
        s[N::CSI_RS_ResourceConfigMobility::subcarrierSpacing].enumerated(0));
  Ref cells = s[N::CSI_RS_ResourceConfigMobility::csi_RS_CellList_Mobility];
  size_t n = 0;
  // Each cell gets its own entry at the same position as in the message. The count written after
  // the loop is the number of entries filled, not the length of a list that was cut.
  for (; n < cells.size() && n < E::csiRsCells.kCount; ++n)
    CopyCsiRsCell(e.Entry(E::csiRsCells, n), cells[n]);
  e.Set(E::csiRsCellCount, n);
}

// Either reference may be null, and each side is then skipped on its own. The two sides store
// differently: SSB RSRQ and SINR go through FloatBits, whereas the CSI-RS ones and both RSRP
// values are passed to Opt as they are. Readers must not share one conversion.
void CopyThresholds(Record<L::MeasObjectEntry>& e, Ref ss, Ref csi) {
  using E = L::MeasObjectEntry;
  using T = N::ThresholdNR;
  if (ss) {
    e.Set(E::ssConsolidationPresent, 1);
    Opt(e, ss[T::thresholdRSRP], E::ssThresholdRsrpPresent, E::ssThresholdRsrp);
    if (Ref q = ss[T::thresholdRSRQ]) {
      e.Set(E::ssThresholdRsrqPresent, 1);
      e.Set(E::ssThresholdRsrq, FloatBits(q.integer()));
    }
    if (Ref s = ss[T::thresholdSINR]) {
      e.Set(E::ssThresholdSinrPresent, 1);
      e.Set(E::ssThresholdSinr, FloatBits(s.integer()));
    }
  }
  if (csi) {
    e.Set(E::csiConsolidationPresent, 1);
    Opt(e, csi[T::thresholdRSRP], E::csiThresholdRsrpPresent, E::csiThresholdRsrp);
    Opt(e, csi[T::thresholdRSRQ], E::csiThresholdRsrqPresent, E::csiThresholdRsrq);
    Opt(e, csi[T::thresholdSINR], E::csiThresholdSinrPresent, E::csiThresholdSinr);
  }
}

// Fills the NR part of an entry. Optional members get a present flag, and the nested structures go
// to their own methods, which set their flags in the same entry, so the order of the calls does
// not matter.
void CopyMeasObjectNr(Record<L::MeasObjectEntry>& e, Ref nr) {
  using E = L::MeasObjectEntry;
  using M = N::MeasObjectNR;
  e.Set(E::measObjectNrPresent, 1);
  Opt(e, nr[M::ssbFrequency], E::ssbFrequencyPresent, E::ssbFrequency);
  Opt(e, nr[M::ssbSubcarrierSpacing], E::ssbSubcarrierSpacingPresent, E::ssbSubcarrierSpacing);
  if (Ref s = nr[M::smtc1]) CopySmtc1(e, s);
  if (Ref s = nr[M::smtc2]) CopySmtc2(e, s);
  Opt(e, nr[M::refFreqCSI_RS], E::refFreqCsiRsPresent, E::refFreqCsiRs);
  Ref rs = nr[M::referenceSignalConfig];
  // Both parts of the reference signal configuration may be present together, so these are two
  // separate tests and not alternatives.
  if (Ref m = rs[N::ReferenceSignalConfig::ssb_ConfigMobility]) CopySsbConfigMobility(e, m);
  if (Ref m = rs[N::ReferenceSignalConfig::csi_rs_ResourceConfigMobility])
    CopyCsiRsConfigMobility(e, m);
  CopyThresholds(e, nr[M::absThreshSS_BlocksConsolidation], nr[M::absThreshCSI_RS_Consolidation]);
  Opt(e, nr[M::nrofSS_BlocksToAverage], E::nrofSsBlocksToAveragePresent, E::nrofSsBlocksToAverage);
  Opt(e, nr[M::nrofCSI_RS_ResourcesToAverage], E::nrofCsiRsResourcesToAveragePresent,
      E::nrofCsiRsResourcesToAverage);
  e.Set(E::quantityConfigIndex, nr[M::quantityConfigIndex].integer());
  // Offsets read through their defaults; index 0 (dB-24) is left unwritten.
  Ref offsets = nr[M::offsetMO];
  using Q = N::Q_OffsetRangeList;
  // The order here is the slot order in offsetMo: RSRP, RSRQ and SINR for SSB, then the same for
  // CSI-RS. The array must have as many entries as offsetMo has slots, because the loop below runs
  // by the slot count.
  const asn1::Field kOffsets[] = {Q::rsrpOffsetSSB,    Q::rsrqOffsetSSB,    Q::sinrOffsetSSB,
                                  Q::rsrpOffsetCSI_RS, Q::rsrqOffsetCSI_RS, Q::sinrOffsetCSI_RS};
  for (size_t k = 0; k < E::offsetMo.kCount; ++k) {
    // The value stored is the index, not decibels. An offset that is absent reads as its default
    // dB0, which is index 15, so its slot is still marked present.
    const int64_t index = offsets[kOffsets[k]].enumerated(0);
    if (index == 0) continue;
    Record<L::MeasOffsetEntry> o = e.Entry(E::offsetMo, k);
    o.Set(L::MeasOffsetEntry::present, 1);
    o.Set(L::MeasOffsetEntry::value, index);
  }
}

void CopyMeasObject(Record<L::MeasObjectEntry> e, Ref object) {
  using E = L::MeasObjectEntry;
  using O = N::MeasObjectToAddMod;
  // The id is written for every object, whatever its type. An object that is neither NR nor E-UTRA
  // leaves an entry with only this id, so that its position in the list is kept.
  e.Set(E::measObjectId, object[O::measObjectId].integer());
  Ref choice = object[O::measObject];
  if (Ref nr = choice[O::measObject_::measObjectNR]) {
    CopyMeasObjectNr(e, nr);
  } else if (Ref eutra = choice[O::measObject_::measObjectEUTRA]) {
    e.Set(E::measObjectEutraPresent, 1);
    // The carrier frequency is the one member copied from an E-UTRA object.
    e.Set(E::eutraCarrierFreq, eutra[N::MeasObjectEUTRA::carrierFreq].integer());
  }
}

// ---- report configurations

using RC = L::ReportConfigEntry;
using ET = N::EventTriggerConfig;

// A MeasTriggerQuantity, MeasTriggerQuantityOffset or
// MeasTriggerQuantityEUTRA: the chosen quantity's flag and its value; each
// alternative has a flag field and a value field of its own.
template <class F1, class V1, class F2, class V2, class F3, class V3>
void TriggerQuantity(Record<RC>& r, Ref q, F1 rsrpFlag, V1 rsrp, F2 rsrqFlag, V2 rsrq, F3 sinrFlag,
                     V3 sinr) {
  // The value is read before the alternative is known, which works because RSRP, RSRQ and SINR are
  // plain integers in all three types. It is the raw range number or offset step, not dBm or dB.
  const int64_t v = q.chosen().integer();
  switch (q.choice()) {
    case 1:
      r.Set(rsrpFlag, 1);
      r.Set(rsrp, v);
      break;
    case 2:
      r.Set(rsrqFlag, 1);
      r.Set(rsrq, v);
      break;
    case 3:
      r.Set(sinrFlag, 1);
      r.Set(sinr, v);
      break;
    default:
      break;
  }
}

// Events A3 and A6 pass their offset through here too, so the threshold fields hold a signed
// offset for them and a range number for A1, A2 and A4. Check eventId before reading these fields.
void Threshold(Record<RC>& r, Ref q) {
  TriggerQuantity(r, q, RC::thresholdRsrpPresent, RC::thresholdRsrp, RC::thresholdRsrqPresent,
                  RC::thresholdRsrq, RC::thresholdSinrPresent, RC::thresholdSinr);
}

// reportOnLeave, hysteresis, timeToTrigger and (where the event has it)
// useAllowedCellList of events A1 to A4 and A6.
template <class Event>
void EventTail(Record<RC>& r, Ref ev) {
  r.Set(RC::reportOnLeave, ev[Event::reportOnLeave].boolean() ? 1 : 0);
  r.Set(RC::hysteresis, ev[Event::hysteresis].integer());
  r.Set(RC::timeToTrigger, ev[Event::timeToTrigger].enumerated(0));
  // Tested at compile time, since naming a member that the event type lacks would not build.
  // Events A1 and A2 have no such list, and useWhiteCellList stays unwritten for them.
  if constexpr (requires { Event::useAllowedCellList; })
    r.Set(RC::useWhiteCellList, ev[Event::useAllowedCellList].boolean() ? 1 : 0);
}

// A5 has two thresholds, so it uses fields of its own throughout, also for hysteresis, time to
// trigger and report on leave. The common fields that EventTail writes are not touched for this
// event.
void CopyEventA5(Record<RC>& r, Ref ev) {
  using A = ET::eventId_::eventA5_;
  TriggerQuantity(r, ev[A::a5_Threshold1], RC::a5Threshold1RsrpPresent, RC::a5Threshold1Rsrp,
                  RC::a5Threshold1RsrqPresent, RC::a5Threshold1Rsrq, RC::a5Threshold1SinrPresent,
                  RC::a5Threshold1Sinr);
  TriggerQuantity(r, ev[A::a5_Threshold2], RC::a5Threshold2RsrpPresent, RC::a5Threshold2Rsrp,
                  RC::a5Threshold2RsrqPresent, RC::a5Threshold2Rsrq, RC::a5Threshold2SinrPresent,
                  RC::a5Threshold2Sinr);
  r.Set(RC::a5ReportOnLeave, ev[A::reportOnLeave].boolean() ? 1 : 0);
  r.Set(RC::a5Hysteresis, ev[A::hysteresis].integer());
  r.Set(RC::a5TimeToTrigger, ev[A::timeToTrigger].enumerated(0));
  r.Set(RC::a5UseWhiteCellList, ev[A::useAllowedCellList].boolean() ? 1 : 0);
}

// The event's fields; its number (1 eventA1 .. 6 eventA6), 0 for another.
uint32_t CopyEvent(Record<RC>& r, Ref eventId, int64_t reportConfigId) {
  using I = ET::eventId_;
  const uint32_t event = eventId.choice();
  // Event types added after A6 stop here with no event field written. The 0 returned also keeps
  // the caller from using event - 1 as a counter index.
  if (event < 1 || event > 6 || !eventId.chosen()) return 0;
  r.Set(RC::eventId, event);
  r.Set(RC::eventReportConfigId, reportConfigId);
  Ref ev = eventId.chosen();
  switch (event) {
    case 1:
      Threshold(r, ev[I::eventA1_::a1_Threshold]);
      EventTail<I::eventA1_>(r, ev);
      break;
    case 2:
      Threshold(r, ev[I::eventA2_::a2_Threshold]);
      EventTail<I::eventA2_>(r, ev);
      break;
    case 3:
      Threshold(r, ev[I::eventA3_::a3_Offset]);
      EventTail<I::eventA3_>(r, ev);
      break;
    case 4:
      Threshold(r, ev[I::eventA4_::a4_Threshold]);
      EventTail<I::eventA4_>(r, ev);
      break;
    case 5:
      CopyEventA5(r, ev);
      break;
    // After the range check above, only 6 can arrive here, so this is event A6.
    default:
      Threshold(r, ev[I::eventA6_::a6_Offset]);
      EventTail<I::eventA6_>(r, ev);
      break;
  }
  return event;
}

uint32_t CopyEventTriggered(Record<RC>& r, Ref t, int64_t reportConfigId) {
  r.Set(RC::eventTriggeredPresent, 1);
  // The event number is kept for the caller's counter. An event that is not supported does not
  // stop the copy: the reporting fields below belong to every event and are still filled.
  const uint32_t event = CopyEvent(r, t[ET::eventId], reportConfigId);
  r.Set(RC::rsType, t[ET::rsType].enumerated(0));
  r.Set(RC::reportInterval, t[ET::reportInterval].enumerated(0));
  r.Set(RC::reportAmount, t[ET::reportAmount].enumerated(0));
  using Q = N::MeasReportQuantity;
  Ref cell = t[ET::reportQuantityCell];
  r.Set(RC::reportQuantityCellRsrp, cell[Q::rsrp].boolean() ? 1 : 0);
  r.Set(RC::reportQuantityCellRsrq, cell[Q::rsrq].boolean() ? 1 : 0);
  r.Set(RC::reportQuantityCellSinr, cell[Q::sinr].boolean() ? 1 : 0);
  r.Set(RC::maxReportCells, t[ET::maxReportCells].integer());
  // The flag shows that per-beam quantities were configured at all. Three zeros with the flag set
  // mean they were configured as false, while without the flag the fields were not written.
  if (Ref rs = t[ET::reportQuantityRS_Indexes]) {
    r.Set(RC::reportQuantityRsIndexesPresent, 1);
    r.Set(RC::reportQuantityRsIndexesRsrp, rs[Q::rsrp].boolean() ? 1 : 0);
    r.Set(RC::reportQuantityRsIndexesRsrq, rs[Q::rsrq].boolean() ? 1 : 0);
    r.Set(RC::reportQuantityRsIndexesSinr, rs[Q::sinr].boolean() ? 1 : 0);
  }
  Opt(r, t[ET::maxNrofRS_IndexesToReport], RC::maxNrofRsIndexesToReportPresent,
      RC::maxNrofRsIndexesToReport);
  r.Set(RC::includeBeamMeasurements, t[ET::includeBeamMeasurements].boolean() ? 1 : 0);
  Opt(r, t[ET::reportAddNeighMeas], RC::reportAddNeighMeasPresent, RC::reportAddNeighMeas);
  return event;
}

// Mirrors the event-triggered copy but writes to the periodical fields, so the two report types
// never share a slot. There is no event, and the counter is raised by the caller.
void CopyPeriodical(Record<RC>& r, Ref p) {
  using P = N::PeriodicalReportConfig;
  using Q = N::MeasReportQuantity;
  r.Set(RC::periodicalPresent, 1);
  r.Set(RC::periodicalRsType, p[P::rsType].enumerated(0));
  r.Set(RC::periodicalReportInterval, p[P::reportInterval].enumerated(0));
  r.Set(RC::periodicalReportAmount, p[P::reportAmount].enumerated(0));
  Ref cell = p[P::reportQuantityCell];
  r.Set(RC::periodicalReportQuantityCellRsrp, cell[Q::rsrp].boolean() ? 1 : 0);
  r.Set(RC::periodicalReportQuantityCellRsrq, cell[Q::rsrq].boolean() ? 1 : 0);
  r.Set(RC::periodicalReportQuantityCellSinr, cell[Q::sinr].boolean() ? 1 : 0);
  r.Set(RC::periodicalMaxReportCells, p[P::maxReportCells].integer());
  if (Ref rs = p[P::reportQuantityRS_Indexes]) {
    r.Set(RC::periodicalReportQuantityRsIndexesPresent, 1);
    r.Set(RC::periodicalReportQuantityRsIndexesRsrp, rs[Q::rsrp].boolean() ? 1 : 0);
    r.Set(RC::periodicalReportQuantityRsIndexesRsrq, rs[Q::rsrq].boolean() ? 1 : 0);
    r.Set(RC::periodicalReportQuantityRsIndexesSinr, rs[Q::sinr].boolean() ? 1 : 0);
  }
  Opt(r, p[P::maxNrofRS_IndexesToReport], RC::periodicalMaxNrofRsIndexesToReportPresent,
      RC::periodicalMaxNrofRsIndexesToReport);
  r.Set(RC::periodicalIncludeBeamMeasurements, p[P::includeBeamMeasurements].boolean() ? 1 : 0);
  r.Set(RC::periodicalUseWhiteCellList, p[P::useAllowedCellList].boolean() ? 1 : 0);
}

// The interRAT fields at 311 to 320 that the report type has.
template <class T>
void InterRatCommon(Record<RC>& r, Ref t) {
  // The periodical inter-RAT type has no rsType, so this line is compiled only for the
  // event-triggered one. All other fields exist in both types and share the same slots.
  if constexpr (requires { T::rsType; }) r.Set(RC::interRatRsType, t[T::rsType].enumerated(0));
  r.Set(RC::interRatReportInterval, t[T::reportInterval].enumerated(0));
  r.Set(RC::interRatReportAmount, t[T::reportAmount].enumerated(0));
  Ref q = t[T::reportQuantity];
  r.Set(RC::interRatReportQuantityRsrp, q[N::MeasReportQuantity::rsrp].boolean() ? 1 : 0);
  r.Set(RC::interRatReportQuantityRsrq, q[N::MeasReportQuantity::rsrq].boolean() ? 1 : 0);
  r.Set(RC::interRatReportQuantitySinr, q[N::MeasReportQuantity::sinr].boolean() ? 1 : 0);
  r.Set(RC::interRatMaxReportCells, t[T::maxReportCells].integer());
}

// An interRAT event's number: 1 eventB1, 2 eventB2, 0 for another.
uint32_t CopyInterRatEvent(Record<RC>& r, Ref t) {
  using I = N::EventTriggerConfigInterRAT::eventId_;
  Ref id = t[N::EventTriggerConfigInterRAT::eventId];
  // Only the E-UTRA events B1 and B2 are read. For another alternative the result is 0 and no
  // event field is written, but the caller still copies the common reporting fields.
  if (Ref b1 = id[I::eventB1]) {
    using B = I::eventB1_;
    r.Set(RC::interRatEventId, 1);
    r.Set(RC::eventB1Present, 1);
    TriggerQuantity(r, b1[B::b1_ThresholdEUTRA], RC::b1RsrpChosen, RC::b1Rsrp, RC::b1RsrqChosen,
                    RC::b1Rsrq, RC::b1SinrChosen, RC::b1Sinr);
    r.Set(RC::b1ReportOnLeave, b1[B::reportOnLeave].boolean() ? 1 : 0);
    r.Set(RC::b1Hysteresis, b1[B::hysteresis].integer());
    r.Set(RC::b1TimeToTrigger, b1[B::timeToTrigger].enumerated(0));
    return 1;
  }
  if (Ref b2 = id[I::eventB2]) {
    using B = I::eventB2_;
    r.Set(RC::interRatEventId, 2);
    r.Set(RC::eventB2Present, 1);
    // The first threshold of B2 applies to the NR serving cell and the second to the E-UTRA
    // neighbour. Their range numbers use different scales and must not be compared directly.
    TriggerQuantity(r, b2[B::b2_Threshold1], RC::b2Threshold1RsrpChosen, RC::b2Threshold1Rsrp,
                    RC::b2Threshold1RsrqChosen, RC::b2Threshold1Rsrq, RC::b2Threshold1SinrChosen,
                    RC::b2Threshold1Sinr);
    TriggerQuantity(r, b2[B::b2_Threshold2EUTRA], RC::b2Threshold2RsrpChosen, RC::b2Threshold2Rsrp,
                    RC::b2Threshold2RsrqChosen, RC::b2Threshold2Rsrq, RC::b2Threshold2SinrChosen,
                    RC::b2Threshold2Sinr);
    r.Set(RC::b2ReportOnLeave, b2[B::reportOnLeave].boolean() ? 1 : 0);
    r.Set(RC::b2Hysteresis, b2[B::hysteresis].integer());
    r.Set(RC::b2TimeToTrigger, b2[B::timeToTrigger].enumerated(0));
    return 2;
  }
  return 0;
}

// Gets the whole record as well as the entry, because the event counters lie outside the entries.
// Both are views on the caller's memory, so passing them by value still writes there.
void CopyReportConfig(Record<L::MeasConfigRecord> record, Record<RC> r, Ref entry) {
  using M = L::MeasConfigRecord;
  using A = N::ReportConfigToAddMod;
  const int64_t id = entry[A::reportConfigId].integer();
  r.Set(RC::reportConfigId, id);
  Ref config = entry[A::reportConfig];
  if (Ref nr = config[A::reportConfig_::reportConfigNR]) {
    using T = N::ReportConfigNR::reportType_;
    r.Set(RC::reportConfigNrPresent, 1);
    Ref type = nr[N::ReportConfigNR::reportType];
    if (Ref t = type[T::eventTriggered]) {
      // The event number counts from 1 and the counters from 0, so an A3 event raises
      // eventCounters[2]. An event number of 0 skips the counter and avoids the index -1.
      if (const uint32_t event = CopyEventTriggered(r, t, id))
        Increment(record.Entry(M::eventCounters, event - 1), L::Int32Slot::value);
    } else if (Ref p = type[T::periodical]) {
      CopyPeriodical(r, p);
      Increment(record, M::periodicalCounter);
    }
  } else if (Ref rat = config[A::reportConfig_::reportConfigInterRAT]) {
    using T = N::ReportConfigInterRAT::reportType_;
    r.Set(RC::reportConfigInterRatPresent, 1);
    Ref type = rat[N::ReportConfigInterRAT::reportType];
    if (Ref t = type[T::eventTriggered]) {
      const uint32_t event = CopyInterRatEvent(r, t);
      // Runs for an event that is not supported too, so the common fields are filled while neither
      // counter below moves.
      InterRatCommon<N::EventTriggerConfigInterRAT>(r, t);
      if (event == 1) Increment(record, M::eventB1Counter);
      if (event == 2) Increment(record, M::eventB2Counter);
    } else if (Ref p = type[T::periodical]) {
      // Neither a flag nor a counter is written for an inter-RAT periodical report. It shows as
      // reportConfigInterRatPresent set with no event id written.
      InterRatCommon<N::PeriodicalReportConfigInterRAT>(r, p);
    }
  }
}

// ---- quantity configuration, gaps

// Each coefficient's flag and index, only when the index is not 0 (fc0).
void CopyFilterConfig(Record<L::FilterConfigEntry> f, Ref config) {
  using F = L::FilterConfigEntry;
  using C = N::FilterConfig;
  // The stored number is the index in the enumeration, which equals the coefficient only up to
  // fc9. The list goes on with fc11, so fc11 is stored as 10. An unset flag can mean fc0.
  if (const int64_t v = config[C::filterCoefficientRSRP].enumerated(0)) {
    f.Set(F::rsrpPresent, 1);
    f.Set(F::rsrp, v);
  }
  if (const int64_t v = config[C::filterCoefficientRSRQ].enumerated(0)) {
    f.Set(F::rsrqPresent, 1);
    f.Set(F::rsrq, v);
  }
  if (const int64_t v = config[C::filterCoefficientRS_SINR].enumerated(0)) {
    f.Set(F::sinrPresent, 1);
    f.Set(F::sinr, v);
  }
}

template <size_t O>
void CopyQuantityConfigRs(Record<L::QuantityConfigEntry>& q,
                          rrc::family::ListAt<O, L::FilterConfigEntry, 2> slots, Ref rs) {
  // Slot 0 holds the SSB filter and slot 1 the CSI-RS filter, for the cell and the beam quantities
  // alike.
  CopyFilterConfig(q.Entry(slots, 0), rs[N::QuantityConfigRS::ssb_FilterConfig]);
  CopyFilterConfig(q.Entry(slots, 1), rs[N::QuantityConfigRS::csi_RS_FilterConfig]);
}

void CopyQuantityConfig(Record<L::MeasConfigRecord>& r, Ref list) {
  using M = L::MeasConfigRecord;
  using Q = L::QuantityConfigEntry;
  size_t n = 0;
  for (; n < list.size() && n < M::quantityConfigs.kCount; ++n) {
    Record<Q> q = r.Entry(M::quantityConfigs, n);
    // The cell filters are mandatory and have no flag of their own. The beam filters are optional,
    // which is why only they get rsIndexPresent.
    CopyQuantityConfigRs(q, Q::cell, list[n][N::QuantityConfigNR::quantityConfigCell]);
    if (Ref rs = list[n][N::QuantityConfigNR::quantityConfigRS_Index]) {
      q.Set(Q::rsIndexPresent, 1);
      CopyQuantityConfigRs(q, Q::rsIndex, rs);
    }
  }
  r.Set(M::quantityConfigCount, n);
}

// Copies the FR2 parts of the gap and the gap sharing configuration and no others. Either argument
// may be null: the member read from it is then null too and its block is skipped.
void CopyGaps(Record<L::MeasConfigRecord>& r, Ref gap, Ref sharing) {
  using M = L::MeasConfigRecord;
  if (Ref fr2 = gap[N::MeasGapConfig::gapFR2]) {
    using G = N::MeasGapConfig::gapFR2_;
    if (fr2[G::release]) {
      r.Set(M::gapFr2Release, 1);
      r.Set(M::gapFr2Released, 0);
    } else if (Ref s = fr2[G::setup]) {
      r.Set(M::gapFr2Setup, 1);
      r.Set(M::gapOffset, s[N::GapConfig::gapOffset].integer());
      // The length, the repetition period and the timing advance are stored as indexes, while the
      // offset is a real number. A gap length of 6 ms, for example, is index 5.
      r.Set(M::mgl, s[N::GapConfig::mgl].enumerated(0));
      r.Set(M::mgrp, s[N::GapConfig::mgrp].enumerated(0));
      r.Set(M::mgta, s[N::GapConfig::mgta].enumerated(0));
    }
  }
  if (Ref fr2 = sharing[N::MeasGapSharingConfig::gapSharingFR2]) {
    using G = N::MeasGapSharingConfig::gapSharingFR2_;
    if (fr2[G::release]) {
      r.Set(M::gapSharingFr2Release, 1);
      r.Set(M::gapSharingFr2Released, 0);
    } else if (Ref s = fr2[G::setup]) {
      r.Set(M::gapSharingFr2Setup, 1);
      // The setup value is the sharing scheme itself, not a SEQUENCE around it, so it is read
      // directly.
      r.Set(M::gapSharingFr2, s.enumerated(0));
    }
  }
}

// Copies the parts of a MeasConfig one after another. An absent list leaves its count and entries
// as the caller passed them, so a reused record keeps old values unless the caller clears it. Of
// the remove lists, only the one for measurement ids is copied.
void CopyMeasConfig(Record<L::MeasConfigRecord> r, Ref config) {
  using M = L::MeasConfigRecord;
  using C = N::MeasConfig;
  if (Ref list = config[C::measObjectToAddModList]) {
    size_t n = 0;
    // Entries past the record's capacity are dropped, and the count is the number stored. The
    // other lists in this method follow the same rule.
    for (; n < list.size() && n < M::measObjects.kCount; ++n)
      CopyMeasObject(r.Entry(M::measObjects, n), list[n]);
    r.Set(M::measObjectCount, n);
  }
  if (Ref list = config[C::measIdToAddModList]) {
    size_t n = 0;
    for (; n < list.size() && n < M::measIds.kCount; ++n) {
      using E = L::MeasIdEntry;
      using I = N::MeasIdToAddMod;
      // A measurement id ties one object to one report configuration by their ids, not by their
      // positions in the arrays. Look the entries up by measObjectId and reportConfigId.
      Record<E> e = r.Entry(M::measIds, n);
      e.Set(E::measId, list[n][I::measId].integer());
      e.Set(E::measObjectId, list[n][I::measObjectId].integer());
      e.Set(E::reportConfigId, list[n][I::reportConfigId].integer());
    }
    r.Set(M::measIdCount, n);
  }
  if (Ref list = config[C::measIdToRemoveList]) {
    size_t n = 0;
    for (; n < list.size() && n < M::measIdRemove.kCount; ++n)
      r.Entry(M::measIdRemove, n).Set(L::Int32Slot::value, list[n].integer());
    r.Set(M::measIdRemoveCount, n);
  }
  if (Ref list = config[C::reportConfigToAddModList]) {
    size_t n = 0;
    // The whole record goes along with each entry so that the event counters can grow. These
    // counters add to what was there, while reportConfigCount below is overwritten.
    for (; n < list.size() && n < M::reportConfigs.kCount; ++n)
      CopyReportConfig(r, r.Entry(M::reportConfigs, n), list[n]);
    r.Set(M::reportConfigCount, n);
  }
  if (Ref s = config[C::s_MeasureConfig]) {
    // The threshold is a CHOICE, so one flag of the two is set at most. A flag left from an
    // earlier call is not cleared by the other alternative.
    if (Ref v = s[C::s_MeasureConfig_::ssb_RSRP]) {
      r.Set(M::ssbRsrpPresent, 1);
      r.Set(M::ssbRsrp, v.integer());
    } else if (Ref v = s[C::s_MeasureConfig_::csi_RSRP]) {
      r.Set(M::csiRsrpPresent, 1);
      r.Set(M::csiRsrp, v.integer());
    }
  }
  // Both steps can be null: without a quantityConfig the second member read also gives null, and
  // the block is skipped.
  if (Ref list = config[C::quantityConfig][N::QuantityConfig::quantityConfigNR_List])
    CopyQuantityConfig(r, list);
  CopyGaps(r, config[C::measGapConfig], config[C::measGapSharingConfig]);
}

}  // namespace
}  // namespace rrc::nr

TOVAN_EXPORT int Sigvane_5GNR_MeasConfig(int channelType, const unsigned char* data, int length,
                                         void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kMeasConfigAccepts, channelType, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        asn1::Ref config = rrc::nr::SelectMeasConfig(channelType, asn1::Ref(v));
        // A reconfiguration without a measurement configuration gives 0, the same result as a null
        // record. Once this test is passed the export reports success, even if the MeasConfig has
        // no member that is copied.
        if (!config || record == nullptr) return false;
        rrc::nr::CopyMeasConfig(rrc::family::Record<rrc::layout::MeasConfigRecord>(record), config);
        return true;
      });
}
