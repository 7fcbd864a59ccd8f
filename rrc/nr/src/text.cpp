// The text path: a message or bare type as "name = value" text with the
// library's own sections (NAS PDUs, nested containers, the E-UTRA texts of
// the LTE sibling).

#include <string.h>

#include "nr.h"
#include "platform/export.h"
#include "platform/sibling_exports.h"
#include "rrc/family/outside.h"
#include "rrc/nr/sigvane38331.h"

// Declared through the type its callers bind it with.
extern "C" {
// These two lines declare functions, not variables, since each sibling_exports name is a function
// type. Both have C linkage, so a definition further down whose parameters or result differ from
// that type is refused by the compiler.
sibling_exports::nr::Sigvane Sigvane;
sibling_exports::nr::Sigvane38331 Sigvane38331;
}

namespace rrc::nr {
namespace {

// The storage that Lib() gives its library object for the signaling text. It is static, so the
// text a call returns outlives that call, but the next call writes over it.
char gSignalingText[kSignalingTextSize];
// Bit 15 of the flags of the latest text call.
bool gDecodeContainers = false;

constexpr size_t kCapabilityBound = 6000000;
constexpr size_t kScgBound = 1000000;

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::SignalingText;

// Puts the title on its own line below a line with a single apostrophe: "[MasterCellGroup]" comes
// out as a line break, ', a line break, "[MasterCellGroup] : " and a last line break.
void AppendSectionTitle(const char* title, SignalingText& text) {
  text.AppendFormatted("\n'\n%s : %c", title, '\n');
}

// The octets of a container decoded as `type` in the call's session and
// printed under printName below bound; nothing when it does not decode.
void PrintContainer(CodecSession& s, Ref octets, asn1::TypeId type, const char* printName,
                    size_t bound) {
  if (!octets) return;
  // The container is decoded into the tree that also holds the outer message. Callers go on
  // reading that message afterwards, so this step has to leave earlier values intact.
  asn1::DecodeResult r = s.tree().decodeAs(type.id, octets.value());
  if (!r) return;
  BoundedText out{&s.text(), bound};
  PrintValue(s.schema(), r.value, printName, out);
}

// Appends up to `count` characters of a text that a sibling library returned.
void AppendReturned(SignalingText& text, const char* returned, int count) {
  // The count is an upper limit: strnlen stops at a terminator before it, so "abc" with a count of
  // 10 appends 3 characters. A null text or a count of zero or less appends nothing.
  if (returned == nullptr || count <= 0) return;
  text.Append(returned, strnlen(returned, size_t(count)));
}

// Prints either the secondary or the master cell group of a reconfiguration, never both. Once the
// v1540 extension is there the function ends inside that branch, and the master cell group is
// looked at only without it.
void PrintMrdcSecondaryCellGroup(CodecSession& s, Ref reconfiguration) {
  Ref ies = reconfiguration[N::RRCReconfiguration::criticalExtensions]
                           [N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration];
  Ref v1530 = ies[N::RRCReconfiguration_IEs::nonCriticalExtension];
  if (!v1530) return;
  SignalingText& text = s.text();
  if (Ref v1540 = v1530[N::RRCReconfiguration_v1530_IEs::nonCriticalExtension]) {
    Ref scg = v1540[N::RRCReconfiguration_v1540_IEs::nonCriticalExtension]
                   [N::RRCReconfiguration_v1560_IEs::mrdc_SecondaryCellGroupConfig]
                   [N::RRCReconfiguration_v1560_IEs::mrdc_SecondaryCellGroupConfig_::setup]
                   [N::MRDC_SecondaryCellGroupConfig::mrdc_SecondaryCellGroup];
    using Scg = N::MRDC_SecondaryCellGroupConfig::mrdc_SecondaryCellGroup_;
    // An E-UTRA secondary group is no type of this module, so its octets go to the LTE library,
    // which returns finished text. The heading is written only after that call has returned a
    // text, so a failed call leaves no heading behind.
    if (Ref eutra = scg[Scg::eutra_SCG]) {
      platform::SiblingLibrary lte = rrc::family::BindOutside(rrc::family::outside::kLteRb50);
      auto fn = lte.Function<rrc::family::Sigvane38331Fn>("Sigvane38331");
      if (fn == nullptr) return;
      int n = 0;
      const char* returned = fn(103, eutra.octets(), int(eutra.octetCount()), &n, 0);
      if (returned == nullptr) return;
      text.AppendFormatted("%c[%s] : %c", '\n', "LTE RRC Data", '\n');
      AppendReturned(text, returned, n);
    } else if (Ref nr = scg[Scg::nr_SCG]) {
      // Here the heading comes before the decoding, so it stays in the text even when the
      // container is empty or does not decode.
      AppendSectionTitle("[MRDC_SecondaryCellGroup]", text);
      if (nr.octetCount() > 0)
        PrintContainer(s, nr, N::RRCReconfiguration::type, "RRCReconfiguration", kScgBound);
    }
    return;
  }
  if (Ref master = v1530[N::RRCReconfiguration_v1530_IEs::masterCellGroup]) {
    AppendSectionTitle("[MasterCellGroup]", text);
    PrintContainer(s, master, N::CellGroupConfig::type, "CellGroupConfig", kCapabilityBound);
  }
}

// Adds the master cell group carried by an RRCSetup. The path is walked without checks in between,
// and the one test on its end covers every other kind of DL-CCCH message.
void DlCcchSections(CodecSession& s, Ref message) {
  Ref ies = message[N::DL_CCCH_Message::message][N::DL_CCCH_MessageType::c1]
                   [N::DL_CCCH_MessageType::c1_::rrcSetup][N::RRCSetup::criticalExtensions]
                   [N::RRCSetup::criticalExtensions_::rrcSetup];
  if (!ies) return;
  s.text().AppendFormatted("[MasterCellGroup] : %c", '\n');
  PrintContainer(s, ies[N::RRCSetup_IEs::masterCellGroup], N::CellGroupConfig::type,
                 "CellGroupConfig", kPrintBound);
}

void CapabilityFilters(CodecSession& s, Ref ies) {
  Ref list = ies[N::UECapabilityEnquiry_IEs::ue_CapabilityRAT_RequestList];
  for (size_t i = 0; i < list.size(); ++i) {
    Ref request = list[i];
    Ref filter = request[N::UE_CapabilityRAT_Request::capabilityRequestFilter];
    if (!filter) continue;
    // Both NR and EN-DC requests filter with UE-CapabilityRequestFilterNR;
    // an E-UTRA request's filter is an E-UTRA type, not one of this module.
    switch (request[N::UE_CapabilityRAT_Request::rat_Type].enumerated()) {
      case N::RAT_Type::nr:
      case N::RAT_Type::eutra_nr:
        PrintContainer(s, filter, N::UE_CapabilityRequestFilterNR::type,
                       "UE_CapabilityRequestFilterNR", kPrintBound);
        break;
      default:
        break;
    }
  }
}

void MobilityToEutra(CodecSession& s, Ref ies) {
  using Ies = N::MobilityFromNRCommand_IEs;
  // The container holds a message of the target system, and only an E-UTRA one has a library to
  // read it here; other targets add nothing. The returned text goes in without a heading.
  if (ies[Ies::targetRAT_Type].enumerated() != Ies::targetRAT_Type_::eutra) return;
  platform::SiblingLibrary lte = rrc::family::BindOutside(rrc::family::outside::kLteRb50);
  auto fn = lte.Function<rrc::family::SigvaneLteFn>("Sigvane");
  Ref container = ies[Ies::targetRAT_MessageContainer];
  if (fn == nullptr || container.octetCount() == 0) return;
  int n = 0;
  const char* returned = fn(3, container.octets(), int(container.octetCount()), &n, 8);
  AppendReturned(s.text(), returned, n);
}

void NasOf(CodecSession& s, Ref octets) {
  if (octets) PrintNasPdu(octets.octets(), octets.octetCount(), s.text(), 1);
}

// Picks the one alternative of c1 that is set and adds what its nested octets hold. An alternative
// without a branch here adds nothing beyond the message text already printed.
void DlDcchSections(CodecSession& s, Ref message) {
  using C1 = N::DL_DCCH_MessageType::c1_;
  Ref c1 = message[N::DL_DCCH_Message::message][N::DL_DCCH_MessageType::c1];
  if (Ref m = c1[C1::dlInformationTransfer]) {
    NasOf(s, m[N::DLInformationTransfer::criticalExtensions]
              [N::DLInformationTransfer::criticalExtensions_::dlInformationTransfer]
              [N::DLInformationTransfer_IEs::dedicatedNAS_Message]);
  } else if (Ref m = c1[C1::rrcReconfiguration]) {
    // The cell group is printed before the NAS messages, which fixes their order in the text. The
    // NAS list sits in the v1530 extension, and each of its entries is one PDU of its own.
    PrintMrdcSecondaryCellGroup(s, m);
    Ref list = m[N::RRCReconfiguration::criticalExtensions]
                [N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration]
                [N::RRCReconfiguration_IEs::nonCriticalExtension]
                [N::RRCReconfiguration_v1530_IEs::dedicatedNAS_MessageList];
    for (size_t i = 0; i < list.size(); ++i) NasOf(s, list[i]);
  } else if (Ref m = c1[C1::ueCapabilityEnquiry]) {
    CapabilityFilters(s, m[N::UECapabilityEnquiry::criticalExtensions]
                          [N::UECapabilityEnquiry::criticalExtensions_::ueCapabilityEnquiry]);
  } else if (Ref m = c1[C1::mobilityFromNRCommand]) {
    Ref ies = m[N::MobilityFromNRCommand::criticalExtensions]
               [N::MobilityFromNRCommand::criticalExtensions_::mobilityFromNRCommand];
    if (ies) MobilityToEutra(s, ies);
  }
}

void Capabilities(CodecSession& s, Ref ies) {
  Ref list = ies[N::UECapabilityInformation_IEs::ue_CapabilityRAT_ContainerList];
  if (!list) return;
  // Capabilities can be very long, so they are expanded only when the caller set the container
  // flag; otherwise one hint line takes their place. A message without the list has returned by
  // now and gets no hint.
  if (!gDecodeContainers) {
    s.text().AppendFormatted(
        "\n'\n%s  %c", "Please run Decode Container in pop-up menu to decode this message", '\n');
    return;
  }
  if (list.size() > 0) AppendSectionTitle("[UE CAPABILITY INFORMATION]", s.text());
  for (size_t i = 0; i < list.size(); ++i) {
    Ref c = list[i];
    if (c[N::UE_CapabilityRAT_Container::rat_Type].enumerated() != N::RAT_Type::nr) continue;
    PrintContainer(s, c[N::UE_CapabilityRAT_Container::ue_CapabilityRAT_Container],
                   N::UE_NR_Capability::type, "UE_NR_Capability", kCapabilityBound);
  }
}

void UlDcchSections(CodecSession& s, Ref message) {
  using C1 = N::UL_DCCH_MessageType::c1_;
  Ref c1 = message[N::UL_DCCH_Message::message][N::UL_DCCH_MessageType::c1];
  if (Ref m = c1[C1::rrcSetupComplete]) {
    Ref nas = m[N::RRCSetupComplete::criticalExtensions]
               [N::RRCSetupComplete::criticalExtensions_::rrcSetupComplete]
               [N::RRCSetupComplete_IEs::dedicatedNAS_Message];
    if (nas.octetCount() > 0) NasOf(s, nas);
  } else if (Ref m = c1[C1::ulInformationTransfer]) {
    NasOf(s, m[N::ULInformationTransfer::criticalExtensions]
              [N::ULInformationTransfer::criticalExtensions_::ulInformationTransfer]
              [N::ULInformationTransfer_IEs::dedicatedNAS_Message]);
  } else if (Ref m = c1[C1::rrcResumeComplete]) {
    NasOf(s, m[N::RRCResumeComplete::criticalExtensions]
              [N::RRCResumeComplete::criticalExtensions_::rrcResumeComplete]
              [N::RRCResumeComplete_IEs::dedicatedNAS_Message]);
  } else if (Ref m = c1[C1::ueCapabilityInformation]) {
    Ref ies = m[N::UECapabilityInformation::criticalExtensions]
               [N::UECapabilityInformation::criticalExtensions_::ueCapabilityInformation];
    if (ies) Capabilities(s, ies);
  }
}

void DecodeToText(int channelType, const uint8_t* data, int length, int* outLength, int flags) {
  // Kept in a file variable because Capabilities reads it several calls further down. Flags 0x8000
  // gives true, 0x7FFF gives false.
  gDecodeContainers = (flags >> 15) & 1;
  rrc::family::SessionScope scope(Lib());
  if (!scope) return;
  CodecSession& s = *scope.get();
  SignalingText& text = s.text();
  text.AppendFormatted("[5G-NR RRC_f90 Signaling Data] : %c", '\n');
  // Only the low 8 bits choose the channel, so 0x103 is looked up as 3. An unknown channel or
  // empty input leaves just the header line in the text.
  const Channel* ch = FindChannel(unsigned(channelType) & 0xFF);
  if (ch != nullptr && data != nullptr && length > 0) {
    asn1::DecodeResult r = s.tree().decode(ch->type, data, size_t(length));
    if (r) {
      BoundedText out{&text, kPrintBound};
      bool printed = PrintValue(s.schema(), r.value, ch->printName, out);
      Ref message(r.value);
      // The sections need the decoded message, and those for codes 4 and 6 also need its printing
      // to have succeeded. Code 3 asks only for the decoding.
      if (ch->code == 3) DlCcchSections(s, message);
      if (printed && ch->code == 4) DlDcchSections(s, message);
      if (printed && ch->code == 6) UlDcchSections(s, message);
    }
  }
  // Taken last, so that the length includes the sections added after the message.
  if (outLength != nullptr) *outLength = text.Length();
}

}  // namespace

rrc::family::Library& Lib() {
  // The buffer is static storage that nothing has written yet.
  static rrc::family::Library library(asn1::nr::schema(), gSignalingText, sizeof gSignalingText,
                                      true);
  return library;
}

// Checks no room itself: Sink and PrintOctetsHex ask Fits first. Without a text object it writes n
// characters and a terminator, so the buffer needs n + 1 free bytes.
void BoundedText::Put(const char* piece, size_t n) {
  if (text != nullptr) {
    text->Append(piece, n);
    return;
  }
  memcpy(buffer + length, piece, n);
  length += n;
  buffer[length] = '\0';
}

bool BoundedText::Sink(void* self, const char* piece, size_t n) {
  auto* b = static_cast<BoundedText*>(self);
  if (!b->Fits(n)) return false;
  b->Put(piece, n);
  return true;
}

int PrintOctetsHex(const char* name, size_t count, const uint8_t* octets, BoundedText& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  const size_t nameLength = strlen(name);
  // The full line is measured up front, so it is written whole or not at all. A 3-letter name with
  // 2 octets needs 3 + 5 + 4 + 1 = 13 characters: name, " = 0x", digits, line break.
  const size_t line = nameLength + 5 + 2 * count + 1;
  if (!out.Fits(line)) return 1;
  out.Put(name, nameLength);
  out.Put(" = 0x", 5);
  char chunk[512];
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    chunk[k++] = kDigits[octets[i] >> 4];
    chunk[k++] = kDigits[octets[i] & 15];
    // Two digits go in per octet and 512 is even, so the chunk fills exactly, after 256 octets.
    // Emptying it at once also keeps room for the final line break.
    if (k == sizeof chunk) {
      out.Put(chunk, k);
      k = 0;
    }
  }
  chunk[k++] = '\n';
  out.Put(chunk, k);
  return 0;
}

