// The radio configuration exports: the dedicated settings of a set-up,
// re-establishment or reconfiguration, the TPC and sounding settings, the
// common settings of a handover target and the pilot PNs of a tunnelled
// CDMA2000 handover.

#include "rrc/layout/radio.h"

#include "lte.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using Phys = L::PhysicalConfigRecord;
using Mac = L::MacMainConfigRecord;
using Sps = L::SpsConfigRecord;
using Bearers = L::RadioBearerListRecord;
using Tpc = L::TpcSoundingRecord;
using Common = L::RadioCommonRecord;
using rrc::family::Record;

// Connection set-up and re-establishment travel on the first of these channels, reconfiguration
// and mobility commands on the second. Each getter passes the one it needs to Run as the wanted
// channel.
constexpr int kDlCcch = 2;
constexpr int kDlDcch = 3;
// GetPilotPn scans this many slots of the print state, so it must not exceed the length of the
// state's slots array.
constexpr size_t kGcsnaSlots = 12;

// ---- PhysicalConfigRecord

template <class Release, class Flag, class Value>
void SetRelease(Ref choice, Record<Phys>& r, Flag flag, Value value) {
  // A release alternative is an ASN.1 NULL with nothing to copy, so the value stored beside the
  // flag is a constant 1. The template argument names the choice type whose release member is
  // looked up; the flag and value fields are deduced from the call.
  if (choice[Release::release]) SetPresent(r, flag, value, 1);
}

