// rrcdecode nr: the NR library's text and message kind. "--flags F" passes F
// to the text call; bit 15, the only flag the library reads, decodes
// ueCapabilityInformation's capability containers too. The library answers
// octets it does not decode, and channel types it does not know, with its
// header line alone: such a text is reported as not decoded.

#include <string_view>

#include "rrcdecode.h"

namespace {

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);
using KindFn = int (*)(int, const unsigned char*, int, short*, int*, int);

// True when something follows the text's first line (its header).
bool HoldsDecoded(const char* text, int length) {
  const std::string_view t(text, length > 0 ? size_t(length) : 0);
  const size_t end = t.find('\n');
  return end != std::string_view::npos &&
         t.find_first_not_of(" \t\r\n", end) != std::string_view::npos;
}

// values[0]: the flags.
const char* Text(const platform::SiblingLibrary& lib, int channel, const int* values,
                 const uint8_t* data, int length, int* outLength) {
  auto fn = lib.Function<TextFn>("Sigvane38331");
  if (fn == nullptr) return nullptr;
  const char* text = fn(channel, data, length, outLength, values[0]);
  return text != nullptr && HoldsDecoded(text, *outLength) ? text : nullptr;
}

// The export writes the kind only for a message it classifies: two runs over
// two different presets tell a written kind from an untouched one.
bool Kind(const platform::SiblingLibrary& lib, int channel, const uint8_t* data, int length,
          unsigned* code) {
  auto fn = lib.Function<KindFn>("Sigvane38331_GetChosen");
  if (fn == nullptr) return false;
  int record[16] = {};
  short a = 0x5A5A, b = 0x2525;
  fn(channel, data, length, &a, record, 0);
  fn(channel, data, length, &b, record, 0);
  if (a != b) return false;
  *code = unsigned(uint16_t(a));
  return true;
}

rrcdecode::Subcommand Nr() {
  rrcdecode::Subcommand sub{"nr", "Sigvane38331_F90", true, nullptr, Kind};
  sub.options = {{"flags", "the text call's flags (0x8000: capability containers)", 0}};
  sub.textWith = Text;
  return sub;
}

const bool kNr = rrcdecode::Register(Nr());

}  // namespace
