#pragma once

#include <cstdint>

namespace nas::enums {

// One bit pattern of a CHANNEL REQUEST's random-access content: the bits the
// pattern fixes (mask), their values, and the establishment cause number the
// ChannelRequest_EstablishmentCause labels give it. The bits outside the mask
// are the random reference.
struct ChannelRequestPattern {
  std::uint8_t mask;
  std::uint8_t bits;
  int cause;
};

// The pattern that decides the content: the first that matches, in the order
// in which the shorter answer-to-paging and location-updating patterns are
// tried before the NECI ones they overlap. Every octet matches one.
const ChannelRequestPattern& MatchChannelRequest(std::uint8_t content);

// The establishment cause number of the content (the cause of its pattern).
// Every octet gets a number; 12 and 13 (the NECI variants that share their
// patterns with 11 and 5) are never given.
int ChannelRequestEstablishmentCause(std::uint8_t content);

}  // namespace nas::enums
