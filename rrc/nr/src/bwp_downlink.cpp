// The dedicated downlink bandwidth part: PDCCH, PDSCH, SPS and radio link
// monitoring configurations into their packed record.

#include "cell_group.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using R = L::BwpDownlinkDedicatedRecord;

// The entry arrives by value, yet the writes must reach the parent record, so a Record acts as a
// handle on shared storage. The interleaved and nonInterleaved flags are only ever written as 1,
// so telling the alternatives apart relies on the entry starting out zeroed.
void CopyCoreset(Record<L::CoresetEntry> e, Ref c) {
  using E = L::CoresetEntry;
  using C = N::ControlResourceSet;
  using M = C::cce_REG_MappingType_;
  e.Set(E::controlResourceSetId, c[C::controlResourceSetId].integer());
  Bits(e, E::frequencyDomainResources, c[C::frequencyDomainResources]);
  e.Set(E::duration, c[C::duration].integer());
  Ref mapping = c[C::cce_REG_MappingType];
  // The two mappings are alternatives of one ASN.1 CHOICE, so at most one of these blocks runs.
  // The bundle size, interleaver size and shift index are written for interleaved alone and mean
  // something only beside that flag.
  if (Ref i = mapping[M::interleaved]) {
    e.Set(E::interleaved, 1);
    e.Set(E::regBundleSize, i[M::interleaved_::reg_BundleSize].enumerated(0));
    e.Set(E::interleaverSize, i[M::interleaved_::interleaverSize].enumerated(0));
    e.Set(E::shiftIndex, i[M::interleaved_::shiftIndex].integer(0));
  }
  if (mapping[M::nonInterleaved]) {
    e.Set(E::nonInterleaved, 1);
    // The value is a constant, not read from the message; the flag above carries all the
    // information of this alternative.
    e.Set(E::nonInterleavedValue, 0);
  }
  e.Set(E::precoderGranularity, c[C::precoderGranularity].enumerated(0));
  if (Ref list = c[C::tci_StatesPDCCH_ToAddList]) {
    e.Set(E::tciStatesToAddPresent, 1);
    // ListText writes the list into the text field and also returns its measures. This field's
    // companion is the number of entries, while searchSpaceReleaseLength takes the length from the
    // same kind of call.
    e.Set(E::tciStatesToAddCount, ListText(e, E::tciStatesToAdd, list, 127).entries);
  }
  Opt(e, c[C::tci_PresentInDCI], E::tciPresentInDciPresent, E::tciPresentInDci);
  Opt(e, c[C::pdcch_DMRS_ScramblingID], E::scramblingIdPresent, E::scramblingId);
}

// Expects the setup content of the preemption choice; CopyPdcch has already dealt with the release
// case and the flags.
void CopyPreemption(Record<R>& r, Ref p) {
  using P = N::DownlinkPreemption;
  r.Set(R::intRnti, p[P::int_RNTI].integer());
  r.Set(R::timeFrequencySet, p[P::timeFrequencySet].enumerated(0));
  r.Set(R::dciPayloadSize, p[P::dci_PayloadSize].integer());
  Ref list = p[P::int_ConfigurationPerServingCell];
  size_t i = 0;
  // Two limits end the loop: the end of the list and the capacity of the record's array. Entries
  // beyond kCount are dropped without a sign, so a full array may mean that the list was longer.
  for (; i < list.size() && i < R::intConfigurations.kCount; ++i) {
    Record<L::IntConfigurationEntry> e = r.Entry(R::intConfigurations, i);
    e.Set(L::IntConfigurationEntry::servingCellId,
          list[i][N::INT_ConfigurationPerServingCell::servingCellId].integer());
    e.Set(L::IntConfigurationEntry::positionInDci,
          list[i][N::INT_ConfigurationPerServingCell::positionInDCI].integer());
  }
  // The index is declared outside the loop because it ends as the number of entries copied, which
  // can be less than list.size(). A list of 5 against a capacity of 4 would store 4. The other
  // counted lists use the same pattern.
  r.Set(R::intConfigurationCount, i);
}