// Works through the configuration one optional field at a time. A setup/release choice has
// separate flags for its two alternatives, so three states stay apart: released, set up, and not
// mentioned, where neither flag is written. The last matters because an omitted field generally
// means that the UE keeps its current setting.
void FillPhysical(Ref p, Record<Phys>& r) {
  using P = R::PhysicalConfigDedicated;
  r.Set(Phys::present, 1);
  if (Ref pdsch = p[P::pdsch_ConfigDedicated])
    SetPresent(r, Phys::pdschPresent, Phys::pA, Number(pdsch[R::PDSCH_ConfigDedicated::p_a]));
  {
    using A = R::PUCCH_ConfigDedicated::ackNackRepetition_;
    // The step through the PUCCH configuration is not tested on its own. When that configuration
    // is absent the Ref is empty, and both the release and the setup test below fail.
    Ref rep = p[P::pucch_ConfigDedicated][R::PUCCH_ConfigDedicated::ackNackRepetition];
    SetRelease<A>(rep, r, Phys::ackNackRepetitionReleasePresent, Phys::ackNackRepetitionRelease);
    if (Ref setup = rep[A::setup]) {
      SetPresent(r, Phys::ackNackRepetitionSetupPresent, Phys::repetitionFactor,
                 Number(setup[A::setup_::repetitionFactor]));
      r.Set(Phys::n1PucchAnRep, Number(setup[A::setup_::n1PUCCH_AN_Rep]));
    }
  }
  // One flag covers the three offsets, because they are mandatory together inside the PUSCH
  // settings. It is stored along with the first of them.
  if (Ref pusch = p[P::pusch_ConfigDedicated]) {
    using U = R::PUSCH_ConfigDedicated;
    SetPresent(r, Phys::puschPresent, Phys::betaOffsetAckIndex,
               Number(pusch[U::betaOffset_ACK_Index]));
    r.Set(Phys::betaOffsetRiIndex, Number(pusch[U::betaOffset_RI_Index]));
    r.Set(Phys::betaOffsetCqiIndex, Number(pusch[U::betaOffset_CQI_Index]));
  }
  if (Ref power = p[P::uplinkPowerControlDedicated]) {
    using U = R::UplinkPowerControlDedicated;
    SetPresent(r, Phys::uplinkPowerControlPresent, Phys::p0UePusch, Number(power[U::p0_UE_PUSCH]));
    r.Set(Phys::deltaMcsEnabled, Number(power[U::deltaMCS_Enabled]));
    r.Set(Phys::accumulationEnabled, Number(power[U::accumulationEnabled]));
    r.Set(Phys::p0UePucch, Number(power[U::p0_UE_PUCCH]));
    r.Set(Phys::pSrsOffset, Number(power[U::pSRS_Offset]));
    // The filter coefficient has a default in the ASN.1, unlike its neighbours. SetSent copies it
    // just when it was really in the message, so a default is not reported as a signalled value.
    SetSent(r, Phys::filterCoefficientPresent, Phys::filterCoefficient,
            power[U::filterCoefficient]);
  }
  using T = R::TPC_PDCCH_Config;
  using I = R::TPC_Index;
  {
    // The PUCCH power control commands. The RNTI is a bit string and is kept as a length and a
    // folded number. The index is a choice between format 3 and format 3A, so at most one of those
    // two flags is set, and the flag tells which format the number belongs to.
    Ref tpc = p[P::tpc_PDCCH_ConfigPUCCH];
    SetRelease<T>(tpc, r, Phys::tpcPucchReleasePresent, Phys::tpcPucchRelease);
    if (Ref setup = tpc[T::setup]) {
      r.Set(Phys::tpcPucchSetupPresent, 1);
      if (Ref rnti = setup[T::setup_::tpc_RNTI]; rnti.bitCount() > 0) {
        r.Set(Phys::tpcPucchRntiBitCount, rnti.bitCount());
        r.Set(Phys::tpcPucchRnti, Fold64(rnti));
      }
      Ref index = setup[T::setup_::tpc_Index];
      if (Ref f3 = index[I::indexOfFormat3])
        SetPresent(r, Phys::tpcPucchFormat3Present, Phys::tpcPucchFormat3, Number(f3));
      if (Ref f3a = index[I::indexOfFormat3A])
        SetPresent(r, Phys::tpcPucchFormat3aPresent, Phys::tpcPucchFormat3a, Number(f3a));
    }
  }
  {
    // The same steps for PUSCH, into its own set of fields. The two channels are configured
    // independently, so one may be released while the other is set up; a change to the handling of
    // one block normally belongs in the other as well.
    Ref tpc = p[P::tpc_PDCCH_ConfigPUSCH];
    SetRelease<T>(tpc, r, Phys::tpcPuschReleasePresent, Phys::tpcPuschRelease);
    if (Ref setup = tpc[T::setup]) {
      r.Set(Phys::tpcPuschSetupPresent, 1);
      if (Ref rnti = setup[T::setup_::tpc_RNTI]; rnti.bitCount() > 0) {
        r.Set(Phys::tpcPuschRntiBitCount, rnti.bitCount());
        r.Set(Phys::tpcPuschRnti, Fold64(rnti));
      }
      Ref index = setup[T::setup_::tpc_Index];
      if (Ref f3 = index[I::indexOfFormat3])
        SetPresent(r, Phys::tpcPuschFormat3Present, Phys::tpcPuschFormat3, Number(f3));
      if (Ref f3a = index[I::indexOfFormat3A])
        SetPresent(r, Phys::tpcPuschFormat3aPresent, Phys::tpcPuschFormat3a, Number(f3a));
    }
  }
  // Aperiodic and periodic reporting are both optional and do not exclude each other. The power
  // offset is mandatory here, so it is stored without a flag of its own and is covered by the flag
  // for the whole report configuration.
  if (Ref cqi = p[P::cqi_ReportConfig]) {
    using C = R::CQI_ReportConfig;
    using Q = R::CQI_ReportPeriodic;
    r.Set(Phys::cqiReportConfigPresent, 1);
    r.Set(Phys::nomPdschRsEpreOffset, Number(cqi[C::nomPDSCH_RS_EPRE_Offset]));
    if (Ref aperiodic = cqi[C::cqi_ReportModeAperiodic])
      SetPresent(r, Phys::cqiReportModeAperiodicPresent, Phys::cqiReportModeAperiodic,
                 Number(aperiodic));
    // The periodic part is again a setup/release choice. Its release flag is separate from an
    // absent aperiodic mode, so stopping periodic reports can be told from a message that does not
    // mention them.
    Ref periodic = cqi[C::cqi_ReportPeriodic];
    SetRelease<Q>(periodic, r, Phys::cqiReportPeriodicReleasePresent,
                  Phys::cqiReportPeriodicRelease);
    if (Ref setup = periodic[Q::setup]) {
      using S = Q::setup_;
      SetPresent(r, Phys::cqiReportPeriodicSetupPresent, Phys::cqiPucchResourceIndex,
                 Number(setup[S::cqi_PUCCH_ResourceIndex]));
      r.Set(Phys::cqiPmiConfigIndex, Number(setup[S::cqi_pmi_ConfigIndex]));
      // The format is a choice. Wideband carries no parameter, so a 1 stands in as its value,
      // while subband brings the number k. At most one of the two flags is written.
      Ref format = setup[S::cqi_FormatIndicatorPeriodic];
      if (format[S::cqi_FormatIndicatorPeriodic_::widebandCQI])
        SetPresent(r, Phys::widebandCqiPresent, Phys::widebandCqi, 1);
      if (Ref subband = format[S::cqi_FormatIndicatorPeriodic_::subbandCQI])
        SetPresent(r, Phys::subbandCqiPresent, Phys::subbandCqiK,
                   Number(subband[S::cqi_FormatIndicatorPeriodic_::subbandCQI_::k]));
      // Rank reporting is optional within a periodic set-up. Zero is a valid configuration index,
      // so the flag, not the number, says whether one was sent.
      if (Ref ri = setup[S::ri_ConfigIndex])
        SetPresent(r, Phys::riConfigIndexPresent, Phys::riConfigIndex, Number(ri));
      r.Set(Phys::simultaneousAckNackAndCqi, Number(setup[S::simultaneousAckNackAndCQI]));
    }
  }
  {
    using S = R::SoundingRS_UL_ConfigDedicated;
    // The seven sounding values are mandatory inside a setup and share one flag, stored with the
    // bandwidth. A release writes its own flag and leaves all seven untouched.
    Ref srs = p[P::soundingRS_UL_ConfigDedicated];
    SetRelease<S>(srs, r, Phys::srsReleasePresent, Phys::srsRelease);
    if (Ref setup = srs[S::setup]) {
      using U = S::setup_;
      SetPresent(r, Phys::srsSetupPresent, Phys::srsBandwidth, Number(setup[U::srs_Bandwidth]));
      r.Set(Phys::srsHoppingBandwidth, Number(setup[U::srs_HoppingBandwidth]));
      r.Set(Phys::freqDomainPosition, Number(setup[U::freqDomainPosition]));
      r.Set(Phys::duration, Number(setup[U::duration]));
      r.Set(Phys::srsConfigIndex, Number(setup[U::srs_ConfigIndex]));
      r.Set(Phys::transmissionComb, Number(setup[U::transmissionComb]));
      r.Set(Phys::cyclicShift, Number(setup[U::cyclicShift]));
    }
  }
  {
    using S = R::SchedulingRequestConfig;
    // A scheduling request resource follows the same pattern: one flag for a release, another for
    // a set-up whose three values belong together.
    Ref sr = p[P::schedulingRequestConfig];
    SetRelease<S>(sr, r, Phys::schedulingRequestReleasePresent, Phys::schedulingRequestRelease);
    if (Ref setup = sr[S::setup]) {
      using U = S::setup_;
      SetPresent(r, Phys::schedulingRequestSetupPresent, Phys::srPucchResourceIndex,
                 Number(setup[U::sr_PUCCH_ResourceIndex]));
      r.Set(Phys::srConfigIndex, Number(setup[U::sr_ConfigIndex]));
      r.Set(Phys::dsrTransMax, Number(setup[U::dsr_TransMax]));
    }
  }
  // These release 9 additions sit beside the original report configuration, not inside it. They
  // are therefore read outside the block above and are found even when the message leaves that
  // configuration out.
  Ref v920 = p[P::cqi_ReportConfig_v920];
  if (Ref mask = v920[R::CQI_ReportConfig_v920::cqi_Mask_r9])
    SetPresent(r, Phys::cqiMaskPresent, Phys::cqiMask, Number(mask));
  if (Ref pmi = v920[R::CQI_ReportConfig_v920::pmi_RI_Report_r9])
    SetPresent(r, Phys::pmiRiReportPresent, Phys::pmiRiReport, Number(pmi));
}

