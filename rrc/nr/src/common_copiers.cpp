// The common cell configuration copiers: the serving cell's common part with
// its BWPs, search spaces and RACH configuration, and the dedicated RACH
// configuration of a reconfiguration with sync.

#include "common_copiers.h"

#include "capability.h"

namespace rrc::nr {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

namespace {

// The flag of a CHOICE alternative in a list of flags, by its 1-based
// position; false for a position past the list.
template <class Layout, class List>
bool ChooseSlot(Record<Layout>& r, List slots, uint32_t position) {
  // Position 0 must be refused before the subtraction below, which would otherwise wrap to a huge
  // unsigned index. Position 3 sets slot 2.
  if (position < 1 || position > slots.kCount) return false;
  r.Entry(slots, position - 1).Set(L::Int32Slot::value, 1);
  return true;
}

// A bit string, one byte per bit, into at most `max` bytes of the field.
template <class Layout, size_t O, size_t W>
int SetBitsAtMost(Record<Layout>& r, rrc::family::BytesAt<O, W> field, Ref bits, size_t max) {
  uint8_t out[W];
  // The smaller of the caller's limit and the field width bounds both the unpacking and the copy,
  // so neither the local buffer nor the field can be overrun.
  const size_t room = max < W ? max : W;
  const int count = UnpackBitString(out, room, bits, int(room));
  // Only the bytes that were unpacked are copied, because the rest of out is uninitialised. The
  // count is returned unclamped, so it may be larger than the number of bytes stored.
  r.Set(field, out, size_t(count) < room ? size_t(count) : room);
  return count;
}

// pusch- or pdsch-TimeDomainAllocationList: k2 or k0, mapping type, start
// and length per entry; returns the entries copied.
template <class Layout, class List>
size_t CopyAllocations(Record<Layout>& r, List slots, Ref list, asn1::Field k, asn1::Field mapping,
                       asn1::Field startAndLength) {
  using E = L::TimeDomainAllocationEntry;
  size_t i = 0;
  // Entries beyond the record's slots are dropped without a sign. The returned i is the number
  // written, so a count stored from it stays within the slot array.
  for (; i < list.size() && i < slots.kCount; ++i) {
    Record<E> e = r.Entry(slots, i);
    Ref a = list[i];
    // k has a presence field beside it, while the mapping type and the start and length have none.
    // The caller passes the ASN.1 fields in, which lets one loop serve k0 and k2.
    Opt(e, a[k], E::kPresent, E::k);
    e.Set(E::mappingType, a[mapping].enumerated(0));
    // Start symbol and length stay packed in one number; a reader has to split them. Start 2 with
    // length 4 arrives, and is stored, as 14 * 3 + 2 = 44.
    e.Set(E::startSymbolAndLength, a[startAndLength].integer());
  }
  return i;
}

void CopyPuschConfigCommon(Record<L::BwpUplinkCommonRecord>& r, Ref c) {
  using R = L::BwpUplinkCommonRecord;
  using P = N::PUSCH_ConfigCommon;
  using A = N::PUSCH_TimeDomainResourceAllocation;
  Opt(r, c[P::groupHoppingEnabledTransformPrecoding], R::groupHoppingPresent, R::groupHopping);
  if (Ref list = c[P::pusch_TimeDomainAllocationList]) {
    r.Set(R::puschAllocationListPresent, 1);
    // The entries are written while the argument is evaluated, and the count stored is the number
    // copied, not the length of the decoded list.
    r.Set(R::puschAllocationCount, CopyAllocations(r, R::puschAllocations, list, A::k2,
                                                   A::mappingType, A::startSymbolAndLength));
  }
  Opt(r, c[P::msg3_DeltaPreamble], R::msg3DeltaPreamblePresent, R::msg3DeltaPreamble);
  Opt(r, c[P::p0_NominalWithGrant], R::p0NominalWithGrantPresent, R::p0NominalWithGrant);
}

void CopyPucchConfigCommon(Record<L::BwpUplinkCommonRecord>& r, Ref c) {
  using R = L::BwpUplinkCommonRecord;
  using P = N::PUCCH_ConfigCommon;
  Opt(r, c[P::pucch_ResourceCommon], R::pucchResourceCommonPresent, R::pucchResourceCommon);
  r.Set(R::pucchGroupHopping, c[P::pucch_GroupHopping].enumerated(0));
  Opt(r, c[P::hoppingId], R::hoppingIdPresent, R::hoppingId);
  Opt(r, c[P::p0_nominal], R::p0NominalPresent, R::p0Nominal);
}

void CopyControlResourceSet(Record<L::BwpDownlinkCommonRecord>& r, Ref c) {
  using R = L::BwpDownlinkCommonRecord;
  using C = N::ControlResourceSet;
  r.Set(R::controlResourceSetId, c[C::controlResourceSetId].integer());
  // The count stored is the type's fixed size, whatever was decoded.
  r.Set(R::frequencyDomainResourcesBits, 45);
  // The bit count returned is dropped because the count field is already set. The 46 is a ceiling,
  // not a length: a 45-bit string still gives 45 bytes if the field is that wide.
  SetBitsAtMost(r, R::frequencyDomainResources, c[C::frequencyDomainResources], 46);
  r.Set(R::duration, c[C::duration].integer());
  Ref mapping = c[C::cce_REG_MappingType];
  // The mapping type is a CHOICE, so an alternative that was not chosen tests false and its flag
  // stays untouched.
  if (Ref i = mapping[C::cce_REG_MappingType_::interleaved]) {
    using I = C::cce_REG_MappingType_::interleaved_;
    r.Set(R::interleavedPresent, 1);
    r.Set(R::regBundleSize, i[I::reg_BundleSize].enumerated(0));
    r.Set(R::interleaverSize, i[I::interleaverSize].enumerated(0));
    Opt(r, i[I::shiftIndex], R::shiftIndexPresent, R::shiftIndex);
  }
  // This alternative is an ASN.1 NULL and carries no value. Its flag holds all the information,
  // and the value field just gets 0.
  if (mapping[C::cce_REG_MappingType_::nonInterleaved]) {
    r.Set(R::nonInterleavedPresent, 1);
    r.Set(R::nonInterleaved, 0);
  }
  r.Set(R::precoderGranularity, c[C::precoderGranularity].enumerated(0));
  if (Ref list = c[C::tci_StatesPDCCH_ToAddList]) {
    r.Set(R::tciToAddPresent, 1);
    // This stores the length member of the result, not its count, so the field must not be used as
    // a number of TCI states. The release list below follows the same rule.
    r.Set(R::tciToAddLength, SetIntegerListText(r, R::tciToAdd, list, 127).length);
  }
  if (Ref list = c[C::tci_StatesPDCCH_ToReleaseList]) {
    r.Set(R::tciToReleasePresent, 1);
    r.Set(R::tciToReleaseLength, SetIntegerListText(r, R::tciToRelease, list, 125).length);
  }
  Opt(r, c[C::tci_PresentInDCI], R::tciPresentInDciPresent, R::tciPresentInDci);
  Opt(r, c[C::pdcch_DMRS_ScramblingID], R::pdcchDmrsScramblingIdPresent, R::pdcchDmrsScramblingId);
}

void CopyPdcchConfigCommon(Record<L::BwpDownlinkCommonRecord>& r, Ref c) {
  using R = L::BwpDownlinkCommonRecord;
  using P = N::PDCCH_ConfigCommon;
  Opt(r, c[P::controlResourceSetZero], R::controlResourceSetZeroPresent, R::controlResourceSetZero);
  if (Ref set = c[P::commonControlResourceSet]) {
    r.Set(R::commonControlResourceSetPresent, 1);
    // The control resource set has no record of its own: its fields lie directly in the BWP
    // record, so r itself is passed on.
    CopyControlResourceSet(r, set);
  }
  Opt(r, c[P::searchSpaceZero], R::searchSpaceZeroPresent, R::searchSpaceZero);
  if (Ref list = c[P::commonSearchSpaceList]) {
    r.Set(R::commonSearchSpaceListPresent, 1);
    size_t i = 0;
    // Slot i takes list entry i, so the order of the message is kept. Search spaces past the last
    // slot are left out, and the count stored after the loop covers just those visited.
    for (; i < list.size() && i < R::commonSearchSpaces.kCount; ++i)
      CopySearchSpace(list[i], r.Entry(R::commonSearchSpaces, i));
    r.Set(R::commonSearchSpaceCount, i);
  }
  Opt(r, c[P::searchSpaceSIB1], R::searchSpaceSib1Present, R::searchSpaceSib1);
  Opt(r, c[P::searchSpaceOtherSystemInformation], R::searchSpaceOtherSiPresent,
      R::searchSpaceOtherSi);
  Opt(r, c[P::pagingSearchSpace], R::pagingSearchSpacePresent, R::pagingSearchSpace);
  Opt(r, c[P::ra_SearchSpace], R::raSearchSpacePresent, R::raSearchSpace);
}

void CopyPdschConfigCommon(Record<L::BwpDownlinkCommonRecord>& r, Ref c) {
  using R = L::BwpDownlinkCommonRecord;
  using A = N::PDSCH_TimeDomainResourceAllocation;
  // When the list is absent neither the flag nor the count is written, so a reader should test the
  // flag before using the count.
  if (Ref list = c[N::PDSCH_ConfigCommon::pdsch_TimeDomainAllocationList]) {
    r.Set(R::pdschAllocationListPresent, 1);
    r.Set(R::pdschAllocationCount, CopyAllocations(r, R::pdschAllocations, list, A::k0,
                                                   A::mappingType, A::startSymbolAndLength));
  }
}

void CopyFrequencyInfoUl(Record<L::UplinkConfigCommonRecord>& r, Ref f) {
  using R = L::UplinkConfigCommonRecord;
  using F = N::FrequencyInfoUL;
  // The flag is set here and not by the caller, and the fields that follow share the uplink record
  // with the initial BWP.
  r.Set(R::frequencyInfoUlPresent, 1);
  if (Ref bands = f[F::frequencyBandList]) {
    r.Set(R::frequencyBandListPresent, 1);
    // The result is ignored because this record is given no length for the band text, unlike the
    // downlink copier, which stores one in bandListLength.
    SetIntegerListText(r, R::bandList, bands, 25);
  }
  Opt(r, f[F::absoluteFrequencyPointA], R::absoluteFrequencyPointAPresent,
      R::absoluteFrequencyPointA);
  Ref carriers = f[F::scs_SpecificCarrierList];
  size_t i = 0;
  // Carriers beyond the slots are skipped. The count below is written in every case, so an empty
  // list shows up as 0 and needs no presence flag.
  for (; i < carriers.size() && i < R::scsCarriers.kCount; ++i) {
    using E = L::ScsCarrierEntry;
    Record<E> e = r.Entry(R::scsCarriers, i);
    e.Set(E::offsetToCarrier, carriers[i][N::SCS_SpecificCarrier::offsetToCarrier].integer());
    e.Set(E::subcarrierSpacing,
          carriers[i][N::SCS_SpecificCarrier::subcarrierSpacing].enumerated(0));
    e.Set(E::carrierBandwidth, carriers[i][N::SCS_SpecificCarrier::carrierBandwidth].integer());
  }
  r.Set(R::scsCarrierCount, i);
  Opt(r, f[F::additionalSpectrumEmission], R::additionalSpectrumEmissionPresent,
      R::additionalSpectrumEmission);
  Opt(r, f[F::p_Max], R::pMaxPresent, R::pMax);
  Opt(r, f[F::frequencyShift7p5khz], R::frequencyShift7p5khzPresent, R::frequencyShift7p5khz);
}

void CopyFrequencyInfoDl(Record<L::ServingCellConfigCommonRecord>& r, Ref f) {
  using R = L::ServingCellConfigCommonRecord;
  using F = N::FrequencyInfoDL;
  r.Set(R::frequencyInfoDlPresent, 1);
  Opt(r, f[F::absoluteFrequencySSB], R::absoluteFrequencySsbPresent, R::absoluteFrequencySsb);
  r.Set(R::bandListLength, SetIntegerListText(r, R::bandList, f[F::frequencyBandList], 16).length);
  // Point A and the band list are mandatory in the downlink element, so they are copied without
  // flags. In the uplink element both are optional, and there each has a flag.
  r.Set(R::absoluteFrequencyPointA, f[F::absoluteFrequencyPointA].integer());
  Ref carriers = f[F::scs_SpecificCarrierList];
  size_t i = 0;
  // The same three values as in the uplink loop, but written through ScsCarrierShortEntry, a
  // different entry type. A change to one loop usually needs its counterpart in the other.
  for (; i < carriers.size() && i < R::scsCarriers.kCount; ++i) {
    using E = L::ScsCarrierShortEntry;
    Record<E> e = r.Entry(R::scsCarriers, i);
    e.Set(E::offsetToCarrier, carriers[i][N::SCS_SpecificCarrier::offsetToCarrier].integer());
    e.Set(E::subcarrierSpacing,
          carriers[i][N::SCS_SpecificCarrier::subcarrierSpacing].enumerated(0));
    e.Set(E::carrierBandwidth, carriers[i][N::SCS_SpecificCarrier::carrierBandwidth].integer());
  }
  r.Set(R::scsCarrierCount, i);
}

// The bit count and bits of a chosen bitmap, as the MBSFN entries hold them.
template <class Layout, class Count, size_t O, size_t W>
void BitsWithCount(Record<Layout>& r, Ref bits, Count count, rrc::family::BytesAt<O, W> field) {
  // Callers pass both alternatives of a CHOICE without testing them. This check makes the call for
  // the alternative not chosen do nothing, so its count is not written.
  if (!bits) return;
  r.Set(count, SetBitsAtMost(r, field, bits, W));
}

void CopyMbsfnSubframeConfig(Record<L::MbsfnSubframeConfigEntry> e, Ref c) {
  using E = L::MbsfnSubframeConfigEntry;
  using C = N::EUTRA_MBSFN_SubframeConfig;
  e.Set(E::radioframeAllocationPeriod, c[C::radioframeAllocationPeriod].enumerated(0));
  e.Set(E::radioframeAllocationOffset, c[C::radioframeAllocationOffset].integer());
  Ref a1 = c[C::subframeAllocation1];
  // No flag tells the two alternatives apart; their bit counts do. With oneFrame chosen,
  // oneFrameBits is written and fourFramesBits keeps what it held, so the entry should start out
  // zeroed.
  BitsWithCount(e, a1[C::subframeAllocation1_::oneFrame], E::oneFrameBits, E::oneFrame);
  BitsWithCount(e, a1[C::subframeAllocation1_::fourFrames], E::fourFramesBits, E::fourFrames);
  // The second allocation is optional and does have a flag of its own. Its bits go to separate
  // fields, so they never replace those of the first.
  if (Ref a2 = c[C::subframeAllocation2]) {
    e.Set(E::allocation2Present, 1);
    BitsWithCount(e, a2[C::subframeAllocation2_::oneFrame], E::oneFrame2Bits, E::oneFrame2);
    BitsWithCount(e, a2[C::subframeAllocation2_::fourFrames], E::fourFrames2Bits, E::fourFrames2);
  }
}

void CopyLteCrs(Record<L::ServingCellConfigCommonRecord>& r, Ref c) {
  using R = L::ServingCellConfigCommonRecord;
  using C = N::RateMatchPatternLTE_CRS;
  r.Set(R::carrierFreqDl, c[C::carrierFreqDL].integer());
  r.Set(R::carrierBandwidthDl, c[C::carrierBandwidthDL].enumerated(0));
  if (Ref list = c[C::mbsfn_SubframeConfigList]) {
    r.Set(R::mbsfnListPresent, 1);
    size_t i = 0;
    // CopyMbsfnSubframeConfig takes the destination first and the source second, the reverse of
    // the copiers outside the unnamed namespace.
    for (; i < list.size() && i < R::mbsfn.kCount; ++i)
      CopyMbsfnSubframeConfig(r.Entry(R::mbsfn, i), list[i]);
    r.Set(R::mbsfnCount, i);
  }
  r.Set(R::nrofCrsPorts, c[C::nrofCRS_Ports].enumerated(0));
  r.Set(R::vShift, c[C::v_Shift].enumerated(0));
}

template <class Layout, size_t O, size_t W>
void SetBitsField(Record<Layout>& r, rrc::family::BytesAt<O, W> field, Ref bits) {
  // The bit count is dropped, as the pattern entry is given none. A reader must know each size
  // from the type, for example 5 bits for n5.
  SetBitsAtMost(r, field, bits, W);
}

void CopyRateMatchPattern(Record<L::RateMatchPatternEntry> e, Ref p) {
  using E = L::RateMatchPatternEntry;
  using P = N::RateMatchPattern;
  using T = P::patternType_;
  using B = T::bitmaps_;
  e.Set(E::rateMatchPatternId, p[P::rateMatchPatternId].integer());
  Ref type = p[P::patternType];
  // A pattern is either a set of bitmaps or the number of a control resource set. The two flags
  // tell which, and the fields of the other alternative are not written.
  if (Ref b = type[T::bitmaps]) {
    e.Set(E::bitmapsPresent, 1);
    SetBitsField(e, E::resourceBlocks, b[B::resourceBlocks]);
    Ref symbols = b[B::symbolsInResourceBlock];
    // The symbol bitmap covers one slot or two, each with a flag and a field of its own, so the
    // longer form is not cut to the width of the shorter.
    if (Ref one = symbols[B::symbolsInResourceBlock_::oneSlot]) {
      e.Set(E::oneSlotPresent, 1);
      SetBitsField(e, E::oneSlot, one);
    }
    if (Ref two = symbols[B::symbolsInResourceBlock_::twoSlots]) {
      e.Set(E::twoSlotsPresent, 1);
      SetBitsField(e, E::twoSlots, two);
    }
    if (Ref pp = b[B::periodicityAndPattern]) {
      e.Set(E::periodicityAndPatternPresent, 1);
      Ref bits = pp.chosen();
      // ChooseSlot both sets the flag of the chosen period and guards the switch. Choice 3 sets
      // flag 2 and copies n5. A position past the flag list becomes 0 and copies no pattern,
      // though periodicityAndPatternPresent is already 1. The case numbers follow the order of the
      // CHOICE, so they must change together with it.
      switch (ChooseSlot(e, E::periodicityChosen, pp.choice()) ? pp.choice() : 0) {
        case 1:
          SetBitsField(e, E::n2, bits);
          break;
        case 2:
          SetBitsField(e, E::n4, bits);
          break;
        case 3:
          SetBitsField(e, E::n5, bits);
          break;
        case 4:
          SetBitsField(e, E::n8, bits);
          break;
        case 5:
          SetBitsField(e, E::n10, bits);
          break;
        case 6:
          SetBitsField(e, E::n20, bits);
          break;
        case 7:
          SetBitsField(e, E::n40, bits);
          break;
        default:
          break;
      }
    }
  }
  // This alternative is a plain INTEGER, not a structure, so the Ref is read directly. The flag is
  // needed because 0 is a valid number.
  if (Ref set = type[T::controlResourceSet]) {
    e.Set(E::controlResourceSetPresent, 1);
    e.Set(E::controlResourceSet, set.integer());
  }
  Opt(e, p[P::subcarrierSpacing], E::subcarrierSpacingPresent, E::subcarrierSpacing);
  // dummy is not copied; the byte that would hold it says so.
  e.Set(E::end255, 255);
}

void CopySsbPositionsInBurst(Record<L::ServingCellConfigCommonRecord>& r, Ref s) {
  using R = L::ServingCellConfigCommonRecord;
  using S = N::ServingCellConfigCommon::ssb_PositionsInBurst_;
  r.Set(R::ssbPositionsInBurstPresent, 1);
  if (Ref b = s[S::shortBitmap]) {
    r.Set(R::shortBitmapPresent, 1);
    // The inner call writes the bitmap and returns the count that is then stored. The limits 5, 9
    // and 65 are each one more than the 4, 8 and 64 bits of the types, so they do not shorten a
    // well-formed bitmap.
    r.Set(R::shortBitmapBits, SetBitsAtMost(r, R::shortBitmap, b, 5));
  }
  if (Ref b = s[S::mediumBitmap]) {
    r.Set(R::mediumBitmapPresent, 1);
    r.Set(R::mediumBitmapBits, SetBitsAtMost(r, R::mediumBitmap, b, 9));
  }
  if (Ref b = s[S::longBitmap]) {
    r.Set(R::longBitmapPresent, 1);
    r.Set(R::longBitmapBits, SetBitsAtMost(r, R::longBitmap, b, 65));
  }
}

void CopyTdd(Record<L::ServingCellConfigCommonRecord>& r, Ref t) {
  using R = L::ServingCellConfigCommonRecord;
  using T = N::TDD_UL_DL_ConfigCommon;
  r.Set(R::tddPresent, 1);
  r.Set(R::referenceSubcarrierSpacing, t[T::referenceSubcarrierSpacing].enumerated(0));
  // The first pattern is mandatory and has no flag. It is passed on untested because
  // CopyTddPattern returns at once on an empty Ref.
  CopyTddPattern(t[T::pattern1], r.Entry(R::pattern1, 0));
  if (Ref p2 = t[T::pattern2]) {
    r.Set(R::pattern2Present, 1);
    CopyTddPattern(p2, r.Entry(R::pattern2, 0));
  }
}

void CopyCfraResources(Record<L::RachConfigDedicatedRecord>& r, Ref resources) {
  using R = L::RachConfigDedicatedRecord;
  using X = N::CFRA::resources_;
  // The resources are a CHOICE of SSB or CSI-RS. The caller passes the element untested; if it is
  // empty, neither branch runs and neither flag is set.
  if (Ref ssb = resources[X::ssb]) {
    using E = L::CfraSsbEntry;
    r.Set(R::ssbPresent, 1);
    Ref list = ssb[X::ssb_::ssb_ResourceList];
    size_t i = 0;
    // The count stored after the loop is the number of entries written, so it may be smaller than
    // the decoded list when that has more resources than the record has slots.
    for (; i < list.size() && i < R::ssbResources.kCount; ++i) {
      Record<E> e = r.Entry(R::ssbResources, i);
      e.Set(E::ssb, list[i][N::CFRA_SSB_Resource::ssb].integer());
      e.Set(E::raPreambleIndex, list[i][N::CFRA_SSB_Resource::ra_PreambleIndex].integer());
    }
    r.Set(R::ssbResourceCount, i);
    r.Set(R::raSsbOccasionMaskIndex, ssb[X::ssb_::ra_ssb_OccasionMaskIndex].integer());
  }
  if (Ref csirs = resources[X::csirs]) {
    using E = L::CfraCsirsEntry;
    using C = N::CFRA_CSIRS_Resource;
    r.Set(R::csirsPresent, 1);
    Ref list = csirs[X::csirs_::csirs_ResourceList];
    size_t i = 0;
    for (; i < list.size() && i < R::csirsResources.kCount; ++i) {
      Record<E> e = r.Entry(R::csirsResources, i);
      e.Set(E::csiRs, list[i][C::csi_RS].integer());
      // Unlike the other number lists here, this one stores the count member of the result, not
      // the length. The text goes into the entry's own field, so each resource keeps its own
      // occasions.
      e.Set(E::raOccasionCount,
            SetIntegerListText(e, E::raOccasions, list[i][C::ra_OccasionList], 127).count);
      e.Set(E::raPreambleIndex, list[i][C::ra_PreambleIndex].integer());
    }
    r.Set(R::csirsResourceCount, i);
    r.Set(R::rsrpThresholdCsiRs, csirs[X::csirs_::rsrp_ThresholdCSI_RS].integer());
  }
}

// A BWP's generic parameters, named alike in the uplink and downlink records.
template <class Layout>
void CopyBwpGeneric(Record<Layout>& r, Ref g) {
  // The names are looked up in Layout at compile time, so both BWP records must keep them spelled
  // alike. The location and bandwidth stay one encoded number and are not split into start and
  // size.
  r.Set(Layout::locationAndBandwidth, g[N::BWP::locationAndBandwidth].integer());
  r.Set(Layout::subcarrierSpacing, g[N::BWP::subcarrierSpacing].enumerated(0));
  Opt(r, g[N::BWP::cyclicPrefix], Layout::cyclicPrefixPresent, Layout::cyclicPrefix);
}

}  // namespace

void CopyRachConfigGeneric(Ref g, Record<L::RachConfigGenericBlock> r) {
  using R = L::RachConfigGenericBlock;
  using G = N::RACH_ConfigGeneric;
  // Both callers, the common and the dedicated RACH copier, pass the element untested and rely on
  // this check. An empty one leaves the block as it was.
  if (!g) return;
  r.Set(R::prachConfigurationIndex, g[G::prach_ConfigurationIndex].integer());
  r.Set(R::msg1Fdm, g[G::msg1_FDM].enumerated(0));
  r.Set(R::msg1FrequencyStart, g[G::msg1_FrequencyStart].integer());
  r.Set(R::zeroCorrelationZoneConfig, g[G::zeroCorrelationZoneConfig].integer());
  r.Set(R::preambleReceivedTargetPower, g[G::preambleReceivedTargetPower].integer());
  r.Set(R::preambleTransMax, g[G::preambleTransMax].enumerated(0));
  r.Set(R::powerRampingStep, g[G::powerRampingStep].enumerated(0));
  r.Set(R::raResponseWindow, g[G::ra_ResponseWindow].enumerated(0));
}

void CopyTddPattern(Ref p, Record<L::TddPatternBlock> r) {
  using R = L::TddPatternBlock;
  using P = N::TDD_UL_DL_Pattern;
  // CopyTdd hands over pattern1 without a test, so an empty Ref has to be stopped here.
  if (!p) return;
  r.Set(R::periodicity, p[P::dl_UL_TransmissionPeriodicity].enumerated(0));
  r.Set(R::nrofDownlinkSlots, p[P::nrofDownlinkSlots].integer());
  r.Set(R::nrofDownlinkSymbols, p[P::nrofDownlinkSymbols].integer());
  r.Set(R::nrofUplinkSlots, p[P::nrofUplinkSlots].integer());
  r.Set(R::nrofUplinkSymbols, p[P::nrofUplinkSymbols].integer());
  // The later periodicity does not overwrite the first one: both are stored, and the flag tells a
  // reader that the v1530 value was sent.
  Opt(r, p[P::dl_UL_TransmissionPeriodicity_v1530], R::periodicityV1530Present,
      R::periodicityV1530);
}

void CopyRachConfigCommon(Ref element, Record<L::RachConfigCommonRecord> r) {
  using R = L::RachConfigCommonRecord;
  using C = N::RACH_ConfigCommon;
  // The element arrives still wrapped in its SetupRelease. No presence field is passed, because
  // CopyBwpUplinkCommon has already set one in its own record.
  Ref c = SetupRelease(r, element, R::releasePresent, R::release, R::setupPresent);
  // Without a set-up value there is nothing more to copy, so the release fields are all this
  // record then gets.
  if (!c) return;
  CopyRachConfigGeneric(c[C::rach_ConfigGeneric], r.Entry(R::rachConfigGeneric, 0));
  Opt(r, c[C::totalNumberOfRA_Preambles], R::totalNumberOfRaPreamblesPresent,
      R::totalNumberOfRaPreambles);
  if (Ref s = c[C::ssb_perRACH_OccasionAndCB_PreamblesPerSSB]) {
    r.Set(R::ssbPerRachOccasionPresent, 1);
    const uint32_t a = s.choice();
    // oneEighth to two hold an ENUMERATED in a byte, four to sixteen an
    // INTEGER in an int32.
    if (ChooseSlot(r, R::ssbPerRachOccasionChosen, a)) {
      // The flags run over all alternatives in one list, but the values are split over two. With
      // five small slots, choice 5 (two) goes to small slot 4, and choice 6 (four) goes to large
      // slot 6 - 1 - 5 = 0.
      if (a <= R::ssbPerRachOccasionSmall.kCount)
        r.Entry(R::ssbPerRachOccasionSmall, a - 1).Set(L::ByteSlot::value, Scalar(s.chosen()));
      else
        r.Entry(R::ssbPerRachOccasionLarge, a - 1 - R::ssbPerRachOccasionSmall.kCount)
            .Set(L::Int32Slot::value, Scalar(s.chosen()));
    }
  }
  // The three group B values have no flags of their own, so they mean something only when
  // groupBconfiguredPresent is set.
  if (Ref g = c[C::groupBconfigured]) {
    using G = C::groupBconfigured_;
    r.Set(R::groupBconfiguredPresent, 1);
    r.Set(R::raMsg3SizeGroupA, g[G::ra_Msg3SizeGroupA].enumerated(0));
    r.Set(R::messagePowerOffsetGroupB, g[G::messagePowerOffsetGroupB].enumerated(0));
    r.Set(R::numberOfRaPreamblesGroupA, g[G::numberOfRA_PreamblesGroupA].integer());
  }
  r.Set(R::raContentionResolutionTimer, c[C::ra_ContentionResolutionTimer].enumerated(0));
  Opt(r, c[C::rsrp_ThresholdSSB], R::rsrpThresholdSsbPresent, R::rsrpThresholdSsb);
  Opt(r, c[C::rsrp_ThresholdSSB_SUL], R::rsrpThresholdSsbSulPresent, R::rsrpThresholdSsbSul);
  Ref root = c[C::prach_RootSequenceIndex];
  // The root index is a CHOICE between two sequence lengths. Index 0 is valid in both, so only the
  // flags tell which was sent.
  if (Ref l = root[C::prach_RootSequenceIndex_::l839]) {
    r.Set(R::l839Present, 1);
    r.Set(R::l839, l.integer());
  }
  if (Ref l = root[C::prach_RootSequenceIndex_::l139]) {
    r.Set(R::l139Present, 1);
    r.Set(R::l139, l.integer());
  }
  Opt(r, c[C::msg1_SubcarrierSpacing], R::msg1SubcarrierSpacingPresent, R::msg1SubcarrierSpacing);
  r.Set(R::restrictedSetConfig, c[C::restrictedSetConfig].enumerated(0));
  Opt(r, c[C::msg3_transformPrecoder], R::msg3TransformPrecoderPresent, R::msg3TransformPrecoder);
}

void CopyBwpUplinkCommon(Ref bwp, Record<L::BwpUplinkCommonRecord> r) {
  using R = L::BwpUplinkCommonRecord;
  using B = N::BWP_UplinkCommon;
  if (!bwp) return;
  CopyBwpGeneric(r, bwp[B::genericParameters]);
  // RACH gets an entry record of its own, while the PUSCH and PUCCH values below are written into
  // this record.
  if (Ref rach = bwp[B::rach_ConfigCommon]) {
    r.Set(R::rachConfigCommonPresent, 1);
    CopyRachConfigCommon(rach, r.Entry(R::rachConfigCommon, 0));
  }
  // The copier runs only on a set-up value. A release is recorded by the SetupRelease call alone,
  // and the PUSCH fields are then left untouched.
  if (Ref c = SetupRelease(r, bwp[B::pusch_ConfigCommon], R::puschConfigCommonPresent,
                           R::puschReleasePresent, R::puschRelease, R::puschSetupPresent))
    CopyPuschConfigCommon(r, c);
  if (Ref c = SetupRelease(r, bwp[B::pucch_ConfigCommon], R::pucchConfigCommonPresent,
                           R::pucchReleasePresent, R::pucchRelease, R::pucchSetupPresent))
    CopyPucchConfigCommon(r, c);
}

void CopyUplinkConfigCommon(Ref u, Record<L::UplinkConfigCommonRecord> r) {
  using R = L::UplinkConfigCommonRecord;
  // u is not tested here: both calls in this file check it first and set the flag in their own
  // record. The same code fills the normal and the supplementary uplink.
  if (Ref f = u[N::UplinkConfigCommon::frequencyInfoUL]) CopyFrequencyInfoUl(r, f);
  if (Ref bwp = u[N::UplinkConfigCommon::initialUplinkBWP]) {
    r.Set(R::initialUplinkBwpPresent, 1);
    CopyBwpUplinkCommon(bwp, r.Entry(R::initialUplinkBwp, 0));
  }
  // Written whatever u holds; no decoded value reaches this field.
  r.Set(R::timeAlignment, 255);
}

void CopySearchSpace(Ref s, Record<L::SearchSpaceRecord> r) {
  using R = L::SearchSpaceRecord;
  using S = N::SearchSpace;
  // Entries of the common search space list come in untested. An empty one leaves its slot
  // unwritten but still counts in commonSearchSpaceCount.
  if (!s) return;
  r.Set(R::searchSpaceId, s[S::searchSpaceId].integer());
  Opt(r, s[S::controlResourceSetId], R::controlResourceSetIdPresent, R::controlResourceSetId);
  if (Ref m = s[S::monitoringSlotPeriodicityAndOffset]) {
    r.Set(R::monitoringSlotPresent, 1);
    const uint32_t a = m.choice();
    if (ChooseSlot(r, R::monitoringSlotChosen, a)) {
      // sl1 is a NULL without an offset, so it has a field apart and slotOffsets starts at the
      // second alternative. Choice 2 (sl2) goes to offset slot 0 and choice 3 (sl4) to slot 1,
      // while their flags sit in slots 1 and 2.
      if (a == 1)
        r.Set(R::sl1, 0);
      else
        r.Entry(R::slotOffsets, a - 2).Set(L::Int32Slot::value, m.chosen().integer());
    }
  }
  Opt(r, s[S::duration], R::durationPresent, R::duration);
  if (Ref bits = s[S::monitoringSymbolsWithinSlot]) {
    r.Set(R::monitoringSymbolsPresent, 1);
    // The limit of 15 is one above the 14 symbols of a slot, so a full bitmap is stored whole with
    // a count of 14.
    r.Set(R::monitoringSymbolsBits, SetBitsAtMost(r, R::monitoringSymbols, bits, 15));
  }
  if (Ref n = s[S::nrofCandidates]) {
    using C = S::nrofCandidates_;
    r.Set(R::nrofCandidatesPresent, 1);
    const asn1::Field levels[] = {C::aggregationLevel1, C::aggregationLevel2, C::aggregationLevel4,
                                  C::aggregationLevel8, C::aggregationLevel16};
    // Slots 0 to 4 stand for aggregation levels 1, 2, 4, 8 and 16, in the order of the array
    // above. The bound 5 must match the length of that array.
    for (size_t i = 0; i < 5; ++i)
      r.Entry(R::nrofCandidates, i).Set(L::ByteSlot::value, n[levels[i]].enumerated(0));
  }
  Ref type = s[S::searchSpaceType];
  // Everything below depends on the search space type, so a field that does not must be copied
  // before this return.
  if (!type) return;
  using T = S::searchSpaceType_;
  r.Set(R::searchSpaceTypePresent, 1);
  if (Ref c = type[T::common]) {
    using C = T::common_;
    r.Set(R::commonPresent, 1);
    // The presence of this element is the whole message here: the flag is set and the value field
    // gets 0. Formats 2_1 and 2_2 below are handled the same way.
    if (c[C::dci_Format0_0_AndFormat1_0]) {
      r.Set(R::dciFormat00And10Present, 1);
      r.Set(R::dciFormat00And10, 0);
    }
    if (Ref f = c[C::dci_Format2_0]) {
      using F = C::dci_Format2_0_::nrofCandidates_SFI_;
      r.Set(R::dciFormat20Present, 1);
      Ref sfi = f[C::dci_Format2_0_::nrofCandidates_SFI];
      const asn1::Field levels[] = {F::aggregationLevel1, F::aggregationLevel2,
                                    F::aggregationLevel4, F::aggregationLevel8,
                                    F::aggregationLevel16};
      for (size_t i = 0; i < 5; ++i) {
        // Each SFI level is optional, unlike the candidates above, so each has its own flag at the
        // same index as its value. If only level 4 was sent, slot 2 of both lists is written.
        if (Ref level = sfi[levels[i]]) {
          r.Entry(R::sfiCandidatesPresent, i).Set(L::Int32Slot::value, 1);
          r.Entry(R::sfiCandidates, i).Set(L::ByteSlot::value, level.enumerated(0));
        }
      }
    }
    if (c[C::dci_Format2_1]) {
      r.Set(R::dciFormat21Present, 1);
      r.Set(R::dciFormat21, 0);
    }
    if (c[C::dci_Format2_2]) {
      r.Set(R::dciFormat22Present, 1);
      r.Set(R::dciFormat22, 0);
    }
  }
  if (Ref u = type[T::ue_Specific]) {
    r.Set(R::ueSpecificPresent, 1);
    r.Set(R::dciFormats, u[T::ue_Specific_::dci_Formats].enumerated(0));
  }
}

void CopyBwpDownlinkCommon(Ref bwp, Record<L::BwpDownlinkCommonRecord> r) {
  using R = L::BwpDownlinkCommonRecord;
  using B = N::BWP_DownlinkCommon;
  if (!bwp) return;
  CopyBwpGeneric(r, bwp[B::genericParameters]);
  // The PDCCH and PDSCH values both land in this record, yet each has its own release and setup
  // fields, so one may be released while the other is set up.
  if (Ref c = SetupRelease(r, bwp[B::pdcch_ConfigCommon], R::pdcchConfigCommonPresent,
                           R::pdcchReleasePresent, R::pdcchRelease, R::pdcchSetupPresent))
    CopyPdcchConfigCommon(r, c);
  if (Ref c = SetupRelease(r, bwp[B::pdsch_ConfigCommon], R::pdschConfigCommonPresent,
                           R::pdschReleasePresent, R::pdschRelease, R::pdschSetupPresent))
    CopyPdschConfigCommon(r, c);
}

void CopyServingCellConfigCommon(Ref s, Record<L::ServingCellConfigCommonRecord> r) {
  using R = L::ServingCellConfigCommonRecord;
  using S = N::ServingCellConfigCommon;
  // Presence flags written directly here are only ever set to 1, not cleared. The record must
  // therefore arrive zeroed, or flags from an earlier use would make absent elements look present.
  if (!s) return;
  Opt(r, s[S::physCellId], R::physCellIdPresent, R::physCellId);
  if (Ref dl = s[S::downlinkConfigCommon]) {
    r.Set(R::downlinkConfigCommonPresent, 1);
    // The downlink part has a flag but no record of its own: its frequency fields lie in the
    // serving-cell record, and only the initial BWP has an entry.
    if (Ref f = dl[N::DownlinkConfigCommon::frequencyInfoDL]) CopyFrequencyInfoDl(r, f);
    if (Ref bwp = dl[N::DownlinkConfigCommon::initialDownlinkBWP]) {
      r.Set(R::initialDownlinkBwpPresent, 1);
      CopyBwpDownlinkCommon(bwp, r.Entry(R::initialDownlinkBwp, 0));
    }
  }
  if (Ref u = s[S::uplinkConfigCommon]) {
    r.Set(R::uplinkConfigCommonPresent, 1);
    CopyUplinkConfigCommon(u, r.Entry(R::uplinkConfigCommon, 0));
  }
  // The supplementary uplink uses the same copier as the normal one but its own entry, so a cell
  // with both keeps them apart.
  if (Ref u = s[S::supplementaryUplinkConfig]) {
    r.Set(R::supplementaryUplinkPresent, 1);
    CopyUplinkConfigCommon(u, r.Entry(R::supplementaryUplink, 0));
  }
  Opt(r, s[S::n_TimingAdvanceOffset], R::nTimingAdvanceOffsetPresent, R::nTimingAdvanceOffset);
  if (Ref b = s[S::ssb_PositionsInBurst]) CopySsbPositionsInBurst(r, b);
  Opt(r, s[S::ssb_periodicityServingCell], R::ssbPeriodicityPresent, R::ssbPeriodicity);
  r.Set(R::dmrsTypeAPosition, s[S::dmrs_TypeA_Position].enumerated(0));
  if (Ref c = SetupRelease(r, s[S::lte_CRS_ToMatchAround], R::lteCrsPresent,
                           R::lteCrsReleasePresent, R::lteCrsRelease, R::lteCrsSetupPresent))
    CopyLteCrs(r, c);
  if (Ref list = s[S::rateMatchPatternToAddModList]) {
    r.Set(R::rateMatchPatternListPresent, 1);
    size_t i = 0;
    // Patterns past the last slot are dropped, and the count below covers just the entries copied.
    for (; i < list.size() && i < R::rateMatchPatterns.kCount; ++i)
      CopyRateMatchPattern(r.Entry(R::rateMatchPatterns, i), list[i]);
    r.Set(R::rateMatchPatternCount, i);
  }
  if (Ref list = s[S::rateMatchPatternToReleaseList]) {
    r.Set(R::rateMatchReleasePresent, 1);
    r.Set(R::rateMatchReleaseLength, SetIntegerListText(r, R::rateMatchRelease, list, 7).length);
  }
  Opt(r, s[S::ssbSubcarrierSpacing], R::ssbSubcarrierSpacingPresent, R::ssbSubcarrierSpacing);
  if (Ref t = s[S::tdd_UL_DL_ConfigurationCommon]) CopyTdd(r, t);
  r.Set(R::ssPbchBlockPower, s[S::ss_PBCH_BlockPower].integer());
}

void CopyRachConfigDedicated(Ref d, Record<L::RachConfigDedicatedRecord> r) {
  using R = L::RachConfigDedicatedRecord;
  using D = N::RACH_ConfigDedicated;
  // d is used without a test, so the caller must pass a dedicated RACH element that is present.
  if (Ref cfra = d[D::cfra]) {
    r.Set(R::cfraPresent, 1);
    // The occasions are optional within CFRA. Without them the generic RACH block stays unwritten,
    // and occasionsPresent is what tells a reader so.
    if (Ref o = cfra[N::CFRA::occasions]) {
      using O = N::CFRA::occasions_;
      r.Set(R::occasionsPresent, 1);
      CopyRachConfigGeneric(o[O::rach_ConfigGeneric], r.Entry(R::rachConfigGeneric, 0));
      Opt(r, o[O::ssb_perRACH_Occasion], R::ssbPerRachOccasionPresent, R::ssbPerRachOccasion);
    }
    CopyCfraResources(r, cfra[N::CFRA::resources]);
  }
  // Prioritization does not depend on CFRA and is copied even when no contention-free resources
  // were sent. Its power step has no flag, while the backoff scaling factor has one.
  if (Ref p = d[D::ra_Prioritization]) {
    r.Set(R::raPrioritizationPresent, 1);
    r.Set(R::powerRampingStepHighPriority,
          p[N::RA_Prioritization::powerRampingStepHighPriority].enumerated(0));
    Opt(r, p[N::RA_Prioritization::scalingFactorBI], R::scalingFactorBiPresent, R::scalingFactorBi);
  }
}

}  // namespace rrc::nr
