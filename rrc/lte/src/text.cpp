// The text exports: an LTE message or single type as value notation with the
// library's own sections (NAS PDUs, tunnelled CDMA2000 messages, UE
// capability containers with their feature groups, the UTRA handover
// command, public-warning texts).

#include <stdio.h>
#include <string.h>

#include "lte.h"
#include "platform/export.h"
#include "platform/sibling_exports.h"
#include "rrc/family/outside.h"

// Declared through the type its callers bind it with.
extern "C" {
// The definition at the end of the file must keep exactly this signature; a definition that
// matches takes the C linkage given here.
sibling_exports::lte::Sigvane Sigvane;
sibling_exports::lte::Sigvane_RRCMessage Sigvane_RRCMessage;
}

namespace rrc::lte {
namespace {

// Handed to the one Library in Lib(). There is a single text, which every decode clears before it
// writes, so a caller must copy a result it wants to keep past the next call.
char gSignalingText[kSignalingTextSize];

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::SignalingText;

// WCDMA channel types of the sibling decoders.
constexpr int kWcdmaHandoverToUtranCommand = 9;
constexpr int kWcdmaInterRatHandoverInfo = 141;

constexpr char kNasTitle[] = "[Nas Data] : %c";

// The NAS sections are written only for octet strings that hold octets.
void NasSection(Ref octets, int mode, int nasVersion, SignalingText& text) {
  // Callers pass choice alternatives without testing them first. One that was not selected has to
  // count as zero octets here, so that no bare title is written for it.
  if (octets.octetCount() == 0) return;
  text.AppendFormatted(kNasTitle, '\n');
  PrintNasPdu(octets.octets(), int(octets.octetCount()), mode, nasVersion);
}

// The title is a format whose %c takes the line feed. Uplink callers pass direction 0 and downlink
// callers pass 1. The print state is made anew for each call, so nothing carries over from one
// tunnelled message to the next.
void GcsnaSection(const char* title, Ref octets, int direction, SignalingText& text) {
  if (octets.octetCount() == 0) return;
  text.AppendFormatted(title, '\n');
  GcsnaPrintState state = FreshGcsnaPrintState();
  PrintGcsnaMessage(text, octets.octets(), int(octets.octetCount()), direction, &state);
}

// The text a sibling returned, at most `claimed` bytes up to its NUL.
void AppendReturned(const char* returned, int claimed, SignalingText& text) {
  // Callers start the length at 0, so a sibling that reports none adds nothing.
  if (returned == nullptr || claimed <= 0) return;
  text.Append(returned, strnlen(returned, size_t(claimed)));
}

// The feature groups of a decoded UE-EUTRA-Capability and of its release-9
// additions.
void CapabilityAdditions(CodecSession& s, Ref cap) {
  using C = R::UE_EUTRA_Capability;
  Ref fgi = cap[C::featureGroupIndicators];
  // The bit count is rounded up to whole octets: 32 indicator bits give (32 + 7) / 8 = 4.
  if (fgi.present())
    PrintFeatureGroupIndicators(fgi.bitOctets(), (fgi.bitCount() + 7) / 8, s.text());
  // The release-9 additions sit inside an octet string below two nested extensions. The chain is
  // walked without a test at each level, so it relies on a missing level giving a Ref that is not
  // present.
  Ref late = cap[C::nonCriticalExtension][R::UE_EUTRA_Capability_v920_IEs::nonCriticalExtension]
                [R::UE_EUTRA_Capability_v940_IEs::lateNonCriticalExtension];
  // The octet string is decoded into the session's tree before its field can be looked up.
  Ref add = late.contained(s.tree())[R::UE_EUTRA_Capability_v9a0_IEs::featureGroupIndRel9Add_r9];
  if (add.present())
    PrintFeatureGroupIndicatorsRel9Add(add.bitOctets(), (add.bitCount() + 7) / 8, s.text());
}

// Goes through the containers in message order. E-UTRA ones are decoded here and printed with
// their feature groups, UTRA ones go to the WCDMA sibling, and other radio technologies add
// nothing below the header.
void UeCapabilitySection(CodecSession& s, Ref list) {
  if (list.size() == 0) return;
  SignalingText& text = s.text();
  text.AppendFormatted("\n'\n%s : %c", "[UE CAPABILITY INFORMATION]", '\n');
  for (size_t i = 0; i < list.size(); ++i) {
    Ref entry = list[i];
    Ref container = entry[R::UE_CapabilityRAT_Container::ueCapabilityRAT_Container];
    const int64_t rat = entry[R::UE_CapabilityRAT_Container::rat_Type].enumerated();
    if (rat == R::RAT_Type::eutra) {
      // The container holds a complete encoding of its own, hence a second decode with the
      // capability as the root type. A failure skips this entry and lets the following ones print.
      asn1::DecodeResult r = s.tree().decodeAs(R::UE_EUTRA_Capability::type.id, container.value());
      if (!r) continue;
      asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s);
      CapabilityAdditions(s, Ref(r.value));
    } else if (rat == R::RAT_Type::utra) {
      platform::SiblingLibrary r8 = rrc::family::BindOutside(rrc::family::outside::kWcdmaR8);
      auto fn = r8.Function<rrc::family::SigvaneFn>("Sigvane");
      // Without the sibling's function this entry is left out and the rest of the text still
      // stands.
      if (fn == nullptr) continue;
      int n = 0;
      const char* returned =
          fn(kWcdmaInterRatHandoverInfo, container.octets(), int(container.octetCount()), &n, 1, 0);
      // The text is copied while r8 is still in scope, because the pointer came from that library.
      AppendReturned(returned, n, text);
    }
  }
}

// A UE radio access capability: the UECapabilityInformation it holds and
// that message's capability containers.
void RadioAccessCapabilitySections(CodecSession& s, Ref info) {
  using X = IN::UERadioAccessCapabilityInformation;
  Ref ies = info[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::ueRadioAccessCapabilityInformation_r8];
  Ref inner =
      ies[IN::UERadioAccessCapabilityInformation_r8_IEs::ue_RadioAccessCapabilityInfo].contained(
          s.tree());
  // If the octet string is absent or does not decode, the outer message's value notation stands
  // alone.
  if (!inner) return;
  s.text().AppendFormatted("%c[%s] : %c", '\n', "UECapabilityInformation", '\n');
  asn1::printValueNotation(s.schema(), inner.value(), CodecSession::Sink, &s);
  using U = R::UECapabilityInformation;
  Ref r8 = inner[U::criticalExtensions][U::criticalExtensions_::c1]
                [U::criticalExtensions_::c1_::ueCapabilityInformation_r8];
  // From here the containers take the same route as those of a UECapabilityInformation received on
  // the UL-DCCH.
  UeCapabilitySection(s, r8[R::UECapabilityInformation_r8_IEs::ue_CapabilityRAT_ContainerList]);
}

// Runs after the whole message has been printed and appends what value notation leaves as octets.
// A Ref converts to true for the selected alternative, so at most one branch runs, and a message
// without embedded content adds nothing.
void UlDcchSections(CodecSession& s, Ref message, int nasVersion) {
  using M = R::UL_DCCH_MessageType::c1_;
  SignalingText& text = s.text();
  Ref c1 = message[R::UL_DCCH_Message::message][R::UL_DCCH_MessageType::c1];
  if (Ref m = c1[M::rrcConnectionSetupComplete]) {
    using X = R::RRCConnectionSetupComplete;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::rrcConnectionSetupComplete_r8];
    NasSection(ies[R::RRCConnectionSetupComplete_r8_IEs::dedicatedInfoNAS], 0, nasVersion, text);
  } else if (Ref m = c1[M::ulInformationTransfer]) {
    using X = R::ULInformationTransfer;
    using T = R::ULInformationTransfer_r8_IEs::dedicatedInfoType_;
    Ref type = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::ulInformationTransfer_r8]
                [R::ULInformationTransfer_r8_IEs::dedicatedInfoType];
    // Both alternatives are tried without a test. They belong to one choice, so at most one of the
    // two calls finds octets and writes a section.
    NasSection(type[T::dedicatedInfoNAS], 0, nasVersion, text);
    GcsnaSection("               [dedicatedInfoCDMA2000_1XRTT] : %c",
                 type[T::dedicatedInfoCDMA2000_1XRTT], 0, text);
  } else if (Ref m = c1[M::ulHandoverPreparationTransfer]) {
    using X = R::ULHandoverPreparationTransfer;
    using I = R::ULHandoverPreparationTransfer_r8_IEs;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::ulHandoverPreparationTransfer_r8];
    // Here the kind of content is named by a separate field and not by a choice, so it must be
    // checked before the octets are read as a 1xRTT message.
    if (ies[I::cdma2000_Type].enumerated() == R::CDMA2000_Type::type1XRTT)
      GcsnaSection("               [DedicatedInfoCDMA2000_1XRTT] : %c", ies[I::dedicatedInfo], 0,
                   text);
  } else if (Ref m = c1[M::ueCapabilityInformation]) {
    using X = R::UECapabilityInformation;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::ueCapabilityInformation_r8];
    UeCapabilitySection(s, ies[R::UECapabilityInformation_r8_IEs::ue_CapabilityRAT_ContainerList]);
  }
}

