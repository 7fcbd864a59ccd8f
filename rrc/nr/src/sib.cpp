// The system information export: one block of a SystemInformation message,
// chosen by its position, into the caller's record in that block's layout.

#include "rrc/layout/sib.h"

#include <bit>

#include "capability.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Decodes a broadcast message and copies one of its system information blocks into memory owned by
// the caller. Sigvane_5GNR_SIB passes the bytes to RunNrExtraction, whose callback gives the
// decoded tree to CopySib; that finds the block, writes its type number into the first field and
// then views the same memory in the layout for that type. The first field is thus input as well as
// output and is read before it is overwritten. The block copiers share helpers for band lists, SSB
// settings, neighbours and cell ranges, which are templates where the layouts differ. Absent
// optional parts mostly write nothing, so old contents would show through.
constexpr Accept kSibAccepts[] = {{1, N::BCCH_DL_SCH_Message::type}};

// RSRQ and SINR range numbers as the 4-byte floats the host reads.
uint32_t FloatBits(int64_t v) {
  // The range number itself is converted, not a value in dB: 87 becomes 87.0f, stored as
  // 0x42AE0000. A plain integer store would leave 0x00000057, which read as a float is close to
  // zero.
  return std::bit_cast<uint32_t>(float(v));
}

// Two nested lists, each cut at the room of its array. The counts are written after the loops, so
// they cover the entries filled and not the entries sent.
void CopyFreqBandListSib(Record<L::FreqBandListSibRecord> r, Ref list) {
  using R = L::FreqBandListSibRecord;
  using E = L::MultiBandEntry;
  size_t j = 0;
  for (; j < list.size() && j < R::bands.kCount; ++j) {
    Record<E> e = r.Entry(R::bands, j);
    Ref info = list[j];
    e.Set(E::freqBandIndicatorNR, info[N::NR_MultiBandInfo::freqBandIndicatorNR].integer());
    // The list is optional and is not tested: an absent one is taken to have size 0, so the loop
    // does not run and nsPmaxCount is written as 0.
    Ref pmax = info[N::NR_MultiBandInfo::nr_NS_PmaxList];
    size_t k = 0;
    for (; k < pmax.size() && k < E::nsPmax.kCount; ++k) {
      Record<L::NsPmaxEntry> p = e.Entry(E::nsPmax, k);
      Opt(p, pmax[k][N::NR_NS_PmaxValue::additionalPmax], L::NsPmaxEntry::additionalPmaxPresent,
          L::NsPmaxEntry::additionalPmax);
      p.Set(L::NsPmaxEntry::additionalSpectrumEmission,
            pmax[k][N::NR_NS_PmaxValue::additionalSpectrumEmission].integer());
    }
    e.Set(E::nsPmaxCount, k);
  }
  r.Set(R::count, j);
}

// Used for SIB4 carriers; SIB2 lays the same data out differently and does it inline.
void CopySsbMtc(Record<L::SsbMtcRecord> r, Ref smtc) {
  using R = L::SsbMtcRecord;
  Ref p = smtc[N::SSB_MTC::periodicityAndOffset];
  // The alternatives are numbered from 1, and each has its own offset slot. For sf20, the third,
  // with offset 7, periodicity becomes 3 and offsets[2] becomes 7, while the other slots stay
  // untouched. A choice of 0 or one beyond the slots writes neither, which also keeps a - 1 from
  // wrapping below zero.
  if (const uint32_t a = p.choice(); a >= 1 && a <= R::offsets.kCount) {
    r.Set(R::periodicity, a);
    r.Entry(R::offsets, a - 1).Set(L::Int32Slot::value, p.chosen().integer());
  }
  r.Set(R::duration, smtc[N::SSB_MTC::duration].enumerated(0));
}

// The thresholds of absThreshSS-BlocksConsolidation, shared by SIB2 and SIB4.
template <class Layout>
void CopyConsolidation(Record<Layout>& r, Ref t) {
  using T = N::ThresholdNR;
  r.Set(Layout::consolidationPresent, 1);
  // RSRP is stored as the integer it is, while RSRQ and SINR below go through FloatBits. That is
  // why those two cannot use Opt and set their flags by hand.
  Opt(r, t[T::thresholdRSRP], Layout::thresholdRsrpPresent, Layout::thresholdRsrp);
  if (Ref q = t[T::thresholdRSRQ]) {
    r.Set(Layout::thresholdRsrqPresent, 1);
    r.Set(Layout::thresholdRsrq, FloatBits(q.integer()));
  }
  if (Ref s = t[T::thresholdSINR]) {
    r.Set(Layout::thresholdSinrPresent, 1);
    r.Set(Layout::thresholdSinr, FloatBits(s.integer()));
  }
}

