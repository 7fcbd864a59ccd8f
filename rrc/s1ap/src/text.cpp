// The text export: the PDU and its body printed, annotated and re-indented,
// every protocol IE's value decoded as its own type and placed under it, NAS
// PDUs and UE radio capabilities printed by the outside libraries.

#include <string.h>

#include "asn1/print.h"
#include "asn1/read.h"
#include "platform/export.h"
#include "rrc/family/outside.h"
#include "rrc/s1ap/sigvane36413.h"
#include "s1ap.h"

namespace rrc::s1ap {
namespace {

// Turns the octets of one S1AP PDU into annotated text. The export decodes and prints the outer
// value, then DecodeBody finds the procedure, prints its body and walks the body's protocol IEs.
// IE values are decoded by identifier, and lists recurse into their items. Text gathers in the
// per-call TextWork: the outer and body prints must be flushed into the result before brace
// positions are recorded, since IE texts are inserted after those braces. The finished result is
// copied into one static buffer shared by successive calls, so a returned text lasts until the
// next call.
char gSignalingText[kSignalingTextSize];

// The NAS decoder library receives this much room; its count is clamped to it.
constexpr size_t kNasTextSize = 100000;

using asn1::Ref;

struct Call {
  rrc::family::CodecSession& session;
  TextWork work;
  platform::SiblingLibrary nas;
  platform::SiblingLibrary lte;
  int nasMode;
  int lteNasVersion;
};

// The lambda captures nothing, so it can be passed as a plain callback; the string to fill travels
// through the context pointer instead.
std::string Print(Call& call, const asn1::Value* v) {
  std::string out;
  asn1::printValueNotation(
      call.session.schema(), v,
      [](void* ctx, const char* t, size_t n) {
        static_cast<std::string*>(ctx)->append(t, n);
        return true;
      },
      &out);
  return out;
}

// An absent optional address returns the print unchanged, so calls can be chained for items with
// several addresses. The bit count goes along with the octets because an address need not fill its
// last octet: 12 bits AB C print as 171.192.
std::string WithAddress(const std::string& print, const char* name, Ref address) {
  if (!address) return print;
  return PrintTransportLayerAddress(name, print, address.bitCount(), address.bitOctets());
}

// Prints a NAS PDU one level below the IE that carries it. An empty PDU or an unavailable library
// adds nothing, while a decoder that reports no text gives the IE's failure block.
void PrintNas(Call& call, Ref nas, int64_t id, int level) {
  if (nas.octetCount() == 0) return;
  auto fn = call.nas.Function<rrc::family::PrintNASMessageFn>("PrintNASMessage");
  if (fn == nullptr) return;
  // The extra zeroed octet lies beyond the room promised to the decoder.
  std::vector<char> buffer(kNasTextSize + 1, 0);
  int length = 0;
  fn(nas.octets(), int(nas.octetCount()), buffer.data(), &length, call.nasMode);
  if (length > 0) {
    // The reported count is not relied on alone: a count of 5000000 is clamped to 100000, and a
    // NUL found earlier ends the text there.
    const size_t n = strnlen(buffer.data(), std::min(size_t(length), kNasTextSize));
    call.work.AppendReindented(std::string(buffer.data(), n), level + 1, true);
  } else {
    call.work.AppendValueParsingError(id, level + 1);
  }
}

// Declared ahead because Items and this function call each other.
void DecodeProtocolIeValue(Call& call, int64_t id, const asn1::Value* open, int level);

// List items are themselves protocol IE fields, so they take the same path as top-level IEs. A
// list at level 3 has its items at level 4 and their NAS text at level 5.
void Items(Call& call, Ref list, int level) {
  for (size_t i = 0; i < list.size(); ++i) {
    Ref item = list[i];
    DecodeProtocolIeValue(call, item[K::ProtocolIE_Field::id].integer(-1),
                          item[K::ProtocolIE_Field::value].value(), level);
  }
}

// The identifier selects the type to decode as. An unknown identifier adds no text; a value that
// does not fit its type adds a failure block, and the caller's loop goes on with the next IE.
void DecodeProtocolIeValue(Call& call, int64_t id, const asn1::Value* open, int level) {
  const IeEntry* e = FindIe(id);
  if (e == nullptr || open == nullptr) return;
  asn1::DecodeResult r = call.session.tree().decodeAs(e->type.id, open);
  if (!r) {
    call.work.AppendValueParsingError(id, level);
    return;
  }
  Ref v(r.value);
  std::string print = Print(call, r.value);
  TextWork& w = call.work;
  switch (e->cls) {
    case IeClass::kPlain:
      w.AppendReindented(print, level, true);
      return;
    // This class ignores the nesting level: inside a list at level 3 it still prints at 3, not 4.
    case IeClass::kPlainL3:
      w.AppendReindented(print, 3, true);
      return;
    case IeClass::kList:
      w.AppendReindented(print, level, true);
      Items(call, v, level + 1);
      return;
    case IeClass::kAddress:
      // Every type of this class names the element transportLayerAddress
      // as its member 1.
      w.AppendReindented(WithAddress(print, "transportLayerAddress", v[asn1::Field{e->type.id, 1}]),
                         level, true);
      return;
    case IeClass::kSpecial:
      break;
  }
  switch (id) {
    case 14: {
      using T = C::E_RABDataForwardingItem;
      // Both rewrites work on the same string, the second on what the first returned; it is
      // appended once both are done.
      print = WithAddress(print, "dL-transportLayerAddress", v[T::dL_transportLayerAddress]);
      print = WithAddress(print, "uL-TransportLayerAddress", v[T::uL_TransportLayerAddress]);
      w.AppendReindented(print, level, true);
      return;
    }
    case 20: {
      using T = C::E_RABAdmittedItem;
      print = WithAddress(print, "transportLayerAddress", v[T::transportLayerAddress]);
      print = WithAddress(print, "dL-transportLayerAddress", v[T::dL_transportLayerAddress]);
      print = WithAddress(print, "uL-TransportLayerAddress", v[T::uL_TransportLayerAddress]);
      w.AppendReindented(print, level, true);
      return;
    }
    case 17: {
      using T = C::E_RABToBeSetupItemBearerSUReq;
      w.AppendReindented(WithAddress(print, "transportLayerAddress", v[T::transportLayerAddress]),
                         level, true);
      PrintNas(call, v[T::nAS_PDU], id, level);
      return;
    }
    case 52: {
      using T = C::E_RABToBeSetupItemCtxtSUReq;
      w.AppendReindented(WithAddress(print, "transportLayerAddress", v[T::transportLayerAddress]),
                         level, true);
      PrintNas(call, v[T::nAS_PDU], id, level);
      return;
    }
    // This item's print gets no address rewrite, only the NAS text after it.
    case 36:
      w.AppendReindented(print, level, true);
      PrintNas(call, v[C::E_RABToBeModifiedItemBearerModReq::nAS_PDU], id, level);
      return;
    // The IE value itself is the NAS PDU, so v is passed rather than a member of it. The false
    // leaves out the quote lines that frame other IE texts.
    case 26:
      w.AppendReindented(print, level, false);
      PrintNas(call, v, id, level);
      return;
    case 74: {
      w.AppendReindented(print, level, true);
      auto fn = call.lte.Function<rrc::family::SigvaneRrcMessageFn>("Sigvane_RRCMessage");
      if (fn == nullptr) return;
      // The octets hold a UERadioAccessCapabilityInformation: the LTE
      // decoder's channel type of that single type.
      constexpr int kLteRadioAccessCapability = 108;
      const char* text =
          fn(kLteRadioAccessCapability, v.octets(), int(v.octetCount()), call.lteNasVersion);
      // Without a returned text the IE keeps just the print of its octets.
      if (text == nullptr) return;
      std::string copy;
      rrc::family::CopyReturnedText(text, kSignalingTextSize, copy);
      w.AppendReindented(copy, level + 1, false);
      return;
    }
    default:
      w.AppendReindented(print, level, true);
      return;
  }
}

// The three PDU alternatives share one layout, so members are addressed by position in the
// message's own type: 0 is the procedure code and 2 the body's open value.
void DecodeBody(Call& call, Ref message, uint32_t choice) {
  const int64_t code = message[asn1::Field{message.value()->proto, 0}].integer(-1);
  const Procedure* p = FindProcedure(choice, code);
  if (p == nullptr) return;
  const asn1::Value* open = message[asn1::Field{message.value()->proto, 2}].value();
  asn1::DecodeResult r = call.session.tree().decodeAs(p->body.id, open);
  TextWork& w = call.work;
  // The outer print is still pending here; the export's last flush writes it out together with
  // this block.
  if (!r) {
    w.AppendValueParsingError(code, p->name, 1);
    return;
  }
  w.AppendReindented(AnnotateProtocolIeIds(Print(call, r.value)), 1, false);
  // The body must be in the result before its braces are located, and the braces must be located
  // before IE texts with braces of their own are inserted.
  w.FlushIeText();
  w.RecordBracePositions();
  // A private message's first member holds private IEs, whose ids are not protocol IE identifiers,
  // so the walk below must not see them.
  if (code == kPrivateMessage && choice == 1) return;
  Ref ies = Ref(r.value)[asn1::Field{p->body.id, 0}];
  for (size_t i = 0; i < ies.size(); ++i) {
    Ref field = ies[i];
    DecodeProtocolIeValue(call, field[K::ProtocolIE_Field::id].integer(-1),
                          field[K::ProtocolIE_Field::value].value(), 3);
    // Brace 0 closes the outer PDU, so the first field's brace is 1. The index follows the field's
    // place in the list, so an IE without text does not shift the later ones.
    w.InsertIeText(i + 1);
  }
}

}  // namespace

rrc::family::Library& Lib() {
  // The buffer is static storage that nothing has written yet.
  static rrc::family::Library lib(asn1::s1ap::schema(), gSignalingText, sizeof gSignalingText,
                                  true);
  return lib;
}

}  // namespace rrc::s1ap

