// The dedicated uplink bandwidth part: PUSCH and beam failure recovery
// configurations into their packed record; of PUCCH, configured grant and SRS
// only the flag and the release, which their own exports extract.

#include "cell_group.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using R = L::BwpUplinkDedicatedRecord;

// The caller has tested pc, so the present flag is set at once. The lists inside have counts but
// no flags: an absent list and an empty one look the same in a record that started zeroed.
void CopyPowerControl(Record<R>& r, Ref pc) {
  using P = N::PUSCH_PowerControl;
  r.Set(R::powerControlPresent, 1);
  Opt(r, pc[P::tpc_Accumulation], R::tpcAccumulationPresent, R::tpcAccumulation);
  Opt(r, pc[P::msg3_Alpha], R::msg3AlphaPresent, R::msg3Alpha);
  if (Ref list = pc[P::p0_AlphaSets]) {
    using E = L::P0AlphaSetEntry;
    using A = N::P0_PUSCH_AlphaSet;
    size_t i = 0;
    // Stops at the list's end or at the array's capacity, whichever comes first. The index then
    // holds the number of sets stored, which is what goes into p0AlphaSetCount, so the count never
    // points past the array.
    for (; i < list.size() && i < R::p0AlphaSets.kCount; ++i) {
      Record<E> e = r.Entry(R::p0AlphaSets, i);
      e.Set(E::p0AlphaSetId, list[i][A::p0_PUSCH_AlphaSetId].integer());
      Opt(e, list[i][A::p0], E::p0Present, E::p0);
      Opt(e, list[i][A::alpha], E::alphaPresent, E::alpha);
    }
    r.Set(R::p0AlphaSetCount, i);
  }
  if (Ref list = pc[P::pathlossReferenceRSToAddModList]) {
    using E = L::PathlossRsEntry;
    using S = N::PUSCH_PathlossReferenceRS;
    size_t i = 0;
    for (; i < list.size() && i < R::pathlossRss.kCount; ++i) {
      Record<E> e = r.Entry(R::pathlossRss, i);
      e.Set(E::pathlossRsId, list[i][S::pusch_PathlossReferenceRS_Id].integer());
      Ref rs = list[i][S::referenceSignal];
      // SSB and CSI-RS are alternatives of one choice, hence separate flags and fields. The flag
      // is needed because index 0 is valid for either.
      if (Ref s = rs[S::referenceSignal_::ssb_Index]) {
        e.Set(E::isSsbIndex, 1);
        e.Set(E::ssbIndex, s.integer());
      }
      if (Ref c = rs[S::referenceSignal_::csi_RS_Index]) {
        e.Set(E::isCsiRsIndex, 1);
        e.Set(E::csiRsIndex, c.integer());
      }
    }
    r.Set(R::pathlossRsCount, i);
  }
  if (Ref list = pc[P::pathlossReferenceRSToReleaseList])
    r.Set(R::pathlossReleaseCount, Int32List(r, R::pathlossReleases, list));
  Opt(r, pc[P::p0_NominalWithoutGrant], R::p0NominalPresent, R::p0Nominal);
  Opt(r, pc[P::twoPUSCH_PC_AdjustmentStates], R::twoStatesPresent, R::twoStates);
  Opt(r, pc[P::deltaMCS], R::deltaMcsPresent, R::deltaMcs);
  if (Ref list = pc[P::sri_PUSCH_MappingToAddModList]) {
    using E = L::SriMappingEntry;
    using S = N::SRI_PUSCH_PowerControl;
    size_t i = 0;
    for (; i < list.size() && i < R::sriMappings.kCount; ++i) {
      Record<E> e = r.Entry(R::sriMappings, i);
      // The mapping ties together ids from the lists above: a pathloss reference and a P0 and
      // alpha set. They are copied as numbers and not checked against those lists, which may refer
      // to entries configured by an earlier message.
      e.Set(E::sriPowerControlId, list[i][S::sri_PUSCH_PowerControlId].integer());
      e.Set(E::sriPathlossRsId, list[i][S::sri_PUSCH_PathlossReferenceRS_Id].integer());
      e.Set(E::sriP0AlphaSetId, list[i][S::sri_P0_PUSCH_AlphaSetId].integer());
      e.Set(E::sriClosedLoopIndex, list[i][S::sri_PUSCH_ClosedLoopIndex].enumerated(0));
    }
    r.Set(R::sriMappingCount, i);
  }
  // Keeps the length of the text, not the number of ids, unlike pathlossReleaseCount above, which
  // counts entries of an integer array.
  if (Ref list = pc[P::sri_PUSCH_MappingToReleaseList])
    r.Set(R::sriReleaseLength, ListText(r, R::sriRelease, list, 31).length);
}

