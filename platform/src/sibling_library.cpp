#include "platform/sibling_library.h"

#include <dlfcn.h>
#include <string.h>

namespace platform {

std::string SiblingLibraryPathIn(const std::string& folder, const char* baseName) {
  if (folder.empty() || baseName == nullptr || *baseName == '\0' || strchr(baseName, '/'))
    return {};
  return folder + "/lib" + baseName + ".so";
}

SiblingLibrary::SiblingLibrary(const std::string& folder, const char* baseName) {
  // An absolute path: dlopen then looks nowhere else.
  const std::string path = SiblingLibraryPathIn(folder, baseName);
  if (!path.empty() && path[0] == '/') handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

SiblingLibrary::SiblingLibrary(SiblingLibrary&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

SiblingLibrary& SiblingLibrary::operator=(SiblingLibrary&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

SiblingLibrary::~SiblingLibrary() {
  Reset();
}

void SiblingLibrary::Reset() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* SiblingLibrary::Symbol(const char* name) const {
  return handle_ != nullptr && name != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
