// rrcdecode lte: the LTE library's text and message kind. "--dcs D" sets
// bits 8-15 of the type argument (the default data coding scheme of warning
// texts; -1 keeps what the channel type holds there), "--nas-version V"
// chooses the NAS decoder library.

#include "rrcdecode.h"

namespace {

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);
using KindFn = int (*)(int, const unsigned char*, int, short*, int*, int);

// values[0]: the data coding scheme; values[1]: the NAS version.
int TypeArgument(int channel, const int* values) {
  if (values[0] < 0) return channel;
  return (channel & ~0xFF00) | ((values[0] & 0xFF) << 8);
}

const char* Text(const platform::SiblingLibrary& lib, int channel, const int* values,
                 const uint8_t* data, int length, int* outLength) {
  auto fn = lib.Function<TextFn>("Sigvane");
  return fn ? fn(TypeArgument(channel, values), data, length, outLength, values[1]) : nullptr;
}

// The export writes the kind only for a message it classifies (the single
// types get a fixed kind without a decode): two runs over two different
// presets tell a written kind from an untouched one.
bool Kind(const platform::SiblingLibrary& lib, int channel, const int* values, const uint8_t* data,
          int length, unsigned* code) {
  auto fn = lib.Function<KindFn>("Sigvane_GetChosen");
  if (fn == nullptr) return false;
  int record[16] = {};
  short a = 0x5A5A, b = 0x2525;
  fn(channel, data, length, &a, record, values[1]);
  fn(channel, data, length, &b, record, values[1]);
  if (a != b) return false;
  *code = unsigned(uint16_t(a));
  return true;
}

rrcdecode::Subcommand Lte() {
  rrcdecode::Subcommand sub{"lte", "Sigvane36331_RA90", true, nullptr, nullptr};
  sub.options = {{"dcs", "bits 8-15 of the type: the warning texts' data coding scheme", -1},
                 {"nas-version", "the NAS decoder library's version", 0}};
  sub.textWith = Text;
  sub.kindWith = Kind;
  return sub;
}

const bool kLte = rrcdecode::Register(Lte());

}  // namespace