// ---- MacMainConfigRecord

void FillMac(Ref choice, Record<Mac>& r) {
  using M = R::MAC_MainConfig;
  // The argument is the choice between explicit and default MAC settings. The flag is set for
  // both, before the explicit value is looked up, so a record with this flag and nothing else
  // written stands for the default configuration.
  r.Set(Mac::present, 1);
  Ref mac = choice[R::RadioResourceConfigDedicated::mac_MainConfig_::explicitValue];
  if (!mac) return;
  // The whole uplink group is optional, and inside it the HARQ limit and the periodic buffer
  // status timer are optional again, hence their own flags. The retransmission timer and TTI
  // bundling are mandatory within the group and share its flag.
  if (Ref ul = mac[M::ul_SCH_Config]) {
    using U = M::ul_SCH_Config_;
    SetPresent(r, Mac::ulSchConfigPresent, Mac::retxBsrTimer, Number(ul[U::retxBSR_Timer]));
    r.Set(Mac::ttiBundling, Number(ul[U::ttiBundling]));
    if (Ref harq = ul[U::maxHARQ_Tx])
      SetPresent(r, Mac::maxHarqTxPresent, Mac::maxHarqTx, Number(harq));
    if (Ref bsr = ul[U::periodicBSR_Timer])
      SetPresent(r, Mac::periodicBsrTimerPresent, Mac::periodicBsrTimer, Number(bsr));
  }
  {
    using D = R::DRX_Config;
    // Discontinuous reception is a setup/release choice. In a setup the three timers share one
    // flag. The long cycle is itself a choice with one alternative per cycle length, and chosen()
    // reaches the offset without naming the alternative.
    Ref drx = mac[M::drx_Config];
    if (drx[D::release]) SetPresent(r, Mac::drxReleasePresent, Mac::drxRelease, 1);
    if (Ref setup = drx[D::setup]) {
      using S = D::setup_;
      SetPresent(r, Mac::drxSetupPresent, Mac::onDurationTimer, Number(setup[S::onDurationTimer]));
      r.Set(Mac::drxInactivityTimer, Number(setup[S::drx_InactivityTimer]));
      r.Set(Mac::drxRetransmissionTimer, Number(setup[S::drx_RetransmissionTimer]));
      // The offset of whichever cycle length; the length itself is not kept.
      SetPresent(r, Mac::longDrxCycleStartOffsetPresent, Mac::longDrxCycleStartOffset,
                 Number(setup[S::longDRX_CycleStartOffset].chosen()));
      // The short cycle is an optional addition to the long one, so both of its values hang on a
      // flag of their own. Without it the long cycle alone applies.
      if (Ref shortDrx = setup[S::shortDRX]) {
        SetPresent(r, Mac::shortDrxPresent, Mac::shortDrxCycle,
                   Number(shortDrx[S::shortDRX_::shortDRX_Cycle]));
        r.Set(Mac::drxShortCycleTimer, Number(shortDrx[S::shortDRX_::drxShortCycleTimer]));
      }
    }
  }
  // This timer is mandatory in an explicit MAC configuration, which is why it has no flag. It has
  // to stay after the early return above, or a default configuration would get a timer value that
  // was not signalled.
  r.Set(Mac::timeAlignmentTimerDedicated, Number(mac[M::timeAlignmentTimerDedicated]));
  {
    using H = M::phr_Config_;
    // Power headroom reporting, with separate flags for release and set-up. The three values are
    // mandatory in a set-up and depend on the one flag stored with the periodic timer.
    Ref phr = mac[M::phr_Config];
    if (phr[H::release]) SetPresent(r, Mac::phrReleasePresent, Mac::phrRelease, 1);
    if (Ref setup = phr[H::setup]) {
      SetPresent(r, Mac::phrSetupPresent, Mac::periodicPhrTimer,
                 Number(setup[H::setup_::periodicPHR_Timer]));
      r.Set(Mac::prohibitPhrTimer, Number(setup[H::setup_::prohibitPHR_Timer]));
      r.Set(Mac::dlPathlossChange, Number(setup[H::setup_::dl_PathlossChange]));
    }
  }
}

// ---- SpsConfigRecord

