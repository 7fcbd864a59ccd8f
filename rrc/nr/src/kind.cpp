// The message-kind export: the kind code of an NR message and a few of its
// values in the caller's 16-int record.

#include "nr.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

using asn1::Ref;

// The logical channels: the message's top member, its CHOICE of c1 (or the
// MIB) and messageClassExtension, and the kind code of the first c1 item.
// Channel 2 decodes PCCH-MessageType, the CHOICE itself.
struct KindChannel {
  asn1::Field message;
  int base;
};
// Indexed directly by channel type 0 to 7, so the order of the rows matters. Each base is the
// channel type times 0x100, which leaves room for the c1 item number in the low byte.
constexpr KindChannel kKindChannels[8] = {
    {N::BCCH_BCH_Message::message, 0x000}, {N::BCCH_DL_SCH_Message::message, 0x100},
    {N::PCCH_Message::message, 0x200},     {N::DL_CCCH_Message::message, 0x300},
    {N::DL_DCCH_Message::message, 0x400},  {N::UL_CCCH_Message::message, 0x500},
    {N::UL_DCCH_Message::message, 0x600},  {N::UL_CCCH1_Message::message, 0x700},
};

// A missing NAS string is skipped, so callers can pass the end of a long member path without
// testing it. ChooseNasKind writes into the same record that the RRC values go to.
void Nas(Ref octets, int* record) {
  if (octets) ChooseNasKind(octets.octets(), octets.octetCount(), 1, record);
}

void SystemInformation(Ref si, int* record) {
  Ref ies = si[N::SystemInformation::criticalExtensions]
              [N::SystemInformation::criticalExtensions_::systemInformation];
  // For another BCCH-DL-SCH message, such as SIB1, si is already null. Slot 10 is then left
  // unwritten, not set to 0.
  if (!ies) return;
  int32_t mask = 0;
  Ref list = ies[N::SystemInformation_IEs::sib_TypeAndInfo];
  for (size_t i = 0; i < list.size(); ++i) {
    // sib2 to sib9 only: later releases' alternatives have no bit.
    uint32_t alternative = list[i].choice();
    // The bit number is the alternative number, one less than the SIB number, and bit 0 stays
    // clear. A message with sib2 and sib4 has alternatives 1 and 3, so the mask is 2 + 8 = 10.
    if (alternative >= 1 && alternative <= 8) mask |= int32_t(1) << alternative;
  }
  SetChosenSlot(record, 10, mask);
}

void RrcReconfiguration(Ref m, int* record) {
  Ref list = m[N::RRCReconfiguration::criticalExtensions]
              [N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration]
              [N::RRCReconfiguration_IEs::nonCriticalExtension]
              [N::RRCReconfiguration_v1530_IEs::dedicatedNAS_MessageList];
  // Every NAS message of the list goes into the same record, in list order. Slot 11 is set after
  // the loop, so it ends up holding the transaction identifier whatever the loop left there.
  for (size_t i = 0; i < list.size(); ++i) Nas(list[i], record);
  SetChosenSlot(record, 11, int32_t(m[N::RRCReconfiguration::rrc_TransactionIdentifier].integer()));
}

// At most one branch applies, since the alternatives of c1 exclude each other. A message type with
// no branch here still has its kind code, written before this call.
void DlDcch(Ref c1, int* record) {
  using C1 = N::DL_DCCH_MessageType::c1_;
  if (Ref m = c1[C1::rrcRelease]) {
    Ref ies = m[N::RRCRelease::criticalExtensions][N::RRCRelease::criticalExtensions_::rrcRelease];
    // Slot 10 gets 1 for a release with suspendConfig, and nothing for a release without it. A
    // caller that wants to tell them apart has to clear the slot first.
    if (ies[N::RRCRelease_IEs::suspendConfig]) SetChosenSlot(record, 10, 1);
  } else if (Ref m = c1[C1::dlInformationTransfer]) {
    Nas(m[N::DLInformationTransfer::criticalExtensions]
         [N::DLInformationTransfer::criticalExtensions_::dlInformationTransfer]
         [N::DLInformationTransfer_IEs::dedicatedNAS_Message],
        record);
  } else if (Ref m = c1[C1::rrcReconfiguration]) {
    RrcReconfiguration(m, record);
  } else if (Ref m = c1[C1::mobilityFromNRCommand]) {
    Ref ies = m[N::MobilityFromNRCommand::criticalExtensions]
               [N::MobilityFromNRCommand::criticalExtensions_::mobilityFromNRCommand];
    if (ies)
      SetChosenSlot(record, 11,
                    int32_t(ies[N::MobilityFromNRCommand_IEs::targetRAT_Type].enumerated(0)));
  }
}

// Only a reestablishment request has values to report. Any other c1 item makes the path null and
// leaves the record alone.
void UlCcch(Ref c1, int* record) {
  Ref ies = c1[N::UL_CCCH_MessageType::c1_::rrcReestablishmentRequest]
              [N::RRCReestablishmentRequest::rrcReestablishmentRequest];
  if (!ies) return;
  SetChosenSlot(record, 11,
                int32_t(ies[N::RRCReestablishmentRequest_IEs::reestablishmentCause].enumerated(0)));
  SetChosenSlot(
      record, 12,
      int32_t(ies[N::RRCReestablishmentRequest_IEs::ue_Identity][N::ReestabUE_Identity::physCellId]
                  .integer()));
}

