// rrcdecode umts: the WCDMA library's text, every message decoded with NAS
// mode 0 under the caller key "--key K" (0 when not given), so that segments
// of one cell's system information collect in one decoder slot.
//
// "--kind": the message kind code and, on the next line, the record slots
// the message wrote ("slots 0=3 4=1").
//
// "--sib-sub" follows a cell's BCCH-BCH messages as a host does: each goes to
// SigvaneSIBSub, then to SigvaneSIB with the same key. One line tells the
// status of each call, "SigvaneSIBSub status N" followed by the SIB's text
// when its last segment completed it, then "SigvaneSIB status N".

#include <stdio.h>

#include <string>

#include "rrcdecode.h"

namespace {

using SibFn = const char* (*)(int, const unsigned char*, int, int*, int, int*, int);
using SibSubFn = const char* (*)(int, const unsigned char*, int, int*, int*, int);

enum Value { kKey, kSibSub };

std::string& Composed() {
  static std::string text;
  return text;
}

void AddStatus(const char* call, int status) {
  char line[64];
  snprintf(line, sizeof line, "%s status %d\n", call, status);
  Composed() += line;
}

const char* Text(const platform::SiblingLibrary& lib, int channel, const int* values,
                 const uint8_t* data, int length, int* outLength) {
  auto sib = lib.Function<SibFn>("SigvaneSIB");
  if (sib == nullptr) return nullptr;
  const int key = values[kKey];
  if (values[kSibSub] == 0) {
    // A stored first segment is told after the message's text.
    int status = 0;
    const char* text = sib(channel, data, length, outLength, 0, &status, key);
    if (text == nullptr || status == 0) return text;
    Composed() = std::string(text, size_t(*outLength));
    if (!Composed().empty() && Composed().back() != '\n') Composed() += '\n';
    AddStatus("SigvaneSIB", status);
    *outLength = int(Composed().size());
    return Composed().c_str();
  }
  auto sub = lib.Function<SibSubFn>("SigvaneSIBSub");
  if (sub == nullptr) return nullptr;
  Composed().clear();
  int status = 0, n = 0;
  const char* completed = sub(channel, data, length, &n, &status, key);
  AddStatus("SigvaneSIBSub", status);
  if (completed != nullptr) {
    Composed().append(completed, size_t(n));
    if (n > 0 && completed[n - 1] != '\n') Composed() += '\n';
  }
  status = 0;
  const char* text = sib(channel, data, length, &n, 0, &status, key);
  if (text == nullptr) return nullptr;
  AddStatus("SigvaneSIB", status);
  *outLength = int(Composed().size());
  return Composed().c_str();
}

using ChosenFn = int (*)(int, const unsigned char*, int, short*, void*);

std::string& Detail() {
  static std::string text;
  return text;
}

// The kind code and the record slots the message wrote: two calls over two
// different presets tell a written value from an untouched one.
bool Kind(const platform::SiblingLibrary& lib, int channel, const int*, const uint8_t* data,
          int length, unsigned* code) {
  auto fn = lib.Function<ChosenFn>("Sigvane_GetChosen");
  if (fn == nullptr) return false;
  int a[17], b[17];
  for (int i = 0; i < 17; ++i) {
    a[i] = 0x5A5A5A5A;
    b[i] = 0x25252525;
  }
  short ka = 0x5A5A, kb = 0x2525;
  if (fn(channel, data, length, &ka, a) != 1 || fn(channel, data, length, &kb, b) != 1)
    return false;
  Detail() = "slots";
  for (int i = 0; i < 17; ++i)
    if (a[i] == b[i]) Detail() += " " + std::to_string(i) + "=" + std::to_string(a[i]);
  if (Detail() == "slots") Detail() += " none";
  if (ka != kb) return false;
  *code = unsigned(uint16_t(ka));
  return true;
}

// The slots of the kind call just made, on a line after its kind line.
void KindDetail(const platform::SiblingLibrary&, int, const uint8_t*, int, FILE* out) {
  fprintf(out, "%s\n", Detail().c_str());
}

rrcdecode::Subcommand Umts() {
  rrcdecode::Subcommand sub{"umts", "SigvaneRA", true, nullptr, nullptr};
  sub.options = {{"key", "the caller key that picks the decoder slot", 0},
                 {"sib-sub", "segmented SIBs through SigvaneSIBSub, then SigvaneSIB", 0, true}};
  sub.textWith = Text;
  sub.kindWith = Kind;
  sub.kindDetail = KindDetail;
  return sub;
}

const bool kUmts = rrcdecode::Register(Umts());

}  // namespace
