#pragma once
// The smallest value of a type as value text, with chosen parts set by path:
// "a.b" names member b of member a, "a[1]" entry 1 of list a, "a#" the entry
// count of list a. Optional members, extension additions and CHOICE
// alternatives other than the first appear only when a path runs through
// them; a path that names a part replaces its whole value. Test-only: deep
// non-critical extension chains are written as the paths that matter.

#include <map>
#include <string>

#include "asn1/schema.h"

namespace umtstest {

using Paths = std::map<std::string, std::string>;

inline bool Reaches(const Paths& set, const std::string& path) {
  for (auto it = set.lower_bound(path); it != set.end(); ++it) {
    if (it->first.compare(0, path.size(), path) != 0) break;
    if (it->first.size() == path.size()) return true;
    const char next = it->first[path.size()];
    if (next == '.' || next == '[' || next == '#') return true;
  }
  return false;
}

inline std::string Minimal(const asn1::Schema& s, uint32_t type, const Paths& set,
                           const std::string& path = "") {
  if (auto it = set.find(path); it != set.end() && !path.empty()) return it->second;
  const asn1::TypeInfo& t = s.type(type);
  const int64_t lb = (t.flags & asn1::kHasLower) ? t.lb : 0;
  auto join = [&](const char* name) {
    return path.empty() ? std::string(name) : path + "." + name;
  };
  switch (t.kind) {
    case asn1::Kind::Null:
      return "NULL";
    case asn1::Kind::Boolean:
      return "FALSE";
    case asn1::Kind::Integer:
      return std::to_string(lb > 0 || !(t.flags & asn1::kHasUpper) || t.ub >= 0 ? lb : t.ub);
    case asn1::Kind::Enumerated:
      return s.name(s.member(type, 0).name);
    case asn1::Kind::BitString:
      if (t.sub != asn1::kNoType) return "CONTAINING " + Minimal(s, t.sub, set, path);
      return "'" + std::string(size_t(lb), '0') + "'B";
    case asn1::Kind::OctetString:
      if (t.sub != asn1::kNoType) return "CONTAINING " + Minimal(s, t.sub, set, path);
      return "'" + std::string(size_t(lb) * 2, '0') + "'H";
    case asn1::Kind::String: {
      // Built in place: GCC 12 at -O3 misreads the chained operator+ as an overlapping copy.
      std::string quoted(size_t(lb) + 2, '1');
      quoted.front() = quoted.back() = '"';
      return quoted;
    }
    case asn1::Kind::SequenceOf: {
      int64_t n = lb;
      if (auto it = set.find(path + "#"); it != set.end()) n = std::stoll(it->second);
      std::string out = "{ ";
      for (int64_t i = 0; i < n; ++i)
        out += (i ? ", " : "") + Minimal(s, t.sub, set, path + "[" + std::to_string(i) + "]");
      return out + " }";
    }
    case asn1::Kind::Sequence: {
      std::string out = "{ ";
      bool first = true;
      for (uint32_t i = 0; i < t.count; ++i) {
        const asn1::MemberInfo& m = s.member(type, i);
        const std::string p = join(s.name(m.name));
        const bool optional =
            m.flags & (asn1::kOptional | asn1::kHasDefault | asn1::kExtensionAddition);
        if (optional && !Reaches(set, p)) continue;
        out += (first ? "" : ", ") + std::string(s.name(m.name)) + " " + Minimal(s, m.type, set, p);
        first = false;
      }
      return out + " }";
    }
    case asn1::Kind::Choice: {
      uint32_t pick = 0;
      for (uint32_t i = 0; i < t.count; ++i)
        if (Reaches(set, join(s.name(s.member(type, i).name)))) pick = i;
      const asn1::MemberInfo& m = s.member(type, pick);
      return std::string(s.name(m.name)) + " : " + Minimal(s, m.type, set, join(s.name(m.name)));
    }
    default:
      return "?";
  }
}

}  // namespace umtstest