void CopySearchSpaces(Record<R>& r, Ref list) {
  // Returning here leaves the flag and count unwritten, so CopyPdcch can pass the list without
  // testing it. A list that passes the test but has no entries gets the flag and a count of 0.
  if (!list) return;
  r.Set(R::searchSpacesPresent, 1);
  size_t i = 0;
  // CopySearchSpace takes the source first and the target second, the reverse of CopyCoreset.
  for (; i < list.size() && i < R::searchSpaces.kCount; ++i)
    CopySearchSpace(list[i], r.Entry(R::searchSpaces, i));
  r.Set(R::searchSpaceCount, i);
}

// Each part of the PDCCH configuration is tested and copied on its own, so one absent part does
// not stop the others. Add and release lists go to separate fields; the two are not merged, and
// applying them is left to the reader of the record.
void CopyPdcch(Record<R>& r, Ref p) {
  using P = N::PDCCH_Config;
  if (Ref list = p[P::controlResourceSetToAddModList]) {
    r.Set(R::coresetsPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::coresets.kCount; ++i)
      CopyCoreset(r.Entry(R::coresets, i), list[i]);
    r.Set(R::coresetCount, i);
  }
  if (Ref list = p[P::controlResourceSetToReleaseList]) {
    r.Set(R::coresetReleasePresent, 1);
    // The result is discarded: this release list is described by its flag and text alone, with no
    // count or length beside them.
    ListText(r, R::coresetRelease, list, 23);
  }
  CopySearchSpaces(r, p[P::searchSpacesToAddModList]);
  if (Ref list = p[P::searchSpacesToReleaseList]) {
    r.Set(R::searchSpaceReleasePresent, 1);
    r.Set(R::searchSpaceReleaseLength, ListText(r, R::searchSpaceRelease, list, 19).length);
  }
  // SetupRelease is handed the four state fields and returns the content to copy. The body runs
  // only if that Ref tests true, so a release leaves the preemption values unwritten. The three
  // power control command blocks below work the same way.
  if (Ref s = SetupRelease(r, p[P::downlinkPreemption], R::preemptionPresent, R::preemptionRelease,
                           R::preemptionReleased, R::preemptionSetup))
    CopyPreemption(r, s);
  if (Ref s = SetupRelease(r, p[P::tpc_PUSCH], R::tpcPuschPresent, R::tpcPuschRelease,
                           R::tpcPuschReleased, R::tpcPuschSetup)) {
    using T = N::PUSCH_TPC_CommandConfig;
    Opt(r, s[T::tpc_Index], R::tpcIndexPresent, R::tpcIndex);
    Opt(r, s[T::tpc_IndexSUL], R::tpcIndexSulPresent, R::tpcIndexSul);
    Opt(r, s[T::targetCell], R::targetCellPresent, R::targetCell);
  }
  if (Ref s = SetupRelease(r, p[P::tpc_PUCCH], R::tpcPucchPresent, R::tpcPucchRelease,
                           R::tpcPucchReleased, R::tpcPucchSetup)) {
    using T = N::PUCCH_TPC_CommandConfig;
    Opt(r, s[T::tpc_IndexPCell], R::tpcIndexPCellPresent, R::tpcIndexPCell);
    Opt(r, s[T::tpc_IndexPUCCH_SCell], R::tpcIndexPucchSCellPresent, R::tpcIndexPucchSCell);
  }
  if (Ref s = SetupRelease(r, p[P::tpc_SRS], R::tpcSrsPresent, R::tpcSrsRelease, R::tpcSrsReleased,
                           R::tpcSrsSetup)) {
    using T = N::SRS_TPC_CommandConfig;
    Opt(r, s[T::startingBitOfFormat2_3], R::startingBitPresent, R::startingBit);
    Opt(r, s[T::fieldTypeFormat2_3], R::fieldTypePresent, R::fieldType);
  }
}

