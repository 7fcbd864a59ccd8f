#include "nas/enums/channel_request.h"

namespace nas::enums {
namespace {

// In decision order: the shorter answer-to-paging and location-updating
// patterns overlap the NECI ones, so the order matters. The answers to paging
// follow TS 44.018 table 9.1.8.2: 0001xxxx an SDCCH, 0010xxxx a TCH/F and
// 0011xxxx a TCH/H or TCH/F, as the labels of causes 5, 6 and 7 say.
constexpr ChannelRequestPattern kPatterns[] = {
    {0xE0, 0xA0, 0},   // 101xxxxx
    {0xE0, 0xC0, 1},   // 110xxxxx
    {0xFC, 0x68, 2},   // 011010xx
    {0xFC, 0x6C, 3},   // 011011xx
    {0xE0, 0x80, 4},   // 100xxxxx
    {0xF0, 0x10, 5},   // 0001xxxx
    {0xF0, 0x20, 6},   // 0010xxxx
    {0xF0, 0x30, 7},   // 0011xxxx
    {0xE0, 0xE0, 8},   // 111xxxxx
    {0xF0, 0x40, 9},   // 0100xxxx
    {0xF0, 0x50, 10},  // 0101xxxx
    {0xE0, 0x00, 11},  // 000xxxxx
    {0xFC, 0x78, 14},  // 011110xx
    {0xFA, 0x78, 14},  // 01111x0x
    {0xF9, 0x78, 14},  // 01111xx0
    {0xF8, 0x70, 15},  // 01110xxx
    {0xFF, 0x67, 16},  // 01100111
    {0xF9, 0x60, 17},  // 01100xx0
    {0xFB, 0x61, 18},  // 01100x01
    {0xFF, 0x63, 18},  // 01100011
    {0xFF, 0x7F, 18},  // 01111111
};

constexpr bool CoversEveryOctet() {
  for (int c = 0; c < 256; ++c) {
    bool found = false;
    for (const auto& p : kPatterns) found = found || (c & p.mask) == p.bits;
    if (!found) return false;
  }
  return true;
}
static_assert(CoversEveryOctet());

}  // namespace

const ChannelRequestPattern& MatchChannelRequest(std::uint8_t content) {
  for (const auto& p : kPatterns) {
    if ((content & p.mask) == p.bits) return p;
  }
  return kPatterns[sizeof kPatterns / sizeof kPatterns[0] - 1];  // not reached
}

int ChannelRequestEstablishmentCause(std::uint8_t content) {
  return MatchChannelRequest(content).cause;
}

}  // namespace nas::enums
