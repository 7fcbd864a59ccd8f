#include "rrc/family/outside.h"

#include <string.h>

#include <type_traits>

#include "nas/lib/exports.h"
#include "platform/module_path.h"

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
}  // namespace

std::string OwnFolder() {
  return platform::ModuleFolderOf(&kAnchor);
}

platform::SiblingLibrary BindOutside(const char* name) {
  return platform::SiblingLibrary(OwnFolder(), name);
}

size_t CopyReturnedText(const char* text, size_t limit, std::string& out) {
  if (text == nullptr) return 0;
  size_t n = strnlen(text, limit);
  out.append(text, n);
  return n;
}

}  // namespace rrc::family
