// The message-kind export: the kind code of one LTE message and a handful of
// its values (identities, causes, timers, the kind of a NAS PDU or of a
// tunnelled CDMA2000 message in it) in the caller's 16-slot record.

#include "lte.h"
#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/outside.h"

namespace rrc::lte {
namespace {

using asn1::Ref;

// The data coding scheme of the last warning segment that carried one.
uint8_t gLastDataCodingScheme = 0xFF;

// Passed as the channel type to the WCDMA sibling's own Sigvane_GetChosen, so it follows that
// library's numbering and not the one used here.
constexpr int kWcdmaHandoverToUtranCommand = 9;

// Bits [from, count) of a bit string folded most significant first, the
// last 32 kept.
int32_t FoldBits(Ref bits, uint32_t from, uint32_t count) {
  // Bits 1, 0, 1 give 5. Clearing the top bit before the shift drops the oldest bit once 32 have
  // been read, so longer ranges keep only their end. The loop also stops at the end of the string,
  // so too large a count does no harm.
  uint32_t v = 0;
  for (uint32_t i = from; i < count && i < bits.bitCount(); ++i)
    v = ((v & 0x7FFFFFFFu) << 1) + (bits.bit(i) ? 1u : 0u);
  return int32_t(v);
}

// The value is returned as signed, so a 32-bit identity with its top bit set appears as a negative
// number in the record.
int32_t Folded(Ref bits) {
  return int32_t(rrc::family::BitStringToInt(bits.bitCount(), bits.bitOctets()));
}

// Decimal number of an MCC or MNC digit list.
int32_t Digits(Ref list) {
  // The digits 2, 6, 2 give 262. Leading zeros and the number of digits are lost: 0, 1 and 0, 0, 1
  // both give 1.
  int64_t v = 0;
  for (size_t i = 0; i < list.size(); ++i) v = v * 10 + list[i].integer();
  return int32_t(v);
}

// First octet and GCSNA header code of a tunnelled CDMA2000 container.
void Cdma2000Slots(Ref octets, int direction, int* record, int octetSlot, int codeSlot) {
  // An empty container writes neither slot, so callers can pass an optional field without testing
  // it.
  if (octets.octetCount() == 0) return;
  SetChosenSlot(record, octetSlot, octets.octets()[0]);
  const uint16_t code = ReadGcsnaHeaderCode(octets.octets(), int(octets.octetCount()), direction);
  // The first octet is stored even when no header code can be read; the code slot is then left
  // alone.
  if (code != 0xFFFF) SetChosenSlot(record, codeSlot, code);
}

void NasKind(Ref octets, int mode, int version, int* record, int entry) {
  // The same guard as for CDMA2000 containers: a message without a NAS PDU does not reach the NAS
  // library. The library owns slots 0 to 9, so the RRC values of messages that may carry NAS go
  // into slots 10 to 15.
  if (octets.octetCount() == 0) return;
  ChooseNasKind(octets.octets(), int(octets.octetCount()), mode, version, record, entry);
}

// The first slot of the WCDMA sibling's classification of a
// HandoverToUTRANCommand; 0 when the sibling is missing.
int32_t UtraClassification(Ref container) {
  platform::SiblingLibrary r9 = rrc::family::BindOutside(rrc::family::outside::kWcdmaR9);
  auto fn = r9.Function<rrc::family::SigvaneGetChosenFn>("Sigvane_GetChosen");
  if (fn == nullptr) return 0;
  short code = short(0xFFFF);
  // Zeroed so that the result is also 0 when the sibling writes nothing. The kind code it returns
  // in code is not used.
  int scratch[10] = {};
  fn(kWcdmaHandoverToUtranCommand, container.octets(), int(container.octetCount()), &code, scratch);
  return scratch[0];
}

int32_t TransmissionMode(Ref dedicated, bool* found) {
  using P = R::PhysicalConfigDedicated;
  // Only an explicitly signalled antenna configuration has a mode; the default alternative leaves
  // found false. The separate flag is needed because 0 is a real result, standing for transmission
  // mode 1.
  Ref mode = dedicated[R::RadioResourceConfigDedicated::physicalConfigDedicated][P::antennaInfo]
                      [P::antennaInfo_::explicitValue][R::AntennaInfoDedicated::transmissionMode];
  *found = bool(mode);
  return int32_t(mode.enumerated(0));
}

void UlCcch(Ref c1, int* record) {
  using M = R::UL_CCCH_MessageType::c1_;
  // Slots for a re-establishment request are 11 cause, 12 C-RNTI, 13 physical cell identity and 14
  // short MAC-I. A connection request reuses 11 to 14 with other meanings, so the kind code must
  // be known before they are read.
  if (Ref m = c1[M::rrcConnectionReestablishmentRequest]) {
    using X = R::RRCConnectionReestablishmentRequest;
    using I = R::RRCConnectionReestablishmentRequest_r8_IEs;
    Ref ies =
        m[X::criticalExtensions][X::criticalExtensions_::rrcConnectionReestablishmentRequest_r8];
    if (!ies) return;
    SetChosenSlot(record, 11, int32_t(ies[I::reestablishmentCause].enumerated(0)));
    Ref id = ies[I::ue_Identity];
    if (Ref rnti = id[R::ReestabUE_Identity::c_RNTI]; rnti.bitCount() > 0)
      SetChosenSlot(record, 12, Folded(rnti));
    SetChosenSlot(record, 13, int32_t(id[R::ReestabUE_Identity::physCellId].integer()));
    if (Ref mac = id[R::ReestabUE_Identity::shortMAC_I]; mac.bitCount() > 0)
      SetChosenSlot(record, 14, Folded(mac));
  } else if (Ref m = c1[M::rrcConnectionRequest]) {
    using X = R::RRCConnectionRequest;
    using I = R::RRCConnectionRequest_r8_IEs;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::rrcConnectionRequest_r8];
    if (!ies) return;
    SetChosenSlot(record, 10, int32_t(ies[I::establishmentCause].enumerated(0)));
    Ref id = ies[I::ue_Identity];
    // The identity is either an S-TMSI in slots 11 and 12 or a random value in slots 13 and 14.
    // Only one pair is written.
    if (Ref tmsi = id[R::InitialUE_Identity::s_TMSI]) {
      SetChosenSlot(record, 11, Folded(tmsi[R::S_TMSI::m_TMSI]));
      SetChosenSlot(record, 12, Folded(tmsi[R::S_TMSI::mmec]));
    } else if (Ref random = id[R::InitialUE_Identity::randomValue]) {
      // The random value has 40 bits and does not fit one slot: the first 32 go to slot 13, the
      // last 8 to slot 14.
      SetChosenSlot(record, 13, FoldBits(random, 0, 32));
      SetChosenSlot(record, 14, FoldBits(random, 32, random.bitCount()));
    }
  }
}

void UlDcch(Ref c1, int version, int* record) {
  using M = R::UL_DCCH_MessageType::c1_;
  if (Ref m = c1[M::measurementReport]) {
    using X = R::MeasurementReport;
    Ref list = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::measurementReport_r8]
                [R::MeasurementReport_r8_IEs::measResults][R::MeasResults::measResultNeighCells]
                [R::MeasResults::measResultNeighCells_::measResultListEUTRA];
    // The cell identity is given only when exactly one E-UTRA neighbour is reported and it has no
    // RSRP result. Reports with more cells, or with RSRP, leave slot 12 alone.
    if (list.size() == 1) {
      Ref entry = list[size_t(0)];
      if (!entry[R::MeasResultEUTRA::measResult][R::MeasResultEUTRA::measResult_::rsrpResult])
        SetChosenSlot(record, 12, int32_t(entry[R::MeasResultEUTRA::physCellId].integer()));
    }
  } else if (Ref m = c1[M::rrcConnectionReconfigurationComplete]) {
    SetChosenSlot(
        record, 11,
        int32_t(m[R::RRCConnectionReconfigurationComplete::rrc_TransactionIdentifier].integer()));
  } else if (Ref m = c1[M::rrcConnectionSetupComplete]) {
    using X = R::RRCConnectionSetupComplete;
    using I = R::RRCConnectionSetupComplete_r8_IEs;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::rrcConnectionSetupComplete_r8];
    if (!ies) return;
    // The position of the chosen network in the SIB1 list, counted from 1, not a network code.
    SetChosenSlot(record, 10, int32_t(ies[I::selectedPLMN_Identity].integer()));
    NasKind(ies[I::dedicatedInfoNAS], 0, version, record, 0);
  } else if (Ref m = c1[M::ulHandoverPreparationTransfer]) {
    using X = R::ULHandoverPreparationTransfer;
    using I = R::ULHandoverPreparationTransfer_r8_IEs;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::ulHandoverPreparationTransfer_r8];
    // Only 1xRTT content is looked at; an HRPD container writes no slot.
    if (ies && ies[I::cdma2000_Type].enumerated() == R::CDMA2000_Type::type1XRTT)
      Cdma2000Slots(ies[I::dedicatedInfo], 0, record, 14, 11);
  } else if (Ref m = c1[M::ulInformationTransfer]) {
    using X = R::ULInformationTransfer;
    using T = R::ULInformationTransfer_r8_IEs::dedicatedInfoType_;
    Ref type = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::ulInformationTransfer_r8]
                [R::ULInformationTransfer_r8_IEs::dedicatedInfoType];
    // The information type is a choice, so at most one of these two calls finds octets. Mode and
    // direction are both 0 for uplink here and 1 in DlDcch.
    NasKind(type[T::dedicatedInfoNAS], 0, version, record, 0);
    Cdma2000Slots(type[T::dedicatedInfoCDMA2000_1XRTT], 0, record, 14, 11);
  }
}