void CopyBetaOffsets(Record<L::BetaOffsetsEntry> e, Ref b) {
  using B = N::BetaOffsets;
  // The position in this table is the slot in the record's flags and values arrays. Reordering it
  // would silently change what each slot means to a reader of the record; a new member has to go
  // at the end, together with the loop bound and both arrays.
  const asn1::Field fields[] = {B::betaOffsetACK_Index1,       B::betaOffsetACK_Index2,
                                B::betaOffsetACK_Index3,       B::betaOffsetCSI_Part1_Index1,
                                B::betaOffsetCSI_Part1_Index2, B::betaOffsetCSI_Part2_Index1,
                                B::betaOffsetCSI_Part2_Index2};
  for (size_t i = 0; i < 7; ++i) {
    Ref v = b[fields[i]];
    // Skipping leaves a gap and does not shift later values: if only the first and third offsets
    // are sent, slots 0 and 2 are filled and slot 1 keeps its flag unwritten.
    if (!v.present()) continue;
    // This flag is written through a 32-bit slot, unlike periodicityChosen in the downlink record,
    // which uses single bytes.
    e.Entry(L::BetaOffsetsEntry::flags, i).Set(L::Int32Slot::value, 1);
    e.Entry(L::BetaOffsetsEntry::values, i).Set(L::Int32Slot::value, v.integer());
  }
}

// The offsets are optional and either dynamic, a list with a count, or semi-static, a single set
// stored as entry 0. Both kinds go through CopyBetaOffsets and so share the same slot order. The
// scaling is written in either case, even without offsets.
void CopyUci(Record<R>& r, Ref uci) {
  using U = N::UCI_OnPUSCH;
  if (Ref beta = uci[U::betaOffsets]) {
    r.Set(R::betaOffsetsPresent, 1);
    if (Ref list = beta[U::betaOffsets_::dynamic]) {
      r.Set(R::isDynamic, 1);
      size_t i = 0;
      for (; i < list.size() && i < R::dynamic.kCount; ++i)
        CopyBetaOffsets(r.Entry(R::dynamic, i), list[i]);
      r.Set(R::dynamicCount, i);
    }
    if (Ref s = beta[U::betaOffsets_::semiStatic]) {
      r.Set(R::isSemiStatic, 1);
      CopyBetaOffsets(r.Entry(R::semiStatic, 0), s);
    }
  }
  r.Set(R::scaling, uci[U::scaling].enumerated(0));
}