void FillSps(Ref sps, Record<Sps>& r) {
  using S = R::SPS_Config;
  // The RNTI, the downlink part and the uplink part are each optional and are tested separately. A
  // message may release one direction and set up the other, so no part may return early on behalf
  // of the rest.
  r.Set(Sps::present, 1);
  if (Ref rnti = sps[S::semiPersistSchedC_RNTI]) {
    // The flag is paired with the bit count, and the folded value follows by itself. A reader
    // needs both numbers, since the fold drops leading zeros.
    SetPresent(r, Sps::cRntiPresent, Sps::cRntiBitCount, rnti.bitCount());
    r.Set(Sps::cRnti, Fold64(rnti));
  }
  {
    using D = R::SPS_ConfigDL;
    Ref dl = sps[S::sps_ConfigDL];
    if (dl[D::release]) SetPresent(r, Sps::dlReleasePresent, Sps::dlRelease, 1);
    if (Ref setup = dl[D::setup]) {
      SetPresent(r, Sps::dlSetupPresent, Sps::semiPersistSchedIntervalDl,
                 Number(setup[D::setup_::semiPersistSchedIntervalDL]));
      r.Set(Sps::numberOfConfSpsProcesses, Number(setup[D::setup_::numberOfConfSPS_Processes]));
      // The persistent PUCCH resources are a list, so they go out as a count and an array through
      // the same helper that FillDedicated uses for released bearers.
      FillNumbers(setup[D::setup_::n1PUCCH_AN_PersistentList], r, Sps::n1PucchAnPersistentCount,
                  Sps::n1PucchAnPersistent);
    }
  }
  {
    using U = R::SPS_ConfigUL;
    Ref ul = sps[S::sps_ConfigUL];
    if (ul[U::release]) SetPresent(r, Sps::ulReleasePresent, Sps::ulRelease, 1);
    if (Ref setup = ul[U::setup]) {
      using T = U::setup_;
      SetPresent(r, Sps::ulSetupPresent, Sps::semiPersistSchedIntervalUl,
                 Number(setup[T::semiPersistSchedIntervalUL]));
      r.Set(Sps::implicitReleaseAfter, Number(setup[T::implicitReleaseAfter]));
      // The persistent power offsets are optional as a pair: either both values are stored under
      // the one flag, or neither is. They can be negative or zero, so a number by itself cannot
      // signal absence.
      if (Ref p0 = setup[T::p0_Persistent]) {
        SetPresent(r, Sps::p0PersistentPresent, Sps::p0NominalPuschPersistent,
                   Number(p0[T::p0_Persistent_::p0_NominalPUSCH_Persistent]));
        r.Set(Sps::p0UePuschPersistent, Number(p0[T::p0_Persistent_::p0_UE_PUSCH_Persistent]));
      }
      if (Ref two = setup[T::twoIntervalsConfig])
        SetPresent(r, Sps::twoIntervalsConfigPresent, Sps::twoIntervalsConfig, Number(two));
    }
  }
}

// ---- RadioBearerListRecord

// The RLC settings a bearer entry of either kind holds; the downlink AM
// settings only in the signalling radio bearer's.
template <class Entry>
void FillRlc(Ref rlc, Record<Entry>& e) {
  using C = R::RLC_Config;
  // RLC is a choice of four modes, so at most one of the blocks below stores anything. In the
  // acknowledged block the downlink reordering timer is copied when the entry type has a field for
  // it. That is decided at compile time by the requires test, so adding such a field to the data
  // bearer layout would switch the copy on there too.
  if (Ref am = rlc[C::am]) {
    Ref ul = am[C::am_::ul_AM_RLC];
    SetPresent(e, Entry::amPresent, Entry::tPollRetransmit,
               Number(ul[R::UL_AM_RLC::t_PollRetransmit]));
    e.Set(Entry::pollPdu, Number(ul[R::UL_AM_RLC::pollPDU]));
    e.Set(Entry::pollByte, Number(ul[R::UL_AM_RLC::pollByte]));
    e.Set(Entry::maxRetxThreshold, Number(ul[R::UL_AM_RLC::maxRetxThreshold]));
    if constexpr (requires { Entry::amTReordering; })
      e.Set(Entry::amTReordering, Number(am[C::am_::dl_AM_RLC][R::DL_AM_RLC::t_Reordering]));
  }
  // Bidirectional unacknowledged mode has a sequence number length for each direction, and the two
  // may differ. Just the downlink adds a reordering timer, because reordering is done by the
  // receiver.
  if (Ref bi = rlc[C::um_Bi_Directional]) {
    Ref dl = bi[C::um_Bi_Directional_::dl_UM_RLC];
    SetPresent(e, Entry::umBiPresent, Entry::umBiUlSnFieldLength,
               Number(bi[C::um_Bi_Directional_::ul_UM_RLC][R::UL_UM_RLC::sn_FieldLength]));
    e.Set(Entry::umBiDlSnFieldLength, Number(dl[R::DL_UM_RLC::sn_FieldLength]));
    e.Set(Entry::umBiTReordering, Number(dl[R::DL_UM_RLC::t_Reordering]));
  }
  if (Ref ul = rlc[C::um_Uni_Directional_UL])
    SetPresent(e, Entry::umUlPresent, Entry::umUlSnFieldLength,
               Number(ul[C::um_Uni_Directional_UL_::ul_UM_RLC][R::UL_UM_RLC::sn_FieldLength]));
  // The one-way downlink mode has its own flag and fields instead of reusing the bidirectional
  // ones, so the flags alone show which directions the bearer has.
  if (Ref dl = rlc[C::um_Uni_Directional_DL]) {
    Ref um = dl[C::um_Uni_Directional_DL_::dl_UM_RLC];
    SetPresent(e, Entry::umDlPresent, Entry::umDlSnFieldLength,
               Number(um[R::DL_UM_RLC::sn_FieldLength]));
    e.Set(Entry::umDlTReordering, Number(um[R::DL_UM_RLC::t_Reordering]));
  }
}