void DlCcch(Ref c1, int* record) {
  using M = R::DL_CCCH_MessageType::c1_;
  if (Ref m = c1[M::rrcConnectionReject]) {
    using X = R::RRCConnectionReject;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::rrcConnectionReject_r8];
    if (ies)
      SetChosenSlot(record, 12, int32_t(ies[R::RRCConnectionReject_r8_IEs::waitTime].integer()));
  } else if (Ref m = c1[M::rrcConnectionSetup]) {
    using X = R::RRCConnectionSetup;
    Ref ext = m[X::criticalExtensions];
    // Written before the release-8 content is examined, so the slot also tells when a later
    // critical extension was used: 1 is c1, 2 the future branch.
    SetChosenSlot(record, 11, int32_t(ext.choice()));
    Ref ies = ext[X::criticalExtensions_::c1][X::criticalExtensions_::c1_::rrcConnectionSetup_r8];
    bool found = false;
    const int32_t mode =
        TransmissionMode(ies[R::RRCConnectionSetup_r8_IEs::radioResourceConfigDedicated], &found);
    if (found) SetChosenSlot(record, 10, mode);
  }
}

template <class I>
void MobilityCommon(Ref ies, int* record) {
  // A template because the r8 and r9 elements are unrelated types that happen to share these field
  // names.
  Ref purpose = ies[I::purpose];
  // This is the position in the timer's enumeration, not a time in milliseconds.
  if (Ref order = purpose[I::purpose_::cellChangeOrder])
    SetChosenSlot(record, 10, int32_t(order[R::CellChangeOrder::t304].enumerated(0)));
  if (Ref h = purpose[I::purpose_::handover]) {
    const int64_t rat = h[R::Handover::targetRAT_Type].enumerated(0);
    SetChosenSlot(record, 11, int32_t(rat));
    // Only a UTRA target has its container examined further. Slot 14 marks that case, which
    // matters because slot 13 is also 0 when the WCDMA library is absent.
    if (rat == R::Handover::targetRAT_Type_::utra) {
      SetChosenSlot(record, 14, 1);
      SetChosenSlot(record, 13, UtraClassification(h[R::Handover::targetRAT_MessageContainer]));
    }
  }
}

