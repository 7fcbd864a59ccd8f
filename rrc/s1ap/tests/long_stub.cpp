// Outside stand-ins that answer with texts longer than any buffer and
// counts past what they wrote.

#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "platform/export.h"
#include "platform/sibling_exports.h"

#if defined(S1AP_STUB_NAS)
TOVAN_EXPORT char* PrintNASMessage(const uint8_t*, int32_t, char* out, int32_t* outLength,
                                   int32_t) {
  // The whole room the caller promises, then a count far beyond it.
  memset(out, 'n', 100000);
  *outLength = 5000000;
  return out;
}
static_assert(std::is_same_v<decltype(PrintNASMessage), sibling_exports::nas::PrintNASMessage>);
TOVAN_EXPORT int32_t GetNasDataChosen(const uint8_t*, int32_t, int32_t, int16_t* code,
                                      int32_t* record1, char*) {
  *code = int16_t(0xFFFF);
  record1[0] = -1;
  return 0;
}
static_assert(std::is_same_v<decltype(GetNasDataChosen), sibling_exports::nas::GetNasDataChosen>);
#else
namespace {
char gLong[300001];
}

TOVAN_EXPORT const char* Sigvane_RRCMessage(int, const unsigned char*, int, int) {
  memset(gLong, 'r', sizeof gLong - 1);
  return gLong;
}
#endif
