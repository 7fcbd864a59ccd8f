// The text exports: a WCDMA message or single type as value notation with the
// library's own sections (NAS PDUs, the setup-complete extension and E-UTRA
// capability, tunnelled CDMA2000 messages).

#include <stdio.h>
#include <string.h>

#include "platform/export.h"
#include "platform/sibling_exports.h"
#include "rrc/family/bits.h"
#include "rrc/family/outside.h"
#include "umts.h"

// Declared through the type its callers bind it with.
extern "C" {
// The definition at the end must agree with this function type, so a change of signature has to be
// made in both places.
sibling_exports::wcdma::Sigvane Sigvane;
}

namespace rrc::umts {
namespace {

// Backing store of the one library text. Each decode clears that text and writes it anew, so a
// caller must copy what it was given before the next call.
char gSignalingText[kSignalingTextSize];

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::SignalingText;

// Five characters without the terminating zero, which is the length its use below passes.
constexpr char kSeparator[] = "\n,\n,\n";

using SetupComplete = C::UL_DCCH_MessageType;
using Sc = P::RRCConnectionSetupComplete;
using ScLater = Sc::v370NonCriticalExtensions_::v380NonCriticalExtensions_::
    v3a0NonCriticalExtensions_::laterNonCriticalExtensions_;

// The setup-complete r3 extension is printed after the message, not in place.
bool PrintsItself(void*, const asn1::Schema&, const asn1::Value* parent, uint32_t index) {
  // Matches the parent's type as well as the field index, because the index alone also occurs in
  // other types. The root value has no parent and never matches.
  constexpr asn1::Field f = ScLater::rrcConnectionSetupComplete_r3_add_ext;
  return parent != nullptr && parent->proto == f.type && index == f.index;
}

// The whole octets of a CDMA2000 payload, hex, ten a line.
void PrintPayloadOctets(const uint8_t* octets, uint32_t count, SignalingText& text) {
  // With 12 octets, octet 0 opens an indented line, octet 9 ends it, octet 10 opens the next and
  // octet 11 ends that as the last. A count of 0 prints nothing.
  for (uint32_t i = 0; i < count; ++i) {
    if (i + 1 == count || i % 10 == 9)
      text.AppendFormatted(" %02X%c", octets[i], '\n');
    else if (i % 10 == 0)
      text.AppendFormatted("                       %02X", octets[i]);
    else
      text.AppendFormatted(" %02X", octets[i]);
  }
}

void PrintCdma2000List(Ref list, bool uplink, rrc::family::GetUHDMFn uhdm, SignalingText& text) {
  // Numbers the printed messages, not the list entries: when entry 0 is skipped, entry 1 appears
  // as MessageList[0].
  int n = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Ref payload = list[i][I::CDMA2000_Message::payload];
    const uint32_t bits = payload.bitCount();
    // Downlink needs a whole octet, while uplink accepts a single bit because the identity printer
    // below takes a bit count. A 5-bit uplink payload gets its headings, no octets, and still
    // reaches that printer.
    if (bits < (uplink ? 1u : 8u)) continue;
    if (uplink)
      text.AppendFormatted("                  CDMA2000 MessageList[%d]%c", n, '\n');
    else
      text.AppendFormatted("%c                  CDMA2000 MessageList[%d]%c", '\n', n, '\n');
    text.AppendFormatted("                   payload :%c", '\n');
    // Rounds down, so 20 bits print as 2 octets and the last 4 bits are not shown in hex.
    const uint32_t octets = bits / 8;
    PrintPayloadOctets(payload.bitOctets(), octets, text);
    if (uplink) {
      PrintCdma2000MobileIdentity(payload.bitOctets(), bits, text);
    } else if (uhdm != nullptr) {
      // Without the outside function the hex octets stand alone.
      const char* returned = uhdm(payload.bitOctets(), int(octets), 10);
      if (returned != nullptr) text.Append(returned);
    }
    ++n;
  }
}

void SetupCompleteSections(CodecSession& s, Ref m) {
  SignalingText& text = s.text();
  using L = Sc::v370NonCriticalExtensions_;
  // Each extension is nested in the one before it. A missing link gives an empty Ref that carries
  // through the rest of the path, so only the end needs testing.
  Ref later =
      m[Sc::v370NonCriticalExtensions][L::v380NonCriticalExtensions]
       [L::v380NonCriticalExtensions_::v3a0NonCriticalExtensions]
       [L::v380NonCriticalExtensions_::v3a0NonCriticalExtensions_::laterNonCriticalExtensions];
  if (later) {
    // This is the field PrintsItself matches in the main printout; both must name the same field,
    // or it would appear twice or not at all.
    if (Ref ext = later[ScLater::rrcConnectionSetupComplete_r3_add_ext]) {
      text.Append(kSeparator, 5);
      // A BIT STRING container: its contents constraint names the
      // RRCConnectionSetupComplete-r3-add-ext-IEs.
      asn1::DecodeResult r = s.tree().decodeContained(ext.value());
      if (r) asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s);
    }
    using G = ScLater::v3g0NonCriticalExtensions_;
    using V5 = G::v4b0NonCriticalExtensions_::v590NonCriticalExtensions_;
    // Goes down the same nesting from v3g0 to v690. The container found there is a string with its
    // own encoding, so contained() must decode it before the path can go on inside.
    Ref v690 = later[ScLater::v3g0NonCriticalExtensions][G::v4b0NonCriticalExtensions]
                    [G::v4b0NonCriticalExtensions_::v590NonCriticalExtensions]
                    [V5::v5c0NonCriticalExtensions]
                    [V5::v5c0NonCriticalExtensions_::v690NonCriticalExtensions];
    Ref container = v690[V5::v5c0NonCriticalExtensions_::v690NonCriticalExtensions_::
                             rrcConnectionSetupComplete_v690ext]
                        [P::RRCConnectionSetupComplete_v690ext_IEs::ueCapabilityContainer]
                            .contained(s.tree());
    using U = I::UE_CapabilityContainer_IEs::v6b0NonCriticalExtensions_;
    using U7 = U::v6e0NonCriticalExtensions_::v770NonCriticalExtensions_;
    Ref eutra = container[I::UE_CapabilityContainer_IEs::v6b0NonCriticalExtensions]
                         [U::v6e0NonCriticalExtensions]
                         [U::v6e0NonCriticalExtensions_::v770NonCriticalExtensions]
                         [U7::v790NonCriticalExtensions]
                         [U7::v790NonCriticalExtensions_::v860NonCriticalExtensions]
                         [U7::v790NonCriticalExtensions_::v860NonCriticalExtensions_::
                              ue_RATSpecificCapability_v860ext]
                         [I::InterRAT_UE_RadioAccessCapability_v860ext::eutra_RadioAccessCapability]
                         [I::EUTRA_RadioAccessCapability::ue_EUTRA_Capability];
    // The capability is encoded by the LTE specification, not this schema, so its octets go to the
    // LTE library's own text export.
    if (eutra) {
      platform::SiblingLibrary lte = rrc::family::BindOutside(rrc::family::outside::kLteRb50);
      auto fn = lte.Function<rrc::family::SigvaneLteFn>("Sigvane");
      if (fn != nullptr) {
        int n = 0;
        const char* returned = fn(100, eutra.octets(), int(eutra.octetCount()), &n, 0);
        // Appended while the library object is still in scope, since the text comes from that
        // library.
        if (returned != nullptr) text.Append(returned);
      }
    }
  }
  // Outside the test for later extensions, because this list belongs to the base message and can
  // be present without them. Only its first entry is examined.
  Ref rat = m[Sc::ue_RATSpecificCapability];
  Ref first = rat[size_t(0)];
  if (Ref cdma = first[I::InterRAT_UE_RadioAccessCapability::cdma2000])
    PrintCdma2000List(cdma[I::InterRAT_UE_RadioAccessCapability::cdma2000_::cdma2000_MessageList],
                      true, nullptr, text);
}