void DlDcch(Ref c1, int version, int* record) {
  using M = R::DL_DCCH_MessageType::c1_;
  if (Ref m = c1[M::csfbParametersResponseCDMA2000]) {
    using X = R::CSFBParametersResponseCDMA2000;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::csfbParametersResponseCDMA2000_r8];
    Cdma2000Slots(ies[R::CSFBParametersResponseCDMA2000_r8_IEs::mobilityParameters], 1, record, 14,
                  11);
  } else if (Ref m = c1[M::dlInformationTransfer]) {
    using X = R::DLInformationTransfer;
    using T = R::DLInformationTransfer_r8_IEs::dedicatedInfoType_;
    Ref type = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::dlInformationTransfer_r8]
                [R::DLInformationTransfer_r8_IEs::dedicatedInfoType];
    if (!type) return;
    // Tells which kind of content was transferred: 1 NAS, 2 CDMA2000 1xRTT, 3 HRPD. As slot 11 is
    // taken by this, the header code goes to slot 12 here, not to 11 as in the uplink.
    SetChosenSlot(record, 11, int32_t(type.choice()));
    NasKind(type[T::dedicatedInfoNAS], 1, version, record, 0);
    Cdma2000Slots(type[T::dedicatedInfoCDMA2000_1XRTT], 1, record, 14, 12);
  } else if (Ref m = c1[M::handoverFromEUTRAPreparationRequest]) {
    using X = R::HandoverFromEUTRAPreparationRequest;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::handoverFromEUTRAPreparationRequest_r8];
    Cdma2000Slots(ies[R::HandoverFromEUTRAPreparationRequest_r8_IEs::mobilityParameters], 1, record,
                  14, 11);
  } else if (Ref m = c1[M::mobilityFromEUTRACommand]) {
    using X = R::MobilityFromEUTRACommand;
    using C = X::criticalExtensions_::c1_;
    Ref c = m[X::criticalExtensions][X::criticalExtensions_::c1];
    // The two releases are exclusive alternatives. Both use the common part and store the fallback
    // indicator in slot 12; only r9 can also carry an enhanced CSFB container.
    if (Ref r8 = c[C::mobilityFromEUTRACommand_r8]) {
      using I = R::MobilityFromEUTRACommand_r8_IEs;
      MobilityCommon<I>(r8, record);
      SetChosenSlot(record, 12, r8[I::cs_FallbackIndicator].boolean() ? 1 : 0);
    } else if (Ref r9 = c[C::mobilityFromEUTRACommand_r9]) {
      using I = R::MobilityFromEUTRACommand_r9_IEs;
      MobilityCommon<I>(r9, record);
      Ref e = r9[I::purpose][I::purpose_::e_CSFB_r9];
      // The first octet goes to slot 15 and the header code to slot 14. MobilityCommon also uses
      // slot 14, for a UTRA handover, but the purpose is a choice, so one message never writes
      // both.
      Cdma2000Slots(e[R::E_CSFB_r9::messageContCDMA2000_1XRTT_r9], 1, record, 15, 14);
      SetChosenSlot(record, 12, r9[I::cs_FallbackIndicator].boolean() ? 1 : 0);
    }
  } else if (Ref m = c1[M::rrcConnectionReconfiguration]) {
    using X = R::RRCConnectionReconfiguration;
    using I = R::RRCConnectionReconfiguration_r8_IEs;
    // Stored before the release-8 test, so it is present even when the rest of the message cannot
    // be read.
    SetChosenSlot(record, 11, int32_t(m[X::rrc_TransactionIdentifier].integer()));
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::rrcConnectionReconfiguration_r8];
    if (!ies) return;
    if (Ref mc = ies[I::mobilityControlInfo]) {
      SetChosenSlot(record, 12, int32_t(mc[R::MobilityControlInfo::targetPhysCellId].integer()));
      SetChosenSlot(record, 13, int32_t(mc[R::MobilityControlInfo::t304].enumerated(0)));
      // The carrier is optional, as a handover may stay on the current frequency. The slot is
      // still written then, with the fallback of 0.
      SetChosenSlot(
          record, 15,
          int32_t(
              mc[R::MobilityControlInfo::carrierFreq][R::CarrierFreqEUTRA::dl_CarrierFreq].integer(
                  0)));
    }
    Ref list = ies[I::dedicatedInfoNASList];
    // Several NAS PDUs can be attached, and the position in the list goes along with each so that
    // the NAS library receives 0 for the first, 1 for the second and so on.
    for (size_t i = 0; i < list.size(); ++i) NasKind(list[i], 1, version, record, int(i));
    Ref dedicated = ies[I::radioResourceConfigDedicated];
    bool found = false;
    const int32_t mode = TransmissionMode(dedicated, &found);
    if (found) SetChosenSlot(record, 10, mode);
    // Marks that data bearers are added or changed; which ones is not recorded here.
    if (dedicated[R::RadioResourceConfigDedicated::drb_ToAddModList]) SetChosenSlot(record, 14, 1);
  } else if (Ref m = c1[M::rrcConnectionRelease]) {
    using X = R::RRCConnectionRelease;
    using I = R::RRCConnectionRelease_r8_IEs;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::rrcConnectionRelease_r8];
    if (!ies) return;
    SetChosenSlot(record, 10, int32_t(ies[I::releaseCause].enumerated(0)));
    // The mark for a redirection is 0. A caller can tell it from a release without redirection
    // only by presetting slot 11 to something else.
    if (ies[I::redirectedCarrierInfo]) SetChosenSlot(record, 11, 0);
  } else if (Ref m = c1[M::securityModeCommand]) {
    using X = R::SecurityModeCommand;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::securityModeCommand_r8];
    Ref cipher = ies[R::SecurityModeCommand_r8_IEs::securityConfigSMC]
                    [R::SecurityConfigSMC::securityAlgorithmConfig]
                    [R::SecurityAlgorithmConfig::cipheringAlgorithm];
    // The presence test matters because algorithm 0 is the null cipher, a valid value that must
    // differ from no algorithm given.
    if (cipher) SetChosenSlot(record, 10, int32_t(cipher.enumerated(0)));
  }
}

