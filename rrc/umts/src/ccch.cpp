// The E-UTRA interworking values of the CCCH messages and of the UE's
// capability: pre-redirection support, redirection carriers, capability
// update requests, multi-mode support and the E-UTRA capability octets.
//
// The callers' arrays come without a size. Each export documents the
// storage it assumes and never writes past it: 32 carriers (kTargetFreqs),
// 16 capability-update values (kUpdateValues) and 4,096 capability octets
// (kCapabilityOctets). An append at or past the capacity is left out; longer
// capability octets are not copied and their count is 0.

#include <string.h>

#include "platform/export.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;

// Decodes one message in a session of its own and hands it to `read`.
// 0 when the session cannot be set up, 1 otherwise.
template <class Read>
int WithMessage(uint32_t pdu, const unsigned char* data, int length, Read&& read) {
  // A throw from the decoder or from `read` ends here, so it does not pass out through the exports
  // built on this function. The result is still 1, and whatever `read` had stored by then stays in
  // the caller's variables.
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    // Null data or a negative length counts as nothing to read: `read` is skipped and the outputs
    // stay as they were. The test has to come before the cast below, where a length of -1 would
    // become a huge size_t.
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult r = scope.get()->tree().decode(pdu, data, size_t(length));
    // `read` runs while `scope` is still open, so it can use the session for nested decodes. A
    // failed decode skips it but still returns 1, so the return value alone does not tell a caller
    // that anything was found.
    if (r) read(*scope.get(), Ref(r.value));
    return 1;
  } catch (...) {
    return 1;
  }
}

// Appends at the caller's count, within the capacity.
void Append(int* count, int* values, int capacity, int64_t v) {
  // `*count` is input as well as output, so the caller must set it before the first append. With
  // capacity 32, a count of 30 and five new values, two are stored, the count ends at 32 and three
  // are left out. A negative count is refused because it would index before the array.
  if (count == nullptr || values == nullptr || *count < 0 || *count >= capacity) return;
  values[*count] = int(v);
  *count += 1;
}

// Serves both the reject and the release, whose v860 extensions lead to the same redirection type.
// Carriers are added after those the caller already counted.
void AppendCarriers(Ref redirection, int* count, int* earfcns) {
  using R = I::InterRATInfo_v860ext;
  // No step of the chain is tested; it relies on a lookup in an absent Ref giving another absent
  // Ref. Redirection to another technology then ends as an empty list and appends nothing.
  Ref list = redirection[I::RedirectionInfo_v860ext::interRATInfo][R::eutra]
                        [R::eutra_::eutra_TargetFreqInfoList];
  for (size_t i = 0; i < list.size(); ++i)
    Append(count, earfcns, kTargetFreqs,
           list[i][I::EUTRA_TargetFreqInfo::dlEUTRACarrierFreq].integer());
}

// The UE capability container of a setup complete, decoded.
Ref CapabilityContainer(rrc::family::CodecSession& s, Ref message) {
  Ref complete =
      message[C::UL_DCCH_Message::message][C::UL_DCCH_MessageType::rrcConnectionSetupComplete];
  // The container is looked for only behind the v690 extension of the setup complete.
  Ref v690 = paths::RRCConnectionSetupComplete_v690ext(complete);
  // The container is an encoding carried inside the message, so it takes a second decode, done
  // with the tree of the session that decoded the outer message.
  return v690[P::RRCConnectionSetupComplete_v690ext_IEs::ueCapabilityContainer].contained(s.tree());
}

// The container's v860 extension: the chain down to it present.
Ref V860(Ref container) {
  using U = I::UE_CapabilityContainer_IEs::v6b0NonCriticalExtensions_;
  using U7 = U::v6e0NonCriticalExtensions_::v770NonCriticalExtensions_;
  // Five nested extensions have to be present in this order. A container that stops at an earlier
  // one yields an absent Ref, and both callers then find no capability to report.
  return container[I::UE_CapabilityContainer_IEs::v6b0NonCriticalExtensions]
                  [U::v6e0NonCriticalExtensions]
                  [U::v6e0NonCriticalExtensions_::v770NonCriticalExtensions]
                  [U7::v790NonCriticalExtensions]
                  [U7::v790NonCriticalExtensions_::v860NonCriticalExtensions];
}

using V860Ext =
    I::UE_CapabilityContainer_IEs::v6b0NonCriticalExtensions_::v6e0NonCriticalExtensions_::
        v770NonCriticalExtensions_::v790NonCriticalExtensions_::v860NonCriticalExtensions_;

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