void UlDcchSections(CodecSession& s, Ref message) {
  Ref m = message[C::UL_DCCH_Message::message];
  // The message type is a choice, so one branch at most applies; other uplink messages add no
  // section. The 0 given to PrintNasOf is the uplink value, where the downlink transfer passes 1.
  if (Ref t = m[SetupComplete::initialDirectTransfer]) {
    PrintNasOf(t[P::InitialDirectTransfer::nas_Message], 0);
  } else if (Ref t = m[SetupComplete::uplinkDirectTransfer]) {
    PrintNasOf(t[P::UplinkDirectTransfer::nas_Message], 0);
  } else if (Ref t = m[SetupComplete::rrcConnectionSetupComplete]) {
    SetupCompleteSections(s, t);
  }
}

// An absent list has size 0, which lets the caller pass both message versions without testing
// which one is there. Entries under 8 bits are skipped and the rest are cut to whole octets.
void GsmMessages(Ref list, int mode) {
  for (size_t i = 0; i < list.size(); ++i) {
    Ref g = list[i];
    const uint32_t bits = g.bitCount();
    if (bits < 8) continue;
    PrintNasPdu(g.bitOctets(), int(bits / 8), mode, 0);
  }
}

void DlDcchSections(CodecSession& s, Ref message) {
  using D = C::DL_DCCH_MessageType;
  Ref m = message[C::DL_DCCH_Message::message];
  if (Ref t = m[D::downlinkDirectTransfer]) {
    PrintNasOf(
        t[P::DownlinkDirectTransfer::r3][P::DownlinkDirectTransfer::r3_::downlinkDirectTransfer_r3]
         [P::DownlinkDirectTransfer_r3_IEs::nas_Message],
        1);
  } else if (Ref t = m[D::handoverFromUTRANCommand_GSM]) {
    using G = P::HandoverFromUTRANCommand_GSM;
    using R3 = P::HandoverFromUTRANCommand_GSM_r3_IEs;
    using R6 = P::HandoverFromUTRANCommand_GSM_r6_IEs;
    GsmMessages(
        t[G::r3][G::r3_::handoverFromUTRANCommand_GSM_r3][R3::gsm_message]
         [R3::gsm_message_::gsm_MessageList][R3::gsm_message_::gsm_MessageList_::gsm_Messages],
        0);
    // r3 and later_than_r3 exclude each other, so at most one of the two calls prints anything.
    // The mode tells the NAS printer which form it has: 0 for r3, 1 for r6.
    GsmMessages(t[G::later_than_r3][G::later_than_r3_::criticalExtensions]
                 [G::later_than_r3_::criticalExtensions_::r6]
                 [G::later_than_r3_::criticalExtensions_::r6_::handoverFromUTRANCommand_GSM_r6]
                 [R6::gsm_message][R6::gsm_message_::gsm_MessageList]
                 [R6::gsm_message_::gsm_MessageList_::gsm_Messages],
                1);
  } else if (Ref t = m[D::handoverFromUTRANCommand_CDMA2000]) {
    using H2 = P::HandoverFromUTRANCommand_CDMA2000;
    Ref list = t[H2::r3][H2::r3_::handoverFromUTRANCommand_CDMA2000_r3]
                [P::HandoverFromUTRANCommand_CDMA2000_r3_IEs::cdma2000_MessageList];
    // Held in a local until the list is printed, since the function pointer comes from this
    // library. If the function is not found, the list is printed with octets only.
    platform::SiblingLibrary parsing = rrc::family::BindOutside(rrc::family::outside::kParsing);
    PrintCdma2000List(list, false, parsing.Function<rrc::family::GetUHDMFn>("GetUHDM"), s.text());
  }
}

}  // namespace

