// The serving-cell walker: one ServingCellConfig into its packed record, the
// bandwidth parts handed to their common and dedicated copiers.

#include "cell_group.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using R = L::ServingCellConfigRecord;
using S = N::ServingCellConfig;

// Flattens one decoded ServingCellConfig tree into a fixed-layout record, field by field.
// WalkServingCellConfig drives the work: it hands the branches of the tree, with the same record,
// to the Copy functions, while repeated elements such as slots and bandwidth parts get an entry of
// their own inside the record. A missing branch tests false and is skipped with nothing written,
// so the presence flags must be clear when the record comes in. Lists are cut at the room of their
// array. In the uplink part, the summary of the first bandwidth part comes after the full copy and
// reads the same list again.
void CopyTddSlot(Record<L::TddSlotEntry> e, Ref slot) {
  using E = L::TddSlotEntry;
  using T = N::TDD_UL_DL_SlotConfig;
  e.Set(E::slotIndex, slot[T::slotIndex].integer());
  Ref symbols = slot[T::symbols];
  // allDownlink and allUplink are ASN.1 NULLs that carry no value, so the choice shows in the
  // is-flag and the value field gets a plain 0.
  if (symbols[T::symbols_::allDownlink]) {
    e.Set(E::isAllDownlink, 1);
    e.Set(E::allDownlink, 0);
  }
  if (symbols[T::symbols_::allUplink]) {
    e.Set(E::isAllUplink, 1);
    e.Set(E::allUplink, 0);
  }
  // Only this alternative has contents. Both symbol counts are optional, and each has its own flag
  // so that a missing count can be told from a count of 0.
  if (Ref x = symbols[T::symbols_::explicit_]) {
    using X = T::symbols_::explicit__;
    e.Set(E::isExplicit, 1);
    Opt(e, x[X::nrofDownlinkSymbols], E::nrofDownlinkSymbolsPresent, E::nrofDownlinkSymbols);
    Opt(e, x[X::nrofUplinkSymbols], E::nrofUplinkSymbolsPresent, E::nrofUplinkSymbols);
  }
}

// The add list and the release list are independent: a message may bring either, both or neither,
// and tddPresent is set in all of these cases.
void CopyTdd(Record<R>& r, Ref tdd) {
  using T = N::TDD_UL_DL_ConfigDedicated;
  r.Set(R::tddPresent, 1);
  if (Ref list = tdd[T::slotSpecificConfigurationsToAddModList]) {
    r.Set(R::slotConfigsPresent, 1);
    // i outlives the loop because it is the number of slots written. A list of 320 slots, the most
    // the standard allows, would leave the count byte at 320 - 256 = 64 if the array has room for
    // them all, so the byte alone does not give the number of entries.
    size_t i = 0;
    for (; i < list.size() && i < R::slotConfigs.kCount; ++i)
      CopyTddSlot(r.Entry(R::slotConfigs, i), list[i]);
    // The count byte keeps the number modulo 256; every entry is written.
    r.Set(R::slotConfigCount, uint8_t(i & 0xFF));
  }
  if (Ref list = tdd[T::slotSpecificConfigurationsToReleaseList]) {
    r.Set(R::slotReleasePresent, 1);
    r.Set(R::slotReleaseEntries, ListText(r, R::slotRelease, list, 29).entries);
  }
}

// The common and dedicated parts are optional and independent. Each is a record nested in the
// entry, reached as element 0 of its field, and its copier gets that nested record rather than the
// whole entry.
void CopyDownlinkBwp(Record<L::DownlinkBwpEntry> e, Ref bwp) {
  using E = L::DownlinkBwpEntry;
  e.Set(E::bwpId, bwp[N::BWP_Downlink::bwp_Id].integer());
  if (Ref c = bwp[N::BWP_Downlink::bwp_Common]) {
    e.Set(E::commonPresent, 1);
    CopyBwpDownlinkCommon(c, e.Entry(E::common, 0));
  }
  if (Ref d = bwp[N::BWP_Downlink::bwp_Dedicated]) {
    e.Set(E::dedicatedPresent, 1);
    CopyBwpDownlinkDedicated(d, e.Entry(E::dedicated, 0));
  }
}

