// The UE-NR-Capability export: the capability, bare or from the last nr
// container of a ueCapabilityInformation, into the caller's record.

#include "rrc/layout/ue_nr_capability.h"

#include "capability.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Pairs a channelType with the type its input is decoded as: 100 is a bare UE-NR-Capability, 6 a
// whole UL-DCCH message. The export at the end tests for 100 itself and treats every other
// accepted value as a message to search for containers, so a new bare type needs a change in both
// places.
constexpr Accept kCapabilityAccepts[] = {{100, N::UE_NR_Capability::type},
                                         {6, N::UL_DCCH_Message::type}};

// The PDCP, RLC, MAC and physical-layer fields, every one only when its
// element and those above it are there; the profiles and the release always.
void CopyScalars(Record<L::UeNrCapabilityRecord>& r, Ref cap) {
  using R = L::UeNrCapabilityRecord;
  // The helpers differ in which record fields they are given. Val gets a value field only, Present
  // a flag only, Opt a flag and a value, and OptBits the same pair for a bit string. Follow walks
  // a path of fields down from the capability, so each call names its full path and depends on no
  // earlier call. The order of the calls therefore has no effect on the result.
  Val(r, Follow(cap, {N::UE_NR_Capability::accessStratumRelease}), R::accessStratumRelease);
  // Each profile has its own record field and no flag, because the standard makes the profile list
  // and its booleans mandatory. The profile numbers have gaps, from 0x0004 to 0x0006 and on to
  // 0x0101, so the fields are named one by one; a loop over consecutive numbers would ask for
  // profiles that have no field.
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0000}),
      R::supportedROHC_Profiles__profile0x0000);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0001}),
      R::supportedROHC_Profiles__profile0x0001);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0002}),
      R::supportedROHC_Profiles__profile0x0002);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0003}),
      R::supportedROHC_Profiles__profile0x0003);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0004}),
      R::supportedROHC_Profiles__profile0x0004);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0006}),
      R::supportedROHC_Profiles__profile0x0006);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0101}),
      R::supportedROHC_Profiles__profile0x0101);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0102}),
      R::supportedROHC_Profiles__profile0x0102);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0103}),
      R::supportedROHC_Profiles__profile0x0103);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::supportedROHC_Profiles,
                   N::PDCP_Parameters::supportedROHC_Profiles_::profile0x0104}),
      R::supportedROHC_Profiles__profile0x0104);
  // This element is mandatory and so has no flag either. It is an enumeration in the standard, so
  // a reader of the record must map the stored value through the enumerators and not take it for
  // the number of sessions.
  Val(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters,
                   N::PDCP_Parameters::maxNumberROHC_ContextSessions}),
      R::pdcp_Parameters__maxNumberROHC_ContextSessions);
  // From here on the PDCP elements are optional and come with a flag. Their only enumerator is
  // "supported", so the flag carries the information: when it is not set, the value field beside
  // it says nothing about the device.
  Opt(r,
      Follow(cap,
             {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::uplinkOnlyROHC_Profiles}),
      R::pdcp_Parameters__uplinkOnlyROHC_ProfilesPresent,
      R::pdcp_Parameters__uplinkOnlyROHC_Profiles);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::continueROHC_Context}),
      R::pdcp_Parameters__continueROHC_ContextPresent, R::pdcp_Parameters__continueROHC_Context);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::outOfOrderDelivery}),
      R::pdcp_Parameters__outOfOrderDeliveryPresent, R::pdcp_Parameters__outOfOrderDelivery);
  Opt(r, Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::shortSN}),
      R::pdcp_Parameters__shortSNPresent, R::pdcp_Parameters__shortSN);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters, N::PDCP_Parameters::pdcp_DuplicationSRB}),
      R::pdcp_Parameters__pdcp_DuplicationSRBPresent, R::pdcp_Parameters__pdcp_DuplicationSRB);
  // The flag and the value of one element are separate arguments, and nothing ties the two names
  // together for the compiler as far as their meaning goes. When adding an element, take both from
  // the same stem, as here, or one element's presence ends up beside another's value.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::pdcp_Parameters,
                   N::PDCP_Parameters::pdcp_DuplicationMCG_OrSCG_DRB}),
      R::pdcp_Parameters__pdcp_DuplicationMCG_OrSCG_DRBPresent,
      R::pdcp_Parameters__pdcp_DuplicationMCG_OrSCG_DRB);
  // The RLC group is optional as a whole, so it has a flag of its own, which the PDCP group above
  // does not get. This lets a reader tell an absent group from one that is there with none of its
  // members set.
  Present(r, Follow(cap, {N::UE_NR_Capability::rlc_Parameters}), R::rlc_ParametersPresent);
  // The three RLC members are independent of each other: the flags for AM with short SN, UM with
  // short SN and UM with long SN can be set in every combination, including none while
  // rlc_ParametersPresent is set.
  Opt(r, Follow(cap, {N::UE_NR_Capability::rlc_Parameters, N::RLC_Parameters::am_WithShortSN}),
      R::rlc_Parameters__am_WithShortSNPresent, R::rlc_Parameters__am_WithShortSN);
  Opt(r, Follow(cap, {N::UE_NR_Capability::rlc_Parameters, N::RLC_Parameters::um_WithShortSN}),
      R::rlc_Parameters__um_WithShortSNPresent, R::rlc_Parameters__um_WithShortSN);
  Opt(r, Follow(cap, {N::UE_NR_Capability::rlc_Parameters, N::RLC_Parameters::um_WithLongSN}),
      R::rlc_Parameters__um_WithLongSNPresent, R::rlc_Parameters__um_WithLongSN);
  // MAC has two levels of flags: one for the group and one for each of its two parts, common and
  // XDD_Diff. A part can only be there when the group is, so a set flag of a part implies the flag
  // of the group, but not the other way round.
  Present(r, Follow(cap, {N::UE_NR_Capability::mac_Parameters}), R::mac_ParametersPresent);
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersCommon}),
      R::mac_Parameters__mac_ParametersCommonPresent);
  // The path goes through both optional levels, mac_Parameters and mac_ParametersCommon. No test
  // is needed in between, since a path that breaks off at either level counts as an absent
  // element, just like a missing lcp_Restriction.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersCommon,
                   N::MAC_ParametersCommon::lcp_Restriction}),
      R::mac_ParametersCommon__lcp_RestrictionPresent, R::mac_ParametersCommon__lcp_Restriction);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersCommon,
                   N::MAC_ParametersCommon::lch_ToSCellRestriction}),
      R::mac_ParametersCommon__lch_ToSCellRestrictionPresent,
      R::mac_ParametersCommon__lch_ToSCellRestriction);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersCommon,
                   N::MAC_ParametersCommon::recommendedBitRate}),
      R::mac_ParametersCommon__recommendedBitRatePresent,
      R::mac_ParametersCommon__recommendedBitRate);
  // The query is a capability separate from recommendedBitRate itself, with its own flag. A reader
  // must not derive one from the other.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersCommon,
                   N::MAC_ParametersCommon::recommendedBitRateQuery}),
      R::mac_ParametersCommon__recommendedBitRateQueryPresent,
      R::mac_ParametersCommon__recommendedBitRateQuery);
  // XDD_Diff groups hold what a device may support differently for FDD and TDD. The record takes
  // the values found at this place in the capability; the branches that add values for one duplex
  // mode are not followed here.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff}),
      R::mac_Parameters__mac_ParametersXDD_DiffPresent);
  // The members of this part carry the prefix of the part and not of mac_Parameters in the record.
  // That prefix is what keeps equal element names of different groups apart, so a new field has to
  // follow the same scheme.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::skipUplinkTxDynamic}),
      R::mac_ParametersXDD_Diff__skipUplinkTxDynamicPresent,
      R::mac_ParametersXDD_Diff__skipUplinkTxDynamic);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::logicalChannelSR_DelayTimer}),
      R::mac_ParametersXDD_Diff__logicalChannelSR_DelayTimerPresent,
      R::mac_ParametersXDD_Diff__logicalChannelSR_DelayTimer);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::longDRX_Cycle}),
      R::mac_ParametersXDD_Diff__longDRX_CyclePresent, R::mac_ParametersXDD_Diff__longDRX_Cycle);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::shortDRX_Cycle}),
      R::mac_ParametersXDD_Diff__shortDRX_CyclePresent, R::mac_ParametersXDD_Diff__shortDRX_Cycle);
  // multipleSR_Configurations and multipleConfiguredGrants say only that more than one is
  // supported. How many is not part of these elements, so the record has no number to offer for
  // them.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::multipleSR_Configurations}),
      R::mac_ParametersXDD_Diff__multipleSR_ConfigurationsPresent,
      R::mac_ParametersXDD_Diff__multipleSR_Configurations);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::mac_Parameters, N::MAC_Parameters::mac_ParametersXDD_Diff,
                   N::MAC_ParametersXDD_Diff::multipleConfiguredGrants}),
      R::mac_ParametersXDD_Diff__multipleConfiguredGrantsPresent,
      R::mac_ParametersXDD_Diff__multipleConfiguredGrants);
  // The physical-layer group gets no flag of its own, as it is mandatory in the capability. Its
  // five parts are optional and each gets one: common, XDD_Diff, FRX_Diff, FR1 and FR2. A reader
  // starts from the flag of the part.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon}),
      R::phy_Parameters__phy_ParametersCommonPresent);
  // The long run of elements that follows has one form: a path of three fields, then the flag and
  // the value named after the last of them. An absent common part makes each of these paths end
  // early, so none of the flags in the run is set by this call.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::csi_RS_CFRA_ForHO}),
      R::phy_ParametersCommon__csi_RS_CFRA_ForHOPresent,
      R::phy_ParametersCommon__csi_RS_CFRA_ForHO);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicPRB_BundlingDL}),
      R::phy_ParametersCommon__dynamicPRB_BundlingDLPresent,
      R::phy_ParametersCommon__dynamicPRB_BundlingDL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::sp_CSI_ReportPUCCH}),
      R::phy_ParametersCommon__sp_CSI_ReportPUCCHPresent,
      R::phy_ParametersCommon__sp_CSI_ReportPUCCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::sp_CSI_ReportPUSCH}),
      R::phy_ParametersCommon__sp_CSI_ReportPUSCHPresent,
      R::phy_ParametersCommon__sp_CSI_ReportPUSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::nzp_CSI_RS_IntefMgmt}),
      R::phy_ParametersCommon__nzp_CSI_RS_IntefMgmtPresent,
      R::phy_ParametersCommon__nzp_CSI_RS_IntefMgmt);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::type2_SP_CSI_Feedback_LongPUCCH}),
      R::phy_ParametersCommon__type2_SP_CSI_Feedback_LongPUCCHPresent,
      R::phy_ParametersCommon__type2_SP_CSI_Feedback_LongPUCCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::precoderGranularityCORESET}),
      R::phy_ParametersCommon__precoderGranularityCORESETPresent,
      R::phy_ParametersCommon__precoderGranularityCORESET);
  // The dynamic and the semi-static codebook are two elements with two flags and not one choice.
  // Both can be set at once, and the record keeps them apart so that a reader can see that case.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicHARQ_ACK_Codebook}),
      R::phy_ParametersCommon__dynamicHARQ_ACK_CodebookPresent,
      R::phy_ParametersCommon__dynamicHARQ_ACK_Codebook);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::semiStaticHARQ_ACK_Codebook}),
      R::phy_ParametersCommon__semiStaticHARQ_ACK_CodebookPresent,
      R::phy_ParametersCommon__semiStaticHARQ_ACK_Codebook);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::spatialBundlingHARQ_ACK}),
      R::phy_ParametersCommon__spatialBundlingHARQ_ACKPresent,
      R::phy_ParametersCommon__spatialBundlingHARQ_ACK);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicBetaOffsetInd_HARQ_ACK_CSI}),
      R::phy_ParametersCommon__dynamicBetaOffsetInd_HARQ_ACK_CSIPresent,
      R::phy_ParametersCommon__dynamicBetaOffsetInd_HARQ_ACK_CSI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pucch_Repetition_F1_3_4}),
      R::phy_ParametersCommon__pucch_Repetition_F1_3_4Present,
      R::phy_ParametersCommon__pucch_Repetition_F1_3_4);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::ra_Type0_PUSCH}),
      R::phy_ParametersCommon__ra_Type0_PUSCHPresent, R::phy_ParametersCommon__ra_Type0_PUSCH);
  // The switching between resource allocation types is reported separately for downlink (PDSCH)
  // and uplink (PUSCH). The two names differ in one letter, so check path, flag and value together
  // when editing either block.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicSwitchRA_Type0_1_PDSCH}),
      R::phy_ParametersCommon__dynamicSwitchRA_Type0_1_PDSCHPresent,
      R::phy_ParametersCommon__dynamicSwitchRA_Type0_1_PDSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicSwitchRA_Type0_1_PUSCH}),
      R::phy_ParametersCommon__dynamicSwitchRA_Type0_1_PUSCHPresent,
      R::phy_ParametersCommon__dynamicSwitchRA_Type0_1_PUSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pdsch_MappingTypeA}),
      R::phy_ParametersCommon__pdsch_MappingTypeAPresent,
      R::phy_ParametersCommon__pdsch_MappingTypeA);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pdsch_MappingTypeB}),
      R::phy_ParametersCommon__pdsch_MappingTypeBPresent,
      R::phy_ParametersCommon__pdsch_MappingTypeB);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::interleavingVRB_ToPRB_PDSCH}),
      R::phy_ParametersCommon__interleavingVRB_ToPRB_PDSCHPresent,
      R::phy_ParametersCommon__interleavingVRB_ToPRB_PDSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::interSlotFreqHopping_PUSCH}),
      R::phy_ParametersCommon__interSlotFreqHopping_PUSCHPresent,
      R::phy_ParametersCommon__interSlotFreqHopping_PUSCH);
  // Type 1, type 2, general PUSCH and PDSCH repetition over several slots are four separate
  // elements with similar names. The last two have no type in their names and are not a summary of
  // the first two.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::type1_PUSCH_RepetitionMultiSlots}),
      R::phy_ParametersCommon__type1_PUSCH_RepetitionMultiSlotsPresent,
      R::phy_ParametersCommon__type1_PUSCH_RepetitionMultiSlots);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::type2_PUSCH_RepetitionMultiSlots}),
      R::phy_ParametersCommon__type2_PUSCH_RepetitionMultiSlotsPresent,
      R::phy_ParametersCommon__type2_PUSCH_RepetitionMultiSlots);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pusch_RepetitionMultiSlots}),
      R::phy_ParametersCommon__pusch_RepetitionMultiSlotsPresent,
      R::phy_ParametersCommon__pusch_RepetitionMultiSlots);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pdsch_RepetitionMultiSlots}),
      R::phy_ParametersCommon__pdsch_RepetitionMultiSlotsPresent,
      R::phy_ParametersCommon__pdsch_RepetitionMultiSlots);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::downlinkSPS}),
      R::phy_ParametersCommon__downlinkSPSPresent, R::phy_ParametersCommon__downlinkSPS);
  // Configured grants of type 1 and type 2 are copied as two independent flags. This is apart from
  // multipleConfiguredGrants in the MAC group, which a device can leave out while supporting
  // either type.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::configuredUL_GrantType1}),
      R::phy_ParametersCommon__configuredUL_GrantType1Present,
      R::phy_ParametersCommon__configuredUL_GrantType1);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::configuredUL_GrantType2}),
      R::phy_ParametersCommon__configuredUL_GrantType2Present,
      R::phy_ParametersCommon__configuredUL_GrantType2);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::pre_EmptIndication_DL}),
      R::phy_ParametersCommon__pre_EmptIndication_DLPresent,
      R::phy_ParametersCommon__pre_EmptIndication_DL);
  // The CBG elements come as indication for downlink, indication for uplink, and flush for
  // downlink. There is no uplink flush element, so the set is not symmetrical and should not be
  // completed by analogy.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::cbg_TransIndication_DL}),
      R::phy_ParametersCommon__cbg_TransIndication_DLPresent,
      R::phy_ParametersCommon__cbg_TransIndication_DL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::cbg_TransIndication_UL}),
      R::phy_ParametersCommon__cbg_TransIndication_ULPresent,
      R::phy_ParametersCommon__cbg_TransIndication_UL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::cbg_FlushIndication_DL}),
      R::phy_ParametersCommon__cbg_FlushIndication_DLPresent,
      R::phy_ParametersCommon__cbg_FlushIndication_DL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::dynamicHARQ_ACK_CodeB_CBG_Retx_DL}),
      R::phy_ParametersCommon__dynamicHARQ_ACK_CodeB_CBG_Retx_DLPresent,
      R::phy_ParametersCommon__dynamicHARQ_ACK_CodeB_CBG_Retx_DL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::rateMatchingResrcSetSemi_Static}),
      R::phy_ParametersCommon__rateMatchingResrcSetSemi_StaticPresent,
      R::phy_ParametersCommon__rateMatchingResrcSetSemi_Static);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::rateMatchingResrcSetDynamic}),
      R::phy_ParametersCommon__rateMatchingResrcSetDynamicPresent,
      R::phy_ParametersCommon__rateMatchingResrcSetDynamic);
  // Unlike its neighbours this element does not have "supported" as its one value: it chooses
  // between two delay types. Here the value field matters as well as the flag, and the flag is
  // needed to tell the first type from an element that is not there.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersCommon,
                   N::Phy_ParametersCommon::bwp_SwitchingDelay}),
      R::phy_ParametersCommon__bwp_SwitchingDelayPresent,
      R::phy_ParametersCommon__bwp_SwitchingDelay);
  // All seven elements of this part turn up again under the same names in the FRX_Diff part below.
  // XDD tells FDD from TDD, FRX tells FR1 from FR2, so the two sets answer different questions and
  // neither replaces the other.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff}),
      R::phy_Parameters__phy_ParametersXDD_DiffPresent);
  // dynamicSFI is the first of the names that exist twice. Mixing N::Phy_ParametersXDD_Diff with a
  // record field of the FRX_Diff part would still compile, so the part's name has to be the same
  // in the path, the flag and the value.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::dynamicSFI}),
      R::phy_ParametersXDD_Diff__dynamicSFIPresent, R::phy_ParametersXDD_Diff__dynamicSFI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::twoPUCCH_F0_2_ConsecSymbols}),
      R::phy_ParametersXDD_Diff__twoPUCCH_F0_2_ConsecSymbolsPresent,
      R::phy_ParametersXDD_Diff__twoPUCCH_F0_2_ConsecSymbols);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::twoDifferentTPC_Loop_PUSCH}),
      R::phy_ParametersXDD_Diff__twoDifferentTPC_Loop_PUSCHPresent,
      R::phy_ParametersXDD_Diff__twoDifferentTPC_Loop_PUSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::twoDifferentTPC_Loop_PUCCH}),
      R::phy_ParametersXDD_Diff__twoDifferentTPC_Loop_PUCCHPresent,
      R::phy_ParametersXDD_Diff__twoDifferentTPC_Loop_PUCCH);
  // The scheduling offset is split by PDSCH mapping type for the downlink and is a single element
  // for the uplink. That makes three elements in this part, and the same three again in the
  // FRX_Diff part.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::dl_SchedulingOffset_PDSCH_TypeA}),
      R::phy_ParametersXDD_Diff__dl_SchedulingOffset_PDSCH_TypeAPresent,
      R::phy_ParametersXDD_Diff__dl_SchedulingOffset_PDSCH_TypeA);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::dl_SchedulingOffset_PDSCH_TypeB}),
      R::phy_ParametersXDD_Diff__dl_SchedulingOffset_PDSCH_TypeBPresent,
      R::phy_ParametersXDD_Diff__dl_SchedulingOffset_PDSCH_TypeB);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersXDD_Diff,
                   N::Phy_ParametersXDD_Diff::ul_SchedulingOffset}),
      R::phy_ParametersXDD_Diff__ul_SchedulingOffsetPresent,
      R::phy_ParametersXDD_Diff__ul_SchedulingOffset);
  // This is the largest part. Besides simple elements it holds four optional groups, which get a
  // flag of their own and then their members: CSI-RS and IM reception, the SRS framework, the CSI
  // report framework and the once-per-slot multiplexing.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff}),
      R::phy_Parameters__phy_ParametersFRX_DiffPresent);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::dynamicSFI}),
      R::phy_ParametersFRX_Diff__dynamicSFIPresent, R::phy_ParametersFRX_Diff__dynamicSFI);
  // This element is a bit string in the standard and not an enumeration, hence OptBits in place of
  // Opt. The flag only says that the string was sent; a string with no bit set still sets the
  // flag, so a reader has to look at the bits as well.
  OptBits(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoFL_DMRS}),
      R::phy_ParametersFRX_Diff__twoFL_DMRSPresent, R::phy_ParametersFRX_Diff__twoFL_DMRS);
  // The value tells which DMRS types are supported and has more than one possible setting.
  // Downlink and uplink are separate elements, so a device can report one of them and leave the
  // other out.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::supportedDMRS_TypeDL}),
      R::phy_ParametersFRX_Diff__supportedDMRS_TypeDLPresent,
      R::phy_ParametersFRX_Diff__supportedDMRS_TypeDL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::supportedDMRS_TypeUL}),
      R::phy_ParametersFRX_Diff__supportedDMRS_TypeULPresent,
      R::phy_ParametersFRX_Diff__supportedDMRS_TypeUL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::semiOpenLoopCSI}),
      R::phy_ParametersFRX_Diff__semiOpenLoopCSIPresent,
      R::phy_ParametersFRX_Diff__semiOpenLoopCSI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportWithoutPMI}),
      R::phy_ParametersFRX_Diff__csi_ReportWithoutPMIPresent,
      R::phy_ParametersFRX_Diff__csi_ReportWithoutPMI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportWithoutCQI}),
      R::phy_ParametersFRX_Diff__csi_ReportWithoutCQIPresent,
      R::phy_ParametersFRX_Diff__csi_ReportWithoutCQI);
  // The second bit string of this part, copied like twoFL_DMRS. The two are the only elements
  // under the physical-layer group that use OptBits, which is easy to overlook among the Opt calls
  // around them.
  OptBits(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::onePortsPTRS}),
      R::phy_ParametersFRX_Diff__onePortsPTRSPresent, R::phy_ParametersFRX_Diff__onePortsPTRS);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoPUCCH_F0_2_ConsecSymbols}),
      R::phy_ParametersFRX_Diff__twoPUCCH_F0_2_ConsecSymbolsPresent,
      R::phy_ParametersFRX_Diff__twoPUCCH_F0_2_ConsecSymbols);
  // Hopping is reported in two directions: formats 2, 3 and 4 have an element for support with
  // hopping, while the two elements after them cover formats 0 and 2, and 1, 3 and 4, without it.
  // The groups of formats differ, so the flags do not pair up one to one.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F2_WithFH}),
      R::phy_ParametersFRX_Diff__pucch_F2_WithFHPresent,
      R::phy_ParametersFRX_Diff__pucch_F2_WithFH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F3_WithFH}),
      R::phy_ParametersFRX_Diff__pucch_F3_WithFHPresent,
      R::phy_ParametersFRX_Diff__pucch_F3_WithFH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F4_WithFH}),
      R::phy_ParametersFRX_Diff__pucch_F4_WithFHPresent,
      R::phy_ParametersFRX_Diff__pucch_F4_WithFH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F0_2WithoutFH}),
      R::phy_ParametersFRX_Diff__pucch_F0_2WithoutFHPresent,
      R::phy_ParametersFRX_Diff__pucch_F0_2WithoutFH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F1_3_4WithoutFH}),
      R::phy_ParametersFRX_Diff__pucch_F1_3_4WithoutFHPresent,
      R::phy_ParametersFRX_Diff__pucch_F1_3_4WithoutFH);
  // MultiPerSlot is a plain element with a flag and a value. OncePerSlot, further down, is a group
  // with two members of its own, so the two need different calls in spite of their similar names.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_MultiPerSlot}),
      R::phy_ParametersFRX_Diff__mux_SR_HARQ_ACK_CSI_PUCCH_MultiPerSlotPresent,
      R::phy_ParametersFRX_Diff__mux_SR_HARQ_ACK_CSI_PUCCH_MultiPerSlot);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::uci_CodeBlockSegmentation}),
      R::phy_ParametersFRX_Diff__uci_CodeBlockSegmentationPresent,
      R::phy_ParametersFRX_Diff__uci_CodeBlockSegmentation);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::onePUCCH_LongAndShortFormat}),
      R::phy_ParametersFRX_Diff__onePUCCH_LongAndShortFormatPresent,
      R::phy_ParametersFRX_Diff__onePUCCH_LongAndShortFormat);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoPUCCH_AnyOthersInSlot}),
      R::phy_ParametersFRX_Diff__twoPUCCH_AnyOthersInSlotPresent,
      R::phy_ParametersFRX_Diff__twoPUCCH_AnyOthersInSlot);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::intraSlotFreqHopping_PUSCH}),
      R::phy_ParametersFRX_Diff__intraSlotFreqHopping_PUSCHPresent,
      R::phy_ParametersFRX_Diff__intraSlotFreqHopping_PUSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pusch_LBRM}),
      R::phy_ParametersFRX_Diff__pusch_LBRMPresent, R::phy_ParametersFRX_Diff__pusch_LBRM);
  // This one is an integer in the standard, while its neighbours are enumerations. Opt is used for
  // both kinds, so the record field holds the number itself here, and it means something only when
  // the flag is set.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pdcch_BlindDetectionCA}),
      R::phy_ParametersFRX_Diff__pdcch_BlindDetectionCAPresent,
      R::phy_ParametersFRX_Diff__pdcch_BlindDetectionCA);
  // Three TPC RNTI elements follow, for PUSCH, PUCCH and SRS. They are independent, and each is
  // written on its own, so support for one says nothing about the other two.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::tpc_PUSCH_RNTI}),
      R::phy_ParametersFRX_Diff__tpc_PUSCH_RNTIPresent, R::phy_ParametersFRX_Diff__tpc_PUSCH_RNTI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::tpc_PUCCH_RNTI}),
      R::phy_ParametersFRX_Diff__tpc_PUCCH_RNTIPresent, R::phy_ParametersFRX_Diff__tpc_PUCCH_RNTI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::tpc_SRS_RNTI}),
      R::phy_ParametersFRX_Diff__tpc_SRS_RNTIPresent, R::phy_ParametersFRX_Diff__tpc_SRS_RNTI);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::absoluteTPC_Command}),
      R::phy_ParametersFRX_Diff__absoluteTPC_CommandPresent,
      R::phy_ParametersFRX_Diff__absoluteTPC_Command);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoDifferentTPC_Loop_PUSCH}),
      R::phy_ParametersFRX_Diff__twoDifferentTPC_Loop_PUSCHPresent,
      R::phy_ParametersFRX_Diff__twoDifferentTPC_Loop_PUSCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoDifferentTPC_Loop_PUCCH}),
      R::phy_ParametersFRX_Diff__twoDifferentTPC_Loop_PUCCHPresent,
      R::phy_ParametersFRX_Diff__twoDifferentTPC_Loop_PUCCH);
  // Half-pi BPSK is reported for PUSCH in one element and for PUCCH formats 3 and 4 together in
  // the next. The second gives no way to tell the two formats apart.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pusch_HalfPi_BPSK}),
      R::phy_ParametersFRX_Diff__pusch_HalfPi_BPSKPresent,
      R::phy_ParametersFRX_Diff__pusch_HalfPi_BPSK);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::pucch_F3_4_HalfPi_BPSK}),
      R::phy_ParametersFRX_Diff__pucch_F3_4_HalfPi_BPSKPresent,
      R::phy_ParametersFRX_Diff__pucch_F3_4_HalfPi_BPSK);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::almostContiguousCP_OFDM_UL}),
      R::phy_ParametersFRX_Diff__almostContiguousCP_OFDM_ULPresent,
      R::phy_ParametersFRX_Diff__almostContiguousCP_OFDM_UL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::sp_CSI_RS}),
      R::phy_ParametersFRX_Diff__sp_CSI_RSPresent, R::phy_ParametersFRX_Diff__sp_CSI_RS);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::sp_CSI_IM}),
      R::phy_ParametersFRX_Diff__sp_CSI_IMPresent, R::phy_ParametersFRX_Diff__sp_CSI_IM);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::tdd_MultiDL_UL_SwitchPerSlot}),
      R::phy_ParametersFRX_Diff__tdd_MultiDL_UL_SwitchPerSlotPresent,
      R::phy_ParametersFRX_Diff__tdd_MultiDL_UL_SwitchPerSlot);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::multipleCORESET}),
      R::phy_ParametersFRX_Diff__multipleCORESETPresent,
      R::phy_ParametersFRX_Diff__multipleCORESET);
  // Start of a group whose members are mandatory inside it. Only the group gets a flag, and the
  // five Val calls after it write values without one, so this flag is what tells a reader whether
  // the five fields hold anything from the message.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback}),
      R::phy_ParametersFRX_Diff__csi_RS_IM_ReceptionForFeedbackPresent);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback,
                   N::CSI_RS_IM_ReceptionForFeedback::maxConfigNumberNZP_CSI_RS_PerCC}),
      R::csi_RS_IM_ReceptionForFeedback__maxConfigNumberNZP_CSI_RS_PerCC);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback,
                   N::CSI_RS_IM_ReceptionForFeedback::maxConfigNumberPortsAcrossNZP_CSI_RS_PerCC}),
      R::csi_RS_IM_ReceptionForFeedback__maxConfigNumberPortsAcrossNZP_CSI_RS_PerCC);
  // The other four limits in this group are plain integers, but this one is an enumeration in the
  // standard. Its field therefore has to be read through the enumerators, while the fields next to
  // it are the limits themselves.
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback,
                   N::CSI_RS_IM_ReceptionForFeedback::maxConfigNumberCSI_IM_PerCC}),
      R::csi_RS_IM_ReceptionForFeedback__maxConfigNumberCSI_IM_PerCC);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback,
                   N::CSI_RS_IM_ReceptionForFeedback::maxNumberSimultaneousNZP_CSI_RS_PerCC}),
      R::csi_RS_IM_ReceptionForFeedback__maxNumberSimultaneousNZP_CSI_RS_PerCC);
  Val(r,
      Follow(cap,
             {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
              N::Phy_ParametersFRX_Diff::csi_RS_IM_ReceptionForFeedback,
              N::CSI_RS_IM_ReceptionForFeedback::totalNumberPortsSimultaneousNZP_CSI_RS_PerCC}),
      R::csi_RS_IM_ReceptionForFeedback__totalNumberPortsSimultaneousNZP_CSI_RS_PerCC);
  // The same pattern as the group before: one flag, then mandatory members as bare values. The
  // limits count SRS resources tied to a CSI-RS per bandwidth part, except for the last one, which
  // counts per carrier.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_ProcFrameworkForSRS}),
      R::phy_ParametersFRX_Diff__csi_RS_ProcFrameworkForSRSPresent);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_ProcFrameworkForSRS,
                   N::CSI_RS_ProcFrameworkForSRS::maxNumberPeriodicSRS_AssocCSI_RS_PerBWP}),
      R::csi_RS_ProcFrameworkForSRS__maxNumberPeriodicSRS_AssocCSI_RS_PerBWP);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_ProcFrameworkForSRS,
                   N::CSI_RS_ProcFrameworkForSRS::maxNumberAperiodicSRS_AssocCSI_RS_PerBWP}),
      R::csi_RS_ProcFrameworkForSRS__maxNumberAperiodicSRS_AssocCSI_RS_PerBWP);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_ProcFrameworkForSRS,
                   N::CSI_RS_ProcFrameworkForSRS::maxNumberSP_SRS_AssocCSI_RS_PerBWP}),
      R::csi_RS_ProcFrameworkForSRS__maxNumberSP_SRS_AssocCSI_RS_PerBWP);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_RS_ProcFrameworkForSRS,
                   N::CSI_RS_ProcFrameworkForSRS::simultaneousSRS_AssocCSI_RS_PerCC}),
      R::csi_RS_ProcFrameworkForSRS__simultaneousSRS_AssocCSI_RS_PerCC);
  // Covers reporting in two uses, CSI reports and beam reports, each with a periodic, an aperiodic
  // and a semi-persistent limit. Two more limits apply per carrier, which makes eight values under
  // this single flag.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework}),
      R::phy_ParametersFRX_Diff__csi_ReportFrameworkPresent);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberPeriodicCSI_PerBWP_ForCSI_Report}),
      R::csi_ReportFramework__maxNumberPeriodicCSI_PerBWP_ForCSI_Report);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberAperiodicCSI_PerBWP_ForCSI_Report}),
      R::csi_ReportFramework__maxNumberAperiodicCSI_PerBWP_ForCSI_Report);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberSemiPersistentCSI_PerBWP_ForCSI_Report}),
      R::csi_ReportFramework__maxNumberSemiPersistentCSI_PerBWP_ForCSI_Report);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberPeriodicCSI_PerBWP_ForBeamReport}),
      R::csi_ReportFramework__maxNumberPeriodicCSI_PerBWP_ForBeamReport);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberAperiodicCSI_PerBWP_ForBeamReport}),
      R::csi_ReportFramework__maxNumberAperiodicCSI_PerBWP_ForBeamReport);
  // The one enumeration among the eight values of this group; the others are integers. It counts
  // trigger states per carrier and not reports per bandwidth part, so it does not belong to the
  // beam-report limits it stands between.
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberAperiodicCSI_triggeringStatePerCC}),
      R::csi_ReportFramework__maxNumberAperiodicCSI_triggeringStatePerCC);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::maxNumberSemiPersistentCSI_PerBWP_ForBeamReport}),
      R::csi_ReportFramework__maxNumberSemiPersistentCSI_PerBWP_ForBeamReport);
  Val(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::csi_ReportFramework,
                   N::CSI_ReportFramework::simultaneousCSI_ReportsPerCC}),
      R::csi_ReportFramework__simultaneousCSI_ReportsPerCC);
  // This group differs from the three before it in that both its members are optional. Its flag
  // can be set while neither member's flag is, and for that reason the members use Opt and not
  // Val.
  Present(
      r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot}),
      R::phy_ParametersFRX_Diff__mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlotPresent);
  // The path is four fields deep, and the last comes from the nested scope with the trailing
  // underscore, which names the members of an element defined in place. The field without the
  // underscore is the element itself, and a path needs both in turn.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot_::sameSymbol}),
      R::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot__sameSymbolPresent,
      R::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot__sameSymbol);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot_::diffSymbol}),
      R::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot__diffSymbolPresent,
      R::mux_SR_HARQ_ACK_CSI_PUCCH_OncePerSlot__diffSymbol);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_SR_HARQ_ACK_PUCCH}),
      R::phy_ParametersFRX_Diff__mux_SR_HARQ_ACK_PUCCHPresent,
      R::phy_ParametersFRX_Diff__mux_SR_HARQ_ACK_PUCCH);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::mux_MultipleGroupCtrlCH_Overlap}),
      R::phy_ParametersFRX_Diff__mux_MultipleGroupCtrlCH_OverlapPresent,
      R::phy_ParametersFRX_Diff__mux_MultipleGroupCtrlCH_Overlap);
  // From here three offsets repeat names of the XDD_Diff part, with FRX_Diff in the path, the flag
  // and the value. The values may differ from those above, and nothing here compares or merges
  // them.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::dl_SchedulingOffset_PDSCH_TypeA}),
      R::phy_ParametersFRX_Diff__dl_SchedulingOffset_PDSCH_TypeAPresent,
      R::phy_ParametersFRX_Diff__dl_SchedulingOffset_PDSCH_TypeA);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::dl_SchedulingOffset_PDSCH_TypeB}),
      R::phy_ParametersFRX_Diff__dl_SchedulingOffset_PDSCH_TypeBPresent,
      R::phy_ParametersFRX_Diff__dl_SchedulingOffset_PDSCH_TypeB);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::ul_SchedulingOffset}),
      R::phy_ParametersFRX_Diff__ul_SchedulingOffsetPresent,
      R::phy_ParametersFRX_Diff__ul_SchedulingOffset);
  // The alternative MCS tables for downlink and uplink and the alternative CQI table are three
  // separate elements. A reader that needs a matching MCS and CQI table has to test both flags.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::dl_64QAM_MCS_TableAlt}),
      R::phy_ParametersFRX_Diff__dl_64QAM_MCS_TableAltPresent,
      R::phy_ParametersFRX_Diff__dl_64QAM_MCS_TableAlt);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::ul_64QAM_MCS_TableAlt}),
      R::phy_ParametersFRX_Diff__ul_64QAM_MCS_TableAltPresent,
      R::phy_ParametersFRX_Diff__ul_64QAM_MCS_TableAlt);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::cqi_TableAlt}),
      R::phy_ParametersFRX_Diff__cqi_TableAltPresent, R::phy_ParametersFRX_Diff__cqi_TableAlt);
  // These three describe uplink DMRS only. The downlink counterparts are not part of this group:
  // they belong to the v1540 downlink feature sets and are copied by CopyDownlinkV1540.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::oneFL_DMRS_TwoAdditionalDMRS_UL}),
      R::phy_ParametersFRX_Diff__oneFL_DMRS_TwoAdditionalDMRS_ULPresent,
      R::phy_ParametersFRX_Diff__oneFL_DMRS_TwoAdditionalDMRS_UL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::twoFL_DMRS_TwoAdditionalDMRS_UL}),
      R::phy_ParametersFRX_Diff__twoFL_DMRS_TwoAdditionalDMRS_ULPresent,
      R::phy_ParametersFRX_Diff__twoFL_DMRS_TwoAdditionalDMRS_UL);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFRX_Diff,
                   N::Phy_ParametersFRX_Diff::oneFL_DMRS_ThreeAdditionalDMRS_UL}),
      R::phy_ParametersFRX_Diff__oneFL_DMRS_ThreeAdditionalDMRS_ULPresent,
      R::phy_ParametersFRX_Diff__oneFL_DMRS_ThreeAdditionalDMRS_UL);
  // FR1 and FR2 elements live in two separate parts with separate flags. A device for one range
  // can leave out the other part, in which case the fields of that part get nothing from the
  // message.
  Present(r,
          Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1}),
          R::phy_Parameters__phy_ParametersFR1Present);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1,
                   N::Phy_ParametersFR1::pdcch_MonitoringSingleOccasion}),
      R::phy_ParametersFR1__pdcch_MonitoringSingleOccasionPresent,
      R::phy_ParametersFR1__pdcch_MonitoringSingleOccasion);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1,
                   N::Phy_ParametersFR1::scs_60kHz}),
      R::phy_ParametersFR1__scs_60kHzPresent, R::phy_ParametersFR1__scs_60kHz);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1,
                   N::Phy_ParametersFR1::pdsch_256QAM_FR1}),
      R::phy_ParametersFR1__pdsch_256QAM_FR1Present, R::phy_ParametersFR1__pdsch_256QAM_FR1);
  // The FR1 and FR2 elements for RE mapping look alike but are different enumerations: per symbol,
  // FR1 starts at n10 and FR2 at n6. The same stored value can thus mean another number, so a
  // reader must use the enumeration of the range.
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1,
                   N::Phy_ParametersFR1::pdsch_RE_MappingFR1_PerSymbol}),
      R::phy_ParametersFR1__pdsch_RE_MappingFR1_PerSymbolPresent,
      R::phy_ParametersFR1__pdsch_RE_MappingFR1_PerSymbol);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR1,
                   N::Phy_ParametersFR1::pdsch_RE_MappingFR1_PerSlot}),
      R::phy_ParametersFR1__pdsch_RE_MappingFR1_PerSlotPresent,
      R::phy_ParametersFR1__pdsch_RE_MappingFR1_PerSlot);
  // Three elements follow for FR2: mapping per symbol, support of a primary cell in this range,
  // and mapping per slot. The mapping pair has the same roles as in FR1, with pCell_FR2 in between
  // and no FR1 counterpart for it.
  Present(r,
          Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR2}),
          R::phy_Parameters__phy_ParametersFR2Present);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR2,
                   N::Phy_ParametersFR2::pdsch_RE_MappingFR2_PerSymbol}),
      R::phy_ParametersFR2__pdsch_RE_MappingFR2_PerSymbolPresent,
      R::phy_ParametersFR2__pdsch_RE_MappingFR2_PerSymbol);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR2,
                   N::Phy_ParametersFR2::pCell_FR2}),
      R::phy_ParametersFR2__pCell_FR2Present, R::phy_ParametersFR2__pCell_FR2);
  Opt(r,
      Follow(cap, {N::UE_NR_Capability::phy_Parameters, N::Phy_Parameters::phy_ParametersFR2,
                   N::Phy_ParametersFR2::pdsch_RE_MappingFR2_PerSlot}),
      R::phy_ParametersFR2__pdsch_RE_MappingFR2_PerSlotPresent,
      R::phy_ParametersFR2__pdsch_RE_MappingFR2_PerSlot);
}

