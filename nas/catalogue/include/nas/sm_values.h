#pragma once

// Session-management element values whose length the message gives and
// which the fixed-layout decoders read at their full size only.

#include <stdint.h>

#include "nas/bits.h"
#include "nas/ie/fixed.h"

namespace nas {

// A temporary mobile group identity as a message carries it: the MBMS
// service identity alone (three octets) or followed by the MCC and MNC
// (six octets). Without them the numbers are absent, not zero digits.
struct TmgiValue {
  TempMobileGroupId tmgi;
  uint8_t numbersPresent;
};

// 24 for a value shorter than six octets (the service identity alone), 48
// otherwise; nothing past pos + len is read.
int DecodeIE_TmgiValue(BitSource data, int32_t pos, TmgiValue* rec, int32_t len);

// MBMS bearer capabilities: the maximum downlink bit rate, and its extension
// only when the value has a second octet. 8 or 16.
int DecodeIE_MBMSBearerCapabilities(BitSource data, int32_t pos, TwoOctetFields* rec, int32_t len);

}  // namespace nas
