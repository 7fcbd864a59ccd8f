// The PUCCH-Config of one uplink bandwidth part into its packed record.

#include "rrc/layout/pucch.h"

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
using R = L::PucchConfigRecord;
using P = N::PUCCH_Config;

// Fills the caller's packed record with the PUCCH settings of one uplink bandwidth part, taken
// from a bare cell group or from a message that carries one. RunPucch has the input decoded,
// locates the bandwidth part, writes its identifiers and hands a set-up configuration to
// CopyPucchConfig, which walks the optional parts and passes list items to the Copy helpers. A
// Record is a view of the caller's memory, so a helper that takes one by value still writes into
// it. Entry lists are cut to the slots the layout has, and their counts tell how many were stored.
static_assert(R::kSize == SIGVANE_PUCCH_CONFIG_RECORD_SIZE);

// Pairs a channel type with the ASN.1 type its bytes are decoded as. FindCellGroup receives the
// same channel type and has to know where that type keeps its cell group, so a new row needs
// support there too.
constexpr Accept kAccepts[] = {{104, N::RRCReconfiguration::type},
                               {4, N::DL_DCCH_Message::type},
                               {3, N::DL_CCCH_Message::type},
                               {110, N::CellGroupConfig::type}};

// A list text and its int32 length; the text stops once it is longer than
// `limit` characters or holds `count` numbers.
template <class Layout, class Length, size_t O, size_t W>
void LimitedText(Record<Layout>& r, Length length, rrc::family::TextAt<O, W> field, Ref list,
                 size_t limit, size_t count = W) {
  // The scratch text is as wide as the field it is copied to, so a text that fits here fits there.
  // The default `count` of W sets no real limit, because W numbers need at least W characters.
  char text[W];
  rrc::family::NumberText t(text, W, "/");
  // The length is tested before a number is added, so the last one may carry the text past
  // `limit`: with a limit of 89, a text of exactly 89 characters still takes one more number.
  for (size_t i = 0; i < list.size() && i < count && t.length() <= limit; ++i)
    if (!t.Add(Scalar(list[i]))) break;
  r.Set(field, text);
  r.Set(length, t.length());
}

void CopyResourceSet(Record<L::PucchResourceSetEntry> e, Ref set) {
  using E = L::PucchResourceSetEntry;
  using S = N::PUCCH_ResourceSet;
  e.Set(E::resourceSetId, set[S::pucch_ResourceSetId].integer());
  if (Ref list = set[S::resourceList])
    LimitedText(e, E::resourceListLength, E::resourceList, list, 90, 32);
  Opt(e, set[S::maxPayloadSize], E::maxPayloadPresent, E::maxPayload);
}

void CopyResource(Record<L::PucchResourceEntry> e, Ref res) {
  using E = L::PucchResourceEntry;
  using S = N::PUCCH_Resource;
  e.Set(E::resourceId, res[S::pucch_ResourceId].integer());
  e.Set(E::startingPrb, res[S::startingPRB].integer());
  Opt(e, res[S::intraSlotFrequencyHopping], E::intraSlotHoppingPresent, E::intraSlotHopping);
  Opt(e, res[S::secondHopPRB], E::secondHopPrbPresent, E::secondHopPrb);
  Ref format = res[S::format];
  // The alternatives are numbered from 1, in the order format0 to format4, while the flag slots
  // start at 0: format2 is choice 3 and sets slot 2. The range test has to come before `k - 1`,
  // which would wrap for a choice of 0 and index far outside the entry.
  const uint32_t k = format.choice();
  if (k < 1 || k > E::isFormat.kCount) return;
  e.Entry(E::isFormat, k - 1).Set(L::ByteSlot::value, 1);
  Ref f = format.chosen();
  switch (k) {
    case 1:
      e.Set(E::f0InitialCyclicShift, f[N::PUCCH_format0::initialCyclicShift].integer());
      e.Set(E::f0NrofSymbols, f[N::PUCCH_format0::nrofSymbols].integer());
      e.Set(E::f0StartingSymbol, f[N::PUCCH_format0::startingSymbolIndex].integer());
      break;
    case 2:
      e.Set(E::f1InitialCyclicShift, f[N::PUCCH_format1::initialCyclicShift].integer());
      e.Set(E::f1NrofSymbols, f[N::PUCCH_format1::nrofSymbols].integer());
      e.Set(E::f1StartingSymbol, f[N::PUCCH_format1::startingSymbolIndex].integer());
      e.Set(E::f1TimeDomainOcc, f[N::PUCCH_format1::timeDomainOCC].integer());
      break;
    case 3:
      e.Set(E::f2NrofPrbs, f[N::PUCCH_format2::nrofPRBs].integer());
      e.Set(E::f2NrofSymbols, f[N::PUCCH_format2::nrofSymbols].integer());
      e.Set(E::f2StartingSymbol, f[N::PUCCH_format2::startingSymbolIndex].integer());
      break;
    case 4:
      e.Set(E::f3NrofPrbs, f[N::PUCCH_format3::nrofPRBs].integer());
      e.Set(E::f3NrofSymbols, f[N::PUCCH_format3::nrofSymbols].integer());
      e.Set(E::f3StartingSymbol, f[N::PUCCH_format3::startingSymbolIndex].integer());
      break;
    // Choices 1 to 4 are handled above, which leaves format4. Its occ_Length and occ_Index are
    // enumerations and are stored as positions, so a length of n2 is 0 and n4 is 1, unlike the
    // symbol counts, which are plain numbers.
    default:
      e.Set(E::f4NrofSymbols, f[N::PUCCH_format4::nrofSymbols].integer());
      e.Set(E::f4OccLength, f[N::PUCCH_format4::occ_Length].enumerated(0));
      e.Set(E::f4OccIndex, f[N::PUCCH_format4::occ_Index].enumerated(0));
      e.Set(E::f4StartingSymbol, f[N::PUCCH_format4::startingSymbolIndex].integer());
      break;
  }
}

