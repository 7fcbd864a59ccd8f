// NAS PDUs handed to the NAS decoder libraries, the exports that hand NAS
// octets out or forward them to the NAS library's value exports, and the
// export through which the NAS library has RRC containers printed.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/sibling_exports.h"
#include "rrc/family/outside.h"
#include "umts.h"

// Declared through the type its callers bind it with.
extern "C" {
// Declaring the export through the shared type makes the compiler check that the definition
// further down still matches the signature its callers bind.
sibling_exports::wcdma::SigvaneOnlyStratalink SigvaneOnlyStratalink;
}

namespace rrc::umts {
namespace {

// Sizes the buffer PrintNasPdu gives the decoder and caps the text SigvaneOnlyStratalink copies
// out, where one byte of it goes to the terminator.
constexpr size_t kNasTextSize = 100000;
constexpr char kFailureText[] =
    "   Decoding Format Error! So, this tool cannot decode this message.";
// The count leaves out the terminating zero, as the Append in PrintNasPdu does. Rewording the text
// to another length stops the build here.
static_assert(sizeof kFailureText - 1 == 67);

// A nas-Message holds at most 4,095 octets.
constexpr size_t kNasOctetBufferSize = 4096;
// Shared by the whole process: GetNasMessage returns a pointer to it, so a caller must copy the
// octets before the next call overwrites them, and must not free it.
unsigned char gNasOctetBuffer[kNasOctetBufferSize];

using asn1::Ref;
using rrc::family::CodecSession;

// The downlinkDirectTransfer r3 nas-Message of a DL-DCCH message.
Ref DownlinkNas(Ref message) {
  return message[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::downlinkDirectTransfer]
                [P::DownlinkDirectTransfer::r3]
                [P::DownlinkDirectTransfer::r3_::downlinkDirectTransfer_r3]
                [P::DownlinkDirectTransfer_r3_IEs::nas_Message];
}

// The nas-Message of a UL or DL direct transfer with its message choice;
// false when the octets do not decode.
bool FindNas(CodecSession& s, int channelType, const uint8_t* data, int length, Ref& nas,
             int& choice) {
  // Channel type 1 is read as UL-DCCH and 3 as DL-DCCH; any other number becomes kNoType and is
  // turned away by the next test.
  uint32_t type = channelType == 1   ? C::UL_DCCH_Message::type.id
                  : channelType == 3 ? C::DL_DCCH_Message::type.id
                                     : asn1::kNoType;
  if (type == asn1::kNoType || data == nullptr || length < 0) return false;
  asn1::DecodeResult r = s.tree().decode(type, data, size_t(length));
  if (!r) return false;
  Ref message(r.value);
  if (channelType == 1) {
    Ref m = message[C::UL_DCCH_Message::message];
    choice = int(m.choice());
    // Only these two uplink messages carry a NAS PDU here. For any other message nas stays an
    // empty Ref while choice still tells which message it was.
    if (Ref t = m[C::UL_DCCH_MessageType::uplinkDirectTransfer])
      nas = t[P::UplinkDirectTransfer::nas_Message];
    else if (Ref t = m[C::UL_DCCH_MessageType::initialDirectTransfer])
      nas = t[P::InitialDirectTransfer::nas_Message];
  } else {
    choice = int(message[C::DL_DCCH_Message::message].choice());
    nas = DownlinkNas(message);
  }
  // True says that the message decoded, not that a NAS PDU was found, so callers must test nas
  // separately.
  return true;
}

// Copies `length` octets of nas into out (of `capacity` bytes), never more
// than it holds.
int CopyNas(Ref nas, unsigned char* out, size_t capacity) {
  // With a capacity of 4,096, a PDU of 20 octets gives n = 20 and one of 5,000 would give 4,096.
  // The result is the number copied, not the PDU's own length.
  const size_t n = nas.octetCount() < capacity ? nas.octetCount() : capacity;
  if (n > 0) memcpy(out, nas.octets(), n);
  return int(n);
}

}  // namespace

// Appends to the library's shared text without clearing it, so the caller decides what stands
// before the PDU. One octet of the PDU chooses which of two NAS libraries does the decoding.
void PrintNasPdu(const uint8_t* nas, int length, int mode, int ignored) {
  (void)ignored;
  if (nas == nullptr || length <= 0) return;
  // A PDU starting with a zero octet is skipped silently, without even the failure text, unless
  // mode is 100 or more.
  if (mode < 100 && nas[0] == 0) return;
  rrc::family::SignalingText& text = Lib().text();
  platform::SiblingLibrary eps = rrc::family::BindOutside(rrc::family::outside::kNasB40);
  platform::SiblingLibrary others = rrc::family::BindOutside(rrc::family::outside::kNasOthers);
  // The tens digit of mode is the index of the octet to look at: mode 110 gives 10 / 10 = 1, so
  // nas[1]; mode 7 gives 0, so nas[0]. An index outside the PDU leaves pd at -1, which selects
  // others.
  const int at = (mode % 100) / 10;
  int pd = -1;
  if (at >= 0 && at < length) pd = nas[at] & 0x0F;
  // Only the low four bits count: an octet of 0x27 gives 7 and goes to eps, while 0x28 gives 8 and
  // goes to others.
  platform::SiblingLibrary& lib = pd == 2 || pd == 7 ? eps : others;
  auto fn = lib.Function<rrc::family::PrintNASMessageFn>("PrintNASMessage");
  int outLength = 0;
  // Zero-filled so that the strnlen below stops where the written text ends, even if the reported
  // count is larger.
  std::vector<char> buffer(kNasTextSize, 0);
  // When the export can't be bound, outLength stays 0 and the failure text is appended instead.
  if (fn != nullptr) fn(nas, length, buffer.data(), &outLength, mode);
  if (outLength > 0) {
    // The count is the other library's: never past its buffer.
    const size_t n = size_t(outLength) < kNasTextSize ? size_t(outLength) : kNasTextSize;
    text.Append(buffer.data(), strnlen(buffer.data(), n));
  } else {
    text.Append(kFailureText, sizeof kFailureText - 1);
  }
}

// A result of 0 can mean a missing export or empty input as well as the library's own answer. The
// library gets code as a signed 16-bit pointer and record as a pointer to 32-bit integers, so
// record must point to storage suited to that.
int ChooseNasKind(const uint8_t* nas, int length, int mode, unsigned short* code, void* record) {
  platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kNasOthers);
  auto fn = lib.Function<rrc::family::GetNasDataChosenFn>("GetNasDataChosen");
  if (fn == nullptr || nas == nullptr || length <= 0) return 0;
  return fn(nas, length, mode, reinterpret_cast<int16_t*>(code), static_cast<int32_t*>(record),
            nullptr);
}

