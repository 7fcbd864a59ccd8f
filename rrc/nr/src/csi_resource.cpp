// The CSI resources of one serving cell's CSI-MeasConfig: one NZP CSI-RS
// resource chosen by position, and the other resource lists with the release
// lists as text, each into its own caller record.

#include "rrc/layout/csi_resource.h"

#include "cell_group.h"
#include "csi_report.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"
#include "uplink_bwp.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::ListAt;
using rrc::family::Record;
using rrc::family::TextAt;
using ResR = L::NzpCsiRsResourceRecord;
using ListR = L::CsiResourceListsRecord;
using C = N::CSI_MeasConfig;

// Ties the layout's size to the size constant callers build with, so a field added on one side
// alone stops the build instead of shifting what the host reads.
static_assert(ResR::kSize == SIGVANE_NZP_CSI_RS_RESOURCE_RECORD_SIZE);
static_assert(ListR::kSize == SIGVANE_CSI_RESOURCE_LISTS_RECORD_SIZE);

// The channel type chosen here is also handed to FindCellGroup, which has to reach a cell group
// from the same type. A row added here needs that walk to know the new type too.
constexpr Accept kAccepts[] = {{104, N::RRCReconfiguration::type},
                               {4, N::DL_DCCH_Message::type},
                               {3, N::DL_CCCH_Message::type},
                               {110, N::CellGroupConfig::type}};

// Release texts stop once they are longer than this; the CSI-IM resource
// release text one character earlier.
constexpr size_t kTextLimit = 240;
constexpr size_t kImReleaseLimit = 239;
// Entries of csi-ResourceConfigToAddModList copied, though the record has
// room for more.
constexpr size_t kResourceConfigs = 64;

// A list text with its flag, set only when the text holds something.
template <class Layout, class Flag, size_t O, size_t W>
void FlaggedText(Record<Layout>& r, Flag flag, TextAt<O, W> field, Ref list,
                 size_t limit = kTextLimit) {
  // The flag is only ever raised here. An empty list leaves it as the caller had it, so nothing in
  // this step clears an old 1.
  if (ListText(r, field, list, limit).length > 0) r.Set(flag, 1);
}

// A CSI-ResourcePeriodicityAndOffset: the chosen alternative's flag and
// offset.
template <class Layout, size_t FO, size_t OO>
void CopyPeriodicity(Record<Layout>& r, Ref p, ListAt<FO, L::ByteSlot, 13> flags,
                     ListAt<OO, L::Int32Slot, 13> offsets) {
  // The choice counts from 1 and the slots from 0: alternative 3 with offset 7 sets flags[2] to 1
  // and offsets[2] to 7. The other slots stay untouched, so the flag tells a chosen offset of 0
  // from an alternative that was not chosen.
  const uint32_t k = p.choice();
  if (k < 1 || k > flags.kCount) return;
  r.Entry(flags, k - 1).Set(L::ByteSlot::value, 1);
  r.Entry(offsets, k - 1).Set(L::Int32Slot::value, p.chosen().integer());
}

