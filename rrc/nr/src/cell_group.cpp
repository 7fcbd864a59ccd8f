// The cell-group exports: the CellGroupConfig that the channel type and the
// selector name, walked into the cell-group, special-cell or SCell record, and
// the four frequency values of a secondary cell group's special cell.

#include "cell_group.h"

#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
using G = N::CellGroupConfig;

// The callers pass a bare void pointer, so nothing at run time checks the size of their buffer.
// These asserts tie each layout to the public size constant, and a change to only one of them
// stops the build.
static_assert(L::CellGroupConfigRecord::kSize == SIGVANE_CELL_GROUP_RECORD_SIZE);
static_assert(L::SpCellConfigRecord::kSize == SIGVANE_SP_CELL_CONFIG_RECORD_SIZE);
static_assert(L::SCellConfigRecord::kSize == SIGVANE_SCELL_CONFIG_RECORD_SIZE);
static_assert(L::CellGroupDmRecord::kSize == SIGVANE_CELL_GROUP_DM_RECORD_SIZE);

// Pairs each channel type number with the type its data is decoded as. Reconfiguration and
// FindCellGroup test the same numbers, so a new entry here also needs a branch there.
constexpr Accept kCellGroupAccepts[] = {{104, N::RRCReconfiguration::type},
                                        {4, N::DL_DCCH_Message::type},
                                        {3, N::DL_CCCH_Message::type},
                                        {110, N::CellGroupConfig::type}};
// The four-value export lists the plain RRCReconfiguration alone, without the message wrappers.
constexpr Accept kDmAccepts[] = {{104, N::RRCReconfiguration::type}};

// ---- finding the CellGroupConfig

// The RRCReconfiguration of a type-104 value or a type-4 message; null for
// any other.
Ref Reconfiguration(int channelType, Ref v) {
  if (channelType == 104) return v;
  if (channelType != 4) return Ref();
  // A type-4 message holding something else, such as an rrcResume, gives null here, which lets
  // FindCellGroup go on to its resume path.
  return Follow(v, {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1,
                    N::DL_DCCH_MessageType::c1_::rrcReconfiguration});
}

// A cell group carried as octets, decoded in the call's own tree; null when
// it is absent, empty or does not decode, and then `failed` says whether it
// was there and did not decode.
Ref Contained(CodecSession& s, Ref octets, bool* failed) {
  if (!octets || octets.octetCount() == 0) return Ref();
  Ref group = octets.contained(s.tree());
  // The flag is only ever raised, never cleared, so the caller must start it at false.
  if (!group) *failed = true;
  return group;
}

}  // namespace

// Resolves channel type and selector to one cell group: selector 0 means the secondary group and 1
// the master group. A null result with `failed` still false means that nothing was there to
// decode. The returned Ref may point into the session's tree, so it must not be used after the
// session ends.
Ref FindCellGroup(CodecSession& s, int channelType, Ref v, int selector, bool* failed) {
  // The value is already the cell group, so the selector has no effect.
  if (channelType == 110) return v;
  // Once a reconfiguration is found, this block decides the result and the resume and setup paths
  // below are not tried.
  if (Ref m = Reconfiguration(channelType, v)) {
    Ref ies = Follow(m, {N::RRCReconfiguration::criticalExtensions,
                         N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration});
    if (selector == 0)
      return Contained(s, ies[N::RRCReconfiguration_IEs::secondaryCellGroup], failed);
    // The master group sits one extension deeper than the secondary one, hence the extra step
    // through nonCriticalExtension.
    if (selector == 1)
      return Contained(s,
                       Follow(ies, {N::RRCReconfiguration_IEs::nonCriticalExtension,
                                    N::RRCReconfiguration_v1530_IEs::masterCellGroup}),
                       failed);
    return Ref();
  }
  // Resume and setup are searched for a master group only. A type-4 rrcResume with selector 0
  // therefore ends here as null, without raising `failed`.
  if (selector != 1) return Ref();
  // Reached only when the type-4 message was not a reconfiguration.
  if (channelType == 4)
    return Contained(
        s,
        Follow(v,
               {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1,
                N::DL_DCCH_MessageType::c1_::rrcResume, N::RRCResume::criticalExtensions,
                N::RRCResume::criticalExtensions_::rrcResume, N::RRCResume_IEs::masterCellGroup}),
        failed);
  if (channelType == 3)
    return Contained(
        s,
        Follow(v, {N::DL_CCCH_Message::message, N::DL_CCCH_MessageType::c1,
                   N::DL_CCCH_MessageType::c1_::rrcSetup, N::RRCSetup::criticalExtensions,
                   N::RRCSetup::criticalExtensions_::rrcSetup, N::RRCSetup_IEs::masterCellGroup}),
        failed);
  return Ref();
}