// A HandoverToUTRANCommand through the WCDMA sibling, after ",\n".
void UtraHandoverCommand(Ref handover, SignalingText& text) {
  // The container's encoding depends on the target technology, and the WCDMA sibling reads the
  // UTRA one.
  if (handover[R::Handover::targetRAT_Type].enumerated() != R::Handover::targetRAT_Type_::utra)
    return;
  Ref container = handover[R::Handover::targetRAT_MessageContainer];
  platform::SiblingLibrary r9 = rrc::family::BindOutside(rrc::family::outside::kWcdmaR9);
  auto fn = r9.Function<rrc::family::SigvaneFn>("Sigvane");
  if (fn == nullptr) return;
  int n = 0;
  const char* returned =
      fn(kWcdmaHandoverToUtranCommand, container.octets(), int(container.octetCount()), &n, 1, 0);
  // Tested before the separator is written, so a failed sibling call leaves no stray comma behind.
  if (returned == nullptr) return;
  text.Append(",\n", 2);
  AppendReturned(returned, n, text);
}

// The downlink counterpart of UlDcchSections: NAS mode and tunnelling direction are 1 here. The
// handover command and the CS fallback content are reached through the purpose of
// MobilityFromEUTRACommand.
void DlDcchSections(CodecSession& s, Ref message, int nasVersion) {
  using M = R::DL_DCCH_MessageType::c1_;
  SignalingText& text = s.text();
  Ref c1 = message[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1];
  if (Ref m = c1[M::csfbParametersResponseCDMA2000]) {
    using X = R::CSFBParametersResponseCDMA2000;
    // This message has its r8 alternative directly under criticalExtensions, without the c1 level
    // that the other branches pass through.
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::csfbParametersResponseCDMA2000_r8];
    GcsnaSection("               [mobilityParameters] : %c",
                 ies[R::CSFBParametersResponseCDMA2000_r8_IEs::mobilityParameters], 1, text);
  } else if (Ref m = c1[M::dlInformationTransfer]) {
    using X = R::DLInformationTransfer;
    using T = R::DLInformationTransfer_r8_IEs::dedicatedInfoType_;
    Ref type = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::dlInformationTransfer_r8]
                [R::DLInformationTransfer_r8_IEs::dedicatedInfoType];
    NasSection(type[T::dedicatedInfoNAS], 1, nasVersion, text);
    GcsnaSection("               [dedicatedInfoCDMA2000_1XRTT] : %c",
                 type[T::dedicatedInfoCDMA2000_1XRTT], 1, text);
  } else if (Ref m = c1[M::handoverFromEUTRAPreparationRequest]) {
    using X = R::HandoverFromEUTRAPreparationRequest;
    Ref ies = m[X::criticalExtensions][X::criticalExtensions_::c1]
               [X::criticalExtensions_::c1_::handoverFromEUTRAPreparationRequest_r8];
    GcsnaSection("               [mobilityParameters] : %c",
                 ies[R::HandoverFromEUTRAPreparationRequest_r8_IEs::mobilityParameters], 1, text);
  } else if (Ref m = c1[M::mobilityFromEUTRACommand]) {
    using X = R::MobilityFromEUTRACommand;
    using C = X::criticalExtensions_::c1_;
    Ref c = m[X::criticalExtensions][X::criticalExtensions_::c1];
    // The r8 and r9 alternatives have separate types, so the purpose is looked up with the names
    // of its own version. A handover ends in the same helper either way, while the e-CSFB purpose
    // is looked up in r9.
    if (Ref r8 = c[C::mobilityFromEUTRACommand_r8]) {
      using I = R::MobilityFromEUTRACommand_r8_IEs;
      if (Ref h = r8[I::purpose][I::purpose_::handover]) UtraHandoverCommand(h, text);
    } else if (Ref r9 = c[C::mobilityFromEUTRACommand_r9]) {
      using I = R::MobilityFromEUTRACommand_r9_IEs;
      Ref purpose = r9[I::purpose];
      if (Ref h = purpose[I::purpose_::handover]) {
        UtraHandoverCommand(h, text);
      } else if (Ref e = purpose[I::purpose_::e_CSFB_r9]) {
        // With the fallback indicator set, the message content gets no section.
        if (!r9[I::cs_FallbackIndicator].boolean())
          GcsnaSection("               [MessageContCDMA2000-1XRTT-r9] : %c",
                       e[R::E_CSFB_r9::messageContCDMA2000_1XRTT_r9], 1, text);
      }
    }
  } else if (Ref m = c1[M::rrcConnectionReconfiguration]) {
    using X = R::RRCConnectionReconfiguration;
    Ref list = m[X::criticalExtensions][X::criticalExtensions_::c1]
                [X::criticalExtensions_::c1_::rrcConnectionReconfiguration_r8]
                [R::RRCConnectionReconfiguration_r8_IEs::dedicatedInfoNASList];
    // One message can carry several NAS PDUs; each gets its own title, in list order.
    for (size_t i = 0; i < list.size(); ++i) NasSection(list[i], 1, nasVersion, text);
  }
}

}  // namespace