void CopyPusch(Record<R>& r, Ref p) {
  using P = N::PUSCH_Config;
  Opt(r, p[P::dataScramblingIdentityPUSCH], R::dataScramblingPresent, R::dataScrambling);
  Opt(r, p[P::txConfig], R::txConfigPresent, R::txConfig);
  // The copier is passed as a function and used for both mapping types, so a change in
  // CopyDmrsUplinkConfig affects the two entries alike.
  SetupReleaseEntry<L::DmrsUplinkRecord>(r, p[P::dmrs_UplinkForPUSCH_MappingTypeA],
                                         R::dmrsTypeAPresent, R::dmrsTypeA, CopyDmrsUplinkConfig);
  SetupReleaseEntry<L::DmrsUplinkRecord>(r, p[P::dmrs_UplinkForPUSCH_MappingTypeB],
                                         R::dmrsTypeBPresent, R::dmrsTypeB, CopyDmrsUplinkConfig);
  if (Ref pc = p[P::pusch_PowerControl]) CopyPowerControl(r, pc);
  Opt(r, p[P::frequencyHopping], R::frequencyHoppingPresent, R::frequencyHopping);
  if (Ref list = p[P::frequencyHoppingOffsetLists]) {
    r.Set(R::hoppingOffsetsPresent, 1);
    r.Set(R::hoppingOffsetCount, Int32List(r, R::hoppingOffsets, list));
  }
  r.Set(R::resourceAllocation, p[P::resourceAllocation].enumerated(0));
  // The setup content is the list itself, so the returned Ref is walked directly with no member
  // lookup in between. Unlike the downlink list, a release is recorded here in fields of its own.
  if (Ref list = SetupRelease(r, p[P::pusch_TimeDomainAllocationList], R::timeDomainPresent,
                              R::timeDomainRelease, R::timeDomainReleased, R::timeDomainSetup)) {
    using T = N::PUSCH_TimeDomainResourceAllocation;
    using E = L::TimeDomainEntry;
    size_t i = 0;
    for (; i < list.size() && i < R::timeDomain.kCount; ++i) {
      Record<E> e = r.Entry(R::timeDomain, i);
      // The downlink copy uses the same entry layout, so the field k holds k2 here and k0 there.
      // It is optional and needs kPresent, since 0 is a valid offset.
      Opt(e, list[i][T::k2], E::kPresent, E::k);
      e.Set(E::mappingType, list[i][T::mappingType].enumerated(0));
      e.Set(E::startSymbolAndLength, list[i][T::startSymbolAndLength].integer());
    }
    r.Set(R::timeDomainCount, i);
  }
  Opt(r, p[P::pusch_AggregationFactor], R::aggregationFactorPresent, R::aggregationFactor);
  Opt(r, p[P::mcs_Table], R::mcsTablePresent, R::mcsTable);
  Opt(r, p[P::mcs_TableTransformPrecoder], R::mcsTableTpPresent, R::mcsTableTp);
  Opt(r, p[P::transformPrecoder], R::transformPrecoderPresent, R::transformPrecoder);
  Opt(r, p[P::codebookSubset], R::codebookSubsetPresent, R::codebookSubset);
  Opt(r, p[P::maxRank], R::maxRankPresent, R::maxRank);
  Opt(r, p[P::rbg_Size], R::rbgSizePresent, R::rbgSize);
  if (Ref uci = SetupRelease(r, p[P::uci_OnPUSCH], R::uciPresent, R::uciRelease, R::uciReleased,
                             R::uciSetup))
    CopyUci(r, uci);
  Opt(r, p[P::tp_pi2BPSK], R::tpPi2BpskPresent, R::tpPi2Bpsk);
}

// A candidate is given by an SSB or by a CSI-RS, and the flag set here is also the only sign that
// the entry is in use. An entry without either flag reads as unused, so the flags must not be
// dropped as redundant.
void CopyCandidateBeam(Record<L::CandidateBeamEntry> e, Ref beam) {
  using E = L::CandidateBeamEntry;
  if (Ref s = beam[N::PRACH_ResourceDedicatedBFR::ssb]) {
    e.Set(E::isSsb, 1);
    e.Set(E::ssb, s[N::BFR_SSB_Resource::ssb].integer());
    e.Set(E::ssbPreambleIndex, s[N::BFR_SSB_Resource::ra_PreambleIndex].integer());
  }
  if (Ref c = beam[N::PRACH_ResourceDedicatedBFR::csi_RS]) {
    using C = N::BFR_CSIRS_Resource;
    e.Set(E::isCsiRs, 1);
    e.Set(E::csiRs, c[C::csi_RS].integer());
    if (Ref list = c[C::ra_OccasionList]) {
      e.Set(E::occasionsPresent, 1);
      // The limit is taken from the field's own width less one, so it follows along if the layout
      // changes. The stored value is the length of the text, not the number of occasions.
      e.Set(E::occasionsLength, ListText(e, E::occasions, list, E::occasions.kWidth - 1).length);
    }
    // The preamble index is optional for CSI-RS and has its own flag, while the SSB alternative
    // above stores its index directly.
    Opt(e, c[C::ra_PreambleIndex], E::csiRsPreambleIndexPresent, E::csiRsPreambleIndex);
  }
}

