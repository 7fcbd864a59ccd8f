/*
 * Picks the message set for a nested SMS payload: the CPUserData call stores direction and kind in
 * the caller's state, which the RP_UserData call reads, so the outer layer must come first.
 */
#include "nas/sms_layers.h"

#include <string.h>

namespace nas {

bool RpUserDataSet(uint32_t direction, uint32_t kind, MessageSetId* set) {
  static const MessageSetId kSets[2][3] = {
      {kSetMS2SC, kSetMS2SC_ACK, kSetMS2SC_ERR},
      {kSetSC2MS, kSetSC2MS_ACK, kSetSC2MS_ERR},
  };
  if (direction > 1 || kind > 2) return false;
  if (set != nullptr) *set = kSets[direction][kind];
  return true;
}

bool SmsInnerLayer(const char* memberName, const uint8_t* octets, uint32_t count,
                   RpLayerState* state, MessageSetId* set) {
  if (memberName == nullptr || state == nullptr) return false;
  if (strcmp(memberName, "CPUserData") == 0) {
    if (octets == nullptr || count == 0) return false;
    const uint8_t mti = octets[0];
    // An octet of 5 gives kind 2, direction 1; kind 3 is stored too, and RpUserDataSet then
    // refuses it.
    state->kind = (mti >> 1) & 3;
    state->direction = mti & 1;
    if (set != nullptr) *set = state->direction == 0 ? kSetMS2MSC : kSetMSC2MS;
    return true;
  }
  if (strcmp(memberName, "RP_UserData") == 0)
    return RpUserDataSet(state->direction, state->kind, set);
  return false;
}

}  // namespace nas