// An uplink BWP; a supplementary uplink's entries have no flags.
void CopyUplinkBwp(Record<L::UplinkBwpEntry> e, Ref bwp, bool flags) {
  using E = L::UplinkBwpEntry;
  e.Set(E::bwpId, bwp[N::BWP_Uplink::bwp_Id].integer());
  if (Ref c = bwp[N::BWP_Uplink::bwp_Common]) {
    // Without flags the common and dedicated parts are still copied; just the two flag writes are
    // left out, so a reader of a supplementary entry cannot ask the flags whether a part was sent.
    if (flags) e.Set(E::commonPresent, 1);
    CopyBwpUplinkCommon(c, e.Entry(E::common, 0));
  }
  if (Ref d = bwp[N::BWP_Uplink::bwp_Dedicated]) {
    if (flags) e.Set(E::dedicatedPresent, 1);
    CopyBwpUplinkDedicated(d, e.Entry(E::dedicated, 0));
  }
}

// Serves both the normal and the supplementary uplink, which keep their entries and counts in
// different fields of the same record; the field descriptors are therefore parameters, and their
// types carry the capacity. The count is what was written, not what was sent: six parts against a
// kCount of four would give 4.
template <class C, class List>
void CopyUplinkBwps(Record<R>& r, Ref list, C count, List slots, bool flags) {
  size_t i = 0;
  for (; i < list.size() && i < slots.kCount; ++i) CopyUplinkBwp(r.Entry(slots, i), list[i], flags);
  r.Set(count, i);
}

// The choice is 1 for release and 2 for setup. An absent x returns before any write, which keeps
// "not sent" apart from "released" in the record.
void CopyPuschCell(Record<R>& r, Ref x) {
  if (!x) return;
  r.Set(R::puschCellPresent, 1);
  if (x.choice() == 1) {
    r.Set(R::puschCellRelease, 1);
    r.Set(R::puschCellReleased, 0);
    // A release also reports processing type 2 as present with the value 0, then returns, so none
    // of the setup fields below are touched.
    r.Set(R::puschProcessingType2Present, 1);
    r.Set(R::puschProcessingType2, 0);
    return;
  }
  Ref p = x.chosen();
  if (!p) return;
  using P = N::PUSCH_ServingCellConfig;
  r.Set(R::puschCellSetup, 1);
  // The present flag goes up for a release of the code block group setting too. The maximum is
  // written only for a setup, so the flag alone does not mean that puschCbgMax holds a value.
  if (Ref cbg = p[P::codeBlockGroupTransmission]) {
    r.Set(R::puschCbgPresent, 1);
    if (Ref s = cbg.choice() == 2 ? cbg.chosen() : Ref())
      r.Set(R::puschCbgMax,
            s[N::PUSCH_CodeBlockGroupTransmission::maxCodeBlockGroupsPerTransportBlock].enumerated(
                0));
  }
  Opt(r, p[P::rateMatching], R::rateMatchingPresent, R::rateMatching);
  Opt(r, p[P::xOverhead], R::puschXOverheadPresent, R::puschXOverhead);
  Opt(r, p[P::maxMIMO_Layers], R::puschMaxMimoLayersPresent, R::puschMaxMimoLayers);
  Opt(r, p[P::processingType2Enabled], R::puschProcessingType2Present, R::puschProcessingType2);
}

// The cc-SetIndex and the cc-IndexInOneCC-Set values of a set-index list as
// two texts; the flag of each when its first value is written.
template <class Layout, class ST, class IT>
void SetIndexTexts(Record<Layout>& r, Ref list, ST setText, IT inText, TextCount* setCount,
                   TextCount* inCount) {
  using X = N::SRS_CC_SetIndex;
  char sets[ST::kWidth], ins[IT::kWidth];
  rrc::family::NumberText s(sets, sizeof sets, "/"), in(ins, sizeof ins, "/");
  // The two values of an element are optional on their own, so the texts can drift apart. Elements
  // (set 0, index 3), (no set, index 1) and (set 2, no index) give "0/2" and "3/1": the second
  // number of one text does not belong with the second of the other.
  for (size_t i = 0; i < list.size(); ++i) {
    // The length is tested before the value is added, so a text of 63 characters still takes one
    // more number and a text of 64 takes none. Each text stops by itself while the other goes on.
    if (Ref v = list[i][X::cc_SetIndex]; v && s.length() <= 63) s.Add(v.integer());
    if (Ref v = list[i][X::cc_IndexInOneCC_Set]; v && in.length() <= 63) in.Add(v.integer());
  }
  r.Set(setText, sets);
  r.Set(inText, ins);
  *setCount = {s.count(), s.length()};
  *inCount = {in.count(), in.length()};
}

