// rrcdecode nr: the NR library's text of a message, or with --kind its kind
// code and the record slots it wrote.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common.h"

namespace rrcdecode {
namespace {

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);
using KindFn = int (*)(int, const unsigned char*, int, short*, int*, int);

// Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. Empty text, trailing characters or a
// value outside min to max give false and leave *out as it was.
bool ParseInt(const char* text, long min, long max, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 0);
  if (end == text || *end != '\0' || v < min || v > max) return false;
  *out = int(v);
  return true;
}

// The slots that changed, found by running twice over two fills.
std::string Kind(KindFn kind, int channel, const std::vector<uint8_t>& m, int* status) {
  // The two fills differ in every byte, so a written value can equal one of them but not both. A
  // library that stores 0x5A5A5A5A in slot 3 leaves a[3] looking untouched, yet b[3] no longer
  // holds 0x25252525.
  int a[16], b[16];
  short codeA = 0x5A5A, codeB = 0x2525;
  for (int i = 0; i < 16; ++i) {
    a[i] = 0x5A5A5A5A;
    b[i] = 0x25252525;
  }
  *status = kind(channel, m.data(), int(m.size()), &codeA, a, 0);
  // Same input, other fill: the result of this call is dropped, since the first has already set
  // *status.
  kind(channel, m.data(), int(m.size()), &codeB, b, 0);
  char line[64];
  std::string out;
  if (codeA == 0x5A5A && codeB == 0x2525) {
    out = "kind none";
  } else {
    // Through uint16_t a negative code keeps four digits: -1 prints as 0xFFFF, not 0xFFFFFFFF.
    snprintf(line, sizeof line, "kind 0x%04X", unsigned(uint16_t(codeA)));
    out = line;
  }
  for (int i = 0; i < 16; ++i) {
    if (a[i] == 0x5A5A5A5A && b[i] == 0x25252525) continue;
    snprintf(line, sizeof line, " %d=%d", i, a[i]);
    out += line;
  }
  return out;
}

}  // namespace

int NrMain(int argc, char** argv) {
  int channel = -1, flags = 0;
  bool kind = false;
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], 0, 0x7FFFFFFF, &channel)) {
        fprintf(stderr, "rrcdecode nr: bad channel type: %s\n", argv[i]);
        return 2;
      }
    } else if (strcmp(argv[i], "--flags") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], 0, 0x7FFFFFFF, &flags)) {
        fprintf(stderr, "rrcdecode nr: bad flags: %s\n", argv[i]);
        return 2;
      }
    } else if (strcmp(argv[i], "--kind") == 0) {
      kind = true;
    } else {
      // The first word that is no option ends them; it and all behind it are messages, even those
      // that start with "--".
      break;
    }
  }
  // Still -1 when no --channel was read, as ParseInt takes nothing below 0.
  if (channel < 0) {
    fprintf(stderr, "usage: rrcdecode nr --channel N [--flags F] [--kind] [HEX ...]\n");
    return 2;
  }
  platform::SiblingLibrary lib = LoadLibrary("Sigvane38331_F90");
  auto text = lib.Function<TextFn>("Sigvane38331");
  auto chosen = lib.Function<KindFn>("Sigvane38331_GetChosen");
  if (text == nullptr || chosen == nullptr) {
    fprintf(stderr, "rrcdecode nr: libSigvane38331_F90.so not found beside the program\n");
    return 1;
  }
  int status = 0;
  for (const std::string& hex : Messages(argc, argv, i)) {
    std::vector<uint8_t> m;
    // Up to this size the count of bits still fits an int: 268435455 octets are 2147483640 bits.
    if (!ParseHex(hex, &m) || m.size() > size_t(INT32_MAX / 8)) {
      fprintf(stderr, "rrcdecode nr: not a hexadecimal message: %s\n", hex.c_str());
      status = 1;
      // A bad message costs only the exit status; the ones after it are still decoded.
      continue;
    }
    if (kind) {
      int result = 0;
      printf("%s\n", Kind(chosen, channel, m, &result).c_str());
      if (result != 0) status = 1;
    } else {
      int length = 0;
      const char* t = text(channel, m.data(), int(m.size()), &length, flags);
      if (t != nullptr && length > 0) fwrite(t, 1, size_t(length), stdout);
    }
  }
  return status;
}

}  // namespace rrcdecode
