#pragma once

// Call-control elements built of octet groups with extension bits (octet 3,
// 3a, 4, 5, 5a ...): bit 8 of an octet is 0 when a further octet of the same
// group follows. Records hold their fields as arrays indexed by the Field
// enumeration: the location word, the value, and a presence flag that is set
// with the first field of each optional octet.

#include <stdint.h>

#include "nas/ie/common.h"
#include "nas/ie/count.h"

namespace nas {

template <int kCount>
struct OctetGroupRecord {
  LocationWord loc[kCount];
  uint8_t present[kCount];
  uint32_t value[kCount];
};

struct BearerCpbltyFields {
  enum Field : int {
    // octet 3
    kRadioChannelRequirement,
    kCodingStandard,
    kTransferMode,
    kInfoTransferCapability,
    // octets 3a to 3d
    kCoding3a,
    kCtm,
    kSpeechVersion3a,
    kCoding3b,
    kSpeechVersion3b,
    kCoding3c,
    kSpeechVersion3c,
    kCoding3d,
    kSpeechVersion3d,
    // octet 4
    kCompression,
    kStructure,
    kDuplexMode,
    kConfiguration,
    kNirr,
    kEstablishment,
    // octets 5 to 5b
    kAccessIdentity,
    kRateAdaption,
    kSignallingAccessProtocol,
    kOtherInfoTransferCapability,
    kOtherRateAdaption,
    kRateAdaptionHeader,
    kMultipleFrameEstablishment,
    kModeOfOperation,
    kLliNegotiation,
    kAssignorAssignee,
    kInbandOutbandNegotiation,
    // octets 6 to 6g
    kLayer1Identity,
    kUserInfoLayer1Protocol,
    kSyncAsync,
    kNumberOfStopBits,
    kNegotiation,
    kNumberOfDataBits,
    kUserRate,
    kIntermediateRate,
    kNicOnTransmission,
    kNicOnReception,
    kParity,
    kConnectionElement,
    kModemType,
    kOtherModemType,
    kFixedNetworkUserRate,
    kAcceptableChannelCoding144,
    kAcceptableChannelCoding96,
    kAcceptableChannelCoding48,
    kMaxTrafficChannels,
    kUserInitiatedModification,
    kWantedAirInterfaceUserRate,
    kExtAcceptableChannelCoding1,
    kExtAcceptableChannelCoding2,
    kExtAcceptableChannelCoding3,
    kAsymmetryIndication,
    // octet 7
    kLayer2Identity,
    kUserInfoLayer2Protocol,
    // the backup bearer capability keeps the codings of octets 6e and 6g
    // each as one field
    kAcceptableChannelCodings,
    kAcceptableChCodingsExt,
    kFieldCount
  };
};

struct BearerCpblty : BearerCpbltyFields, OctetGroupRecord<BearerCpbltyFields::kFieldCount> {};
using BackupBearerCapability = BearerCpblty;

int DecodeIE_BearerCpblty(BitSource data, int32_t pos, BearerCpblty* rec, int32_t len);
int DecodeIE_BackupBearerCapability(BitSource data, int32_t pos, BearerCpblty* rec, int32_t len);

// Digits of a BCD number: the half-octets of len / 8 octets, low half first;
// a filler 0xF in the high half of the last octet is not a digit. Digits past
// the thirty-second are dropped. Returns len, or -1 for a negative length.
int DecodeIE_TBCDArray(BitSource data, int32_t pos, Counted<uint32_t, 32>* digits, int32_t len);

struct BcdNumberFields {
  enum Field : int {
    kTypeOfNumber,
    kNumberingPlan,
    kPresentationIndicator,
    kScreeningIndicator,
    kFieldCount
  };
};

struct BcdNumber : BcdNumberFields, OctetGroupRecord<BcdNumberFields::kFieldCount> {
  Counted<uint32_t, 32> digits;
};
using CalledPartyBcdNum = BcdNumber;
using CallingPartyBcdNum = BcdNumber;
using ConnNum = BcdNumber;
using RedirPartyBcdNum = BcdNumber;

int DecodeIE_CalledPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len);
int DecodeIE_CallingPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len);
int DecodeIE_ConnNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len);
int DecodeIE_RedirPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len);

struct CauseFields {
  enum Field : int {
    kCodingStandard,
    kLocation,
    kRecommendation,
    kCauseValue,
    kDiagnostics,  // location only; the bits are in `diagnostics`
    kFieldCount
  };
};

struct Cause : CauseFields, OctetGroupRecord<CauseFields::kFieldCount> {
  BitString<239> diagnostics;
};
int DecodeIE_Cause(BitSource data, int32_t pos, Cause* rec, int32_t len);

// Interpretation and presentation method are kept as bit strings: their bits
// in the most significant end of the value's low octet.
struct HighLayerCpbilityFields {
  enum Field : int {
    kCodingStandard,
    kInterpretation,
    kPresentationMethod,
    kCharacteristicsId,
    kExtCharacteristicsId,
    kFieldCount
  };
};

struct HighLayerCpbility : HighLayerCpbilityFields,
                           OctetGroupRecord<HighLayerCpbilityFields::kFieldCount> {};
int DecodeIE_HighLayerCpbility(BitSource data, int32_t pos, HighLayerCpbility* rec, int32_t len);

}  // namespace nas
