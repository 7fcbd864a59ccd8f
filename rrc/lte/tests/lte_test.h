#pragma once
// The LTE library under test, loaded from a folder through its exports, and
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
#include "asn1/lte.h"
#include "rrc/family/test_support.h"
#include "rrc/lte/sigvane36331.h"

namespace ltetest {

using rrc::testing::Bytes;
using rrc::testing::Hex;
using rrc::testing::HexText;
using rrc::testing::Journal;

// "value <Type> ::= <value>" encoded; fails the test when it does not encode.
inline Bytes Encode(const std::string& valueText) {
  return rrc::testing::EncodeIn(asn1::lte::schema(), valueText);
}

// A fixture of values/<name>.val, encoded when the tests were built.
inline Bytes Fixture(const char* name) {
  return rrc::testing::FixtureIn(LTE_VALUES_DIR, name);
}

class LteLib : public rrc::testing::LoadedLibrary {
 public:
  explicit LteLib(const std::string& folder = LTE_STUB_DIR)
      : LoadedLibrary(folder + "/libSigvane36331_RA90.so") {}

  // The text, or "<NULL>" when the export returned NULL.
  std::string Text(int type, const Bytes& b, int nasVersion = 0) {
    int n = -1;
    const char* t = fn<decltype(&Sigvane)>("Sigvane")(type, b.empty() ? nullptr : b.data(),
                                                      int(b.size()), &n, nasVersion);
    if (t == nullptr) return "<NULL>";
    EXPECT_EQ(size_t(n), strlen(t));
    return t;
  }
  int Chosen(int type, const Bytes& b, short* kind, int* record, int nasVersion = 0) {
    return fn<decltype(&Sigvane_GetChosen)>("Sigvane_GetChosen")(
        type, b.empty() ? nullptr : b.data(), int(b.size()), kind, record, nasVersion);
  }
};

// The stand-ins' answer mode for the extent of a test.
class StubMode {
 public:
  StubMode(const char* name, const char* mode) : key_(std::string("TOVAN_OUTSIDE_MODE_") + name) {
    setenv(key_.c_str(), mode, 1);
  }
  ~StubMode() { unsetenv(key_.c_str()); }

 private:
  std::string key_;
};

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Records of the given sizes filled with a sentinel, an export run over them
// twice (0xA5 and 0x5A): a byte is written when it differs from its fill in
// either run.
class Sentinel {
 public:
  template <class Call>
  Sentinel(std::vector<size_t> sizes, Call call) {
    for (size_t n : sizes) {
      a_.emplace_back(n, 0xA5);
      b_.emplace_back(n, 0x5A);
    }
    const int ra = call(Pointers(a_));
    const int rb = call(Pointers(b_));
    result = ra == rb ? ra : -999;
  }
  int result = -1;

  bool Written(size_t record, size_t i) const {
    return a_[record][i] != 0xA5 || b_[record][i] != 0x5A;
  }
  // Record's written bytes as "offset+count" runs.
  std::string Runs(size_t record = 0) const {
    std::string out;
    const size_t n = a_[record].size();
    for (size_t i = 0; i < n;) {
      if (!Written(record, i)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < n && Written(record, j)) ++j;
      out += (out.empty() ? "" : " ") + std::to_string(i) + "+" + std::to_string(j - i);
      i = j;
    }
    return out;
  }
  // A little-endian field of the first run's record.
  int64_t At(size_t record, size_t offset, size_t width, bool isSigned = false) const {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t(a_[record][offset + i]) << (8 * i);
    if (isSigned && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
    return int64_t(v);
  }
  const std::vector<uint8_t>& First(size_t record) const { return a_[record]; }

 private:
  static std::vector<void*> Pointers(std::vector<std::vector<uint8_t>>& records) {
    std::vector<void*> out;
    for (auto& r : records) out.push_back(r.data());
    return out;
  }
  std::vector<std::vector<uint8_t>> a_, b_;
};

// ---- message builders
inline std::string UeCapabilityInformation(const std::string& entries) {
  return "value UL-DCCH-Message ::= { message c1 : ueCapabilityInformation : { "
         "rrc-TransactionIdentifier 1, criticalExtensions c1 : ueCapabilityInformation-r8 : { "
         "ue-CapabilityRAT-ContainerList { " +
         entries + " } } } }";
}

inline std::string DlInformationTransfer(const std::string& type) {
  return "value DL-DCCH-Message ::= { message c1 : dlInformationTransfer : { "
         "rrc-TransactionIdentifier 0, criticalExtensions c1 : dlInformationTransfer-r8 : { "
         "dedicatedInfoType " +
         type + " } } }";
}

inline std::string UlInformationTransfer(const std::string& type) {
  return "value UL-DCCH-Message ::= { message c1 : ulInformationTransfer : { "
         "criticalExtensions c1 : ulInformationTransfer-r8 : { dedicatedInfoType " +
         type + " } } }";
}

inline std::string Reconfiguration(const std::string& members) {
  return "value DL-DCCH-Message ::= { message c1 : rrcConnectionReconfiguration : { "
         "rrc-TransactionIdentifier 2, criticalExtensions c1 : rrcConnectionReconfiguration-r8 : "
         "{ " +
         members + " } } }";
}

// release "r8" or "r9", purpose as value text.
inline std::string MobilityCommand(const char* release, bool csFallback,
                                   const std::string& purpose) {
  return std::string(
             "value DL-DCCH-Message ::= { message c1 : mobilityFromEUTRACommand : { "
             "rrc-TransactionIdentifier 0, criticalExtensions c1 : "
             "mobilityFromEUTRACommand-") +
         release + " : { cs-FallbackIndicator " + (csFallback ? "TRUE" : "FALSE") + ", purpose " +
         purpose + " } } }";
}

// A SystemInformation of the given sib-TypeAndInfo entries.
inline std::string SystemInformation(const std::string& entries) {
  return "value BCCH-DL-SCH-Message ::= { message c1 : systemInformation : { criticalExtensions "
         "systemInformation-r8 : { sib-TypeAndInfo { " +
         entries + " } } } }";
}

// A sib11 (or, with sib12, a sib12-v920) warning segment.
inline std::string WarningSegment(bool sib12, bool last, int number, const std::string& hex,
                                  const char* dcs = nullptr) {
  const std::string r9 = sib12 ? "-r9" : "";
  std::string s = std::string(sib12 ? "sib12-v920" : "sib11") + " : { messageIdentifier" + r9 +
                  " '0001000100000000'B, serialNumber" + r9 +
                  " '0000000000000000'B, warningMessageSegmentType" + r9 +
                  (last ? " lastSegment" : " notLastSegment") + ", warningMessageSegmentNumber" +
                  r9 + " " + std::to_string(number) + ", warningMessageSegment" + r9 + " '" + hex +
                  "'H";
  if (dcs != nullptr) s += ", dataCodingScheme" + r9 + " '" + dcs + "'H";
  return s + " }";
}

}  // namespace ltetest