// Fills one band slot. The Record comes by value and nothing is returned, so it acts as a handle
// to the slot: the writes reach the caller's record through the copy. Paths start at the band and
// not at the capability. The caller has already checked that the slot exists.
void CopyBandNr(Record<L::BandNrEntry> r, Ref band) {
  using R = L::BandNrEntry;
  // The band number is mandatory and has no flag. It is what identifies the slot, since slots
  // follow the order of the message and not the band numbers: the first slot can hold band 78 and
  // the second band 1.
  Val(r, Follow(band, {N::BandNR::bandNR}), R::bandNR);
  // A bit string, so it goes through OptBits. The flag says that the string was sent, the bits say
  // which behaviours apply.
  OptBits(r, Follow(band, {N::BandNR::modifiedMPR_Behaviour}), R::modifiedMPR_BehaviourPresent,
          R::modifiedMPR_Behaviour);
  // Most of what follows in this function lies below this one optional element. When a band comes
  // without it, those paths break off at their first step, and only the elements directly under
  // the band, at the end of the function, can still be there.
  Present(r, Follow(band, {N::BandNR::mimo_ParametersPerBand}), R::mimo_ParametersPerBandPresent);
  // The TCI state group can be present with both members missing, as each is optional. So the
  // group has a flag and each member has another, three flags for two values.
  Present(
      r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::tci_StatePDSCH}),
      R::mimo_ParametersPerBand__tci_StatePDSCHPresent);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::tci_StatePDSCH,
                    N::MIMO_ParametersPerBand::tci_StatePDSCH_::maxNumberConfiguredTCIstatesPerCC}),
      R::tci_StatePDSCH__maxNumberConfiguredTCIstatesPerCCPresent,
      R::tci_StatePDSCH__maxNumberConfiguredTCIstatesPerCC);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::tci_StatePDSCH,
                    N::MIMO_ParametersPerBand::tci_StatePDSCH_::maxNumberActiveTCI_PerBWP}),
      R::tci_StatePDSCH__maxNumberActiveTCI_PerBWPPresent,
      R::tci_StatePDSCH__maxNumberActiveTCI_PerBWP);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::additionalActiveTCI_StatePDCCH}),
      R::mimo_ParametersPerBand__additionalActiveTCI_StatePDCCHPresent,
      R::mimo_ParametersPerBand__additionalActiveTCI_StatePDCCH);
  // The first enumerator here stands for a real answer, non-coherent transmission, and not for a
  // lack of support. Without the flag a reader could not tell that answer from an element that was
  // left out.
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::pusch_TransCoherence}),
      R::mimo_ParametersPerBand__pusch_TransCoherencePresent,
      R::mimo_ParametersPerBand__pusch_TransCoherence);
  // Four kinds of beam report follow: periodic, aperiodic, and semi-persistent on PUCCH and on
  // PUSCH. The semi-persistent ones are two elements, so there is no single flag that covers that
  // kind of report.
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::periodicBeamReport}),
      R::mimo_ParametersPerBand__periodicBeamReportPresent,
      R::mimo_ParametersPerBand__periodicBeamReport);
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::aperiodicBeamReport}),
      R::mimo_ParametersPerBand__aperiodicBeamReportPresent,
      R::mimo_ParametersPerBand__aperiodicBeamReport);
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::sp_BeamReportPUCCH}),
      R::mimo_ParametersPerBand__sp_BeamReportPUCCHPresent,
      R::mimo_ParametersPerBand__sp_BeamReportPUCCH);
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::sp_BeamReportPUSCH}),
      R::mimo_ParametersPerBand__sp_BeamReportPUSCHPresent,
      R::mimo_ParametersPerBand__sp_BeamReportPUSCH);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::maxNumberRxBeam}),
      R::mimo_ParametersPerBand__maxNumberRxBeamPresent,
      R::mimo_ParametersPerBand__maxNumberRxBeam);
  // One limit per subcarrier spacing, from 15 to 240 kHz, each optional. The two timing groups
  // below use other sets of spacings, 15 to 120 kHz for reporting and only 60 and 120 kHz for
  // switching, so a loop over one common list would ask for fields that do not exist.
  Present(r,
          Follow(band, {N::BandNR::mimo_ParametersPerBand,
                        N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL}),
          R::mimo_ParametersPerBand__maxNumberRxTxBeamSwitchDLPresent);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL_::scs_15kHz}),
      R::maxNumberRxTxBeamSwitchDL__scs_15kHzPresent, R::maxNumberRxTxBeamSwitchDL__scs_15kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL_::scs_30kHz}),
      R::maxNumberRxTxBeamSwitchDL__scs_30kHzPresent, R::maxNumberRxTxBeamSwitchDL__scs_30kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL_::scs_60kHz}),
      R::maxNumberRxTxBeamSwitchDL__scs_60kHzPresent, R::maxNumberRxTxBeamSwitchDL__scs_60kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL_::scs_120kHz}),
      R::maxNumberRxTxBeamSwitchDL__scs_120kHzPresent, R::maxNumberRxTxBeamSwitchDL__scs_120kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL,
                    N::MIMO_ParametersPerBand::maxNumberRxTxBeamSwitchDL_::scs_240kHz}),
      R::maxNumberRxTxBeamSwitchDL__scs_240kHzPresent, R::maxNumberRxTxBeamSwitchDL__scs_240kHz);
  // Non-group and group-based beam reporting are separate elements. Each has a value of its own
  // that says how many, so here the value fields count and not just the flags.
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberNonGroupBeamReporting}),
      R::mimo_ParametersPerBand__maxNumberNonGroupBeamReportingPresent,
      R::mimo_ParametersPerBand__maxNumberNonGroupBeamReporting);
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::groupBeamReporting}),
      R::mimo_ParametersPerBand__groupBeamReportingPresent,
      R::mimo_ParametersPerBand__groupBeamReporting);
  // The two values after this flag are mandatory inside the group and have no flags. They are
  // meaningful only when uplinkBeamManagementPresent is set.
  Present(r,
          Follow(band, {N::BandNR::mimo_ParametersPerBand,
                        N::MIMO_ParametersPerBand::uplinkBeamManagement}),
          R::mimo_ParametersPerBand__uplinkBeamManagementPresent);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::uplinkBeamManagement,
              N::MIMO_ParametersPerBand::uplinkBeamManagement_::maxNumberSRS_ResourcePerSet_BM}),
      R::uplinkBeamManagement__maxNumberSRS_ResourcePerSet_BM);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::uplinkBeamManagement,
              N::MIMO_ParametersPerBand::uplinkBeamManagement_::maxNumberSRS_ResourceSet}),
      R::uplinkBeamManagement__maxNumberSRS_ResourceSet);
  // Three limits follow for beam failure: CSI-RS and SSB resources for detecting it, and both
  // kinds together for finding a candidate beam. The third is a limit in its own right and not the
  // sum of the first two.
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::maxNumberCSI_RS_BFD}),
      R::mimo_ParametersPerBand__maxNumberCSI_RS_BFDPresent,
      R::mimo_ParametersPerBand__maxNumberCSI_RS_BFD);
  Opt(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::maxNumberSSB_BFD}),
      R::mimo_ParametersPerBand__maxNumberSSB_BFDPresent,
      R::mimo_ParametersPerBand__maxNumberSSB_BFD);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::maxNumberCSI_RS_SSB_CBD}),
      R::mimo_ParametersPerBand__maxNumberCSI_RS_SSB_CBDPresent,
      R::mimo_ParametersPerBand__maxNumberCSI_RS_SSB_CBD);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::twoPortsPTRS_UL}),
      R::mimo_ParametersPerBand__twoPortsPTRS_ULPresent,
      R::mimo_ParametersPerBand__twoPortsPTRS_UL);
  // Four optional spacings under an optional group, so the group's flag alone does not say which
  // spacings were reported. Each flag has to be tested before its timing is used, and a gap in the
  // middle of the range is possible.
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamReportTiming}),
          R::mimo_ParametersPerBand__beamReportTimingPresent);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamReportTiming,
                    N::MIMO_ParametersPerBand::beamReportTiming_::scs_15kHz}),
      R::beamReportTiming__scs_15kHzPresent, R::beamReportTiming__scs_15kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamReportTiming,
                    N::MIMO_ParametersPerBand::beamReportTiming_::scs_30kHz}),
      R::beamReportTiming__scs_30kHzPresent, R::beamReportTiming__scs_30kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamReportTiming,
                    N::MIMO_ParametersPerBand::beamReportTiming_::scs_60kHz}),
      R::beamReportTiming__scs_60kHzPresent, R::beamReportTiming__scs_60kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamReportTiming,
                    N::MIMO_ParametersPerBand::beamReportTiming_::scs_120kHz}),
      R::beamReportTiming__scs_120kHzPresent, R::beamReportTiming__scs_120kHz);
  Opt(r, Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::aperiodicTRS}),
      R::mimo_ParametersPerBand__aperiodicTRSPresent, R::mimo_ParametersPerBand__aperiodicTRS);
  // Four of the five members are mandatory and go through Val. supportedCSI_RS_Density is the
  // optional one and sits between them, so it alone has a flag beside its value. Changing it to
  // Val would hide whether the device sent it.
  Present(r,
          Follow(band, {N::BandNR::mimo_ParametersPerBand,
                        N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS}),
          R::mimo_ParametersPerBand__beamManagementSSB_CSI_RSPresent);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS,
                    N::BeamManagementSSB_CSI_RS::maxNumberSSB_CSI_RS_ResourceOneTx}),
      R::beamManagementSSB_CSI_RS__maxNumberSSB_CSI_RS_ResourceOneTx);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS,
                    N::BeamManagementSSB_CSI_RS::maxNumberCSI_RS_Resource}),
      R::beamManagementSSB_CSI_RS__maxNumberCSI_RS_Resource);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS,
                    N::BeamManagementSSB_CSI_RS::maxNumberCSI_RS_ResourceTwoTx}),
      R::beamManagementSSB_CSI_RS__maxNumberCSI_RS_ResourceTwoTx);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS,
                    N::BeamManagementSSB_CSI_RS::supportedCSI_RS_Density}),
      R::beamManagementSSB_CSI_RS__supportedCSI_RS_DensityPresent,
      R::beamManagementSSB_CSI_RS__supportedCSI_RS_Density);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::beamManagementSSB_CSI_RS,
                    N::BeamManagementSSB_CSI_RS::maxNumberAperiodicCSI_RS_Resource}),
      R::beamManagementSSB_CSI_RS__maxNumberAperiodicCSI_RS_Resource);
  // Only the two spacings used in FR2 for data exist here. A band with 15 or 30 kHz has nothing to
  // report in this group, and the record has no field for it.
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamSwitchTiming}),
          R::mimo_ParametersPerBand__beamSwitchTimingPresent);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamSwitchTiming,
                    N::MIMO_ParametersPerBand::beamSwitchTiming_::scs_60kHz}),
      R::beamSwitchTiming__scs_60kHzPresent, R::beamSwitchTiming__scs_60kHz);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::beamSwitchTiming,
                    N::MIMO_ParametersPerBand::beamSwitchTiming_::scs_120kHz}),
      R::beamSwitchTiming__scs_120kHzPresent, R::beamSwitchTiming__scs_120kHz);
  // The path passes through codebookParameters and type1 without a flag for either. The
  // single-panel part is mandatory inside both in the standard, so its flag also tells a reader
  // whether codebook parameters were sent at all.
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
                  N::CodebookParameters::type1, N::CodebookParameters::type1_::singlePanel}),
          R::type1__singlePanelPresent);
  // The modes and the resource limit exist for the single panel and for multiple panels. The scope
  // in the path, singlePanel_ or multiPanel_, and the record prefix have to agree, because the
  // member names alone are the same.
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type1, N::CodebookParameters::type1_::singlePanel,
              N::CodebookParameters::type1_::singlePanel_::modes}),
      R::singlePanel__modes);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type1, N::CodebookParameters::type1_::singlePanel,
              N::CodebookParameters::type1_::singlePanel_::maxNumberCSI_RS_PerResourceSet}),
      R::singlePanel__maxNumberCSI_RS_PerResourceSet);
  // Multi-panel support is optional, unlike the single panel, so this flag may be clear while
  // type1__singlePanelPresent is set. nrofPanels is the member that the single panel lacks.
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
                  N::CodebookParameters::type1, N::CodebookParameters::type1_::multiPanel}),
          R::type1__multiPanelPresent);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type1, N::CodebookParameters::type1_::multiPanel,
              N::CodebookParameters::type1_::multiPanel_::modes}),
      R::multiPanel__modes);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type1, N::CodebookParameters::type1_::multiPanel,
              N::CodebookParameters::type1_::multiPanel_::nrofPanels}),
      R::multiPanel__nrofPanels);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type1, N::CodebookParameters::type1_::multiPanel,
              N::CodebookParameters::type1_::multiPanel_::maxNumberCSI_RS_PerResourceSet}),
      R::multiPanel__maxNumberCSI_RS_PerResourceSet);
  // Type 2 and type 2 with port selection are two optional elements next to each other. They share
  // the member names parameterLx and amplitudeScalingType, and the record keeps them apart by
  // prefix.
  Present(
      r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::codebookParameters, N::CodebookParameters::type2}),
      R::codebookParameters__type2Present);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type2, N::CodebookParameters::type2_::parameterLx}),
      R::type2__parameterLx);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type2, N::CodebookParameters::type2_::amplitudeScalingType}),
      R::type2__amplitudeScalingType);
  // The one use of ValAlways. It gets the type2 element and the member as two arguments and not as
  // one followed path, and there is no flag field for the member. The restriction exists for type2
  // only, so the port-selection block below has no matching call.
  ValAlways(
      r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand,
                    N::MIMO_ParametersPerBand::codebookParameters, N::CodebookParameters::type2}),
      N::CodebookParameters::type2_::amplitudeSubsetRestriction,
      R::type2__amplitudeSubsetRestriction);
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
                  N::CodebookParameters::type2_PortSelection}),
          R::codebookParameters__type2_PortSelectionPresent);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type2_PortSelection,
              N::CodebookParameters::type2_PortSelection_::parameterLx}),
      R::type2_PortSelection__parameterLx);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::codebookParameters,
              N::CodebookParameters::type2_PortSelection,
              N::CodebookParameters::type2_PortSelection_::amplitudeScalingType}),
      R::type2_PortSelection__amplitudeScalingType);
  // The four members of this group are mandatory and share its one flag. They limit burst length,
  // simultaneous resource sets per carrier, and configured sets per carrier and over all carriers;
  // the last two have names that differ only in their ending.
  Present(r,
          Follow(band, {N::BandNR::mimo_ParametersPerBand,
                        N::MIMO_ParametersPerBand::csi_RS_ForTracking}),
          R::mimo_ParametersPerBand__csi_RS_ForTrackingPresent);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::csi_RS_ForTracking,
              N::CSI_RS_ForTracking::maxBurstLength}),
      R::csi_RS_ForTracking__maxBurstLength);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::csi_RS_ForTracking,
              N::CSI_RS_ForTracking::maxSimultaneousResourceSetsPerCC}),
      R::csi_RS_ForTracking__maxSimultaneousResourceSetsPerCC);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::csi_RS_ForTracking,
              N::CSI_RS_ForTracking::maxConfiguredResourceSetsPerCC}),
      R::csi_RS_ForTracking__maxConfiguredResourceSetsPerCC);
  Val(r,
      Follow(band,
             {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::csi_RS_ForTracking,
              N::CSI_RS_ForTracking::maxConfiguredResourceSetsAllCC}),
      R::csi_RS_ForTracking__maxConfiguredResourceSetsAllCC);
  // Three limits are mandatory here, and the additional PUCCH relation is optional and stands
  // between them. It needs its own flag, while the limits depend on the flag of the group.
  Present(r,
          Follow(band,
                 {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::spatialRelations}),
          R::mimo_ParametersPerBand__spatialRelationsPresent);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::spatialRelations,
                    N::SpatialRelations::maxNumberConfiguredSpatialRelations}),
      R::spatialRelations__maxNumberConfiguredSpatialRelations);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::spatialRelations,
                    N::SpatialRelations::maxNumberActiveSpatialRelations}),
      R::spatialRelations__maxNumberActiveSpatialRelations);
  Opt(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::spatialRelations,
                    N::SpatialRelations::additionalActiveSpatialRelationPUCCH}),
      R::spatialRelations__additionalActiveSpatialRelationPUCCHPresent,
      R::spatialRelations__additionalActiveSpatialRelationPUCCH);
  Val(r,
      Follow(band, {N::BandNR::mimo_ParametersPerBand, N::MIMO_ParametersPerBand::spatialRelations,
                    N::SpatialRelations::maxNumberDL_RS_QCL_TypeD}),
      R::spatialRelations__maxNumberDL_RS_QCL_TypeD);
  // From here on the elements hang directly under the band. They do not depend on
  // mimo_ParametersPerBand, so they are copied even for a band that was sent without it.
  Opt(r, Follow(band, {N::BandNR::extendedCP}), R::extendedCPPresent, R::extendedCP);
  Opt(r, Follow(band, {N::BandNR::multipleTCI}), R::multipleTCIPresent, R::multipleTCI);
  // The three bandwidth-part elements say different things: whether a restriction applies, and how
  // many parts are supported with the same and with different numerology. The two numerology
  // elements carry a quantity in their value.
  Opt(r, Follow(band, {N::BandNR::bwp_WithoutRestriction}), R::bwp_WithoutRestrictionPresent,
      R::bwp_WithoutRestriction);
  Opt(r, Follow(band, {N::BandNR::bwp_SameNumerology}), R::bwp_SameNumerologyPresent,
      R::bwp_SameNumerology);
  Opt(r, Follow(band, {N::BandNR::bwp_DiffNumerology}), R::bwp_DiffNumerologyPresent,
      R::bwp_DiffNumerology);
  Opt(r, Follow(band, {N::BandNR::crossCarrierScheduling_SameSCS}),
      R::crossCarrierScheduling_SameSCSPresent, R::crossCarrierScheduling_SameSCS);
  Opt(r, Follow(band, {N::BandNR::pdsch_256QAM_FR2}), R::pdsch_256QAM_FR2Present,
      R::pdsch_256QAM_FR2);
  Opt(r, Follow(band, {N::BandNR::pusch_256QAM}), R::pusch_256QAMPresent, R::pusch_256QAM);
  // The power class is an enumeration of several classes, so the value is needed and not just the
  // flag. If the flag is clear, the value field must not be read as the first class.
  Opt(r, Follow(band, {N::BandNR::ue_PowerClass}), R::ue_PowerClassPresent, R::ue_PowerClass);
  Opt(r, Follow(band, {N::BandNR::rateMatchingLTE_CRS}), R::rateMatchingLTE_CRSPresent,
      R::rateMatchingLTE_CRS);
  // Applies to power class 2 in FR1, as its name says, but it is copied for every band that
  // carries it. No check against ue_PowerClass or the band's range takes place here.
  Opt(r, Follow(band, {N::BandNR::maxUplinkDutyCycle_PC2_FR1}),
      R::maxUplinkDutyCycle_PC2_FR1Present, R::maxUplinkDutyCycle_PC2_FR1);
  Opt(r, Follow(band, {N::BandNR::pucch_SpatialRelInfoMAC_CE}),
      R::pucch_SpatialRelInfoMAC_CEPresent, R::pucch_SpatialRelInfoMAC_CE);
  Opt(r, Follow(band, {N::BandNR::powerBoosting_pi2BPSK}), R::powerBoosting_pi2BPSKPresent,
      R::powerBoosting_pi2BPSK);
}

