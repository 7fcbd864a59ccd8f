#pragma once

#include <cstdint>

namespace nas::enums {

// The establishment cause number of a CHANNEL REQUEST's random-access
// content, as the ChannelRequest_EstablishmentCause labels number them. The
// first matching bit pattern decides; every octet gets a number, and 12 and
// 13 (the NECI variants that share their patterns with 11 and 7) are never
// given.
int ChannelRequestEstablishmentCause(std::uint8_t content);

}  // namespace nas::enums
