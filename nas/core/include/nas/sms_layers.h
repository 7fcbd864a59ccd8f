#pragma once

// How the three layers of a short message nest. CP-DATA keeps the RP message
// as the bits of its member `CPUserData`; the RP message keeps the TPDU as the
// bits of `RP_UserData`. Whoever opens the layers (the printer, the chosen-data
// walk, the SMS text export) asks here which set decodes the bits it meets,
// carrying an RpLayerState through its own walk: the RP kind and direction of
// the last `CPUserData` met choose the TPDU set of the `RP_UserData` after it.

#include <stdint.h>

#include "nas/message_set.h"

namespace nas {

struct RpLayerState {
  uint32_t kind = 0;       // 0 RP-DATA, 1 RP-ACK, 2 RP-ERROR, 3 RP-SMMA
  uint32_t direction = 0;  // 1 network to mobile, 0 mobile to network
};

// The TPDU set that the user data of an RP message of the given direction
// (0 mobile to network, 1 network to mobile) and kind (0 data, 1 ack,
// 2 error) decodes with; false for kind 3 and anything else.
bool RpUserDataSet(uint32_t direction, uint32_t kind, MessageSetId* set);

// The layer that a member named memberName holding `count` octets opens:
// for "CPUserData" the RP kind and direction of its first octet go into
// *state and *set is the RP set of that direction; for "RP_UserData" *set is
// the TPDU set that *state chooses. False when the member opens no layer:
// another name, an empty CPUserData (state untouched), RP kind 3.
bool SmsInnerLayer(const char* memberName, const uint8_t* octets, uint32_t count,
                   RpLayerState* state, MessageSetId* set);

}  // namespace nas