// The chosen bitmap of ssb-ToMeasure with its bit count.
template <class Layout>
void CopySsbToMeasure(Record<Layout>& r, Ref m) {
  using S = N::SSB_ToMeasure;
  r.Set(Layout::ssbToMeasurePresent, 1);
  // The three bitmaps are alternatives of one choice and have separate fields. At most one bit
  // count is written, and that count tells the reader which bitmap was sent, provided the others
  // were clear beforehand.
  if (Ref b = m[S::shortBitmap]) {
    r.Set(Layout::shortBitmapBits, b.bitCount());
    SetBits(r, Layout::shortBitmap, b);
  }
  if (Ref b = m[S::mediumBitmap]) {
    r.Set(Layout::mediumBitmapBits, b.bitCount());
    SetBits(r, Layout::mediumBitmap, b);
  }
  if (Ref b = m[S::longBitmap]) {
    r.Set(Layout::longBitmapBits, b.bitCount());
    SetBits(r, Layout::longBitmap, b);
  }
}

// At most 80 bits of measurementSlots, whatever room the layout has.
template <class Layout, size_t O, size_t W>
void CopyMeasurementSlots(Record<Layout>& r, rrc::family::BytesAt<O, W> field, Ref slots) {
  // The buffer starts out uninitialised, so only the counted part of it is passed on to the
  // record. A string of 40 bits sets the first 40 elements of the field and leaves the rest as
  // they were.
  uint8_t bits[W];
  const int count = UnpackBitString(bits, W, slots, 80);
  r.Set(field, bits, size_t(count) < 80 ? size_t(count) : 80);
}

// Entry names the ASN.1 type and must be given by the caller; the rest is deduced. The intra- and
// inter-frequency neighbour types have the same members, so one body fills the same entry layout
// for both SIB3 and the SIB4 carriers.
template <class Entry, class Layout, class C, class List>
void CopyNeighbours(Record<Layout>& r, Ref list, C count, List slots) {
  using E = L::SibNeighbourEntry;
  size_t i = 0;
  for (; i < list.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    Ref c = list[i];
    e.Set(E::physCellId, c[Entry::physCellId].integer());
    e.Set(E::qOffsetCell, c[Entry::q_OffsetCell].enumerated(0));
    Opt(e, c[Entry::q_RxLevMinOffsetCell], E::qRxLevMinOffsetCellPresent, E::qRxLevMinOffsetCell);
    Opt(e, c[Entry::q_RxLevMinOffsetCellSUL], E::qRxLevMinOffsetCellSulPresent,
        E::qRxLevMinOffsetCellSul);
    Opt(e, c[Entry::q_QualMinOffsetCell], E::qQualMinOffsetCellPresent, E::qQualMinOffsetCell);
  }
  r.Set(count, i);
}

// Range is the ASN.1 type, which lets NR and E-UTRA cell ranges share one entry layout. An
// excluded cell may come with a start alone; no length is made up for it, and rangePresent tells
// the reader which case it is.
template <class Range, class Layout, class C, class List>
void CopyRanges(Record<Layout>& r, Ref list, C count, List slots) {
  using E = L::SibRangeEntry;
  size_t i = 0;
  for (; i < list.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    e.Set(E::start, list[i][Range::start].integer());
    Opt(e, list[i][Range::range], E::rangePresent, E::range);
  }
  r.Set(count, i);
}

// The three field descriptors are parameters because SIB2, SIB4 and SIB5 keep these factors under
// different names or layouts. An absent sf writes nothing; once present, both factors are
// mandatory and share the one flag.
template <class Layout, class P, class M, class H>
void CopyScaleFactors(Record<Layout>& r, Ref sf, P present, M medium, H high) {
  if (!sf) return;
  r.Set(present, 1);
  r.Set(medium, sf[N::SpeedStateScaleFactors::sf_Medium].enumerated(0));
  r.Set(high, sf[N::SpeedStateScaleFactors::sf_High].enumerated(0));
}