// Built on the first call and shared by the exports that call it, including the SIB kind export,
// so they work on the same library object and text.
rrc::family::Library& Lib() {
  // The buffer is static storage that nothing has written yet.
  static rrc::family::Library library(asn1::umts::schema(), gSignalingText, sizeof gSignalingText,
                                      true);
  return library;
}

// Prints the whole message as value notation, then appends the sections for its channel. Returns
// null on any failure, and writes outLength only on success.
const char* DecodeToText(int channelType, const uint8_t* data, int length, int* outLength,
                         int nasMode, int slot, int* sibStatus) {
  (void)nasMode;
  // Reset before anything can fail, so an early return never leaves the status of an earlier call.
  // Only the BCCH-BCH branch is given the pointer afterwards.
  if (sibStatus != nullptr) *sibStatus = 0;
  // Taken outside the try block because the handler needs it to clear the text.
  rrc::family::Library& lib = Lib();
  try {
    rrc::family::SessionScope scope(lib);
    // Returns before the text is cleared: without a session this call must not touch it.
    if (!scope) return nullptr;
    CodecSession& s = *scope.get();
    lib.text().Clear();
    const uint32_t pdu = ChannelPdu(channelType);
    if (pdu == asn1::kNoType || data == nullptr || length < 0) return nullptr;
    asn1::DecodeResult r = s.tree().decode(pdu, data, size_t(length));
    if (!r) return nullptr;
    asn1::InPlace inPlace;
    inPlace.tree = &s.tree();
    inPlace.printsItself = PrintsItself;
    asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s, inPlace);
    Ref message(r.value);
    // The sections append to the same text, so they have to follow the main printout. They read
    // through Refs into r, which must therefore live until they are done.
    if (channelType == 1) UlDcchSections(s, message);
    if (channelType == 3) DlDcchSections(s, message);
    if (channelType == 4) BcchBchSections(s, message, slot, sibStatus);
    // Measured last, so that the length includes the appended sections.
    if (outLength != nullptr) *outLength = lib.text().Length();
    return lib.text().Text();
  } catch (...) {
    // Drops a half-written text, so no partial output stays behind after a throw.
    lib.text().Clear();
    return nullptr;
  }
}

}  // namespace rrc::umts

TOVAN_EXPORT const char* Sigvane(int channelType, const unsigned char* data, int length,
                                 int* outLength, int nasMode, int key) {
  // The slot is taken whatever the channel type, so a new key occupies one of the 100 slots even
  // if it never sends system information, until SigvaneTermination releases it. Key -1, and any
  // new key once all slots are taken, shares slot 0.
  const int slot = rrc::umts::AcquireSlotForKey(key);
  return rrc::umts::DecodeToText(channelType, data, length, outLength, nasMode, slot, nullptr);
}

// Differs from Sigvane only in reporting the SIB status. The segments of one SIB must come with
// the same key, since the key selects the reassembly buffer; both exports reach the same buffer
// for the same key.
TOVAN_EXPORT const char* SigvaneSIB(int channelType, const unsigned char* data, int length,
                                    int* outLength, int nasMode, int* sibStatus, int key) {
  const int slot = rrc::umts::AcquireSlotForKey(key);
  return rrc::umts::DecodeToText(channelType, data, length, outLength, nasMode, slot, sibStatus);
}