// The NR bands of the first combinations, E-UTRA entries counted but left
// as they were.
void CopySummary(Record<L::UeNrCapabilityRecord>& r, Ref list) {
  using R = L::UeNrCapabilityRecord;
  using C = L::SummaryCombination;
  using S = L::SummaryBand;
  using B = N::BandParameters;
  // Both counters live outside their loops because they serve as the stored counts afterwards.
  // Each loop ends at the end of the list or of the slots, whichever comes first, so a count never
  // exceeds the slots; a longer list is cut off without a sign in the record.
  size_t a = 0;
  for (; a < list.size() && a < R::summary.kCount; ++a) {
    Record<C> c = r.Entry(R::summary, a);
    Ref bands = list[a][N::BandCombination::bandList];
    size_t b = 0;
    for (; b < bands.size() && b < C::bands.kCount; ++b) {
      Ref nr = bands[b][B::nr];
      // Skipping leaves the slot alone but still advances b, so slots keep the positions of the
      // band list. With band 3 of E-UTRA and then NR band 78, slot 0 stays as it was, slot 1 gets
      // isNr 1 and bandNR 78, and count is 2. isNr is never written as 0, so slot 0 reads as
      // E-UTRA only if the caller's record held 0 there.
      if (!nr) continue;
      Record<S> s = c.Entry(C::bands, b);
      s.Set(S::isNr, 1);
      s.Set(S::bandNR, nr[B::nr_::bandNR].integer());
      // A bandwidth class can be missing in one direction, for example for a band used in downlink
      // only. The separate flags keep that case apart from the first class of the enumeration.
      Opt(s, nr[B::nr_::ca_BandwidthClassDL_NR], S::caBandwidthClassDlPresent,
          S::caBandwidthClassDl);
      Opt(s, nr[B::nr_::ca_BandwidthClassUL_NR], S::caBandwidthClassUlPresent,
          S::caBandwidthClassUl);
    }
    c.Set(C::count, b);
  }
  r.Set(R::summaryCount, a);
}