void CopySib2Common(Record<L::Sib2Record>& r, Ref c) {
  using R = L::Sib2Record;
  using C = N::SIB2::cellReselectionInfoCommon_;
  Opt(r, c[C::nrofSS_BlocksToAverage], R::nrofSsBlocksToAveragePresent, R::nrofSsBlocksToAverage);
  if (Ref t = c[C::absThreshSS_BlocksConsolidation]) CopyConsolidation(r, t);
  Opt(r, c[C::rangeToBestCell], R::rangeToBestCellPresent, R::rangeToBestCell);
  r.Set(R::qHyst, c[C::q_Hyst].enumerated(0));
  // The mobility parameters and the hysteresis factors arrive together or not at all, so
  // speedStatePresent covers all six values.
  if (Ref s = c[C::speedStateReselectionPars]) {
    using S = C::speedStateReselectionPars_;
    using M = N::MobilityStateParameters;
    r.Set(R::speedStatePresent, 1);
    Ref m = s[S::mobilityStateParameters];
    r.Set(R::tEvaluation, m[M::t_Evaluation].enumerated(0));
    r.Set(R::tHystNormal, m[M::t_HystNormal].enumerated(0));
    r.Set(R::nCellChangeMedium, m[M::n_CellChangeMedium].integer());
    r.Set(R::nCellChangeHigh, m[M::n_CellChangeHigh].integer());
    // These factors have a nested type of their own in the ASN.1 and no flag of their own in the
    // record, so CopyScaleFactors does not fit here.
    Ref sf = s[S::q_HystSF];
    r.Set(R::qHystSfMedium, sf[S::q_HystSF_::sf_Medium].enumerated(0));
    r.Set(R::qHystSfHigh, sf[S::q_HystSF_::sf_High].enumerated(0));
  }
}

// Shows the pattern used throughout: a mandatory field is set directly, and an optional one goes
// through Opt with its flag. A threshold or priority of 0 is a real value, so the reader has to
// look at the flag.
void CopySib2Serving(Record<L::Sib2Record>& r, Ref s) {
  using R = L::Sib2Record;
  using S = N::SIB2::cellReselectionServingFreqInfo_;
  Opt(r, s[S::s_NonIntraSearchP], R::sNonIntraSearchPPresent, R::sNonIntraSearchP);
  Opt(r, s[S::s_NonIntraSearchQ], R::sNonIntraSearchQPresent, R::sNonIntraSearchQ);
  r.Set(R::threshServingLowP, s[S::threshServingLowP].integer());
  Opt(r, s[S::threshServingLowQ], R::threshServingLowQPresent, R::threshServingLowQ);
  r.Set(R::cellReselectionPriority, s[S::cellReselectionPriority].integer());
  Opt(r, s[S::cellReselectionSubPriority], R::cellReselectionSubPriorityPresent,
      R::cellReselectionSubPriority);
}

