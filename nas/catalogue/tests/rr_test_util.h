#pragma once

// Helpers of the radio resource element tests: element octets through a
// filler and a converter, values and locations found by path, printed text.

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas::rrtest {

using test::Path;

inline std::string Text(const NasValue* v) {
  std::vector<char> text(65536, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(v, 0, out);
  return text.data();
}

using Tree = std::unique_ptr<NasValue>;

// Value octets (no IEI, no length) of `bits` bits (all of them when -1)
// through a filler and a converter, from an exact-size buffer.
template <typename Rec, typename Value>
Tree Element(int (*fill)(BitSource, int32_t, Rec*, int32_t), Value* (*convert)(const Rec*),
             const std::vector<uint8_t>& octets, int32_t bits = -1) {
  auto exact = std::make_unique<uint8_t[]>(octets.empty() ? 1 : octets.size());
  if (!octets.empty()) memcpy(exact.get(), octets.data(), octets.size());
  if (bits < 0) bits = static_cast<int32_t>(octets.size() * 8);
  auto r = std::make_unique<Rec>();
  memset(r.get(), 0, sizeof(Rec));
  fill(BitSource::FromBits(exact.get(), bits), 0, r.get(), bits);
  return Tree(convert(r.get()));
}

inline int32_t Int(const NasValue* v, const char* path) {
  auto* n = dynamic_cast<const NasIntValue*>(Path(v, path));
  EXPECT_NE(n, nullptr) << path;
  return n != nullptr ? n->value : -1;
}

inline uint32_t Loc(const NasValue* v, const char* path) {
  const NasValue* m = Path(v, path);
  EXPECT_NE(m, nullptr) << path;
  return m != nullptr ? m->location : ~0u;
}

inline uint32_t Count(const NasValue* v, const char* path) {
  auto* a = dynamic_cast<const NasArrayValue*>(path[0] == '\0' ? v : Path(v, path));
  EXPECT_NE(a, nullptr) << path;
  return a != nullptr ? a->Count() : ~0u;
}

inline uint32_t MemberCount(const char* type) {
  auto* t = dynamic_cast<const NasStructDesc*>(CatalogueType(type));
  EXPECT_NE(t, nullptr) << type;
  return t != nullptr ? t->MemberCount() : 0;
}

inline const NasValue* Chosen(const NasValue* v, const char* name) {
  auto* u = dynamic_cast<const NasUnionValue*>(v);
  EXPECT_NE(u, nullptr);
  if (u == nullptr) return nullptr;
  EXPECT_STREQ(u->ChosenMember()->Name(), name);
  return u->chosen;
}

// Every filler and converter pair over its inputs cut at every octet and over
// random octets: the sanitizers watch.
using Runner = std::function<Tree(const std::vector<uint8_t>&)>;
#define RR_PAIR(Filler, Type) \
  [](const std::vector<uint8_t>& o) { return ::nas::rrtest::Element(Filler, ToValue_##Type, o); }

template <size_t N>
void CutAndRandom(const Runner (&runners)[N], uint32_t seed) {
  std::mt19937 rng(seed);
  for (const Runner& run : runners) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint8_t> octets(round == 0 ? 140 : rng() % 40);
      for (uint8_t& o : octets) o = static_cast<uint8_t>(rng());
      for (size_t n = 0; n <= octets.size(); ++n) {
        Tree v = run(std::vector<uint8_t>(octets.begin(), octets.begin() + static_cast<long>(n)));
        Text(v.get());
      }
    }
  }
}

}  // namespace nas::rrtest
