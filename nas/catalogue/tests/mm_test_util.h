#pragma once

// Helpers of the catalogue's message tests: hex octets, decoding through the
// layer-3 sets as the library's modes do, finding members in a value tree.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/print.h"

namespace nas::test {

inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char ch : hex) {
    int v = -1;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

struct Decoded {
  DecodeResult result = 0;
  std::string err;                 // what the decoders wrote to stderr
  std::unique_ptr<NasValue> tree;  // the message's set value, none on failure
};

// Mode 0 decodes with the uplink set, mode 1 with the downlink set. The
// octets lie in a buffer of exactly their size.
inline Decoded DecodeMode(const std::vector<uint8_t>& msg, int32_t mode) {
  auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
  if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
  Decoded d;
  testing::internal::CaptureStderr();
  d.tree.reset(DecodeMessageSetToValue(mode == 0 ? kSetL3Uplink : kSetL3Downlink, exact.get(),
                                       static_cast<int32_t>(msg.size() * 8), &d.result));
  d.err = testing::internal::GetCapturedStderr();
  return d;
}

// The text of a decoded message (empty when it does not decode).
inline std::string PrintMode(const std::vector<uint8_t>& msg, int32_t mode) {
  Decoded d = DecodeMode(msg, mode);
  if (!d.tree) return "";
  std::vector<char> text(16384, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(d.tree.get(), 0, out);
  return text.data();
}

// The member named `name` of a struct value, or nullptr (also when absent).
inline const NasValue* Member(const NasValue* v, const std::string& name) {
  auto* s = dynamic_cast<const NasStructValue*>(v);
  if (s == nullptr) return nullptr;
  const auto* t = static_cast<const NasStructDesc*>(s->Type());
  for (uint32_t i = 0; i < t->MemberCount(); ++i)
    if (name == t->MemberAt(i)->Name()) return s->Member(i);
  return nullptr;
}

// The node at path ("A/B") below the message of a set value; union levels
// are passed through to their chosen value.
inline const NasValue* Path(const NasValue* setValue, const std::string& path) {
  auto through = [](const NasValue* v) {
    while (auto* u = dynamic_cast<const NasUnionValue*>(v)) v = u->chosen;
    return v;
  };
  const NasValue* v = through(setValue);
  size_t at = 0;
  while (v != nullptr && at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    v = Member(through(v), name);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return v;
}

// What a case expects of one node of the tree.
struct Expect {
  enum Kind { kAbsent, kPresent, kValue, kLoc, kBits, kCount };
  const char* path;  // member names below the message, "/" between levels
  Kind what;
  int64_t a = 0;  // a value is compared as its unsigned 32 bits
  int64_t b = 0;
};

// A decoded message against its expected result, error lines and nodes; a
// failed message must have no tree.
inline void CheckDecoded(const Decoded& d, DecodeResult result, const char* err,
                         const std::vector<Expect>& expect) {
  EXPECT_EQ(d.result, result);
  EXPECT_EQ(d.err, err);
  if (result < 0) {
    EXPECT_EQ(d.tree, nullptr) << "a failed message has no text";
    return;
  }
  ASSERT_NE(d.tree, nullptr);
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.path);
    const NasValue* v = Path(d.tree.get(), e.path);
    switch (e.what) {
      case Expect::kAbsent:
        EXPECT_EQ(v, nullptr);
        break;
      case Expect::kPresent:
        EXPECT_NE(v, nullptr);
        break;
      case Expect::kValue: {
        auto* n = dynamic_cast<const NasIntValue*>(v);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(static_cast<int64_t>(static_cast<uint32_t>(n->value)), e.a);
        break;
      }
      case Expect::kLoc:
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->location, (static_cast<uint32_t>(e.a) << 16) | static_cast<uint32_t>(e.b));
        break;
      case Expect::kBits: {
        auto* n = dynamic_cast<const NasBinaryValue*>(v);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->bitLength, static_cast<uint32_t>(e.a));
        break;
      }
      case Expect::kCount: {
        auto* n = dynamic_cast<const NasArrayValue*>(v);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Count(), static_cast<uint32_t>(e.a));
        break;
      }
    }
  }
}

}  // namespace nas::test