void CopySib2IntraFreq(Record<L::Sib2Record>& r, Ref f) {
  using R = L::Sib2Record;
  using F = N::SIB2::intraFreqCellReselectionInfo_;
  r.Set(R::qRxLevMin, f[F::q_RxLevMin].integer());
  Opt(r, f[F::q_RxLevMinSUL], R::qRxLevMinSulPresent, R::qRxLevMinSul);
  Opt(r, f[F::q_QualMin], R::qQualMinPresent, R::qQualMin);
  r.Set(R::sIntraSearchP, f[F::s_IntraSearchP].integer());
  Opt(r, f[F::s_IntraSearchQ], R::sIntraSearchQPresent, R::sIntraSearchQ);
  r.Set(R::tReselectionNr, f[F::t_ReselectionNR].integer());
  // Band lists in this record have a flag beside them; the SIB4 carriers reuse the same nested
  // layout without one, and there the nested count has to serve.
  if (Ref b = f[F::frequencyBandList]) {
    r.Set(R::frequencyBandListPresent, 1);
    CopyFreqBandListSib(r.Entry(R::frequencyBandList, 0), b);
  }
  if (Ref b = f[F::frequencyBandListSUL]) {
    r.Set(R::frequencyBandListSulPresent, 1);
    CopyFreqBandListSib(r.Entry(R::frequencyBandListSul, 0), b);
  }
  Opt(r, f[F::p_Max], R::pMaxPresent, R::pMax);
  if (Ref smtc = f[F::smtc]) {
    r.Set(R::smtcPresent, 1);
    Ref p = smtc[N::SSB_MTC::periodicityAndOffset];
    if (const uint32_t a = p.choice(); a >= 1 && a <= R::smtcOffsets.kCount) {
      // SIB2 stores the periodicity as a row of flags rather than a number: the third alternative
      // gives 0, 0, 1 followed by zeros, and the offset goes to slot 2. The whole row is written,
      // so flags from earlier use are cleared. smtcPeriodicity must be at least as wide as
      // smtcOffsets has slots, because the test above checks only the latter.
      uint8_t chosen[R::smtcPeriodicity.kWidth] = {};
      chosen[a - 1] = 1;
      r.Set(R::smtcPeriodicity, chosen, sizeof chosen);
      r.Entry(R::smtcOffsets, a - 1).Set(L::Int32Slot::value, p.chosen().integer());
    }
    r.Set(R::smtcDuration, smtc[N::SSB_MTC::duration].enumerated(0));
  }
  if (Ref rssi = f[F::ss_RSSI_Measurement]) {
    Ref slots = rssi[N::SS_RSSI_Measurement::measurementSlots];
    r.Set(R::ssRssiMeasurementPresent, 1);
    // The bit count is stored as the message gives it; the limit of 80 applies only to the copy on
    // the next line.
    r.Set(R::measurementSlotsBits, slots.bitCount());
    CopyMeasurementSlots(r, R::measurementSlots, slots);
    r.Set(R::endSymbol, rssi[N::SS_RSSI_Measurement::endSymbol].integer());
  }
  if (Ref m = f[F::ssb_ToMeasure]) CopySsbToMeasure(r, m);
  r.Set(R::deriveSsbIndexFromCell, f[F::deriveSSB_IndexFromCell].boolean() ? 1 : 0);
  CopyScaleFactors(r, f[F::t_ReselectionNR_SF], R::tReselectionNrSfPresent,
                   R::tReselectionNrSfMedium, R::tReselectionNrSfHigh);
}

// The three parts fill separate fields of the record, so none of them depends on another having
// run first.
void CopySib2(Record<L::Sib2Record> r, Ref sib) {
  CopySib2Common(r, sib[N::SIB2::cellReselectionInfoCommon]);
  CopySib2Serving(r, sib[N::SIB2::cellReselectionServingFreqInfo]);
  CopySib2IntraFreq(r, sib[N::SIB2::intraFreqCellReselectionInfo]);
}

// Both lists are optional and have no presence flag. When one is absent its count is not written
// at all, so a reader gets 0 only from a record that was cleared beforehand.
void CopySib3(Record<L::Sib3Record> r, Ref sib) {
  using R = L::Sib3Record;
  if (Ref list = sib[N::SIB3::intraFreqNeighCellList])
    CopyNeighbours<N::IntraFreqNeighCellInfo>(r, list, R::neighbourCount, R::neighbours);
  if (Ref list = sib[N::SIB3::intraFreqExcludedCellList])
    CopyRanges<N::PCI_Range>(r, list, R::excludedCount, R::excluded);
}

