#pragma once
// What the tests of the four decoder libraries share: the library opened from
// a folder with its exports looked up by name, hex texts, messages written as
// value text and encoded by the test-only encoder, encoded fixtures, and the
// outside stand-ins' journal of calls.

#include <ctype.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"

namespace rrc::testing {

using Bytes = std::vector<uint8_t>;

// A decoder library loaded on its own (RTLD_LOCAL), so that tests of several
// libraries with the same export names never answer each other's calls.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path)
      : h_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (h_) dlclose(h_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  bool ok() const { return h_ != nullptr; }
  template <class T>
  T fn(const char* name) const {
    return reinterpret_cast<T>(dlsym(h_, name));
  }

 private:
  void* h_;
};

// The octets of a hex text; characters other than hex digits are skipped.
inline Bytes Hex(const std::string& h) {
  Bytes out;
  std::string digits;
  for (char c : h)
    if (isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string HexText(const Bytes& b) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// "value <Type> ::= <value>" encoded; fails the test when it does not encode.
inline Bytes EncodeIn(const asn1::Schema& schema, const std::string& valueText) {
  asn1::EncodeResult e = asn1::encodeValueText(schema, valueText);
  EXPECT_TRUE(e.ok) << e.error << "\n" << valueText.substr(0, 400);
  return e.bytes;
}

// A fixture of values/<name>.val, encoded into <folder>/<name>.txt when the
// tests were built.
inline Bytes FixtureIn(const std::string& folder, const char* name) {
  std::ifstream in(folder + "/" + name + ".txt");
  std::string set, type, hex;
  in >> set >> type >> hex;
  EXPECT_FALSE(hex.empty()) << "no encoded fixture " << name;
  return Hex(hex);
}

// The outside stand-ins' journal of calls, in a file of its own per test.
class Journal {
 public:
  Journal() {
    char name[] = "/tmp/rrcjournalXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    setenv("TOVAN_OUTSIDE_JOURNAL", path_.c_str(), 1);
  }
  ~Journal() {
    unsetenv("TOVAN_OUTSIDE_JOURNAL");
    unlink(path_.c_str());
  }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  std::string Read() const {
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

}  // namespace rrc::testing
