#pragma once

// What the tests of every component share: a private temporary folder, hex
// fixtures and the check of a shared library's exported names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/hex.h"

namespace testkit {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tovan");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// The octets of a hex fixture; a malformed fixture fails the running test.
std::vector<std::uint8_t> Hex(std::string_view text);

// The names a shared library defines in its dynamic symbol table, sorted;
// C++ names demangled ("ns::Class::Member(int)") when asked.
std::vector<std::string> ExportedNames(const std::string& library, bool demangled = false);

}  // namespace testkit
