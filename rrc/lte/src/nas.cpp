// NAS PDUs handed to the NAS decoder libraries: their text into the decoded
// text, their message code into the message-kind record, and the GUTI query.

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "lte.h"
#include "platform/export.h"
#include "rrc/family/outside.h"

namespace rrc::lte {
namespace {

// Size of the text buffer lent to the NAS library, which is not told this limit through the call.
constexpr size_t kNasTextSize = 100000;
// Low four bits of the discriminator octet that send a PDU to the Stratalink library; other values
// go to the library chosen by version.
constexpr int kStratalinkDiscriminator = 9;

constexpr char kFormatError[] = "Decoding Format Error! So, this tool cannot decode this message.";
constexpr char kCipheredError[] =
    "Decoding Format Error! So, this tool cannot decode this message due to ciphered hex.";
// Pins the exact lengths of both texts, without the terminating zero, so that a stray edit to the
// wording fails the build.
static_assert(sizeof kFormatError - 1 == 64 && sizeof kCipheredError - 1 == 84);

// The octet holding the protocol discriminator; -1 when it lies outside the
// PDU.
int DiscriminatorIndex(int mode, int length) {
  // The tens digit of the mode is the octet's index: mode 0 gives octet 0, and modes 10 and 110
  // both give octet 1. For mode 10 and a one-octet PDU the result is -1.
  const int at = (mode % 100) / 10;
  return at >= 0 && at < length ? at : -1;
}

// A security-protected EPS mobility-management header.
bool Ciphered(uint8_t octet) {
  // The low half 7 is the EPS mobility-management discriminator and the high half, 1 to 4, the
  // security header type. A plain header, 0x07, does not match.
  return octet == 0x17 || octet == 0x27 || octet == 0x37 || octet == 0x47;
}

// The kind bridge's libraries are never unloaded once loaded.
platform::SiblingLibrary& KeptLibrary(const char* name) {
  // Map entries keep their address when others are added, so the returned references stay valid. A
  // library that failed to load is tried again on the next call.
  static std::map<std::string, platform::SiblingLibrary> kept;
  platform::SiblingLibrary& lib = kept[name];
  if (!lib.Loaded()) lib = rrc::family::BindOutside(name);
  return lib;
}

void ForwardNasGutiInfo(asn1::Ref nas, int mode, void* const values[8], int version) {
  // Also covers a message without a NAS part: its empty Ref ends here and the host's values stay
  // untouched.
  if (nas.octetCount() == 0) return;
  // lib has to stay in scope until fn returns, because fn points into it.
  platform::SiblingLibrary lib = rrc::family::BindOutside(NasLibraryForVersion(version));
  auto fn = lib.Function<rrc::family::GetNasGutiInfoFn>("GetNas_GUTI_Info");
  if (fn == nullptr) return;
  fn(nas.octets(), int(nas.octetCount()), mode, values[0], values[1], values[2], values[3],
     values[4], values[5], values[6], values[7]);
}

}  // namespace

// Version 0 picks the combined library, 1 to 5 pick entries 0 to 4, and everything else, negative
// numbers included, picks entry 5. So version 3 gives kNasVersions[2] and version 9 gives
// kNasVersions[5].
const char* NasLibraryForVersion(int version) {
  using namespace rrc::family::outside;
  switch (version) {
    case 0:
      return kNasAll;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return kNasVersions[version - 1];
    default:
      return kNasVersions[5];
  }
}

void PrintNasPdu(const uint8_t* nas, int length, int mode, int version) {
  if (nas == nullptr || length <= 0) return;
  // Below mode 100 a leading zero octet means there is nothing to decode; from 100 upwards such a
  // PDU is passed on.
  if (mode < 100 && nas[0] == 0) return;
  const int at = DiscriminatorIndex(mode, length);
  if (at < 0) return;
  // Both libraries are bound in this scope so that whichever one fn comes from lives until the
  // call is over.
  platform::SiblingLibrary stratalink = rrc::family::BindOutside(rrc::family::outside::kStratalink);
  platform::SiblingLibrary versioned = rrc::family::BindOutside(NasLibraryForVersion(version));
  // The two libraries export the call under different names but are used through one signature. An
  // octet of 0x29 has the low half 9 and goes to Stratalink; 0x27 goes to the versioned library.
  rrc::family::PrintNASMessageRetValFn fn =
      (nas[at] & 0x0F) == kStratalinkDiscriminator
          ? stratalink.Function<rrc::family::PrintNASMessageRetValFn>("PrintNASMessage")
          : versioned.Function<rrc::family::PrintNASMessageRetValFn>("PrintNASMessageRetVal");
  if (fn == nullptr) return;
  std::vector<char> buffer(kNasTextSize, 0);
  int outLength = 0;
  // Text length and status are separate results: a failing call may still have produced text,
  // which is then appended ahead of the error line.
  const int failed = fn(nas, length, buffer.data(), &outLength, mode);
  rrc::family::SignalingText& text = Lib().text();
  if (outLength > 0) {
    // The count is the other library's: never past its buffer.
    size_t n = size_t(outLength);
    if (n > kNasTextSize) n = kNasTextSize;
    text.Append(buffer.data(), n);
  }
  // The octet at the discriminator index picks the wording: 0x27 blames ciphering, 0x07 the
  // format.
  if (failed != 0) text.Append(Ciphered(nas[at]) ? kCipheredError : kFormatError);
}

void ChooseNasKind(const uint8_t* nas, int length, int mode, int version, int* record, int flag) {
  // Outlives the call, which is why the libraries come from KeptLibrary: unloading one would leave
  // this pointer dangling.
  static rrc::family::GetNasDataChosenFn bound = nullptr;
  if (nas == nullptr || length <= 0 || record == nullptr) return;
  if (mode < 100 && nas[0] == 0) return;
  const int at = DiscriminatorIndex(mode, length);
  if (at < 0) return;
  platform::SiblingLibrary& stratalink = KeptLibrary(rrc::family::outside::kStratalink);
  platform::SiblingLibrary& versioned = KeptLibrary(NasLibraryForVersion(version));
  platform::SiblingLibrary& chosen =
      (nas[at] & 0x0F) == kStratalinkDiscriminator ? stratalink : versioned;
  if (chosen.Loaded()) bound = chosen.Function<rrc::family::GetNasDataChosenFn>("GetNasDataChosen");
  if (bound == nullptr) return;
  // Room for an int-wide write, though the code is 16 bits.
  uint32_t code = flag == 1 ? 0xFFFD : 0xFFFE;
  // The code was preset to 0xFFFD for flag 1 and to 0xFFFE otherwise, so if the library writes
  // none, slot 9 receives 65533 or 65534 as a marker.
  uint16_t half;
  bound(nas, length, mode, reinterpret_cast<int16_t*>(&code), record, nullptr);
  // Takes the first two bytes, where a 16-bit write through the pointer lands. The unsigned type
  // keeps 0xFFFE as 65534 instead of -2 when it is widened for the slot.
  memcpy(&half, &code, sizeof half);
  // Must follow the call, since the library gets the same record and could otherwise overwrite the
  // slot.
  SetChosenSlot(record, 9, int32_t(half));
}

void SetChosenSlot(int* record, int slot, int32_t value) {
  // The record is treated as 16 four-byte slots; slot 9 starts at byte 36, and slots outside 0 to
  // 15 are ignored.
  if (record == nullptr || slot < 0 || slot >= 16) return;
  memcpy(reinterpret_cast<unsigned char*>(record) + 4 * slot, &value, sizeof value);
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_LTE_GetNas_GUTI_Info(int channelType, const unsigned char* data,
                                              int length, void* v4, void* v5, void* v6, void* v7,
                                              void* v8, void* v9, void* v10, void* v11,
                                              int nasVersion) {
  namespace R = rrc::lte::R;
  using asn1::Ref;
  rrc::family::Library& lib = rrc::lte::Lib();
  try {
    rrc::family::SessionScope scope(lib);
    if (!scope) return 0;
    // Channel 1 is the uplink and 3 the downlink dedicated channel; others answer 1 without a
    // decode.
    if (data == nullptr || length < 0 || (channelType != 1 && channelType != 3)) return 1;
    rrc::family::CodecSession& s = *scope.get();
    void* const values[8] = {v4, v5, v6, v7, v8, v9, v10, v11};
    const uint32_t pdu = rrc::lte::ChannelPdu(channelType);
    asn1::DecodeResult r = s.tree().decode(pdu, data, size_t(length));
    if (!r) return 1;
    if (channelType == 1) {
      using M = R::UL_DCCH_MessageType::c1_;
      Ref c1 = Ref(r.value)[R::UL_DCCH_Message::message][R::UL_DCCH_MessageType::c1];
      // Uplink NAS travels either in an information transfer or inside the connection setup
      // complete; other uplink messages forward nothing.
      if (Ref m = c1[M::ulInformationTransfer]) {
        using X = R::ULInformationTransfer;
        Ref nas = m[X::criticalExtensions][X::criticalExtensions_::c1]
                   [X::criticalExtensions_::c1_::ulInformationTransfer_r8]
                   [R::ULInformationTransfer_r8_IEs::dedicatedInfoType]
                   [R::ULInformationTransfer_r8_IEs::dedicatedInfoType_::dedicatedInfoNAS];
        // Mode 0 marks an uplink PDU and mode 1, further down, a downlink one. If the transfer
        // carries something other than NAS, nas is empty and nothing is called.
        rrc::lte::ForwardNasGutiInfo(nas, 0, values, nasVersion);
      } else if (Ref m = c1[M::rrcConnectionSetupComplete]) {
        using X = R::RRCConnectionSetupComplete;
        Ref nas = m[X::criticalExtensions][X::criticalExtensions_::c1]
                   [X::criticalExtensions_::c1_::rrcConnectionSetupComplete_r8]
                   [R::RRCConnectionSetupComplete_r8_IEs::dedicatedInfoNAS];
        rrc::lte::ForwardNasGutiInfo(nas, 0, values, nasVersion);
      }
    } else {
      using X = R::DLInformationTransfer;
      Ref nas = Ref(r.value)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1]
                            [R::DL_DCCH_MessageType::c1_::dlInformationTransfer]
                            [X::criticalExtensions][X::criticalExtensions_::c1]
                            [X::criticalExtensions_::c1_::dlInformationTransfer_r8]
                            [R::DLInformationTransfer_r8_IEs::dedicatedInfoType]
                            [R::DLInformationTransfer_r8_IEs::dedicatedInfoType_::dedicatedInfoNAS];
      rrc::lte::ForwardNasGutiInfo(nas, 1, values, nasVersion);
    }
    return 1;
  } catch (...) {
    // An exception answers 1 here, so 0 is left to mean that no codec session was available.
    return 1;
  }
}