// Both flags are written only from a connection request that carries the pre-redirection IE, so
// the caller should preset them.
TOVAN_EXPORT int Sigvane_Get_UL_CCCH_RedirectionInfo(const unsigned char* data, int length,
                                                     int* supportEutraFdd, int* supportEutraTdd) {
  return WithMessage(
      C::UL_CCCH_Message::type.id, data, length, [&](rrc::family::CodecSession&, asn1::Ref m) {
        Ref request = m[C::UL_CCCH_Message::message][C::UL_CCCH_MessageType::rrcConnectionRequest];
        Ref pre = paths::RRCConnectionRequest_v860ext(
            request)[P::RRCConnectionRequest_v860ext_IEs::pre_redirectionInfo];
        // Leaving here keeps the caller's values when the IE is missing. A caller that presets
        // them to something other than 0 and 1 can tell "not sent" from "sent as false".
        if (!pre) return;
        if (supportEutraFdd != nullptr)
          *supportEutraFdd = pre[I::Pre_RedirectionInfo::supportEUTRA_FDD].boolean();
        if (supportEutraTdd != nullptr)
          *supportEutraTdd = pre[I::Pre_RedirectionInfo::supportEUTRA_TDD].boolean();
      });
}

TOVAN_EXPORT int Sigvane_Get_DL_CCCH_TargetFreqInfo(int channelType, const unsigned char* data,
                                                    int length, int* count, int* earfcns) {
  // Type 2 reads a connection reject from the DL-CCCH and type 3 a connection release from the
  // DL-DCCH. The two channels have different top-level message types, so each needs its own
  // decode.
  if (channelType == 2)
    return WithMessage(
        C::DL_CCCH_Message::type.id, data, length, [&](rrc::family::CodecSession&, asn1::Ref m) {
          Ref reject = m[C::DL_CCCH_Message::message][C::DL_CCCH_MessageType::rrcConnectionReject];
          AppendCarriers(paths::RRCConnectionReject_v860ext(
                             reject)[P::RRCConnectionReject_v860ext_IEs::redirectionInfo],
                         count, earfcns);
        });
  if (channelType == 3)
    return WithMessage(
        C::DL_DCCH_Message::type.id, data, length, [&](rrc::family::CodecSession&, asn1::Ref m) {
          Ref release =
              m[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::rrcConnectionRelease];
          AppendCarriers(paths::RRCConnectionRelease_v860ext(
                             release)[P::RRCConnectionRelease_v860ext_IEs::redirectionInfo],
                         count, earfcns);
        });
  // For other channel types the null data makes WithMessage return before decoding. The session is
  // still opened, so the result stays 0 when that fails and 1 otherwise, as for the supported
  // types.
  return WithMessage(C::DL_CCCH_Message::type.id, nullptr, 0,
                     [](rrc::family::CodecSession&, asn1::Ref) {});
}

// Takes two independent results from one connection setup: the r8 capability-update list and the
// scrambling code. Either can be missing without affecting the other.
TOVAN_EXPORT int Sigvane_Get_DL_CCCH_UpdateReqInfo(const unsigned char* data, int length,
                                                   int* count, int* values, int* scramblingCode) {
  return WithMessage(
      C::DL_CCCH_Message::type.id, data, length, [&](rrc::family::CodecSession&, asn1::Ref m) {
        Ref setup = m[C::DL_CCCH_Message::message][C::DL_CCCH_MessageType::rrcConnectionSetup];
        Ref r8 = paths::RRCConnectionSetup_r8(setup);
        Ref list = r8[P::RRCConnectionSetup_r8_IEs::capabilityUpdateRequirement]
                     [I::CapabilityUpdateRequirement_r8::systemSpecificCapUpdateReqList];
        // The list's size stands for "not found". The search stops at the first entry with value
        // 2, and the copy starts at that entry: 0, 2, 1 appends 2 and 1, while a list without a 2
        // appends nothing.
        size_t from = list.size();
        for (size_t i = 0; i < list.size() && from == list.size(); ++i)
          if (list[i].enumerated() == 2) from = i;
        for (size_t i = from; i < list.size(); ++i)
          Append(count, values, kUpdateValues, list[i].enumerated(0));
        // The scrambling code of the first radio link, r3 or r7.
        Ref r3 =
            setup[P::RRCConnectionSetup::r3][P::RRCConnectionSetup::r3_::rrcConnectionSetup_r3];
        Ref code;
        // The r7 branch is consulted only when r3 is absent; an r3 setup without an FDD code does
        // not fall back to it. Both look at entry 0 of the radio link list and at its fdd mode, so
        // a TDD setup gives no code.
        if (r3) {
          using E = I::DL_InformationPerRL;
          code = r3[P::RRCConnectionSetup_r3_IEs::dl_InformationPerRL_List][size_t(0)]
                   [E::modeSpecificInfo][E::modeSpecificInfo_::fdd]
                   [E::modeSpecificInfo_::fdd_::primaryCPICH_Info];
        } else if (Ref r7 = paths::RRCConnectionSetup_r7(setup)) {
          using E = I::DL_InformationPerRL_r7;
          code = r7[P::RRCConnectionSetup_r7_IEs::dl_InformationPerRL_List][size_t(0)]
                   [E::modeSpecificInfo][E::modeSpecificInfo_::fdd]
                   [E::modeSpecificInfo_::fdd_::primaryCPICH_Info];
        }
        if (code && scramblingCode != nullptr)
          *scramblingCode = int(code[I::PrimaryCPICH_Info::primaryScramblingCode].integer());
      });
}