template <class Entry>
void FillLogicalChannel(Ref config, Record<Entry>& e) {
  using U = R::LogicalChannelConfig::ul_SpecificParameters_;
  // All the values here describe the uplink. When the group is absent nothing is written, not even
  // the flag. The logical channel group is optional within it, and since group 0 is valid it needs
  // a flag of its own.
  Ref ul = config[R::LogicalChannelConfig::ul_SpecificParameters];
  if (!ul) return;
  SetPresent(e, Entry::ulSpecificParametersPresent, Entry::priority, Number(ul[U::priority]));
  e.Set(Entry::prioritisedBitRate, Number(ul[U::prioritisedBitRate]));
  e.Set(Entry::bucketSizeDuration, Number(ul[U::bucketSizeDuration]));
  if (Ref group = ul[U::logicalChannelGroup])
    SetPresent(e, Entry::logicalChannelGroupPresent, Entry::logicalChannelGroup, Number(group));
}

// Fills one data radio bearer. Apart from the bearer identity, the fields are optional, because an
// entry may either add a bearer or modify parts of an existing one. Each is stored with a flag,
// and a modification that sends just a few settings leaves the other flags unwritten.
void FillDrb(Ref drb, Record<L::LteDrbEntry> e) {
  using D = R::DRB_ToAddMod;
  using E = L::LteDrbEntry;
  using P = R::PDCP_Config;
  e.Set(E::drbIdentity, Number(drb[D::drb_Identity]));
  if (Ref eps = drb[D::eps_BearerIdentity])
    SetPresent(e, E::epsBearerIdentityPresent, E::epsBearerIdentity, Number(eps));
  // PDCP settings may be absent as a whole; the lookups below then yield empty Refs and store
  // nothing. The two RLC-specific parts are tested separately, one giving the status report
  // setting and the other the sequence number size.
  Ref pdcp = drb[D::pdcp_Config];
  if (Ref discard = pdcp[P::discardTimer])
    SetPresent(e, E::discardTimerPresent, E::discardTimer, Number(discard));
  if (Ref am = pdcp[P::rlc_AM])
    SetPresent(e, E::rlcAmPresent, E::statusReportRequired,
               Number(am[P::rlc_AM_::statusReportRequired]));
  if (Ref um = pdcp[P::rlc_UM])
    SetPresent(e, E::rlcUmPresent, E::pdcpSnSize, Number(um[P::rlc_UM_::pdcp_SN_Size]));
  // Header compression is a choice between unused and ROHC. Just the latter writes anything,
  // starting with a 1 in the rohc field. The largest context id has a default, so it is flagged
  // when it was actually sent.
  if (Ref rohc = pdcp[P::headerCompression][P::headerCompression_::rohc]) {
    using H = P::headerCompression_::rohc_;
    e.Set(E::rohc, 1);
    SetSent(e, E::maxCidPresent, E::maxCid, rohc[H::maxCID]);
    Ref profiles = rohc[H::profiles];
    // The position in this array is the slot in the record, and the slot carries no profile
    // number. Profile 0x0001 lands in slot 0, 0x0006 in slot 4 and 0x0104 in slot 8, so reordering
    // the list would silently change what each slot means. The assertion below checks the length,
    // not the order.
    const asn1::Field flags[] = {
        H::profiles_::profile0x0001, H::profiles_::profile0x0002, H::profiles_::profile0x0003,
        H::profiles_::profile0x0004, H::profiles_::profile0x0006, H::profiles_::profile0x0101,
        H::profiles_::profile0x0102, H::profiles_::profile0x0103, H::profiles_::profile0x0104};
    static_assert(std::size(flags) == E::profiles.kCount);
    for (size_t b = 0; b < std::size(flags); ++b)
      e.Entry(E::profiles, b).Set(L::LteInt32Value::value, Number(profiles[flags[b]]));
  }
  if (Ref rlc = drb[D::rlc_Config]) FillRlc(rlc, e);
  // Sent when a bearer is added and normally left out when one is modified, so it depends on a
  // flag. The logical channel settings after it are likewise copied just when present.
  if (Ref lcid = drb[D::logicalChannelIdentity])
    SetPresent(e, E::logicalChannelIdentityPresent, E::logicalChannelIdentity, Number(lcid));
  if (Ref config = drb[D::logicalChannelConfig]) FillLogicalChannel(config, e);
}

// A signalling bearer offers explicit or default settings for both RLC and the logical channel.
// Just the explicit ones have values to copy. A default choice and an omitted field look alike in
// the entry: the identity is stored and none of the flags below it are.
void FillSrb(Ref srb, Record<L::LteSrbEntry> e) {
  using S = R::SRB_ToAddMod;
  using E = L::LteSrbEntry;
  e.Set(E::srbIdentity, Number(srb[S::srb_Identity]));
  if (Ref rlc = srb[S::rlc_Config][S::rlc_Config_::explicitValue]) FillRlc(rlc, e);
  if (Ref config = srb[S::logicalChannelConfig][S::logicalChannelConfig_::explicitValue])
    FillLogicalChannel(config, e);
}

template <class Fill, class Region, class Count>
void FillBearers(Ref list, Record<Bearers>& r, Region region, Count count, Fill fill) {
  // An absent list leaves the count unwritten, while a list that was sent stores the number of
  // entries filled. That is the smaller of the list length and the region size: five bearers
  // against a region of three would give a count of 3, and the last two would be left out.
  if (!list) return;
  size_t k = 0;
  for (; k < list.size() && k < region.kCount; ++k) fill(list[k], r.Entry(region, k));
  r.Set(count, k);
}

// Carries the caller's four output buffers, which are borrowed for the length of one call. Both
// getters initialise it by position and all members are void pointers, so swapping two of them
// would compile and send a configuration to the wrong buffer.
struct RadioRecords {
  void* physical;
  void* mac;
  void* sps;
  void* bearers;
};

