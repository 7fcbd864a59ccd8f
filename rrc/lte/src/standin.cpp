// The exports that only the LTE library's stand-in for the outside LTE
// decoder (libSigvane36331_RB50.so) has: the NR library binds them there for
// an E-UTRA secondary cell group and for the E-UTRA container of a
// mobilityFromNRCommand. Both are answered by this library's decoder.

#include "lte.h"
#include "platform/export.h"
#include "platform/sibling_exports.h"

extern "C" {
sibling_exports::lte_standin::Sigvane38331 Sigvane38331;
sibling_exports::lte_standin::MobilityControlInfo
    Sigvane_rrcConnectionReconfiguration_mobilityControlInfo;
}

namespace rrc::lte {
namespace {

// The channel type the NR library passes with an eutra-SCG: an E-UTRA
// RRCConnectionReconfiguration.
constexpr int kChannelScgReconfiguration = 103;

}  // namespace
}  // namespace rrc::lte

// The text of an E-UTRA message for the NR library: channel type 103 is an
// RRCConnectionReconfiguration on its own, any other as Sigvane takes it.
TOVAN_EXPORT const char* Sigvane38331(int type, const unsigned char* data, int length,
                                      int* outLength, int flags) {
  (void)flags;
  using namespace rrc::lte;
  const uint32_t pdu = (type & 0xFF) == kChannelScgReconfiguration
                           ? R::RRCConnectionReconfiguration::type.id
                           : ChannelPdu(type & 0xFF);
  return DecodeTypeToText(pdu, type, data, length, outLength, 0);
}

// The mobility control information of the RRCConnectionReconfiguration in a
// DL-DCCH-Message (the channel type is not read): result[0] = 1, then
// targetPhysCellId, t304 (its item index) and carrierFreq / dl-CarrierFreq
// (-1 when absent) in result[1..3]. Returns 1 when filled; result is left as
// it was otherwise.
TOVAN_EXPORT int Sigvane_rrcConnectionReconfiguration_mobilityControlInfo(int type,
                                                                          const unsigned char* data,
                                                                          int length, int* result) {
  (void)type;
  if (data == nullptr || length <= 0 || result == nullptr) return 0;
  try {
    const asn1::Schema& s = asn1::lte::schema();
    asn1::Tree tree(s);
    asn1::DecodeResult r = tree.decode(rrc::lte::R::DL_DCCH_Message::type, data, size_t(length));
    if (!r) return 0;
    const asn1::Value* info =
        asn1::path(s, r.value,
                   "message/c1/rrcConnectionReconfiguration/criticalExtensions/c1/"
                   "rrcConnectionReconfiguration-r8/mobilityControlInfo");
    if (info == nullptr) return 0;
    asn1::Ref cell(asn1::member(s, info, "targetPhysCellId"));
    asn1::Ref t304(asn1::member(s, info, "t304"));
    const asn1::Value* freq = asn1::path(s, info, "carrierFreq/dl-CarrierFreq");
    result[0] = 1;
    result[1] = int(cell.integer(-1));
    result[2] = int(t304.enumerated(-1));
    result[3] = freq != nullptr ? int(asn1::Ref(freq).integer(-1)) : -1;
    return 1;
  } catch (...) {
    return 0;
  }
}