// A bandwidth choice as its two alternatives' flags and values.
template <class Entry>
void CopyBandwidth(Record<Entry>& e, Ref bw) {
  // The bandwidth is a choice, so at most one of the two branches runs. It sets its own flag to 1
  // and does not clear the other one, which keeps what the caller's record held. FR1 and FR2
  // bandwidths are different enumerations, so the flag also says how to read the value.
  if (Ref fr1 = bw[N::SupportedBandwidth::fr1]) {
    e.Set(Entry::isFr1, 1);
    e.Set(Entry::fr1, fr1.enumerated(0));
  }
  if (Ref fr2 = bw[N::SupportedBandwidth::fr2]) {
    e.Set(Entry::isFr2, 1);
    e.Set(Entry::fr2, fr2.enumerated(0));
  }
}

// Ids of a feature set's per-CC list, at most the slots.
template <class Entry>
void CopyIds(Record<Entry>& e, Ref ids) {
  // An id is stored as sent. In the standard it is a position counted from 1 in the list of
  // per-carrier sets, so id 1 refers to slot 0 of the per-CC table and a reader has to subtract 1.
  // The stored count is the number of ids copied, also when that is 0.
  size_t k = 0;
  for (; k < ids.size() && k < Entry::ids.kCount; ++k)
    e.Entry(Entry::ids, k).Set(L::Int32Slot::value, ids[k].integer());
  e.Set(Entry::count, k);
}

