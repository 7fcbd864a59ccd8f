// rrcdecode umts: the WCDMA library's text, every message decoded under
// caller key 0 with NAS mode 0.

#include "rrcdecode.h"

namespace {

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int, int);

const char* Text(const platform::SiblingLibrary& lib, int channel, const uint8_t* data, int length,
                 int* outLength) {
  auto fn = lib.Function<TextFn>("Sigvane");
  return fn ? fn(channel, data, length, outLength, 0, 0) : nullptr;
}

const bool kUmts = rrcdecode::Register({"umts", "SigvaneRA", true, Text, nullptr});

}  // namespace