namespace {

// ---- the cell-group record
using C = L::CellGroupConfigRecord;

// The RLC configuration is a CHOICE, so at most one of the four branches runs and at most one of
// isAm, isUmBi, isUmUl and isUmDl is set. Each mode has its own fields in the entry.
void CopyRlcConfig(Record<L::RlcBearerEntry>& e, Ref rlc) {
  using E = L::RlcBearerEntry;
  using R = N::RLC_Config;
  e.Set(E::rlcConfigPresent, 1);
  if (Ref am = rlc[R::am]) {
    using U = N::UL_AM_RLC;
    using D = N::DL_AM_RLC;
    e.Set(E::isAm, 1);
    Ref ul = am[R::am_::ul_AM_RLC];
    // The sequence number length is optional and has a flag, while the timers and thresholds below
    // are written without one.
    Opt(e, ul[U::sn_FieldLength], E::amUlSnPresent, E::amUlSn);
    // Stored as the index in the ENUMERATED, not in milliseconds or bytes: a t-PollRetransmit of
    // ms5 is written as 0 and ms10 as 1.
    e.Set(E::tPollRetransmit, ul[U::t_PollRetransmit].enumerated(0));
    e.Set(E::pollPdu, ul[U::pollPDU].enumerated(0));
    e.Set(E::pollByte, ul[U::pollByte].enumerated(0));
    e.Set(E::maxRetxThreshold, ul[U::maxRetxThreshold].enumerated(0));
    Ref dl = am[R::am_::dl_AM_RLC];
    Opt(e, dl[D::sn_FieldLength], E::amDlSnPresent, E::amDlSn);
    e.Set(E::amTReassembly, dl[D::t_Reassembly].enumerated(0));
    e.Set(E::tStatusProhibit, dl[D::t_StatusProhibit].enumerated(0));
  }
  if (Ref bi = rlc[R::um_Bi_Directional]) {
    e.Set(E::isUmBi, 1);
    // The uplink side of UM carries only the sequence number length. Reassembly is a receiver's
    // timer and is read from the downlink side.
    Opt(e, bi[R::um_Bi_Directional_::ul_UM_RLC][N::UL_UM_RLC::sn_FieldLength], E::umBiUlSnPresent,
        E::umBiUlSn);
    Ref dl = bi[R::um_Bi_Directional_::dl_UM_RLC];
    Opt(e, dl[N::DL_UM_RLC::sn_FieldLength], E::umBiDlSnPresent, E::umBiDlSn);
    e.Set(E::umBiTReassembly, dl[N::DL_UM_RLC::t_Reassembly].enumerated(0));
  }
  if (Ref ul = rlc[R::um_Uni_Directional_UL]) {
    e.Set(E::isUmUl, 1);
    Opt(e, ul[R::um_Uni_Directional_UL_::ul_UM_RLC][N::UL_UM_RLC::sn_FieldLength], E::umUlSnPresent,
        E::umUlSn);
  }
  if (Ref dl = rlc[R::um_Uni_Directional_DL]) {
    e.Set(E::isUmDl, 1);
    Ref d = dl[R::um_Uni_Directional_DL_::dl_UM_RLC];
    Opt(e, d[N::DL_UM_RLC::sn_FieldLength], E::umDlSnPresent, E::umDlSn);
    e.Set(E::umDlTReassembly, d[N::DL_UM_RLC::t_Reassembly].enumerated(0));
  }
}

// The uplink parameters; the four defaults mark what is absent.
void CopyUlSpecific(Record<L::RlcBearerEntry>& e, Ref p) {
  using E = L::RlcBearerEntry;
  using P = N::LogicalChannelConfig::ul_SpecificParameters_;
  // Flags the block itself; the members below then rely on sentinels, separate flags or a fallback
  // of 0, depending on the field.
  e.Set(E::ulSpecificPresent, 1);
  e.Set(E::priority, p[P::priority].integer());
  e.Set(E::prioritisedBitRate, p[P::prioritisedBitRate].enumerated(0));
  e.Set(E::bucketSizeDuration, p[P::bucketSizeDuration].enumerated(0));
  if (Ref list = p[P::allowedServingCells]) {
    e.Set(E::allowedServingCellsPresent, 1);
    // Stores the number of entries put into the text, whereas the release lists elsewhere store
    // the text's length.
    e.Set(E::allowedServingCellEntries, ListText(e, E::allowedServingCells, list, 63).entries);
  }
  if (Ref list = p[P::allowedSCS_List]) {
    e.Set(E::allowedScsPresent, 1);
    size_t i = 0;
    // Each spacing takes one byte slot as its ENUMERATED index, and spacings beyond the slots are
    // dropped. The count written after the loop covers the stored ones only.
    for (; i < list.size() && i < E::allowedScs.kCount; ++i)
      e.Entry(E::allowedScs, i).Set(L::ByteSlot::value, list[i].enumerated(0));
    e.Set(E::allowedScsCount, i);
  }
  Ref d = p[P::maxPUSCH_Duration];
  // Index 0 is a real duration, so 255 stands for absent.
  e.Set(E::maxPuschDuration, d ? d.enumerated(0) : 255);
  Ref t = p[P::configuredGrantType1Allowed];
  // The type has the single value true, whose index is 0. Allowed is therefore written as 0 and
  // absent as 255, which must not be read as a boolean.
  e.Set(E::configuredGrantType1Allowed, t ? t.enumerated(0) : 255);
  Ref g = p[P::logicalChannelGroup];
  // Group 0 is a valid identity, so absence needs a value outside the range; the scheduling
  // request identity below follows the same rule.
  e.Set(E::logicalChannelGroup, g ? g.integer() : -9999);
  Ref sr = p[P::schedulingRequestID];
  e.Set(E::schedulingRequestId, sr ? sr.integer() : -9999);
  e.Set(E::srMask, p[P::logicalChannelSR_Mask].boolean() ? 1 : 0);
  e.Set(E::srDelayTimerApplied, p[P::logicalChannelSR_DelayTimerApplied].boolean() ? 1 : 0);
}

// Fills one bearer slot. The entry is taken by value as a handle and passed on by reference to
// CopyRlcConfig and CopyUlSpecific, so all three write to the same slot.
void CopyRlcBearer(Record<L::RlcBearerEntry> e, Ref b) {
  using E = L::RlcBearerEntry;
  using B = N::RLC_BearerConfig;
  e.Set(E::logicalChannelIdentity, b[B::logicalChannelIdentity].integer());
  // The served bearer is a CHOICE of signalling or data bearer. The flags isSrb and isDrb say
  // which identity field was filled.
  if (Ref served = b[B::servedRadioBearer]) {
    e.Set(E::servedRadioBearerPresent, 1);
    if (Ref s = served[B::servedRadioBearer_::srb_Identity]) {
      e.Set(E::isSrb, 1);
      e.Set(E::srbIdentity, s.integer());
    }
    if (Ref d = served[B::servedRadioBearer_::drb_Identity]) {
      e.Set(E::isDrb, 1);
      e.Set(E::drbIdentity, d.integer());
    }
  }
  // The element can only be true, at index 0, so the value field holds 0 even when
  // re-establishment is requested. The presence field carries the information.
  if (b[B::reestablishRLC]) {
    e.Set(E::reestablishRlcPresent, 1);
    e.Set(E::reestablishRlc, 0);
  }
  if (Ref rlc = b[B::rlc_Config]) CopyRlcConfig(e, rlc);
  if (Ref mac = b[B::mac_LogicalChannelConfig]) {
    // Set even when the uplink parameters are missing; ulSpecificPresent tells whether those were
    // copied.
    e.Set(E::macLogicalChannelPresent, 1);
    if (Ref p = mac[N::LogicalChannelConfig::ul_SpecificParameters]) CopyUlSpecific(e, p);
  }
}

// Called only for a DRX setup; a release is recorded by SetupRelease in CopyMac and copies no
// timers.
void CopyDrx(Record<C>& r, Ref d) {
  using D = N::DRX_Config;
  Ref on = d[D::drx_onDurationTimer];
  // The on-duration has two units with different encodings. The sub-millisecond form is an integer
  // in steps of 1/32 ms, so 16 means 0.5 ms, while the millisecond form is an ENUMERATED index.
  if (Ref s = on[D::drx_onDurationTimer_::subMilliSeconds]) {
    r.Set(C::isSubMilliSeconds, 1);
    r.Set(C::subMilliSeconds, s.integer());
  }
  if (Ref m = on[D::drx_onDurationTimer_::milliSeconds]) {
    r.Set(C::isMilliSeconds, 1);
    r.Set(C::milliSeconds, m.enumerated(0));
  }
  r.Set(C::inactivityTimer, d[D::drx_InactivityTimer].enumerated(0));
  // The two HARQ round-trip timers are plain integers, unlike the retransmission timers below
  // them, which are indexes.
  r.Set(C::harqRttTimerDl, d[D::drx_HARQ_RTT_TimerDL].integer());
  r.Set(C::harqRttTimerUl, d[D::drx_HARQ_RTT_TimerUL].integer());
  r.Set(C::retransmissionTimerDl, d[D::drx_RetransmissionTimerDL].enumerated(0));
  r.Set(C::retransmissionTimerUl, d[D::drx_RetransmissionTimerUL].enumerated(0));
  Ref cycle = d[D::drx_LongCycleStartOffset];
  // The chosen alternative gives the cycle length and its integer gives the offset. Choices count
  // from 1 and slots from 0: ms32 with offset 5 is the third alternative, so longCycle becomes 3
  // and longCycleOffsets[2] becomes 5. The range test keeps k - 1 from wrapping at 0 and from
  // running past the slots.
  if (const uint32_t k = cycle.choice(); k >= 1 && k <= C::longCycleOffsets.kCount) {
    r.Set(C::longCycle, k);
    r.Entry(C::longCycleOffsets, k - 1).Set(L::Int32Slot::value, cycle.chosen().integer());
  }
  // The short cycle has no flag in this block, so both fields stay unwritten when it is absent.
  if (Ref s = d[D::shortDRX]) {
    r.Set(C::shortCycle, s[D::shortDRX_::drx_ShortCycle].enumerated(0));
    r.Set(C::shortCycleTimer, s[D::shortDRX_::drx_ShortCycleTimer].integer());
  }
  r.Set(C::slotOffset, d[D::drx_SlotOffset].integer());
}

// Adds and releases are separate optional lists, and either may come without the other.
void CopySchedulingRequests(Record<C>& r, Ref s) {
  using S = N::SchedulingRequestConfig;
  r.Set(C::srConfigPresent, 1);
  if (Ref list = s[S::schedulingRequestToAddModList]) {
    using E = L::SchedulingRequestEntry;
    using A = N::SchedulingRequestToAddMod;
    // Both marks depend on the list being there, not on its length, so an empty list sets them
    // with a count of 0.
    r.Set(C::srAddPresent, 1);
    r.Set(C::srAddMark, 1);
    size_t i = 0;
    for (; i < list.size() && i < C::srs.kCount; ++i) {
      Record<E> e = r.Entry(C::srs, i);
      e.Set(E::schedulingRequestId, list[i][A::schedulingRequestId].integer());
      Opt(e, list[i][A::sr_ProhibitTimer], E::prohibitTimerPresent, E::prohibitTimer);
      // An index again: n4, the first value, is written as 0.
      e.Set(E::transMax, list[i][A::sr_TransMax].enumerated(0));
    }
    r.Set(C::srCount, i);
  }
  if (Ref list = s[S::schedulingRequestToReleaseList]) {
    r.Set(C::srReleasePresent, 1);
    // Here the length of the written text is kept, not the number of identities in it.
    r.Set(C::srReleaseLength, ListText(r, C::srRelease, list, 15).length);
  }
}

// The DRX and PHR parts are setup-or-release elements. SetupRelease writes their four state
// fields, and the parameters are copied only when it hands back a setup body. The other parts are
// plain optional elements.
void CopyMac(Record<C>& r, Ref mac) {
  using M = N::MAC_CellGroupConfig;
  r.Set(C::macPresent, 1);
  if (Ref d = SetupRelease(r, mac[M::drx_Config], C::drxPresent, C::drxRelease, C::drxReleased,
                           C::drxSetup))
    CopyDrx(r, d);
  if (Ref s = mac[M::schedulingRequestConfig]) CopySchedulingRequests(r, s);
  if (Ref b = mac[M::bsr_Config]) {
    using B = N::BSR_Config;
    r.Set(C::bsrPresent, 1);
    r.Set(C::periodicBsrTimer, b[B::periodicBSR_Timer].enumerated(0));
    r.Set(C::retxBsrTimer, b[B::retxBSR_Timer].enumerated(0));
    // The only optional BSR member, hence the only one with a flag; the two timers are mandatory
    // and written as indexes.
    Opt(r, b[B::logicalChannelSR_DelayTimer], C::srDelayTimerPresent, C::srDelayTimer);
  }
  if (Ref p = SetupRelease(r, mac[M::phr_Config], C::phrPresent, C::phrRelease, C::phrReleased,
                           C::phrSetup)) {
    using P = N::PHR_Config;
    r.Set(C::phrPeriodicTimer, p[P::phr_PeriodicTimer].enumerated(0));
    r.Set(C::phrProhibitTimer, p[P::phr_ProhibitTimer].enumerated(0));
    r.Set(C::phrPowerFactorChange, p[P::phr_Tx_PowerFactorChange].enumerated(0));
    r.Set(C::multiplePhr, p[P::multiplePHR].boolean() ? 1 : 0);
    // A constant, not taken from the message. It is written only together with a PHR setup.
    r.Set(C::phrDummy, -9999);
    r.Set(C::phrType2OtherCell, p[P::phr_Type2OtherCell].boolean() ? 1 : 0);
    r.Set(C::phrModeOtherCg, p[P::phr_ModeOtherCG].enumerated(0));
  }
  // Written for every MAC configuration, outside the optional blocks, and without a flag of its
  // own.
  r.Set(C::skipUplinkTxDynamic, mac[M::skipUplinkTxDynamic].boolean() ? 1 : 0);
}

// Members that are optional and carry a value go through Opt, while members that can only be true
// are handled by presence.
void CopyPhysical(Record<C>& r, Ref p) {
  using P = N::PhysicalCellGroupConfig;
  r.Set(C::physicalPresent, 1);
  // As with reestablishRLC, the single value true has index 0, so the flag and not the value field
  // shows that bundling is on.
  if (p[P::harq_ACK_SpatialBundlingPUCCH]) {
    r.Set(C::harqBundlingPucchPresent, 1);
    r.Set(C::harqBundlingPucch, 0);
  }
  if (p[P::harq_ACK_SpatialBundlingPUSCH]) {
    r.Set(C::harqBundlingPuschPresent, 1);
    r.Set(C::harqBundlingPusch, 0);
  }
  Opt(r, p[P::p_NR_FR1], C::pNrFr1Present, C::pNrFr1);
  // Mandatory, so it has no flag: semiStatic is written as 0 and dynamic as 1.
  r.Set(C::harqAckCodebook, p[P::pdsch_HARQ_ACK_Codebook].enumerated(0));
  Opt(r, p[P::tpc_SRS_RNTI], C::tpcSrsRntiPresent, C::tpcSrsRnti);
  Opt(r, p[P::tpc_PUCCH_RNTI], C::tpcPucchRntiPresent, C::tpcPucchRnti);
  Opt(r, p[P::tpc_PUSCH_RNTI], C::tpcPuschRntiPresent, C::tpcPuschRnti);
  Opt(r, p[P::sp_CSI_RNTI], C::spCsiRntiPresent, C::spCsiRnti);
  Ref cs = p[P::cs_RNTI];
  // Choice 1 is release and choice 2 is setup; an absent element matches neither and writes
  // nothing. A setup with RNTI 0x1234 sets csRntiSetup to 1 and csRnti to 4660.
  if (cs.choice() == 1) {
    r.Set(C::csRntiRelease, 1);
    r.Set(C::csRntiReleased, 0);
  } else if (Ref v = cs.choice() == 2 ? cs.chosen() : Ref()) {
    r.Set(C::csRntiSetup, 1);
    r.Set(C::csRnti, v.integer());
  }
}

// Copies the group's own parts. The special cell and the SCells to add are left to CopySpCell and
// CopySCell, which fill records of their own; of the SCells only the release list is kept here.
void CopyCellGroup(Record<C> r, Ref g) {
  r.Set(C::cellGroupId, g[G::cellGroupId].integer());
  Ref bearers = g[G::rlc_BearerToAddModList];
  Ref released = g[G::rlc_BearerToReleaseList];
  // One flag covers both lists. With only a release list it is 1 while rlcBearerCount is not
  // written.
  if (bearers || released) r.Set(C::rlcBearersPresent, 1);
  if (bearers) {
    size_t i = 0;
    // Bearers beyond the record's slots are dropped, and the count below reports only those
    // stored.
    for (; i < bearers.size() && i < C::rlcBearers.kCount; ++i)
      CopyRlcBearer(r.Entry(C::rlcBearers, i), bearers[i]);
    r.Set(C::rlcBearerCount, i);
  }
  // The release list has no flag of its own in the record.
  if (released) r.Set(C::rlcReleaseLength, ListText(r, C::rlcRelease, released, 61).length);
  if (Ref mac = g[G::mac_CellGroupConfig]) CopyMac(r, mac);
  if (Ref p = g[G::physicalCellGroupConfig]) CopyPhysical(r, p);
  if (Ref list = g[G::sCellToReleaseList]) {
    // The flag depends on at least one entry reaching the text, so an empty list leaves it unset,
    // unlike the scheduling request release list.
    if (ListText(r, C::sCellRelease, list, 254).entries > 0) r.Set(C::sCellReleasePresent, 1);
  }
}

// ---- the special cell and the SCell
using Sp = L::SpCellConfigRecord;

// The common configuration and the two dedicated RACH blocks are nested in the record. Entry with
// index 0 yields each one, and the shared copiers fill it in place.
void CopySync(Record<Sp>& r, Ref sync) {
  using Y = N::ReconfigurationWithSync;
  r.Set(Sp::syncPresent, 1);
  if (Ref common = sync[Y::spCellConfigCommon]) {
    r.Set(Sp::spCellConfigCommonPresent, 1);
    CopyServingCellConfigCommon(common, r.Entry(Sp::spCellConfigCommon, 0));
  }
  r.Set(Sp::newUeIdentity, sync[Y::newUE_Identity].integer());
  r.Set(Sp::t304, sync[Y::t304].enumerated(0));
  // Dedicated RACH is optional and a CHOICE. The Ref is indexed without a test of its own, so this
  // relies on a null Ref giving null members, in which case neither flag is set.
  Ref rach = sync[Y::rach_ConfigDedicated];
  if (Ref u = rach[Y::rach_ConfigDedicated_::uplink]) {
    r.Set(Sp::isRachUplink, 1);
    CopyRachConfigDedicated(u, r.Entry(Sp::rachUplink, 0));
  }
  // Uses the same copier as the uplink case but a different target block, so the flag must match
  // the block being filled.
  if (Ref s = rach[Y::rach_ConfigDedicated_::supplementaryUplink]) {
    r.Set(Sp::isRachSupplementary, 1);
    CopyRachConfigDedicated(s, r.Entry(Sp::rachSupplementary, 0));
  }
}

// Runs only when the group has an spCellConfig, so spCellConfigPresent marks a record whose cell
// part was really filled. The transaction identifier in the same record is written earlier, by
// RunCellGroup.
void CopySpCell(Record<Sp> r, Ref sp) {
  using P = N::SpCellConfig;
  r.Set(Sp::spCellConfigPresent, 1);
  Opt(r, sp[P::servCellIndex], Sp::servCellIndexPresent, Sp::servCellIndex);
  if (Ref sync = sp[P::reconfigurationWithSync]) CopySync(r, sync);
  if (Ref t = SetupRelease(r, sp[P::rlf_TimersAndConstants], Sp::rlfPresent, Sp::rlfRelease,
                           Sp::rlfReleased, Sp::rlfSetup)) {
    using T = N::RLF_TimersAndConstants;
    // Indexes, not durations or counts: a t310 of ms0 is written as 0 and ms50 as 1.
    r.Set(Sp::t310, t[T::t310].enumerated(0));
    r.Set(Sp::n310, t[T::n310].enumerated(0));
    r.Set(Sp::n311, t[T::n311].enumerated(0));
  }
  Opt(r, sp[P::rlmInSyncOutOfSyncThreshold], Sp::rlmThresholdPresent, Sp::rlmThreshold);
  // The dedicated part goes to the walker that CopySCell also uses, so a change there affects both
  // records.
  if (Ref d = sp[P::spCellConfigDedicated]) {
    r.Set(Sp::dedicatedPresent, 1);
    WalkServingCellConfig(d, r.Entry(Sp::dedicated, 0));
  }
}

// Copies one SCell to be added or modified. Common and dedicated parts are each optional, and the
// flags tell which of the nested blocks were filled.
void CopySCell(Record<L::SCellConfigRecord> r, Ref cell) {
  using R = L::SCellConfigRecord;
  using S = N::SCellConfig;
  r.Set(R::sCellIndex, cell[S::sCellIndex].integer());
  if (Ref common = cell[S::sCellConfigCommon]) {
    r.Set(R::commonPresent, 1);
    CopyServingCellConfigCommon(common, r.Entry(R::common, 0));
  }
  if (Ref d = cell[S::sCellConfigDedicated]) {
    r.Set(R::dedicatedPresent, 1);
    WalkServingCellConfig(d, r.Entry(R::dedicated, 0));
  }
  if (Ref smtc = cell[S::smtc]) {
    r.Set(R::smtcPresent, 1);
    Ref p = smtc[N::SSB_MTC::periodicityAndOffset];
    // Same scheme as the long DRX cycle: the alternative gives the periodicity and its integer the
    // offset. For sf20 with offset 7, k is 3, so smtcPeriodicity becomes 3 and smtcOffsets[2]
    // becomes 7. An absent choice leaves both unwritten.
    if (const uint32_t k = p.choice(); k >= 1 && k <= R::smtcOffsets.kCount) {
      r.Set(R::smtcPeriodicity, k);
      r.Entry(R::smtcOffsets, k - 1).Set(L::Int32Slot::value, p.chosen().integer());
    }
    // An index, so sf1 is written as 0.
    r.Set(R::smtcDuration, smtc[N::SSB_MTC::duration].enumerated(0));
  }
}

// ---- the exports' common run
enum class Want { kCellGroup, kSpCell, kSCell };

// Shared body of the six cell-group exports. `want` says which record type the untyped pointer
// really is, and it must agree with the export's contract because nothing here can check it.
// `index` matters only for an SCell.
int RunCellGroup(int channelType, const uint8_t* data, int length, void* record, Want want,
                 int index, int selector) {
  return RunNrExtraction(
      kCellGroupAccepts, channelType, data, length, [&](CodecSession& s, const asn1::Value* v) {
        // Tested first, because the steps below build a Record over this pointer.
        if (record == nullptr) return false;
        bool failed = false;
        Ref group = FindCellGroup(s, channelType, Ref(v), selector, &failed);
        // A cell group that does not decode leaves the record untouched; an
        // RRCReconfiguration's transaction is written whatever else is found.
        if (failed) return false;
        // Must stay ahead of the test for a missing group, or a reconfiguration without the
        // selected group would lose its transaction identifier. For such a message the record is
        // changed although the lambda returns false. Types without a reconfiguration, such as 110,
        // skip this.
        if (want == Want::kSpCell)
          if (Ref m = Reconfiguration(channelType, Ref(v)))
            Record<Sp>(record).Set(Sp::transactionId,
                                   m[N::RRCReconfiguration::rrc_TransactionIdentifier].integer());
        if (!group) return false;
        // Exactly one of the three pointers is passed on as non-null, so a result of 1 means that
        // the wanted part was found and copied.
        return WalkCellGroupConfig(group, want == Want::kCellGroup ? record : nullptr,
                                   want == Want::kSpCell ? record : nullptr,
                                   want == Want::kSCell ? record : nullptr, index) == 1;
      });
}

}  // namespace

