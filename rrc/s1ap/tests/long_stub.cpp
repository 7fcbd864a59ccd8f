// Outside stand-ins that answer with texts longer than any buffer and
// counts past what they wrote.

#include <string.h>

#include "platform/export.h"

#if defined(S1AP_STUB_NAS)
TOVAN_EXPORT int PrintNASMessage(const unsigned char*, int, char* out, int* outLength, int) {
  // The whole room the caller promises, then a count far beyond it.
  memset(out, 'n', 100000);
  *outLength = 5000000;
  return 0;
}
TOVAN_EXPORT int GetNasDataChosen(const unsigned char*, int, int, unsigned short* code,
                                  int* record1, void*) {
  *code = 0xFFFF;
  record1[0] = -1;
  return 0;
}
#else
namespace {
char gLong[300001];
}

TOVAN_EXPORT const char* Sigvane_RRCMessage(int, const unsigned char*, int, int) {
  memset(gLong, 'r', sizeof gLong - 1);
  return gLong;
}
#endif