// Fills one QCL record and serves both qclType1 and qclType2 of a TCI state. The serving cell and
// bandwidth part are optional and carry flags; the reference signal is a choice whose isCsiRs or
// isSsb flag says which index field to read.
void CopyQcl(Record<L::QclInfo> q, Ref info) {
  using Q = N::QCL_Info;
  using I = L::QclInfo;
  Opt(q, info[Q::cell], I::cellPresent, I::cell);
  Opt(q, info[Q::bwp_Id], I::bwpIdPresent, I::bwpId);
  Ref rs = info[Q::referenceSignal];
  if (Ref c = rs[Q::referenceSignal_::csi_rs]) {
    q.Set(I::isCsiRs, 1);
    q.Set(I::csiRs, c.integer());
  }
  if (Ref s = rs[Q::referenceSignal_::ssb]) {
    q.Set(I::isSsb, 1);
    q.Set(I::ssb, s.integer());
  }
  q.Set(I::qclType, info[Q::qcl_Type].enumerated(0));
}

void CopyTciStates(Record<R>& r, Ref list) {
  using E = L::TciStateEntry;
  // The flag is set without a test because CopyPdsch calls this only when the add list is there.
  r.Set(R::tciStatesPresent, 1);
  size_t i = 0;
  for (; i < list.size() && i < R::tciStates.kCount; ++i) {
    Record<E> e = r.Entry(R::tciStates, i);
    e.Set(E::tciStateId, list[i][N::TCI_State::tci_StateId].integer());
    // Index 0 addresses a single nested record through the same Entry call that serves arrays. The
    // first QCL type has no flag and is copied for each state; the second is optional and gets
    // qclType2Present.
    CopyQcl(e.Entry(E::qclType1, 0), list[i][N::TCI_State::qcl_Type1]);
    if (Ref q2 = list[i][N::TCI_State::qcl_Type2]) {
      e.Set(E::qclType2Present, 1);
      CopyQcl(e.Entry(E::qclType2, 0), q2);
    }
  }
  r.Set(R::tciStateCount, i);
}

// resourceBlocks as its counts of ones and zeros over its length.
void CountResourceBlocks(Record<L::DedicatedRateMatchEntry>& e, Ref blocks) {
  // Only totals are kept, not the positions of the bits: a string of 10 bits with 4 set is stored
  // as 4 ones and 6 zeros. Two different patterns with equal totals therefore look alike in the
  // record.
  const uint32_t n = blocks.bitCount();
  int32_t ones = 0;
  for (uint32_t i = 0; i < n; ++i) ones += blocks.bit(i) ? 1 : 0;
  e.Set(L::DedicatedRateMatchEntry::resourceBlockOnes, ones);
  // Derived from the length instead of being counted, so ones and zeros add up to the length of
  // the string.
  e.Set(L::DedicatedRateMatchEntry::resourceBlockZeros, int32_t(n) - ones);
}