// Fills whichever records the caller supplies; a null pointer skips that part. The result is 1
// when at least one part was written and 0 otherwise, so a caller passing several pointers can't
// tell from it which were filled.
int WalkCellGroupConfig(Ref group, void* cellGroup, void* spCell, void* sCell, int index) {
  int result = 0;
  if (cellGroup != nullptr) {
    // Counts as a success whatever the group contains, since the group itself is what was asked
    // for.
    CopyCellGroup(Record<C>(cellGroup), group);
    result = 1;
  }
  if (spCell != nullptr)
    if (Ref sp = group[G::spCellConfig]) {
      CopySpCell(Record<Sp>(spCell), sp);
      result = 1;
    }
  // The sign is tested before the cast because -1 as size_t would become a huge position. An index
  // past the end relies on the list giving a null Ref, which leaves the result as it was.
  if (sCell != nullptr && index >= 0)
    if (Ref cell = group[G::sCellToAddModList][size_t(index)]) {
      CopySCell(Record<L::SCellConfigRecord>(sCell), cell);
      return 1;
    }
  return result;
}

}  // namespace rrc::nr

namespace nr = rrc::nr;
using Want = nr::Want;

// The caller chooses the group here: selector 0 for the secondary and 1 for the master. Despite
// the name, the master group is reachable too.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_v2(int channelType, const unsigned char* data,
                                                    int length, void* record, int selector) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kCellGroup, 0, selector);
}
// Fixes the selector at 0. Setup and resume messages therefore yield no group through this form,
// as FindCellGroup searches them only with selector 1.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup(int channelType, const unsigned char* data,
                                                 int length, void* record) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kCellGroup, 0, 0);
}

