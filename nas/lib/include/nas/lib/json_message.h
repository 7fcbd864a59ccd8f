#pragma once

// The JSON form of a decoded message, for programs: the same value tree the
// text printer walks, one field a member, in the same order. A member has
// one form whatever its value (only absent members come and go):
//   struct       {"Member": value, ...}   (absent members and width-0
//                fields left out, as the text leaves them)
//   union        {"Alternative": value}
//   integer      a number (unsigned 32-bit, as the text prints it)
//   enumerated   {"name": "item text", "number": N} ("name": null when no
//                item has N)
//   bit string   "hex" in upper case (the octets the text shows)
//   array        [value, ...]
//   text type    a JSON string of its characters
// The members that the text prints in forms of their own (SMS texts and
// addresses, time stamps, frequency lists, APNs, enumerations with units,
// identity types with the NRI below a TMSI, ...) keep their raw values and
// get the text's form beside them, as the printer writes it (lines without
// their shared indent), for every value, the plain "N (item)" included:
//   {"$value": raw, "$text": "form"}
// Which members those are is told by their names and types, never by their
// values. The SMS layers open in place as the text opens them below their
// octets: CPUserData holding the RP message, RP_UserData the TPDU:
//   {"$hex": "...", "$nas": {"set": ..., "message": ..., "value": ...}}
// or "$error" in place of "$nas": "does not decode as <set>", or "holds no
// message" (no octets, or an RP message whose kind carries no TPDU). Keys
// starting with '$' are never member names.

#include <stdint.h>

#include <string>

namespace nas {

// Appends ,"set":...,"message":...,"value":... for the message decoded as
// PrintNasMessageInto decodes it in that mode; false (nothing appended)
// when no message decodes. Never throws.
bool AppendNasMessageJson(const uint8_t* data, int32_t length, int32_t mode, std::string& out);

}  // namespace nas