// Fills one carrier of SIB4. It carries much the same settings as the intra-frequency part of SIB2
// and shares its helpers, but adds the carrier frequency, the reselection thresholds and its own
// neighbour and excluded lists.
void CopyInterFreqCarrier(Record<L::InterFreqCarrierEntry> e, Ref c) {
  using E = L::InterFreqCarrierEntry;
  using C = N::InterFreqCarrierFreqInfo;
  e.Set(E::dlCarrierFreq, c[C::dl_CarrierFreq].integer());
  e.Set(E::zero, 0);
  if (Ref b = c[C::frequencyBandList]) CopyFreqBandListSib(e.Entry(E::frequencyBandList, 0), b);
  if (Ref b = c[C::frequencyBandListSUL])
    CopyFreqBandListSib(e.Entry(E::frequencyBandListSul, 0), b);
  Opt(e, c[C::nrofSS_BlocksToAverage], E::nrofSsBlocksToAveragePresent, E::nrofSsBlocksToAverage);
  if (Ref t = c[C::absThreshSS_BlocksConsolidation]) CopyConsolidation(e, t);
  // Here the timing goes into a nested record through CopySsbMtc, with the periodicity as the
  // number of the alternative, not as the row of flags that SIB2 uses.
  if (Ref smtc = c[C::smtc]) {
    e.Set(E::smtcPresent, 1);
    CopySsbMtc(e.Entry(E::smtc, 0), smtc);
  }
  e.Set(E::ssbSubcarrierSpacing, c[C::ssbSubcarrierSpacing].enumerated(0));
  if (Ref m = c[C::ssb_ToMeasure]) CopySsbToMeasure(e, m);
  e.Set(E::deriveSsbIndexFromCell, c[C::deriveSSB_IndexFromCell].boolean() ? 1 : 0);
  if (Ref rssi = c[C::ss_RSSI_Measurement]) {
    Ref slots = rssi[N::SS_RSSI_Measurement::measurementSlots];
    e.Set(E::ssRssiMeasurementPresent, 1);
    e.Set(E::measurementSlotsBits, slots.bitCount());
    CopyMeasurementSlots(e, E::measurementSlots, slots);
    e.Set(E::endSymbol, rssi[N::SS_RSSI_Measurement::endSymbol].integer());
  }
  e.Set(E::qRxLevMin, c[C::q_RxLevMin].integer());
  Opt(e, c[C::q_RxLevMinSUL], E::qRxLevMinSulPresent, E::qRxLevMinSul);
  Opt(e, c[C::q_QualMin], E::qQualMinPresent, E::qQualMin);
  Opt(e, c[C::p_Max], E::pMaxPresent, E::pMax);
  e.Set(E::tReselectionNr, c[C::t_ReselectionNR].integer());
  CopyScaleFactors(e, c[C::t_ReselectionNR_SF], E::tReselectionNrSfPresent,
                   E::tReselectionNrSfMedium, E::tReselectionNrSfHigh);
  e.Set(E::threshXHighP, c[C::threshX_HighP].integer());
  e.Set(E::threshXLowP, c[C::threshX_LowP].integer());
  // The two quality thresholds come as a pair in one optional group, so a single flag covers both.
  if (Ref q = c[C::threshX_Q]) {
    e.Set(E::threshXQPresent, 1);
    e.Set(E::threshXHighQ, q[C::threshX_Q_::threshX_HighQ].integer());
    e.Set(E::threshXLowQ, q[C::threshX_Q_::threshX_LowQ].integer());
  }
  Opt(e, c[C::cellReselectionPriority], E::cellReselectionPriorityPresent,
      E::cellReselectionPriority);
  Opt(e, c[C::cellReselectionSubPriority], E::cellReselectionSubPriorityPresent,
      E::cellReselectionSubPriority);
  // Read through its default when not encoded.
  e.Set(E::qOffsetFreqPresent, 1);
  e.Set(E::qOffsetFreq, c[C::q_OffsetFreq].enumerated(0));
  if (Ref list = c[C::interFreqNeighCellList])
    CopyNeighbours<N::InterFreqNeighCellInfo>(e, list, E::neighbourCount, E::neighbours);
  if (Ref list = c[C::interFreqExcludedCellList])
    CopyRanges<N::PCI_Range>(e, list, E::excludedCount, E::excluded);
}

// The list is mandatory in SIB4 and is not tested, so carrierCount is written on each call; an
// empty list would give 0.
void CopySib4(Record<L::Sib4Record> r, Ref sib) {
  using R = L::Sib4Record;
  Ref list = sib[N::SIB4::interFreqCarrierFreqList];
  size_t i = 0;
  for (; i < list.size() && i < R::carriers.kCount; ++i)
    CopyInterFreqCarrier(r.Entry(R::carriers, i), list[i]);
  r.Set(R::carrierCount, i);
}