// Goes to the kStratalink library, unlike the other value lookups here, which use kNasOthers. The
// record is passed through untouched, so its layout is a matter between the caller and that
// library.
int ForwardNasSmQos(const uint8_t* nas, int length, int direction, void* record) {
  platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kStratalink);
  auto fn = lib.Function<rrc::family::GetNasSMQoSFn>("GetNasSMQoS");
  if (fn == nullptr || nas == nullptr || length <= 0) return 0;
  return fn(nas, length, direction, record);
}

}  // namespace rrc::umts

using namespace rrc::umts;

// The returned pointer belongs to the library's shared text and holds this PDU's text only until
// that text is next changed. Callers that need it longer must copy it.
TOVAN_EXPORT const char* SigvaneNasMessage(const unsigned char* nas, int length, int* outLength,
                                           int mode, int ignored) {
  rrc::family::SignalingText& text = Lib().text();
  // PrintNasPdu only appends and may return without writing, so without this a null or empty PDU
  // would hand back an earlier call's text.
  text.Clear();
  try {
    PrintNasPdu(nas, length, mode, ignored);
  } catch (...) {
  }
  // Reached after an exception too: the caller then gets whatever had been appended before it was
  // thrown.
  if (outLength != nullptr) *outLength = text.Length();
  return text.Text();
}

// Null means no session, an unsupported channel type, or octets that don't decode. messageChoice
// is written whenever the message decodes, nasLength only when a NAS PDU was copied.
TOVAN_EXPORT const unsigned char* GetNasMessage(int channelType, const unsigned char* data,
                                                int length, int* nasLength, int* messageChoice) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return nullptr;
    Ref nas;
    int choice = 0;
    if (!FindNas(*scope.get(), channelType, data, length, nas, choice)) return nullptr;
    if (messageChoice != nullptr) *messageChoice = choice;
    if (nas) {
      const int n = CopyNas(nas, gNasOctetBuffer, sizeof gNasOctetBuffer);
      if (nasLength != nullptr) *nasLength = n;
    }
    return gNasOctetBuffer;
  } catch (...) {
    return nullptr;
  }
}

