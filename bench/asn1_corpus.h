#pragma once
// Random valid messages of every PDU type of a module set, for the benches
// that run the ASN.1 decoders against tshark: random octets decoded as the
// type, kept when they decode and every contained value and open type inside
// decodes too, then written back by the test encoder, so that a message is
// exactly the encoding of its value. The PDU types and their tshark
// dissectors are those of the toolkit's fixtures.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/print.h"

namespace bench {

struct Asn1Message {
  std::string set, type, dissector, hex;
  const asn1::Schema* schema;
  uint32_t typeId;
  std::vector<uint8_t> bytes;
};

struct Asn1PduType {
  std::string set, type, dissector;
};

// The (set, type, dissector) triples of the fixtures, each once.
inline std::vector<Asn1PduType> Asn1PduTypes(const char* fixtures) {
  std::vector<Asn1PduType> out;
  std::set<std::string> seen;
  std::ifstream in(fixtures);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    Asn1PduType t;
    if (!(ss >> t.set >> t.type >> t.dissector)) continue;
    if (seen.insert(t.set + " " + t.type).second) out.push_back(t);
  }
  return out;
}

namespace asn1corpus {

inline bool Discard(void*, const char*, size_t) {
  return true;
}

inline void CountFailure(void* ctx, const char*, const char*, asn1::Status) {
  ++*static_cast<int*>(ctx);
}

// True when the value and everything printed in place inside it decode.
inline bool DecodesThrough(asn1::Tree& tree, const asn1::Value* v) {
  int failures = 0;
  asn1::InPlace ip;
  ip.tree = &tree;
  ip.failed = CountFailure;
  ip.failedCtx = &failures;
  asn1::printValueNotation(tree.schema(), v, Discard, nullptr, ip);
  return failures == 0;
}

inline std::string Hex(const std::vector<uint8_t>& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

}  // namespace asn1corpus

// Up to perType distinct random messages of the type (fewer when random
// octets seldom make one); the same seed gives the same messages. Random
// octets mostly choose the short branches (spare alternatives, empty
// extension containers), so the longest of several times as many
// candidates are kept.
inline std::vector<Asn1Message> RandomAsn1Messages(const Asn1PduType& t, size_t perType,
                                                   uint32_t seed, size_t attempts = 20000) {
  std::vector<Asn1Message> out;
  const asn1::Schema* s = asn1::schemaByName(t.set);
  if (s == nullptr) return out;
  const uint32_t type = s->findType(t.type);
  if (type == asn1::kNoType) return out;
  std::mt19937 rng(seed);
  std::set<std::string> seen;
  asn1::Tree tree(*s), check(*s);
  std::vector<uint8_t> octets;
  for (size_t a = 0; a < attempts && out.size() < 8 * perType; ++a) {
    // Short and long inputs in turn: a short one seldom fills a long list,
    // a long one seldom ends a short message's extensions cleanly.
    octets.resize(size_t(4) << (a % 8));
    for (uint8_t& o : octets) o = uint8_t(rng());
    tree.reset();
    asn1::DecodeResult r = tree.decode(type, octets.data(), octets.size());
    if (!r || !asn1corpus::DecodesThrough(tree, r.value)) continue;
    asn1::EncodeResult e = asn1::encodeValue(*s, r.value);
    if (!e.ok || e.bytes.empty()) continue;
    std::string hex = asn1corpus::Hex(e.bytes);
    if (!seen.insert(hex).second) continue;
    check.reset();
    asn1::DecodeResult again = check.decode(type, e.bytes.data(), e.bytes.size());
    if (!again || !asn1corpus::DecodesThrough(check, again.value)) continue;
    out.push_back({t.set, t.type, t.dissector, std::move(hex), s, type, e.bytes});
  }
  std::stable_sort(out.begin(), out.end(), [](const Asn1Message& a, const Asn1Message& b) {
    return a.bytes.size() > b.bytes.size();
  });
  if (out.size() > perType) out.resize(perType);
  return out;
}

// Every PDU type of the set (all sets when set is empty), perType random
// messages each, cycled in turn to `size` messages.
inline std::vector<Asn1Message> RandomAsn1Corpus(const char* fixtures, const std::string& set,
                                                 size_t perType, size_t size) {
  std::vector<std::vector<Asn1Message>> byType;
  uint32_t seed = 1;
  for (const Asn1PduType& t : Asn1PduTypes(fixtures)) {
    ++seed;
    if (!set.empty() && t.set != set) continue;
    auto m = RandomAsn1Messages(t, perType, seed);
    if (!m.empty()) byType.push_back(std::move(m));
  }
  std::vector<Asn1Message> out;
  for (size_t i = 0; !byType.empty() && out.size() < size; ++i) {
    const auto& ms = byType[i % byType.size()];
    out.push_back(ms[(i / byType.size()) % ms.size()]);
  }
  return out;
}

}  // namespace bench
