// The IS-2000 mobile identity lines and the IMSI_S digits.

#include <gtest/gtest.h>

#include "umts.h"

namespace rrc::umts {
namespace {

// Each row packs three 10-bit groups and one 4-bit digit. A group prints as three decimal digits,
// each raised by one modulo ten, so 123 gives 234 and 999 gives 000. The single digit prints
// modulo ten: 10 gives 0. Out of range, 1023 gives 134 and 15 gives 5.
TEST(UmtsCdma2000, ImsiSDigits) {
  struct {
    uint64_t s2, mid, digit, last;
    const char* digits;
  } cases[] = {
      {0, 0, 1, 0, "1111111111"},
      {999, 999, 0, 999, "0000000000"},
      {0, 999, 10, 123, "1110000234"},
      {1023, 0, 15, 0, "1341115111"},
  };
  for (const auto& c : cases) {
    char out[11];
    // The packed value takes 34 bits, so the fields must be 64-bit before shifting.
    ImsiSToDigits((c.s2 << 24) | (c.mid << 14) | (c.digit << 10) | c.last, out);
    EXPECT_STREQ(out, c.digits) << c.s2 << " " << c.mid << " " << c.digit << " " << c.last;
  }
}

TEST(UmtsCdma2000, MobileIdentityReadsOnlyThePayload) {
  char buffer[4096];
  rrc::family::SignalingText text(buffer, sizeof buffer);
  // Seven octets: octet 7 and every bit field lie past the payload and read 0.
  const uint8_t payload[7] = {6, 1, 2, 3, 0xAB, 0xCD, 0xEF};
  // The length counts bits; the 7 extra bits must not make an eighth octet readable.
  PrintCdma2000MobileIdentity(payload, 7 * 8 + 7, text);
  EXPECT_STREQ(text.Text(),
               "                    MOB_P_REV : 6\n"
               "                    SCM : 1\n"
               "                    MSID_TYPE : 2\n"
               "                    MSID_LEN : 3\n"
               "                    ESN : 0xABCDEF00\n"
               "                    IMSI_CLASS : 0\n"
               "                    IMSI_CLASS_0_TYPE : 0\n"
               "                    MCC : 0\n"
               "                    IMSI_11_12 : 0x00\n"
               "                    IMSI_S : 1111110111\n");
}

}  // namespace
}  // namespace rrc::umts