// The caller's buffer holds a nas-Message: 4,096 bytes at most are written.
TOVAN_EXPORT int GetNasMessageEx(int channelType, const unsigned char* data, unsigned char* out,
                                 int length, int* nasLength, int* messageChoice) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    Ref nas;
    int choice = 0;
    if (!FindNas(*scope.get(), channelType, data, length, nas, choice)) return 0;
    if (messageChoice != nullptr) *messageChoice = choice;
    // A null out skips both the copy and nasLength, yet the call still returns 1 with
    // messageChoice set, so it can serve to learn the message type alone.
    if (nas && out != nullptr) {
      const int n = CopyNas(nas, out, kNasOctetBufferSize);
      if (nasLength != nullptr) *nasLength = n;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

// Prints a container as value notation, using the library's shared text as working space, then
// copies the result to the caller and puts the former text back. Kind 12 is read as a
// HandoverToUTRANCommand and 13 as an InterRATHandoverInfo.
TOVAN_EXPORT int SigvaneOnlyStratalink(const unsigned char* data, int length, char* out,
                                       int* outLength, int kind) {
  rrc::family::Library& lib = Lib();
  rrc::family::SignalingText& text = lib.text();
  // The caller may be inside a text call of this library: its text is put
  // back byte for byte.
  std::string saved;
  // The copy is made before the text is touched, so a failed allocation can return at once with
  // nothing to restore.
  try {
    saved.assign(text.Text(), size_t(text.Length()));
  } catch (...) {
    return 0;
  }
  // Every exit after the Clear below must run this, or an outer text call would carry on with this
  // function's output.
  auto restore = [&] {
    text.Clear();
    text.Append(saved.data(), saved.size());
  };
  text.Clear();
  int result = 1;
  try {
    rrc::family::SessionScope scope(lib);
    if (!scope) {
      restore();
      return 0;
    }
    CodecSession& s = *scope.get();
    if (data != nullptr && length > 0) {
      asn1::InPlace inPlace;
      inPlace.tree = &s.tree();
      // The capability container follows the separator, not in place.
      inPlace.printsItself = [](void*, const asn1::Schema&, const asn1::Value* parent,
                                uint32_t index) {
        constexpr asn1::Field f = P::InterRATHandoverInfo::ue_CapabilityContainer_::present;
        // Both tests are needed: the index alone would also match fields of other types that sit
        // at the same position.
        return parent != nullptr && parent->proto == f.type && index == f.index;
      };
      // Any other kind, empty input or a failed decode prints nothing and still returns 1, with an
      // empty string and length 0.
      if (kind == 12) {
        asn1::DecodeResult r =
            s.tree().decode(P::HandoverToUTRANCommand::type, data, size_t(length));
        if (r) asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s, inPlace);
      } else if (kind == 13) {
        asn1::DecodeResult r = s.tree().decode(P::InterRATHandoverInfo::type, data, size_t(length));
        if (r) {
          asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s, inPlace);
          // Written for every decoded InterRATHandoverInfo, with or without a container, so the
          // first part is always closed off. The five characters are three line feeds and two
          // commas.
          text.Append("\n,\n,\n", 5);
          Ref container = Ref(r.value)[P::InterRATHandoverInfo::ue_CapabilityContainer]
                                      [P::InterRATHandoverInfo::ue_CapabilityContainer_::present];
          if (container) {
            // The container is an octet string holding a separately encoded value, so it needs a
            // decode of its own. If that fails, the text simply ends after the separator.
            asn1::DecodeResult c =
                s.tree().decodeAs(I::UE_RadioAccessCapabilityInfo::type.id, container.value());
            if (c) asn1::printValueNotation(s.schema(), c.value, CodecSession::Sink, &s);
          }
        }
      }
    }
    // The NAS library's text buffer holds 100,000 bytes.
    size_t n = size_t(text.Length());
    // Leaves room for the terminator: at most 99,999 characters plus the zero fill the 100,000
    // bytes. Longer text is cut.
    if (n > kNasTextSize - 1) n = kNasTextSize - 1;
    if (out != nullptr) {
      memcpy(out, text.Text(), n);
      out[n] = '\0';
    }
    // The length is reported even when out is null.
    if (outLength != nullptr) *outLength = int(n);
  } catch (...) {
    result = 0;
  }
  // Has to come after the copy to out, because it clears the text that was copied from.
  restore();
  return result;
}