void CopyTpcGroup(Record<R>& r, Ref group) {
  using G = N::SRS_CarrierSwitching::srs_TPC_PDCCH_Group_;
  using C = N::SRS_TPC_PDCCH_Config;
  r.Set(R::tpcGroupPresent, 1);
  if (Ref list = group[G::typeA]) {
    using E = L::TypeAEntry;
    r.Set(R::isTypeA, 1);
    size_t k = 0;
    // i walks the message and k the record. An element without a set-index list is passed over and
    // leaves no gap: if the middle one of three has none, entries 0 and 1 are filled and
    // typeACount is 2. The index in the record is therefore not the index in the message.
    for (size_t i = 0; i < list.size() && k < R::typeA.kCount; ++i) {
      Ref sets = list[i][C::srs_CC_SetIndexlist];
      if (!sets) continue;
      r.Set(R::typeASetsPresent, 1);
      Record<E> e = r.Entry(R::typeA, k++);
      TextCount set, in;
      SetIndexTexts(e, sets, E::setIndexes, E::indexesInSet, &set, &in);
      // The lengths are written even when they are 0; the flags go up only if at least one number
      // reached the text.
      e.Set(E::setIndexLength, set.length);
      if (set.entries > 0) e.Set(E::setIndexPresent, 1);
      e.Set(E::indexInSetLength, in.length);
      if (in.entries > 0) e.Set(E::indexInSetPresent, 1);
    }
    r.Set(R::typeACount, k);
  }
  if (Ref b = group[G::typeB]) {
    r.Set(R::isTypeB, 1);
    if (Ref sets = b[C::srs_CC_SetIndexlist]) {
      r.Set(R::typeBSetsPresent, 1);
      TextCount set, in;
      SetIndexTexts(r, sets, R::typeBSetIndexes, R::typeBIndexesInSet, &set, &in);
      if (sets.size() > 0) {
        r.Set(R::typeBSetIndexesPresent, 1);
        r.Set(R::typeBIndexesInSetPresent, 1);
      }
    }
  }
}

void CopyCarrierSwitching(Record<R>& r, Ref x) {
  using C = N::SRS_CarrierSwitching;
  Ref c = SetupRelease(r, x, R::carrierSwitchingPresent, R::carrierSwitchingRelease,
                       R::carrierSwitchingReleased, R::carrierSwitchingSetup);
  // Everything below belongs to a setup. When SetupRelease hands back nothing, the flags it was
  // given are all the record gets from this branch.
  if (!c) return;
  Opt(r, c[C::srs_SwitchFromServCellIndex], R::switchFromServCellIndexPresent,
      R::switchFromServCellIndex);
  // srs-SwitchFromCarrier is mandatory in the ASN.1, so its flag is set without a test, unlike the
  // optional cell index before it.
  r.Set(R::switchFromCarrierPresent, 1);
  r.Set(R::switchFromCarrier, c[C::srs_SwitchFromCarrier].enumerated(0));
  if (Ref g = c[C::srs_TPC_PDCCH_Group]) CopyTpcGroup(r, g);
  if (Ref list = c[C::monitoringCells]) {
    r.Set(R::monitoringCellsPresent, 1);
    r.Set(R::monitoringCellEntries, ListText(r, R::monitoringCells, list, 63).entries);
  }
}

// After the rest of uplinkConfig: the first uplink BWP's msg3 transform
// precoder, HARQ-ACK timings and PUSCH tables.
void SummariseFirstUplinkBwp(Record<R>& r, Ref bwp) {
  if (Ref c = bwp[N::BWP_Uplink::bwp_Common]) {
    Ref rach = c[N::BWP_UplinkCommon::rach_ConfigCommon];
    // An absent or released RACH configuration becomes an empty Ref, and the lookup on the next
    // line relies on an empty Ref giving another empty one instead of failing.
    Ref setup = rach.choice() == 2 ? rach.chosen() : Ref();
    if (Ref t = setup[N::RACH_ConfigCommon::msg3_transformPrecoder]) {
      r.Set(R::firstMsg3TransformPrecoderPresent, 1);
      r.Set(R::firstMsg3TransformPrecoder, t.enumerated(0));
    }
  }
  // The common part has already been summarised here, so a missing dedicated part ends the work
  // without losing the msg3 setting.
  Ref d = bwp[N::BWP_Uplink::bwp_Dedicated];
  if (!d) return;
  Ref pucch = d[N::BWP_UplinkDedicated::pucch_Config];
  if (Ref p = pucch.choice() == 2 ? pucch.chosen() : Ref())
    if (Ref list = p[N::PUCCH_Config::dl_DataToUL_ACK])
      r.Set(R::firstDataToUlAckCount, Int32List(r, R::firstDataToUlAck, list));
  Ref pusch = d[N::BWP_UplinkDedicated::pusch_Config];
  // As with PUCCH above, only a setup is read. A released pusch-Config leaves the three table
  // fields as they were.
  if (Ref p = pusch.choice() == 2 ? pusch.chosen() : Ref()) {
    using P = N::PUSCH_Config;
    Opt(r, p[P::mcs_Table], R::firstMcsTablePresent, R::firstMcsTable);
    Opt(r, p[P::mcs_TableTransformPrecoder], R::firstMcsTableTpPresent, R::firstMcsTableTp);
    Opt(r, p[P::tp_pi2BPSK], R::firstTpPi2BpskPresent, R::firstTpPi2Bpsk);
  }
}

