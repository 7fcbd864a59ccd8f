#pragma once

// The sibling decoder libraries that the printer hands embedded octets to.
// They are loaded as lib<name>.so from this library's own folder, never from
// the current folder or the search path. A library stays bound, and a
// missing one stays missing, while its file is unchanged (its identity, size
// and times are checked again at the first call after anything happened to
// the folder or the file), so one installed, replaced or removed while the
// host runs is picked up at the next call. A library or
// export that is missing makes the call report false; the caller then prints
// the member as the general rule leaves it.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "nas/print.h"

namespace nas {

// The full path of sibling library `baseName` (e.g. "sigvaneMap" ->
// <folder>/libsigvaneMap.so); empty when this library's folder is unknown.
std::string SiblingLibraryPath(const char* baseName);

// SS facility octets through SigvaneMap: appends the returned text to out.
bool CallSigvaneMap(const uint8_t* octets, int32_t count, NasText& out);
// The same with the libraries looked for in `folder` (tests). The text is
// believed only up to its first NUL, whatever length the sibling reports.
bool CallSigvaneMapIn(const std::string& folder, const uint8_t* octets, int32_t count,
                      NasText& out);

// The output buffer SigvaneOnlyStratalink writes into, in characters.
inline constexpr size_t kSiblingTextCapacity = 100000;

// An RRC container (kind 12: handover to UTRAN command, 13: UTRAN classmark)
// through SigvaneOnlyStratalink of sigvaneR6, or of sigvaneR5 when R6 cannot
// be loaded. The text lands in out (capacity bytes, NUL-terminated, cut at
// the sibling's first NUL) and its length in *outLength.
bool CallSigvaneOnlyStratalink(const uint8_t* octets, int32_t count, int32_t kind, char* out,
                               size_t capacity, int32_t* outLength);
bool CallSigvaneOnlyStratalinkIn(const std::string& folder, const uint8_t* octets, int32_t count,
                                 int32_t kind, char* out, size_t capacity, int32_t* outLength);

}  // namespace nas