// Copies one NZP CSI-RS resource field by field. A step off the decoded tree gives a null Ref,
// which is why nested members can be read without testing each parent first.
void CopyResource(Record<ResR> r, Ref res) {
  using S = N::NZP_CSI_RS_Resource;
  using M = N::CSI_RS_ResourceMapping;
  r.Set(ResR::resourceId, res[S::nzp_CSI_RS_ResourceId].integer());
  Ref map = res[S::resourceMapping];
  Ref alloc = map[M::frequencyDomainAllocation];
  using A = M::frequencyDomainAllocation_;
  // The four rows are alternatives of one CHOICE, so at most one of these lines writes. Bits fills
  // the bit field and returns the count stored beside it, and the count that was written shows
  // which row was chosen.
  if (Ref b = alloc[A::row1]) r.Set(ResR::row1Count, Bits(r, ResR::row1, b));
  if (Ref b = alloc[A::row2]) r.Set(ResR::row2Count, Bits(r, ResR::row2, b));
  if (Ref b = alloc[A::row4]) r.Set(ResR::row4Count, Bits(r, ResR::row4, b));
  if (Ref b = alloc[A::other]) r.Set(ResR::otherCount, Bits(r, ResR::other, b));
  // Val is given no flag field, while Opt also gets one to mark that the optional member was
  // there. Choose between them by whether the record has a present field for the member.
  Val(r, map[M::nrofPorts], ResR::nrofPorts);
  Val(r, map[M::firstOFDMSymbolInTimeDomain], ResR::firstSymbol);
  Opt(r, map[M::firstOFDMSymbolInTimeDomain2], ResR::firstSymbol2Present, ResR::firstSymbol2);
  Val(r, map[M::cdm_Type], ResR::cdmType);
  Ref density = map[M::density];
  // Only dot5 carries a value of its own, which says whether even or odd PRBs are used. The
  // alternatives one and three are NULL types, so their flag is all there is to copy.
  if (Ref x = density[M::density_::dot5]) {
    r.Set(ResR::isDensityDot5, 1);
    r.Set(ResR::densityDot5, Scalar(x));
  }
  if (density[M::density_::one]) r.Set(ResR::isDensityOne, 1);
  if (density[M::density_::three]) r.Set(ResR::isDensityThree, 1);
  // The record has no present flag for the band here, unlike the CSI-IM entry, so an absent
  // freqBand simply leaves both numbers unwritten.
  if (Ref band = map[M::freqBand]) {
    Val(r, band[N::CSI_FrequencyOccupation::startingRB], ResR::startingRb);
    Val(r, band[N::CSI_FrequencyOccupation::nrofRBs], ResR::nrofRbs);
  }
  Val(r, res[S::powerControlOffset], ResR::powerControlOffset);
  Opt(r, res[S::powerControlOffsetSS], ResR::powerControlOffsetSsPresent,
      ResR::powerControlOffsetSs);
  Val(r, res[S::scramblingID], ResR::scramblingId);
  if (Ref p = res[S::periodicityAndOffset])
    CopyPeriodicity(r, p, ResR::isPeriodicity, ResR::offsets);
  Opt(r, res[S::qcl_InfoPeriodicCSI_RS], ResR::qclPresent, ResR::qcl);
}

// The entry at resourcePosition of nzp-CSI-RS-ResourceToAddModList; 1 when
// it exists.
int CopyNzpCsiRsResource(Ref config, void* resource, int resourcePosition) {
  Ref list = config[C::nzp_CSI_RS_ResourceToAddModList];
  // The position is checked before anything is written, so a refused one leaves the resource
  // record alone. With three entries, position 2 copies the last, and 3 or -1 returns 0.
  if (resourcePosition < 0 || size_t(resourcePosition) >= list.size()) return 0;
  CopyResource(Record<ResR>(resource), list[size_t(resourcePosition)]);
  return 1;
}

// Each optional part of a CSI-IM resource gets its own present flag. The pattern and the
// periodicity have a second level of flags that name the chosen alternative.
void CopyImResource(Record<L::CsiImResourceEntry> e, Ref res) {
  using E = L::CsiImResourceEntry;
  using S = N::CSI_IM_Resource;
  using P = S::csi_IM_ResourceElementPattern_;
  e.Set(E::resourceId, res[S::csi_IM_ResourceId].integer());
  if (Ref pattern = res[S::csi_IM_ResourceElementPattern]) {
    e.Set(E::patternPresent, 1);
    // pattern0 and pattern1 exclude each other and have separate location fields, because the
    // enumerations behind them differ. Read a location only together with its isPattern flag.
    if (Ref p = pattern[P::pattern0]) {
      e.Set(E::isPattern0, 1);
      Val(e, p[P::pattern0_::subcarrierLocation_p0], E::subcarrierP0);
      Val(e, p[P::pattern0_::symbolLocation_p0], E::symbolP0);
    }
    if (Ref p = pattern[P::pattern1]) {
      e.Set(E::isPattern1, 1);
      Val(e, p[P::pattern1_::subcarrierLocation_p1], E::subcarrierP1);
      Val(e, p[P::pattern1_::symbolLocation_p1], E::symbolP1);
    }
  }
  if (Ref band = res[S::freqBand]) {
    e.Set(E::freqBandPresent, 1);
    Val(e, band[N::CSI_FrequencyOccupation::startingRB], E::startingRb);
    Val(e, band[N::CSI_FrequencyOccupation::nrofRBs], E::nrofRbs);
  }
  // periodicityPresent says that the member exists, and CopyPeriodicity then marks which
  // alternative it holds. An alternative beyond the 13 slots leaves periodicityPresent as the only
  // trace.
  if (Ref p = res[S::periodicityAndOffset]) {
    e.Set(E::periodicityPresent, 1);
    CopyPeriodicity(e, p, E::isPeriodicity, E::offsets);
  }
}

