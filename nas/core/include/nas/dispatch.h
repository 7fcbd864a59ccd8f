#pragma once

// Which message set decodes a message handed to the text exports, and from
// which octets: the mode word, the protocol discriminator, the radio-resource
// type classes and the pseudo-length work buffer.

#include <stdint.h>

#include "nas/message_set.h"

namespace nas {

// The mode word's three decimal digits.
struct ModeWord {
  int32_t framing;    // hundreds: 1 = radio-resource channel framing
  int32_t offset;     // tens: octets in front of the protocol discriminator
  int32_t direction;  // units: 0 uplink, 1 downlink, other: neither
};
ModeWord SplitMode(int32_t mode);

// Classes of radio-resource message types.
enum class RrTypeClass {
  kPseudoLength,  // decoded by the pseudo-length set
  kNoMessage,     // no message of that type
  kBoth,          // uplink or downlink by the direction
  kUplink,
  kDownlink,
};
RrTypeClass ClassifyRrType(uint8_t messageType);

// The pseudo-length octet put in front of a message of the given type that
// arrives without one; false for the types that keep whatever octet 0 holds.
bool SynthesisedPseudoLength(uint8_t messageType, uint8_t* octet);

inline constexpr int32_t kWorkBufferOctets = 1000;

// What to decode: the set, the octets and their number of bits. `data` points
// either into the caller's message or into the work buffer.
struct DispatchPlan {
  MessageSetId set = kSetL3Uplink;
  const uint8_t* data = nullptr;
  int32_t bitLength = 0;
};

// The choice for PrintNASMessage: false when nothing is to be decoded. The
// work buffer (kWorkBufferOctets octets) is filled for pseudo-length messages.
// Octets outside data[0 .. length - 1] are never read.
bool PlanModeDispatch(const uint8_t* data, int32_t length, int32_t mode, uint8_t* workBuffer,
                      DispatchPlan* plan);

// The choice for PrintRawNASMessage, where the caller names the protocol
// discriminator and the direction.
bool PlanRawDispatch(const uint8_t* data, int32_t length, int32_t direction,
                     int32_t protocolDiscriminator, DispatchPlan* plan);

}  // namespace nas