void UlDcch(Ref c1, int* record) {
  using C1 = N::UL_DCCH_MessageType::c1_;
  if (Ref m = c1[C1::rrcSetupComplete]) {
    Ref nas = m[N::RRCSetupComplete::criticalExtensions]
               [N::RRCSetupComplete::criticalExtensions_::rrcSetupComplete]
               [N::RRCSetupComplete_IEs::dedicatedNAS_Message];
    // An empty NAS string is dropped here, where the branches below rely on the null test in Nas
    // alone.
    if (nas.octetCount() > 0) Nas(nas, record);
  } else if (Ref m = c1[C1::ulInformationTransfer]) {
    Nas(m[N::ULInformationTransfer::criticalExtensions]
         [N::ULInformationTransfer::criticalExtensions_::ulInformationTransfer]
         [N::ULInformationTransfer_IEs::dedicatedNAS_Message],
        record);
  } else if (Ref m = c1[C1::rrcResumeComplete]) {
    Nas(m[N::RRCResumeComplete::criticalExtensions]
         [N::RRCResumeComplete::criticalExtensions_::rrcResumeComplete]
         [N::RRCResumeComplete_IEs::dedicatedNAS_Message],
        record);
  } else if (Ref m = c1[C1::rrcReconfigurationComplete]) {
    SetChosenSlot(record, 11,
                  int32_t(m[N::RRCReconfigurationComplete::rrc_TransactionIdentifier].integer()));
  } else if (Ref m = c1[C1::ueCapabilityInformation]) {
    Ref list = m[N::UECapabilityInformation::criticalExtensions]
                [N::UECapabilityInformation::criticalExtensions_::ueCapabilityInformation]
                [N::UECapabilityInformation_IEs::ue_CapabilityRAT_ContainerList];
    // An absent list leaves slot 10 unwritten, while a list that is present but empty writes a
    // mask of 0.
    if (!list) return;
    int32_t mask = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      int64_t rat = list[i][N::UE_CapabilityRAT_Container::rat_Type].enumerated();
      // The range check comes before the shift, so a value outside 0 to 3 adds no bit. Containers
      // for nr (0) and eutra (2) give 1 + 4 = 5.
      if (rat >= 0 && rat <= 3) mask |= int32_t(1) << rat;
    }
    SetChosenSlot(record, 10, mask);
  }
}

void WriteKind(short* kindCode, int code) {
  if (kindCode != nullptr) *kindCode = short(code);
}

// Returns -1 when there is no codec session and 0 in the other cases, so 0 does not mean that a
// message was recognised. A decode failure leaves kindCode unwritten, and callers should preset
// it.
int ChooseMessageKind(int channelType, const uint8_t* data, int length, short* kindCode,
                      int* record) {
  // The session is taken before the input is checked, so a library that is not available gives -1
  // even for null data.
  rrc::family::SessionScope scope(Lib());
  if (!scope) return -1;
  rrc::family::CodecSession& s = *scope.get();
  if (data == nullptr || length <= 0) return 0;
  if (channelType >= 0 && channelType <= 7) {
    const KindChannel& ch = kKindChannels[channelType];
    asn1::DecodeResult r =
        s.tree().decode(FindChannel(unsigned(channelType))->type, data, size_t(length));
    if (!r) return 0;
    Ref message = channelType == 2 ? Ref(r.value) : Ref(r.value)[ch.message];
    // Alternative 2 of every channel's top CHOICE is messageClassExtension.
    if (message.choice() != 1) {
      // A kind of -1 marks a message that decoded but did not choose alternative 1, as opposed to
      // one that did not decode.
      WriteKind(kindCode, -1);
      return 0;
    }
    Ref c1 = message.chosen();
    // On channel 0 the chosen alternative is the MIB itself, a SEQUENCE and not a c1 CHOICE. It
    // must return before c1.choice() is used for the code.
    if (channelType == 0) {
      WriteKind(kindCode, 0);
      return 0;
    }
    // The choice counts from 1, so 1 is subtracted: the third c1 item on channel 6 gives 0x600 + 3
    // - 1 = 0x602.
    WriteKind(kindCode, ch.base + int(c1.choice()) - 1);
    // Channels 2, 3 and 7 have no branch, because for them the kind code is all that is reported.
    if (channelType == 1) {
      SystemInformation(c1[N::BCCH_DL_SCH_MessageType::c1_::systemInformation], record);
    } else if (channelType == 4) {
      DlDcch(c1, record);
    } else if (channelType == 5) {
      UlCcch(c1, record);
    } else if (channelType == 6) {
      UlDcch(c1, record);
    }
    return 0;
  }
  // These types name a bare structure with no channel message around it. Widening the range needs
  // matching entries in the channel table first, because the result of FindChannel is used
  // directly.
  if (channelType < 100 || channelType > 116) return 0;
  const Channel* ch = FindChannel(unsigned(channelType));
  asn1::DecodeResult r = s.tree().decode(ch->type, data, size_t(length));
  // The other bare types are decoded but report nothing. The return value is 0 on both sides, so
  // only kindCode shows the difference.
  if (!r || channelType != 104) return 0;
  // The same code that a DL-DCCH message gets for its first c1 item, rrcReconfiguration: 0x400 + 1
  // - 1. Callers see one kind for the wrapped and the bare message.
  WriteKind(kindCode, 0x400);
  SetChosenSlot(record, 11,
                int32_t(Ref(r.value)[N::RRCReconfiguration::rrc_TransactionIdentifier].integer()));
  return 0;
}

}  // namespace
}  // namespace rrc::nr

TOVAN_EXPORT int Sigvane38331_GetChosen(int channelType, const unsigned char* data, int length,
                                        short* kindCode, int* record, int /*nasVersion*/) {
  // Callers come in across a library boundary where a C++ exception must not escape. Kind code and
  // slots written before a throw keep their values.
  try {
    return rrc::nr::ChooseMessageKind(channelType, data, length, kindCode, record);
  } catch (...) {
    return 0;
  }
}
