// Random valid messages of every PDU type of the four module sets, encoded by
// the test encoder and decoded by the toolkit, against what tshark shows for
// the same octets. Extension additions, extension alternatives and items,
// open types (by their object sets) and contained encodings are generated.
//
// CI runs a fixed seed and a few hundred messages; ASN1_RANDOM_SEED and
// ASN1_RANDOM_COUNT (messages per PDU type) choose others.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/tree.h"
#include "oracle.h"

namespace {

using asn1::Kind;
using asn1::Schema;
using asn1::TypeInfo;

// Value text of a random valid value. Nesting and list sizes shrink with
// depth, so messages stay small enough for one tshark run over hundreds.
class Generator {
 public:
  Generator(const Schema& s, uint64_t seed) : s_(s), rng_(seed) {}

  // False when the value went too deep (a recursive type): try again.
  bool value(uint32_t type, std::string& out) {
    out.clear();
    budget_ = 4000;
    return gen(type, 0, out);
  }

 private:
  const Schema& s_;
  std::mt19937_64 rng_;
  int budget_ = 0;
  std::set<int64_t> keys_;  // every key of every object set

  uint64_t below(uint64_t n) { return n == 0 ? rng_() : rng_() % n; }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  double optional(int depth) const { return depth < 4 ? 0.5 : depth < 8 ? 0.25 : 0.05; }

  // A size within the root of the type's size constraint, small.
  uint64_t size(const TypeInfo& t, uint64_t dflt, int depth) {
    const uint64_t lb = (t.flags & asn1::kHasLower) ? uint64_t(t.lb) : 0;
    uint64_t ub = (t.flags & asn1::kHasUpper) ? uint64_t(t.ub) : lb + dflt;
    const uint64_t cap = lb + (depth < 6 ? dflt : 1);
    if (ub > cap) ub = cap;
    return lb + below(ub - lb + 1);
  }

  bool gen(uint32_t type, int depth, std::string& out) {
    if (depth > 60 || --budget_ < 0) return false;
    const TypeInfo& t = s_.types[type];
    switch (t.kind) {
      case Kind::Null:
        out += "NULL";
        return true;
      case Kind::Boolean:
        out += chance(0.5) ? "TRUE" : "FALSE";
        return true;
      case Kind::Integer:
        integer(t, out);
        return true;
      case Kind::Enumerated: {
        // Extension items of the schema too, when it has them.
        const uint32_t n = chance(0.8) || t.count == t.root ? t.root : t.count;
        out += s_.name(s_.member(type, uint32_t(below(n))).name);
        return true;
      }
      case Kind::BitString:
      case Kind::OctetString:
        if (t.sub != asn1::kNoType) {
          out += "CONTAINING ";
          return gen(t.sub, depth + 1, out);
        }
        if (t.kind == Kind::BitString) {
          const uint64_t n = size(t, 24, depth);
          out += '\'';
          for (uint64_t i = 0; i < n; ++i) out += chance(0.5) ? '1' : '0';
          out += "'B";
        } else {
          const uint64_t n = size(t, 6, depth);
          static const char digits[] = "0123456789ABCDEF";
          out += '\'';
          for (uint64_t i = 0; i < 2 * n; ++i) out += digits[below(16)];
          out += "'H";
        }
        return true;
      case Kind::String:
        text(t, depth, out);
        return true;
      case Kind::Sequence:
        return sequence(type, t, depth, out);
      case Kind::SequenceOf: {
        const uint64_t n = size(t, 2, depth);
        out += "{ ";
        for (uint64_t i = 0; i < n; ++i) {
          if (i) out += ", ";
          if (!gen(t.sub, depth + 1, out)) return false;
        }
        out += " }";
        return true;
      }
      case Kind::Choice: {
        const uint32_t n = chance(0.85) || t.count == t.root ? t.root : t.count;
        const uint32_t k = uint32_t(below(n));
        const asn1::MemberInfo& m = s_.member(type, k);
        out += s_.name(m.name);
        out += " : ";
        return gen(m.type, depth + 1, out);
      }
      case Kind::Open:
        out += "'00'H";  // an open type outside a table constraint
        return true;
      case Kind::ObjectId:
        return false;
    }
    return false;
  }

