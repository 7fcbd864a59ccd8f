// The value exports of the system's NAS library as the stand-in answers
// them: each call journalled like the other stand-ins' calls, and the
// caller's records filled with what it was handed.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "platform/export.h"
#include "platform/sibling_exports.h"

namespace {

void Journal(const char* exportName, int a, const unsigned char* data, int length) {
  const char* path = getenv("TOVAN_OUTSIDE_JOURNAL");
  if (path == nullptr || *path == '\0') return;
  FILE* f = fopen(path, "a");
  if (f == nullptr) return;
  fprintf(f, "%s %s %d %d", STUB_NAME, exportName, a, length);
  for (int i = 0; data != nullptr && i < length && i < 8; ++i)
    fprintf(f, "%s%02X", i ? "" : " ", data[i]);
  fputc('\n', f);
  fclose(f);
}

}  // namespace

TOVAN_EXPORT int GetNasNegotiatedQos(const unsigned char* nas, int length, int direction,
                                     int* record) {
  Journal("GetNasNegotiatedQos", direction, nas, length);
  if (record != nullptr) record[0] = length;
  return 1;
}

TOVAN_EXPORT int GetNasAccessPointName(const unsigned char* nas, int length, char* out) {
  Journal("GetNasAccessPointName", 0, nas, length);
  if (out != nullptr) snprintf(out, 101, "apn of %d octets", length);
  return 1;
}

TOVAN_EXPORT int GetNasMinNumber(const unsigned char* nas, int length, int* values, int* count) {
  Journal("GetNasMinNumber", 0, nas, length);
  if (values != nullptr) values[0] = length;
  if (count != nullptr) *count = 1;
  return 1;
}

TOVAN_EXPORT int32_t GetNasRoutingAreaID(const uint8_t* nas, int32_t length, uint8_t* lac,
                                         uint8_t* mcc, uint8_t* mnc, uint8_t* rac) {
  Journal("GetNasRoutingAreaID", 0, nas, length);
  if (lac != nullptr) lac[0] = uint8_t(length);
  if (mcc != nullptr) mcc[0] = 'c';
  if (mnc != nullptr) mnc[0] = 'n';
  if (rac != nullptr) rac[0] = 'r';
  return 1;
}

// A stand-in that drifts from the library's own types stops the build.
static_assert(
    std::is_same_v<decltype(GetNasNegotiatedQos), sibling_exports::nas::GetNasNegotiatedQos>);
static_assert(
    std::is_same_v<decltype(GetNasAccessPointName), sibling_exports::nas::GetNasAccessPointName>);
static_assert(std::is_same_v<decltype(GetNasMinNumber), sibling_exports::nas::GetNasMinNumber>);
static_assert(
    std::is_same_v<decltype(GetNasRoutingAreaID), sibling_exports::nas::GetNasRoutingAreaID>);
