// What the system-information rest-octet tests share: a bit writer that
// judges L and H against the padding pattern at each bit's own position,
// the value tree looked up by member path, and the decode of a record that
// lives on the heap (the SI 2quater record is far too large for a stack).
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nas/catalogue/csn1_structures.h"
#include "nas/print.h"

namespace nas::si_test {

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
  // Spare padding up to bit `to`.
  Bits& Pad(int32_t to) {
    while (n < to) L();
    return *this;
  }
};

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

// n octets of spare padding.
inline Bits Padding(int octets) {
  Bits b;
  b.octets.assign(static_cast<size_t>(octets), 0x2B);
  b.n = octets * 8;
  return b;
}

inline LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// Zeroes *r in place and decodes bits 0 .. bits (all of b by default).
template <class R, class D>
DecodeResult Decode(D decoder, const Bits& b, R* r, int32_t bits = -1) {
  memset(static_cast<void*>(r), 0, sizeof *r);
  const BitSource src(b.octets.data(), b.octets.size());
  return decoder(src, 0, r, bits < 0 ? b.n : bits);
}

// The printed text; one buffer serves every call (the tests run on one
// thread), so that printing thousands of trees does not fault in fresh
// pages each time.
inline std::string Print(const NasValue* v) {
  static std::vector<char> buf(1 << 16, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v, 0, text);
  return std::string(text.Data(), text.Size());
}

// The value at a member path such as "PBCCH_Description.MAIO" or
// "RTD[2].RTD[0]"; nullptr when a member on the way is absent.
inline const NasValue* At(const NasValue* v, std::string_view path) {
  while (v != nullptr && !path.empty()) {
    const size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    int32_t index = -1;
    const size_t br = step.find('[');
    if (br != std::string_view::npos) {
      index = std::stoi(std::string(step.substr(br + 1)));
      step = step.substr(0, br);
    }
    if (v->Type() == nullptr || v->Type()->Kind() != kKindStruct) return nullptr;
    const auto* sv = static_cast<const NasStructValue*>(v);
    const NasValue* next = nullptr;
    for (uint32_t i = 0; i < sv->MemberCount(); ++i)
      if (step == sv->type->MemberAt(i)->Name()) next = sv->Member(i);
    v = next;
    if (v != nullptr && index >= 0) {
      if (v->Type()->Kind() != kKindArray) return nullptr;
      const auto* av = static_cast<const NasArrayValue*>(v);
      v = static_cast<uint32_t>(index) < av->Count() ? av->At(static_cast<uint32_t>(index))
                                                     : nullptr;
    }
  }
  return v;
}

// The integer at a path, -1 when absent.
inline int64_t Int(const NasValue* v, std::string_view path) {
  const NasValue* x = At(v, path);
  if (x == nullptr || (x->Type()->Kind() != kKindInt && x->Type()->Kind() != kKindEnum)) return -1;
  return static_cast<const NasIntValue*>(x)->value;
}

// The element count of the array at a path, -1 when absent.
inline int64_t Count(const NasValue* v, std::string_view path) {
  const NasValue* x = At(v, path);
  if (x == nullptr || x->Type()->Kind() != kKindArray) return -1;
  return static_cast<const NasArrayValue*>(x)->Count();
}

// The names of the members a struct value holds, in member order.
inline std::vector<std::string> Present(const NasValue* v, std::string_view path = {}) {
  std::vector<std::string> out;
  const NasValue* x = path.empty() ? v : At(v, path);
  if (x == nullptr || x->Type()->Kind() != kKindStruct) return out;
  const auto* sv = static_cast<const NasStructValue*>(x);
  for (uint32_t i = 0; i < sv->MemberCount(); ++i)
    if (sv->Member(i) != nullptr) out.emplace_back(sv->type->MemberAt(i)->Name());
  return out;
}

}  // namespace nas::si_test
