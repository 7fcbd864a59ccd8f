#pragma once

// Libraries that a library binds at run time by file name. "X" is loaded as
// lib<X>.so from one folder (normally the loading library's own, found with
// ModuleFolderOf), never through the current folder or the search path, and
// unloaded when the handle goes. A name that could leave the folder is
// refused.

#include <string>

namespace platform {

// <folder>/lib<baseName>.so; empty when the folder is unknown or the name is
// empty or holds a '/'.
std::string SiblingLibraryPathIn(const std::string& folder, const char* baseName);

class SiblingLibrary {
 public:
  SiblingLibrary() = default;
  SiblingLibrary(const std::string& folder, const char* baseName);
  SiblingLibrary(const SiblingLibrary&) = delete;
  SiblingLibrary& operator=(const SiblingLibrary&) = delete;
  SiblingLibrary(SiblingLibrary&& other) noexcept;
  SiblingLibrary& operator=(SiblingLibrary&& other) noexcept;
  ~SiblingLibrary();

  bool Loaded() const { return handle_ != nullptr; }
  // The export's address; nullptr when the library or the export is missing.
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  void Reset();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
