#include "rrc/family/outside.h"

#include <dlfcn.h>
#include <string.h>

#include <map>
#include <mutex>
#include <type_traits>

#include "nas/lib/exports.h"
#include "platform/module_path.h"
#include "platform/sibling_library.h"

// The NAS exports are bound through the types in platform/sibling_exports.h;
// the NAS library declares them in its own header. A change on either side
// stops every decoder library's build here.
#define TOVAN_SAME_EXPORT(name) \
  static_assert(std::is_same_v<decltype(::name), sibling_exports::nas::name>, #name)
TOVAN_SAME_EXPORT(PrintNASMessage);
TOVAN_SAME_EXPORT(GetNasDataChosen);
TOVAN_SAME_EXPORT(GetNasNegotiatedQos);
TOVAN_SAME_EXPORT(GetNasAccessPointName);
TOVAN_SAME_EXPORT(GetNasMinNumber);
TOVAN_SAME_EXPORT(GetNasRoutingAreaID);
#undef TOVAN_SAME_EXPORT

namespace rrc::family {

namespace {
// An address inside the library that links this code.
const int kAnchor = 0;

// The library does not move while it is loaded: its folder is found once.
const std::string& Folder() {
  static const std::string folder = platform::ModuleFolderOf(&kAnchor);
  return folder;
}

// Every call binds its outside libraries and frees them when it returns. A
// full load at each call (relocations, constructors, the loaded library's own
// tables built again) and a failed search for a missing one dominated the
// calls; so one binding of each library is kept here while its file stays
// the same, which makes a call's own binding a count on an already loaded
// library, and a missing file is not looked for further.
class KeptBindings {
 public:
  platform::SiblingLibrary Bind(const char* name) {
    const std::string path = platform::SiblingLibraryPathIn(Folder(), name);
    if (path.empty() || path[0] != '/') return {};
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = entries_[path];
    if (watch_.Changed(Folder(), path, e.seen)) {
      // Freed before the new file is loaded: the loader knows a library by
      // its path and would hand back the old one while it is still loaded.
      if (e.kept != nullptr) dlclose(e.kept);
      e.kept = nullptr;
      if (e.seen.id.present) e.kept = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (e.kept == nullptr) return {};
    return platform::SiblingLibrary(Folder(), name);
  }
  // The kept bindings are left to the process's end: freeing a library from
  // inside the loader's unloading of ours leaves its exit handlers
  // registered after its code is gone.

 private:
  struct Entry {
    platform::SiblingFileWatch::Seen seen;
    void* kept = nullptr;
  };
  std::mutex mutex_;
  platform::SiblingFileWatch watch_;
  std::map<std::string, Entry> entries_;
};

KeptBindings& Kept() {
  static KeptBindings kept;
  return kept;
}

}  // namespace

std::string OwnFolder() {
  return Folder();
}

platform::SiblingLibrary BindOutside(const char* name) {
  return Kept().Bind(name);
}

size_t CopyReturnedText(const char* text, size_t limit, std::string& out) {
  if (text == nullptr) return 0;
  size_t n = strnlen(text, limit);
  out.append(text, n);
  return n;
}

}  // namespace rrc::family