void CopyDownlinkPerCc(Record<L::FeatureSetDownlinkPerCcEntry> e, Ref cc) {
  using E = L::FeatureSetDownlinkPerCcEntry;
  using F = N::FeatureSetDownlinkPerCC;
  // Subcarrier spacing and bandwidth are mandatory per carrier and are written without a flag. The
  // modulation order, the 90 MHz channel and the MIMO layers are optional and go through Opt.
  e.Set(E::supportedSubcarrierSpacingDL, cc[F::supportedSubcarrierSpacingDL].enumerated(0));
  CopyBandwidth(e, cc[F::supportedBandwidthDL]);
  Opt(e, cc[F::supportedModulationOrderDL], E::supportedModulationOrderDLPresent,
      E::supportedModulationOrderDL);
  Opt(e, cc[F::channelBW_90mhz], E::channelBW_90mhzPresent, E::channelBW_90mhz);
  Opt(e, cc[F::maxNumberMIMO_LayersPDSCH], E::maxNumberMIMO_LayersPDSCHPresent,
      E::maxNumberMIMO_LayersPDSCH);
}

// Fills one uplink slot with the ids of its carriers and, if sent, the SRS resources. The downlink
// slots take only ids, so this function has no counterpart there; CopyFeatureSets does that part
// in its own loop.
void CopyUplink(Record<L::FeatureSetUplinkEntry> e, Ref set) {
  using E = L::FeatureSetUplinkEntry;
  using F = N::FeatureSetUplink;
  CopyIds(e, set[F::featureSetListPerUplinkCC]);
  if (Ref srs = set[F::supportedSRS_Resources]) {
    using S = N::SRS_Resources;
    // The seven SRS values have one flag in common, since they are mandatory once the element is
    // there. Without the element none of them is written, and they keep what the caller's record
    // held.
    e.Set(E::supportedSRS_ResourcesPresent, 1);
    // Enumerated and integer members alternate: the limits per bandwidth part and the port count
    // are enumerations, the limits per slot are plain numbers. Reading all seven fields as counts
    // would go wrong for four of them.
    e.Set(E::maxNumberAperiodicSRS_PerBWP, srs[S::maxNumberAperiodicSRS_PerBWP].enumerated(0));
    e.Set(E::maxNumberAperiodicSRS_PerBWP_PerSlot,
          srs[S::maxNumberAperiodicSRS_PerBWP_PerSlot].integer());
    e.Set(E::maxNumberPeriodicSRS_PerBWP, srs[S::maxNumberPeriodicSRS_PerBWP].enumerated(0));
    e.Set(E::maxNumberPeriodicSRS_PerBWP_PerSlot,
          srs[S::maxNumberPeriodicSRS_PerBWP_PerSlot].integer());
    e.Set(E::maxNumberSemiPersistentSRS_PerBWP,
          srs[S::maxNumberSemiPersistentSRS_PerBWP].enumerated(0));
    e.Set(E::maxNumberSemiPersistentSRS_PerBWP_PerSlot,
          srs[S::maxNumberSemiPersistentSRS_PerBWP_PerSlot].integer());
    e.Set(E::maxNumberSRS_Ports_PerResource, srs[S::maxNumberSRS_Ports_PerResource].enumerated(0));
  }
}