void CopyRateMatchPattern(Record<L::DedicatedRateMatchEntry> e, Ref p) {
  using E = L::DedicatedRateMatchEntry;
  using B = N::RateMatchPattern::patternType_::bitmaps_;
  using P = B::periodicityAndPattern_;
  e.Set(E::rateMatchPatternId, p[N::RateMatchPattern::rateMatchPatternId].integer());
  Ref bitmaps = p[N::RateMatchPattern::patternType][N::RateMatchPattern::patternType_::bitmaps];
  // Any other pattern type stops here with just its id copied, and isBitmaps is left unwritten.
  if (!bitmaps) return;
  e.Set(E::isBitmaps, 1);
  Ref period = bitmaps[B::periodicityAndPattern];
  if (!period) return;
  e.Set(E::periodicityPresent, 1);
  CountResourceBlocks(e, bitmaps[B::resourceBlocks]);
  Ref symbols = bitmaps[B::symbolsInResourceBlock];
  // One slot or two slots are alternatives, each with its own flag. The flag marks the choice, so
  // the value returned by Bits is not stored here, unlike for the periodicity strings below.
  if (Ref b = symbols[B::symbolsInResourceBlock_::oneSlot]) {
    e.Set(E::isOneSlot, 1);
    Bits(e, E::oneSlot, b);
  }
  if (Ref b = symbols[B::symbolsInResourceBlock_::twoSlots]) {
    e.Set(E::isTwoSlots, 1);
    Bits(e, E::twoSlots, b);
  }
  // The seven periodicities are alternatives of one CHOICE, so at most one of these lines writes.
  // They have no separate flags: the count returned by Bits goes beside the string and shows which
  // period was sent, provided the other counts started as zero.
  if (Ref b = period[P::n2]) e.Set(E::n2Count, Bits(e, E::n2, b));
  if (Ref b = period[P::n4]) e.Set(E::n4Count, Bits(e, E::n4, b));
  if (Ref b = period[P::n5]) e.Set(E::n5Count, Bits(e, E::n5, b));
  if (Ref b = period[P::n8]) e.Set(E::n8Count, Bits(e, E::n8, b));
  if (Ref b = period[P::n10]) e.Set(E::n10Count, Bits(e, E::n10, b));
  if (Ref b = period[P::n20]) e.Set(E::n20Count, Bits(e, E::n20, b));
  if (Ref b = period[P::n40]) e.Set(E::n40Count, Bits(e, E::n40, b));
}

// A template because the fields of group 1 and group 2 are distinct objects with possibly
// different types. The caller passes matching present, count and slots fields; mixing those of the
// two groups would compile but store one group's entries under the other's flag.
template <class P, class C, class List>
void CopyRateMatchGroup(Record<R>& r, Ref group, P present, C count, List slots) {
  using E = L::RateMatchGroupEntry;
  using G = N::RateMatchPatternGroup::item_;
  // The absence test lives here so that CopyPdsch can call this for both groups unconditionally.
  if (!group) return;
  r.Set(present, 1);
  size_t i = 0;
  for (; i < group.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    // Each item names a pattern either at cell level or at bandwidth part level. The two ids are
    // stored in separate fields, and the flag tells which one is valid, since an id of 0 alone
    // could not.
    if (Ref c = group[i][G::cellLevel]) {
      e.Set(E::isCellLevel, 1);
      e.Set(E::cellLevel, c.integer());
    }
    if (Ref b = group[i][G::bwpLevel]) {
      e.Set(E::isBwpLevel, 1);
      e.Set(E::bwpLevel, b.integer());
    }
  }
  r.Set(count, i);
}

void CopyZpResource(Record<L::ZpCsiRsEntry> e, Ref z) {
  using E = L::ZpCsiRsEntry;
  using M = N::CSI_RS_ResourceMapping;
  using F = M::frequencyDomainAllocation_;
  e.Set(E::zpCsiRsResourceId, z[N::ZP_CSI_RS_Resource::zp_CSI_RS_ResourceId].integer());
  Ref m = z[N::ZP_CSI_RS_Resource::resourceMapping];
  Ref f = m[M::frequencyDomainAllocation];
  // The row alternatives have no flag of their own; a nonzero count beside a string marks the one
  // in use.
  if (Ref b = f[F::row1]) e.Set(E::row1Count, Bits(e, E::row1, b));
  if (Ref b = f[F::row2]) e.Set(E::row2Count, Bits(e, E::row2, b));
  if (Ref b = f[F::row4]) e.Set(E::row4Count, Bits(e, E::row4, b));
  if (Ref b = f[F::other]) e.Set(E::otherCount, Bits(e, E::other, b));
  e.Set(E::nrofPorts, m[M::nrofPorts].enumerated(0));
  e.Set(E::firstOfdmSymbol, m[M::firstOFDMSymbolInTimeDomain].integer());
  Opt(e, m[M::firstOFDMSymbolInTimeDomain2], E::firstOfdmSymbol2Present, E::firstOfdmSymbol2);
  e.Set(E::cdmType, m[M::cdm_Type].enumerated(0));
  Ref density = m[M::density];
  // Only dot5 carries a value, so it needs a flag and a field. The densities one and three are
  // complete with the flag alone.
  if (Ref d = density[M::density_::dot5]) {
    e.Set(E::isDot5, 1);
    e.Set(E::dot5, d.enumerated(0));
  }
  if (density[M::density_::one]) e.Set(E::isOne, 1);
  if (density[M::density_::three]) e.Set(E::isThree, 1);
  Ref band = m[M::freqBand];
  e.Set(E::startingRb, band[N::CSI_FrequencyOccupation::startingRB].integer());
  e.Set(E::nrofRbs, band[N::CSI_FrequencyOccupation::nrofRBs].integer());
  Ref period = z[N::ZP_CSI_RS_Resource::periodicityAndOffset];
  // Alternatives are numbered from 1 and the arrays from 0: choice 3 marks periodicityChosen slot
  // 2 and stores its offset in periodicityOffsets slot 2. Testing k >= 1 first keeps the unsigned
  // k - 1 from wrapping when the choice is 0. A choice beyond the array is left out entirely.
  if (const uint32_t k = period.choice(); k >= 1 && k <= E::periodicityOffsets.kCount) {
    e.Entry(E::periodicityChosen, k - 1).Set(L::ByteSlot::value, 1);
    e.Entry(E::periodicityOffsets, k - 1).Set(L::Int32Slot::value, period.chosen().integer());
  }
}

