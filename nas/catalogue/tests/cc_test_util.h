#pragma once

// The table form of the call-control message tests: one case is a message,
// its direction, the result and ERRID lines it must give, and what it must
// hold below the message in the value tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mm_test_util.h"

namespace nas::test {

// What a case expects of one node below the message.
struct Node {
  const char* path;
  bool present;
  int32_t value = -1;  // for an integer or enumerated node, -1: not checked
  int32_t bits = -1;   // for a bit string node, -1: not checked
  int64_t loc = -1;    // (position << 16 | length), -1: not checked
};

struct Case {
  const char* what;
  const char* hex;
  int32_t mode;  // 0 uplink, 1 downlink
  DecodeResult result;
  const char* err;
  std::vector<Node> nodes;
  const char* text = nullptr;  // a piece of the printed text
};

constexpr int64_t Loc(int32_t pos, int32_t len) {
  return int64_t{pos} << 16 | len;
}

inline std::string Zeros(int octets) {
  std::string s;
  for (int i = 0; i < octets; ++i) s += " 00";
  return s;
}

inline void Check(const Case& c) {
  SCOPED_TRACE(c.what);
  Decoded d = DecodeMode(Hex(c.hex), c.mode);
  EXPECT_EQ(d.result, c.result);
  EXPECT_EQ(d.err, c.err);
  if (c.result < 0) {
    EXPECT_EQ(d.tree, nullptr) << "a failed message has no value";
    return;
  }
  ASSERT_NE(d.tree, nullptr);
  for (const Node& n : c.nodes) {
    SCOPED_TRACE(n.path);
    const NasValue* v = Path(d.tree.get(), n.path);
    EXPECT_EQ(v != nullptr, n.present);
    if (v == nullptr) continue;
    if (n.value >= 0) {
      auto* i = dynamic_cast<const NasIntValue*>(v);
      auto* e = dynamic_cast<const NasEnumValue*>(v);
      ASSERT_TRUE(i != nullptr || e != nullptr);
      EXPECT_EQ(i != nullptr ? static_cast<int64_t>(i->value) : static_cast<int64_t>(e->value),
                n.value);
    }
    if (n.bits >= 0) {
      auto* b = dynamic_cast<const NasBinaryValue*>(v);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->bitLength, static_cast<uint32_t>(n.bits));
    }
    if (n.loc >= 0) {
      EXPECT_EQ(v->location, static_cast<uint32_t>(n.loc));
    }
  }
  if (c.text != nullptr) {
    EXPECT_NE(PrintMode(Hex(c.hex), c.mode).find(c.text), std::string::npos);
  }
}

}  // namespace nas::test