  void integer(const TypeInfo& t, std::string& out) {
    const bool lb = t.flags & asn1::kHasLower, ub = t.flags & asn1::kHasUpper;
    const bool uns = t.flags & asn1::kUnsigned;
    uint64_t v;
    if (lb && ub) {
      const uint64_t span = uint64_t(t.ub) - uint64_t(t.lb);
      // The ends of the range now and then, they catch the most.
      const uint64_t r = chance(0.2) ? 0 : chance(0.2) ? span : below(span + 1);
      v = uint64_t(t.lb) + r;
      // An extensible range also takes values outside it.
      if ((t.flags & asn1::kExtensible) && !uns && t.ub < INT64_MAX - 1000 && chance(0.1))
        v = uint64_t(t.ub) + 1 + below(1000);
    } else if (lb) {
      v = uint64_t(t.lb) + below(chance(0.5) ? 256 : 1u << 20);
    } else {
      v = uint64_t(int64_t(below(2001)) - 1000);
    }
    out += uns ? std::to_string(v) : std::to_string(int64_t(v));
  }

  void unknownKey(const TypeInfo& t, std::string& out) {
    if (keys_.empty()) {
      keys_.insert(INT64_MIN);  // not empty once filled
      for (size_t i = 0; i < s_.typeCount; ++i)
        if (s_.types[i].kind == Kind::Open)
          for (uint32_t j = 0; j < s_.types[i].count; ++j)
            keys_.insert(s_.objects[s_.types[i].first + j].key);
    }
    std::string v;
    do {
      v.clear();
      integer(t, v);
    } while (keys_.count(std::strtoll(v.c_str(), nullptr, 10)));
    out += v;
  }

  void text(const TypeInfo& t, int depth, std::string& out) {
    std::string alphabet;
    if (t.count > 0) {
      alphabet.assign(s_.names + t.first, t.count);
    } else if (t.strKind == asn1::kNumeric) {
      alphabet = "0123456789 ";
    } else {
      alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
    }
    // A quote could end the string early in value text.
    std::string usable;
    for (char c : alphabet)
      if (c != '"' && c >= 0x20 && c < 0x7F) usable += c;
    if (usable.empty()) usable = " ";
    const uint64_t n = size(t, 8, depth);
    out += '"';
    for (uint64_t i = 0; i < n; ++i) out += usable[below(usable.size())];
    out += '"';
  }

