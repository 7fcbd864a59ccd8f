/*
 * Backs the test helpers: a temporary folder tied to an object's lifetime, and hex decoding that
 * reports a bad fixture as a failure of the running test.
 */
#include "testkit/testkit.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "exported_names.h"

namespace testkit {

TempDir::TempDir(std::string_view prefix) {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp fills in the X's of tmpl in place, so path_ is set only once it has succeeded.
  if (!::mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "cannot make a temporary folder " << tmpl;
    return;
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  // An empty path_ means the constructor made no folder.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::uint8_t> Hex(std::string_view text) {
  auto bytes = ParseHex(text);
  if (!bytes) {
    ADD_FAILURE() << "malformed hex fixture: " << text;
    return {};
  }
  return *bytes;
}

std::vector<std::string> ExportedNames(const std::string& library, bool demangled) {
  return detail::ExportedNames(library, demangled);
}

}  // namespace testkit
