#include "nas/lib/sibling.h"

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/image_pages.h"
#include "platform/module_path.h"
#include "platform/sibling_exports.h"
#include "platform/sibling_library.h"

namespace nas {

namespace {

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

// Binding a sibling at every facility or container printed costs a path
// walk, the loader's lock, relocations and constructors (and a failed search
// when the library is absent). A bound library is kept, and a missing one is
// remembered, while its file stays the same, so a library installed,
// replaced or removed while the host runs is picked up at the next call.

// A call holds its own reference, so a library replaced while another thread
// is inside it is freed only when that call returns. Bindings still held
// when this library is unloaded are left to the process's end: freeing a
// library from inside the loader's own unloading leaves its exit handlers
// registered after its code is gone.
std::atomic<bool> gUnloading{false};

// The exports are looked up once, at binding: they stay where they are for
// as long as the library is bound.
struct Bound {
  explicit Bound(void* h)
      : handle(h), map(dlsym(h, "SigvaneMap")), stratalink(dlsym(h, "SigvaneOnlyStratalink")) {}
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  ~Bound() {
    if (!gUnloading.load(std::memory_order_relaxed)) dlclose(handle);
  }
  void* handle;
  void* map;
  void* stratalink;
};
using BoundSibling = std::shared_ptr<const Bound>;

class SiblingMemo {
 public:
  BoundSibling Get(const std::string& folder, const char* baseName) {
    if (baseName == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = Recent(folder, baseName);
    if (node == nullptr) {
      const std::string path = platform::SiblingLibraryPathIn(folder, baseName);
      if (path.empty() || path[0] != '/') return nullptr;
      node = &*entries_.try_emplace(path).first;
      Remember(folder, baseName, node);
    }
    const std::string& path = node->first;
    Entry& e = node->second;
    if (!watch_.Changed(folder, path, e.seen)) return e.lib;
    // Freed before the new one is loaded: the loader knows a library by its
    // path and would hand back the old one while it is still loaded.
    e.lib.reset();
    if (e.seen.id.present) {
      // An absolute path: the loader then looks nowhere else.
      if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        e.lib = std::make_shared<const Bound>(h);
        // Its first call runs through much of its code and tables.
        if (const void* inside = e.lib->map != nullptr ? e.lib->map : e.lib->stratalink)
          platform::MapImageReadOnlyPages(inside);
      }
    }
    return e.lib;
  }
  ~SiblingMemo() { gUnloading.store(true, std::memory_order_relaxed); }

 private:
  struct Entry {
    platform::SiblingFileWatch::Seen seen;
    BoundSibling lib;
  };
  using Node = std::map<std::string, Entry>::value_type;

  // The last few folders and names asked for, with their entries: a call
  // then neither builds the path nor searches the map (entries are never
  // removed, so the pointers stay good).
  struct Asked {
    std::string folder;
    std::string baseName;
    Node* node = nullptr;
  };
  static constexpr size_t kAsked = 4;

  Node* Recent(const std::string& folder, const char* baseName) {
    for (const Asked& a : asked_)
      if (a.node != nullptr && a.baseName == baseName && a.folder == folder) return a.node;
    return nullptr;
  }
  void Remember(const std::string& folder, const char* baseName, Node* node) {
    Asked& a = asked_[nextAsked_];
    nextAsked_ = (nextAsked_ + 1) % kAsked;
    a.folder = folder;
    a.baseName = baseName;
    a.node = node;
  }

  std::mutex mutex_;
  platform::SiblingFileWatch watch_;
  std::map<std::string, Entry> entries_;
  Asked asked_[kAsked];
  size_t nextAsked_ = 0;
};

// Its bindings are freed when this library is unloaded.
SiblingMemo& Memo() {
  static SiblingMemo memo;
  return memo;
}

bool CallMap(const BoundSibling& lib, const uint8_t* octets, int32_t count, NasText& out) {
  auto fn = reinterpret_cast<SigvaneMapFn>(lib ? lib->map : nullptr);
  if (fn == nullptr) return false;
  int32_t length = 0;
  const char* text = fn(octets, count, &length);
  // The sibling's count is believed only up to its text's terminator.
  if (text != nullptr && length > 0) out.Append(text, strnlen(text, static_cast<size_t>(length)));
  return true;
}

// Zeroing the whole buffer before every call costs more than the texts the
// sibling writes: a call zeroes as much as the longest text so far, and one
// whose count reaches past that is made again over a buffer zeroed whole.
// Either way every octet its count covers was zeroed before the sibling
// wrote, as if the whole buffer had been. (Only ever grows; any value is
// safe, so threads need not agree on it.)
std::atomic<size_t> gZeroedBefore{4096};

bool CallStratalink(const BoundSibling& lib, const uint8_t* octets, int32_t count, int32_t kind,
                    char* out, size_t capacity, int32_t* outLength) {
  auto fn = reinterpret_cast<StratalinkFn>(lib ? lib->stratalink : nullptr);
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
  // The sibling's count is believed only as far as our buffer reaches and up
  // to its text's terminator.
  auto call = [&](size_t zeroed) {
    memset(into, 0, zeroed);
    int32_t length = 0;
    fn(octets, count, into, &length, kind);
    return length > 0 ? std::min(static_cast<size_t>(length), room - 1) : 0;
  };
  const size_t zeroed = std::min(room, gZeroedBefore.load(std::memory_order_relaxed));
  size_t counted = call(zeroed);
  if (counted > zeroed) {
    const size_t grown = std::min(kSiblingTextCapacity, (counted + 1 + 4095) & ~size_t{4095});
    size_t was = gZeroedBefore.load(std::memory_order_relaxed);
    while (was < grown && !gZeroedBefore.compare_exchange_weak(was, grown)) {
    }
    counted = call(room);
  }
  const size_t n = strnlen(into, counted);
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
  return CallSigvaneMapIn(OwnFolder(), octets, count, out);
}

bool CallSigvaneOnlyStratalink(const uint8_t* octets, int32_t count, int32_t kind, char* out,
                               size_t capacity, int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(OwnFolder(), octets, count, kind, out, capacity, outLength);
}

bool CallSigvaneMapIn(const std::string& folder, const uint8_t* octets, int32_t count,
                      NasText& out) {
  return CallMap(Memo().Get(folder, "sigvaneMap"), octets, count, out);
}

bool CallSigvaneOnlyStratalinkIn(const std::string& folder, const uint8_t* octets, int32_t count,
                                 int32_t kind, char* out, size_t capacity, int32_t* outLength) {
  if (!StartStratalink(out, capacity, outLength)) return false;
  BoundSibling lib = Memo().Get(folder, "sigvaneR6");
  if (!lib) lib = Memo().Get(folder, "sigvaneR5");
  return CallStratalink(lib, octets, count, kind, out, capacity, outLength);
}

}  // namespace nas