void CopyFormat(Record<L::PucchFormatEntry> e, Ref x) {
  using E = L::PucchFormatEntry;
  using F = N::PUCCH_FormatConfig;
  // The first alternative is release and has no content, so the entry gets its release flag and
  // nothing else. Any other choice is treated as setup.
  if (x.choice() == 1) {
    e.Set(E::release, 1);
    return;
  }
  e.Set(E::setup, 1);
  Ref f = x.chosen();
  // The order of this array is the slot order of both `flags` and `values`, so moving a field here
  // changes the record the host reads. For example, nrofSlots is at index 3 and uses slot 3 of
  // both.
  const asn1::Field fields[] = {
      F::interslotFrequencyHopping, F::additionalDMRS, F::maxCodeRate, F::nrofSlots, F::pi2BPSK,
      F::simultaneousHARQ_ACK_CSI};
  for (size_t j = 0; j < 6; ++j) {
    Ref v = f[fields[j]];
    if (!v.present()) continue;
    // The flag is needed beside the value, because an enumerated setting may have 0 as its first
    // value and would then look like an absent one.
    e.Entry(E::flags, j).Set(L::ByteSlot::value, 1);
    e.Entry(E::values, j).Set(L::ByteSlot::value, Scalar(v));
  }
}

void CopySrResource(Record<L::SrResourceEntry> e, Ref sr) {
  using E = L::SrResourceEntry;
  using S = N::SchedulingRequestResourceConfig;
  e.Set(E::resourceId, sr[S::schedulingRequestResourceId].integer());
  e.Set(E::requestId, sr[S::schedulingRequestID].integer());
  if (Ref p = sr[S::periodicityAndOffset]) {
    e.Set(E::periodicityPresent, 1);
    // sym2, sym6or7 and sl1 carry no offset; sl2 to sl640 follow them.
    const uint32_t k = p.choice();
    if (k == 1) e.Set(E::isSym2, 1);
    if (k == 2) e.Set(E::isSym6or7, 1);
    if (k == 3) e.Set(E::isSl1, 1);
    // Testing `k >= 4` first keeps the unsigned subtraction from wrapping. sl2 is choice 4 and
    // takes slot 0; sl10 is choice 8 and takes slot 4, where its offset is stored.
    if (k >= 4 && k - 4 < E::offsets.kCount) {
      e.Entry(E::isPeriodicity, k - 4).Set(L::ByteSlot::value, 1);
      e.Entry(E::offsets, k - 4).Set(L::Int32Slot::value, p.chosen().integer());
    }
  }
  Opt(e, sr[S::resource], E::resourcePresent, E::resource);
}