void SystemInformation(Ref si, int* record) {
  using T = R::SystemInformation_r8_IEs::sib_TypeAndInfo_::item_;
  Ref list = si[R::SystemInformation::criticalExtensions]
               [R::SystemInformation::criticalExtensions_::systemInformation_r8]
               [R::SystemInformation_r8_IEs::sib_TypeAndInfo];
  // One message can carry several blocks. Those other than SIB11 and SIB12 are skipped, and if
  // more than one warning block is found, later ones overwrite the slots.
  for (size_t i = 0; i < list.size(); ++i) {
    Ref dcs;
    if (Ref sib11 = list[i][T::sib11])
      dcs = sib11[R::SystemInformationBlockType11::dataCodingScheme];
    else if (Ref sib12 = list[i][T::sib12_v920])
      dcs = sib12[R::SystemInformationBlockType12_r9::dataCodingScheme_r9];
    else
      continue;
    // A long warning is sent in segments and only the first carries the coding scheme. It is kept
    // across calls, so segments must be passed in order of reception, and later ones report the
    // remembered value in slot 0.
    if (dcs.octetCount() > 0) {
      gLastDataCodingScheme = dcs.octets()[0];
      SetChosenSlot(record, 0, gLastDataCodingScheme);
      SetChosenSlot(record, 1, gLastDataCodingScheme);
    } else {
      // Slot 1 is deliberately not written, which separates an inherited scheme from one in this
      // block. Before any scheme has been seen, slot 0 gets 255.
      SetChosenSlot(record, 0, gLastDataCodingScheme);
    }
  }
}