void CopyEutraCarrier(Record<L::CarrierFreqEutraEntry> e, Ref c) {
  using E = L::CarrierFreqEutraEntry;
  using C = N::CarrierFreqEUTRA;
  e.Set(E::carrierFreq, c[C::carrierFreq].integer());
  // Three levels deep: carrier, band, and the power limits of that band. Each level has its own
  // counter and writes its count once its loop has ended, into the record that holds the array.
  if (Ref bands = c[C::eutra_multiBandInfoList]) {
    size_t k = 0;
    for (; k < bands.size() && k < E::multiBands.kCount; ++k) {
      using B = L::EutraMultiBandEntry;
      Record<B> b = e.Entry(E::multiBands, k);
      b.Set(B::freqBandIndicator,
            bands[k][N::EUTRA_MultiBandInfo::eutra_FreqBandIndicator].integer());
      // Not tested for presence: a band without this list is taken to have size 0 and gets an
      // nsPmaxCount of 0.
      Ref pmax = bands[k][N::EUTRA_MultiBandInfo::eutra_NS_PmaxList];
      size_t m = 0;
      for (; m < pmax.size() && m < B::nsPmax.kCount; ++m) {
        Record<L::EutraNsPmaxEntry> p = b.Entry(B::nsPmax, m);
        p.Set(L::EutraNsPmaxEntry::additionalPmax,
              pmax[m][N::EUTRA_NS_PmaxValue::additionalPmax].integer());
        p.Set(L::EutraNsPmaxEntry::additionalSpectrumEmission,
              pmax[m][N::EUTRA_NS_PmaxValue::additionalSpectrumEmission].integer());
      }
      b.Set(B::nsPmaxCount, m);
    }
    e.Set(E::multiBandCount, k);
  }
  // E-UTRA neighbours have their own loop instead of CopyNeighbours, because the message type and
  // the entry layout both differ: there is no offset for a supplementary uplink here.
  if (Ref cells = c[C::eutra_FreqNeighCellList]) {
    using X = L::EutraNeighbourEntry;
    using F = N::EUTRA_FreqNeighCellInfo;
    size_t k = 0;
    for (; k < cells.size() && k < E::neighbours.kCount; ++k) {
      Record<X> x = e.Entry(E::neighbours, k);
      x.Set(X::physCellId, cells[k][F::physCellId].integer());
      Opt(x, cells[k][F::q_RxLevMinOffsetCell], X::qRxLevMinOffsetCellPresent,
          X::qRxLevMinOffsetCell);
      Opt(x, cells[k][F::q_QualMinOffsetCell], X::qQualMinOffsetCellPresent, X::qQualMinOffsetCell);
      // Renamed since the record was laid out: the cell's offset.
      x.Set(X::qOffsetCell, cells[k][F::dummy].enumerated(0));
    }
    e.Set(E::neighbourCount, k);
  }
  if (Ref list = c[C::eutra_ExcludedCellList])
    CopyRanges<N::EUTRA_PhysCellIdRange>(e, list, E::excludedCount, E::excluded);
  // The scalar fields follow the lists, but nothing depends on that order. Those set directly are
  // mandatory in the ASN.1.
  e.Set(E::allowedMeasBandwidth, c[C::allowedMeasBandwidth].enumerated(0));
  e.Set(E::presenceAntennaPort1, c[C::presenceAntennaPort1].boolean() ? 1 : 0);
  Opt(e, c[C::cellReselectionPriority], E::cellReselectionPriorityPresent,
      E::cellReselectionPriority);
  Opt(e, c[C::cellReselectionSubPriority], E::cellReselectionSubPriorityPresent,
      E::cellReselectionSubPriority);
  e.Set(E::threshXHigh, c[C::threshX_High].integer());
  e.Set(E::threshXLow, c[C::threshX_Low].integer());
  e.Set(E::qRxLevMin, c[C::q_RxLevMin].integer());
  e.Set(E::qQualMin, c[C::q_QualMin].integer());
  e.Set(E::pMaxEutra, c[C::p_MaxEUTRA].integer());
  if (Ref q = c[C::threshX_Q]) {
    e.Set(E::threshXQPresent, 1);
    e.Set(E::threshXHighQ, q[C::threshX_Q_::threshX_HighQ].integer());
    e.Set(E::threshXLowQ, q[C::threshX_Q_::threshX_LowQ].integer());
  }
}

void CopySib5(Record<L::Sib5Record> r, Ref sib) {
  using R = L::Sib5Record;
  // The reselection time and its scale factors apply to the whole block, so they sit in the record
  // itself, outside the carrier entries.
  r.Set(R::tReselectionEutra, sib[N::SIB5::t_ReselectionEUTRA].integer());
  CopyScaleFactors(r, sib[N::SIB5::t_ReselectionEUTRA_SF], R::tReselectionEutraSfPresent,
                   R::tReselectionEutraSfMedium, R::tReselectionEutraSfHigh);
  // The carrier list is optional in SIB5, unlike in SIB4. An absent one leaves carrierCount
  // unwritten instead of setting it to 0.
  if (Ref list = sib[N::SIB5::carrierFreqListEUTRA]) {
    size_t i = 0;
    for (; i < list.size() && i < R::carriers.kCount; ++i)
      CopyEutraCarrier(r.Entry(R::carriers, i), list[i]);
    r.Set(R::carrierCount, i);
  }
}

