// The radio bearer configuration export: a RadioBearerConfig, bare or from
// the messages that carry one, into the caller's record.

#include "rrc/layout/radio_bearer.h"

#include "extract.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Turns an NR radio bearer configuration into the caller's fixed record. The export at the end has
// the input decoded under the type this table gives for the channel type, SelectConfig follows the
// path to the RadioBearerConfig, and CopyRadioBearerConfig hands signalling bearers, data bearers
// and security to their own helpers. Optional settings are written as a presence flag plus a
// value, and what the message lacks is left unwritten. Enumerations are stored as positions
// counted from 0, not as the quantity they name. The table and the switch in SelectConfig have to
// list the same channel types.
constexpr Accept kRadioBearerAccepts[] = {{103, N::RadioBearerConfig::type},
                                          {104, N::RRCReconfiguration::type},
                                          {4, N::DL_DCCH_Message::type},
                                          {3, N::DL_CCCH_Message::type}};

// Takes the reconfiguration message itself, so it serves both the bare message of channel type 104
// and the one SelectConfig unwraps from a DL-DCCH message.
Ref FromReconfiguration(Ref m) {
  return Follow(m, {N::RRCReconfiguration::criticalExtensions,
                    N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration,
                    N::RRCReconfiguration_IEs::radioBearerConfig});
}

// The RadioBearerConfig the channel type selects; null when there is none.
Ref SelectConfig(int channelType, Ref v) {
  // Each case relies on `v` having been decoded as the type that kRadioBearerAccepts gives for
  // that number; with another type the field paths below would not apply.
  switch (channelType) {
    case 103:
      return v;
    case 104:
      return FromReconfiguration(v);
    case 4: {
      Ref c1 = Follow(v, {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1});
      // c1 holds one message, so the order of the two attempts doesn't matter for the result. A
      // DL-DCCH message that is neither a reconfiguration nor a resume ends with a null config,
      // and the export then reports failure.
      if (Ref m = c1[N::DL_DCCH_MessageType::c1_::rrcReconfiguration])
        return FromReconfiguration(m);
      return Follow(
          c1, {N::DL_DCCH_MessageType::c1_::rrcResume, N::RRCResume::criticalExtensions,
               N::RRCResume::criticalExtensions_::rrcResume, N::RRCResume_IEs::radioBearerConfig});
    }
    case 3:
      return Follow(
          v, {N::DL_CCCH_Message::message, N::DL_CCCH_MessageType::c1,
              N::DL_CCCH_MessageType::c1_::rrcSetup, N::RRCSetup::criticalExtensions,
              N::RRCSetup::criticalExtensions_::rrcSetup, N::RRCSetup_IEs::radioBearerConfig});
    default:
      return Ref();
  }
}

// A QFI list as text; returns the text's length.
template <size_t O, size_t W>
size_t FlowsText(Record<L::DrbEntry>& e, rrc::family::TextAt<O, W> field, Ref list) {
  char text[W];
  rrc::family::NumberText flows(text, W, "/");
  // The field width W is the one limit on this text: the loop ends at the first flow that Add
  // refuses, and later flows are left out. The returned length therefore describes the stored
  // text, not the size of the list.
  for (size_t i = 0; i < list.size(); ++i)
    if (!flows.Add(list[i].integer())) break;
  e.Set(field, text);
  return flows.length();
}

// The PDCP settings an SRB and a DRB share: more than one RLC and the
// reordering timer.
template <class Entry>
void CopySharedPdcp(Record<Entry>& e, Ref pdcp) {
  using E = Entry;
  // The entry type is a template parameter, so SrbEntry and DrbEntry must keep the same names for
  // the fields used here; renaming one in a single layout breaks the build.
  if (Ref rlc = pdcp[N::PDCP_Config::moreThanOneRLC]) {
    using R = N::PDCP_Config::moreThanOneRLC_;
    e.Set(E::moreThanOneRlcPresent, 1);
    Ref path = rlc[R::primaryPath];
    // The flag matters because 0 is a real cell group id, that of the master cell group, and could
    // not be told from a missing one by the value.
    if (Ref g = path[R::primaryPath_::cellGroup]) {
      e.Set(E::cellGroupPresent, 1);
      e.Set(E::cellGroup, g.integer());
    }
    if (Ref lc = path[R::primaryPath_::logicalChannel]) {
      e.Set(E::logicalChannelPresent, 1);
      e.Set(E::logicalChannel, lc.integer());
    }
    if (Ref t = rlc[R::ul_DataSplitThreshold]) {
      e.Set(E::ulDataSplitThresholdPresent, 1);
      e.Set(E::ulDataSplitThreshold, t.enumerated(0));
    }
    // Three states have to survive: absent leaves the flag unset, while a present false gives flag
    // 1 with value 0, and a present true gives 1 and 1.
    if (Ref d = rlc[R::pdcp_Duplication]) {
      e.Set(E::pdcpDuplicationPresent, 1);
      e.Set(E::pdcpDuplication, d.boolean() ? 1 : 0);
    }
  }
  // The value is the position in the enumeration, not milliseconds: ms0 is 0, ms1 is 1, ms2 is 2
  // and ms4 is 3. An absent timer leaves the flag unset and so stays distinct from ms0.
  if (Ref t = pdcp[N::PDCP_Config::t_Reordering]; t.present()) {
    e.Set(E::tReorderingPresent, 1);
    e.Set(E::tReordering, t.enumerated(0));
  }
}

