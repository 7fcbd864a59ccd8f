// The SRS-Config of one uplink bandwidth part: one resource set and one
// resource chosen by position, the release lists and tpc-Accumulation, each
// into its own caller record.

#include "rrc/layout/srs.h"

#include "cell_group.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"
#include "uplink_bwp.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
using SetR = L::SrsResourceSetRecord;
using ResR = L::SrsResourceRecord;
using RelR = L::SrsReleaseRecord;
using C = N::SRS_Config;

// The layouts used for writing must match the sizes published to callers. If one changed alone,
// writes could run past the caller's buffer, so a mismatch stops the build.
static_assert(SetR::kSize == SIGVANE_SRS_RESOURCE_SET_RECORD_SIZE);
static_assert(ResR::kSize == SIGVANE_SRS_RESOURCE_RECORD_SIZE);
static_assert(RelR::kSize == SIGVANE_SRS_RELEASE_RECORD_SIZE);

// Each channel type is paired with the root type to decode. The same number is later passed to
// FindCellGroup, which needs it because the cell group is reached differently from each root.
constexpr Accept kAccepts[] = {{104, N::RRCReconfiguration::type},
                               {4, N::DL_DCCH_Message::type},
                               {3, N::DL_CCCH_Message::type},
                               {110, N::CellGroupConfig::type}};

// Positions of a set or resource list that the walk looks at.
constexpr size_t kItems = 16;

// A list's numbers as text, "%d" then "/%d", kept inside the field.
template <class Layout, size_t O, size_t W>
size_t Numbers(Record<Layout>& r, rrc::family::TextAt<O, W> field, Ref list) {
  // The result is the length of the text, not the number of entries: 3, 10 and 11 become
  // "3/10/11", which gives 7.
  return ListText(r, field, list, W).length;
}

void CopySet(Record<SetR> r, Ref set) {
  using S = N::SRS_ResourceSet;
  using T = S::resourceType_;
  r.Set(SetR::resourceSetId, set[S::srs_ResourceSetId].integer());
  if (Ref list = set[S::srs_ResourceIdList])
    r.Set(SetR::resourceIdListLength, Numbers(r, SetR::resourceIdList, list));
  // The resource type is a choice, so at most one of the three branches runs. Only the aperiodic
  // one has a type flag set here; for the other two the record receives just the associated
  // CSI-RS, when there is one.
  Ref type = set[S::resourceType];
  if (Ref a = type[T::aperiodic]) {
    using A = T::aperiodic_;
    r.Set(SetR::isAperiodic, 1);
    r.Set(SetR::aperiodicTrigger, a[A::aperiodicSRS_ResourceTrigger].integer());
    Opt(r, a[A::csi_RS], SetR::aperiodicCsiRsPresent, SetR::aperiodicCsiRs);
    Opt(r, a[A::slotOffset], SetR::slotOffsetPresent, SetR::slotOffset);
    if (Ref list = a[A::aperiodicSRS_ResourceTriggerList])
      r.Set(SetR::triggerListLength, Numbers(r, SetR::triggerList, list));
  }
  if (Ref s = type[T::semi_persistent])
    Opt(r, s[T::semi_persistent_::associatedCSI_RS], SetR::semiPersistentCsiRsPresent,
        SetR::semiPersistentCsiRs);
  if (Ref p = type[T::periodic])
    Opt(r, p[T::periodic_::associatedCSI_RS], SetR::periodicCsiRsPresent, SetR::periodicCsiRs);
  r.Set(SetR::usage, set[S::usage].enumerated(0));
  Opt(r, set[S::alpha], SetR::alphaPresent, SetR::alpha);
  Opt(r, set[S::p0], SetR::p0Present, SetR::p0);
  // The reference is a choice between an SSB and a CSI-RS index. pathlossPresent says that a
  // reference exists, and the two flags below say which index field to read.
  if (Ref rs = set[S::pathlossReferenceRS]) {
    using P = N::PathlossReferenceRS_Config;
    r.Set(SetR::pathlossPresent, 1);
    if (Ref x = rs[P::ssb_Index]) {
      r.Set(SetR::isSsbIndex, 1);
      r.Set(SetR::ssbIndex, x.integer());
    }
    if (Ref x = rs[P::csi_RS_Index]) {
      r.Set(SetR::isCsiRsIndex, 1);
      r.Set(SetR::csiRsIndex, x.integer());
    }
  }
  Opt(r, set[S::srs_PowerControlAdjustmentStates], SetR::adjustmentStatesPresent,
      SetR::adjustmentStates);
}

