#include "rrc/family/outside.h"

#include <string.h>

#include "platform/module_path.h"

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