void CopyUplinkConfig(Record<R>& r, Ref u) {
  using U = N::UplinkConfig;
  r.Set(R::uplinkPresent, 1);
  // initialUplinkBWP has no id and no common part, so it goes straight to the dedicated copier
  // instead of through CopyUplinkBwp.
  if (Ref b = u[U::initialUplinkBWP]) {
    r.Set(R::initialUplinkPresent, 1);
    CopyBwpUplinkDedicated(b, r.Entry(R::initialUplink, 0));
  }
  // Kept in a variable because it is needed twice, for the full copy here and for the summary at
  // the end of the function.
  Ref bwps = u[U::uplinkBWP_ToAddModList];
  if (bwps) CopyUplinkBwps(r, bwps, R::uplinkBwpCount, R::uplinkBwps, true);
  if (Ref list = u[U::uplinkBWP_ToReleaseList]) {
    r.Set(R::uplinkReleasePresent, 1);
    r.Set(R::uplinkReleaseEntries, ListText(r, R::uplinkRelease, list, 9).entries);
  }
  Opt(r, u[U::firstActiveUplinkBWP_Id], R::firstActiveUplinkPresent, R::firstActiveUplink);
  CopyPuschCell(r, u[U::pusch_ServingCellConfig]);
  CopyCarrierSwitching(r, u[U::carrierSwitching]);
  Opt(r, u[U::powerBoostPi2BPSK], R::powerBoostPresent, R::powerBoost);
  if (Ref list = u[U::uplinkChannelBW_PerSCS_List]) {
    using E = L::ChannelBwEntry;
    using C = N::SCS_SpecificCarrier;
    r.Set(R::channelBwsPresent, 1);
    // Carriers past the room of channelBws are dropped. The three fields set directly are
    // mandatory in the ASN.1; the direct current location is optional and brings its own flag.
    for (size_t i = 0; i < list.size() && i < R::channelBws.kCount; ++i) {
      Record<E> e = r.Entry(R::channelBws, i);
      e.Set(E::offsetToCarrier, list[i][C::offsetToCarrier].integer());
      e.Set(E::subcarrierSpacing, list[i][C::subcarrierSpacing].enumerated(0));
      e.Set(E::carrierBandwidth, list[i][C::carrierBandwidth].integer());
      Opt(e, list[i][C::txDirectCurrentLocation], E::txDirectCurrentLocationPresent,
          E::txDirectCurrentLocation);
    }
  }
  // The size test covers both an absent and an empty list, so bwps[0] is read only when there is a
  // first element.
  if (bwps.size() > 0) SummariseFirstUplinkBwp(r, bwps[0]);
  r.Set(R::uplinkPresent, 1);
}

void CopySlotFormatCell(Record<L::SlotFormatCellEntry> e, Ref cell) {
  using E = L::SlotFormatCellEntry;
  using C = N::SlotFormatCombinationsPerCell;
  e.Set(E::servingCellId, cell[C::servingCellId].integer());
  e.Set(E::subcarrierSpacing, cell[C::subcarrierSpacing].enumerated(0));
  Opt(e, cell[C::subcarrierSpacing2], E::subcarrierSpacing2Present, E::subcarrierSpacing2);
  if (Ref list = cell[C::slotFormatCombinations]) {
    using F = L::SlotFormatCombinationEntry;
    size_t k = 0;
    for (; k < list.size() && k < E::combinations.kCount; ++k) {
      Record<F> f = e.Entry(E::combinations, k);
      f.Set(F::slotFormatCombinationId,
            list[k][N::SlotFormatCombination::slotFormatCombinationId].integer());
      // The length of the text is kept here, not the number of formats in it, in contrast to the
      // release lists elsewhere, which keep the entries. The formats are joined with commas.
      f.Set(F::slotFormatsLength,
            ListText(f, F::slotFormats, list[k][N::SlotFormatCombination::slotFormats], 255, ",")
                .length);
    }
    e.Set(E::combinationCount, k);
  }
  Opt(e, cell[C::positionInDCI], E::positionInDciPresent, E::positionInDci);
}

