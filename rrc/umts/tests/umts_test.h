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
#include "rrc/family/test_support.h"

namespace umtstest {

using rrc::testing::Bytes;
using rrc::testing::Hex;
using rrc::testing::Journal;

// "value <Type> ::= <value>" encoded; fails the test when it does not encode.
inline Bytes Encode(const std::string& valueText) {
  return rrc::testing::EncodeIn(asn1::umts::schema(), valueText);
}

using SigvaneFn = const char* (*)(int, const unsigned char*, int, int*, int, int);
using SigvaneSibFn = const char* (*)(int, const unsigned char*, int, int*, int, int*, int);

class UmtsLib : public rrc::testing::LoadedLibrary {
 public:
  explicit UmtsLib(const std::string& folder = UMTS_STUB_DIR)
      : LoadedLibrary(folder + "/libSigvaneRA.so") {}

  // The text, or "<NULL>" when the export returned NULL.
  std::string Text(int channelType, const Bytes& b, int key = 0) {
    int n = -1;
    const char* t = fn<SigvaneFn>("Sigvane")(channelType, b.data(), int(b.size()), &n, 0, key);
    if (t == nullptr) return "<NULL>";
    EXPECT_EQ(size_t(n), strlen(t));
    return t;
  }
};

}  // namespace umtstest