bool PrintValue(const asn1::Schema& schema, const asn1::Value* value, const char* printName,
                BoundedText& out) {
  asn1::NamedStyle style;
  style.underscoreNames = true;
  // The octet hook writes straight into the same output as the sink, which is why it ignores the
  // sink it is passed.
  style.hookCtx = &out;
  // A left-out octet string is not a failure: printing goes on after it.
  style.octets = [](void* ctx, const char* name, const uint8_t* data, size_t n, asn1::Sink, void*) {
    PrintOctetsHex(name, n, data, *static_cast<BoundedText*>(ctx));
    return true;
  };
  return asn1::printNamed(schema, value, printName, BoundedText::Sink, &out, style);
}

}  // namespace rrc::nr

namespace {

const char* TextExport(int channelType, const unsigned char* data, int length, int* outLength,
                       int flags) {
  rrc::family::SignalingText& text = rrc::nr::Lib().text();
  try {
    // Clearing first means a call that fails early returns an empty text and not the one before.
    // Exceptions stop here because the callers bind a C function; what was appended until then is
    // still returned.
    text.Clear();
    rrc::nr::DecodeToText(channelType, data, length, outLength, flags);
  } catch (...) {
  }
  return text.Text();
}

}  // namespace

TOVAN_EXPORT const char* Sigvane(int channelType, const unsigned char* data, int length,
                                 int* outLength, int flags) {
  return TextExport(channelType, data, length, outLength, flags);
}

// One entry under two names.
TOVAN_EXPORT const char* Sigvane38331(int channelType, const unsigned char* data, int length,
                                      int* outLength, int flags) __attribute__((alias("Sigvane")));