// A result of 1 doesn't prove that record was filled: it also covers null input, a failed decode,
// a message without a NAS PDU and a missing export. Only a missing session or an exception gives
// 0.
TOVAN_EXPORT int GetNasNegotiatedQos(const unsigned char* data, int length, int ignored,
                                     void* record) {
  (void)ignored;
  try {
    platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kNasOthers);
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult r =
        scope.get()->tree().decode(C::DL_DCCH_Message::type, data, size_t(length));
    Ref nas = r ? DownlinkNas(Ref(r.value)) : Ref();
    auto fn = lib.Function<rrc::family::GetNasNegotiatedQosFn>("GetNasNegotiatedQos");
    if (nas && fn != nullptr) fn(nas.octets(), int(nas.octetCount()), 1, static_cast<int*>(record));
    return 1;
  } catch (...) {
    return 0;
  }
}

// Reads uplinkDirectTransfer only; the NAS PDU of an initialDirectTransfer, which FindNas does
// accept, is not looked at. The results follow the same rule as GetNasNegotiatedQos.
TOVAN_EXPORT int GetNasAccessPointName(const unsigned char* data, int length, int ignored,
                                       char* out) {
  (void)ignored;
  try {
    platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kNasOthers);
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult r =
        scope.get()->tree().decode(C::UL_DCCH_Message::type, data, size_t(length));
    // A failed decode starts the chain from a null value, which ends in an empty Ref, so the test
    // of nas below covers both failure and absence.
    Ref nas =
        Ref(r ? r.value
              : nullptr)[C::UL_DCCH_Message::message][C::UL_DCCH_MessageType::uplinkDirectTransfer]
                        [P::UplinkDirectTransfer::nas_Message];
    auto fn = lib.Function<rrc::family::GetNasAccessPointNameFn>("GetNasAccessPointName");
    if (nas && fn != nullptr) fn(nas.octets(), int(nas.octetCount()), out);
    return 1;
  } catch (...) {
    return 0;
  }
}

namespace {

// The DL-DCCH downlink NAS PDU handed to one of the NAS library's exports.
template <class Fn, class Call>
int ForwardDownlinkNas(int channelType, const unsigned char* data, int length, const char* name,
                       Call&& call) {
  // Shared frame of the exports below: it decodes, finds the PDU, binds the named export and lets
  // call supply the output arguments. It returns 0 for a missing session or an exception and 1 for
  // everything else, including when nothing was forwarded.
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (channelType != 3 || data == nullptr || length < 0) return 1;
    asn1::DecodeResult r =
        scope.get()->tree().decode(C::DL_DCCH_Message::type, data, size_t(length));
    Ref nas = r ? DownlinkNas(Ref(r.value)) : Ref();
    if (!nas) return 1;
    platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kNasOthers);
    // Nothing checks that Fn fits name, so each caller must pair the function type with the export
    // it belongs to.
    auto fn = lib.Function<Fn>(name);
    if (fn != nullptr) call(fn, nas.octets(), int(nas.octetCount()));
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// On a channel type other than 3 this returns 1 and leaves values and count as they were.
TOVAN_EXPORT int Sigvane_WCDMA_Get_MinNumber(int channelType, const unsigned char* data, int length,
                                             int* values, int* count, int ignored) {
  (void)ignored;
  return ForwardDownlinkNas<rrc::family::GetNasMinNumberFn>(
      channelType, data, length, "GetNasMinNumber",
      [&](auto fn, const uint8_t* nas, int n) { fn(nas, n, values, count); });
}

TOVAN_EXPORT int W_WCDMA_Get_RoutingAreaID(int channelType, const unsigned char* data, int length,
                                           char* lac, char* mcc, char* mnc, char* rac) {
  // Answers 0 for another channel, where ForwardDownlinkNas alone would answer 1.
  if (channelType != 3) return 0;
  return ForwardDownlinkNas<rrc::family::GetNasRoutingAreaIDFn>(
      channelType, data, length, "GetNasRoutingAreaID", [&](auto fn, const uint8_t* nas, int n) {
        fn(nas, n, reinterpret_cast<uint8_t*>(lac), reinterpret_cast<uint8_t*>(mcc),
           reinterpret_cast<uint8_t*>(mnc), reinterpret_cast<uint8_t*>(rac));
      });
}

// A second exported name for the same lookup, so a change to W_WCDMA_Get_RoutingAreaID changes
// both.
TOVAN_EXPORT int Sigvane_WCDMA_Get_RoutingAreaID(int channelType, const unsigned char* data,
                                                 int length, char* lac, char* mcc, char* mnc,
                                                 char* rac) {
  return W_WCDMA_Get_RoutingAreaID(channelType, data, length, lac, mcc, mnc, rac);
}