void CopySpatial(Record<L::PucchSpatialEntry> e, Ref s) {
  using E = L::PucchSpatialEntry;
  using S = N::PUCCH_SpatialRelationInfo;
  e.Set(E::spatialRelationId, s[S::pucch_SpatialRelationInfoId].integer());
  Opt(e, s[S::servingCellId], E::servingCellPresent, E::servingCellId);
  // The reference signal is a choice, so at most one of the three tests below succeeds. The flag
  // it sets tells the host which of the index fields to read.
  Ref rs = s[S::referenceSignal];
  if (Ref x = rs[S::referenceSignal_::ssb_Index]) {
    e.Set(E::isSsbIndex, 1);
    e.Set(E::ssbIndex, x.integer());
  }
  if (Ref x = rs[S::referenceSignal_::csi_RS_Index]) {
    e.Set(E::isCsiRsIndex, 1);
    e.Set(E::csiRsIndex, x.integer());
  }
  if (Ref x = rs[S::referenceSignal_::srs]) {
    e.Set(E::isSrs, 1);
    e.Set(E::srsResource, x[N::PUCCH_SRS::resource].integer());
    e.Set(E::srsUplinkBwp, x[N::PUCCH_SRS::uplinkBWP].integer());
  }
  e.Set(E::pathlossRsId, s[S::pucch_PathlossReferenceRS_Id].integer());
  e.Set(E::p0Id, s[S::p0_PUCCH_Id].integer());
  e.Set(E::closedLoopIndex, s[S::closedLoopIndex].enumerated(0));
}

void CopyPowerControl(Record<R>& r, Ref pc) {
  using C = N::PUCCH_PowerControl;
  r.Set(R::powerControlPresent, 1);
  // The position in this array is the format number, so the delta for format 3 goes to slot 3 of
  // `deltaFPresent` and `deltaF`.
  const asn1::Field deltas[] = {C::deltaF_PUCCH_f0, C::deltaF_PUCCH_f1, C::deltaF_PUCCH_f2,
                                C::deltaF_PUCCH_f3, C::deltaF_PUCCH_f4};
  for (size_t j = 0; j < 5; ++j)
    if (Ref d = pc[deltas[j]]) {
      r.Entry(R::deltaFPresent, j).Set(L::ByteSlot::value, 1);
      r.Entry(R::deltaF, j).Set(L::Int32Slot::value, d.integer());
    }
  if (Ref list = pc[C::p0_Set]) {
    size_t i = 0;
    for (; i < list.size() && i < R::p0Set.kCount; ++i) {
      Record<L::PucchP0Entry> e = r.Entry(R::p0Set, i);
      e.Set(L::PucchP0Entry::p0Id, list[i][N::P0_PUCCH::p0_PUCCH_Id].integer());
      e.Set(L::PucchP0Entry::p0Value, list[i][N::P0_PUCCH::p0_PUCCH_Value].integer());
    }
    // The count is the loop's end value, not the size of the list, so a list longer than the
    // record's slots still gives a count that stays inside them.
    r.Set(R::p0Count, i);
  }
  if (Ref list = pc[C::pathlossReferenceRSs]) {
    using E = L::PucchPathlossEntry;
    using S = N::PUCCH_PathlossReferenceRS;
    size_t i = 0;
    for (; i < list.size() && i < R::pathlossRss.kCount; ++i) {
      Record<E> e = r.Entry(R::pathlossRss, i);
      e.Set(E::pathlossRsId, list[i][S::pucch_PathlossReferenceRS_Id].integer());
      Ref rs = list[i][S::referenceSignal];
      if (Ref x = rs[S::referenceSignal_::ssb_Index]) {
        e.Set(E::isSsbIndex, 1);
        e.Set(E::ssbIndex, x.integer());
      }
      if (Ref x = rs[S::referenceSignal_::csi_RS_Index]) {
        e.Set(E::isCsiRsIndex, 1);
        e.Set(E::csiRsIndex, x.integer());
      }
    }
    r.Set(R::pathlossCount, i);
  }
  Opt(r, pc[C::twoPUCCH_PC_AdjustmentStates], R::twoStatesPresent, R::twoStates);
}

