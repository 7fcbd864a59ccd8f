#include "nas/lib/sibling.h"

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "platform/module_path.h"
#include "platform/sibling_exports.h"
#include "platform/sibling_library.h"

namespace nas {

namespace {

using Sibling = platform::SiblingLibrary;

using SigvaneMapFn = const char* (*)(const uint8_t*, int32_t, int32_t*);
// The WCDMA library's export, bound through the type it is declared with.
using StratalinkFn = sibling_exports::wcdma::SigvaneOnlyStratalink*;

// The library's own folder is found through an address inside it, once: it
// does not move while the library is loaded, and finding it costs a path
// walk on every message that prints through a sibling.
const int kAnchor = 0;

const std::string& OwnFolder() {
  static const std::string folder = platform::ModuleFolderOf(&kAnchor);
  return folder;
}

// A sibling that is not installed stays missing for the life of almost every
// process, yet a failed load costs a path walk and the loader's lock at every
// facility or container printed. A miss in our own folder is remembered for a
// second, so a library installed while the host runs is still found soon.
class MissMemo {
 public:
  Sibling Load(const char* baseName) {
    const int64_t now = NowMs();
    const int64_t missed = missedAt_.load(std::memory_order_relaxed);
    if (missed != kNever && now - missed < kRememberMs) return {};
    Sibling lib(OwnFolder(), baseName);
    missedAt_.store(lib.Loaded() ? kNever : now, std::memory_order_relaxed);
    return lib;
  }

 private:
  static constexpr int64_t kNever = INT64_MIN;
  static constexpr int64_t kRememberMs = 1000;
  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<int64_t> missedAt_{kNever};
};

MissMemo gMapMiss, gR6Miss, gR5Miss;

bool CallMap(const Sibling& lib, const uint8_t* octets, int32_t count, NasText& out) {
  auto fn = reinterpret_cast<SigvaneMapFn>(lib.Symbol("SigvaneMap"));
  if (fn == nullptr) return false;
  int32_t length = 0;
  const char* text = fn(octets, count, &length);
  // The sibling's count is believed only up to its text's terminator.
  if (text != nullptr && length > 0) out.Append(text, strnlen(text, static_cast<size_t>(length)));
  return true;
}

bool CallStratalink(const Sibling& lib, const uint8_t* octets, int32_t count, int32_t kind,
                    char* out, size_t capacity, int32_t* outLength) {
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

bool StartStratalink(char* out, size_t capacity, int32_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (out == nullptr || capacity == 0) return false;
  out[0] = '\0';
  return true;
}

}  // namespace

std::string SiblingLibraryPath(const char* baseName) {
  return platform::SiblingLibraryPathIn(OwnFolder(), baseName);
}

bool CallSigvaneMap(const uint8_t* octets, int32_t count, NasText& out) {
  return CallMap(gMapMiss.Load("sigvaneMap"), octets, count, out);
}

bool CallSigvaneOnlyStratalink(const uint8_t* octets, int32_t count, int32_t kind, char* out,
                               size_t capacity, int32_t* outLength) {
  if (!StartStratalink(out, capacity, outLength)) return false;
  Sibling lib = gR6Miss.Load("sigvaneR6");
  if (!lib.Loaded()) lib = gR5Miss.Load("sigvaneR5");
  return CallStratalink(lib, octets, count, kind, out, capacity, outLength);
}

bool CallSigvaneMapIn(const std::string& folder, const uint8_t* octets, int32_t count,
                      NasText& out) {
  return CallMap(Sibling(folder, "sigvaneMap"), octets, count, out);
}

bool CallSigvaneOnlyStratalinkIn(const std::string& folder, const uint8_t* octets, int32_t count,
                                 int32_t kind, char* out, size_t capacity, int32_t* outLength) {
  if (!StartStratalink(out, capacity, outLength)) return false;
  Sibling lib(folder, "sigvaneR6");
  if (!lib.Loaded()) lib = Sibling(folder, "sigvaneR5");
  return CallStratalink(lib, octets, count, kind, out, capacity, outLength);
}

}  // namespace nas
