// What the tests of the CSN.1 structures over the real program share: a bit
// writer that judges L and H against the padding pattern at each bit's own
// position, hand-made result lists, hex input, the decode of a record that
// may live on the heap, the printer and the walk that counts a descriptor
// tree.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/catalogue/csn1_structures.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas::csn1test {

// Writes bits most significant first; L and H are taken against the 0x2B
// padding pattern at the bit's own position.
struct Bits {
  std::vector<uint8_t> octets;
  int32_t n = 0;
  Bits& Put(uint64_t v, int w) {
    for (int i = w - 1; i >= 0; --i, ++n) {
      if (n / 8 >= static_cast<int32_t>(octets.size())) octets.push_back(0);
      if ((v >> i) & 1) octets[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
    return *this;
  }
  Bits& L() { return Put((0x2B >> (7 - n % 8)) & 1, 1); }
  Bits& H() { return Put(((0x2B >> (7 - n % 8)) & 1) ^ 1, 1); }
  // Spare padding up to the next octet boundary.
  Bits& Pad() {
    while (n % 8 != 0) L();
    return *this;
  }
  // Spare padding up to bit `to`.
  Bits& Pad(int32_t to) {
    while (n < to) L();
    return *this;
  }
};

// A result list as the interpreter leaves it: each opening entry followed,
// after its members, by its closing entry.
struct Results {
  std::vector<Csn1ResultEntry> e;
  int Open(int32_t id, int32_t rep, int32_t pos, int parent = -1) {
    e.push_back({id, rep, pos, 0, parent});
    return static_cast<int>(e.size()) - 1;
  }
  void Close(int32_t id, int32_t pos) { e.push_back({id, -1, pos, 0, -1}); }
  int Leaf(int32_t id, int32_t rep, int32_t pos, int32_t len, int parent = -1) {
    const int i = Open(id, rep, pos, parent);
    Close(id, pos + len);
    return i;
  }
  int32_t Count() const { return static_cast<int32_t>(e.size()); }
};

// The printed text of one tree. The printer appends after the text its
// buffer already holds, so every call starts from an empty buffer of its own:
// a check of one tree never sees the text of another.
inline std::string Print(const NasValue* v) {
  std::vector<char> buf(1 << 16, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v, 0, text);
  return std::string(text.Data(), text.Size());
}

inline LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// Zeroes *r in place (some records are far too large for a stack) and
// decodes bits 0 .. bits (all of b by default).
template <class R, class D>
DecodeResult Decode(D decoder, const Bits& b, R* r, int32_t bits = -1) {
  memset(static_cast<void*>(r), 0, sizeof *r);
  const BitSource src(b.octets.data(), b.octets.size());
  return decoder(src, 0, r, bits < 0 ? b.n : bits);
}

inline int32_t IntAt(const NasValue* v) {
  return static_cast<const NasIntValue*>(v)->value;
}

inline const NasArrayValue* ArrayAt(const NasValue* v) {
  return static_cast<const NasArrayValue*>(v);
}

inline const NasStructValue* StructAt(const NasValue* v) {
  return static_cast<const NasStructValue*>(v);
}

inline const NasBinaryValue* BinaryAt(const NasValue* v) {
  return static_cast<const NasBinaryValue*>(v);
}

inline std::vector<uint8_t> Hex(const char* s) {
  std::vector<uint8_t> out;
  int half = -1;
  for (; *s != '\0'; ++s) {
    const char c = *s;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (half < 0) {
      half = v;
    } else {
      out.push_back(static_cast<uint8_t>(half << 4 | v));
      half = -1;
    }
  }
  return out;
}

inline Bits FromHex(const char* s) {
  Bits b;
  b.octets = Hex(s);
  b.n = static_cast<int32_t>(b.octets.size() * 8);
  return b;
}

// The sizes of a descriptor tree: every type reached (the root included),
// the members of every struct, the optional ones, the arrays.
struct TreeCounts {
  int types = 0, members = 0, optional = 0, arrays = 0;
};

inline TreeCounts CountTree(const NasTypeDesc* root) {
  TreeCounts c;
  std::function<void(const NasTypeDesc*)> walk = [&](const NasTypeDesc* t) {
    ++c.types;
    if (t->Kind() == kKindStruct) {
      const auto* s = static_cast<const NasStructDesc*>(t);
      for (uint32_t i = 0; i < s->MemberCount(); ++i) {
        ++c.members;
        c.optional += s->MemberAt(i)->optional ? 1 : 0;
        walk(s->MemberAt(i)->Type());
      }
    } else if (t->Kind() == kKindArray) {
      ++c.arrays;
      walk(static_cast<const NasArrayDesc*>(t)->ElementType());
    }
  };
  walk(root);
  return c;
}

// Random and cut inputs: a result, -1 or -13, and whatever was stored
// converts and prints.
template <class R, class D, class C>
void Hammer(D decoder, C converter, const std::vector<Bits>& inputs) {
  std::mt19937 rng(35);
  std::vector<std::vector<uint8_t>> all;
  for (const Bits& b : inputs) all.push_back(b.octets);
  for (int k = 0; k < 120; ++k) {
    std::vector<uint8_t> data(rng() % 24);
    for (uint8_t& x : data) x = static_cast<uint8_t>(rng());
    all.push_back(data);
  }
  auto r = std::make_unique<R>();
  for (const auto& data : all) {
    const int32_t total = static_cast<int32_t>(data.size() * 8);
    for (int32_t cut = 0; cut <= total; ++cut) {
      std::vector<uint8_t> exact(data.begin(), data.begin() + (cut + 7) / 8);
      *r = R{};
      const BitSource src = BitSource::FromBits(exact.data(), cut);
      const DecodeResult res = decoder(src, 0, r.get(), total);
      ASSERT_TRUE(res == -1 || res == kDecodeTooMany || (res >= 0 && res <= cut)) << res;
      std::unique_ptr<NasStructValue> v(converter(r.get()));
      ASSERT_NE(v, nullptr);
      Print(v.get());
    }
  }
}

// 48 octets of a known pattern: bit p is 1 when p % 3 == 0.
inline std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> d(48, 0);
  for (int p = 0; p < 384; ++p)
    if (p % 3 == 0) d[p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
  return d;
}

inline uint32_t PatternBits(int32_t pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 1 | ((pos + i) % 3 == 0 ? 1u : 0u);
  return v;
}

template <class R>
struct PassCase {
  const char* what;
  std::function<void(Results&)> build;
  DecodeResult want;
  std::function<void(const R&)> check;
};

template <class R, class S>
void RunPass(S store, const std::vector<PassCase<R>>& cases) {
  const std::vector<uint8_t> data = Pattern();
  const BitSource src(data.data(), data.size());
  auto r = std::make_unique<R>();
  for (const PassCase<R>& c : cases) {
    SCOPED_TRACE(c.what);
    Results res;
    c.build(res);
    *r = R{};
    EXPECT_EQ(store(src, res.e.data(), res.Count(), r.get()), c.want);
    c.check(*r);
  }
}

}  // namespace nas::csn1test