// Runs only for setup content. Optional single values carry a flag each; the members of the RACH
// configuration have none and depend on rachConfigPresent as a group.
void CopyBeamFailureRecovery(Record<R>& r, Ref b) {
  using B = N::BeamFailureRecoveryConfig;
  Opt(r, b[B::rootSequenceIndex_BFR], R::rootSequenceIndexPresent, R::rootSequenceIndex);
  if (Ref g = b[B::rach_ConfigBFR]) {
    using G = N::RACH_ConfigGeneric;
    r.Set(R::rachConfigPresent, 1);
    r.Set(R::prachConfigurationIndex, g[G::prach_ConfigurationIndex].integer());
    r.Set(R::msg1Fdm, g[G::msg1_FDM].enumerated(0));
    r.Set(R::msg1FrequencyStart, g[G::msg1_FrequencyStart].integer());
    r.Set(R::zeroCorrelationZoneConfig, g[G::zeroCorrelationZoneConfig].integer());
    r.Set(R::preambleReceivedTargetPower, g[G::preambleReceivedTargetPower].integer());
    r.Set(R::preambleTransMax, g[G::preambleTransMax].enumerated(0));
    r.Set(R::powerRampingStep, g[G::powerRampingStep].enumerated(0));
    r.Set(R::raResponseWindow, g[G::ra_ResponseWindow].enumerated(0));
  }
  // The number of candidate beams has no field: each entry's alternative
  // flags tell whether it is used.
  if (Ref list = b[B::candidateBeamRSList]) {
    r.Set(R::candidateBeamsPresent, 1);
    // The index is local to the loop since no count is stored. Candidates beyond the array's
    // capacity are dropped, and nothing in the record shows that this happened.
    for (size_t i = 0; i < list.size() && i < R::candidateBeams.kCount; ++i)
      CopyCandidateBeam(r.Entry(R::candidateBeams, i), list[i]);
  }
  Opt(r, b[B::ssb_perRACH_Occasion], R::ssbPerRachOccasionPresent, R::ssbPerRachOccasion);
  Opt(r, b[B::ra_ssb_OccasionMaskIndex], R::occasionMaskIndexPresent, R::occasionMaskIndex);
  Opt(r, b[B::recoverySearchSpaceId], R::recoverySearchSpacePresent, R::recoverySearchSpace);
  // The ramping step comes with the group and is covered by raPrioritizationPresent; only the
  // backoff scaling factor is optional and has a flag of its own.
  if (Ref p = b[B::ra_Prioritization]) {
    using P = N::RA_Prioritization;
    r.Set(R::raPrioritizationPresent, 1);
    r.Set(R::powerRampingStepHighPriority, p[P::powerRampingStepHighPriority].enumerated(0));
    Opt(r, p[P::scalingFactorBI], R::scalingFactorBiPresent, R::scalingFactorBi);
  }
  Opt(r, b[B::beamFailureRecoveryTimer], R::bfrTimerPresent, R::bfrTimer);
}

}  // namespace