void CopySrb(Record<L::SrbEntry> e, Ref srb) {
  using E = L::SrbEntry;
  e.Set(E::srbIdentity, srb[N::SRB_ToAddMod::srb_Identity].integer());
  // This enumeration has `true` as its single value, at position 0. A requested re-establishment
  // therefore reads as flag 1 and value 0, and a host has to test the flag, not the value. The
  // same goes for discardOnPDCP below.
  if (Ref r = srb[N::SRB_ToAddMod::reestablishPDCP]) {
    e.Set(E::reestablishPdcpPresent, 1);
    e.Set(E::reestablishPdcp, r.enumerated(0));
  }
  if (Ref d = srb[N::SRB_ToAddMod::discardOnPDCP]) {
    e.Set(E::discardOnPdcpPresent, 1);
    e.Set(E::discardOnPdcp, d.enumerated(0));
  }
  if (Ref pdcp = srb[N::SRB_ToAddMod::pdcp_Config]) {
    e.Set(E::pdcpConfigPresent, 1);
    CopySharedPdcp(e, pdcp);
  }
}

void CopyCnAssociation(Record<L::DrbEntry>& e, Ref cn) {
  using E = L::DrbEntry;
  using C = N::DRB_ToAddMod::cnAssociation_;
  e.Set(E::cnAssociationPresent, 1);
  // The association is a choice, so one of these two blocks runs at most: an EPS bearer identity
  // when the bearer belongs to an EPS bearer, or the SDAP settings when it belongs to a PDU
  // session.
  if (Ref eps = cn[C::eps_BearerIdentity]) {
    e.Set(E::isEpsBearerIdentity, 1);
    e.Set(E::epsBearerIdentity, eps.integer());
  }
  if (Ref sdap = cn[C::sdap_Config]) {
    e.Set(E::isSdapConfig, 1);
    e.Set(E::pduSession, sdap[N::SDAP_Config::pdu_Session].integer());
    // The enumeration lists `present` before `absent`, so 0 means that the SDAP header is there
    // and 1 that it is not. The uplink field reads the same way.
    e.Set(E::sdapHeaderDL, sdap[N::SDAP_Config::sdap_HeaderDL].enumerated(0));
    e.Set(E::sdapHeaderUL, sdap[N::SDAP_Config::sdap_HeaderUL].enumerated(0));
    e.Set(E::defaultDrb, sdap[N::SDAP_Config::defaultDRB].boolean() ? 1 : 0);
    if (Ref add = sdap[N::SDAP_Config::mappedQoS_FlowsToAdd]) {
      e.Set(E::flowsToAddPresent, 1);
      // FlowsText does two jobs in this statement: it stores the text in the field it is given and
      // returns the length that is stored here.
      e.Set(E::flowsToAddLength, FlowsText(e, E::flowsToAdd, add));
    }
    if (Ref rel = sdap[N::SDAP_Config::mappedQoS_FlowsToRelease]) {
      e.Set(E::flowsToReleasePresent, 1);
      e.Set(E::flowsToReleaseLength, FlowsText(e, E::flowsToRelease, rel));
    }
  }
}