// Splits one dedicated configuration over the four records. Set-up, re-establishment and
// reconfiguration share this function because they carry the same structure, so a change here
// affects both radio configuration exports.
void FillDedicated(Ref d, const RadioRecords& out) {
  using D = R::RadioResourceConfigDedicated;
  Record<Bearers> bearers(out.bearers);
  FillNumbers(d[D::drb_ToReleaseList], bearers, Bearers::drbReleaseCount, Bearers::drbReleased);
  FillBearers(d[D::drb_ToAddModList], bearers, Bearers::drbs, Bearers::drbCount, FillDrb);
  FillBearers(d[D::srb_ToAddModList], bearers, Bearers::srbs, Bearers::srbCount, FillSrb);
  // From here on a record is opened once its field is known to be present. A message without the
  // field therefore does not touch that buffer in this function.
  if (Ref sps = d[D::sps_Config]) {
    Record<Sps> r(out.sps);
    FillSps(sps, r);
  }
  if (Ref mac = d[D::mac_MainConfig]) {
    Record<Mac> r(out.mac);
    FillMac(mac, r);
  }
  if (Ref physical = d[D::physicalConfigDedicated]) {
    Record<Phys> r(out.physical);
    FillPhysical(physical, r);
  }
}

// ---- TpcSoundingRecord and RadioCommonRecord

void FillTpcSounding(Ref p, Record<Tpc>& r) {
  using P = R::PhysicalConfigDedicated;
  using T = R::TPC_PDCCH_Config;
  using I = R::TPC_Index;
  // Reads the same fields as FillPhysical but follows the setup alternatives alone. A release
  // stores nothing in this record, so it cannot be told from a field that was not sent; callers
  // who need that difference use the physical record.
  if (Ref setup = p[P::tpc_PDCCH_ConfigPUCCH][T::setup]) {
    Ref rnti = setup[T::setup_::tpc_RNTI];
    Ref index = setup[T::setup_::tpc_Index];
    r.Set(Tpc::pucchSetupPresent, 1);
    r.Set(Tpc::pucchRnti, Fold64(rnti));
    r.Set(Tpc::pucchRntiBitCount, rnti.bitCount());
    if (Ref f3 = index[I::indexOfFormat3])
      SetPresent(r, Tpc::pucchFormat3Present, Tpc::pucchFormat3, Number(f3));
    if (Ref f3a = index[I::indexOfFormat3A])
      SetPresent(r, Tpc::pucchFormat3aPresent, Tpc::pucchFormat3a, Number(f3a));
  }
  // Repeats the PUCCH steps for PUSCH, with separate flags, since either channel can be configured
  // without the other.
  if (Ref setup = p[P::tpc_PDCCH_ConfigPUSCH][T::setup]) {
    Ref rnti = setup[T::setup_::tpc_RNTI];
    Ref index = setup[T::setup_::tpc_Index];
    r.Set(Tpc::puschSetupPresent, 1);
    r.Set(Tpc::puschRnti, Fold64(rnti));
    r.Set(Tpc::puschRntiBitCount, rnti.bitCount());
    // Here the value comes before its flag.
    if (Ref f3 = index[I::indexOfFormat3]) {
      r.Set(Tpc::puschFormat3, Number(f3));
      r.Set(Tpc::puschFormat3Present, 1);
    }
    if (Ref f3a = index[I::indexOfFormat3A]) {
      r.Set(Tpc::puschFormat3a, Number(f3a));
      r.Set(Tpc::puschFormat3aPresent, 1);
    }
  }
  using S = R::SoundingRS_UL_ConfigDedicated;
  // Copies four of the dedicated sounding values. The bandwidth, hopping bandwidth and duration
  // are not kept here, though FillPhysical stores them. The cell-wide sounding settings reach this
  // same record through FillCommon.
  if (Ref setup = p[P::soundingRS_UL_ConfigDedicated][S::setup]) {
    r.Set(Tpc::srsSetupPresent, 1);
    r.Set(Tpc::freqDomainPosition, Number(setup[S::setup_::freqDomainPosition]));
    r.Set(Tpc::srsConfigIndex, Number(setup[S::setup_::srs_ConfigIndex]));
    r.Set(Tpc::transmissionComb, Number(setup[S::setup_::transmissionComb]));
    r.Set(Tpc::cyclicShift, Number(setup[S::setup_::cyclicShift]));
  }
}

