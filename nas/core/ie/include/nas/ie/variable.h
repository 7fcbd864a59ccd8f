/*
 * Gives element values of varying size a place in fixed-size records. Tails go into BitString
 * members, whose count is the number of bits stored and not the number sent; repeated parts go
 * into Counted arrays, resized by the setters of count.h. Those setters start from the count
 * already in the record, so a record has to be zeroed before it is used again. Records also nest:
 * a mobile identity contains both of its forms, and a traffic flow template contains filters that
 * contain components.
 */
#pragma once

// Elements whose size follows from their length: raw tails, field-by-field
// elements that stop where the length ends, lists, mobile identities, the
// linked TI and the traffic flow template. Nothing past pos + len, nor past
// the input, is ever read; counts never exceed their arrays.

#include <stdint.h>

#include "nas/ie/common.h"
#include "nas/ie/count.h"
#include "nas/ie/fixed.h"

namespace nas {

// --- raw tails: a fixed prefix, then the rest of the value as bits ---------

struct Facility {
  static constexpr int kBody = 0;
  LocationWord loc[1];
  // 1040 bits are 130 octets. StoreBits stops there without an error, so a count of 1040 can also
  // mean that the body was longer.
  BitString<1040> body;
};
int DecodeIE_Facility(BitSource data, int32_t pos, Facility* rec, int32_t len);

struct NetwkName {
  static constexpr int kCodingScheme = 0, kAddCi = 1, kSpareBits = 2, kText = 3;
  LocationWord loc[4];
  uint32_t codingScheme;
  uint32_t addCi;
  uint32_t spareBits;
  BitString<1992> text;
};
int DecodeIE_NetwkName(BitSource data, int32_t pos, NetwkName* rec, int32_t len);

struct Subaddress {
  static constexpr int kTypeOfSubaddress = 0, kOddEven = 1, kInformation = 2;
  LocationWord loc[3];
  uint32_t typeOfSubaddress;
  uint32_t oddEven;
  BitString<160> information;
};
using CalledPartySubaddr = Subaddress;
using CallingPartySubaddr = Subaddress;
using ConnSubaddres = Subaddress;
using RedirPartySubaddr = Subaddress;
// The four subaddress names are aliases of one type, so overloads could not tell them apart; the
// function name carries the difference.
int DecodeIE_CalledPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len);
int DecodeIE_CallingPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len);
int DecodeIE_ConnSubaddres(BitSource data, int32_t pos, Subaddress* rec, int32_t len);
int DecodeIE_RedirPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len);

struct UserUser {
  static constexpr int kProtocolDiscriminator = 0, kInformation = 1;
  LocationWord loc[2];
  uint32_t protocolDiscriminator;
  BitString<1024> information;
};
int DecodeIE_UserUser(BitSource data, int32_t pos, UserUser* rec, int32_t len);

struct PacketDataProtocolAddr {
  static constexpr int kPdpTypeOrganisation = 0, kPdpTypeNumber = 1, kAddress = 2;
  LocationWord loc[3];
  uint32_t pdpTypeOrganisation;
  uint32_t pdpTypeNumber;
  // 16 octets, enough for one IPv6 address; StoreBits drops anything beyond.
  BitString<128> address;
};
int DecodeIE_PacketDataProtocolAddr(BitSource data, int32_t pos, PacketDataProtocolAddr* rec,
                                    int32_t len);

// Access point names and other texts, kept in their raw octets.
struct ASCII {
  static constexpr int kText = 0;
  LocationWord loc[1];
  BitString<800> text;
};
int DecodeIE_ASCII(BitSource data, int32_t pos, ASCII* rec, int32_t len);

struct TalkerIdentity {
  static constexpr int kFillerBits = 0, kIdentity = 1;
  LocationWord loc[2];
  uint32_t fillerBits;
  BitString<136> identity;
};
int DecodeIE_TalkerIdentity(BitSource data, int32_t pos, TalkerIdentity* rec, int32_t len);

// --- decoded field by field as far as the length reaches -------------------

struct QualityOfServ {
  enum Field : int {
    kDelayClass,
    kReliabilityClass,
    kPeakThroughput,
    kPrecedenceClass,
    kMeanThroughput,
    kTrafficClass,
    kDeliveryOrder,
    kDeliveryOfErroneousSdu,
    kMaxSduSize,
    kMaxBitRateUplink,
    kMaxBitRateDownlink,
    kResidualBer,
    kSduErrorRatio,
    kTransferDelay,
    kTrafficHandlingPriority,
    kGuaranteedBitRateUplink,
    kGuaranteedBitRateDownlink,
    kSignallingIndication,
    kSourceStatisticsDescriptor,
    kMaxBitRateDownlinkExt,
    kGuaranteedBitRateDownlinkExt,
    kMaxBitRateUplinkExt,
    kGuaranteedBitRateUplinkExt,
    // Must stay last because it sizes both loc and value. A field inserted earlier shifts the
    // indices of those after it.
    kFieldCount
  };
  LocationWord loc[kFieldCount];
  // A field the length does not reach keeps the caller's zero, which looks the same here as a zero
  // that was sent.
  uint32_t value[kFieldCount];  // indexed by Field
};
int DecodeIE_QualityOfServ(BitSource data, int32_t pos, QualityOfServ* rec, int32_t len);

