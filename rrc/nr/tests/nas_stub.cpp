// A 5G NAS library stand-in whose answers the tests choose through
// NR_STUB_NAS: "cipher", "dot" and "fail" fail with a text, "silent" fails
// without one, "huge" claims more text than the buffer holds.

#include <stdlib.h>
#include <string.h>

#include "platform/export.h"

TOVAN_EXPORT int PrintNASMessageRetVal(const unsigned char*, int, char* out, int* outLength, int) {
  const char* mode = getenv("NR_STUB_NAS");
  if (mode == nullptr) mode = "";
  const char* text = nullptr;
  if (strcmp(mode, "cipher") == 0) text = "~ciphered\n";
  if (strcmp(mode, "dot") == 0) text = ".\n";
  if (strcmp(mode, "fail") == 0) text = "x\n";
  if (text != nullptr) {
    *outLength = int(strlen(text));
    memcpy(out, text, strlen(text));
    return 1;
  }
  if (strcmp(mode, "huge") == 0) {
    memset(out, 'A', 100000);
    *outLength = 150000;
    return 0;
  }
  return strcmp(mode, "silent") == 0 ? 1 : 0;
}
