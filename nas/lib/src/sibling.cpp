#include "nas/lib/sibling.h"

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "platform/module_path.h"
#include "platform/sibling_library.h"

namespace nas {

namespace {

using Sibling = platform::SiblingLibrary;

using SigvaneMapFn = const char* (*)(const uint8_t*, int32_t, int32_t*);
using StratalinkFn = void (*)(const uint8_t*, int32_t, char*, int32_t*, int32_t);

// The library's own folder is found through an address inside it, once: it
// does not move while the library is loaded, and finding it costs a path
// walk on every message that prints through a sibling.
const int kAnchor = 0;

const std::string& OwnFolder() {
  static const std::string folder = platform::ModuleFolderOf(&kAnchor);
  return folder;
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
  // The sibling's count is believed only up to its text's terminator.
  if (text != nullptr && length > 0) out.Append(text, strnlen(text, static_cast<size_t>(length)));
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
  // The sibling assumes a buffer of its full size; a smaller one of ours
  // gets a copy of what fits.
  std::unique_ptr<char[]> own;
  char* into = out;
  if (capacity < kSiblingTextCapacity) {
    own = std::make_unique<char[]>(kSiblingTextCapacity);
    into = own.get();
  }
  const size_t room = std::min(capacity, kSiblingTextCapacity);
  memset(into, 0, room);
  int32_t length = 0;
  fn(octets, count, into, &length, kind);
  // The sibling's count is believed only as far as our buffer reaches and up
  // to its text's terminator.
  size_t n = length > 0 ? strnlen(into, std::min(static_cast<size_t>(length), room - 1)) : 0;
  if (into != out) memcpy(out, into, n);
  out[n] = '\0';
  if (outLength != nullptr) *outLength = static_cast<int32_t>(n);
  return true;
}

}  // namespace nas
