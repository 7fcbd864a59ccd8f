#pragma once

// The value exports that copy a few fields of one message out of its decoded
// record: one reader per export, each taking the sizes of the caller's
// buffers. A message of another kind, or one that does not decode, writes
// nothing. None of them throws.

#include <stddef.h>
#include <stdint.h>

#include "nas/message_set.h"

namespace nas {

// The kind of the set's message of that name; 0 when the set has none.
int32_t MessageKind(MessageSetId set, const char* name);

// The calling party number of a SETUP (downlink): *count digits (at most
// `capacity`, and at most 32) into digits.
void ReadCallingNumber(const uint8_t* data, int32_t length, int32_t* digits, size_t capacity,
                       int32_t* count);

// The routing area of a ROUTING AREA UPDATE ACCEPT: the two LAC octets, the
// three MCC and three MNC digits (0xF as filler) and the RAC.
void ReadRoutingArea(const uint8_t* data, int32_t length, uint8_t lac[2], uint8_t mcc[3],
                     uint8_t mnc[3], uint8_t rac[1]);

// The measurement report of a MEASUREMENT REPORT (uplink), 25 bytes at
// most: the serving cell's six values, the neighbour count n (0 when the
// report says more than 6), then BSIC, BCCH frequency index and received
// level of each of the first n neighbours.
inline constexpr size_t kMeasurementReportOctets = 25;
void ReadMeasurementReport(const uint8_t* data, int32_t length, uint8_t* report);

// The text of the short message a CP-DATA carries in an RP-DATA: the
// character codes (low octets) of an SMS-SUBMIT's, an SMS-DELIVER's, or a
// status report's user data, at most 160, then a zero byte; no alphabet
// conversion. Writes nothing for any other message. Returns false when the
// user data is not whole (its lengths say more than the message holds): the
// characters that are there are written all the same.
inline constexpr size_t kSmsTextOctets = 161;
bool ReadSmsText(const uint8_t* data, int32_t length, char* text, size_t capacity);

// The target cell of a HANDOVER COMMAND: a 16-bit ARFCN (host order), then
// NCC and BCC.
inline constexpr size_t kTargetOctets = 4;
void ReadHandoverTarget(const uint8_t* data, int32_t length, uint8_t* target);

// The AMR configuration of a HANDOVER COMMAND, ASSIGNMENT COMMAND or CHANNEL
// MODE MODIFY that carries one: version, NSCB, ICMI, start mode, codec set,
// then the thresholds and hystereses of the first three list entries (those
// the list lacks are not written).
inline constexpr size_t kAmrOctets = 11;
void ReadAmrConfig(const uint8_t* data, int32_t length, uint8_t* amr);

// The negotiated quality of service: 23 values, with the coded sizes, bit
// rates and delays turned into octets, kbps and ms in place.
inline constexpr size_t kQosValues = 23;
void ConvertQosUnits(int32_t qos[kQosValues]);

// The negotiated quality of service of an ACTIVATE PDP CONTEXT ACCEPT, its
// units converted.
void ReadNegotiatedQos(const uint8_t* data, int32_t length, int32_t* qos);

// The access point name of an ACTIVATE PDP CONTEXT REQUEST that has one: its
// octets as they stand (label lengths included), at most 100, then a zero
// byte.
inline constexpr size_t kAccessPointNameOctets = 101;
void ReadAccessPointName(const uint8_t* data, int32_t length, char* apn);

// The channel numbers of a SYSTEM INFORMATION TYPE 5's BCCH frequency list
// (data from its pseudo-length octet on). Each channel is stored at
// arfcns[*count] and *count is raised, the caller having set it to 0; the
// writes stop at `capacity` entries (and at kCellChannelEntries) whatever
// *count the caller passes, and the channels beyond are dropped. A list
// gives at most 124 channels (bit map 0; a variable bit map 112, a range
// list 65). A range 1024 list with F0 set gives ARFCN 0 first; channel
// numbers past 1023 wrap to 0 in every format. Writes nothing for another
// message.
inline constexpr size_t kCellChannelEntries = 124;
void ReadCellChannelList(const uint8_t* data, int32_t length, int32_t* arfcns, size_t capacity,
                         int32_t* count);

// The uplink timeslots an IMMEDIATE ASSIGNMENT grants through the EGPRS
// packet uplink assignment of its rest octets (data from its pseudo-length
// octet on): 1 for its USF, plus one per additional USF of either list.
// Only for channelKind 1; any other kind leaves *count alone. With kind 1,
// another message or one that does not decode writes 0.
void ReadUplinkTimeslotCount(const uint8_t* data, int32_t length, int32_t channelKind,
                             uint8_t* count);

}  // namespace nas
