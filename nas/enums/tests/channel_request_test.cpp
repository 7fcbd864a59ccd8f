// The establishment-cause classification of a channel request, over every
// octet, against the decision list written as bit patterns.

#include "nas/enums/channel_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nas/enums/catalogue.h"

namespace {

bool Matches(const std::string& pattern, int octet) {
  for (int i = 0; i < 8; ++i) {
    const int bit = (octet >> (7 - i)) & 1;
    if (pattern[i] != 'x' && pattern[i] - '0' != bit) return false;
  }
  return true;
}

struct Rule {
  const char* pattern;
  int cause;
};

// First match decides.
const Rule kRules[] = {
    {"101xxxxx", 0},  {"110xxxxx", 1},  {"011010xx", 2},  {"011011xx", 3},  {"100xxxxx", 4},
    {"0001xxxx", 5},  {"0010xxxx", 6},  {"0011xxxx", 7},  {"111xxxxx", 8},  {"0100xxxx", 9},
    {"0101xxxx", 10}, {"000xxxxx", 11}, {"011110xx", 14}, {"01111x0x", 14}, {"01111xx0", 14},
    {"01110xxx", 15}, {"01100111", 16}, {"01100xx0", 17}, {"01100x01", 18}, {"01100011", 18},
    {"01111111", 18},
};

TEST(ChannelRequest, EveryOctetFollowsTheDecisionList) {
  int perCause[19] = {};
  for (int octet = 0; octet < 256; ++octet) {
    int expected = -1;
    for (const auto& r : kRules) {
      if (Matches(r.pattern, octet)) {
        expected = r.cause;
        break;
      }
    }
    ASSERT_NE(expected, -1) << octet;
    const int got = nas::enums::ChannelRequestEstablishmentCause(static_cast<std::uint8_t>(octet));
    EXPECT_EQ(got, expected) << "octet " << octet;
    ++perCause[got];
  }
  EXPECT_EQ(perCause[12], 0);
  EXPECT_EQ(perCause[13], 0);
  // 32 octets for each 3-bit pattern, 16 for each 4-bit one, and so on.
  const int expectedCount[19] = {32, 32, 4, 4, 32, 16, 16, 16, 32, 16, 16, 16, 0, 0, 7, 8, 1, 4, 4};
  for (int c = 0; c < 19; ++c) EXPECT_EQ(perCause[c], expectedCount[c]) << "cause " << c;
}

// Each cause's label starts with the bit patterns that give it, so the printed
// label shows the pattern the content matched, for every octet.
TEST(ChannelRequest, LabelShowsTheMatchedPattern) {
  const auto* type = nas::enums::FindEnumType("ChannelRequest_EstablishmentCause");
  ASSERT_NE(type, nullptr);
  for (int octet = 0; octet < 256; ++octet) {
    const int cause =
        nas::enums::ChannelRequestEstablishmentCause(static_cast<std::uint8_t>(octet));
    const char* label = nas::enums::EnumLabel(*type, cause);
    ASSERT_NE(label, nullptr) << octet;
    const std::string patterns(label, std::strcspn(label, "("));
    bool shown = false;
    for (std::size_t at = 0; at + 8 <= patterns.size(); at = patterns.find(" or ", at) + 4) {
      shown = shown || Matches(patterns.substr(at, 8), octet);
      if (patterns.find(" or ", at) == std::string::npos) break;
    }
    EXPECT_TRUE(shown) << "octet " << octet << " label " << label;
  }
}

// The answers to paging of TS 44.018 table 9.1.8.2: 0001xxxx asks for an
// SDCCH, 0010xxxx for a TCH/F and 0011xxxx for a TCH/H or TCH/F, and each
// octet's label says so.
TEST(ChannelRequest, AnswersToPagingFollowTheStandard) {
  const auto* type = nas::enums::FindEnumType("ChannelRequest_EstablishmentCause");
  ASSERT_NE(type, nullptr);
  const char* const kWant[3] = {"0001xxxx(Answer to paging - SDCCH)",
                                "0010xxxx(Answer to paging - TCH/F)",
                                "0011xxxx(Answer to paging - TCH/H or TCH/F)"};
  for (int octet = 0x10; octet <= 0x3F; ++octet) {
    const int cause =
        nas::enums::ChannelRequestEstablishmentCause(static_cast<std::uint8_t>(octet));
    const char* label = nas::enums::EnumLabel(*type, cause);
    ASSERT_NE(label, nullptr) << octet;
    EXPECT_STREQ(label, kWant[(octet >> 4) - 1]) << "octet " << octet;
  }
  // The reserved octet 01111111 shows its own pattern.
  EXPECT_STREQ(nas::enums::EnumLabel(*type, nas::enums::ChannelRequestEstablishmentCause(0x7F)),
               "01100x01 or 01100011 or 01111111(Reserved)");
}

}  // namespace
