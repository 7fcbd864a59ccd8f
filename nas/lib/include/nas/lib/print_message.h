#pragma once

// The text path of the library: dispatch, decode, convert and print one
// message into a caller's buffer of known capacity.

#include <stddef.h>
#include <stdint.h>

#include "nas/dispatch.h"
#include "nas/print.h"
#include "nas/values.h"

namespace nas {

// Decodes what the plan names and converts it; nullptr when nothing decodes.
NasValue* DecodePlanToValue(const DispatchPlan& plan);

// Appends the text of the message to `text` (capacity bytes, NUL-terminated)
// and raises *textLength by what was appended. A message that does not
// decode, or a failure on the way, leaves both as they were. Never throws.
void PrintNasMessageInto(const uint8_t* data, int32_t length, char* text, size_t capacity,
                         int32_t* textLength, int32_t mode);
void PrintRawNasMessageInto(const uint8_t* data, int32_t length, char* text, size_t capacity,
                            int32_t* textLength, int32_t direction, int32_t protocolDiscriminator);

}  // namespace nas