// Like the downlink version, but with codebook-based MIMO as a nested group and no common code for
// it. A carrier can report codebook and non-codebook transmission both, and the two layer limits
// have separate flags.
void CopyUplinkPerCc(Record<L::FeatureSetUplinkPerCcEntry> e, Ref cc) {
  using E = L::FeatureSetUplinkPerCcEntry;
  using F = N::FeatureSetUplinkPerCC;
  e.Set(E::supportedSubcarrierSpacingUL, cc[F::supportedSubcarrierSpacingUL].enumerated(0));
  CopyBandwidth(e, cc[F::supportedBandwidthUL]);
  Opt(e, cc[F::channelBW_90mhz], E::channelBW_90mhzPresent, E::channelBW_90mhz);
  if (Ref cb = cc[F::mimo_CB_PUSCH]) {
    // The group's flag is needed beside the inner one, as the layer limit inside is optional while
    // the number of SRS resources is mandatory. With mimo_CB_PUSCHPresent set and the layer flag
    // clear, only maxNumberSRS_ResourcePerSet holds a value from the message.
    e.Set(E::mimo_CB_PUSCHPresent, 1);
    Opt(e, cb[F::mimo_CB_PUSCH_::maxNumberMIMO_LayersCB_PUSCH],
        E::maxNumberMIMO_LayersCB_PUSCHPresent, E::maxNumberMIMO_LayersCB_PUSCH);
    e.Set(E::maxNumberSRS_ResourcePerSet,
          cb[F::mimo_CB_PUSCH_::maxNumberSRS_ResourcePerSet].integer());
  }
  Opt(e, cc[F::maxNumberMIMO_LayersNonCB_PUSCH], E::maxNumberMIMO_LayersNonCB_PUSCHPresent,
      E::maxNumberMIMO_LayersNonCB_PUSCH);
  Opt(e, cc[F::supportedModulationOrderUL], E::supportedModulationOrderULPresent,
      E::supportedModulationOrderUL);
}