TOVAN_EXPORT int Sigvane_Get_UL_DCCH_MultiModeRAT(const unsigned char* data, int length,
                                                  int* eutraFdd, int* interRatHoEutraFdd,
                                                  int* eutraTdd, int* interRatHoEutraTdd,
                                                  int* featureGroups) {
  return WithMessage(
      C::UL_DCCH_Message::type.id, data, length, [&](rrc::family::CodecSession& s, asn1::Ref m) {
        // The container decode needs the session as well as the message, which is why this reader
        // names its session parameter.
        Ref mm = V860(CapabilityContainer(
            s, m))[V860Ext::ue_RadioAccessCapability_v860ext]
                  [I::UE_RadioAccessCapability_v860ext_IEs::multiModeRAT_Capability];
        using M = I::MultiModeRAT_Capability_v860ext;
        auto put = [&](asn1::Field f, int* out) {
          // Each output is handled separately: an absent field or a null pointer skips that one
          // and leaves the others to be filled.
          if (Ref v = mm[f]; v.present() && out != nullptr) *out = int(v.enumerated(0));
        };
        put(M::supportOfEUTRAFDD, eutraFdd);
        put(M::supportOfInterRATHOToEUTRAFDD, interRatHoEutraFdd);
        put(M::supportOfEUTRATDD, eutraTdd);
        put(M::supportOfInterRATHOToEUTRATDD, interRatHoEutraTdd);
        if (Ref groups = mm[M::eutraFeatureGroupIndicators]; groups && featureGroups != nullptr) {
          // The first bit of the string becomes the most significant of those read. Bits 1, 0, 1
          // give 1, then 2, then 5.
          int v = 0;
          for (uint32_t i = 0; i < groups.bitCount(); ++i) v = v * 2 + (groups.bit(i) ? 1 : 0);
          *featureGroups = v;
        }
      });
}

TOVAN_EXPORT int Sigvane_WCDMA_Get_UE_CapabilityData(int channelType, const unsigned char* data,
                                                     int length, unsigned char* octets,
                                                     unsigned* octetCount) {
  // Unlike the carrier export, this one returns 0 for a channel type it does not handle, without
  // opening a session. A 0 here therefore means either a wrong channel or no session.
  if (channelType != 1) return 0;
  return WithMessage(
      C::UL_DCCH_Message::type.id, data, length, [&](rrc::family::CodecSession& s, asn1::Ref m) {
        Ref cap = V860(CapabilityContainer(
            s, m))[V860Ext::ue_RATSpecificCapability_v860ext]
                  [I::InterRAT_UE_RadioAccessCapability_v860ext::eutra_RadioAccessCapability]
                  [I::EUTRA_RadioAccessCapability::ue_EUTRA_Capability];
        // An absent capability leaves `*octetCount` untouched, whereas one that cannot be copied
        // sets it to 0. The caller should clear the count beforehand.
        if (!cap) return;
        const size_t n = cap.octetCount();
        if (octetCount == nullptr) return;
        // Exactly kCapabilityOctets octets still fit. A null buffer also reports 0, so the call
        // cannot be used to ask for the needed size.
        if (n > kCapabilityOctets || octets == nullptr) {
          *octetCount = 0;
          return;
        }
        // The test keeps memcpy from being called for an empty capability, since it requires valid
        // pointers even for a length of 0.
        if (n > 0) memcpy(octets, cap.octets(), n);
        *octetCount = unsigned(n);
      });
}