// Copies one NZP CSI-RS resource set. The member ids become one text whose flag depends on the
// text having content, while the three optional scalars get flag and value from separate calls. A
// new optional member needs a line in both groups.
void CopyNzpSet(Record<L::NzpCsiRsResourceSetEntry> e, Ref set) {
  using E = L::NzpCsiRsResourceSetEntry;
  using S = N::NZP_CSI_RS_ResourceSet;
  e.Set(E::resourceSetId, set[S::nzp_CSI_ResourceSetId].integer());
  if (Ref list = set[S::nzp_CSI_RS_Resources])
    FlaggedText(e, E::resourcesPresent, E::resources, list);
  Present(e, set[S::repetition], E::repetitionPresent);
  Present(e, set[S::aperiodicTriggeringOffset], E::triggeringOffsetPresent);
  Present(e, set[S::trs_Info], E::trsInfoPresent);
  Val(e, set[S::repetition], E::repetition);
  Val(e, set[S::aperiodicTriggeringOffset], E::triggeringOffset);
  Val(e, set[S::trs_Info], E::trsInfo);
}

// A CSI-IM or CSI-SSB resource set: its id and the text of its members.
void CopyIdText(Record<L::CsiIdTextEntry> e, Ref set, asn1::Field id, asn1::Field members) {
  using E = L::CsiIdTextEntry;
  e.Set(E::setId, set[id].integer());
  // The length that ListText returns is not used, as no flag is written for the members. The text
  // itself has to show whether the set has any.
  if (Ref list = set[members]) ListText(e, E::members, list, kTextLimit);
}

// The resource set list is a CHOICE between NZP CSI-RS with SSB sets and CSI-IM sets.
// isNzpCsiRsSsb is set for the first even when both of its inner lists are absent. The second is
// marked only by imSetsPresent, which needs a non-empty text.
void CopyResourceConfig(Record<L::CsiResourceConfigEntry> e, Ref config) {
  using E = L::CsiResourceConfigEntry;
  using S = N::CSI_ResourceConfig;
  using Sets = S::csi_RS_ResourceSetList_;
  e.Set(E::resourceConfigId, config[S::csi_ResourceConfigId].integer());
  Ref sets = config[S::csi_RS_ResourceSetList];
  if (Ref nzp = sets[Sets::nzp_CSI_RS_SSB]) {
    e.Set(E::isNzpCsiRsSsb, 1);
    if (Ref list = nzp[Sets::nzp_CSI_RS_SSB_::nzp_CSI_RS_ResourceSetList])
      FlaggedText(e, E::nzpSetsPresent, E::nzpSets, list);
    if (Ref list = nzp[Sets::nzp_CSI_RS_SSB_::csi_SSB_ResourceSetList])
      FlaggedText(e, E::ssbSetsPresent, E::ssbSets, list);
  }
  if (Ref list = sets[Sets::csi_IM_ResourceSetList])
    FlaggedText(e, E::imSetsPresent, E::imSets, list);
  Val(e, config[S::bwp_Id], E::bwpId);
  Val(e, config[S::resourceType], E::resourceType);
}

// Up to the list field's capacity (or `most`) entries of a SEQUENCE OF, each
// through copy; the count field gets how many.
template <class Count, size_t O, class E, size_t Cap, class Copy>
void CopyEntries(Record<ListR>& r, Count count, ListAt<O, E, Cap> slots, Ref list, Copy copy,
                 size_t most = Cap) {
  // The loop stops at the first of three bounds: the list's end, the field's capacity, or `most`.
  // The count is therefore the number copied, not received: 70 resource configurations under
  // kResourceConfigs give 64 entries and a count of 64.
  size_t i = 0;
  for (; i < list.size() && i < Cap && i < most; ++i) copy(r.Entry(slots, i), list[i]);
  r.Set(count, i);
}

