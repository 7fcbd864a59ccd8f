// rrcdecode s1ap: the S1AP library's text and message kind. S1AP has no
// channel type: every message is one S1AP-PDU.

#include <string.h>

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

// The export never clears the caller's record, so a byte is known to be
// written only when two runs over records filled with 00 and with FF agree on
// it. Written bytes are shown as runs: the byte offset, then the octets.
void KindDetail(const platform::SiblingLibrary& lib, int, const uint8_t* data, int length,
                FILE* out) {
  auto fn = lib.Function<KindFn>("LTERRC_GetChosen");
  if (fn == nullptr) return;
  constexpr int kRecord = 410;
  unsigned char low[kRecord], high[kRecord];
  memset(low, 0x00, sizeof low);
  memset(high, 0xFF, sizeof high);
  unsigned short kind = 0, nasLow = 0, nasHigh = 0xFFFF;
  int nasRecord[64] = {};
  fn(data, length, &kind, &nasLow, nasRecord, 0, 0, low);
  fn(data, length, &kind, &nasHigh, nasRecord, 0, 0, high);
  if (nasLow == nasHigh) fprintf(out, "nas kind 0x%04X\n", nasLow);
  for (int i = 0; i < kRecord;) {
    if (low[i] != high[i]) {
      ++i;
      continue;
    }
    fprintf(out, "record %d:", i);
    for (; i < kRecord && low[i] == high[i]; ++i) fprintf(out, " %02X", low[i]);
    fputc('\n', out);
  }
}

const bool kS1ap = [] {
  rrcdecode::Subcommand sub{"s1ap", "Sigvane36413_R860", false, Text, Kind};
  sub.kindDetail = KindDetail;
  return rrcdecode::Register(sub);
}();

}  // namespace
