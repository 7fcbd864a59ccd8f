#include "nas/lib/sibling.h"

#include "platform/module_path.h"
#include "platform/sibling_library.h"

namespace nas {

namespace {

using Sibling = platform::SiblingLibrary;

using SigvaneMapFn = const char* (*)(const uint8_t*, int32_t, int32_t*);
using StratalinkFn = void (*)(const uint8_t*, int32_t, char*, int32_t*, int32_t);

// The library's own folder is found through an address inside it.
const int kAnchor = 0;

std::string OwnFolder() {
  return platform::ModuleFolderOf(&kAnchor);
}

}  // namespace

std::string SiblingLibraryPath(const char* baseName) {
  return platform::SiblingLibraryPathIn(OwnFolder(), baseName);
}

bool CallSigvaneMap(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(OwnFolder(), octets, count, out);
}

bool CallSigvaneOnlyStratalink(const uint8_t* octets, int32_t count, int32_t kind, char* out,
                               size_t capacity, int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(OwnFolder(), octets, count, kind, out, capacity, outLength);
}

bool CallSigvaneMapIn(const std::string& folder, const uint8_t* octets, int32_t count,
                      NasText& out) {
  Sibling lib(folder, "sigvaneMap");
  auto fn = reinterpret_cast<SigvaneMapFn>(lib.Symbol("SigvaneMap"));
  if (fn == nullptr) return false;
  int32_t length = 0;
  const char* text = fn(octets, count, &length);
  if (text != nullptr && length > 0) out.Append(text, static_cast<size_t>(length));
  return true;
}

bool CallSigvaneOnlyStratalinkIn(const std::string& folder, const uint8_t* octets, int32_t count,
                                 int32_t kind, char* out, size_t capacity, int32_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (out == nullptr || capacity == 0) return false;
  out[0] = '\0';
  Sibling r6(folder, "sigvaneR6");
  Sibling r5(folder, r6.Loaded() ? "" : "sigvaneR5");
  const Sibling& lib = r6.Loaded() ? r6 : r5;
  auto fn = reinterpret_cast<StratalinkFn>(lib.Symbol("SigvaneOnlyStratalink"));
  if (fn == nullptr) return false;
  int32_t length = 0;
  fn(octets, count, out, &length, kind);
  // The sibling's count is believed only as far as our buffer reaches.
  if (length < 0) length = 0;
  if (static_cast<size_t>(length) >= capacity) length = static_cast<int32_t>(capacity - 1);
  out[length] = '\0';
  if (outLength != nullptr) *outLength = length;
  return true;
}

}  // namespace nas
