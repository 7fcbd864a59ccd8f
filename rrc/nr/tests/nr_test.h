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
#include "rrc/family/test_support.h"
#include "rrc/nr/sigvane38331.h"

namespace nrtest {

using rrc::testing::Bytes;
using rrc::testing::Hex;
using rrc::testing::HexText;
using rrc::testing::Journal;

// "value <Type> ::= <value>" encoded; fails the test when it does not encode.
inline Bytes Encode(const std::string& valueText) {
  return rrc::testing::EncodeIn(asn1::nr::schema(), valueText);
}

// A fixture of values/<name>.val, encoded when the tests were built.
inline Bytes Fixture(const char* name) {
  return rrc::testing::FixtureIn(NR_VALUES_DIR, name);
}

class NrLib : public rrc::testing::LoadedLibrary {
 public:
  explicit NrLib(const std::string& folder = NR_STUB_DIR)
      : LoadedLibrary(folder + "/libSigvane38331_F90.so") {}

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
};

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace nrtest