// Fills one slot of the v1540 table, which holds only the later DMRS elements. These slots are
// joined to the downlink slots by position alone: entry 0 here belongs to the feature set in
// downlink slot 0, and nothing in the slot repeats an id.
void CopyDownlinkV1540(Record<L::FeatureSetDownlinkV1540Entry> e, Ref set) {
  using E = L::FeatureSetDownlinkV1540Entry;
  using F = N::FeatureSetDownlink_v1540;
  Opt(e, set[F::oneFL_DMRS_TwoAdditionalDMRS_DL], E::oneFL_DMRS_TwoAdditionalDMRS_DLPresent,
      E::oneFL_DMRS_TwoAdditionalDMRS_DL);
  Opt(e, set[F::additionalDMRS_DL_Alt], E::additionalDMRS_DL_AltPresent, E::additionalDMRS_DL_Alt);
  Opt(e, set[F::twoFL_DMRS_TwoAdditionalDMRS_DL], E::twoFL_DMRS_TwoAdditionalDMRS_DLPresent,
      E::twoFL_DMRS_TwoAdditionalDMRS_DL);
  Opt(e, set[F::oneFL_DMRS_ThreeAdditionalDMRS_DL], E::oneFL_DMRS_ThreeAdditionalDMRS_DLPresent,
      E::oneFL_DMRS_ThreeAdditionalDMRS_DL);
}

// The largest modulation order of every per-CC entry, starting from the
// caller's value.
template <class F, class P, class M>
void MaxModulationOrder(Record<L::UeNrCapabilityRecord>& r, Ref list, asn1::Field order, P presence,
                        M maximum) {
  bool any = false;
  // The search starts from the value already in the record, so the result is never lower than what
  // the caller put there. From 2 with entries 3, absent and 5 the result is 5; from 6 with the
  // same entries it stays 6, and the flag is set in both cases.
  int64_t best = Read(r, maximum);
  // Walks the whole list and not just the entries that found a slot, so the maximum can come from
  // a carrier set that was cut off in the per-CC table. Comparing enumerated values works because
  // the standard lists the modulation orders from lowest to highest.
  for (size_t i = 0; i < list.size(); ++i) {
    Ref m = list[i][order];
    if (!m.present()) continue;
    any = true;
    if (m.enumerated(0) > best) best = m.enumerated(0);
  }
  // An empty or absent list, or one without a modulation order, ends here, with flag and maximum
  // both left as the caller had them.
  if (!any) return;
  r.Set(presence, 1);
  r.Set(maximum, best);
}

// Copies five lists into five tables, each up to its number of slots, and then derives the two
// modulation maxima. The flag for the whole element is set without a test, so the caller must call
// this only when the element is there.
void CopyFeatureSets(Record<L::UeNrCapabilityRecord>& r, Ref sets) {
  using R = L::UeNrCapabilityRecord;
  using F = N::FeatureSets;
  r.Set(R::featureSetsPresent, 1);
  // The downlink and uplink tables get a count and no flag, and the count is written only when the
  // list was sent. The per-CC tables also get a flag, so there a reader can tell an absent list
  // without relying on the count.
  if (Ref dl = sets[F::featureSetsDownlink]) {
    size_t i = 0;
    for (; i < dl.size() && i < R::downlink.kCount; ++i) {
      Record<L::FeatureSetDownlinkEntry> e = r.Entry(R::downlink, i);
      CopyIds(e, dl[i][N::FeatureSetDownlink::featureSetListPerDownlinkCC]);
    }
    r.Set(R::downlinkCount, i);
  }
  // Declared outside the test, unlike dl and ul, because the maximum at the end of the function
  // reads the list again. The same holds for ulCc.
  Ref dlCc = sets[F::featureSetsDownlinkPerCC];
  if (dlCc) {
    r.Set(R::downlinkPerCcPresent, 1);
    size_t i = 0;
    for (; i < dlCc.size() && i < R::downlinkPerCc.kCount; ++i)
      CopyDownlinkPerCc(r.Entry(R::downlinkPerCc, i), dlCc[i]);
    r.Set(R::downlinkPerCcCount, i);
  }
  // The uplink sets refer by id to the uplink per-CC table filled just below. The order of the two
  // does not matter, since ids are copied as numbers and are not looked up or checked against that
  // table.
  if (Ref ul = sets[F::featureSetsUplink]) {
    size_t i = 0;
    for (; i < ul.size() && i < R::uplink.kCount; ++i) CopyUplink(r.Entry(R::uplink, i), ul[i]);
    r.Set(R::uplinkCount, i);
  }
  Ref ulCc = sets[F::featureSetsUplinkPerCC];
  if (ulCc) {
    r.Set(R::uplinkPerCcPresent, 1);
    size_t i = 0;
    for (; i < ulCc.size() && i < R::uplinkPerCc.kCount; ++i)
      CopyUplinkPerCc(r.Entry(R::uplinkPerCc, i), ulCc[i]);
    r.Set(R::uplinkPerCcCount, i);
  }
  // This list comes from a later addition to the element, so it can be missing while
  // featureSetsDownlink is there. It then leaves downlinkV1540Count unwritten, and the other
  // tables are not affected.
  if (Ref v1540 = sets[F::featureSetsDownlink_v1540]) {
    size_t i = 0;
    for (; i < v1540.size() && i < R::downlinkV1540.kCount; ++i)
      CopyDownlinkV1540(r.Entry(R::downlinkV1540, i), v1540[i]);
    r.Set(R::downlinkV1540Count, i);
  }
  // These run for absent lists too, which have no entries, so nothing is written then. The
  // downlink call must use the downlink per-CC field and the downlink targets throughout; the
  // uplink call mirrors it.
  MaxModulationOrder<F>(r, dlCc, N::FeatureSetDownlinkPerCC::supportedModulationOrderDL,
                        R::modulationOrderDlPresent, R::modulationOrderDlMax);
  MaxModulationOrder<F>(r, ulCc, N::FeatureSetUplinkPerCC::supportedModulationOrderUL,
                        R::modulationOrderUlPresent, R::modulationOrderUlMax);
}