void CopySib9(Record<L::Sib9Record> r, Ref sib) {
  using R = L::Sib9Record;
  using T = N::SIB9::timeInfo_;
  Ref t = sib[N::SIB9::timeInfo];
  // timeInfo is the optional group that holds everything copied here. Without it only the type
  // number that CopySib has already stored is written, and timeInfoPresent stays as it was.
  if (!t) return;
  r.Set(R::timeInfoPresent, 1);
  // The low 32 bits of the 39-bit count.
  r.Set(R::timeInfoUtc, uint32_t(uint64_t(t[T::timeInfoUTC].integer())));
  if (Ref d = t[T::dayLightSavingTime]) {
    r.Set(R::dayLightSavingTimePresent, 1);
    // Daylight saving time is a bit string in the ASN.1, so it is turned into a number here and
    // cannot go through Opt like the integers below.
    r.Set(R::dayLightSavingTime, BitStringToUInt64(d));
  }
  Opt(r, t[T::leapSeconds], R::leapSecondsPresent, R::leapSeconds);
  Opt(r, t[T::localTimeOffset], R::localTimeOffsetPresent, R::localTimeOffset);
}

// The SIB at `position`; false when there is none.
bool CopySib(void* record, Ref message, int position) {
  // The path goes through several choices, ending at the list of blocks in a SystemInformation
  // message. A message of another kind, such as SIB1, has no such list, and the size test below is
  // what turns that into false.
  Ref list = Follow(message, {N::BCCH_DL_SCH_Message::message, N::BCCH_DL_SCH_MessageType::c1,
                              N::BCCH_DL_SCH_MessageType::c1_::systemInformation,
                              N::SystemInformation::criticalExtensions,
                              N::SystemInformation::criticalExtensions_::systemInformation,
                              N::SystemInformation_IEs::sib_TypeAndInfo});
  // The record pointer is tested here because the type field is read through it a few lines
  // further down, before any copier runs.
  if (position < 0 || size_t(position) >= list.size() || record == nullptr) return false;
  Ref entry = list[size_t(position)];
  // The number is the place of the block in the ASN.1 choice, counted from 1 and starting with
  // SIB2. It is therefore one less than the SIB number: SIB5 gives 4 and SIB9 gives 8.
  const uint32_t type = entry.choice();
  // The SIB9 layout is used only to reach the type field, whatever block was found. This holds
  // only as long as all the layouts keep that field in the same place at the start.
  Record<L::Sib9Record> head(record);
  // A caller asking only for the type leaves 1 in the first field.
  const bool typeOnly = Read(head, L::Sib9Record::type) == 1;
  // Must come after the read above. SIB2 has type 1, so storing the type first would make each
  // SIB2 look like a request for the type alone.
  head.Set(L::Sib9Record::type, type);
  // The type stays behind in the caller's record. After a SIB2 it is 1, so a caller that reuses
  // the record must reset the first field, or the next call returns the type and copies nothing
  // else.
  if (typeOnly) return true;
  Ref sib = entry.chosen();
  // Each case views the same memory in another layout, so the record must be large enough for
  // whichever block turns up. A caller that does not know the block can ask for the type first and
  // then call again.
  switch (type) {
    case 1:
      CopySib2(Record<L::Sib2Record>(record), sib);
      break;
    case 2:
      CopySib3(Record<L::Sib3Record>(record), sib);
      break;
    case 3:
      CopySib4(Record<L::Sib4Record>(record), sib);
      break;
    case 4:
      CopySib5(Record<L::Sib5Record>(record), sib);
      break;
    case 8:
      CopySib9(Record<L::Sib9Record>(record), sib);
      break;
    // Blocks without a copier, such as SIB6 with type 5, still count as found: the type is stored,
    // the rest of the record is left alone and the result is true.
    default:
      break;
  }
  return true;
}

}  // namespace
}  // namespace rrc::nr

// Despite its name, count is the zero-based position of the wanted block, not a number of blocks:
// 0 asks for the first one in the message. Each call copies one block at most. The lambda captures
// by reference, and record and count are parameters that live until the call returns.
TOVAN_EXPORT int Sigvane_5GNR_SIB(int channelType, const unsigned char* data, int length,
                                  void* record, int count) {
  return rrc::nr::RunNrExtraction(rrc::nr::kSibAccepts, channelType, data, length,
                                  [&](rrc::family::CodecSession&, const asn1::Value* v) {
                                    return rrc::nr::CopySib(record, asn1::Ref(v), count);
                                  });
}