// Two setup/release choices are nested here. Releasing the outer one ends the function before the
// slot format indicator is looked at, and releasing the inner one ends it before the RNTI and the
// lists, so the flags show at which level it stopped.
void CopyPdcchCell(Record<R>& r, Ref x) {
  Ref p = SetupRelease(r, x, R::pdcchCellPresent, R::pdcchCellRelease, R::pdcchCellReleased,
                       R::pdcchCellSetup);
  if (!p) return;
  Ref sfi = SetupRelease(r, p[N::PDCCH_ServingCellConfig::slotFormatIndicator], R::sfiPresent,
                         R::sfiRelease, R::sfiReleased, R::sfiSetup);
  if (!sfi) return;
  using F = N::SlotFormatIndicator;
  r.Set(R::sfiRnti, sfi[F::sfi_RNTI].integer());
  r.Set(R::sfiDciPayloadSize, sfi[F::dci_PayloadSize].integer());
  if (Ref list = sfi[F::slotFormatCombToAddModList]) {
    size_t i = 0;
    for (; i < list.size() && i < R::slotFormatCells.kCount; ++i)
      CopySlotFormatCell(r.Entry(R::slotFormatCells, i), list[i]);
    r.Set(R::slotFormatCellCount, i);
  }
  if (Ref list = sfi[F::slotFormatCombToReleaseList])
    r.Set(R::slotFormatReleaseCount, Int32List(r, R::slotFormatReleases, list));
}

void CopyPdschCell(Record<R>& r, Ref x) {
  Ref p = SetupRelease(r, x, R::pdschCellPresent, R::pdschCellRelease, R::pdschCellReleased,
                       R::pdschCellSetup);
  if (!p) return;
  using P = N::PDSCH_ServingCellConfig;
  // The nested choice is scoped to this if, so a release of the code block group setting skips
  // only its two values and the options below are still copied.
  if (Ref cbg = SetupRelease(r, p[P::codeBlockGroupTransmission], R::pdschCbgPresent,
                             R::pdschCbgRelease, R::pdschCbgReleased, R::pdschCbgSetup)) {
    using C = N::PDSCH_CodeBlockGroupTransmission;
    r.Set(R::pdschCbgMax, cbg[C::maxCodeBlockGroupsPerTransportBlock].enumerated(0));
    r.Set(R::pdschCbgFlush, cbg[C::codeBlockGroupFlushIndicator].boolean() ? 1 : 0);
  }
  Opt(r, p[P::xOverhead], R::pdschXOverheadPresent, R::pdschXOverhead);
  Opt(r, p[P::nrofHARQ_ProcessesForPDSCH], R::harqProcessesPresent, R::harqProcesses);
  Opt(r, p[P::pucch_Cell], R::pucchCellPresent, R::pucchCell);
  Opt(r, p[P::maxMIMO_Layers], R::pdschMaxMimoLayersPresent, R::pdschMaxMimoLayers);
  Opt(r, p[P::processingType2Enabled], R::pdschProcessingType2Present, R::pdschProcessingType2);
}

void CopyCrossCarrier(Record<R>& r, Ref c) {
  using C = N::CrossCarrierSchedulingConfig::schedulingCellInfo_;
  r.Set(R::crossCarrierPresent, 1);
  Ref info = c[N::CrossCarrierSchedulingConfig::schedulingCellInfo];
  // own and other are alternatives of one choice, and a lookup of the one not chosen tests false,
  // so one of the two groups is filled at most.
  if (Ref own = info[C::own]) {
    r.Set(R::isOwn, 1);
    r.Set(R::cifPresence, own[C::own_::cif_Presence].boolean() ? 1 : 0);
  }
  if (Ref other = info[C::other]) {
    r.Set(R::isOther, 1);
    r.Set(R::schedulingCellId, other[C::other_::schedulingCellId].integer());
    r.Set(R::cifInSchedulingCell, other[C::other_::cif_InSchedulingCell].integer());
  }
}