// A list of ZP-CSI-RS resource sets: each set's id and its resources as text.
template <class P, class C, class List>
bool CopyZpSets(Record<R>& r, Ref list, P present, C count, List slots) {
  using E = L::ZpCsiRsSetEntry;
  // The result tells CopyZp whether the list was there; on false the record has not been touched.
  if (!list) return false;
  r.Set(present, 1);
  size_t i = 0;
  for (; i < list.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    e.Set(E::zpCsiRsResourceSetId,
          list[i][N::ZP_CSI_RS_ResourceSet::zp_CSI_RS_ResourceSetId].integer());
    // The resource ids are kept as text only, and the number of them is not stored. The count set
    // after the loop is that of the sets.
    ListText(e, E::resources, list[i][N::ZP_CSI_RS_ResourceSet::zp_CSI_RS_ResourceIdList], 89);
  }
  r.Set(count, i);
  return true;
}

// Stores a release list as a flag and text, with no count. The result has the same meaning as in
// CopyZpSets, so that CopyZp can merge them all into one flag.
template <class P, class T>
bool CopyZpRelease(Record<R>& r, Ref list, P present, T text) {
  if (!list) return false;
  r.Set(present, 1);
  ListText(r, text, list, 89);
  return true;
}

void CopyZp(Record<R>& r, Ref p) {
  using P = N::PDSCH_Config;
  // Becomes true if at least one of the seven ZP-CSI-RS members is there, whether it adds,
  // releases or configures. It decides zpPresent at the end, so a new member has to feed it too.
  bool any = false;
  if (Ref list = p[P::zp_CSI_RS_ResourceToAddModList]) {
    r.Set(R::zpResourcesPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::zpResources.kCount; ++i)
      CopyZpResource(r.Entry(R::zpResources, i), list[i]);
    r.Set(R::zpResourceCount, i);
    any = true;
  }
  // The |= on a bool evaluates its right side in every case, so the copy runs even when any is
  // already true. Rewriting it as any = any || CopyZpRelease(...) would skip the copy as soon as
  // an earlier list had been found.
  any |= CopyZpRelease(r, p[P::zp_CSI_RS_ResourceToReleaseList], R::zpReleasePresent, R::zpRelease);
  any |= CopyZpSets(r, p[P::aperiodic_ZP_CSI_RS_ResourceSetsToAddModList], R::aperiodicSetsPresent,
                    R::aperiodicSetCount, R::aperiodicSets);
  any |= CopyZpRelease(r, p[P::aperiodic_ZP_CSI_RS_ResourceSetsToReleaseList],
                       R::aperiodicReleasePresent, R::aperiodicRelease);
  any |= CopyZpSets(r, p[P::sp_ZP_CSI_RS_ResourceSetsToAddModList], R::spSetsPresent, R::spSetCount,
                    R::spSets);
  any |= CopyZpRelease(r, p[P::sp_ZP_CSI_RS_ResourceSetsToReleaseList], R::spReleasePresent,
                       R::spRelease);
  if (Ref set = p[P::p_ZP_CSI_RS_ResourceSet]) {
    any = true;
    r.Set(R::pZpSetPresent, 1);
    // The choice is decoded by hand: 1 means release and sets only the released flag, 2 means
    // setup and yields the content. For anything but 2 the empty Ref tests false and the block is
    // skipped.
    if (set.choice() == 1) r.Set(R::pZpSetReleased, 1);
    if (Ref s = set.choice() == 2 ? set.chosen() : Ref()) {
      r.Set(R::pZpSetSetup, 1);
      r.Set(R::pZpSetId, s[N::ZP_CSI_RS_ResourceSet::zp_CSI_RS_ResourceSetId].integer());
      ListText(r, R::pZpSetResources, s[N::ZP_CSI_RS_ResourceSet::zp_CSI_RS_ResourceIdList], 89);
    }
  }
  if (any) r.Set(R::zpPresent, 1);
}