// A periodicityAndOffset: sl1 has its own flag, sl2 to sl2560 a flag and an
// offset each.
template <class Sl1, size_t FO, size_t OO>
void CopyPeriodicity(Record<ResR>& r, Ref p, Sl1 sl1,
                     rrc::family::ListAt<FO, L::ByteSlot, 16> flags,
                     rrc::family::ListAt<OO, L::Int32Slot, 16> offsets) {
  // Choice numbers start at 1, and sl1 has no offset, so the lists begin with sl2 at k = 2. For
  // example, sl5 is the fourth alternative: k = 4 uses slot 2 in both lists. The last one, sl2560,
  // is k = 17 and uses slot 15, the final slot of 16.
  const uint32_t k = p.choice();
  if (k == 1) r.Set(sl1, 1);
  // The lower bound is tested first because k is unsigned and k - 2 would wrap for 0 and 1.
  if (k >= 2 && k - 2 < flags.kCount) {
    r.Entry(flags, k - 2).Set(L::ByteSlot::value, 1);
    r.Entry(offsets, k - 2).Set(L::Int32Slot::value, p.chosen().integer());
  }
}

void CopyResource(Record<ResR> r, Ref res) {
  using S = N::SRS_Resource;
  r.Set(ResR::resourceId, res[S::srs_ResourceId].integer());
  r.Set(ResR::nrofPorts, res[S::nrofSRS_Ports].enumerated(0));
  Opt(r, res[S::ptrs_PortIndex], ResR::ptrsPortPresent, ResR::ptrsPort);
  // The comb is a choice, so only one of the n2 and n4 field groups is filled, and isN2 or isN4
  // tells which.
  Ref comb = res[S::transmissionComb];
  if (Ref n2 = comb[S::transmissionComb_::n2]) {
    using X = S::transmissionComb_::n2_;
    r.Set(ResR::isN2, 1);
    r.Set(ResR::n2CombOffset, n2[X::combOffset_n2].integer());
    r.Set(ResR::n2CyclicShift, n2[X::cyclicShift_n2].integer());
  }
  if (Ref n4 = comb[S::transmissionComb_::n4]) {
    using X = S::transmissionComb_::n4_;
    r.Set(ResR::isN4, 1);
    r.Set(ResR::n4CombOffset, n4[X::combOffset_n4].integer());
    r.Set(ResR::n4CyclicShift, n4[X::cyclicShift_n4].integer());
  }
  Ref map = res[S::resourceMapping];
  r.Set(ResR::startPosition, map[S::resourceMapping_::startPosition].integer());
  r.Set(ResR::nrofSymbols, map[S::resourceMapping_::nrofSymbols].enumerated(0));
  r.Set(ResR::repetitionFactor, map[S::resourceMapping_::repetitionFactor].enumerated(0));
  r.Set(ResR::freqDomainPosition, res[S::freqDomainPosition].integer());
  r.Set(ResR::freqDomainShift, res[S::freqDomainShift].integer());
  Ref hop = res[S::freqHopping];
  r.Set(ResR::cSrs, hop[S::freqHopping_::c_SRS].integer());
  r.Set(ResR::bSrs, hop[S::freqHopping_::b_SRS].integer());
  r.Set(ResR::bHop, hop[S::freqHopping_::b_hop].integer());
  r.Set(ResR::groupOrSequenceHopping, res[S::groupOrSequenceHopping].enumerated(0));
  // An aperiodic resource matches neither branch below, so it sets no type flag and no
  // periodicity.
  Ref type = res[S::resourceType];
  if (Ref sp = type[S::resourceType_::semi_persistent]) {
    r.Set(ResR::isSemiPersistent, 1);
    // The semi-persistent and periodic forms share one helper but have separate flags and offsets
    // in the record, so the arguments must all come from the same group.
    CopyPeriodicity(r, sp[S::resourceType_::semi_persistent_::periodicityAndOffset_sp],
                    ResR::spIsSl1, ResR::spIsPeriodicity, ResR::spOffsets);
  }
  if (Ref p = type[S::resourceType_::periodic]) {
    r.Set(ResR::isPeriodic, 1);
    CopyPeriodicity(r, p[S::resourceType_::periodic_::periodicityAndOffset_p], ResR::pIsSl1,
                    ResR::pIsPeriodicity, ResR::pOffsets);
  }
  r.Set(ResR::sequenceId, res[S::sequenceId].integer());
  if (Ref info = res[S::spatialRelationInfo]) {
    using I = N::SRS_SpatialRelationInfo;
    // The serving cell is optional, so its presence is recorded apart from the reference signal,
    // which is a choice of exactly one of the three kinds below.
    Opt(r, info[I::servingCellId], ResR::servingCellPresent, ResR::servingCellId);
    Ref rs = info[I::referenceSignal];
    if (Ref x = rs[I::referenceSignal_::ssb_Index]) {
      r.Set(ResR::isSsbIndex, 1);
      r.Set(ResR::ssbIndex, x.integer());
    }
    if (Ref x = rs[I::referenceSignal_::csi_RS_Index]) {
      r.Set(ResR::isCsiRsIndex, 1);
      r.Set(ResR::csiRsIndex, x.integer());
    }
    if (Ref x = rs[I::referenceSignal_::srs]) {
      using X = I::referenceSignal_::srs_;
      // A reference to another SRS takes two numbers, as the resource ID is accompanied by the
      // uplink BWP it belongs to.
      r.Set(ResR::isSrs, 1);
      r.Set(ResR::srsResourceId, x[X::resourceId].integer());
      r.Set(ResR::srsUplinkBwp, x[X::uplinkBWP].integer());
    }
  }
}