using namespace rrc::s1ap;

// Octets that do not decode, a null pdu or a length of zero or less give an empty text. NULL means
// that no session was obtained or an exception was caught, and outLength is then left unwritten.
TOVAN_EXPORT const char* LTERRCSignaling(const unsigned char* pdu, int length, int* outLength,
                                         int nasMode, int lteNasVersion) {
  try {
    rrc::family::Library& lib = Lib();
    rrc::family::SessionScope scope(lib);
    if (!scope) return nullptr;
    // Cleared before decoding so that a failed decode cannot return the previous call's text.
    lib.text().Clear();
    Call call{*scope.get(), {}, {}, {}, nasMode, lteNasVersion};
    call.lte = rrc::family::BindOutside(rrc::family::outside::kLteRb50);
    call.nas = rrc::family::BindOutside(rrc::family::outside::kNasB40);
    if (pdu != nullptr && length > 0) {
      asn1::DecodeResult r = call.session.tree().decode(
          asn1::s1ap::S1AP_PDU_Descriptions::S1AP_PDU::type, pdu, size_t(length));
      if (r) {
        call.work.AppendReindented(Print(call, r.value), 0, false);
        Ref pduRef(r.value);
        const uint32_t choice = pduRef.choice();
        if (choice >= 1 && choice <= 3) DecodeBody(call, pduRef.chosen(), choice);
        // Needed when DecodeBody was not entered or returned before its own flush, as for a
        // procedure without a table entry.
        call.work.FlushIeText();
      }
    }
    // Only the result is cut, at the buffer's end.
    lib.text().Append(call.work.result.data(), call.work.result.size());
    if (outLength != nullptr) *outLength = lib.text().Length();
    return lib.text().Text();
  } catch (...) {
    return nullptr;
  }
}