void CopyPdsch(Record<R>& r, Ref p) {
  using P = N::PDSCH_Config;
  Opt(r, p[P::dataScramblingIdentityPDSCH], R::dataScramblingPresent, R::dataScrambling);
  // Both mapping types use the same record layout and the same copier, which is passed as a
  // function; only the present flag and the target entry differ.
  SetupReleaseEntry<L::DmrsDownlinkRecord>(r, p[P::dmrs_DownlinkForPDSCH_MappingTypeA],
                                           R::dmrsTypeAPresent, R::dmrsTypeA,
                                           CopyDmrsDownlinkConfig);
  SetupReleaseEntry<L::DmrsDownlinkRecord>(r, p[P::dmrs_DownlinkForPDSCH_MappingTypeB],
                                           R::dmrsTypeBPresent, R::dmrsTypeB,
                                           CopyDmrsDownlinkConfig);
  if (Ref list = p[P::tci_StatesToAddModList]) CopyTciStates(r, list);
  if (Ref list = p[P::tci_StatesToReleaseList])
    r.Set(R::tciReleaseCount, Int32List(r, R::tciReleases, list));
  Opt(r, p[P::vrb_ToPRB_Interleaver], R::interleaverPresent, R::interleaver);
  r.Set(R::resourceAllocation, p[P::resourceAllocation].enumerated(0));
  if (Ref t = p[P::pdsch_TimeDomainAllocationList]) {
    r.Set(R::timeDomainPresent, 1);
    // Only alternative 2, the setup, has a list to copy. A release leaves timeDomainPresent set
    // with no count written, so in this record it shows as a present list without entries, given a
    // zeroed start.
    if (Ref list = t.choice() == 2 ? t.chosen() : Ref()) {
      using T = N::PDSCH_TimeDomainResourceAllocation;
      using E = L::TimeDomainEntry;
      size_t i = 0;
      for (; i < list.size() && i < R::timeDomain.kCount; ++i) {
        Record<E> e = r.Entry(R::timeDomain, i);
        Opt(e, list[i][T::k0], E::kPresent, E::k);
        e.Set(E::mappingType, list[i][T::mappingType].enumerated(0));
        e.Set(E::startSymbolAndLength, list[i][T::startSymbolAndLength].integer());
      }
      r.Set(R::timeDomainCount, i);
    }
  }
  Opt(r, p[P::pdsch_AggregationFactor], R::aggregationFactorPresent, R::aggregationFactor);
  if (Ref list = p[P::rateMatchPatternToAddModList]) {
    r.Set(R::rateMatchPatternsPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::rateMatchPatterns.kCount; ++i)
      CopyRateMatchPattern(r.Entry(R::rateMatchPatterns, i), list[i]);
    r.Set(R::rateMatchPatternCount, i);
  }
  if (Ref list = p[P::rateMatchPatternToReleaseList]) {
    r.Set(R::rateMatchReleasePresent, 1);
    r.Set(R::rateMatchReleaseCount, Int32List(r, R::rateMatchReleases, list));
  }
  CopyRateMatchGroup(r, p[P::rateMatchPatternGroup1], R::group1Present, R::group1Count, R::group1);
  CopyRateMatchGroup(r, p[P::rateMatchPatternGroup2], R::group2Present, R::group2Count, R::group2);
  r.Set(R::rbgSize, p[P::rbg_Size].enumerated(0));
  Opt(r, p[P::mcs_Table], R::mcsTablePresent, R::mcsTable);
  Opt(r, p[P::maxNrofCodeWordsScheduledByDCI], R::maxCodeWordsPresent, R::maxCodeWords);
  // Set without a test because the bundling type is a mandatory member of the PDSCH configuration.
  // The static and dynamic flags below tell which alternative was sent.
  r.Set(R::prbBundlingPresent, 1);
  using B = P::prb_BundlingType_;
  Ref bundling = p[P::prb_BundlingType];
  if (Ref s = bundling[B::staticBundling]) {
    r.Set(R::isStaticBundling, 1);
    Opt(r, s[B::staticBundling_::bundleSize], R::bundleSizePresent, R::bundleSize);
  }
  if (Ref d = bundling[B::dynamicBundling]) {
    r.Set(R::isDynamicBundling, 1);
    Opt(r, d[B::dynamicBundling_::bundleSizeSet1], R::bundleSizeSet1Present, R::bundleSizeSet1);
    Opt(r, d[B::dynamicBundling_::bundleSizeSet2], R::bundleSizeSet2Present, R::bundleSizeSet2);
  }
  // The ZP-CSI-RS members sit directly in the PDSCH configuration, so the whole of it is passed
  // on, not a child.
  CopyZp(r, p);
}

