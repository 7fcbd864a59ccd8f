// rrcdecode s1ap: the S1AP library's text and message kind. S1AP has no
// channel type: every message is one S1AP-PDU.

#include "rrcdecode.h"

namespace {

using TextFn = const char* (*)(const unsigned char*, int, int*, int, int);
using KindFn = int (*)(const unsigned char*, int, unsigned short*, unsigned short*, int*, int, int,
                       unsigned char*);

// A PDU that does not decode gives the empty text: reported as not decoded.
const char* Text(const platform::SiblingLibrary& lib, int, const uint8_t* data, int length,
                 int* outLength) {
  auto fn = lib.Function<TextFn>("LTERRCSignaling");
  if (fn == nullptr) return nullptr;
  const char* text = fn(data, length, outLength, 1, 0);
  return text != nullptr && *text != '\0' ? text : nullptr;
}

// The export leaves the kind as the caller set it for octets that do not
// decode: two runs over two different presets tell the cases apart.
bool Kind(const platform::SiblingLibrary& lib, int, const uint8_t* data, int length,
          unsigned* code) {
  auto fn = lib.Function<KindFn>("LTERRC_GetChosen");
  if (fn == nullptr) return false;
  unsigned short a = 0x5A5A, b = 0x2525, nasKind = 0;
  int nasRecord[16] = {};
  if (fn(data, length, &a, &nasKind, nasRecord, 0, 0, nullptr) != 1) return false;
  fn(data, length, &b, &nasKind, nasRecord, 0, 0, nullptr);
  if (a != b) return false;
  *code = a;
  return true;
}

const bool kS1ap = rrcdecode::Register({"s1ap", "Sigvane36413_R860", false, Text, Kind});

}  // namespace