void CopyLteCrs(Record<R>& r, Ref x) {
  if (!x) return;
  r.Set(R::lteCrsPresent, 1);
  // A release raises lteCrsReleased and stops at the test below; lteCrsSetup and the carrier
  // values are written for choice 2 alone.
  if (x.choice() == 1) r.Set(R::lteCrsReleased, 1);
  Ref c = x.choice() == 2 ? x.chosen() : Ref();
  if (!c) return;
  using C = N::RateMatchPatternLTE_CRS;
  r.Set(R::lteCrsSetup, 1);
  r.Set(R::carrierFreqDl, c[C::carrierFreqDL].integer());
  r.Set(R::carrierBandwidthDl, c[C::carrierBandwidthDL].enumerated(0));
  r.Set(R::nrofCrsPorts, c[C::nrofCRS_Ports].enumerated(0));
  r.Set(R::vShift, c[C::v_Shift].enumerated(0));
}

}  // namespace

// The record is passed by value but works as a handle: the helpers write through it into the
// caller's memory. The branches write separate fields, so their order here carries no meaning; the
// order that matters is inside CopyUplinkConfig.
void WalkServingCellConfig(Ref cell, Record<R> r) {
  if (Ref tdd = cell[S::tdd_UL_DL_ConfigurationDedicated]) CopyTdd(r, tdd);
  if (Ref b = cell[S::initialDownlinkBWP]) {
    r.Set(R::initialDownlinkPresent, 1);
    CopyBwpDownlinkDedicated(b, r.Entry(R::initialDownlink, 0));
  }
  if (Ref list = cell[S::downlinkBWP_ToReleaseList]) {
    r.Set(R::downlinkReleasePresent, 1);
    r.Set(R::downlinkReleaseEntries, ListText(r, R::downlinkRelease, list, 9).entries);
  }
  if (Ref list = cell[S::downlinkBWP_ToAddModList]) {
    r.Set(R::downlinkBwpsPresent, 1);
    size_t i = 0;
    for (; i < list.size() && i < R::downlinkBwps.kCount; ++i)
      CopyDownlinkBwp(r.Entry(R::downlinkBwps, i), list[i]);
    r.Set(R::downlinkBwpCount, i);
  }
  Opt(r, cell[S::firstActiveDownlinkBWP_Id], R::firstActiveDownlinkPresent, R::firstActiveDownlink);
  Opt(r, cell[S::bwp_InactivityTimer], R::inactivityTimerPresent, R::inactivityTimer);
  Opt(r, cell[S::defaultDownlinkBWP_Id], R::defaultDownlinkPresent, R::defaultDownlink);
  if (Ref u = cell[S::uplinkConfig]) CopyUplinkConfig(r, u);
  // A supplementary uplink has the same ASN.1 type as uplinkConfig, but only its initial part and
  // its add list are copied. The initial part has no flag of its own beside supplementaryPresent.
  if (Ref u = cell[S::supplementaryUplink]) {
    using U = N::UplinkConfig;
    r.Set(R::supplementaryPresent, 1);
    if (Ref b = u[U::initialUplinkBWP])
      CopyBwpUplinkDedicated(b, r.Entry(R::supplementaryInitial, 0));
    if (Ref list = u[U::uplinkBWP_ToAddModList])
      CopyUplinkBwps(r, list, R::supplementaryBwpCount, R::supplementaryBwps, false);
  }
  CopyPdcchCell(r, cell[S::pdcch_ServingCellConfig]);
  CopyPdschCell(r, cell[S::pdsch_ServingCellConfig]);
  // Only the state of the CSI measurement configuration is recorded here; its contents are not
  // walked.
  SetupReleaseFlag(r, cell[S::csi_MeasConfig], R::csiMeasPresent, R::csiMeasRelease,
                   R::csiMeasReleased);
  Opt(r, cell[S::sCellDeactivationTimer], R::deactivationTimerPresent, R::deactivationTimer);
  if (Ref c = cell[S::crossCarrierSchedulingConfig]) CopyCrossCarrier(r, c);
  // tag-Id is mandatory, so it is written without a flag, between optional fields that have one.
  r.Set(R::tagId, cell[S::tag_Id].integer());
  Opt(r, cell[S::pathlossReferenceLinking], R::pathlossLinkingPresent, R::pathlossLinking);
  Opt(r, cell[S::servingCellMO], R::servingCellMoPresent, R::servingCellMo);
  CopyLteCrs(r, cell[S::lte_CRS_ToMatchAround]);
}

}  // namespace rrc::nr