// Copies the resources to monitor, the ones to release and the two beam failure limits, each
// independent of the rest. A list that is absent leaves its flag and count unwritten.
void CopyRlm(Record<R>& r, Ref m) {
  using M = N::RadioLinkMonitoringConfig;
  if (Ref list = m[M::failureDetectionResourcesToAddModList]) {
    using E = L::FailureDetectionEntry;
    using S = N::RadioLinkMonitoringRS;
    r.Set(R::failureDetectionPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::failureDetection.kCount; ++i) {
      Record<E> e = r.Entry(R::failureDetection, i);
      e.Set(E::radioLinkMonitoringRsId, list[i][S::radioLinkMonitoringRS_Id].integer());
      e.Set(E::purpose, list[i][S::purpose].enumerated(0));
      Ref d = list[i][S::detectionResource];
      // The detection resource is either an SSB or a CSI-RS index. They go to separate fields with
      // a flag each, because both kinds of index may have the same number.
      if (Ref s = d[S::detectionResource_::ssb_Index]) {
        e.Set(E::isSsbIndex, 1);
        e.Set(E::ssbIndex, s.integer());
      }
      if (Ref c = d[S::detectionResource_::csi_RS_Index]) {
        e.Set(E::isCsiRsIndex, 1);
        e.Set(E::csiRsIndex, c.integer());
      }
    }
    r.Set(R::failureDetectionCount, i);
  }
  if (Ref list = m[M::failureDetectionResourcesToReleaseList]) {
    r.Set(R::failureDetectionReleasePresent, 1);
    r.Set(R::failureDetectionReleaseCount,
          ListText(r, R::failureDetectionRelease, list, 19).entries);
  }
  Opt(r, m[M::beamFailureInstanceMaxCount], R::beamFailureMaxCountPresent, R::beamFailureMaxCount);
  Opt(r, m[M::beamFailureDetectionTimer], R::beamFailureTimerPresent, R::beamFailureTimer);
}

}  // namespace