struct MobileId_TMGI {
  enum Field : int {
    kMbmsSessionIdIndication,
    kMccMncIndication,
    kOddEven,
    kTypeOfIdentity,
    kMbmsServiceId,
    kMcc1,
    kMcc2,
    kMcc3,
    kMnc1,
    kMnc2,
    kMnc3,
    kMbmsSessionId,
    kFieldCount
  };
  LocationWord loc[kFieldCount];
  uint32_t value[kFieldCount];  // indexed by Field
};
int DecodeIE_MobileId_TMGI(BitSource data, int32_t pos, MobileId_TMGI* rec, int32_t len);

// --- mobile identities ------------------------------------------------------

struct MobileId_Identity {
  uint32_t oddEven;
  uint32_t typeOfIdentity;
  // Check typeOfIdentity before reading these. Going from 16 to 17 digits zeroes only item[16];
  // asking the setter for 18 returns kDecodeTooMany and changes nothing.
  Counted<uint32_t, 17> digits;  // BCD digits, or the four TMSI octets
};
int DecodeIE_MobileId_Identity(BitSource data, int32_t pos, MobileId_Identity* rec, int32_t len);

// Both forms have their own storage rather than sharing a union, so kind decides which one to
// read; 0, as in a zeroed record, names neither.
struct MobileId {
  uint32_t kind;  // 1 identity, 2 TMGI
  MobileId_Identity identity;
  MobileId_TMGI tmgi;
};
int DecodeIE_MobileId(BitSource data, int32_t pos, MobileId* rec, int32_t len);

struct RRMobileId {
  uint32_t oddEven;
  uint32_t typeOfIdentity;
  uint32_t digit[16];
  // Not a Counted array, so no CountSetter accepts it: code that writes count must itself keep it
  // within 16.
  int32_t count;
};
int DecodeIE_RRMobileId(BitSource data, int32_t pos, RRMobileId* rec, int32_t len);

// --- lists ------------------------------------------------------------------

struct PlmnList {
  Counted<Plmn, 5> entries;
};
int DecodeIE_PlmnList(BitSource data, int32_t pos, PlmnList* rec, int32_t len);

struct TBCDEmergencyNumber {
  static constexpr int kLength = 0, kServiceCategory = 1, kDigits = 2;
  LocationWord loc[3];
  uint32_t length;
  ServCategory serviceCategory;
  Counted<uint8_t, 32> digits;
};
int DecodeIE_TBCDEmergencyNumber(BitSource data, int32_t pos, TBCDEmergencyNumber* rec,
                                 int32_t len);

struct EmergencyNumberList {
  // A leftover count defeats the zeroing of new entries: with an old 5, setting 3 counts as
  // shrinking, and entries 0 to 2 keep their old contents.
  Counted<TBCDEmergencyNumber, 6> entries;
};
int DecodeIE_EmergencyNumberList(BitSource data, int32_t pos, EmergencyNumberList* rec,
                                 int32_t len);

struct SupportedCodec {
  uint32_t systemIdentification;
  uint32_t bitmapLength;
  // Read only bitmap.count bits, at most 64, whatever bitmapLength says.
  BitString<64> bitmap;
};
int DecodeIE_SupportedCodec(BitSource data, int32_t pos, SupportedCodec* rec, int32_t len);

struct SupportedCodecList {
  Counted<SupportedCodec, 6> entries;
};
int DecodeIE_SupportedCodecList(BitSource data, int32_t pos, SupportedCodecList* rec, int32_t len);

// --- linked TI and traffic flow template -------------------------------------

struct LinkedTi {
  uint32_t tiFlag;
  uint32_t tiValue;
};
int DecodeIE_LinkedTi(BitSource data, int32_t pos, LinkedTi* rec, int32_t len);

struct TftComponent {
  uint32_t type;
  int32_t bitLength;
  // Only the first bitLength bits are valid. Neither reset clears these octets, so older data may
  // follow them.
  uint8_t value[32];  // up to 256 bits
  // Runs only for components coming into use: growing from 2 to 4 resets items 2 and 3.
  void ResetOnGrow() { type = 0, bitLength = 0; }
  void ResetOnShrink() { bitLength = 0; }
};

struct PacketFilter {
  uint32_t direction;
  uint32_t identifier;
  uint32_t precedence;
  uint32_t contentsLength;
  Counted<TftComponent, 7> components;
  // Leaves contentsLength alone, so it must be written for each new filter. The nested count must
  // be 0 because the component setter grows from it: with an old 3, setting 1 would be a shrink
  // and item 0 would miss its reset.
  void ResetOnGrow() { direction = identifier = precedence = 0, components.count = 0; }
  void ResetOnShrink() { components.count = 0; }
};

struct TftParameter {
  uint32_t identifier;
  uint32_t length;
  BitString<320> contents;
  // Leaves length alone, so it must be written for each new parameter.
  void ResetOnGrow() { identifier = 0, contents.count = 0; }
  void ResetOnShrink() { contents.count = 0; }
};

struct TrafficFlowTemplate {
  uint32_t operationCode;
  uint32_t eBit;
  // The setter updates filters.count, not this field; loops over the filters need filters.count.
  uint32_t filterCount;
  Counted<PacketFilter, 15> filters;
  Counted<TftParameter, 16> parameters;
};
int DecodeIE_TrafficFlowTemplate(BitSource data, int32_t pos, TrafficFlowTemplate* rec,
                                 int32_t len);

}  // namespace nas
