#pragma once

// Result convention of every set decoder, body decoder and element decoder:
// 0 or more is the number of bits consumed, a negative value a failure.

#include <stdint.h>

namespace nas {

using DecodeResult = int32_t;

inline constexpr DecodeResult kDecodeFieldError = -1;      // a field cannot be decoded
inline constexpr DecodeResult kDecodeUnknownMessage = -2;  // message type not in the set
inline constexpr DecodeResult kDecodeUnskippableIe = -3;   // unexpected element, no length known
inline constexpr DecodeResult kDecodeDataEnded = -4;       // data ended before an expected element
inline constexpr DecodeResult kDecodeTooShort = -7;        // too short for a mandatory field
inline constexpr DecodeResult kDecodeBadLength = -12;      // a length the element does not allow
inline constexpr DecodeResult kDecodeTooMany = -13;        // more elements than an array holds

// Writes the decoder's diagnostic line "<ERRID:id> text" to standard error.
// Cold: the compiler moves the paths that end here out of the decoders' way.
[[gnu::cold]] void WriteDecodeError(int errId, const char* text);

}  // namespace nas
