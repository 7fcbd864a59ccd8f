// What the system-information rest-octet tests add to the CSN.1 test
// helpers: spare padding by the octet and the value tree looked up by
// member path.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "csn1_test_util.h"
#include "nas/print.h"

namespace nas::si_test {

using csn1test::Bits;
using csn1test::Decode;
using csn1test::FromHex;
using csn1test::Loc;
using csn1test::Print;

// n octets of spare padding.
inline Bits Padding(int octets) {
  Bits b;
  b.octets.assign(static_cast<size_t>(octets), 0x2B);
  b.n = octets * 8;
  return b;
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