// Writes to two records: the cell's common settings go to the first, while the common sounding
// settings go to the TPC record, beside the dedicated ones from FillTpcSounding. The caller must
// therefore pass the same TPC record to both functions.
void FillCommon(Ref c, Record<Common>& r, Record<Tpc>& tpc) {
  using C = R::RadioResourceConfigCommon;
  Ref prach = c[C::prach_Config];
  // Set without a test, because the common configuration and its root sequence index are mandatory
  // in the mobility information the caller has already found. The index is stored here in full,
  // whereas the mobility part of the reconfiguration export masks it to eight bits.
  SetPresent(r, Common::present, Common::rootSequenceIndex,
             Number(prach[R::PRACH_Config::rootSequenceIndex]));
  if (Ref info = prach[R::PRACH_Config::prach_ConfigInfo]) {
    using I = R::PRACH_ConfigInfo;
    SetPresent(r, Common::prachConfigInfoPresent, Common::prachConfigIndex,
               Number(info[I::prach_ConfigIndex]));
    r.Set(Common::highSpeedFlag, Number(info[I::highSpeedFlag]));
    r.Set(Common::zeroCorrelationZoneConfig, Number(info[I::zeroCorrelationZoneConfig]));
    r.Set(Common::prachFreqOffset, Number(info[I::prach_FreqOffset]));
  }
  // PHICH settings, the power limit and the TDD pattern are each optional with a flag of their
  // own. The power limit may be zero or negative, so its value cannot stand for absence, and a TDD
  // pattern is not expected for an FDD target cell.
  if (Ref phich = c[C::phich_Config]) {
    SetPresent(r, Common::phichConfigPresent, Common::phichDuration,
               Number(phich[R::PHICH_Config::phich_Duration]));
    r.Set(Common::phichResource, Number(phich[R::PHICH_Config::phich_Resource]));
  }
  if (Ref pMax = c[C::p_Max]) SetPresent(r, Common::pMaxPresent, Common::pMax, Number(pMax));
  if (Ref tdd = c[C::tdd_Config]) {
    SetPresent(r, Common::tddConfigPresent, Common::subframeAssignment,
               Number(tdd[R::TDD_Config::subframeAssignment]));
    r.Set(Common::specialSubframePatterns, Number(tdd[R::TDD_Config::specialSubframePatterns]));
  }
  using S = R::SoundingRS_UL_ConfigCommon;
  // Follows the setup alternative alone. A release of the common sounding settings leaves the two
  // fields and their flag unwritten.
  if (Ref setup = c[C::soundingRS_UL_ConfigCommon][S::setup]) {
    SetPresent(tpc, Tpc::srsCommonSetupPresent, Tpc::srsBandwidthConfig,
               Number(setup[S::setup_::srs_BandwidthConfig]));
    tpc.Set(Tpc::srsSubframeConfig, Number(setup[S::setup_::srs_SubframeConfig]));
  }
}

// ---- message paths

Ref DlCcchC1(const asn1::Value* v) {
  // Start of each downlink CCCH path. The result may be empty, and the helpers below accept that:
  // an empty Ref simply stays empty through their further steps.
  return Ref(v)[R::DL_CCCH_Message::message][R::DL_CCCH_MessageType::c1];
}

// Yields the release 8 contents of a set-up, or an empty Ref when c1 holds another message or a
// critical extension this path does not follow.
Ref SetupIes(Ref c1) {
  using S = R::RRCConnectionSetup;
  return c1[R::DL_CCCH_MessageType::c1_::rrcConnectionSetup][S::criticalExtensions]
           [S::criticalExtensions_::c1][S::criticalExtensions_::c1_::rrcConnectionSetup_r8];
}

// The counterpart for a re-establishment. Both helpers start from the same c1, which is a choice,
// so at most one of them finds its message.
Ref ReestablishmentIes(Ref c1) {
  using S = R::RRCConnectionReestablishment;
  return c1[R::DL_CCCH_MessageType::c1_::rrcConnectionReestablishment][S::criticalExtensions]
           [S::criticalExtensions_::c1]
           [S::criticalExtensions_::c1_::rrcConnectionReestablishment_r8];
}

Ref DlDcchC1(const asn1::Value* v) {
  return Ref(v)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1];
}

// Takes the decoded value rather than c1, since its callers need no other message from the DCCH.
// An empty result covers the other DCCH messages as well.
Ref ReconfigurationIes(const asn1::Value* v) {
  using C = R::RRCConnectionReconfiguration;
  return DlDcchC1(
      v)[R::DL_DCCH_MessageType::c1_::rrcConnectionReconfiguration][C::criticalExtensions]
        [C::criticalExtensions_::c1][C::criticalExtensions_::c1_::rrcConnectionReconfiguration_r8];
}

template <class Copy>
int Run(int channelType, int wanted, const uint8_t* data, int length, Copy&& copy) {
  // The channel is compared first, so a mismatch returns 1 before the data is decoded or an output
  // is written. The copy callback returns nothing, and the wrapper reports true for it: a decoded
  // message without the wanted field is a success that stores nothing.
  if (channelType != wanted) return 1;
  return rrc::family::RunExtraction(Lib(), ChannelPdu(channelType), data, length,
                                    [&](rrc::family::CodecSession& s, const asn1::Value* v) {
                                      copy(s, v);
                                      return true;
                                    });
}

}  // namespace

// Serves two messages through one call. They exclude each other inside c1, so FillDedicated runs
// at most once and the second test cannot overwrite what the first stored. The caller is not told
// which of the two it was.
int GetSetupRadioConfig(int channelType, const uint8_t* data, int length, void* physical, void* mac,
                        void* sps, void* bearers) {
  return Run(channelType, kDlCcch, data, length, [&](auto&, const asn1::Value* v) {
    const RadioRecords out{physical, mac, sps, bearers};
    Ref c1 = DlCcchC1(v);
    if (Ref ies = SetupIes(c1))
      FillDedicated(ies[R::RRCConnectionSetup_r8_IEs::radioResourceConfigDedicated], out);
    if (Ref ies = ReestablishmentIes(c1))
      FillDedicated(ies[R::RRCConnectionReestablishment_r8_IEs::radioResourceConfigDedicated], out);
  });
}

// Unlike in a set-up, the dedicated configuration is optional in a reconfiguration, so it is
// tested before FillDedicated is entered. A pure measurement reconfiguration leaves the four
// buffers as they were.
int GetReconfigurationRadioConfig(int channelType, const uint8_t* data, int length, void* physical,
                                  void* mac, void* sps, void* bearers) {
  return Run(channelType, kDlDcch, data, length, [&](auto&, const asn1::Value* v) {
    if (Ref d = ReconfigurationIes(
            v)[R::RRCConnectionReconfiguration_r8_IEs::radioResourceConfigDedicated])
      FillDedicated(d, RadioRecords{physical, mac, sps, bearers});
  });
}