// Each list is handled on its own, and one that is absent leaves its text, flag, count and entries
// as the caller passed them. A count of 0 is written only for a list that is present but empty.
void CopyLists(Record<ListR> r, Ref config) {
  if (Ref list = config[C::csi_ReportConfigToReleaseList])
    FlaggedText(r, ListR::reportConfigReleasePresent, ListR::reportConfigRelease, list);
  // This release text goes in without a flag, unlike the other release lists, which go through
  // FlaggedText.
  if (Ref list = config[C::nzp_CSI_RS_ResourceToReleaseList])
    ListText(r, ListR::nzpResourceRelease, list, kTextLimit);
  if (Ref list = config[C::csi_IM_ResourceToAddModList])
    CopyEntries(r, ListR::imResourceCount, ListR::imResources, list, CopyImResource);
  if (Ref list = config[C::csi_IM_ResourceToReleaseList])
    FlaggedText(r, ListR::imResourceReleasePresent, ListR::imResourceRelease, list,
                kImReleaseLimit);
  if (Ref list = config[C::nzp_CSI_RS_ResourceSetToAddModList])
    CopyEntries(r, ListR::nzpSetCount, ListR::nzpSets, list, CopyNzpSet);
  if (Ref list = config[C::nzp_CSI_RS_ResourceSetToReleaseList])
    FlaggedText(r, ListR::nzpSetReleasePresent, ListR::nzpSetRelease, list);
  if (Ref list = config[C::csi_IM_ResourceSetToAddModList])
    CopyEntries(r, ListR::imSetCount, ListR::imSets, list, [](auto e, Ref set) {
      CopyIdText(e, set, N::CSI_IM_ResourceSet::csi_IM_ResourceSetId,
                 N::CSI_IM_ResourceSet::csi_IM_Resources);
    });
  if (Ref list = config[C::csi_IM_ResourceSetToReleaseList])
    FlaggedText(r, ListR::imSetReleasePresent, ListR::imSetRelease, list);
  if (Ref list = config[C::csi_SSB_ResourceSetToAddModList])
    CopyEntries(r, ListR::ssbSetCount, ListR::ssbSets, list, [](auto e, Ref set) {
      CopyIdText(e, set, N::CSI_SSB_ResourceSet::csi_SSB_ResourceSetId,
                 N::CSI_SSB_ResourceSet::csi_SSB_ResourceList);
    });
  if (Ref list = config[C::csi_SSB_ResourceSetToReleaseList])
    FlaggedText(r, ListR::ssbSetReleasePresent, ListR::ssbSetRelease, list);
  // The explicit limit overrides the default, which is the slot count of the field. It matters
  // only for this list, because the others pass no `most`.
  if (Ref list = config[C::csi_ResourceConfigToAddModList])
    CopyEntries(r, ListR::resourceConfigCount, ListR::resourceConfigs, list, CopyResourceConfig,
                kResourceConfigs);
  if (Ref list = config[C::csi_ResourceConfigToReleaseList])
    FlaggedText(r, ListR::resourceConfigReleasePresent, ListR::resourceConfigRelease, list);
}

// csiMeasConfig is the SetupRelease element; only its setup alternative
// copies anything.
int CopyCsiResources(Ref csiMeasConfig, void* resource, int resourcePosition, void* lists) {
  // A release, like an absent element, ends here with 0 and neither record written by this method.
  Ref config = SetUpValue(csiMeasConfig);
  if (!config) return 0;
  int result = 0;
  // The two records are independent and either may be null. The result of the resource copy counts
  // only when no lists record is given: position 9 of a four-entry list returns 0 alone, but 1
  // when lists is passed as well.
  if (resource != nullptr) result = CopyNzpCsiRsResource(config, resource, resourcePosition);
  if (lists == nullptr) return result;
  CopyLists(Record<ListR>(lists), config);
  return 1;
}

// Runs one extraction: decode by channel type, find the cell group, find the serving cell's
// dedicated configuration in it, then copy. The lambda returns true only for a copy that yielded
// 1, so a missing step on the way gives 0.
int RunCsiResources(int channelType, const uint8_t* data, int length, void* resource, void* lists,
                    int resourcePosition, int cellGroup, int servingCell, int sCellPosition) {
  return RunNrExtraction(
      kAccepts, channelType, data, length, [&](CodecSession& s, const asn1::Value* v) {
        bool failed = false;  // a group that does not decode is simply not found here
        const CsiMeasConfigFound found = FindCsiMeasConfig(
            FindCellGroup(s, channelType, Ref(v), cellGroup, &failed), servingCell, sCellPosition);
        // Every given record names the SCell whose configuration it was
        // taken from, even when that has no CSI-MeasConfig; both records
        // begin with it.
        if (found.hasSCell && found.dedicated)
          for (void* r : {resource, lists})
            if (r != nullptr) Record<ResR>(r).Set(ResR::sCellIndex, found.sCellIndex);
        // Without a dedicated configuration nothing has been written yet. Past this point
        // sCellIndex may already be in the records even if the copy below yields 0.
        if (!found.dedicated) return false;
        Ref dedicated = found.dedicated;
        return CopyCsiResources(dedicated[N::ServingCellConfig::csi_MeasConfig], resource,
                                resourcePosition, lists) == 1;
      });
}

}  // namespace
}  // namespace rrc::nr

// Six of the parameters are plain int and the two records are both void*, so swapped arguments
// compile without complaint. Keep this order in step with RunCsiResources.
TOVAN_EXPORT int Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data(
    int channelType, const unsigned char* data, int length, void* resource, void* lists,
    int resourcePosition, int cellGroup, int servingCell, int sCellPosition) {
  return rrc::nr::RunCsiResources(channelType, data, length, resource, lists, resourcePosition,
                                  cellGroup, servingCell, sCellPosition);
}