void SystemInformationBlockType1(Ref sib1, int* record) {
  using A = R::SystemInformationBlockType1::cellAccessRelatedInfo_;
  Ref access = sib1[R::SystemInformationBlockType1::cellAccessRelatedInfo];
  Ref plmns = access[A::plmn_IdentityList];
  // The country code is optional in a PLMN entry, so the first entry that has one supplies it.
  for (size_t i = 0; i < plmns.size(); ++i) {
    Ref mcc = plmns[i][R::PLMN_IdentityInfo::plmn_Identity][R::PLMN_Identity::mcc];
    if (mcc) {
      SetChosenSlot(record, 0, Digits(mcc));
      break;
    }
  }
  // The network code always comes from the first entry. With 262/01 at the head of the list, slot
  // 0 is 262 and slot 1 is 1.
  if (plmns.size() > 0)
    SetChosenSlot(
        record, 1,
        Digits(plmns[size_t(0)][R::PLMN_IdentityInfo::plmn_Identity][R::PLMN_Identity::mnc]));
  // The cell identity has 28 bits, so this value is never negative. Slots 0 to 2 are free here
  // because SIB1 carries no NAS PDU.
  SetChosenSlot(record, 2, Folded(access[A::cellIdentity]));
}

void Paging(Ref paging, int* record) {
  Ref list = paging[R::Paging::pagingRecordList];
  // Every S-TMSI goes to the same slot, so the last one in the list remains. Records that page by
  // IMSI are passed over.
  for (size_t i = 0; i < list.size(); ++i)
    if (Ref tmsi = list[i][R::PagingRecord::ue_Identity][R::PagingUE_Identity::s_TMSI])
      SetChosenSlot(record, 0, Folded(tmsi[R::S_TMSI::m_TMSI]));
}

