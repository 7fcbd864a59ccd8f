// The SIB1 export: cell selection, cell access, SI scheduling, the serving
// cell's common configuration as broadcast, and the UE timers.

#include "rrc/layout/sib1.h"

#include "capability.h"
#include "common_copiers.h"
#include "platform/export.h"
#include "plmn_info.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

namespace {

// Channel type 1 is paired with BCCH_DL_SCH_Message, the root from which CopySib1 starts its
// descent to the SIB1.
constexpr Accept kSib1Accepts[] = {{1, N::BCCH_DL_SCH_Message::type}};

// The freqBandIndicatorNR of each entry of a MultiFrequencyBandListNR-SIB
// that carries one, in list order.
template <class Layout, size_t O, size_t W>
ListTextWritten SetSibBandText(Record<Layout>& r, rrc::family::TextAt<O, W> field, Ref list,
                               size_t limit) {
  // The array and the loop share the bound W, so values cannot overflow. An entry without a band
  // is skipped and uses up no place: bands 78, absent, 41 give values {78, 41} and n = 2.
  int64_t values[W];
  size_t n = 0;
  for (size_t i = 0; i < list.size() && n < W; ++i)
    if (Ref band = list[i][N::NR_MultiBandInfo::freqBandIndicatorNR]) values[n++] = band.integer();
  // The limit comes from the caller and is separate from W, as the downlink and uplink callers ask
  // for different limits on their text.
  return SetListText(r, field, values, n, limit);
}

// SCS-SpecificCarrier entries with their DC location.
template <class Layout, class Count, class List>
void CopyScsCarriers(Record<Layout>& r, Ref carriers, Count count, List slots) {
  using E = L::ScsCarrierEntry;
  using S = N::SCS_SpecificCarrier;
  // Declared outside the loop because its final value is also the stored count.
  size_t i = 0;
  for (; i < carriers.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    Ref c = carriers[i];
    e.Set(E::offsetToCarrier, c[S::offsetToCarrier].integer());
    e.Set(E::subcarrierSpacing, c[S::subcarrierSpacing].enumerated(0));
    e.Set(E::carrierBandwidth, c[S::carrierBandwidth].integer());
    Opt(e, c[S::txDirectCurrentLocation], E::txDirectCurrentLocationPresent,
        E::txDirectCurrentLocation);
  }
  // This is the number of entries written, not the length of the list. A list longer than the
  // slots is cut off, and the count then equals slots.kCount.
  r.Set(count, i);
}

void CopyPcchConfig(Record<L::ServingCellConfigCommonSibRecord>& r, Ref p) {
  using R = L::ServingCellConfigCommonSibRecord;
  using P = N::PCCH_Config;
  r.Set(R::defaultPagingCycle, p[P::defaultPagingCycle].enumerated(0));
  Ref offset = p[P::nAndPagingFrameOffset];
  // Choice numbers start at 1, so alternative a raises flag slot a - 1, and a number outside the
  // range writes neither flag nor offset. The offsets have no slot for oneT, which shifts them by
  // one more: quarterT is a = 3, so it raises flag slot 2 and puts its offset in slot 1.
  const uint32_t a = offset.choice();
  if (a >= 1 && a <= R::pagingFrameOffsetChosen.kCount) {
    r.Entry(R::pagingFrameOffsetChosen, a - 1).Set(L::Int32Slot::value, 1);
    // oneT carries no number in the message, so there is no integer to read and a fixed 0 is
    // stored. This test also keeps a - 2 from wrapping below zero.
    if (a == 1)
      r.Set(R::oneT, 0);
    else
      r.Entry(R::pagingFrameOffsets, a - 2).Set(L::Int32Slot::value, offset.chosen().integer());
  }
  r.Set(R::ns, p[P::ns].enumerated(0));
  if (Ref first = p[P::firstPDCCH_MonitoringOccasionOfPO]) {
    using E = L::FirstPdcchEntry;
    r.Set(R::firstPdcchPresent, 1);
    // Numbered from 1 like the paging frame offset, but each alternative here is a list of values,
    // so the flag and the entry use the same slot k - 1.
    const uint32_t k = first.choice();
    if (k >= 1 && k <= R::firstPdcchChosen.kCount) {
      r.Entry(R::firstPdcchChosen, k - 1).Set(L::Int32Slot::value, 1);
      Record<E> e = r.Entry(R::firstPdcch, k - 1);
      Ref values = first.chosen();
      // Values beyond the entry's capacity are dropped, and E::count gives how many were kept.
      size_t i = 0;
      for (; i < values.size() && i < E::values.kCount; ++i)
        e.Entry(E::values, i).Set(L::Int32Slot::value, values[i].integer());
      e.Set(E::count, i);
    }
  }
}

// Serves both the normal and the supplementary uplink, which differ only in the nested record
// passed in. The Record is taken by value but refers to the caller's memory, so what is set here
// lands in the enclosing SIB1 record.
void CopyUplinkConfigCommonSib(Ref u, Record<L::UplinkConfigCommonRecord> r) {
  using R = L::UplinkConfigCommonRecord;
  using F = N::FrequencyInfoUL_SIB;
  using U = N::UplinkConfigCommonSIB;
  if (Ref f = u[U::frequencyInfoUL]) {
    r.Set(R::frequencyInfoUlPresent, 1);
    if (Ref bands = f[F::frequencyBandList]) {
      r.Set(R::frequencyBandListPresent, 1);
      // The first entry decides whether text is written at all. The presence flag above is raised
      // for any list, so it does not by itself promise band text.
      if (bands[size_t(0)][N::NR_MultiBandInfo::freqBandIndicatorNR])
        SetSibBandText(r, R::bandList, bands, 25);
    }
    Opt(r, f[F::absoluteFrequencyPointA], R::absoluteFrequencyPointAPresent,
        R::absoluteFrequencyPointA);
    CopyScsCarriers(r, f[F::scs_SpecificCarrierList], R::scsCarrierCount, R::scsCarriers);
    Opt(r, f[F::p_Max], R::pMaxPresent, R::pMax);
    Opt(r, f[F::frequencyShift7p5khz], R::frequencyShift7p5khzPresent, R::frequencyShift7p5khz);
  }
  if (Ref bwp = u[U::initialUplinkBWP]) {
    r.Set(R::initialUplinkBwpPresent, 1);
    CopyBwpUplinkCommon(bwp, r.Entry(R::initialUplinkBwp, 0));
  }
  // The timer is mandatory in the uplink configuration, so it is stored without a presence flag,
  // unlike the two optional parts above it.
  r.Set(R::timeAlignment, u[U::timeAlignmentTimerCommon].enumerated(0));
}

void CopyServingCellConfigCommonSib(Ref s, Record<L::ServingCellConfigCommonSibRecord> r) {
  using R = L::ServingCellConfigCommonSibRecord;
  using S = N::ServingCellConfigCommonSIB;
  using D = N::DownlinkConfigCommonSIB;
  // The downlink part, with its frequency information, initial BWP, BCCH and PCCH configuration,
  // is mandatory in this structure. That is why it is read straight through, while the uplinks
  // below are tested first.
  Ref dl = s[S::downlinkConfigCommon];
  Ref f = dl[D::frequencyInfoDL];
  // The text is written while the argument is evaluated, and the length that comes back is then
  // stored beside it. The uplink has no such length field set.
  r.Set(R::bandListLength,
        SetSibBandText(r, R::bandList, f[N::FrequencyInfoDL_SIB::frequencyBandList], 16).length);
  r.Set(R::offsetToPointA, f[N::FrequencyInfoDL_SIB::offsetToPointA].integer());
  CopyScsCarriers(r, f[N::FrequencyInfoDL_SIB::scs_SpecificCarrierList], R::scsCarrierCount,
                  R::scsCarriers);
  CopyBwpDownlinkCommon(dl[D::initialDownlinkBWP], r.Entry(R::initialDownlinkBwp, 0));
  r.Set(R::modificationPeriodCoeff,
        dl[D::bcch_Config][N::BCCH_Config::modificationPeriodCoeff].enumerated(0));
  CopyPcchConfig(r, dl[D::pcch_Config]);
  if (Ref u = s[S::uplinkConfigCommon]) {
    r.Set(R::uplinkConfigCommonPresent, 1);
    CopyUplinkConfigCommonSib(u, r.Entry(R::uplinkConfigCommon, 0));
  }
  // Uses the same copier as the normal uplink, on a separate nested record, so both can be present
  // at once without overwriting each other.
  if (Ref u = s[S::supplementaryUplink]) {
    r.Set(R::supplementaryUplinkPresent, 1);
    CopyUplinkConfigCommonSib(u, r.Entry(R::supplementaryUplink, 0));
  }
  Opt(r, s[S::n_TimingAdvanceOffset], R::nTimingAdvanceOffsetPresent, R::nTimingAdvanceOffset);
  using B = S::ssb_PositionsInBurst_;
  Ref burst = s[S::ssb_PositionsInBurst];
  // The burst positions are mandatory in the SIB, so the flag is raised without a test. The same
  // holds for the periodicity flag further down.
  r.Set(R::ssbPositionsInBurstPresent, 1);
  if (Ref bits = burst[B::inOneGroup]) {
    // The bit count is stored with the bits so that a reader knows how many of them belong to the
    // message.
    r.Set(R::inOneGroupBits, bits.bitCount());
    SetBits(r, R::inOneGroup, bits);
  }
  // groupPresence is optional, unlike inOneGroup, and therefore has a presence flag of its own.
  if (Ref bits = burst[B::groupPresence]) {
    r.Set(R::groupPresencePresent, 1);
    r.Set(R::groupPresenceBits, bits.bitCount());
    SetBits(r, R::groupPresence, bits);
  }
  r.Set(R::ssbPeriodicityPresent, 1);
  r.Set(R::ssbPeriodicity, s[S::ssb_PeriodicityServingCell].enumerated(0));
  if (Ref t = s[S::tdd_UL_DL_ConfigurationCommon]) {
    using T = N::TDD_UL_DL_ConfigCommon;
    r.Set(R::tddPresent, 1);
    r.Set(R::referenceSubcarrierSpacing, t[T::referenceSubcarrierSpacing].enumerated(0));
    CopyTddPattern(t[T::pattern1], r.Entry(R::pattern1, 0));
    // The second pattern is optional inside the TDD configuration; the first is always part of it
    // and needs no flag.
    if (Ref p2 = t[T::pattern2]) {
      r.Set(R::pattern2Present, 1);
      CopyTddPattern(p2, r.Entry(R::pattern2, 0));
    }
  }
  r.Set(R::ssPbchBlockPower, s[S::ss_PBCH_BlockPower].integer());
}

void CopyCellSelection(Record<L::Sib1Record>& r, Ref c) {
  using R = L::Sib1Record;
  using C = N::SIB1::cellSelectionInfo_;
  r.Set(R::qRxLevMin, c[C::q_RxLevMin].integer());
  Opt(r, c[C::q_RxLevMinOffset], R::qRxLevMinOffsetPresent, R::qRxLevMinOffset);
  Opt(r, c[C::q_RxLevMinSUL], R::qRxLevMinSulPresent, R::qRxLevMinSul);
  // The quality offset is looked at only when q_QualMin itself is present, since it has no meaning
  // without the minimum it adjusts.
  if (Ref q = c[C::q_QualMin]) {
    Opt(r, q, R::qQualMinPresent, R::qQualMin);
    Opt(r, c[C::q_QualMinOffset], R::qQualMinOffsetPresent, R::qQualMinOffset);
  }
}

void CopyPlmnInfos(Record<L::Sib1Record>& r, Ref infos) {
  using R = L::Sib1Record;
  using E = L::PlmnIdentityInfo;
  size_t i = 0;
  for (; i < infos.size() && i < R::plmnInfos.kCount; ++i) {
    Record<E> e = r.Entry(R::plmnInfos, i);
    CopyPlmnInfo(e, infos[i]);
    // The field named zero takes the number of PLMN identities in this entry, capped at the slots
    // of E::plmns, so a reader looping up to it stays inside the entry.
    const size_t ids = infos[i][N::PLMN_IdentityInfo::plmn_IdentityList].size();
    e.Set(E::zero, ids < E::plmns.kCount ? ids : E::plmns.kCount);
  }
  // Counts the entries copied, which is less than the list's length when the list outgrows the
  // slots.
  r.Set(R::plmnInfoCount, i);
}

// One SI-RequestConfig; the SUL one sits in the record with four bytes more
// between its two flags.
template <class P, class O, class G, class S, class QP, class Q>
void CopySiRequestConfig(Record<L::Sib1Record>& r, Ref c, P present, O occasionsPresent, G generic,
                         S ssbPerRachOccasion, QP periodPresent, Q period) {
  using C = N::SI_RequestConfig;
  // Both callers have already tested c, so the flag is raised without another check.
  r.Set(present, 1);
  // The RACH occasions and the request period are independent options: either can be present
  // without the other, and each has its own flag.
  if (Ref o = c[C::rach_OccasionsSI]) {
    r.Set(occasionsPresent, 1);
    CopyRachConfigGeneric(o[C::rach_OccasionsSI_::rach_ConfigSI], r.Entry(generic, 0));
    r.Set(ssbPerRachOccasion, o[C::rach_OccasionsSI_::ssb_perRACH_Occasion].enumerated(0));
  }
  Opt(r, c[C::si_RequestPeriod], periodPresent, period);
}

void CopySiScheduling(Record<L::Sib1Record>& r, Ref s) {
  using R = L::Sib1Record;
  using S = N::SI_SchedulingInfo;
  r.Set(R::siSchedulingInfoPresent, 1);
  r.Set(R::siWindowLength, s[S::si_WindowLength].enumerated(0));
  if (Ref c = s[S::si_RequestConfig])
    CopySiRequestConfig(r, c, R::siRequestConfigPresent, R::rachOccasionsSiPresent, R::rachConfigSi,
                        R::ssbPerRachOccasion, R::siRequestPeriodPresent, R::siRequestPeriod);
  // The two request configurations are separate options with separate fields, so this call leaves
  // what the previous one stored untouched.
  if (Ref c = s[S::si_RequestConfigSUL])
    CopySiRequestConfig(r, c, R::siRequestConfigSulPresent, R::rachOccasionsSiSulPresent,
                        R::rachConfigSiSul, R::ssbPerRachOccasionSul, R::siRequestPeriodSulPresent,
                        R::siRequestPeriodSul);
  if (Ref id = s[S::systemInformationAreaID]) {
    r.Set(R::systemInformationAreaIdPresent, 1);
    // The area ID is a bit string of 24 bits, so it fits in the integer without loss.
    r.Set(R::systemInformationAreaId, BitStringToUInt64(id));
  }
}

bool CopySib1(void* record, Ref message) {
  // Each step selects one level of the nested choices. A message of another kind on the same
  // channel, such as a SystemInformation message, has no SIB1 at the end of this path and gives an
  // empty Ref.
  Ref sib = Follow(message, {N::BCCH_DL_SCH_Message::message, N::BCCH_DL_SCH_MessageType::c1,
                             N::BCCH_DL_SCH_MessageType::c1_::systemInformationBlockType1});
  // Both checks must come before the Record is used, because everything after this point writes
  // through the pointer. A false return here leaves the record untouched.
  if (!sib || record == nullptr) return false;
  using R = L::Sib1Record;
  using S = N::SIB1;
  Record<R> r(record);
  if (Ref c = sib[S::cellSelectionInfo]) CopyCellSelection(r, c);
  CopyPlmnInfos(r, sib[S::cellAccessRelatedInfo][N::CellAccessRelatedInfo::plmn_IdentityInfoList]);
  if (Ref c = sib[S::connEstFailureControl]) {
    using C = N::ConnEstFailureControl;
    // Flags like this one are raised when a part is present and not lowered when it is absent, so
    // an absent part leaves the caller's bytes as they were.
    r.Set(R::connEstFailureControlPresent, 1);
    r.Set(R::connEstFailCount, c[C::connEstFailCount].enumerated(0));
    r.Set(R::connEstFailOffsetValidity, c[C::connEstFailOffsetValidity].enumerated(0));
    Opt(r, c[C::connEstFailOffset], R::connEstFailOffsetPresent, R::connEstFailOffset);
  }
  if (Ref s = sib[S::si_SchedulingInfo]) CopySiScheduling(r, s);
  if (Ref s = sib[S::servingCellConfigCommon]) {
    r.Set(R::servingCellConfigCommonPresent, 1);
    CopyServingCellConfigCommonSib(s, r.Entry(R::servingCellConfigCommon, 0));
  }
  Opt(r, sib[S::ims_EmergencySupport], R::imsEmergencySupportPresent, R::imsEmergencySupport);
  Opt(r, sib[S::eCallOverIMS_Support], R::eCallOverImsSupportPresent, R::eCallOverImsSupport);
  if (Ref t = sib[S::ue_TimersAndConstants]) {
    using T = N::UE_TimersAndConstants;
    r.Set(R::ueTimersPresent, 1);
    // The order is the contract with the reader of R::ueTimers: slot i holds the value of
    // timers[i], so slot 3 is n310. The loop is bounded by the record's slot count, so this array
    // needs at least that many names, in the same order as the slots.
    const asn1::Field timers[] = {T::t300, T::t301, T::t310, T::n310, T::t311, T::n311, T::t319};
    for (size_t i = 0; i < R::ueTimers.kCount; ++i)
      r.Entry(R::ueTimers, i).Set(L::ByteSlot::value, t[timers[i]].enumerated(0));
  }
  return true;
}

}  // namespace
}  // namespace rrc::nr

// Only the decoded value is used here; the codec session is ignored because no nested container
// has to be opened for the SIB1. The record pointer may be null, in which case CopySib1 reports
// false.
TOVAN_EXPORT int Sigvane_5GNR_SIB1(int channelType, const unsigned char* data, int length,
                                   void* record) {
  return rrc::nr::RunNrExtraction(rrc::nr::kSib1Accepts, channelType, data, length,
                                  [&](rrc::family::CodecSession&, const asn1::Value* v) {
                                    return rrc::nr::CopySib1(record, asn1::Ref(v));
                                  });
}
