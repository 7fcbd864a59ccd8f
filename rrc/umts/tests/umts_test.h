#pragma once
// The WCDMA library under test, loaded from a folder through its exports, and
// messages written as value text, encoded by the test-only encoder.

#include <ctype.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/umts.h"

namespace umtstest {

using Bytes = std::vector<uint8_t>;

using SigvaneFn = const char* (*)(int, const unsigned char*, int, int*, int, int);
using SigvaneSibFn = const char* (*)(int, const unsigned char*, int, int*, int, int*, int);

class UmtsLib {
 public:
  explicit UmtsLib(const std::string& folder = UMTS_STUB_DIR)
      : h_(dlopen((folder + "/libSigvaneRA.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~UmtsLib() {
    if (h_) dlclose(h_);
  }
  UmtsLib(const UmtsLib&) = delete;
  UmtsLib& operator=(const UmtsLib&) = delete;
  bool ok() const { return h_ != nullptr; }
  template <class T>
  T fn(const char* name) const {
    return reinterpret_cast<T>(dlsym(h_, name));
  }

  // The text, or "<NULL>" when the export returned NULL.
  std::string Text(int channelType, const Bytes& b, int key = 0) {
    int n = -1;
    const char* t = fn<SigvaneFn>("Sigvane")(channelType, b.data(), int(b.size()), &n, 0, key);
    if (t == nullptr) return "<NULL>";
    EXPECT_EQ(size_t(n), strlen(t));
    return t;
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

// "value <Type> ::= <value>" encoded; fails the test when it does not encode.
inline Bytes Encode(const std::string& valueText) {
  asn1::EncodeResult e = asn1::encodeValueText(asn1::umts::schema(), valueText);
  EXPECT_TRUE(e.ok) << e.error << "\n" << valueText.substr(0, 400);
  return e.bytes;
}

// The outside stand-ins' journal of calls, in a file of its own per test.
class Journal {
 public:
  Journal() {
    char name[] = "/tmp/umtsjournalXXXXXX";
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

}  // namespace umtstest