void WriteKind(short* kindCode, int code) {
  // Codes are stored as 16 bits, so 0xFFFF reads as -1 through the short pointer.
  if (kindCode != nullptr) *kindCode = short(uint16_t(code));
}

// The kind code of a c1 alternative: base + position - 1.
int KindOf(Ref c1, int base) {
  // On UL-CCCH the connection request is the second alternative: 0x500 + 2 - 1 = 0x501. An empty
  // c1 has choice 0 and would give the code below the base, so callers test it first.
  return base + int(c1.choice()) - 1;
}

// Nothing here clears the record, so slots a message does not use are not reset; the caller should
// preset them. The kind code is written before the slots are filled.
int ChooseMessageKind(int channelType, const uint8_t* data, int length, short* kindCode,
                      int* record, int version) {
  rrc::family::Library& lib = Lib();
  try {
    rrc::family::SessionScope scope(lib);
    if (!scope) return 0;
    // Channel types 100 to 107 have fixed codes. Their data is not decoded and the result is 0
    // although the kind code is set, so callers of these types must look at the code and not at
    // the return value.
    switch (channelType) {
      case 100:
        WriteKind(kindCode, 0x800);
        return 0;
      case 101:
        WriteKind(kindCode, 0x900);
        return 0;
      case 102:
        WriteKind(kindCode, 0x1000);
        return 0;
      case 103:
        WriteKind(kindCode, 0x1100);
        return 0;
      case 104:
        WriteKind(kindCode, 0x1200);
        return 0;
      case 105:
      case 106:
      case 107:
        WriteKind(kindCode, 0x1300);
        return 0;
      default:
        break;
    }
    // Also turns away 108 and other types outside the table, leaving the kind code as it was.
    if (channelType < 0 || channelType > 7 || data == nullptr || length < 0) return 0;
    rrc::family::CodecSession& s = *scope.get();
    asn1::DecodeResult r = s.tree().decode(ChannelPdu(channelType), data, size_t(length));
    // A failed decode returns 0 here, whereas the reconfiguration exports return 1 for it.
    if (!r) return 0;
    Ref v(r.value);
    switch (channelType) {
      case 0: {
        Ref msg = v[R::UL_CCCH_Message::message];
        Ref c1 = msg[R::UL_CCCH_MessageType::c1];
        // A message without c1 gets the bare base, the same code as the first alternative. The
        // slot function can still be called, since lookups on an empty Ref find nothing.
        WriteKind(kindCode, c1 ? KindOf(c1, 0x500) : 0x500);
        UlCcch(c1, record);
        break;
      }
      case 1: {
        Ref c1 = v[R::UL_DCCH_Message::message][R::UL_DCCH_MessageType::c1];
        int code = 0x600;
        // Positions 1 to 16 give 0x600 to 0x60F; any later one shares 0x610.
        if (c1) code = c1.choice() >= 1 && c1.choice() <= 16 ? KindOf(c1, 0x600) : 0x610;
        WriteKind(kindCode, code);
        UlDcch(c1, version, record);
        break;
      }
      case 2: {
        Ref c1 = v[R::DL_CCCH_Message::message][R::DL_CCCH_MessageType::c1];
        WriteKind(kindCode, c1 ? KindOf(c1, 0x300) : 0x300);
        DlCcch(c1, record);
        break;
      }
      case 3: {
        Ref c1 = v[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1];
        int code = 0xFFFF;
        // Positions 1 to 12 give 0x400 to 0x40B, and later ones share 0x40F. Unlike the other
        // channels, a message without c1 gets 0xFFFF and not the base.
        if (c1) code = c1.choice() >= 1 && c1.choice() <= 12 ? KindOf(c1, 0x400) : 0x40F;
        WriteKind(kindCode, code);
        DlDcch(c1, version, record);
        break;
      }
      case 4:
        // The message has to decode, but none of its fields go into the record.
        WriteKind(kindCode, 0x000);
        break;
      case 5: {
        Ref c1 = v[R::BCCH_DL_SCH_Message::message][R::BCCH_DL_SCH_MessageType::c1];
        WriteKind(kindCode, c1 ? KindOf(c1, 0x100) : 0x100);
        if (Ref si = c1[R::BCCH_DL_SCH_MessageType::c1_::systemInformation])
          SystemInformation(si, record);
        if (Ref sib1 = c1[R::BCCH_DL_SCH_MessageType::c1_::systemInformationBlockType1])
          SystemInformationBlockType1(sib1, record);
        break;
      }
      case 6: {
        WriteKind(kindCode, 0x200);
        Ref paging =
            v[R::PCCH_Message::message][R::PCCH_MessageType::c1][R::PCCH_MessageType::c1_::paging];
        if (paging) Paging(paging, record);
        break;
      }
      case 7: {
        using L = R::MCCH_MessageType::later_;
        Ref msg = v[R::MCCH_Message::message];
        // If neither test matches, the kind code is not written although the result is still 1, so
        // the caller should preset it.
        if (msg[R::MCCH_MessageType::c1])
          WriteKind(kindCode, 0x700);
        else if (msg[R::MCCH_MessageType::later][L::c2][L::c2_::mbmsCountingRequest_r10])
          WriteKind(kindCode, 0x701);
        break;
      }
    }
    return 1;
  } catch (...) {
    // The kind code and some slots may already be written when an exception ends up here, so they
    // are not to be used after a result of 0 for channel types 0 to 7.
    return 0;
  }
}

}  // namespace
}  // namespace rrc::lte

// The NAS version matters only for channel types 1 and 3, the ones whose messages can carry NAS
// PDUs.
TOVAN_EXPORT int Sigvane_GetChosen(int channelType, const unsigned char* data, int length,
                                   short* kindCode, int* record, int nasVersion) {
  return rrc::lte::ChooseMessageKind(channelType, data, length, kindCode, record, nasVersion);
}
