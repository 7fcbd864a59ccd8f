#pragma once

// The JSON form of a decoded message, for programs: the same value tree the
// text printer walks, one field a member, in the same order.
//   struct       {"Member": value, ...}   (absent members and width-0
//                fields left out, as the text leaves them)
//   union        {"Alternative": value}
//   integer      a number (unsigned 32-bit, as the text prints it)
//   enumerated   {"name": "item text", "number": N} (no name when no item has N)
//   bit string   "hex" in upper case (the octets the text shows)
//   array        [value, ...]
//   text type    a JSON string of its characters
// The members that the text prints in forms of their own (SMS texts, time
// stamps, frequency lists, ...) keep their raw values here.

#include <stdint.h>

#include <string>

namespace nas {

// Appends ,"set":...,"message":...,"value":... for the message decoded as
// PrintNasMessageInto decodes it in that mode; false (nothing appended)
// when no message decodes. Never throws.
bool AppendNasMessageJson(const uint8_t* data, int32_t length, int32_t mode, std::string& out);

}  // namespace nas
