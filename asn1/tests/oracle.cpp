#include "oracle.h"

#include <cctype>
#include <cstdlib>

#include "testkit/tshark.h"

namespace asn1test {

using namespace asn1;

namespace {

std::string hexOf(const uint8_t* d, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

void walk(Tree& tree, const Value* v, const char* name, std::vector<Leaf>& out,
          const std::string& via = "") {
  if (!v) return;
  const Schema& s = tree.schema();
  switch (v->kind) {
    case Kind::Sequence:
      for (uint32_t i = 0; i < v->count; ++i) {
        const Value* m = v->items[i];
        if (!m || (m->flags & kDefaulted)) continue;  // tshark shows absent DEFAULTs as absent
        if (m->kind == Kind::Open) {
          DecodeResult r = tree.decodeOpen(v, i);
          if (r) {
            // tshark names a simple value of an open type by its type.
            const char* tn = s.typeName(r.value->type);
            walk(tree, r.value, *tn ? tn : memberName(s, v, i), out,
                 via + memberName(s, v, i) + ":" + tn + "/");
            continue;
          }
        }
        walk(tree, m, memberName(s, v, i), out, via);
      }
      break;
    case Kind::SequenceOf:
      for (uint32_t i = 0; i < v->count; ++i) walk(tree, v->items[i], "", out, via);
      break;
    case Kind::Choice:
      if (!(v->flags & kUnknownAlt)) walk(tree, v->chosen, chosenName(s, v), out, via);
      break;
    case Kind::Integer:
    case Kind::Enumerated:
    case Kind::Boolean:
      if (*name)
        out.push_back(
            {name,
             (v->flags & kUnsignedInt) ? std::to_string(uint64_t(v->i)) : std::to_string(v->i), "",
             "", 0, true, via});
      break;
    case Kind::BitString:
      if (*name) out.push_back({name, hexOf(v->bytes, (v->count + 7) / 8), "", "", 0, false, via});
      break;
    case Kind::OctetString:
      if (*name) out.push_back({name, hexOf(v->bytes, v->count), "", "", 0, false, via});
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<Leaf> leaves(Tree& tree, const Value* v) {
  std::vector<Leaf> out;
  walk(tree, v, "", out);
  return out;
}

bool haveTshark() {
  return testkit::HaveTshark();
}

TsharkRun runTshark(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& messages) {
  TsharkRun res;
  std::vector<testkit::TsharkPdu> pdus;
  for (auto& [dissector, payload] : messages) pdus.push_back({dissector, payload});
  testkit::PdmlRun run = testkit::RunTsharkPdml(pdus);
  if (!run.ok) {
    res.error = run.error;
    return res;
  }
  std::string proto;
  for (const testkit::PdmlPacket& packet : run.packets) {
    res.packets.emplace_back();
    if (res.packets.size() <= messages.size()) {
      const std::string& d = messages[res.packets.size() - 1].first;
      proto = d.substr(0, d.find('.')) + ".";
    }
    for (const testkit::PdmlField& field : packet) {
      std::string name = field.name;
      if (name.compare(0, 13, "_ws.malformed") == 0) {
        res.packets.back().push_back({"!malformed", ""});
        continue;
      }
      if (name.compare(0, proto.size(), proto) != 0) continue;
      name = name.substr(proto.size());
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) name = name.substr(dot + 1);
      std::string clean;
      for (char c : field.show)
        if (c != ':') clean += c;
      Leaf f{name, clean, field.showname.substr(0, field.showname.find(": ")), field.value};
      f.depth = field.depth;
      res.packets.back().push_back(std::move(f));
    }
  }
  res.ok = true;
  return res;
}

namespace {

bool sameName(std::string ours, const std::string& theirs) {
  for (char& c : ours)
    if (c == '-') c = '_';
  if (theirs == ours) return true;
  // tshark tells apart fields of one name by a numeric suffix.
  if (theirs.size() == ours.size() + 3 && theirs.compare(0, ours.size(), ours) == 0 &&
      theirs[ours.size()] == '_' && isdigit(static_cast<unsigned char>(theirs[ours.size() + 1])) &&
      isdigit(static_cast<unsigned char>(theirs[ours.size() + 2])))
    return true;
  return false;
}

bool sameValue(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  // Integers shown with a unit or a formula keep the value in front.
  if (!theirs.empty() && (isdigit(static_cast<unsigned char>(theirs[0])) || theirs[0] == '-')) {
    char* end = nullptr;
    long long t = std::strtoll(theirs.c_str(), &end, 10);
    char* end2 = nullptr;
    long long o = std::strtoll(ours.c_str(), &end2, 10);
    if (end != theirs.c_str() && *end2 == 0 && t == o && (*end == ' ' || *end == 0)) return true;
  }
  return false;
}

bool shownAs(const Leaf& ours, const Leaf& theirs) {
  return sameName(ours.name, theirs.name) || ours.name == theirs.label;
}

// Whether theirs[k] is a structure rather than the value ours: a field with
// neither a value nor octets; one holding a field also shown as ours; or,
// for a number, one of another value holding fields (a CHOICE, whose value
// tshark shows as the index of the alternative; tshark adds fields worked
// out of a number under the number).
bool structure(const Fields& theirs, size_t k, const Leaf& ours) {
  if (theirs[k].value.empty() && theirs[k].raw.empty()) return true;
  for (size_t m = k + 1; m < theirs.size() && theirs[m].depth > theirs[k].depth; ++m)
    if ((ours.number && !sameValue(ours.value, theirs[k].value)) || shownAs(ours, theirs[m]))
      return true;
  return false;
}

}  // namespace

std::string compare(const std::vector<Leaf>& ours, const Fields& theirs) {
  size_t j = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const Leaf& l = ours[i];
    size_t k = j;
    // A SEQUENCE or CHOICE named like a simple value (inside it, or a
    // member elsewhere) is not that value.
    while (k < theirs.size() && !(shownAs(l, theirs[k]) && !structure(theirs, k, l))) ++k;
    if (k == theirs.size())
      return "leaf " + std::to_string(i) + " " + l.name + "=" + l.value + " not shown by tshark";
    if (!sameValue(l.value, theirs[k].value) && l.value != theirs[k].raw)
      return "leaf " + std::to_string(i) + " " + l.name + ": ours " + l.value + ", tshark " +
             theirs[k].value;
    j = k + 1;
  }
  return "";
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace asn1test