// Copies the parts that are present. An absent list writes neither entries nor a count, so those
// fields keep what the record held on entry. The result is a constant 1, and RunPucch forms its
// own answer without it.
int CopyPucchConfig(Ref config, void* record) {
  Record<R> r(record);
  if (Ref list = config[P::resourceSetToAddModList]) {
    size_t i = 0;
    for (; i < list.size() && i < R::resourceSets.kCount; ++i)
      CopyResourceSet(r.Entry(R::resourceSets, i), list[i]);
    r.Set(R::resourceSetCount, i);
  }
  if (Ref list = config[P::resourceSetToReleaseList])
    LimitedText(r, R::resourceSetReleaseLength, R::resourceSetRelease, list, 89, 4);
  if (Ref list = config[P::resourceToAddModList]) {
    size_t i = 0;
    for (; i < list.size() && i < R::resources.kCount; ++i)
      CopyResource(r.Entry(R::resources, i), list[i]);
    r.Set(R::resourceCount, i);
  }
  // The character limit usually ends this text long before 128 numbers. With slashes between them,
  // 22 three-digit ids take 87 characters, which is within 89, so a 23rd is added and makes 91,
  // provided the field has room.
  if (Ref list = config[P::resourceToReleaseList])
    LimitedText(r, R::resourceReleaseLength, R::resourceRelease, list, 89, 128);
  // These slots start at format 1: format3 goes to slot 2 here, although the same format sets slot
  // 3 of `isFormat` in a resource entry. Format 0 has no entry in this list.
  const asn1::Field formats[] = {P::format1, P::format2, P::format3, P::format4};
  for (size_t f = 0; f < 4; ++f)
    if (Ref x = config[formats[f]]) {
      r.Entry(R::formatPresent, f).Set(L::ByteSlot::value, 1);
      CopyFormat(r.Entry(R::formats, f), x);
    }
  if (Ref list = config[P::schedulingRequestResourceToAddModList]) {
    // Unlike the other lists copied here, this one has a presence flag as well as a count.
    r.Set(R::srPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::srResources.kCount; ++i)
      CopySrResource(r.Entry(R::srResources, i), list[i]);
    r.Set(R::srCount, i);
  }
  if (Ref list = config[P::schedulingRequestResourceToReleaseList])
    LimitedText(r, R::srReleaseLength, R::srRelease, list, 89);
  if (Ref list = config[P::multi_CSI_PUCCH_ResourceList])
    LimitedText(r, R::multiCsiLength, R::multiCsi, list, 89);
  if (Ref list = config[P::dl_DataToUL_ACK])
    LimitedText(r, R::dlDataToUlAckLength, R::dlDataToUlAck, list, 89);
  if (Ref list = config[P::spatialRelationInfoToAddModList]) {
    size_t i = 0;
    for (; i < list.size() && i < R::spatials.kCount; ++i)
      CopySpatial(r.Entry(R::spatials, i), list[i]);
    r.Set(R::spatialCount, i);
  }
  if (Ref list = config[P::spatialRelationInfoToReleaseList])
    LimitedText(r, R::spatialReleaseLength, R::spatialRelease, list, 100);
  if (Ref pc = config[P::pucch_PowerControl]) CopyPowerControl(r, pc);
  return 1;
}

int RunPucch(int channelType, const uint8_t* data, int length, void* record, int position,
             int selector, int bwpType) {
  return RunNrExtraction(
      kAccepts, channelType, data, length, [&](CodecSession& s, const asn1::Value* v) {
        // A null record is refused only now, inside the callback, so the input is decoded before
        // the call fails.
        if (record == nullptr) return false;
        bool failed = false;  // a group that does not decode is simply not found here
        UplinkBwp bwp = FindUplinkBwp(FindCellGroup(s, channelType, Ref(v), selector, &failed),
                                      bwpType, position, false);
        Record<R> r(record);
        // The identifiers are written before the configuration is looked at, so the record can
        // hold a bandwidth part id even when the callback goes on to return false.
        if (bwp.hasBwpId) r.Set(R::bwpId, bwp.bwpId);
        // An SCell answers 1 once its entry is there, configuration or not.
        if (bwp.hasSCell) r.Set(R::sCellIndex, bwp.sCellIndex);
        Ref config = SetUpValue(bwp.dedicated[N::BWP_UplinkDedicated::pucch_Config]);
        if (config) CopyPucchConfig(config, record);
        // A caller that gets a success for an SCell can't conclude that PUCCH fields were written;
        // it may have received just the identifiers.
        return bool(config) || bwp.hasSCell;
      });
}

}  // namespace
}  // namespace rrc::nr

// `cellGroup` is passed on as the selector that FindCellGroup uses, while `position` and `bwpType`
// go to FindUplinkBwp.
TOVAN_EXPORT int Sigvane_5GNR_initialUplinkBWP_Pucch(int channelType, const unsigned char* data,
                                                     int length, void* record, int position,
                                                     int cellGroup, int bwpType) {
  return rrc::nr::RunPucch(channelType, data, length, record, position, cellGroup, bwpType);
}