// The entry at itemPosition of a set or resource list; a walk that reaches
// position kItems answers 0. The walk ends past itemPosition first, so that a
// copied entry of a longer list is not reported as missing.
template <class Copy>
void WalkItems(Ref list, int itemPosition, int& result, Copy copy) {
  for (size_t p = 0; p < list.size(); ++p) {
    // The negative test must come first, because a negative position cast to size_t would become a
    // huge one. Leaving here keeps result as it is, so a negative position changes nothing.
    if (itemPosition < 0 || p > size_t(itemPosition)) return;
    if (p >= kItems) {
      // This replaces whatever result held, including a 1 from an earlier list. With position 20,
      // a list of 18 entries reaches p = 16 and answers 0, while a list of 10 simply ends and
      // leaves result alone.
      result = 0;
      return;
    }
    if (p == size_t(itemPosition)) {
      copy(list[p]);
      // The loop is not left here. If there is a next entry, the test at the top ends the walk:
      // position 3 in a list of 20 copies entry 3 and returns at p = 4.
      result = 1;
    }
  }
}

// Returns 1 when something was copied, but the parts share one result, so their order matters. A
// resource walk that hits the kItems limit can reset a 1 earned by the set lists, and a resource
// release list or tpc-Accumulation after it can raise it again.
int CopySrsConfig(Ref config, void* set, void* resource, void* release, int itemPosition) {
  int result = 0;
  // Each output is optional: a null record skips its part and leaves result unchanged. The same
  // itemPosition serves both the set list and the resource list.
  if (Ref list = config[C::srs_ResourceSetToAddModList]; list && set != nullptr)
    WalkItems(list, itemPosition, result, [&](Ref x) { CopySet(Record<SetR>(set), x); });
  // Built even when release is null, which is harmless only because each use below tests the
  // pointer first.
  Record<RelR> rel(release);
  if (Ref list = config[C::srs_ResourceSetToReleaseList]; list && release != nullptr) {
    rel.Set(RelR::releaseLength, Numbers(rel, RelR::release, list));
    result = 1;
  }
  if (Ref list = config[C::srs_ResourceToAddModList]; list && resource != nullptr)
    WalkItems(list, itemPosition, result, [&](Ref x) { CopyResource(Record<ResR>(resource), x); });
  // The resource release list's text goes over the set release list's.
  if (Ref list = config[C::srs_ResourceToReleaseList]; list && release != nullptr) {
    // The length is rewritten together with the text, so the pair describes the same list.
    rel.Set(RelR::releaseLength, Numbers(rel, RelR::release, list));
    result = 1;
  }
  // This depends on the release record alone, not on itemPosition, so a result of 1 does not prove
  // that a set or resource was found at that position.
  if (Ref tpc = config[C::tpc_Accumulation]; tpc && release != nullptr) {
    rel.Set(RelR::tpcAccumulationPresent, 1);
    rel.Set(RelR::tpcAccumulation, tpc.enumerated(0));
    result = 1;
  }
  return result;
}