// The header compression alternative. maxCID has a default that the decoded
// value cannot tell from an encoded 15, so its flag and value go with the
// alternative whenever it is taken.
void CopyHeaderCompression(Record<L::DrbEntry>& e, Ref hc) {
  using E = L::DrbEntry;
  using H = N::PDCP_Config::drb_::headerCompression_;
  // notUsed is a NULL alternative without any content, so the flag carries the information and the
  // value slot gets a fixed 0.
  if (hc[H::notUsed]) {
    e.Set(E::isNotUsed, 1);
    e.Set(E::notUsed, 0);
  }
  if (Ref rohc = hc[H::rohc]) {
    using R = H::rohc_;
    e.Set(E::isRohc, 1);
    e.Set(E::rohcMaxCidPresent, 1);
    e.Set(E::rohcMaxCid, rohc[R::maxCID].integer(15));
    Ref p = rohc[R::profiles];
    using P = R::profiles_;
    // The profiles are plain booleans that come with the ROHC alternative, so they have no
    // presence flags: 0 means not supported as long as isRohc is set.
    e.Set(E::profile0x0001, p[P::profile0x0001].boolean() ? 1 : 0);
    e.Set(E::profile0x0002, p[P::profile0x0002].boolean() ? 1 : 0);
    e.Set(E::profile0x0003, p[P::profile0x0003].boolean() ? 1 : 0);
    e.Set(E::profile0x0004, p[P::profile0x0004].boolean() ? 1 : 0);
    e.Set(E::profile0x0006, p[P::profile0x0006].boolean() ? 1 : 0);
    e.Set(E::profile0x0101, p[P::profile0x0101].boolean() ? 1 : 0);
    e.Set(E::profile0x0102, p[P::profile0x0102].boolean() ? 1 : 0);
    e.Set(E::profile0x0103, p[P::profile0x0103].boolean() ? 1 : 0);
    e.Set(E::profile0x0104, p[P::profile0x0104].boolean() ? 1 : 0);
    if (Ref c = rohc[R::drb_ContinueROHC]) {
      e.Set(E::rohcContinuePresent, 1);
      e.Set(E::rohcContinue, c.enumerated(0));
    }
  }
  if (Ref up = hc[H::uplinkOnlyROHC]) {
    using U = H::uplinkOnlyROHC_;
    e.Set(E::isUplinkOnlyRohc, 1);
    e.Set(E::uplinkOnlyMaxCidPresent, 1);
    e.Set(E::uplinkOnlyMaxCid, up[U::maxCID].integer(15));
    // The uplink-only alternative has this single profile, and its fields are separate from the
    // ROHC ones, so a host must look at the alternative flags before it picks a set.
    e.Set(E::uplinkOnlyProfile0x0006,
          up[U::profiles][U::profiles_::profile0x0006].boolean() ? 1 : 0);
    if (Ref c = up[U::drb_ContinueROHC]) {
      e.Set(E::uplinkOnlyContinuePresent, 1);
      e.Set(E::uplinkOnlyContinue, c.enumerated(0));
    }
  }
}

void CopyDrbPdcp(Record<L::DrbEntry>& e, Ref drb) {
  using E = L::DrbEntry;
  using D = N::PDCP_Config::drb_;
  e.Set(E::drbPresent, 1);
  if (Ref t = drb[D::discardTimer]) {
    e.Set(E::discardTimerPresent, 1);
    e.Set(E::discardTimer, t.enumerated(0));
  }
  // The sizes are positions too: 0 stands for 12 bits and 1 for 18 bits. Uplink and downlink have
  // separate flags, as a message may give one without the other.
  if (Ref s = drb[D::pdcp_SN_SizeUL]) {
    e.Set(E::snSizeUlPresent, 1);
    e.Set(E::snSizeUl, s.enumerated(0));
  }
  if (Ref s = drb[D::pdcp_SN_SizeDL]) {
    e.Set(E::snSizeDlPresent, 1);
    e.Set(E::snSizeDl, s.enumerated(0));
  }
  // No presence flag is set for header compression itself; the three alternative flags that the
  // helper sets show what was chosen.
  CopyHeaderCompression(e, drb[D::headerCompression]);
  if (Ref i = drb[D::integrityProtection]) {
    e.Set(E::integrityProtectionPresent, 1);
    e.Set(E::integrityProtection, i.enumerated(0));
  }
  // As with the re-establishment flag, `true` is the first and single value here, so a required
  // status report is stored as flag 1 and value 0.
  if (Ref s = drb[D::statusReportRequired]) {
    e.Set(E::statusReportRequiredPresent, 1);
    e.Set(E::statusReportRequired, s.enumerated(0));
  }
  if (Ref o = drb[D::outOfOrderDelivery]) {
    e.Set(E::outOfOrderDeliveryPresent, 1);
    e.Set(E::outOfOrderDelivery, o.enumerated(0));
  }
}