  bool sequence(uint32_t type, const TypeInfo& t, int depth, std::string& out) {
    // An open type with a table constraint: its object first, then the key
    // member takes the object's key and the open type a value of its type.
    int keyMember = -1, openMember = -1, unknownKeyMember = -1;
    const asn1::ObjectInfo* object = nullptr;
    for (uint32_t i = 0; i < t.count; ++i) {
      const TypeInfo& mt = s_.types[s_.member(type, i).type];
      if (mt.kind != Kind::Open || mt.sub == asn1::kNoType) continue;
      const int k = s_.findMember(type, s_.names + mt.sub);
      if (k < 0) continue;
      // An empty (extensible) object set: the key must be one no object of
      // the protocol has, or a peer that looks keys up protocol-wide decodes
      // the value's random octets as that object's type.
      unknownKeyMember = k;
      // Objects whose type can be named in value text.
      std::vector<const asn1::ObjectInfo*> usable;
      for (uint32_t j = 0; j < mt.count; ++j) {
        const asn1::ObjectInfo& o = s_.objects[mt.first + j];
        if (*s_.typeName(o.type) && s_.findType(s_.typeName(o.type)) == o.type)
          usable.push_back(&o);
      }
      if (usable.empty()) continue;
      object = usable[below(usable.size())];
      keyMember = k;
      openMember = int(i);
      break;
    }
    // Extension additions: each addition (a group or a single member) in
    // or out as a whole; none when the type is not extensible.
    std::vector<char> additionIn(t.count + 1, 0);
    if (t.flags & asn1::kExtensible)
      for (uint32_t g = 1; g <= t.count; ++g) additionIn[g] = chance(optional(depth) * 0.6);
    out += "{ ";
    bool first = true;
    for (uint32_t i = 0; i < t.count; ++i) {
      const asn1::MemberInfo& m = s_.member(type, i);
      const bool addition = m.flags & asn1::kExtensionAddition;
      if (addition && (m.group > t.count || !additionIn[m.group])) continue;
      const bool mayOmit = m.flags & (asn1::kOptional | asn1::kHasDefault);
      if (mayOmit && int(i) != keyMember && int(i) != openMember && !chance(optional(depth)))
        continue;
      // A single extension addition that may be absent: its addition
      // chosen "in" puts it there.
      if (!first) out += ", ";
      first = false;
      out += s_.name(m.name);
      out += ' ';
      if (int(i) == keyMember) {
        out += std::to_string(object->key);
      } else if (int(i) == unknownKeyMember && !object) {
        unknownKey(s_.types[m.type], out);
      } else if (int(i) == openMember) {
        out += s_.typeName(object->type);
        out += " : ";
        if (!gen(object->type, depth + 1, out)) return false;
      } else if (!gen(m.type, depth + 1, out)) {
        return false;
      }
    }
    out += " }";
    return true;
  }
};

struct Pdu {
  const char* set;
  const char* type;
  const char* dissector;
};

// Every top-level PDU type that tshark takes on its own.
const Pdu kPdus[] = {
    {"rrc", "BCCH-BCH-Message", "rrc.bcch.bch"},
    {"rrc", "BCCH-FACH-Message", "rrc.bcch.fach"},
    {"rrc", "DL-CCCH-Message", "rrc.dl.ccch"},
    {"rrc", "DL-DCCH-Message", "rrc.dl.dcch"},
    {"rrc", "UL-CCCH-Message", "rrc.ul.ccch"},
    {"rrc", "UL-DCCH-Message", "rrc.ul.dcch"},
    {"rrc", "PCCH-Message", "rrc.pcch"},
    {"lte-rrc", "BCCH-BCH-Message", "lte-rrc.bcch.bch"},
    {"lte-rrc", "BCCH-DL-SCH-Message", "lte-rrc.bcch.dl.sch"},
    {"lte-rrc", "DL-CCCH-Message", "lte-rrc.dl.ccch"},
    {"lte-rrc", "DL-DCCH-Message", "lte-rrc.dl.dcch"},
    {"lte-rrc", "UL-CCCH-Message", "lte-rrc.ul.ccch"},
    {"lte-rrc", "UL-DCCH-Message", "lte-rrc.ul.dcch"},
    {"lte-rrc", "PCCH-Message", "lte-rrc.pcch"},
    {"lte-rrc", "MCCH-Message", "lte-rrc.mcch"},
    {"nr-rrc", "BCCH-BCH-Message", "nr-rrc.bcch.bch"},
    {"nr-rrc", "BCCH-DL-SCH-Message", "nr-rrc.bcch.dl.sch"},
    {"nr-rrc", "DL-CCCH-Message", "nr-rrc.dl.ccch"},
    {"nr-rrc", "DL-DCCH-Message", "nr-rrc.dl.dcch"},
    {"nr-rrc", "UL-CCCH-Message", "nr-rrc.ul.ccch"},
    {"nr-rrc", "UL-DCCH-Message", "nr-rrc.ul.dcch"},
    {"nr-rrc", "PCCH-Message", "nr-rrc.pcch"},
    {"s1ap", "S1AP-PDU", "s1ap"},
};

// Octet and bit strings that tshark hands to a dissector of another protocol
// (or reassembles and decodes again) whose failure on random contents ends
// tshark's whole packet, not only that field: past the first of them in a
// packet that tshark marks malformed, its fields are not comparable. The
// modules give each of them as a plain OCTET or BIT STRING (no CONTAINING),
// so the toolkit rightly keeps their octets as they are; where tshark and we
// agree on that field's octets, both read the same bits up to its end.
const char* const kEndsTsharkPacket[] = {
    // WCDMA
    "cn-DomainSpecificNAS-Info",     // GSM-MAP NAS system information
    "cn-CommonGSM-MAP-NAS-SysInfo",  // the same, common to both domains
    "gsm-Classmark2",                // GSM mobile station classmark 2
    "gsm-Classmark3",                // GSM mobile station classmark 3
    "sib-Data-variable",             // system information block segments
    "sib-Data-fixed",                //
    "nas-Message",                   // NAS PDU
    "eutra-Message",                 // an LTE RRC message
    "ims-Information",               // SRVCC transfer details
    // LTE
    "dedicatedInfoNAS",                                       // NAS PDU
    "dedicatedInfoNAS-r13",                                   //
    "dedicatedInfoNAS-r15",                                   //
    "dedicatedInfoNAS-r16",                                   //
    "ellipsoid-Point-r10",                                    // LPP shapes
    "ellipsoidPointWithAltitude-r10",                         //
    "ellipsoidPointWithUncertaintyCircle-r11",                //
    "ellipsoidPointWithUncertaintyEllipse-r11",               //
    "ellipsoidPointWithAltitudeAndUncertaintyEllipsoid-r11",  //
    "ellipsoidArc-r11",                                       //
    "polygon-r11",                                            //
    "uncomBarPreMeasResult-r17",      // an uncommon barometric measurement (LPP)
    "assistanceDataSIB-Element-r15",  // positioning assistance data (LPP)
    "lateNonCriticalExtension",       // LTE, NR: decoded as a later release's IEs
    // NR
    "assistanceDataSIB-Element-r16",         // positioning assistance data (LPP)
    "capabilityRequestFilter",               // UE-CapabilityRequestFilterNR
    "sl-V2X-ConfigCommon-r16",               // LTE sidelink SIB contents
    "tdd-Config-r16",                        // LTE TDD configuration
    "ul-DCCH-MessageNR",                     // NR and LTE uplink messages
    "ul-DCCH-MessageEUTRA",                  //
    "targetRAT-MessageContainer",            // a message of the target radio technology
    "measResult-RLF-Report-EUTRA-r16",       // LTE measurement results
    "measResultSCG-EUTRA-r16",               //
    "nas-Container",                         // NAS security container
    "sl-CapabilityInformationSidelink-r16",  // UECapabilityInformationSidelink
    "sl-MeasResultServingRelay-r17",         // SL-MeasResultRelay-r17
    "sl-MeasResultsCandRelay-r17",           // SL-MeasResultListRelay-r17
    "measResultSCG-FailureMRDC",             // LTE SCG failure results
    "dl-DCCH-MessageNR-r16",                 // NR and LTE downlink messages
    "dl-DCCH-MessageEUTRA-r16",              //
    "gnss-TOD-msec-r16",                     // LPP location IEs
    "locationTimestamp-r16",                 //
    "locationCoordinate-r16",                //
    "locationError-r16",                     //
    "locationSource-r16",                    //
    "velocityEstimate-r16",                  //
    "dedicatedNAS-Message",                  // NAS PDU
    // S1AP (open-type values are named by their type)
    "LPPa-PDU",                             // LPPa
    "IntersystemSONConfigurationTransfer",  // another RAN's SON transfer
    "S1-Message",                           // an S1AP PDU, rerouted
    "NAS-PDU",                              // NAS PDU
    "nAS-PDU",                              //
    "Cdma2000PDU",                          // CDMA2000 signalling
    "Cdma2000SectorID",                     //
    "NASSecurityParametersfromE-UTRAN",     // NAS security IEs
    "NASSecurityParameterstoE-UTRAN",       //
    "MSClassmark2",                         // GSM mobile station classmarks
    "MSClassmark3",                         //
    "WarningMessageContents",               // cell broadcast pages
    "MDT-ConfigurationNR",                  // an NR MDT configuration
    "rIMInformation",                       // a RIM PDU of the GERAN core
};

// The same where the field has no leaf of ours, by tshark's field name: the
// items of lists (unnamed among our leaves), and the empty single-GSM-Message alternative, behind
// which tshark takes the rest of the bits as a GSM message (outside the ASN.1 value).
const char* const kTsharkStopsAfter[] = {
    "GERAN_SystemInfoBlock",
    "DedicatedInfoNAS",               // an LTE list of NAS PDUs
    "assistanceDataSIB_Element_r16",  // inside a contained encoding (no leaf of ours)
    "single_GSM_Message_element",
};

// Values of open types that tshark 4.0 leaves undecoded (it shows the open
// type with no value): its table of protocol extensions has no
// id-GUMMEIType, which the module puts in ServedGUMMEIsItem-ExtIEs, and its
// table of protocol IEs has no id-LoggedMBSFNMDT, the one object of
// MDTMode-ExtensionIE. We decode them by their object sets (X.681 table
// constraints; X.691 clause 10.2 for the open type's octets).
const char* const kOpenTypesTsharkLeaves[] = {
    "/extensionValue:GUMMEIType/",
    "/value:LoggedMBSFNMDT/",
};

// Our leaves tshark has a field for: it adds none for a BIT or OCTET STRING
// of no bits, nor for the values of kOpenTypesTsharkLeaves.
std::vector<asn1test::Leaf> Shown(std::vector<asn1test::Leaf> ours) {
  std::vector<asn1test::Leaf> out;
  for (auto& l : ours) {
    bool skip = l.value.empty();
    for (const char* via : kOpenTypesTsharkLeaves)
      skip = skip || ("/" + l.via).find(via) != std::string::npos;
    if (!skip) out.push_back(std::move(l));
  }
  return out;
}

// Our leaves before the first field of kEndsTsharkPacket when tshark marked
// the packet malformed (tshark shows that field as the other protocol's, not
// as octets); when tshark stopped in a field of kTsharkStopsAfter, our leaves
// as far as tshark shows them. All of them otherwise.
std::vector<asn1test::Leaf> UpToWhereTsharkStopped(const std::vector<asn1test::Leaf>& ours,
                                                   const asn1test::Fields& theirs) {
  size_t mark = theirs.size();
  for (size_t k = 0; k < theirs.size(); ++k)
    if (theirs[k].name == "!malformed") mark = k;
  if (mark == theirs.size()) return ours;
  for (size_t i = 0; i < ours.size(); ++i)
    for (const char* name : kEndsTsharkPacket)
      if (ours[i].name == name)
        return std::vector<asn1test::Leaf>(ours.begin(), ours.begin() + long(i));
  bool stopped = false;
  for (size_t k = 0; k < mark; ++k)
    for (const char* name : kTsharkStopsAfter) stopped = stopped || theirs[k].name == name;
  if (!stopped) return ours;
  std::vector<asn1test::Leaf> shown;
  for (const auto& l : ours) {
    shown.push_back(l);
    if (!asn1test::compare(Shown(shown), theirs).empty()) {
      shown.pop_back();
      break;
    }
  }
  return shown;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string h;
  for (uint8_t b : bytes) {
    h += d[b >> 4];
    h += d[b & 15];
  }
  return h;
}

uint64_t EnvNumber(const char* name, uint64_t dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : dflt;
}

TEST(RandomDifferential, ToolkitDecodesAsTsharkShows) {
  if (!asn1test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  const uint64_t seed = EnvNumber("ASN1_RANDOM_SEED", 20261215);
  // Per PDU type; S1AP, one PDU type for the whole protocol, gets more.
  const uint64_t count = EnvNumber("ASN1_RANDOM_COUNT", 10);
  struct Message {
    const Pdu* pdu;
    std::string text;
    std::vector<uint8_t> bytes;
  };
  std::vector<Message> messages;
  for (const Pdu& p : kPdus) {
    const Schema& s = *asn1::schemaByName(p.set);
    const uint32_t type = s.findType(p.type);
    ASSERT_NE(type, asn1::kNoType) << p.type;
    Generator gen(s, seed ^ std::hash<std::string>()(std::string(p.set) + p.type));
    const uint64_t n = std::string(p.set) == "s1ap" ? count * 8 : count;
    uint64_t made = 0;
    for (uint64_t tries = 0; made < n && tries < n * 20; ++tries) {
      std::string text;
      if (!gen.value(type, text)) continue;
      asn1::EncodeResult e = asn1::encodeValueText(s, type, text);
      ASSERT_TRUE(e.ok) << p.set << " " << p.type << ": " << e.error << "\n" << text;
      messages.push_back({&p, text, e.bytes});
      ++made;
    }
    EXPECT_EQ(made, n) << p.set << " " << p.type << ": values went too deep too often";
  }

  // ASN1_RANDOM_DUMP names a file that takes every message, one a line:
  // module set, PDU type and the octets in hex (for running other decoders).
  if (const char* dump = std::getenv("ASN1_RANDOM_DUMP"); dump && *dump) {
    std::ofstream f(dump);
    for (const Message& m : messages)
      f << m.pdu->set << ' ' << m.pdu->type << ' ' << Hex(m.bytes) << '\n';
  }
  std::vector<std::pair<std::string, std::vector<uint8_t>>> input;
  for (const Message& m : messages) input.push_back({m.pdu->dissector, m.bytes});
  asn1test::TsharkRun run = asn1test::runTshark(input);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.packets.size(), messages.size());
  // Enough to see a pattern; ASN1_RANDOM_FAILURES shows more when collecting.
  const uint64_t maxFailures = EnvNumber("ASN1_RANDOM_FAILURES", 10);
  uint64_t failures = 0;
  for (size_t i = 0; i < messages.size() && failures < maxFailures; ++i) {
    const Message& m = messages[i];
    const Schema& s = *asn1::schemaByName(m.pdu->set);
    asn1::Tree tree(s);
    auto r = tree.decode(m.pdu->type, m.bytes.data(), m.bytes.size());
    std::string problem;
    if (!r) {
      problem = std::string("does not decode: ") + asn1::statusText(r.status);
    } else {
      // tshark hands opaque octets (NAS PDUs, SIB containers, classmarks,
      // LPPa) to dissectors of their own, which find random octets
      // malformed; that alone is no fault of the PER decoding, and a fault
      // there would cut tshark's fields short, which the comparison sees.
      problem = asn1test::compare(
          Shown(UpToWhereTsharkStopped(asn1test::leaves(tree, r.value), run.packets[i])),
          run.packets[i]);
      // Where tshark gave up tells which field's contents it tripped over.
      const asn1test::Fields& theirs = run.packets[i];
      for (size_t k = 0; k < theirs.size(); ++k)
        if (!problem.empty() && theirs[k].name == "!malformed")
          problem += " (tshark: malformed after " + (k ? theirs[k - 1].name : "nothing") + ")";
    }
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << m.pdu->set << " " << m.pdu->type << " (seed " << seed << ", message " << i
                    << "): " << problem << "\nhex " << Hex(m.bytes) << "\nvalue " << m.text;
    }
  }
  std::printf("random differential: %zu messages, seed %llu\n", messages.size(),
              static_cast<unsigned long long>(seed));
}

}  // namespace