int RunSrs(int channelType, const uint8_t* data, int length, void* set, void* resource,
           void* release, int itemPosition, int bwpPosition, int selector, int bwpType) {
  return RunNrExtraction(
      kAccepts, channelType, data, length, [&](CodecSession& s, const asn1::Value* v) {
        bool failed = false;  // a group that does not decode is simply not found here
        // The lookup runs in two steps: selector picks the cell group, then bwpType and
        // bwpPosition pick the uplink BWP in it. The result also says whether a BWP ID and an
        // SCell index are known, and each is written only if so.
        UplinkBwp bwp = FindUplinkBwp(FindCellGroup(s, channelType, Ref(v), selector, &failed),
                                      bwpType, bwpPosition, true);
        // The shared start of the three layouts lets the RelR fields be written through any of
        // these pointers, so RelR::bwpId and RelR::sCellIndex must keep the same offsets in SetR
        // and ResR. Null entries are skipped.
        void* records[] = {set, resource, release};
        // Every record begins with the SCell index and the bwp-Id.
        if (bwp.hasBwpId)
          for (void* r : records)
            if (r != nullptr) Record<RelR>(r).Set(RelR::bwpId, bwp.bwpId);
        Ref config = SetUpValue(bwp.dedicated[N::BWP_UplinkDedicated::srs_Config]);
        // The BWP ID has already been written at this point, so a false return can still leave it
        // in the records. The SCell index is written only once a configuration is known to exist.
        if (!config) return false;
        if (bwp.hasSCell)
          for (void* r : records)
            if (r != nullptr) Record<RelR>(r).Set(RelR::sCellIndex, bwp.sCellIndex);
        // Turns the 0 or 1 of the copy into the success flag expected from the callback.
        return CopySrsConfig(config, set, resource, release, itemPosition) == 1;
      });
}

}  // namespace
}  // namespace rrc::nr

// The set, resource and release pointers can each be null when the caller does not want that part.
// cellGroup is handed on as the selector, and both positions count from 0.
TOVAN_EXPORT int Sigvane_5GNR_srs_Config_Data(int channelType, const unsigned char* data,
                                              int length, void* set, void* resource, void* release,
                                              int itemPosition, int bwpPosition, int cellGroup,
                                              int bwpType) {
  return rrc::nr::RunSrs(channelType, data, length, set, resource, release, itemPosition,
                         bwpPosition, cellGroup, bwpType);
}
