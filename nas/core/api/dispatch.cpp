/*
 * Chooses which message set should decode an octet string, and which octets and bit count to hand
 * over. PlanModeDispatch takes framing, offset and direction from a decimal mode number and the
 * protocol from the message itself, while PlanRawDispatch is told protocol and direction. Both
 * look radio-resource types up in a table built at compile time and send most other protocols
 * through PlanByDirection. In mode dispatch a pseudo-length message is copied into the caller's
 * work buffer, so the plan then points there and not at the input.
 */
#include "nas/dispatch.h"

#include <stdint.h>
#include <string.h>

#include <initializer_list>

namespace nas {

namespace {

// A message whose bit length a 32-bit count cannot hold is refused.
constexpr int32_t kMaxOctets = INT32_MAX / 8;

constexpr bool In(uint8_t v, std::initializer_list<int> values) {
  for (int x : values)
    if (v == x) return true;
  return false;
}

constexpr bool InRange(uint8_t v, int lo, int hi) {
  return v >= lo && v <= hi;
}

// The sets of the non-radio-resource protocols by direction.
bool PlanByDirection(int32_t p, int32_t d, DispatchPlan* plan) {
  const bool layer3 = p == 3 || p == 5 || p == 8 || p == 11;
  if (d == 0) {
    if (layer3) return plan->set = kSetL3Uplink, true;
    if (p == 10) return plan->set = kSetXTIDUplink, true;
  } else if (d == 1) {
    if (layer3) return plan->set = kSetL3Downlink, true;
    if (p == 10) return plan->set = kSetXTIDDownlink, true;
  }
  return false;
}

// The set of a radio-resource type that is not a pseudo-length message.
bool PlanRrByClass(RrTypeClass c, int32_t direction, DispatchPlan* plan) {
  switch (c) {
    case RrTypeClass::kBoth:
      // Here every direction but 0 means downlink, whereas PlanByDirection refuses directions
      // other than 0 and 1.
      plan->set = direction == 0 ? kSetRRUplink : kSetRRDownlink;
      return true;
    case RrTypeClass::kUplink:
      plan->set = kSetRRUplink;
      return true;
    case RrTypeClass::kDownlink:
      plan->set = kSetRRDownlink;
      return true;
    default:
      return false;
  }
}

}  // namespace

ModeWord SplitMode(int32_t mode) {
  // Mode 110 splits into 1, 1 and 0. A negative mode can give negative parts, which is why the
  // offset is later tested against 0.
  return ModeWord{mode / 100, mode % 100 / 10, mode % 10};
}

namespace {

constexpr RrTypeClass ClassOf(uint8_t y) {
  if (InRange(y, 0, 7) || InRange(y, 24, 34) || In(y, {36, 55, 57, 58}) || InRange(y, 61, 68))
    return RrTypeClass::kPseudoLength;
  if (In(y, {11, 12, 37, 97}) || InRange(y, 69, 71) || InRange(y, 79, 95) || y >= 105)
    return RrTypeClass::kNoMessage;
  if (In(y, {14, 18, 56, 76})) return RrTypeClass::kBoth;
  if (In(y, {15, 17, 44, 47, 54, 60, 72, 74, 96, 98}) || InRange(y, 21, 23) || InRange(y, 38, 41) ||
      InRange(y, 49, 52) || InRange(y, 101, 104))
    return RrTypeClass::kUplink;
  // Whatever the tests above leave over is downlink, for example 8; a type must be listed above to
  // be anything else.
  return RrTypeClass::kDownlink;
}

// The synthesised pseudo-length octet of a type, 0 for none.
constexpr uint8_t PseudoLengthOf(uint8_t y) {
  uint8_t v = 0;
  if (In(y, {0, 68}))
    v = 0x01;
  else if (In(y, {1, 3, 5, 6, 27, 29, 55}))
    v = 0x49;
  else if (In(y, {2, 25}))
    v = 0x55;
  else if (In(y, {4, 7, 24, 31, 32, 61, 62, 64, 65, 66, 67}))
    v = 0x05;
  else if (y == 26)
    v = 0x59;
  else if (y == 30)
    v = 0x2D;
  else if (In(y, {36, 58}))
    v = 0x4D;
  return v;
}

// Both, for every type octet.
struct RrTypeTable {
  RrTypeClass cls[256];
  uint8_t pseudoLength[256];
};

constexpr RrTypeTable MakeRrTypeTable() {
  RrTypeTable t{};
  for (int y = 0; y < 256; ++y) {
    t.cls[y] = ClassOf(static_cast<uint8_t>(y));
    t.pseudoLength[y] = PseudoLengthOf(static_cast<uint8_t>(y));
  }
  return t;
}

constexpr RrTypeTable kRrTypes = MakeRrTypeTable();

}  // namespace

RrTypeClass ClassifyRrType(uint8_t y) {
  return kRrTypes.cls[y];
}

bool SynthesisedPseudoLength(uint8_t y, uint8_t* octet) {
  const uint8_t v = kRrTypes.pseudoLength[y];
  if (v == 0) return false;
  *octet = v;
  return true;
}

bool PlanModeDispatch(const uint8_t* data, int32_t length, int32_t mode, uint8_t* workBuffer,
                      DispatchPlan* plan) {
  if (data == nullptr || length <= 0 || length > kMaxOctets || plan == nullptr) return false;
  const ModeWord m = SplitMode(mode);
  const int32_t f = m.framing, t = m.offset, d = m.direction;
  // The protocol-discriminator octet must be part of the message.
  if (t < 0 || t >= length) return false;
  const uint8_t h = data[t];
  if (f == 1 && (h & 3) == 0) {
    plan->set = kSetRRShortPD;
    plan->data = data + t;
    plan->bitLength = (length - t) * 8;
    return true;
  }
  const int32_t p = h & 0x0F;
  // Set before the protocol is known to have a set, so a false return below can leave the plan
  // partly filled.
  plan->data = data;
  plan->bitLength = length * 8;
  if (p == 6) {
    if (t + 1 >= length) return false;  // no message type
    const uint8_t y = data[t + 1];
    const RrTypeClass c = ClassifyRrType(y);
    if (c != RrTypeClass::kPseudoLength) return PlanRrByClass(c, d, plan);
    // The copy lands at f - t and must fit the work buffer.
    const int64_t at = int64_t{f} - t;
    // With framing 1 and offset 0 the copy moves up one octet and leaves octet 0 free. An offset
    // above the framing would start before the buffer and is refused.
    if (workBuffer == nullptr || at < 0 || length + at > kWorkBufferOctets) return false;
    // Clears the whole buffer, which must therefore hold kWorkBufferOctets octets; nothing of an
    // earlier message stays around the copy.
    memset(workBuffer, 0, kWorkBufferOctets);
    memcpy(workBuffer + at, data, static_cast<size_t>(length));
    uint8_t synthesised;
    // Types without a synthesised value, such as 28, leave octet 0 as the clearing or the copy
    // made it.
    if (f == 1 && SynthesisedPseudoLength(y, &synthesised)) workBuffer[0] = synthesised;
    plan->set = kSetRRPLENDownlink;
    plan->data = workBuffer;
    plan->bitLength = static_cast<int32_t>((length + at) * 8);
    return true;
  }
  if (p == 9) return plan->set = kSetCM_CP, true;
  return PlanByDirection(p, d, plan);
}

bool PlanRawDispatch(const uint8_t* data, int32_t length, int32_t direction,
                     int32_t protocolDiscriminator, DispatchPlan* plan) {
  if (data == nullptr || length <= 0 || length > kMaxOctets || plan == nullptr) return false;
  plan->data = data;
  plan->bitLength = length * 8;
  if (protocolDiscriminator == 6) {
    // Unlike in mode dispatch, the short form needs no framing condition here, but the caller must
    // have named protocol 6.
    if ((data[0] & 3) == 0) return plan->set = kSetRRShortPD, true;
    if (length < 2) return false;
    const RrTypeClass c = ClassifyRrType(data[1]);
    // The message is used in place here, with no copy and no synthesised octet.
    if (c == RrTypeClass::kPseudoLength) return plan->set = kSetRRPLENDownlink, true;
    return PlanRrByClass(c, direction, plan);
  }
  if (protocolDiscriminator == 9) return false;
  return PlanByDirection(protocolDiscriminator, direction, plan);
}

}  // namespace nas