void CopyDrb(Record<L::DrbEntry> e, Ref drb) {
  using E = L::DrbEntry;
  if (Ref cn = drb[N::DRB_ToAddMod::cnAssociation]) CopyCnAssociation(e, cn);
  e.Set(E::drbIdentity, drb[N::DRB_ToAddMod::drb_Identity].integer());
  if (Ref r = drb[N::DRB_ToAddMod::reestablishPDCP]) {
    e.Set(E::reestablishPdcpPresent, 1);
    e.Set(E::reestablishPdcp, r.enumerated(0));
  }
  if (Ref r = drb[N::DRB_ToAddMod::recoverPDCP]) {
    e.Set(E::recoverPdcpPresent, 1);
    e.Set(E::recoverPdcp, r.enumerated(0));
  }
  if (Ref pdcp = drb[N::DRB_ToAddMod::pdcp_Config]) {
    e.Set(E::pdcpConfigPresent, 1);
    // The DRB part is optional within the PDCP settings, so the shared part is copied whether or
    // not it is there. A message that changes just the reordering timer thus fills tReordering and
    // leaves drbPresent unwritten.
    if (Ref d = pdcp[N::PDCP_Config::drb]) CopyDrbPdcp(e, d);
    CopySharedPdcp(e, pdcp);
  }
}

void CopySecurity(Record<L::RadioBearerConfigRecord>& r, Ref sec) {
  using R = L::RadioBearerConfigRecord;
  r.Set(R::securityConfigPresent, 1);
  if (Ref alg = sec[N::SecurityConfig::securityAlgorithmConfig]) {
    r.Set(R::algorithmConfigPresent, 1);
    // The ciphering algorithm has no flag of its own and is valid once algorithmConfigPresent is
    // set, with 0 standing for nea0. Integrity protection may be missing from the same structure
    // and so gets a flag.
    r.Set(R::cipheringAlgorithm, alg[N::SecurityAlgorithmConfig::cipheringAlgorithm].enumerated(0));
    if (Ref i = alg[N::SecurityAlgorithmConfig::integrityProtAlgorithm]) {
      r.Set(R::integrityAlgorithmPresent, 1);
      r.Set(R::integrityAlgorithm, i.enumerated(0));
    }
  }
  // The first value, 0, selects the master key and 1 the secondary key, so an absent keyToUse must
  // be read from the flag.
  if (Ref k = sec[N::SecurityConfig::keyToUse]) {
    r.Set(R::keyToUsePresent, 1);
    r.Set(R::keyToUse, k.enumerated(0));
  }
}

void CopyRadioBearerConfig(Record<L::RadioBearerConfigRecord> r, Ref config) {
  using R = L::RadioBearerConfigRecord;
  if (Ref srbs = config[N::RadioBearerConfig::srb_ToAddModList]) {
    r.Set(R::srbListPresent, 1);
    size_t n = 0;
    // The second bound keeps the entries inside the record. Surplus bearers are dropped, and the
    // count stored afterwards covers just those copied.
    for (; n < srbs.size() && n < R::srbs.kCount; ++n) CopySrb(r.Entry(R::srbs, n), srbs[n]);
    r.Set(R::srbCount, n);
  }
  if (Ref s = config[N::RadioBearerConfig::srb3_ToRelease]) {
    r.Set(R::srb3ToReleasePresent, 1);
    r.Set(R::srb3ToRelease, s.enumerated(0));
  }
  if (Ref drbs = config[N::RadioBearerConfig::drb_ToAddModList]) {
    r.Set(R::drbListPresent, 1);
    size_t n = 0;
    for (; n < drbs.size() && n < R::drbs.kCount; ++n) CopyDrb(r.Entry(R::drbs, n), drbs[n]);
    r.Set(R::drbCount, n);
  }
  if (Ref rel = config[N::RadioBearerConfig::drb_ToReleaseList]) {
    int64_t ids[32];
    size_t count = 0;
    // The bound of 32 matches the local array and has to change with it. The count stored in the
    // record is what SetNumberListText returns, not `count`.
    for (; count < rel.size() && count < 32; ++count) ids[count] = rel[count].integer();
    r.Set(R::drbReleaseCount, SetNumberListText(r, R::drbReleases, ids, count, 49));
  }
  if (Ref sec = config[N::RadioBearerConfig::securityConfig]) CopySecurity(r, sec);
}

}  // namespace
}  // namespace rrc::nr

TOVAN_EXPORT int Sigvane_5GNR_RadioBearerConfig(int channelType, const unsigned char* data,
                                                int length, void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kRadioBearerAccepts, channelType, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        asn1::Ref config = rrc::nr::SelectConfig(channelType, asn1::Ref(v));
        // Both tests come before the first write, so on failure here the record is untouched.
        if (!config || record == nullptr) return false;
        rrc::nr::CopyRadioBearerConfig(
            rrc::family::Record<rrc::layout::RadioBearerConfigRecord>(record), config);
        return true;
      });
}
