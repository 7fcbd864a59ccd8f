// A minimal library of the decoder family for the binding tests.

#include <string.h>

#include <string>

#include "platform/export.h"
#include "rrc/family/outside.h"

TOVAN_EXPORT const char* Sigvane(int, const unsigned char*, int, int* outLength, int, int) {
  static const char text[] = "library " FAMTEST_NAME;
  if (outLength != nullptr) *outLength = int(sizeof text - 1);
  return text;
}

// Calls this library's own Sigvane by name, as the family's code does.
TOVAN_EXPORT const char* CallOwnSigvane() {
  return Sigvane(0, nullptr, 0, nullptr, 0, 0);
}

// Binds `name` beside this library and prints two octets through its
// PrintNASMessage, read with Stratalink's contract, into out; -1 when the
// library or export is missing.
TOVAN_EXPORT int BindAndPrint(const char* name, char* out, int capacity) {
  platform::SiblingLibrary lib = rrc::family::BindOutside(name);
  auto fn = lib.Function<rrc::family::PrintNASMessageRetValFn>("PrintNASMessage");
  if (fn == nullptr) return -1;
  std::string buf(20000, '\0');
  int n = 0;
  const unsigned char nas[2] = {0x07, 0x41};
  fn(nas, 2, buf.data(), &n, 0);
  if (n < 0) n = 0;
  if (n >= capacity) n = capacity - 1;
  memcpy(out, buf.data(), size_t(n));
  out[n] = '\0';
  return n;
}
