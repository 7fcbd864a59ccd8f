#pragma once
// The NR library under test, loaded from a folder through its exports, and
// messages written as value text, encoded by the test-only encoder.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/nr.h"
#include "rrc/nr/sigvane38331.h"

namespace nrtest {

using Bytes = std::vector<uint8_t>;

class NrLib {
 public:
  explicit NrLib(const std::string& folder = NR_STUB_DIR)
      : h_(dlopen((folder + "/libSigvane38331_F90.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~NrLib() {
    if (h_) dlclose(h_);
  }
  NrLib(const NrLib&) = delete;
  NrLib& operator=(const NrLib&) = delete;
  bool ok() const { return h_ != nullptr; }
  template <class T>
  T fn(const char* name) const {
    return reinterpret_cast<T>(dlsym(h_, name));
  }

  std::string Text(int channelType, const Bytes& b, int flags = 0, int* outLength = nullptr) {
    int n = -1;
    const char* t =
        fn<decltype(&Sigvane)>("Sigvane")(channelType, b.data(), int(b.size()), &n, flags);
    if (outLength) *outLength = n;
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return "";
    EXPECT_EQ(size_t(n), strlen(t));
    return t;
  }
  int Chosen(int channelType, const Bytes& b, short* kind, int* record) {
    return fn<decltype(&Sigvane38331_GetChosen)>("Sigvane38331_GetChosen")(
        channelType, b.data(), int(b.size()), kind, record, 0);
  }

 private:
  void* h_;
};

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
inline Bytes Encode(const std::string& valueText) {
  asn1::EncodeResult e = asn1::encodeValueText(asn1::nr::schema(), valueText);
  EXPECT_TRUE(e.ok) << e.error << "\n" << valueText.substr(0, 400);
  return e.bytes;
}

// A fixture of values/<name>.val, encoded when the tests were built.
inline Bytes Fixture(const char* name) {
  std::ifstream in(std::string(NR_VALUES_DIR) + "/" + name + ".txt");
  std::string set, type, hex;
  in >> set >> type >> hex;
  EXPECT_FALSE(hex.empty()) << "no encoded fixture " << name;
  return Hex(hex);
}

// The outside stand-ins' journal of calls, in a file of its own per test.
class Journal {
 public:
  Journal() {
    char name[] = "/tmp/nrjournalXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    setenv("TOVAN_OUTSIDE_JOURNAL", path_.c_str(), 1);
  }
  ~Journal() {
    unsetenv("TOVAN_OUTSIDE_JOURNAL");
    unlink(path_.c_str());
  }
  std::string Read() const {
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace nrtest
