// UCS-2 text with an odd number of octets: the last octet is the high octet
// of one more character.

#include <gtest/gtest.h>

#include "nas/print.h"

namespace {

TEST(TextConversions, Ucs2OddLastOctet) {
  char out[64];
  const uint8_t odd[] = {0x00, 0x41, 0x42};  // "A", then U+4200
  EXPECT_EQ(nas::Ucs2BeToAnsi(odd, 3, out, sizeof out), 5);
  EXPECT_STREQ(out, "A\xE4\x88\x80");
  const uint8_t one[] = {0x41};  // U+4100 alone
  EXPECT_EQ(nas::Ucs2BeToAnsi(one, 1, out, sizeof out), 4);
  EXPECT_STREQ(out, "\xE4\x84\x80");
  // A high surrogate in the odd last octet has no partner.
  const uint8_t half[] = {0x00, 0x41, 0xD8};
  nas::Ucs2BeToAnsi(half, 3, out, sizeof out);
  EXPECT_STREQ(out, "A?");
}

}  // namespace