// Outside the unnamed namespace, so other source files can use it too. CopyPdsch hands it to
// SetupReleaseEntry for both mapping types, which fixes its signature: source first, then the
// target record by value.
void CopyDmrsDownlinkConfig(Ref dmrs, Record<L::DmrsDownlinkRecord> r) {
  using D = N::DMRS_DownlinkConfig;
  using T = L::DmrsDownlinkRecord;
  Opt(r, dmrs[D::dmrs_Type], T::dmrsTypePresent, T::dmrsType);
  Opt(r, dmrs[D::dmrs_AdditionalPosition], T::additionalPositionPresent, T::additionalPosition);
  Opt(r, dmrs[D::maxLength], T::maxLengthPresent, T::maxLength);
  Opt(r, dmrs[D::scramblingID0], T::scramblingId0Present, T::scramblingId0);
  Opt(r, dmrs[D::scramblingID1], T::scramblingId1Present, T::scramblingId1);
  Ref ptrs = SetupRelease(r, dmrs[D::phaseTrackingRS], T::ptrsPresent, T::ptrsRelease,
                          T::ptrsReleased, T::ptrsSetup);
  // Ends the function when there is no phase tracking setup, so all that follows must belong to
  // phase tracking. A new DMRS member has to be copied above this point or it would be lost
  // whenever phase tracking is absent or released.
  if (!ptrs) return;
  using P = N::PTRS_DownlinkConfig;
  if (Ref f = ptrs[P::frequencyDensity]) {
    r.Set(T::frequencyDensityPresent, 1);
    // Int32List fills the array and its result is stored as the count, so the values and their
    // number come from one call and cannot drift apart.
    r.Set(T::frequencyDensityCount, Int32List(r, T::frequencyDensity, f));
  }
  if (Ref t = ptrs[P::timeDensity]) {
    r.Set(T::timeDensityPresent, 1);
    r.Set(T::timeDensityCount, Int32List(r, T::timeDensity, t));
  }
  Opt(r, ptrs[P::epre_Ratio], T::epreRatioPresent, T::epreRatio);
  Opt(r, ptrs[P::resourceElementOffset], T::resourceElementOffsetPresent, T::resourceElementOffset);
}

// The entry point: each of the four members goes through SetupRelease, and its copier runs only
// when there is setup content. A member that is absent or released leaves its detail fields
// unwritten, so a reader must look at the state flags before any detail.
void CopyBwpDownlinkDedicated(Ref bwp, Record<R> r) {
  using B = N::BWP_DownlinkDedicated;
  if (Ref p = SetupRelease(r, bwp[B::pdcch_Config], R::pdcchPresent, R::pdcchRelease,
                           R::pdcchReleased, R::pdcchSetup))
    CopyPdcch(r, p);
  if (Ref p = SetupRelease(r, bwp[B::pdsch_Config], R::pdschPresent, R::pdschRelease,
                           R::pdschReleased, R::pdschSetup))
    CopyPdsch(r, p);
  // Short enough to be copied in place. Periodicity and the number of HARQ processes have no flags
  // and are written with each setup; the PUCCH resource is optional and has one.
  if (Ref s = SetupRelease(r, bwp[B::sps_Config], R::spsPresent, R::spsRelease, R::spsReleased,
                           R::spsSetup)) {
    using S = N::SPS_Config;
    r.Set(R::spsPeriodicity, s[S::periodicity].enumerated(0));
    r.Set(R::nrofHarqProcesses, s[S::nrofHARQ_Processes].integer());
    Opt(r, s[S::n1PUCCH_AN], R::n1PucchAnPresent, R::n1PucchAn);
  }
  if (Ref m = SetupRelease(r, bwp[B::radioLinkMonitoringConfig], R::rlmPresent, R::rlmRelease,
                           R::rlmReleased, R::rlmSetup))
    CopyRlm(r, m);
}

}  // namespace rrc::nr
