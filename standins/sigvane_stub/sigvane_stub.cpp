// Stand-ins for the sibling decoder libraries of the NAS library, for tests:
// they answer with a fixed text that names what they were handed.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

#include "platform/export.h"
#include "platform/sibling_exports.h"

#ifdef SIGVANE_MAP
// Handed a first octet 0xEE, the stand-in claims far more characters than its
// text holds, as a careless sibling might.
TOVAN_EXPORT const char* SigvaneMap(const uint8_t* octets, int32_t count, int32_t* length) {
  static char text[64];
  snprintf(text, sizeof text, "facility of %d octets, first %02X", count,
           count > 0 && octets != nullptr ? octets[0] : 0);
  if (length != nullptr) {
    *length = static_cast<int32_t>(strlen(text));
    if (count > 0 && octets != nullptr && octets[0] == 0xEE) *length = 4096;
  }
  return text;
}
#endif

#ifdef SIGVANE_STRATALINK
// Handed a first octet 0xEE, the stand-in writes 5,000 characters, leaves
// them unterminated and claims 10,000, as a careless sibling might; handed
// 0xEF, it writes a text of 20,000 characters.
TOVAN_EXPORT int SigvaneOnlyStratalink(const uint8_t* octets, int32_t count, char* out,
                                       int32_t* outLength, int32_t kind) {
  const int first = count > 0 && octets != nullptr ? octets[0] : 0;
  int n = 0;
  if (first == 0xEE) {
    memset(out, 'C', 5000);
    n = 10000;
  } else if (first == 0xEF) {
    memset(out, 'L', 20000);
    out[20000] = '\0';
    n = 20000;
  } else {
    n = snprintf(out, 100000, "%s container %d\nof %d octets\n", SIGVANE_STRATALINK, kind, count);
  }
  if (outLength != nullptr) *outLength = n;
  return 1;
}
static_assert(
    std::is_same_v<decltype(SigvaneOnlyStratalink), sibling_exports::wcdma::SigvaneOnlyStratalink>);
#endif