// Takes the special cell of the selected group. With a reconfiguration, the record's transaction
// identifier can be filled even when no special cell is found.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2(int channelType,
                                                                 const unsigned char* data,
                                                                 int length, void* record,
                                                                 int selector) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kSpCell, 0, selector);
}
// The same with selector 0, so the secondary group's special cell unless the data is a bare
// CellGroupConfig.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_spCellConfig(int channelType,
                                                              const unsigned char* data, int length,
                                                              void* record) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kSpCell, 0, 0);
}

// `index` is the position in the add list counted from 0, not the cell's own sCellIndex: with
// cells 4 and 7 in the list, index 1 returns cell 7.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2(int channelType,
                                                                      const unsigned char* data,
                                                                      int length, void* record,
                                                                      int index, int selector) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kSCell, index, selector);
}
// A caller can walk the list by raising `index` from 0 until no cell is found; each call decodes
// the data again.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_sCellToAddModList(int channelType,
                                                                   const unsigned char* data,
                                                                   int length, void* record,
                                                                   int index) {
  return nr::RunCellGroup(channelType, data, length, record, Want::kSCell, index, 0);
}

// Reads a few values of the secondary cell group instead of the whole configuration. `bands` is a
// separate output array that may be null; otherwise it must have room for
// SIGVANE_CELL_GROUP_DM_BANDS values.
TOVAN_EXPORT int Sigvane_5GNR_secondaryCellGroup_Data_DM(int channelType, const unsigned char* data,
                                                         int length, void* record, int32_t* bands) {
  namespace L = rrc::layout;
  namespace N = asn1::nr::NR_RRC_Definitions;
  using asn1::Ref;
  return nr::RunNrExtraction(
      nr::kDmAccepts, channelType, data, length,
      [&](rrc::family::CodecSession& s, const asn1::Value* v) {
        if (record == nullptr) return false;
        bool failed = false;
        Ref group = nr::FindCellGroup(s, channelType, Ref(v), 0, &failed);
        // An absent group and one that does not decode end the same way here, so `failed` is not
        // looked at.
        if (!group) return false;
        using D = L::CellGroupDmRecord;
        rrc::family::Record<D> r(record);
        r.Set(D::cellGroupId, group[N::CellGroupConfig::cellGroupId].integer());
        Ref info = nr::Follow(
            group, {N::CellGroupConfig::spCellConfig, N::SpCellConfig::reconfigurationWithSync,
                    N::ReconfigurationWithSync::spCellConfigCommon,
                    N::ServingCellConfigCommon::downlinkConfigCommon,
                    N::DownlinkConfigCommon::frequencyInfoDL});
        // The frequency information exists only where the group carries a synchronised
        // reconfiguration with common downlink settings. Without it the call still succeeds, with
        // just cellGroupId written.
        if (!info) return true;
        if (Ref ssb = info[N::FrequencyInfoDL::absoluteFrequencySSB])
          r.Set(D::absoluteFrequencySsb, ssb.integer());
        Ref list = info[N::FrequencyInfoDL::frequencyBandList];
        // Stops at the end of the list or of the array, whichever comes first. Slots past the list
        // keep what the caller had in them, and no count is written.
        for (size_t i = 0; bands != nullptr && i < list.size() && i < SIGVANE_CELL_GROUP_DM_BANDS;
             ++i)
          bands[i] = int32_t(list[i].integer());
        // Only the first carrier in the list is reported. Its spacing is an index, so 15 kHz is 0
        // and 30 kHz is 1, while the bandwidth is a number of resource blocks.
        if (Ref first = info[N::FrequencyInfoDL::scs_SpecificCarrierList][size_t(0)]) {
          r.Set(D::subcarrierSpacing,
                first[N::SCS_SpecificCarrier::subcarrierSpacing].enumerated(0));
          r.Set(D::carrierBandwidth, first[N::SCS_SpecificCarrier::carrierBandwidth].integer());
        }
        return true;
      });
}
