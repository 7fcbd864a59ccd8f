// Stand-ins for the libraries outside the system that the decoder libraries
// bind by file name: the NAS decoder libraries, the sibling decoder libraries
// and the log parser. One source, built once under every outside name
// (STUB_NAME). Every call is journalled, one line, to the file named by
// TOVAN_OUTSIDE_JOURNAL; TOVAN_OUTSIDE_MODE_<name> (else TOVAN_OUTSIDE_MODE)
// chooses the answer: "text" (the default), "null" (no text) or "fail".

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "platform/export.h"
#include "platform/sibling_exports.h"

namespace {

enum class Mode { Text, Null, Fail };

Mode CurrentMode() {
  char key[96];
  snprintf(key, sizeof key, "TOVAN_OUTSIDE_MODE_%s", STUB_NAME);
  const char* m = getenv(key);
  if (m == nullptr) m = getenv("TOVAN_OUTSIDE_MODE");
  if (m == nullptr) return Mode::Text;
  if (strcmp(m, "null") == 0) return Mode::Null;
  if (strcmp(m, "fail") == 0) return Mode::Fail;
  return Mode::Text;
}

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

char gText[256];

const char* Answer(const char* what, int a, int length, int* outLength) {
  if (CurrentMode() != Mode::Text) return nullptr;
  int n = snprintf(gText, sizeof gText, "%s %s %d of %d octets\n", STUB_NAME, what, a, length);
  if (outLength != nullptr) *outLength = n;
  return gText;
}

int PrintNas(const char* name, const unsigned char* nas, int length, char* out, int* outLength,
             int mode) {
  Journal(name, mode, nas, length);
  Mode m = CurrentMode();
  if (m == Mode::Fail) return 1;
  if (m == Mode::Null || out == nullptr || outLength == nullptr) return 0;
  // The callers' buffers hold at least 20,000 bytes; the text is short.
  int n = snprintf(out + *outLength, 200, "%s NAS %d of %d octets\n", STUB_NAME, mode, length);
  *outLength += n;
  return 0;
}

}  // namespace

#ifdef STUB_PRINT_RETURNS_INT
// Stratalink's own contract: non-zero when the message did not decode.
TOVAN_EXPORT int PrintNASMessage(const unsigned char* nas, int length, char* out, int* outLength,
                                 int mode) {
  return PrintNas("PrintNASMessage", nas, length, out, outLength, mode);
}
#else
// The NAS decoder family's contract, which the system's own NAS library
// keeps: the text buffer comes back, the appended length is in *outLength.
TOVAN_EXPORT char* PrintNASMessage(const uint8_t* nas, int32_t length, char* out,
                                   int32_t* outLength, int32_t mode) {
  PrintNas("PrintNASMessage", nas, length, out, outLength, mode);
  return out;
}
static_assert(std::is_same_v<decltype(PrintNASMessage), sibling_exports::nas::PrintNASMessage>);
#endif

TOVAN_EXPORT int PrintNASMessageRetVal(const unsigned char* nas, int length, char* out,
                                       int* outLength, int mode) {
  return PrintNas("PrintNASMessageRetVal", nas, length, out, outLength, mode);
}

TOVAN_EXPORT int GetNasDataChosen(const unsigned char* nas, int length, int mode, int16_t* code,
                                  int32_t* record1, char* record2) {
  Journal("GetNasDataChosen", mode, nas, length);
  Mode m = CurrentMode();
  if (m == Mode::Fail) return 1;
  if (m == Mode::Text && code != nullptr && nas != nullptr && length >= 2) {
    *code = static_cast<int16_t>(nas[0] << 8 | nas[1]);
    if (record1 != nullptr) record1[0] = length;
  }
  return 0;
}

// The NAS octets, their length and mode, then the caller's eight values.
TOVAN_EXPORT int GetNas_GUTI_Info(const unsigned char* nas, int length, int mode, void* v1, void*,
                                  void*, void*, void*, void*, void*, void*) {
  Journal("GetNas_GUTI_Info", mode, nas, length);
  if (CurrentMode() != Mode::Text) return 0;
  if (v1 != nullptr) *static_cast<int*>(v1) = length;
  return 1;
}

TOVAN_EXPORT int GetNasSMQoS(const unsigned char* nas, int length, int direction, void* record) {
  Journal("GetNasSMQoS", direction, nas, length);
  if (CurrentMode() != Mode::Text || record == nullptr) return 0;
  static_cast<unsigned char*>(record)[0] = 1;
  return 1;
}

// The LTE decoder takes five arguments, the WCDMA decoders six.
#ifdef STUB_LTE
TOVAN_EXPORT const char* Sigvane(int channelType, const unsigned char* data, int length,
                                 int* outLength, int arg5) {
#else
TOVAN_EXPORT const char* Sigvane(int channelType, const unsigned char* data, int length,
                                 int* outLength, int arg5, int arg6) {
#endif
  Journal("Sigvane", channelType, data, length);
  return Answer("Sigvane", channelType, length, outLength);
}

TOVAN_EXPORT const char* Sigvane38331(int channelType, const unsigned char* data, int length,
                                      int* outLength, int flags) {
  Journal("Sigvane38331", channelType, data, length);
  return Answer("Sigvane38331", channelType, length, outLength);
}

TOVAN_EXPORT const char* Sigvane_RRCMessage(int channelType, const unsigned char* data, int length,
                                            int arg) {
  Journal("Sigvane_RRCMessage", channelType, data, length);
  return Answer("Sigvane_RRCMessage", channelType, length, nullptr);
}

TOVAN_EXPORT int Sigvane_rrcConnectionReconfiguration_mobilityControlInfo(int channelType,
                                                                          const unsigned char* data,
                                                                          int length, int* result) {
  Journal("Sigvane_rrcConnectionReconfiguration_mobilityControlInfo", channelType, data, length);
  if (CurrentMode() != Mode::Text || result == nullptr) return 0;
  result[0] = 1;
  result[1] = length;
  result[2] = 0x1FF;
  result[3] = 3;
  return 1;
}

TOVAN_EXPORT int Sigvane_GetChosen(int channelType, const unsigned char* data, int length,
                                   short* kindCode, void* record) {
  Journal("Sigvane_GetChosen", channelType, data, length);
  if (CurrentMode() != Mode::Text) return 0;
  if (kindCode != nullptr) *kindCode = static_cast<short>(0x100 + channelType);
  if (record != nullptr) memcpy(record, &length, sizeof length);
  return 1;
}

TOVAN_EXPORT const char* GetUHDM(const unsigned char* payload, int count, int arg) {
  Journal("GetUHDM", arg, payload, count);
  return Answer("GetUHDM", arg, count, nullptr);
}

TOVAN_EXPORT const char* GetParsedLACHeaderRecordByLogCode(const unsigned char* data, int length,
                                                           int, int recordType, int, int, int, int,
                                                           int) {
  Journal("GetParsedLACHeaderRecordByLogCode", recordType, data, length);
  return Answer("GetParsedLACHeaderRecordByLogCode", recordType, length, nullptr);
}

TOVAN_EXPORT const char* GetParsedPayloadByLogCode(const unsigned char* data, int length, int,
                                                   int logCode, int, int, int, int, void*) {
  Journal("GetParsedPayloadByLogCode", logCode, data, length);
  return Answer("GetParsedPayloadByLogCode", logCode, length, nullptr);
}