// The E-UTRA bands as text and numbers: a band is taken while the text is
// shorter than 950 characters.
void CopyEutraBands(Record<L::UeNrCapabilityRecord>& r, Ref bands) {
  using R = L::UeNrCapabilityRecord;
  char text[R::eutraBandText.kWidth];
  rrc::family::NumberText list(text, sizeof text, "/");
  size_t n = 0;
  // Three limits end the loop: the list, the slots and the text length. The length is tested
  // before a band is added, so at 949 characters one more band still goes in. The text buffer has
  // the width of the record field, so whatever fits here fits there.
  for (; n < bands.size() && n < R::eutraBands.kCount && list.length() < 950; ++n) {
    // Add comes before the slot is written. If the text refuses a band, the loop ends with the
    // band missing from both places, so the numbers and the text describe the same bands, for
    // example 1, 3 and 7 as "1/3/7".
    if (!list.Add(bands[n].integer())) break;
    r.Entry(R::eutraBands, n).Set(L::Int32Slot::value, bands[n].integer());
  }
  r.Set(R::eutraBandText, text);
  // The count is the number of bands taken, which is lower than the list size when a limit ended
  // the loop. It is written for an empty list as well, as 0.
  r.Set(R::eutraBandCount, n);
}

void CopyImsFrx(Record<L::UeNrCapabilityRecord>& r, Ref frx, auto present, auto voicePresent,
                auto voice) {
  // The same voice element appears at three places: under the general IMS parameters and in the
  // additions for FR1 and FR2. The callers pass the target fields, so one body serves all three.
  // The parameters are auto since the fields need not share a type, and an absent element writes
  // nothing.
  if (!frx) return;
  r.Set(present, 1);
  Opt(r, frx[N::IMS_ParametersFRX_Diff::voiceOverNR], voicePresent, voice);
}

void CopyExtensions(Record<L::UeNrCapabilityRecord>& r, Ref v1530) {
  using R = L::UeNrCapabilityRecord;
  // Set without a test, so the caller checks that the extension is there. Extensions are nested:
  // v1540 hangs inside v1530, and each level has a flag. The walk ends at v1540, and whatever may
  // follow inside it is not read.
  r.Set(R::v1530Present, 1);
  if (Ref inter = v1530[N::UE_NR_Capability_v1530::interRAT_Parameters]) {
    r.Set(R::interRatPresent, 1);
    if (Ref eutra = inter[N::InterRAT_Parameters::eutra]) {
      // Called without a check on the list, so the text and the count are written whenever the
      // E-UTRA element is there. Without that element all band fields keep their old content,
      // which is why interRatPresent alone does not vouch for them.
      CopyEutraBands(r, eutra[N::EUTRA_Parameters::supportedBandListEUTRA]);
      if (Ref common = eutra[N::EUTRA_Parameters::eutra_ParametersCommon]) {
        r.Set(R::eutraCommonPresent, 1);
        Opt(r, common[N::EUTRA_ParametersCommon::ne_DC], R::neDcPresent, R::neDc);
      }
    }
  }
  Ref v1540 = v1530[N::UE_NR_Capability_v1530::nonCriticalExtension];
  // Everything below needs v1540. Leaving here keeps its flag and the IMS fields as they were,
  // while the inter-RAT fields from v1530 are already in the record.
  if (!v1540) return;
  using V = N::UE_NR_Capability_v1540;
  r.Set(R::v1540Present, 1);
  if (Ref ims = v1540[V::ims_Parameters]) {
    r.Set(R::imsPresent, 1);
    // Voice over E-UTRA is common to both frequency ranges and sits here; voice over NR can differ
    // by range and is handled by CopyImsFrx. The two parts are independent and either can be
    // missing.
    if (Ref common = ims[N::IMS_Parameters::ims_ParametersCommon]) {
      r.Set(R::imsCommonPresent, 1);
      Opt(r, common[N::IMS_ParametersCommon::voiceOverEUTRA_5GC], R::voiceOverEutra5gcPresent,
          R::voiceOverEutra5gc);
      Opt(r, common[N::IMS_ParametersCommon::voiceOverSCG_BearerEUTRA_5GC],
          R::voiceOverScgBearerPresent, R::voiceOverScgBearer);
    }
    CopyImsFrx(r, ims[N::IMS_Parameters::ims_ParametersFRX_Diff], R::imsFrxDiffPresent,
               R::voiceOverNrPresent, R::voiceOverNr);
  }
  using A = N::UE_NR_CapabilityAddFRX_Mode_v1540;
  // The FR1 and FR2 additions repeat the IMS element with values for one range. They go to fields
  // of their own and do not replace voiceOverNr, so it is left to the reader of the record to
  // combine the general answer with the one for a range.
  if (Ref fr1 = v1540[V::fr1_Add_UE_NR_Capabilities_v1540]) {
    r.Set(R::fr1AddPresent, 1);
    CopyImsFrx(r, fr1[A::ims_ParametersFRX_Diff], R::fr1ImsFrxDiffPresent, R::fr1VoiceOverNrPresent,
               R::fr1VoiceOverNr);
  }
  if (Ref fr2 = v1540[V::fr2_Add_UE_NR_Capabilities_v1540]) {
    r.Set(R::fr2AddPresent, 1);
    CopyImsFrx(r, fr2[A::ims_ParametersFRX_Diff], R::fr2ImsFrxDiffPresent, R::fr2VoiceOverNrPresent,
               R::fr2VoiceOverNr);
  }
}

void CopyCapability(Record<L::UeNrCapabilityRecord> r, Ref cap) {
  using R = L::UeNrCapabilityRecord;
  using C = N::UE_NR_Capability;
  // Each step below writes its own part of the record, and an absent element just leaves its part
  // alone. The record is not cleared here, so the caller should hand in one whose content is
  // known, or old values would pass for new ones.
  CopyScalars(r, cap);
  Ref rf = cap[C::rf_Parameters];
  // The path through rf is not tested first: a missing parent gives a missing list, and the test
  // here covers both. bandCount is the number of slots filled, so with more bands than slots it is
  // lower than the size of the list.
  if (Ref bands = rf[N::RF_Parameters::supportedBandListNR]) {
    size_t n = 0;
    for (; n < bands.size() && n < R::bands.kCount; ++n) CopyBandNr(r.Entry(R::bands, n), bands[n]);
    r.Set(R::bandCount, n);
  }
  Ref combinations = rf[N::RF_Parameters::supportedBandCombinationList];
  // The combinations are copied twice in different shapes: this call fills the full table, and
  // CopySummary a short one with only the NR bands of the first entries. Both read the same list,
  // so entry 0 of either table is the same combination.
  CopyBandCombinations(r, combinations, R::bandCombinationsPresent, R::bandCombinationCount,
                       R::bandCombinations);
  CopyFreqBandFilters(r, rf[N::RF_Parameters::appliedFreqBandListFilter], R::filterPresent,
                      R::filterCount, R::filters, 128);
  // The test is needed because CopySummary always writes its count. Without it an absent list
  // would store 0 over the caller's value. CopyFeatureSets and CopyExtensions need their tests for
  // a similar reason: they set their flag first thing.
  if (combinations) CopySummary(r, combinations);
  if (Ref sets = cap[C::featureSets]) CopyFeatureSets(r, sets);
  // Passed on without a test, like the band combinations: the call is given the flag field along
  // with the count and the table. The combinations refer to the feature sets copied just before,
  // but do not need them to be in the record.
  CopyFeatureSetCombinations(r, cap[C::featureSetCombinations], R::featureSetCombinationsPresent,
                             R::featureSetCombinationCount, R::featureSetCombinations);
  if (Ref ext = cap[C::nonCriticalExtension]) CopyExtensions(r, ext);
}

// The last nr container's capability, as far as it decoded.
Ref LastNrContainer(rrc::family::CodecSession& s, Ref message) {
  using U = N::UECapabilityInformation;
  // The path starts at the whole UL-DCCH message. With another message in it the path breaks off,
  // the list has no entries, and the function returns an empty Ref, which the export takes as
  // nothing to copy.
  Ref list =
      Follow(message, {N::UL_DCCH_Message::message, N::UL_DCCH_MessageType::c1,
                       N::UL_DCCH_MessageType::c1_::ueCapabilityInformation, U::criticalExtensions,
                       U::criticalExtensions_::ueCapabilityInformation,
                       N::UECapabilityInformation_IEs::ue_CapabilityRAT_ContainerList});
  Ref last;
  // Each match replaces the one before, so the last nr container wins: with nr, eutra and nr
  // again, the third is used. Containers for other systems hold types of their own and must not be
  // decoded as UE-NR-Capability.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i][N::UE_CapabilityRAT_Container::rat_Type].enumerated() == N::RAT_Type::nr)
      last = list[i][N::UE_CapabilityRAT_Container::ue_CapabilityRAT_Container];
  if (!last) return Ref();
  // The value is taken without asking whether the decoding succeeded, so a capability that broke
  // off midway still gives the elements read before the break. The text path is stricter and
  // prints nothing in that case. The value comes from the session's tree, so it has to be used
  // inside the session.
  return Ref(s.tree().decodeAs(N::UE_NR_Capability::type.id, last.value()).value);
}

}  // namespace
}  // namespace rrc::nr

// The record is the caller's memory, laid out as UeNrCapabilityRecord. No size is passed, so it
// must be large enough for the whole layout.
TOVAN_EXPORT int Sigvane_5GNR_ueCapabilityInformation_Nr(int channelType, const unsigned char* data,
                                                         int length, void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kCapabilityAccepts, channelType, data, length,
      [&](rrc::family::CodecSession& s, const asn1::Value* v) {
        // A bare capability is used as decoded, while a message first needs its container found
        // and decoded. Both ways end in the same kind of Ref, so CopyCapability does not have to
        // know where the capability came from.
        asn1::Ref cap =
            channelType == 100 ? asn1::Ref(v) : rrc::nr::LastNrContainer(s, asn1::Ref(v));
        // Tested before the first write, so a message without an nr container leaves the record
        // untouched. A null record is refused here too, after the decoding, and reports false just
        // as a missing capability does.
        if (!cap || record == nullptr) return false;
        // The copying takes place inside the callback, while the session that owns the decoded
        // values is still in use. Only plain numbers, flags and text go into the record, so it
        // remains usable after the session ends.
        rrc::nr::CopyCapability(rrc::family::Record<rrc::layout::UeNrCapabilityRecord>(record),
                                cap);
        return true;
      });
}
