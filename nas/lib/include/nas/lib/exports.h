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

// The value exports. Each returns its documented value (1 for
// GetNasSMSMessage, 0 for the others). GetNasMeasurementReportData fills the
// caller's 25-byte report from a MEASUREMENT_REPORT_UP; the others decode
// nothing into the caller's records yet and leave them as they are.
TOVAN_EXPORT int32_t GetNasDataChosen(const uint8_t* data, int32_t length, int32_t mode,
                                      int16_t* messageCode, int32_t* chosen, char* identities);
TOVAN_EXPORT int32_t GetNasNegotiatedQos(const uint8_t* data, int32_t length, int32_t spare,
                                         int32_t* qos);
TOVAN_EXPORT int32_t GetNasAccessPointName(const uint8_t* data, int32_t length, char* apn);
TOVAN_EXPORT int32_t GetNasMeasurementReportData(const uint8_t* data, int32_t length,
                                                 uint8_t* report);
TOVAN_EXPORT int32_t GetNasTargetInfoData(const uint8_t* data, int32_t length, uint8_t* target);
TOVAN_EXPORT int32_t GetNasAMR_ConfigData(const uint8_t* data, int32_t length, uint8_t* amr);
TOVAN_EXPORT int32_t GetNasSMSMessage(const uint8_t* data, int32_t length, char* text);
TOVAN_EXPORT int32_t GetNasCellChannelListData(const uint8_t* data, int32_t length, int32_t* arfcns,
                                               int32_t* count);
TOVAN_EXPORT int32_t GetNasMinNumber(const uint8_t* data, int32_t length, int32_t* digits,
                                     int32_t* count);
TOVAN_EXPORT int32_t GetNasRoutingAreaID(const uint8_t* data, int32_t length, uint8_t* lac,
                                         uint8_t* mcc, uint8_t* mnc, uint8_t* rac);
TOVAN_EXPORT int32_t GetNasUL_TS_Count(const uint8_t* data, int32_t length, int32_t channelKind,
                                       uint8_t* count);
