#pragma once

// The exported face of libLumivor_TS_Others.so: plain C functions, bound by
// name. Every call handles one message and frees what it allocated; no
// exception leaves an export. The library is single-threaded by contract.
//
// Text exports append to `text`, a NUL-terminated buffer the caller owns,
// after its first NUL, and add the number of characters appended to
// *textLength. They assume a buffer of kNasTextCapacity characters (what
// the RRC decoders pass) and never write past it: a text that would not fit
// is cut there. A message that does not decode leaves text and *textLength
// as they were. Callers inside the suite that know their buffer's size use
// nas::PrintNasMessageInto / nas::PrintRawNasMessageInto instead.

#include <stdint.h>

#include "platform/export.h"

// The buffer size (characters, the terminating NUL included) that the text
// exports assume.
inline constexpr int32_t kNasTextCapacity = 100000;

// mode: hundreds 1 = radio-resource channel framing (pseudo length or short
// header), tens = octets in front of the protocol-discriminator octet,
// units = direction (0 uplink, 1 downlink). Returns text.
TOVAN_EXPORT char* PrintNASMessage(const uint8_t* data, int32_t length, char* text,
                                   int32_t* textLength, int32_t mode);

// The message starts with its protocol-discriminator octet (or, for
// radio-resource pseudo-length messages, its pseudo-length octet); the caller
// names the protocol discriminator and the direction. Returns text.
TOVAN_EXPORT char* PrintRawNASMessage(const uint8_t* data, int32_t length, char* text,
                                      int32_t* textLength, int32_t direction,
                                      int32_t protocolDiscriminator);

// The message code of a NAS message, the slots 0 .. 8 of the caller's
// chosen-data record that the message fills (others keep their values), and,
// when identities is given, the identities and causes met (a record of at
// least 422 octets). Returns 0.
TOVAN_EXPORT int32_t GetNasDataChosen(const uint8_t* data, int32_t length, int32_t mode,
                                      int16_t* messageCode, int32_t* chosen, char* identities);
// The negotiated quality of service of an ACTIVATE PDP CONTEXT ACCEPT: 23
// 32-bit values, sizes in octets, bit rates in kbps, the delay in ms.
TOVAN_EXPORT int32_t GetNasNegotiatedQos(const uint8_t* data, int32_t length, int32_t spare,
                                         int32_t* qos);
// The access point name of an ACTIVATE PDP CONTEXT REQUEST: its octets, at
// most 100, and a zero byte (101 octets).
TOVAN_EXPORT int32_t GetNasAccessPointName(const uint8_t* data, int32_t length, char* apn);
// The 25-byte measurement report of a MEASUREMENT REPORT (uplink).
TOVAN_EXPORT int32_t GetNasMeasurementReportData(const uint8_t* data, int32_t length,
                                                 uint8_t* report);
// The target cell of a HANDOVER COMMAND: 16-bit ARFCN, NCC, BCC (4 octets).
TOVAN_EXPORT int32_t GetNasTargetInfoData(const uint8_t* data, int32_t length, uint8_t* target);
// The 11-octet AMR configuration of a HANDOVER COMMAND, ASSIGNMENT COMMAND
// or CHANNEL MODE MODIFY.
TOVAN_EXPORT int32_t GetNasAMR_ConfigData(const uint8_t* data, int32_t length, uint8_t* amr);
// The text of the short message in a CP-DATA: raw character codes, at most
// 160, and a zero byte (a buffer of at least 161 octets). Returns 1, or 0
// when the message's user data is not whole: its lengths say more than the
// message holds, and the text holds the characters that are there.
TOVAN_EXPORT int32_t GetNasSMSMessage(const uint8_t* data, int32_t length, char* text);
// The neighbour channel numbers of a SYSTEM INFORMATION TYPE 5 given from
// its pseudo-length octet: the caller sets *count to 0 and provides room for
// 124 channel numbers in arfcns; each channel goes to arfcns[*count] and
// raises *count. Nothing is written at or past entry 124, whatever *count
// the caller passes. Returns 0.
TOVAN_EXPORT int32_t GetNasCellChannelListData(const uint8_t* data, int32_t length, int32_t* arfcns,
                                               int32_t* count);
// The calling party number of a SETUP (downlink): *count digits, one 32-bit
// integer each, at most 32.
TOVAN_EXPORT int32_t GetNasMinNumber(const uint8_t* data, int32_t length, int32_t* digits,
                                     int32_t* count);
// The routing area of a ROUTING AREA UPDATE ACCEPT: 2 LAC octets, 3 MCC and
// 3 MNC digits, 1 RAC octet.
TOVAN_EXPORT int32_t GetNasRoutingAreaID(const uint8_t* data, int32_t length, uint8_t* lac,
                                         uint8_t* mcc, uint8_t* mnc, uint8_t* rac);
// The number of uplink timeslots an IMMEDIATE ASSIGNMENT (from its
// pseudo-length octet) grants in an EGPRS packet uplink assignment, one
// byte. Only for channelKind 1: any other kind leaves *count as it was; with
// kind 1 another message, or one that does not decode, gives 0. Returns 0.
TOVAN_EXPORT int32_t GetNasUL_TS_Count(const uint8_t* data, int32_t length, int32_t channelKind,
                                       uint8_t* count);
