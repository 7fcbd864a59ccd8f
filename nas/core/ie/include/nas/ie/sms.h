#pragma once

// Short message transfer and relay layer fields: message type indicator,
// parameter indicator, protocol identifier, data coding scheme, validity
// period, command data, addresses, RP cause, and the user data with its
// header.

#include <stdint.h>

#include "nas/ie/common.h"
#include "nas/ie/count.h"
#include "nas/ie/fixed.h"

namespace nas {

// --- first-octet and one-octet fields ------------------------------------------

struct TP_MTI {
  uint32_t mti;
};
// Reads the low 2 bits of the octet that ends at pos (the first octet of the
// TPDU) and consumes nothing: returns 0.
int DecodeIE_TP_MTI(BitSource data, int32_t pos, TP_MTI* rec, int32_t len);

// DecodeIE_TP_PI and DecodeIE_TP_PID come from the fixed-layout table.

struct TP_DCS {
  enum CharacterSet : uint32_t { kGsm7Bit = 0, k8Bit = 1, kUcs2 = 2 };
  uint32_t octet;
  uint32_t codingGroup;  // high half of the octet; 00xx gives 0, 01xx gives 4
  uint8_t compressedPresent;
  uint32_t compressed;
  uint8_t messageClassPresent;
  uint32_t messageClass;
  uint8_t characterSetPresent;
  uint32_t characterSet;
  uint8_t indicationSensePresent;
  uint32_t indicationSense;
  uint8_t indicationTypePresent;
  uint32_t indicationType;
};
int DecodeIE_TP_DCS(BitSource data, int32_t pos, TP_DCS* rec, int32_t len);

struct TP_VP {
  enum Kind : uint32_t { kRelative = 1, kAbsolute = 2, kEnhanced = 3 };
  uint32_t kind;
  uint32_t relative;        // relative format
  uint8_t absolute[14];     // absolute format: half-octets, low half first
  uint32_t singleShot;      // enhanced format from here on
  uint32_t enhancedFormat;  // 0 none, 1 relative, 2 seconds, 3 HHMMSS, 4-7 reserved
  uint32_t enhancedValue;   // formats 1 and 2
  uint8_t hhmmss[6];        // format 3
  uint32_t extension;       // formats 4 to 7
  uint8_t octets[6];        // formats 4 to 7, as they are
};
// `format` is the TP-VPF value: 2 relative, 3 absolute, 1 enhanced; any other
// gives -1.
int DecodeIE_TP_VP(BitSource data, int32_t pos, TP_VP* rec, int32_t len, int format);

struct TP_CD {
  // Why the command data is not whole; present only when it is not.
  enum NotWhole : uint32_t {
    kOctetsCut = 1,  // the message ends before the octets TP-CDL counts
    kOver157 = 2,    // more octets than the record holds
    kLengthCut = 3,  // the message ends before TP-CDL
  };
  uint32_t length;
  Counted<uint8_t, 157> data;
  uint8_t notWholePresent;
  uint32_t notWhole;
};
// -13 beyond 157 octets; -1 when the announced octets are not all there. A
// failure keeps the octets that are there (at most 157), with notWhole
// saying what is missing; it uses no bits all the same.
int DecodeIE_TP_CD(BitSource data, int32_t pos, TP_CD* rec, int32_t len);

// TP originating, destination and recipient address; reply address.
struct TAddress {
  // Why the address is not whole; present only when it is not.
  enum NotWhole : uint32_t {
    kHalfOctetsCut = 1,  // the message ends before the half-octets the length counts
    kOver20 = 2,         // more half-octets than the record holds
    kTypeCut = 3,        // the message ends before the type of address
  };
  uint32_t length;  // useful half-octets
  uint32_t typeOfNumber;
  uint32_t numberingPlan;
  // The address value as half-octets, low half of each octet first: BCD
  // digits, or (type of number 5) the packed 7-bit characters.
  Counted<uint8_t, 20> digits;
  uint8_t notWholePresent;
  uint32_t notWhole;
};
// -13 beyond 20 half-octets; -1 when the address octets are not all there.
// A failure keeps the half-octets that are there (whole octets of them, at
// most 20), with notWhole saying what is missing. An address whose type
// octet is missing is marked so too, though with no half-octets announced
// it still uses its two octets.
int DecodeIE_TAddress(BitSource data, int32_t pos, TAddress* rec, int32_t len);

// RP originator and destination address.
struct T24011Address {
  uint8_t present;
  uint32_t typeOfNumber;
  uint32_t numberingPlan;
  Counted<uint8_t, 20> digits;  // a filler 0xF counts as a digit
};
int DecodeIE_T24011Address(BitSource data, int32_t pos, T24011Address* rec, int32_t len);

struct TRPCause {
  static constexpr int kCauseValue = 0, kDiagnostic = 1;
  LocationWord loc[2];
  uint32_t causeValue;
  uint8_t diagnosticPresent;
  uint32_t diagnostic;
};
int DecodeIE_TRPCause(BitSource data, int32_t pos, TRPCause* rec, int32_t len);

// --- user-data-header elements -----------------------------------------------------

struct TTextFmt {
  enum Field : int {
    kStartPosition,
    kLength,
    kAlignment,
    kFontSize,
    kBold,
    kItalic,
    kUnderlined,
    kStrikethrough,
    kTextColour,
    kFieldCount
  };
  LocationWord loc[kFieldCount];
  uint32_t value[kFieldCount];
  uint8_t textColourPresent;
};
int DecodeIE_TTextFmt(BitSource data, int32_t pos, TTextFmt* rec, int32_t len);

// A position octet followed by a picture, sound, animation or object data.
template <int kBits>
struct PositionAndData {
  static constexpr int kPosition = 0, kData = 1;
  LocationWord loc[2];
  uint32_t position;
  BitString<kBits> data;
};
using TUserDefSound = PositionAndData<1024>;
using TLargeAnim = PositionAndData<1024>;
using TSmallAnim = PositionAndData<1024>;
using TLargePict = PositionAndData<1024>;
using TSmallPict = PositionAndData<1024>;
using TStdWvgObj = PositionAndData<1024>;
using TCharSizeWvgObj = PositionAndData<1024>;
int DecodeIE_TUserDefSound(BitSource data, int32_t pos, TUserDefSound* rec, int32_t len);
int DecodeIE_TLargeAnim(BitSource data, int32_t pos, TLargeAnim* rec, int32_t len);
int DecodeIE_TSmallAnim(BitSource data, int32_t pos, TSmallAnim* rec, int32_t len);
int DecodeIE_TLargePict(BitSource data, int32_t pos, TLargePict* rec, int32_t len);
int DecodeIE_TSmallPict(BitSource data, int32_t pos, TSmallPict* rec, int32_t len);
int DecodeIE_TStdWvgObj(BitSource data, int32_t pos, TStdWvgObj* rec, int32_t len);
int DecodeIE_TCharSizeWvgObj(BitSource data, int32_t pos, TCharSizeWvgObj* rec, int32_t len);

struct TVarPict {
  static constexpr int kPosition = 0, kHorizontalSize = 1, kVerticalSize = 2, kPicture = 3;
  LocationWord loc[4];
  uint32_t position;
  uint32_t horizontalSize;
  uint32_t verticalSize;
  BitString<1008> picture;
};
int DecodeIE_TVarPict(BitSource data, int32_t pos, TVarPict* rec, int32_t len);

struct TExtObj {
  static constexpr int kReference = 0, kLength = 1, kDoNotForward = 2, kUserPrompt = 3,
                       kObjectType = 4, kPosition = 5, kData = 6;
  LocationWord loc[7];
  uint32_t reference;
  uint32_t length;
  uint32_t doNotForward;
  uint32_t userPrompt;
  uint32_t objectType;
  uint32_t position;
  BitString<976> data;
};
int DecodeIE_TExtObj(BitSource data, int32_t pos, TExtObj* rec, int32_t len);

struct TComprCtrl {
  static constexpr int kAlgorithm = 0, kLength = 1, kData = 2;
  LocationWord loc[3];
  uint32_t algorithm;
  uint32_t length;
  BitString<1008> data;
};
int DecodeIE_TComprCtrl(BitSource data, int32_t pos, TComprCtrl* rec, int32_t len);

// An element the header does not know, decoded from its IEI: returns 16 plus
// the value bits.
struct TUnknownIE {
  static constexpr int kIei = 0, kLength = 1, kValue = 2;
  LocationWord loc[3];
  uint32_t iei;
  uint32_t length;
  BitString<1024> value;
};
int DecodeIE_TUnknownIE(BitSource data, int32_t pos, TUnknownIE* rec, int32_t len);

// Elements kept as raw bits (wireless control message protocol and others).
struct TRawIE {
  LocationWord loc[1];
  BitString<1024> value;
};

struct TUserDataIEUnion {
  // Kind numbers, one per element type of the header.
  enum Kind : uint32_t {
    kConcat8 = 1,
    kSpecialSmsMsgInd = 2,
    kPort8 = 3,
    kPort16 = 4,
    kSmscCtrlParams = 5,
    kSourceIndicator = 6,
    kConcat16 = 7,
    kWcmp = 8,
    kTextFmt = 9,
    kPredefinedSound = 10,
    kUserDefSound = 11,
    kPredefinedAnim = 12,
    kLargeAnim = 13,
    kSmallAnim = 14,
    kLargePict = 15,
    kSmallPict = 16,
    kVarPict = 17,
    kUserPromptIndicator = 18,
    kExtObj = 19,
    kReusedExtObj = 20,
    kComprCtrl = 21,
    kObjDistrInd = 22,
    kStdWvgObj = 23,
    kCharSizeWvgObj = 24,
    kExtObjDataRequest = 25,
    kRfc822HeaderLength = 26,
    kHyperlinkFormat = 27,
    kReplyAddress = 28,
    kRaw40 = 29,
    kRaw41 = 30,
    kOctet42 = 31,
    kRaw43 = 32,
    kOctet44 = 33,
    kRaw50 = 34,
    kUnknown = 35,
  };
  union Value {
    TConcShortMsgs8BitRefNum concat8;
    TSpecialSmsMsgInd specialSmsMsgInd;
    TApplPortAddrScheme8BitAddr port8;
    TApplPortAddrScheme16BitAddr port16;
    TSmscCtrlParams smscCtrlParams;
    OctetValue octet;  // source indicator, user prompt indicator, RFC 822 length, 0x42, 0x44
    TConcShortMsg16BitRefNum concat16;  // also the hyperlink format element
    TTextFmt textFmt;
    TwoOctetFields twoOctets;  // predefined sound and animation
    PositionAndData<1024> positionAndData;
    TVarPict varPict;
    TExtObj extObj;
    TReusedExtObj reusedExtObj;
    TComprCtrl comprCtrl;
    TObjDistrInd objDistrInd;
    TAddress replyAddress;
    TRawIE raw;
    TUnknownIE unknown;
  };
  uint32_t kind;
  uint32_t iei;
  // Zeroing a new element zeroes all of this.
  union {
    uint8_t storage[sizeof(Value)];
    Value v;
  };
};

struct TUserDataIE {
  LocationWord loc[20];  // per element: from its IEI to the end of its value
  Counted<TUserDataIEUnion, 20> elements;
};

// Decodes the elements of a user-data header of `bits` bits at pos, appending
// to those already in the record. Returns the bits walked, more than `bits`
// when the last element reaches past the header; -12 (with its error line,
// after the element's own line when it is shorter than its fixed prefix) when
// an element's value does not decode to its length; -13 for a twenty-first
// element.
int DecodeUserDataHeader(BitSource data, int32_t pos, TUserDataIE* header, int32_t bits);

struct TP_UD {
  // Why the user data is not whole; present only when it is not.
  enum NotWhole : uint32_t {
    kCharactersCut = 1,   // the message ends before the characters TP-UDL counts
    kHeaderNotWhole = 2,  // the header's elements do not fill its length
    kHeaderPastData = 3,  // the header reaches past the message or past TP-UDL
    kOver160 = 4,         // more characters than the record holds
    kLengthCut = 5,       // the message ends before TP-UDL
  };
  uint32_t characterSet;  // copied from the data coding scheme
  TUserDataIE header;
  Counted<uint32_t, 160> chars;  // septets or octets
  uint8_t notWholePresent;
  uint32_t notWhole;
};
// `len` is the number of bits left in the TPDU from pos. Returns the bits
// used, rounded up to a whole octet; -1 when the header does not decode to
// exactly its length, when the user-data length is smaller than the header,
// or when the characters do not fit; -13 beyond 160 characters. A failure
// keeps what the message holds: the header elements decoded, and the
// characters after the header's declared length that are there (at most
// 160), with notWhole saying what is missing.
int DecodeIE_TP_UD(BitSource data, int32_t pos, TP_UD* rec, int32_t len, bool udhi,
                   const TP_DCS& dcs);

}  // namespace nas