// Shared by both PUSCH mapping types. Transform precoding appears twice, once for phase tracking
// and once for DMRS scrambling, with separate flags for each; the two pairs must not be confused,
// as they are filled independently.
void CopyDmrsUplinkConfig(Ref dmrs, Record<L::DmrsUplinkRecord> r) {
  using D = N::DMRS_UplinkConfig;
  using T = L::DmrsUplinkRecord;
  Opt(r, dmrs[D::dmrs_Type], T::dmrsTypePresent, T::dmrsType);
  Opt(r, dmrs[D::dmrs_AdditionalPosition], T::additionalPositionPresent, T::additionalPosition);
  // Phase tracking is handled in a nested block and not with an early return as in the downlink,
  // because maxLength and the precoding members below must be copied even without it.
  if (Ref ptrs = SetupRelease(r, dmrs[D::phaseTrackingRS], T::ptrsPresent, T::ptrsRelease,
                              T::ptrsReleased, T::ptrsSetup)) {
    using P = N::PTRS_UplinkConfig;
    // The disabled and enabled parts are tested one after the other, not as alternatives, so a
    // message that holds both fills both.
    if (Ref d = ptrs[P::transformPrecoderDisabled]) {
      using X = P::transformPrecoderDisabled_;
      r.Set(T::ptrsDisabledPresent, 1);
      if (Ref f = d[X::frequencyDensity]) {
        r.Set(T::frequencyDensityPresent, 1);
        r.Set(T::frequencyDensityCount, Int32List(r, T::frequencyDensity, f));
      }
      if (Ref t = d[X::timeDensity]) {
        r.Set(T::timeDensityPresent, 1);
        r.Set(T::timeDensityCount, Int32List(r, T::timeDensity, t));
      }
      r.Set(T::maxNrofPorts, d[X::maxNrofPorts].enumerated(0));
      Opt(r, d[X::resourceElementOffset], T::resourceElementOffsetPresent,
          T::resourceElementOffset);
      r.Set(T::ptrsPower, d[X::ptrs_Power].enumerated(0));
    }
    if (Ref e = ptrs[P::transformPrecoderEnabled]) {
      using X = P::transformPrecoderEnabled_;
      r.Set(T::ptrsEnabledPresent, 1);
      // Copied without a test or flag of its own: sampleDensity belongs to the enabled part and is
      // covered by ptrsEnabledPresent. The count is whatever Int32List returns.
      r.Set(T::sampleDensityCount, Int32List(r, T::sampleDensity, e[X::sampleDensity]));
      Opt(r, e[X::timeDensityTransformPrecoding], T::timeDensityTpPresent, T::timeDensityTp);
    }
  }
  Opt(r, dmrs[D::maxLength], T::maxLengthPresent, T::maxLength);
  if (Ref d = dmrs[D::transformPrecodingDisabled]) {
    using X = D::transformPrecodingDisabled_;
    r.Set(T::precodingDisabledPresent, 1);
    Opt(r, d[X::scramblingID0], T::scramblingId0Present, T::scramblingId0);
    Opt(r, d[X::scramblingID1], T::scramblingId1Present, T::scramblingId1);
  }
  if (Ref e = dmrs[D::transformPrecodingEnabled]) {
    using X = D::transformPrecodingEnabled_;
    r.Set(T::precodingEnabledPresent, 1);
    Opt(r, e[X::nPUSCH_Identity], T::nPuschIdentityPresent, T::nPuschIdentity);
    Opt(r, e[X::sequenceGroupHopping], T::groupHoppingPresent, T::groupHopping);
    Opt(r, e[X::sequenceHopping], T::sequenceHoppingPresent, T::sequenceHopping);
  }
}

// The entry point for the uplink part. Five members are handled independently, so a release of one
// does not affect the others, and only PUSCH and beam failure recovery go on to a copier.
void CopyBwpUplinkDedicated(Ref bwp, Record<R> r) {
  using B = N::BWP_UplinkDedicated;
  // SetupReleaseFlag takes no setup field, and no content is taken from it. A setup must therefore
  // be read from the present flag together with the release fields.
  SetupReleaseFlag(r, bwp[B::pucch_Config], R::pucchPresent, R::pucchRelease, R::pucchReleased);
  if (Ref p = SetupRelease(r, bwp[B::pusch_Config], R::puschPresent, R::puschRelease,
                           R::puschReleased, R::puschSetup))
    CopyPusch(r, p);
  SetupReleaseFlag(r, bwp[B::configuredGrantConfig], R::configuredGrantPresent,
                   R::configuredGrantRelease, R::configuredGrantReleased);
  SetupReleaseFlag(r, bwp[B::srs_Config], R::srsPresent, R::srsRelease, R::srsReleased);
  if (Ref b = SetupRelease(r, bwp[B::beamFailureRecoveryConfig], R::bfrPresent, R::bfrRelease,
                           R::bfrReleased, R::bfrSetup))
    CopyBeamFailureRecovery(r, b);
}

}  // namespace rrc::nr