// Decodes `data` as `pdu`, prints the value notation and then appends the sections for the
// channel. `type` packs two things: 0x1105 means channel 5 with data coding scheme 0x11. The
// caller must pass a `pdu` that fits the channel, since the section functions look fields up by
// that message's types. A null return leaves *outLength as it was.
const char* DecodeTypeToText(uint32_t pdu, int type, const uint8_t* data, int length,
                             int* outLength, int nasVersion) {
  rrc::family::Library& lib = Lib();
  try {
    rrc::family::SessionScope scope(lib);
    if (!scope) return nullptr;
    CodecSession& s = *scope.get();
    // Cleared before the arguments are checked, so even a rejected call drops the previous text.
    lib.text().Clear();
    const uint8_t dcs = uint8_t(type >> 8);
    const int channel = type & 0xFF;
    if (pdu == asn1::kNoType || data == nullptr || length < 0) return nullptr;
    asn1::DecodeResult r = s.tree().decode(pdu, data, size_t(length));
    if (!r) return nullptr;
    asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s);
    Ref value(r.value);
    if (channel == 1) UlDcchSections(s, value, nasVersion);
    if (channel == 3) DlDcchSections(s, value, nasVersion);
    if (channel == 5) WarningSections(value, dcs, s.text());
    if (channel == 100) CapabilityAdditions(s, value);
    if (channel == kChannelRadioAccessCapability) RadioAccessCapabilitySections(s, value);
    // Taken after the sections, so that the length covers them too.
    if (outLength != nullptr) *outLength = lib.text().Length();
    return lib.text().Text();
  } catch (...) {
    // An exception must not leave through the C exports; the half-written text is dropped and the
    // caller sees the same null as for a failed decode.
    lib.text().Clear();
    return nullptr;
  }
}

namespace {

// Picks the root type from the low byte alone. The full `type` still goes along, because the data
// coding scheme is in the next byte.
const char* DecodeToText(int type, const uint8_t* data, int length, int* outLength,
                         int nasVersion) {
  return DecodeTypeToText(ChannelPdu(type & 0xFF), type, data, length, outLength, nasVersion);
}

}  // namespace

// The library is built on the first call, and the language guarantees that simultaneous first
// callers get the same finished object.
rrc::family::Library& Lib() {
  // The buffer is static storage that nothing has written yet.
  static rrc::family::Library library(asn1::lte::schema(), gSignalingText, sizeof gSignalingText,
                                      true);
  return library;
}

}  // namespace rrc::lte

TOVAN_EXPORT const char* Sigvane(int type, const unsigned char* data, int length, int* outLength,
                                 int nasVersion) {
  return rrc::lte::DecodeToText(type, data, length, outLength, nasVersion);
}

TOVAN_EXPORT const char* Sigvane_RRCMessage(int type, const unsigned char* data, int length,
                                            int nasVersion) {
  // This export has no way to report the length, so it is received here and dropped.
  int n = 0;
  return rrc::lte::DecodeToText(type, data, length, &n, nasVersion);
}
