// The IS-2000 mobile identity at the head of an uplink CDMA2000 payload.
// Every read is bounded by the payload's whole octets; a field past them
// reads 0.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "rrc/family/bits.h"
#include "umts.h"

namespace rrc::umts {
namespace {

// Three digits of a 10-bit IS-95 group: value + 111, a digit coded 10
// written 0.
void Group(uint32_t value, char* out) {
  // Digit by digit, without carries; a 10-bit value past 999 is outside the
  // coding and only kept to single digits.
  out[0] = char('0' + (value / 100 + 1) % 10);
  out[1] = char('0' + (value / 10 % 10 + 1) % 10);
  out[2] = char('0' + (value % 10 + 1) % 10);
}

void Line(rrc::family::SignalingText& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void Line(rrc::family::SignalingText& text, const char* format, ...) {
  char line[100] = {};
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text.Append(line);
}

}  // namespace

void ImsiSToDigits(uint64_t imsiS, char out[11]) {
  const uint32_t s2 = uint32_t(imsiS >> 24) & 0x3FF;
  const uint32_t mid = uint32_t(imsiS >> 14) & 0x3FF;
  const uint32_t digit = uint32_t(imsiS >> 10) & 0xF;
  const uint32_t last = uint32_t(imsiS) & 0x3FF;
  Group(s2, out);
  Group(mid, out + 3);
  out[6] = char('0' + (digit % 10));
  Group(last, out + 7);
  out[10] = '\0';
}

void PrintCdma2000MobileIdentity(const uint8_t* payload, uint32_t bits,
                                 rrc::family::SignalingText& text) {
  const int octets = int(bits / 8);
  auto octet = [&](int i) { return payload != nullptr && i < octets ? payload[i] : 0; };
  Line(text, "                    MOB_P_REV : %d%c", octet(0), '\n');
  Line(text, "                    SCM : %d%c", octet(1), '\n');
  Line(text, "                    MSID_TYPE : %d%c", octet(2), '\n');
  Line(text, "                    MSID_LEN : %d%c", octet(3), '\n');
  Line(text, "                    ESN : 0x%02X%02X%02X%02X%c", octet(4), octet(5), octet(6),
       octet(7), '\n');
  int at = 64;
  auto read = [&](int n) {
    uint64_t v = 0;
    if (payload != nullptr && octets > 0 &&
        rrc::family::ReadBitField(payload, octets, &at, n, &v, false) == 0) {
      // A field cut by the payload's end reads 0, as one wholly past it does.
      v = 0;
    }
    return v;
  };
  const uint64_t imsiClass = read(1);
  const uint64_t class0Type = read(2);
  read(2);
  const uint64_t mcc = read(10);
  const uint64_t imsi1112 = read(7);
  const uint64_t high = read(2);
  const uint64_t low = read(32);
  char digits[11];
  ImsiSToDigits((high << 32) | low, digits);
  Line(text, "                    IMSI_CLASS : %d%c", int(imsiClass), '\n');
  Line(text, "                    IMSI_CLASS_0_TYPE : %d%c", int(class0Type), '\n');
  Line(text, "                    MCC : %d%c", int(mcc), '\n');
  Line(text, "                    IMSI_11_12 : 0x%02X%c", unsigned(imsi1112), '\n');
  Line(text, "                    IMSI_S : %s%c", digits, '\n');
}

}  // namespace rrc::umts