// Looks at the set-up message alone. A re-establishment on the same channel decodes normally but
// gives an empty path here, and no settings are copied.
int GetSetupTpcSounding(int channelType, const uint8_t* data, int length, void* tpc) {
  return Run(channelType, kDlCcch, data, length, [&](auto&, const asn1::Value* v) {
    Ref p = SetupIes(DlCcchC1(v))[R::RRCConnectionSetup_r8_IEs::radioResourceConfigDedicated]
                                 [R::RadioResourceConfigDedicated::physicalConfigDedicated];
    Record<Tpc> r(tpc);
    if (p) FillTpcSounding(p, r);
  });
}

int GetReconfigurationTpcSounding(int channelType, const uint8_t* data, int length, void* tpc,
                                  void* common) {
  return Run(channelType, kDlDcch, data, length, [&](auto&, const asn1::Value* v) {
    using I = R::RRCConnectionReconfiguration_r8_IEs;
    Ref ies = ReconfigurationIes(v);
    // Opened before either test because both parts below may write to it: the dedicated settings
    // first, then the common sounding settings of a handover. They use different fields, so
    // neither replaces the other.
    Record<Tpc> t(tpc);
    if (Ref p = ies[I::radioResourceConfigDedicated]
                   [R::RadioResourceConfigDedicated::physicalConfigDedicated])
      FillTpcSounding(p, t);
    // Common settings come with a handover, so the second buffer is opened just in that case. In
    // an ordinary reconfiguration it is not touched.
    if (Ref mobility = ies[I::mobilityControlInfo]) {
      Record<Common> c(common);
      FillCommon(mobility[R::MobilityControlInfo::radioResourceConfigCommon], c, t);
    }
  });
}

// Extracts the CDMA2000 message tunnelled in a mobility command, has it parsed into a state, and
// counts the slots in use. The count is written at the very end, so the early returns leave the
// caller's value as it was; callers should set it beforehand.
int GetPilotPn(int channelType, const uint8_t* data, int length, int* count,
               GcsnaPrintState* state) {
  return Run(
      channelType, kDlDcch, data, length, [&](rrc::family::CodecSession& s, const asn1::Value* v) {
        using X = R::MobilityFromEUTRACommand;
        using I = R::MobilityFromEUTRACommand_r9_IEs;
        Ref r9 = DlDcchC1(v)[R::DL_DCCH_MessageType::c1_::mobilityFromEUTRACommand]
                            [X::criticalExtensions][X::criticalExtensions_::c1]
                            [X::criticalExtensions_::c1_::mobilityFromEUTRACommand_r9];
        // An empty path and a set fallback indicator both end here. The flag is read just after
        // the presence test, so the order of the two conditions matters.
        if (!r9 || r9[I::cs_FallbackIndicator].boolean()) return;
        Ref octets =
            r9[I::purpose][I::purpose_::e_CSFB_r9][R::E_CSFB_r9::messageContCDMA2000_1XRTT_r9];
        // The octets exist just when the purpose is the enhanced CS fallback and the optional
        // 1xRTT container was sent. Otherwise the length is zero and there is nothing to parse.
        if (octets.octetCount() == 0) return;
        // A caller without a state still gets the count of a fresh one.
        GcsnaPrintState fresh = FreshGcsnaPrintState();
        // The caller's state is used in place when given, so the parsed slots remain available
        // after the call. The local one lasts until the callback ends and serves the count alone.
        GcsnaPrintState* used = state != nullptr ? state : &fresh;
        PrintGcsnaMessage(s.text(), octets.octets(), int(octets.octetCount()), 1, used);
        // Used slots need not be adjacent, so all are checked: slots starting 120, 0, 48 and then
        // zeros count as 2. A pilot PN of 0 cannot be told from an empty slot and is not counted.
        int n = 0;
        for (size_t i = 0; i < kGcsnaSlots; ++i) n += used->slots[i] != 0 ? 1 : 0;
        if (count != nullptr) *count = n;
      });
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetrrcConnectionSetupRadioPHYConfigData(int channelType,
                                                                 const unsigned char* data,
                                                                 int length, void* physical,
                                                                 void* mac, void* sps,
                                                                 void* bearers) {
  return rrc::lte::GetSetupRadioConfig(channelType, data, length, physical, mac, sps, bearers);
}

TOVAN_EXPORT int Sigvane_GetRRC_RadioPHYConfig_Data(int channelType, const unsigned char* data,
                                                    int length, void* physical, void* mac,
                                                    void* sps, void* bearers) {
  return rrc::lte::GetReconfigurationRadioConfig(channelType, data, length, physical, mac, sps,
                                                 bearers);
}

TOVAN_EXPORT int Sigvane_GetrrcConnectionSetupTPCSoundRS(int channelType, const unsigned char* data,
                                                         int length, void* tpc) {
  return rrc::lte::GetSetupTpcSounding(channelType, data, length, tpc);
}

TOVAN_EXPORT int Sigvane_GetTPCSoundingRSData(int channelType, const unsigned char* data,
                                              int length, void* tpc, void* common) {
  return rrc::lte::GetReconfigurationTpcSounding(channelType, data, length, tpc, common);
}

// The state crosses the C boundary as a void pointer and is cast without a check. It must be null
// or point to a GcsnaPrintState laid out as this library has it.
TOVAN_EXPORT int Sigvane_GetPilotPN(int channelType, const unsigned char* data, int length,
                                    int* count, void* state) {
  return rrc::lte::GetPilotPn(channelType, data, length, count,
                              static_cast<rrc::lte::GcsnaPrintState*>(state));
}
