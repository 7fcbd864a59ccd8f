// PER decoding, access and printing on hand-built and fixture messages;
// truncated, mutated and random inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/json.h"
#include "asn1/lte.h"
#include "asn1/nr.h"
#include "asn1/print.h"
#include "asn1/read.h"
#include "asn1/s1ap.h"
#include "asn1/umts.h"

namespace {

namespace L = asn1::lte::EUTRA_RRC_Definitions;
namespace N = asn1::nr::NR_RRC_Definitions;
namespace S = asn1::s1ap;

class Bits {
 public:
  Bits& put(uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) bits_.push_back((v >> i) & 1);
    return *this;
  }
  Bits& str(const char* s) {
    for (; *s; ++s) bits_.push_back(*s == '1');
    return *this;
  }
  Bits& align() {
    while (bits_.size() % 8) bits_.push_back(0);
    return *this;
  }
  Bits& octets(const std::vector<uint8_t>& o) {
    for (uint8_t b : o) put(b, 8);
    return *this;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<int> bits_;
};

std::vector<uint8_t> hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

bool appendTo(void* ctx, const char* t, size_t n) {
  static_cast<std::string*>(ctx)->append(t, n);
  return true;
}

std::string print(const asn1::Schema& s, const asn1::Value* v) {
  std::string out;
  asn1::printValueNotation(s, v, appendTo, &out);
  return out;
}

// The first value of a tree that was not read, by its member path: a value
// marked incomplete that holds nothing read (a primitive value, a CHOICE
// without its alternative, an empty list) or a list item that is missing.
// Empty when every value in the tree was read.
std::string unread(const asn1::Schema& s, const asn1::Value* v, const std::string& at = "") {
  if (!v) return "";
  const bool stopped = v->flags & asn1::kIncomplete;
  switch (v->kind) {
    case asn1::Kind::Sequence:
      for (uint32_t i = 0; i < v->count; ++i) {
        const std::string got = unread(s, v->items[i], at + "." + asn1::memberName(s, v, i));
        if (!got.empty()) return got;
      }
      return "";
    case asn1::Kind::SequenceOf:
      if (stopped && v->count == 0) return at + " (no item)";
      for (uint32_t i = 0; i < v->count; ++i) {
        const std::string item = at + "[" + std::to_string(i) + "]";
        if (!v->items[i]) return item + " (missing)";
        const std::string got = unread(s, v->items[i], item);
        if (!got.empty()) return got;
      }
      return "";
    case asn1::Kind::Choice:
      if (!v->chosen) return at + " (no alternative)";
      return (v->flags & asn1::kUnknownAlt)
                 ? ""
                 : unread(s, v->chosen, at + "." + asn1::chosenName(s, v));
    default:
      return stopped ? at + " (not read)" : "";
  }
}

std::string print(const asn1::Schema& s, const asn1::Value* v, const asn1::InPlace& ip) {
  std::string out;
  asn1::printValueNotation(s, v, appendTo, &out, ip);
  return out;
}

std::string printNamed(const asn1::Schema& s, const asn1::Value* v, const char* name,
                       const asn1::NamedStyle& st = asn1::NamedStyle()) {
  std::string out;
  asn1::printNamed(s, v, name, appendTo, &out, st);
  return out;
}

struct Fixture {
  std::string set, type, hex;
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    Fixture f;
    std::string dissector;
    if (ss >> f.set >> f.type >> dissector >> f.hex) out.push_back(f);
  }
  return out;
}

// A fixture decoded whole: its schema, octets, tree and result.
struct Decoded {
  explicit Decoded(const Fixture& f)
      : s(*asn1::schemaByName(f.set)),
        bytes(hex(f.hex)),
        tree(s),
        r(tree.decode(f.type, bytes.data(), bytes.size())) {}
  const asn1::Schema& s;
  std::vector<uint8_t> bytes;
  asn1::Tree tree;
  asn1::DecodeResult r;
};

TEST(Decode, LteMibThroughMemberConstants) {
  const asn1::Schema& s = asn1::lte::schema();
  asn1::Tree tree(s);
  auto msg = hex("9b8a40");
  auto r = tree.decode(L::BCCH_BCH_Message::type, msg.data(), msg.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.bits, 24u);
  const asn1::Value* mib = r.value->get(L::BCCH_BCH_Message::message);
  ASSERT_NE(mib, nullptr);
  ASSERT_TRUE(mib->isType(L::MasterInformationBlock::type));
  EXPECT_EQ(mib->get(L::MasterInformationBlock::dl_Bandwidth)->i,
            L::MasterInformationBlock::dl_Bandwidth_::n75);
  EXPECT_EQ(mib->get(L::MasterInformationBlock::systemFrameNumber)->bitsValue(), 0xE2u);
  EXPECT_EQ(mib->get(L::MasterInformationBlock::systemFrameNumber)->count, 8u);
  EXPECT_EQ(mib->get(L::MasterInformationBlock::schedulingInfoSIB1_BR_r13)->i, 18);
  // A constant of another type reads as absent, never as a wrong member.
  EXPECT_EQ(mib->get(L::BCCH_BCH_Message::message), nullptr);
  // By name, checked against the schema.
  bool known = false;
  EXPECT_EQ(asn1::path(s, r.value, "message/phich-Config/phich-Resource", &known)->i, 2);
  EXPECT_TRUE(known);
  EXPECT_EQ(asn1::path(s, r.value, "message/phich-Konfig", &known), nullptr);
  EXPECT_FALSE(known);
  EXPECT_STREQ(asn1::enumName(s, mib->get(L::MasterInformationBlock::dl_Bandwidth)), "n75");
}

TEST(Decode, DefaultsAreFilledIn) {
  const asn1::Schema& s = asn1::lte::schema();
  using T = L::UplinkPowerControlDedicatedSCell_r10;
  // pSRS-OffsetAp and filterCoefficient absent; p0 3, en1, TRUE, 5, sCell.
  auto absent = Bits().str("00").put(3 + 8, 4).str("1").str("1").put(5, 4).str("1").bytes();
  asn1::Tree tree(s);
  auto r = tree.decode(T::type, absent.data(), absent.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.bits, 13u);
  EXPECT_EQ(r.value->get(T::p0_UE_PUSCH_r10)->i, 3);
  EXPECT_EQ(r.value->get(T::pSRS_OffsetAp_r10), nullptr);
  const asn1::Value* fc = r.value->get(T::filterCoefficient_r10);
  ASSERT_NE(fc, nullptr);
  EXPECT_EQ(fc->i, 4);  // fc4
  EXPECT_TRUE(fc->flags & asn1::kDefaulted);
  EXPECT_NE(print(s, r.value).find("filterCoefficient-r10 fc4"), std::string::npos);

  // Present: fc13 (item 11), with the extension bit of the enumeration.
  auto present = Bits()
                     .str("01")
                     .put(3 + 8, 4)
                     .str("1")
                     .str("1")
                     .put(5, 4)
                     .str("0")
                     .put(11, 4)
                     .str("1")
                     .bytes();
  r = tree.decode(T::type, present.data(), present.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->get(T::filterCoefficient_r10)->i, 11);
  EXPECT_FALSE(r.value->get(T::filterCoefficient_r10)->flags & asn1::kDefaulted);
  EXPECT_EQ(r.value->get(T::pathlossReferenceLinking_r10)->i, 1);
}

TEST(Decode, AlignedIntegersUpTo64Bits) {
  const asn1::Schema& s = asn1::s1ap::schema();
  // UEAggregateMaximumBitrate: two BitRate INTEGER (0..10000000000) in 1..5 octets.
  auto msg = Bits()
                 .str("00")
                 .put(4, 3)
                 .align()
                 .octets({0x02, 0x54, 0x0B, 0xE4, 0x00})
                 .put(0, 3)
                 .align()
                 .octets({7})
                 .bytes();
  asn1::Tree tree(s);
  auto r = tree.decode("UEAggregateMaximumBitrate", msg.data(), msg.size());
  ASSERT_TRUE(r) << asn1::statusText(r.status);
  EXPECT_EQ(asn1::member(s, r.value, "uEaggregateMaximumBitRateDL")->i, 10000000000LL);
  EXPECT_EQ(asn1::member(s, r.value, "uEaggregateMaximumBitRateUL")->i, 7);
}

TEST(Decode, OpenTypesDecodeOnDemand) {
  const asn1::Schema& s = asn1::s1ap::schema();
  // InitialUEMessage with eNB-UE-S1AP-ID, NAS-PDU, TAI, EUTRAN-CGI, RRC-Establishment-Cause.
  auto msg =
      hex("000c402c000005000800020001001a000403075501004300060000f1100001006440080000f1100000123000"
          "86400130");
  asn1::Tree tree(s);
  auto r = tree.decode("S1AP-PDU", msg.data(), msg.size());
  ASSERT_TRUE(r);
  EXPECT_STREQ(asn1::chosenName(s, r.value), "initiatingMessage");
  const asn1::Value* im = r.value->chosen;
  EXPECT_EQ(asn1::member(s, im, "procedureCode")->i, 12);
  const asn1::Value* open = asn1::member(s, im, "value");
  ASSERT_EQ(open->kind, asn1::Kind::Open);
  auto body = tree.decodeOpen(im, uint32_t(s.findMember(im->type, "value")));
  ASSERT_TRUE(body);
  EXPECT_STREQ(s.typeName(body.value->type), "InitialUEMessage");
  const asn1::Value* ies = asn1::member(s, body.value, "protocolIEs");
  ASSERT_EQ(ies->size(), 5u);
  const asn1::Value* nasField = ies->at(1);
  EXPECT_EQ(asn1::member(s, nasField, "id")->i, 26);
  auto nas = tree.decodeOpen(nasField, uint32_t(s.findMember(nasField->type, "value")));
  ASSERT_TRUE(nas);
  EXPECT_STREQ(s.typeName(nas.value->type), "NAS-PDU");
  ASSERT_EQ(nas.value->count, 3u);
  EXPECT_EQ(std::memcmp(nas.value->bytes, "\x07\x55\x01", 3), 0);
  // The open type prints as its octets, without braces.
  std::string text = print(s, r.value);
  EXPECT_EQ(text.rfind("value S1AP-PDU ::= ", 0), 0u);
  EXPECT_NE(text.find("procedureCode 12,"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '}'), 1);
  std::string bodyText = print(s, body.value);
  EXPECT_NE(bodyText.find("id 26,"), std::string::npos);
  EXPECT_NE(bodyText.find("value '03075501'H"), std::string::npos);
  // An unknown key decodes nothing.
  auto none = tree.decodeOpen(im, 0u);
  EXPECT_FALSE(none);
}

TEST(Decode, ContainedOctetsDecodeOnDemand) {
  const asn1::Schema& s = asn1::lte::schema();
  // HandoverCommand carrying a DL-DCCH-Message (a MIB-free rrcConnectionRelease would do;
  // an rrcConnectionReconfiguration of three octets is enough here).
  auto inner = hex("220000");
  auto msg = Bits().str("0").str("000").str("0").put(inner.size(), 8).octets(inner).bytes();
  asn1::Tree tree(s);
  auto r = tree.decode("HandoverCommand", msg.data(), msg.size());
  ASSERT_TRUE(r) << asn1::statusText(r.status);
  const asn1::Value* oct =
      asn1::path(s, r.value, "criticalExtensions/c1/handoverCommand-r8/handoverCommandMessage");
  ASSERT_NE(oct, nullptr);
  EXPECT_EQ(oct->count, 3u);
  auto dcch = tree.decodeContained(oct);
  ASSERT_TRUE(dcch) << asn1::statusText(dcch.status);
  EXPECT_STREQ(s.typeName(dcch.value->type), "DL-DCCH-Message");
}

TEST(Print, ValueNotationAndNamedStyle) {
  const asn1::Schema& s = asn1::nr::schema();
  asn1::Tree tree(s);
  auto msg = hex("2762ce");
  auto r = tree.decode(N::BCCH_BCH_Message::type, msg.data(), msg.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(print(s, r.value),
            "value BCCH-BCH-Message ::= {\n"
            "  message mib : \n"
            "    {\n"
            "      systemFrameNumber '010011'B,\n"
            "      subCarrierSpacingCommon scs30or120,\n"
            "      ssb-SubcarrierOffset 6,\n"
            "      dmrs-TypeA-Position pos2,\n"
            "      pdcch-ConfigSIB1 \n"
            "      {\n"
            "        controlResourceSetZero 5,\n"
            "        searchSpaceZero 9\n"
            "      },\n"
            "      cellBarred notBarred,\n"
            "      intraFreqReselection notAllowed,\n"
            "      spare '0'B\n"
            "    }\n"
            "}\n");
  EXPECT_EQ(printNamed(s, r.value, "BCCH_BCH_Message"),
            "BCCH_BCH_Message {\n"
            "   message {\n"
            "      mib {\n"
            "         systemFrameNumber = '010011'B\n"
            "         subCarrierSpacingCommon = scs30or120\n"
            "         ssb-SubcarrierOffset = 6\n"
            "         dmrs-TypeA-Position = pos2\n"
            "         pdcch-ConfigSIB1 {\n"
            "            controlResourceSetZero = 5\n"
            "            searchSpaceZero = 9\n"
            "         }\n"
            "         cellBarred = notBarred\n"
            "         intraFreqReselection = notAllowed\n"
            "         spare = '0'B\n"
            "      }\n"
            "   }\n"
            "}\n");
}

TEST(Print, NamedStyleWithIdentifierNames) {
  const asn1::Schema& s = asn1::nr::schema();
  asn1::Tree tree(s);
  auto msg = hex("2762ce");
  auto r = tree.decode(N::BCCH_BCH_Message::type, msg.data(), msg.size());
  ASSERT_TRUE(r);
  asn1::NamedStyle st;
  st.underscoreNames = true;
  std::string text = printNamed(s, r.value, "BCCH_BCH_Message", st);
  EXPECT_NE(text.find("         ssb_SubcarrierOffset = 6\n"), std::string::npos);
  EXPECT_NE(text.find("         pdcch_ConfigSIB1 {\n"), std::string::npos);
}

// Lists of small SEQUENCEs are written item by item in one piece while the
// items are all leaves; names are read wide only well inside their table
// (here shorter than a wide read, and on the heap so that a read past it is
// caught), and names kept without a length are measured. Numbers of every
// width written.
TEST(Print, SmallSequencesAndAShortNameTable) {
  // 0 SEQUENCE OF 1, 1 SEQUENCE { n 2, f 3 OPTIONAL, e 4 OPTIONAL, s 5 OPTIONAL },
  // 2 INTEGER, 3 BOOLEAN, 4 ENUMERATED { x, yy }, 5 SEQUENCE {},
  // 6 SEQUENCE { n 2, f 3 OPTIONAL, e 4 OPTIONAL } (leaves alone), 7 SEQUENCE OF 6.
  static const char text[] = "\0L\0S\0n\0f\0e\0s\0x\0yy";
  static const asn1::TypeInfo types[] = {
      {0, 255, 1, 0, 1, 0, 0, 0, asn1::Kind::SequenceOf, 0, 0, 0},
      {0, 0, 3, 0, 0, 1, 4, 4, asn1::Kind::Sequence, 0, 0, 0},
      {-9, 9, 0, 0, asn1::kNoType, 2, 0, 0, asn1::Kind::Integer, 0, 0, 0},
      {0, 0, 0, 0, asn1::kNoType, 3, 0, 0, asn1::Kind::Boolean, 0, 0, 0},
      {0, 0, 0, 4, asn1::kNoType, 4, 2, 2, asn1::Kind::Enumerated, 0, 0, 0},
      {0, 0, 0, 0, 0, 5, 0, 0, asn1::Kind::Sequence, 0, 0, 0},
      {0, 0, 3, 0, 0, 6, 3, 3, asn1::Kind::Sequence, 0, 0, 0},
      {0, 255, 1, 0, 6, 7, 0, 0, asn1::Kind::SequenceOf, 0, 0, 0}};
  // The item yy's length is not kept.
  static const asn1::MemberInfo members[] = {{5, 2, 0, 0, 0, 1},
                                             {7, 3, 0, 0, asn1::kOptional, 1},
                                             {9, 4, 0, 0, asn1::kOptional, 1},
                                             {11, 5, 0, 0, asn1::kOptional, 1},
                                             {13, asn1::kNoType, 0, 0, 0, 1},
                                             {15, asn1::kNoType, 0, 0, 0, 0}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char* const modules[] = {"M"};
  const std::vector<char> names(text, text + sizeof text);
  const asn1::Schema s{types,        std::size(types), members, defaults, objects, bytes,
                       names.data(), names.size() - 1, modules, 1,        false,   "t"};

  std::vector<asn1::Value> nodes(128);
  std::vector<asn1::Value*> slots(128, nullptr);
  size_t used = 0, slotsUsed = 0;
  auto node = [&](uint32_t type, asn1::Kind kind, uint32_t count, int64_t i) {
    asn1::Value* v = &nodes.at(used++);
    v->type = v->proto = type;
    v->kind = kind;
    v->count = count;
    v->flags = 0;
    v->i = i;
    return v;
  };
  auto seq = [&](std::initializer_list<asn1::Value*> members) {
    asn1::Value* v = node(1, asn1::Kind::Sequence, 4, 0);
    v->items = &slots.at(slotsUsed);
    for (asn1::Value* m : members) slots.at(slotsUsed++) = m;
    return v;
  };
  auto n = [&](int64_t i) { return node(2, asn1::Kind::Integer, 0, i); };
  auto f = [&](bool b) { return node(3, asn1::Kind::Boolean, 0, b); };
  auto e = [&](int64_t i) { return node(4, asn1::Kind::Enumerated, 0, i); };
  auto empty = [&] {
    asn1::Value* v = node(5, asn1::Kind::Sequence, 0, 0);
    v->items = nullptr;
    return v;
  };
  std::vector<asn1::Value*> items = {
      seq({n(5), f(true), e(0), nullptr}),        seq({n(-3), nullptr, nullptr, nullptr}),
      seq({n(1), nullptr, nullptr, empty()}),     seq({n(2), nullptr, e(1), nullptr}),
      seq({n(3), nullptr, nullptr, empty()}),     seq({nullptr, nullptr, nullptr, nullptr}),
      seq({n(4), f(false), nullptr, nullptr}),    seq({n(99), nullptr, nullptr, nullptr}),
      seq({n(100), nullptr, nullptr, nullptr}),   seq({n(-999), nullptr, nullptr, nullptr}),
      seq({n(1000), nullptr, nullptr, nullptr}),  seq({n(9999), nullptr, nullptr, nullptr}),
      seq({n(-10000), nullptr, nullptr, nullptr})};
  asn1::Value* list = node(0, asn1::Kind::SequenceOf, uint32_t(items.size()), 0);
  list->items = items.data();

  EXPECT_EQ(print(s, list),
            "value L ::= {\n"
            "  {\n    n 5,\n    f TRUE,\n    e x\n  },\n"
            "  {\n    n -3\n  },\n"
            "  {\n    n 1,\n    s \n    {\n\n    }\n  },\n"
            "  {\n    n 2,\n    e yy\n  },\n"
            "  {\n    n 3,\n    s \n    {\n\n    }\n  },\n"
            "  {\n\n  },\n"
            "  {\n    n 4,\n    f FALSE\n  },\n"
            "  {\n    n 99\n  },\n  {\n    n 100\n  },\n  {\n    n -999\n  },\n"
            "  {\n    n 1000\n  },\n  {\n    n 9999\n  },\n  {\n    n -10000\n  }\n"
            "}\n");

  // A list whose item type has leaves alone, with items whose values are
  // not written as the rest (an item name of unkept length, an unknown
  // item) between ordinary ones.
  auto leaves = [&](asn1::Value* n0, asn1::Value* f0, asn1::Value* e0) {
    asn1::Value* v = node(6, asn1::Kind::Sequence, 3, 0);
    v->items = &slots.at(slotsUsed);
    for (asn1::Value* m : {n0, f0, e0}) slots.at(slotsUsed++) = m;
    return v;
  };
  asn1::Value* unknown = e(7);
  unknown->flags = asn1::kUnknownAlt;
  std::vector<asn1::Value*> leafItems = {
      leaves(n(1), f(true), e(0)),       leaves(n(2), nullptr, e(1)),
      leaves(n(3), nullptr, unknown),    leaves(n(4), f(false), nullptr),
      leaves(nullptr, nullptr, nullptr), leaves(n(5), nullptr, e(0))};
  asn1::Value* leafList = node(7, asn1::Kind::SequenceOf, uint32_t(leafItems.size()), 0);
  leafList->items = leafItems.data();
  EXPECT_EQ(print(s, leafList),
            "value L ::= {\n"
            "  {\n    n 1,\n    f TRUE,\n    e x\n  },\n"
            "  {\n    n 2,\n    e yy\n  },\n"
            "  {\n    n 3,\n    e 7\n  },\n"
            "  {\n    n 4,\n    f FALSE\n  },\n"
            "  {\n\n  },\n"
            "  {\n    n 5,\n    e x\n  }\n"
            "}\n");
}

// Member and alternative names longer than 64 characters (their lengths
// kept, and read where 64 bytes can be read past them) are written whole
// on every path: a member, a CHOICE's alternative, a small SEQUENCE in a
// list and a planned list item.
TEST(Print, NamesLongerThanAFixedCopy) {
  const std::string longName(70, 'n');
  const std::string longAlt = "a" + std::string(69, 'l');
  // 0 SEQUENCE { <longName> 1, c 2, l 4, m 4 }, 1 INTEGER,
  // 2 CHOICE { <longAlt> 1 }, 3 SEQUENCE { <longName> 1 }, 4 SEQUENCE OF 3;
  // names readable 64 wide past the long ones.
  const std::string text = std::string("\0T\0", 3) + longName + std::string("\0c\0", 3) + longAlt +
                           std::string("\0l\0m\0", 5) + std::string(80, 'z');
  const uint32_t nameAt = 3, cAt = nameAt + 71, altAt = cAt + 2, lAt = altAt + 71, mAt = lAt + 2;
  static const asn1::TypeInfo types[] = {
      {0, 0, 1, 0, 0, 0, 4, 4, asn1::Kind::Sequence, 0, 0, 0},
      {-9, 9, 0, 0, asn1::kNoType, 1, 0, 0, asn1::Kind::Integer, 0, 0, 0},
      {0, 0, 0, 4, 0, 2, 1, 1, asn1::Kind::Choice, 0, 0, 0},
      {0, 0, 0, 5, 0, 3, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
      {0, 255, 0, 0, 3, 4, 0, 0, asn1::Kind::SequenceOf, 0, 0, 0}};
  const asn1::MemberInfo members[] = {{nameAt, 1, 0, 0, 0, 70}, {cAt, 2, 0, 0, 0, 1},
                                      {lAt, 4, 0, 0, 0, 1},     {mAt, 4, 0, 0, 0, 1},
                                      {altAt, 1, 0, 0, 0, 70},  {nameAt, 1, 0, 0, 0, 70}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char* const modules[] = {"M"};
  const asn1::Schema s{types,       std::size(types), members, defaults, objects, bytes,
                       text.data(), text.size(),      modules, 1,        false,   "t"};

  std::vector<asn1::Value> nodes(16);
  size_t used = 0;
  auto node = [&](uint32_t type, asn1::Kind kind, uint32_t count) {
    asn1::Value* v = &nodes.at(used++);
    v->type = v->proto = type;
    v->kind = kind;
    v->count = count;
    v->flags = 0;
    v->i = 0;
    return v;
  };
  auto n = [&](int64_t i) {
    asn1::Value* v = node(1, asn1::Kind::Integer, 0);
    v->i = i;
    return v;
  };
  asn1::Value* one[] = {n(7)};
  asn1::Value* itemA = node(3, asn1::Kind::Sequence, 1);
  itemA->items = one;
  asn1::Value* two[] = {n(8)};
  asn1::Value* itemB = node(3, asn1::Kind::Sequence, 1);
  itemB->items = two;
  asn1::Value* three[] = {n(9)};
  asn1::Value* itemC = node(3, asn1::Kind::Sequence, 1);
  itemC->items = three;
  asn1::Value* lItems[] = {itemA};
  asn1::Value* l = node(4, asn1::Kind::SequenceOf, 1);
  l->items = lItems;
  asn1::Value* mItems[] = {itemB, itemC};
  asn1::Value* m = node(4, asn1::Kind::SequenceOf, 2);
  m->items = mItems;
  asn1::Value* c = node(2, asn1::Kind::Choice, 0);
  c->chosen = n(6);
  asn1::Value* rootItems[] = {n(5), c, l, m};
  asn1::Value* root = node(0, asn1::Kind::Sequence, 4);
  root->items = rootItems;

  EXPECT_EQ(print(s, root), "value T ::= {\n  " + longName + " 5,\n  c " + longAlt +
                                " : 6,\n  l \n  {\n    {\n      " + longName +
                                " 7\n    }\n  },\n  m \n  {\n    {\n      " + longName +
                                " 8\n    },\n    {\n      " + longName + " 9\n    }\n  }\n}\n");
}

TEST(Print, StopsWhenTheSinkRefuses) {
  const asn1::Schema& s = asn1::nr::schema();
  asn1::Tree tree(s);
  auto msg = hex("2762ce");
  auto r = tree.decode(N::BCCH_BCH_Message::type, msg.data(), msg.size());
  ASSERT_TRUE(r);
  char buf[40];
  asn1::StringSink sink{buf, sizeof buf};
  EXPECT_FALSE(asn1::printNamed(s, r.value, "BCCH_BCH_Message", asn1::StringSink::write, &sink));
  EXPECT_LT(sink.len, sizeof buf);
  EXPECT_EQ(std::string(buf, sink.len), "BCCH_BCH_Message {\n   message {\n      ");
}

// A lender that takes the text into a string and lends `chunk` bytes at a
// time (at least what is asked for); it refuses once it holds `limit` bytes,
// or lends less than asked for when `shortchange` is set.
struct ChunkLender : asn1::LentBuffer {
  std::string text;
  std::vector<char> block;
  size_t chunk = 0;
  size_t limit = SIZE_MAX;
  bool shortchange = false;
  static bool Take(asn1::LentBuffer* l, size_t used, size_t want) {
    auto* self = static_cast<ChunkLender*>(l);
    if (used > 0) self->text.append(self->at, used);
    if (self->text.size() >= self->limit) return false;
    size_t room = std::max(self->chunk, want);
    if (self->shortchange && want > 0) room = want - 1;
    self->block.assign(room + 1, '#');  // one past the room, to see overruns
    self->at = self->block.data();
    self->room = room;
    return true;
  }
  explicit ChunkLender(size_t c) : chunk(c) { take = Take; }
};

TEST(Print, LentBufferGivesTheSameTextWhateverTheRoom) {
  for (const Fixture& f : fixtures()) {
    Decoded d(f);
    ASSERT_TRUE(d.r) << f.type;
    const asn1::Schema& s = d.s;
    const asn1::DecodeResult& r = d.r;
    // Contained values and open types printed in place too.
    asn1::InPlace ip;
    ip.tree = &d.tree;
    const std::string inPlace = print(s, r.value, ip);
    const std::string expected = print(s, r.value);
    for (size_t chunk : {0, 1, 7, 64, 65, 4096}) {
      ChunkLender lender(chunk);
      EXPECT_TRUE(asn1::printValueNotation(s, r.value, lender)) << f.type << " " << chunk;
      EXPECT_EQ(lender.text, expected) << f.type << " in chunks of " << chunk;
      if (!lender.block.empty()) {
        EXPECT_EQ(lender.block.back(), '#') << f.type;
      }
      ChunkLender inPlaceLender(chunk);
      EXPECT_TRUE(asn1::printValueNotation(s, r.value, inPlaceLender, &ip)) << f.type;
      EXPECT_EQ(inPlaceLender.text, inPlace) << f.type << " in place, chunks of " << chunk;
    }
  }
}

TEST(Print, StopsWhenTheLenderRefusesOrLendsTooLittle) {
  const asn1::Schema& s = asn1::nr::schema();
  asn1::Tree tree(s);
  auto msg = hex("2762ce");
  auto r = tree.decode(N::BCCH_BCH_Message::type, msg.data(), msg.size());
  ASSERT_TRUE(r);
  const std::string whole = print(s, r.value);
  ChunkLender refusing(16);
  refusing.limit = 40;
  EXPECT_FALSE(asn1::printValueNotation(s, r.value, refusing));
  EXPECT_EQ(refusing.text, whole.substr(0, refusing.text.size()));
  EXPECT_LT(refusing.text.size(), whole.size());
  ChunkLender stingy(0);
  stingy.shortchange = true;
  EXPECT_FALSE(asn1::printValueNotation(s, r.value, stingy));
  EXPECT_EQ(stingy.text, "");
  // A lender without a take stops at the first piece that does not fit.
  asn1::LentBuffer noTake;
  EXPECT_FALSE(asn1::printValueNotation(s, r.value, noTake));
  // Nothing to lend into: no value.
  ChunkLender idle(16);
  EXPECT_FALSE(asn1::printValueNotation(s, nullptr, idle));
  EXPECT_EQ(idle.text, "");
}

// A value-notation sink that refuses the piece that would take it past
// `limit` bytes.
struct LimitedSink {
  size_t limit;
  std::string text;
  static bool Write(void* ctx, const char* t, size_t n) {
    auto* self = static_cast<LimitedSink*>(ctx);
    if (self->text.size() + n > self->limit) return false;
    self->text.append(t, n);
    return true;
  }
};

// Refused anywhere in a message, through a lender or a sink, printing stops
// and says so, and what was taken is the start of the whole text.
TEST(Print, StopsWhereverTheOutputIsRefused) {
  for (const Fixture& f : fixtures()) {
    Decoded d(f);
    ASSERT_TRUE(d.r) << f.type;
    asn1::InPlace ip;
    ip.tree = &d.tree;
    const std::string whole = print(d.s, d.r.value, ip);
    for (size_t limit = 1; limit < whole.size(); limit += 1 + whole.size() / 7) {
      ChunkLender lender(5);
      lender.limit = limit;
      EXPECT_FALSE(asn1::printValueNotation(d.s, d.r.value, lender, &ip)) << f.type << " " << limit;
      EXPECT_EQ(lender.text, whole.substr(0, lender.text.size())) << f.type << " " << limit;
      LimitedSink sink{limit, {}};
      EXPECT_FALSE(asn1::printValueNotation(d.s, d.r.value, LimitedSink::Write, &sink, ip))
          << f.type << " " << limit;
      EXPECT_EQ(sink.text, whole.substr(0, sink.text.size())) << f.type << " " << limit;
    }
  }
}

TEST(Print, OctetStringHook) {
  const asn1::Schema& s = asn1::s1ap::schema();
  asn1::Tree tree(s);
  auto msg = hex("03075501");
  auto r = tree.decode("NAS-PDU", msg.data(), msg.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(printNamed(s, r.value, "nas"), "nas = 0x075501\n");
  asn1::NamedStyle st;
  st.octets = [](void*, const char* name, const uint8_t* d, size_t n, asn1::Sink sink, void* ctx) {
    std::string line = std::string(name) + " = 0x";
    char b[4];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%X", d[i]);
      line += b;
    }
    line += "\n";
    return sink(ctx, line.data(), line.size());
  };
  EXPECT_EQ(printNamed(s, r.value, "nas", st), "nas = 0x7551\n");
}

TEST(Decode, TruncatedInputsFailCleanlyAndKeepPartialTrees) {
  for (const Fixture& f : fixtures()) {
    Decoded d(f);
    ASSERT_TRUE(d.r) << f.type;
    const asn1::Schema& s = d.s;
    const std::vector<uint8_t>& full = d.bytes;
    asn1::Tree& tree = d.tree;
    size_t needed = (d.r.bits + 7) / 8;
    for (size_t n = 0; n < needed; ++n) {
      std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
      tree.reset();
      auto r = tree.decode(f.type, cut.empty() ? nullptr : cut.data(), cut.size());
      EXPECT_FALSE(r) << f.type << " cut to " << n;
      // Only what was read: no member at a value it was not read as.
      EXPECT_EQ(unread(s, r.value), "") << f.type << " cut to " << n;
      if (r.status == asn1::Status::Truncated && n > 0 && r.value) {
        EXPECT_TRUE(r.value->flags & asn1::kIncomplete);
        // The partial tree is the same in an arena that held the whole
        // message at the same places: nothing of that decode shows through.
        asn1::Tree fresh(s);
        auto again = fresh.decode(f.type, cut.data(), cut.size());
        EXPECT_EQ(print(s, r.value), print(s, again.value)) << f.type << " cut to " << n;
      }
    }
  }
}

TEST(Decode, MutatedAndRandomInputsAreSafe) {
  std::mt19937 rng(7);
  char buf[4096];
  auto exercise = [&](const asn1::Schema& s, uint32_t type, const std::vector<uint8_t>& in) {
    asn1::Tree tree(s);
    auto r = tree.decode(type, in.data(), in.size());
    EXPECT_EQ(unread(s, r.value), "") << s.typeName(type);
    asn1::StringSink a{buf, sizeof buf};
    asn1::printValueNotation(s, r.value, asn1::StringSink::write, &a);
    asn1::StringSink b{buf, sizeof buf};
    asn1::printNamed(s, r.value, "x", asn1::StringSink::write, &b);
  };
  for (const Fixture& f : fixtures()) {
    const asn1::Schema& s = *asn1::schemaByName(f.set);
    uint32_t type = s.findType(f.type);
    auto base = hex(f.hex);
    for (int k = 0; k < 60; ++k) {
      auto m = base;
      for (int flips = 1 + int(rng() % 4); flips > 0; --flips)
        m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
      exercise(s, type, m);
    }
  }
  const char* types[][2] = {{"rrc", "DL-DCCH-Message"},
                            {"rrc", "UL-DCCH-Message"},
                            {"rrc", "BCCH-BCH-Message"},
                            {"lte-rrc", "DL-DCCH-Message"},
                            {"lte-rrc", "UL-DCCH-Message"},
                            {"lte-rrc", "BCCH-DL-SCH-Message"},
                            {"lte-rrc", "UE-EUTRA-Capability"},
                            {"nr-rrc", "DL-DCCH-Message"},
                            {"nr-rrc", "UL-DCCH-Message"},
                            {"nr-rrc", "UE-NR-Capability"},
                            {"nr-rrc", "CellGroupConfig"},
                            {"s1ap", "S1AP-PDU"},
                            {"s1ap", "InitialContextSetupRequest"}};
  for (auto& t : types) {
    const asn1::Schema& s = *asn1::schemaByName(t[0]);
    uint32_t type = s.findType(t[1]);
    ASSERT_NE(type, asn1::kNoType) << t[1];
    for (int k = 0; k < 300; ++k) {
      std::vector<uint8_t> m(rng() % 200);
      for (auto& b : m) b = uint8_t(rng());
      exercise(s, type, m);
    }
  }
}

// A type that holds itself: nesting is bounded, not the stack.
TEST(Decode, NestingIsBounded) {
  static const asn1::TypeInfo types[] = {
      {0, 1, 1, 0, 0, 0, 0, 0, asn1::Kind::SequenceOf, asn1::kHasLower | asn1::kHasUpper, 0, 0},
  };
  static const asn1::MemberInfo members[] = {{0, 0, 0, 0, 0}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0Nest";
  static const char* const modules[] = {"M"};
  asn1::Schema s{types,   1, members, defaults, objects, bytes, names, sizeof names - 1,
                 modules, 1, false,   "t"};
  std::vector<uint8_t> ones(200, 0xFF);
  asn1::Tree tree(s);
  auto r = tree.decode(0u, ones.data(), ones.size());
  EXPECT_EQ(r.status, asn1::Status::TooDeep);
  std::vector<uint8_t> shallow = {0xF0};  // four levels, then an empty list
  r = tree.decode(0u, shallow.data(), shallow.size());
  EXPECT_TRUE(r);
  EXPECT_EQ(r.bits, 5u);
}

// SEQUENCEs of one mandatory member, alone and as list items, take a shorter
// path than other SEQUENCEs: cut short or nested past the bound, they leave
// the same partial trees.
TEST(Decode, OneMemberSequencesStopCleanly) {
  constexpr uint8_t kBounds = asn1::kHasLower | asn1::kHasUpper;
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0S";
  static const char* const modules[] = {"M"};
  {
    // 0 SEQUENCE (SIZE (0..255)) OF 1, 1 SEQUENCE { b 2 }, 2 BOOLEAN.
    static const asn1::TypeInfo types[] = {
        {0, 255, 1, 0, 1, 0, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0},
        {0, 0, 1, 0, 0, 1, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
        {0, 0, 1, 0, asn1::kNoType, 2, 0, 0, asn1::Kind::Boolean, 0, 0, 0}};
    static const asn1::MemberInfo members[] = {{1, 2, 0, 0, 0, 1}};
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        false,   "t"};
    Bits b;
    b.put(20, 8);
    for (int k = 0; k < 20; ++k) b.put(k % 3 == 0, 1);
    const std::vector<uint8_t> in = b.bytes();
    asn1::Tree tree(s);
    // Whole, then cut after the eighth item: the ninth is there, incomplete,
    // without the flag that was not read.
    for (size_t len : {in.size(), size_t(2)}) {
      tree.reset();
      const asn1::DecodeResult r = tree.decode(0u, in.data(), len);
      const bool whole = len == in.size();
      EXPECT_EQ(r.status, whole ? asn1::Status::Ok : asn1::Status::Truncated);
      ASSERT_NE(r.value, nullptr);
      ASSERT_EQ(r.value->count, whole ? 20u : 9u);
      EXPECT_EQ(bool(r.value->flags & asn1::kIncomplete), !whole);
      for (uint32_t k = 0; k < r.value->count; ++k) {
        const asn1::Value* item = r.value->items[k];
        ASSERT_NE(item, nullptr) << k;
        ASSERT_EQ(item->count, 1u) << k;
        const asn1::Value* m = item->items[0];
        const bool cut = !whole && k == 8;
        EXPECT_EQ(bool(item->flags & asn1::kIncomplete), cut) << k;
        if (cut) {
          EXPECT_EQ(m, nullptr) << k;
        } else {
          ASSERT_NE(m, nullptr) << k;
          EXPECT_FALSE(m->flags & asn1::kIncomplete) << k;
          EXPECT_EQ(m->i, k % 3 == 0) << k;
        }
      }
    }
  }
  {
    // 0 SEQUENCE { a 1 }, 1 SEQUENCE (SIZE (1)) OF 0: every level takes no
    // bits, so the decode goes down to the bound and stops there.
    static const asn1::TypeInfo types[] = {
        {0, 0, 1, 0, 0, 0, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
        {1, 1, 1, 0, 0, 1, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0}};
    static const asn1::MemberInfo members[] = {{1, 1, 0, 0, 0, 1}};
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        false,   "t"};
    for (uint32_t top : {0u, 1u}) {
      asn1::Tree tree(s);
      const asn1::DecodeResult r = tree.decode(top, nullptr, 0);
      EXPECT_EQ(r.status, asn1::Status::TooDeep);
      // One node a level, from the top to the deepest allowed, each
      // incomplete; the deepest holds nothing. A list there has no item
      // read, so that the SEQUENCE above it is the deepest.
      int levels = 0;
      const asn1::Value* last = nullptr;
      for (const asn1::Value* v = r.value; v != nullptr; v = v->count ? v->items[0] : nullptr) {
        EXPECT_TRUE(v->flags & asn1::kIncomplete) << levels;
        ASSERT_EQ(v->count, 1u) << levels;
        last = v;
        ++levels;
      }
      EXPECT_EQ(levels, top == 0 ? 161 : 160) << top;
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->items[0], nullptr);
    }
  }
}

// Lists of one-BOOLEAN SEQUENCEs take their nodes from the arena in one
// piece: whole, cut short, across the arena's blocks and at the nesting
// bound, they leave the trees and the arena's use of item-by-item decoding.
TEST(Decode, FlagListsKeepTreesAndArena) {
  constexpr uint8_t kBounds = asn1::kHasLower | asn1::kHasUpper;
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0S";
  static const char* const modules[] = {"M"};
  constexpr size_t kItemNodes = sizeof(asn1::Value) * 2 + 2 * sizeof(asn1::Value*);
  {
    // 0 SEQUENCE (SIZE (0..4095)) OF 1, 1 SEQUENCE { b 2 }, 2 BOOLEAN.
    static const asn1::TypeInfo types[] = {
        {0, 4095, 1, 0, 1, 0, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0},
        {0, 0, 1, 0, 0, 1, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
        {0, 0, 1, 0, asn1::kNoType, 2, 0, 0, asn1::Kind::Boolean, 0, 0, 0}};
    static const asn1::MemberInfo members[] = {{1, 2, 0, 0, 0, 1}};
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        false,   "t"};
    // Short lists fit the arena's first block; 1500 items pass it.
    for (uint32_t n : {20u, 1500u}) {
      Bits b;
      b.put(n, 12);
      for (uint32_t k = 0; k < n; ++k) b.put(k % 3 == 0, 1);
      const std::vector<uint8_t> in = b.bytes();
      asn1::Tree tree(s);
      for (size_t len : {in.size(), size_t(3), in.size() / 2}) {
        tree.reset();
        const asn1::DecodeResult r = tree.decode(0u, in.data(), len);
        const bool whole = len == in.size();
        const uint32_t decoded = whole ? n : uint32_t(len * 8 - 12 + 1);  // the last cut short
        EXPECT_EQ(r.status, whole ? asn1::Status::Ok : asn1::Status::Truncated) << n << " " << len;
        ASSERT_NE(r.value, nullptr);
        ASSERT_EQ(r.value->count, decoded) << n << " " << len;
        // The list node, its item slots and two nodes per item decoded.
        EXPECT_EQ(
            tree.arena().used(),
            sizeof(asn1::Value) + (n * sizeof(asn1::Value*) + 7) / 8 * 8 + decoded * kItemNodes)
            << n << " " << len;
        for (uint32_t k = 0; k < decoded; ++k) {
          const asn1::Value* item = r.value->items[k];
          ASSERT_NE(item, nullptr) << k;
          ASSERT_EQ(item->count, 1u) << k;
          const asn1::Value* m = item->items[0];
          const bool cut = !whole && k + 1 == decoded;
          EXPECT_EQ(bool(item->flags & asn1::kIncomplete), cut) << k;
          if (cut) {
            EXPECT_EQ(m, nullptr) << k;  // its flag was not read
            continue;
          }
          ASSERT_NE(m, nullptr) << k;
          EXPECT_FALSE(m->flags & asn1::kIncomplete) << k;
          EXPECT_EQ(m->i, k % 3 == 0) << k;
          EXPECT_EQ(m->kind, asn1::Kind::Boolean) << k;
          EXPECT_EQ(m->type, 2u) << k;
        }
      }
    }
  }
  {
    // 0 CHOICE { deeper 1, flags 2 }, 1 SEQUENCE { a 0 },
    // 2 SEQUENCE (SIZE (2)) OF 3, 3 SEQUENCE { b 4 }, 4 BOOLEAN: k times
    // deeper puts the list at depth 2k+1 and its flags at 2k+3.
    static const asn1::TypeInfo types[] = {
        {0, 0, 1, 0, 0, 0, 2, 2, asn1::Kind::Choice, 0, 0, 0},
        {0, 0, 1, 2, 0, 1, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
        {2, 2, 1, 0, 3, 2, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0},
        {0, 0, 1, 3, 0, 3, 1, 1, asn1::Kind::Sequence, 0, 0, 0},
        {0, 0, 1, 0, asn1::kNoType, 4, 0, 0, asn1::Kind::Boolean, 0, 0, 0}};
    static const asn1::MemberInfo members[] = {
        {1, 1, 0, 0, 0, 1}, {1, 2, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {1, 4, 0, 0, 0, 1}};
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        false,   "t"};
    for (int k : {78, 79}) {
      Bits b;
      for (int d = 0; d < k; ++d) b.put(0, 1);
      b.put(1, 1).put(2, 2);
      const std::vector<uint8_t> in = b.bytes();
      asn1::Tree tree(s);
      const asn1::DecodeResult r = tree.decode(0u, in.data(), in.size());
      const bool fits = 2 * k + 3 <= 160;
      EXPECT_EQ(r.status, fits ? asn1::Status::Ok : asn1::Status::TooDeep) << k;
      const asn1::Value* v = r.value;
      for (int d = 0; d < k; ++d) {
        ASSERT_NE(v, nullptr) << d;
        ASSERT_EQ(v->kind, asn1::Kind::Choice) << d;
        ASSERT_NE(v->chosen, nullptr) << d;
        v = v->chosen->items[0];
      }
      ASSERT_NE(v, nullptr);
      ASSERT_EQ(v->count, 1u);
      const asn1::Value* list = v->chosen;
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->kind, asn1::Kind::SequenceOf);
      ASSERT_EQ(list->count, fits ? 2u : 1u) << k;
      EXPECT_EQ(bool(list->flags & asn1::kIncomplete), !fits) << k;
      const asn1::Value* item = list->items[0];
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(bool(item->flags & asn1::kIncomplete), !fits) << k;
      if (fits) {
        ASSERT_NE(item->items[0], nullptr);
        EXPECT_EQ(item->items[0]->i, 1);
        ASSERT_NE(list->items[1]->items[0], nullptr);
        EXPECT_EQ(list->items[1]->items[0]->i, 0);
      } else {
        EXPECT_EQ(item->items[0], nullptr);
      }
    }
  }
}

// Lists of SEQUENCEs with OPTIONAL members read their item type's members
// once per list: whole and cut at every octet, each item holds its own
// values, the cut item is marked, and the member it stopped in and those
// past it are absent.
TEST(Decode, ListsOfOptionalMemberSequencesStopCleanly) {
  constexpr uint8_t kBounds = asn1::kHasLower | asn1::kHasUpper;
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0S";
  static const char* const modules[] = {"M"};
  // 0 SEQUENCE (SIZE (0..63)) OF 1, 1 SEQUENCE { a 2, b 3 OPTIONAL, c 4 },
  // 2 INTEGER (0..7), 3 BOOLEAN, 4 ENUMERATED { x, y, z }.
  static const asn1::TypeInfo types[] = {
      {0, 63, 1, 0, 1, 0, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0},
      {0, 0, 1, 0, 1, 1, 3, 3, asn1::Kind::Sequence, 0, 0, 0},
      {0, 7, 1, 0, asn1::kNoType, 2, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},
      {0, 0, 1, 0, asn1::kNoType, 3, 0, 0, asn1::Kind::Boolean, 0, 0, 0},
      {0, 0, 1, 3, asn1::kNoType, 4, 3, 3, asn1::Kind::Enumerated, 0, 0, 0}};
  static const asn1::MemberInfo members[] = {{1, 2, 0, 0, 0, 1},
                                             {1, 3, 0, 0, asn1::kOptional, 1},
                                             {1, 4, 0, 0, 0, 1},
                                             {1, asn1::kNoType, 0, 0, 0, 1},
                                             {1, asn1::kNoType, 0, 0, 0, 1},
                                             {1, asn1::kNoType, 0, 0, 0, 1}};
  const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                       names, sizeof names - 1, modules, 1,        false,   "t"};
  constexpr uint32_t kItems = 12;
  const auto hasB = [](uint32_t k) { return k % 2 == 0; };
  Bits b;
  b.put(kItems, 6);
  for (uint32_t k = 0; k < kItems; ++k) {
    b.put(hasB(k), 1).put(k % 8, 3);
    if (hasB(k)) b.put(k % 4 == 0, 1);
    b.put(k % 3, 2);
  }
  const std::vector<uint8_t> in = b.bytes();
  asn1::Tree tree(s);
  for (size_t len = 1; len <= in.size(); ++len) {
    tree.reset();
    const asn1::DecodeResult r = tree.decode(0u, in.data(), len);
    const bool whole = len == in.size();
    EXPECT_EQ(r.status, whole ? asn1::Status::Ok : asn1::Status::Truncated) << len;
    ASSERT_NE(r.value, nullptr) << len;
    // Where each item, and each of its parts, stops: presence, a, b, c.
    size_t at = 6, have = len * 8;
    uint32_t k = 0;
    for (; k < r.value->count; ++k) {
      const asn1::Value* item = r.value->items[k];
      ASSERT_NE(item, nullptr) << len << " " << k;
      ASSERT_EQ(item->count, 3u) << len << " " << k;
      const size_t ends[] = {at + 1, at + 4, at + 4 + hasB(k), at + 6 + hasB(k)};
      const bool cut = ends[3] > have;
      EXPECT_EQ(bool(item->flags & asn1::kIncomplete), cut) << len << " " << k;
      EXPECT_EQ(k + 1 == r.value->count, cut || k + 1 == kItems) << len << " " << k;
      const asn1::Value* a = item->items[0];
      const asn1::Value* bv = item->items[1];
      const asn1::Value* c = item->items[2];
      if (ends[0] > have) {
        EXPECT_TRUE(a == nullptr && bv == nullptr && c == nullptr) << len << " " << k;
        break;
      }
      if (ends[1] > have) {
        EXPECT_TRUE(a == nullptr && bv == nullptr && c == nullptr) << len << " " << k;
        break;
      }
      ASSERT_NE(a, nullptr) << len << " " << k;
      EXPECT_FALSE(a->flags & asn1::kIncomplete) << len << " " << k;
      EXPECT_EQ(a->i, int64_t(k % 8)) << len << " " << k;
      if (hasB(k) && ends[2] > have) {
        EXPECT_TRUE(bv == nullptr && c == nullptr) << len << " " << k;
        break;
      }
      EXPECT_EQ(bv != nullptr, hasB(k)) << len << " " << k;
      if (bv) {
        EXPECT_FALSE(bv->flags & asn1::kIncomplete) << len << " " << k;
        EXPECT_EQ(bv->i, k % 4 == 0) << len << " " << k;
      }
      if (cut) {
        EXPECT_EQ(c, nullptr) << len << " " << k;
        break;
      }
      ASSERT_NE(c, nullptr) << len << " " << k;
      EXPECT_FALSE(c->flags & asn1::kIncomplete) << len << " " << k;
      EXPECT_EQ(c->i, int64_t(k % 3)) << len << " " << k;
      at = ends[3];
    }
    EXPECT_EQ(r.value->count, whole ? kItems : k + 1) << len;
  }
}

// SEQUENCEs of n OPTIONAL BOOLEANs: presence bitmaps of one word, one full
// word and more than one word, with members present at both ends and across
// the word boundary.
TEST(Decode, PresenceBitmapsOfAnyWidth) {
  for (uint32_t n : {1u, 57u, 58u, 64u, 65u, 70u, 130u}) {
    std::vector<asn1::TypeInfo> types = {
        {0, 0, 1, 0, n, 0, uint16_t(n), uint16_t(n), asn1::Kind::Sequence, 0, 0, 0},
        {0, 0, 1, 0, asn1::kNoType, 1, 0, 0, asn1::Kind::Boolean, 0, 0, 0}};
    std::vector<asn1::MemberInfo> members(n, asn1::MemberInfo{1, 1, 0, 0, asn1::kOptional});
    static const asn1::DefaultInfo defaults[] = {{0, 0}};
    static const asn1::ObjectInfo objects[] = {{0, 0}};
    static const unsigned char bytes[] = {0};
    static const char names[] = "\0S";
    static const char* const modules[] = {"M"};
    asn1::Schema s{types.data(), types.size(),     members.data(), defaults, objects, bytes,
                   names,        sizeof names - 1, modules,        1,        false,   "t"};
    std::vector<bool> here(n);
    for (uint32_t k : {0u, 5u, 56u, 57u, 63u, 64u, n - 1})
      if (k < n) here[k] = true;
    Bits b;
    for (uint32_t k = 0; k < n; ++k) b.put(here[k], 1);
    size_t present = 0;
    for (uint32_t k = 0; k < n; ++k)
      if (here[k]) b.put(k % 2, 1), ++present;
    auto in = b.bytes();
    asn1::Tree tree(s);
    auto r = tree.decode(0u, in.data(), in.size());
    ASSERT_TRUE(r) << n;
    EXPECT_EQ(r.bits, n + present) << n;
    ASSERT_EQ(r.value->count, n);
    for (uint32_t k = 0; k < n; ++k) {
      const asn1::Value* m = r.value->items[k];
      ASSERT_EQ(m != nullptr, bool(here[k])) << n << " member " << k;
      if (m) {
        EXPECT_EQ(m->i, k % 2) << n << " member " << k;
      }
    }
    // Cut short by a bit or more: the input ends inside the value.
    tree.reset();
    EXPECT_EQ(tree.decode(0u, in.data(), (n + present - 1) / 8).status, asn1::Status::Truncated)
        << n;
  }
}

// Sizes whose upper bound is 64K or more, or that have none, are coded as a
// general length: the count itself, in fragments of up to 64K past 16K, so
// that a count outside the constraint fits on the wire. Such a count encodes
// no value of the type and is refused, at either bound, for every kind with
// a length and in both variants; past the extension bit any count goes.
TEST(Decode, CountsOutsideAGeneralLengthSizeAreRefused) {
  constexpr uint8_t kBounds = asn1::kHasLower | asn1::kHasUpper;
  // 0 SEQUENCE (SIZE (1..65536)) OF BOOLEAN, 1 BIT STRING (SIZE (1..65536)),
  // 2 OCTET STRING (SIZE (1..65536)), 3 IA5String (SIZE (2..MAX)),
  // 4 BOOLEAN, 5 SEQUENCE (SIZE (1..65536, ...)) OF BOOLEAN.
  const asn1::TypeInfo types[] = {
      {1, 65536, 1, 0, 4, 0, 0, 0, asn1::Kind::SequenceOf, kBounds, 0, 0},
      {1, 65536, 1, 0, asn1::kNoType, 1, 0, 0, asn1::Kind::BitString, kBounds, 0, 0},
      {1, 65536, 1, 0, asn1::kNoType, 2, 0, 0, asn1::Kind::OctetString, kBounds, 0, 0},
      {2, 0, 1, 0, asn1::kNoType, 3, 0, 0, asn1::Kind::String, asn1::kHasLower, asn1::kIA5, 0},
      {0, 0, 1, 0, asn1::kNoType, 4, 0, 0, asn1::Kind::Boolean, 0, 0, 0},
      {1, 65536, 1, 0, 4, 5, 0, 0, asn1::Kind::SequenceOf, kBounds | asn1::kExtensible, 0, 0}};
  static const asn1::MemberInfo members[] = {{0, 0, 0, 0, 0, 0}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0S";
  static const char* const modules[] = {"M"};
  struct Case {
    uint32_t type;
    uint64_t count;
    bool ok;
    int ext = -1;  // the extension bit written first, when not -1
  } cases[] = {
      {0, 0, false},        {0, 1, true},    {0, 65536, true},    {0, 65537, false},
      {1, 0, false},        {1, 1, true},    {1, 65536, true},    {1, 65537, false},
      {2, 0, false},        {2, 1, true},    {2, 65536, true},    {2, 65537, false},
      {3, 1, false},        {3, 2, true},    {5, 0, false, 0},    {5, 1, true, 0},
      {5, 65537, false, 0}, {5, 0, true, 1}, {5, 65537, true, 1},
  };
  for (bool aligned : {false, true}) {
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        aligned, "t"};
    for (const Case& c : cases) {
      const asn1::Kind kind = types[c.type].kind;
      // Bits of one unit: an item (a BOOLEAN), a bit, an octet, a character.
      const unsigned unit = kind == asn1::Kind::OctetString ? 8
                            : kind == asn1::Kind::String    ? (aligned ? 8 : 7)
                                                            : 1;
      const uint64_t code = kind == asn1::Kind::String ? 'A' : 0;
      Bits b;
      if (c.ext >= 0) b.put(uint64_t(c.ext), 1);
      uint64_t left = c.count;
      for (;;) {
        if (aligned) b.align();
        uint64_t n = left;
        if (left >= 16384) {
          const uint64_t m = std::min<uint64_t>(4, left / 16384);
          b.put(0xC0 | m, 8);
          n = m * 16384;
        } else if (left >= 128) {
          b.put(0x8000 | left, 16);
        } else {
          b.put(left, 8);
        }
        for (uint64_t i = 0; i < n; ++i) b.put(code, unit);
        left -= n;
        if (n < 16384) break;
      }
      const std::vector<uint8_t> in = b.bytes();
      const std::string what = std::string(aligned ? "aligned" : "unaligned") + " type " +
                               std::to_string(c.type) + " count " + std::to_string(c.count);
      // The test encoder (it writes no fragments) writes the same octets of
      // every valid value and refuses the sizes refused here; it codes a
      // size outside an extensible root with the extension bit set.
      if (c.count < 16384 && (c.ok || c.ext < 0)) {
        const char* item = kind == asn1::Kind::SequenceOf    ? "FALSE, "
                           : kind == asn1::Kind::BitString   ? "0"
                           : kind == asn1::Kind::OctetString ? "00"
                                                             : "A";
        std::string items;
        for (uint64_t i = 0; i < c.count; ++i) items += item;
        const std::string text =
            kind == asn1::Kind::SequenceOf
                ? "{ " + items.substr(0, items.size() - std::min<size_t>(2, items.size())) + " }"
            : kind == asn1::Kind::BitString   ? "'" + items + "'B"
            : kind == asn1::Kind::OctetString ? "'" + items + "'H"
                                              : '"' + items + '"';
        const asn1::EncodeResult e = asn1::encodeValueText(s, c.type, text);
        EXPECT_EQ(e.ok, c.ok) << what << ": " << e.error;
        if (e.ok) {
          EXPECT_EQ(e.bytes, in) << what;
        }
      }
      asn1::Tree tree(s);
      const auto r = tree.decode(c.type, in.data(), in.size());
      if (c.ok) {
        ASSERT_TRUE(r) << what << ": " << asn1::statusText(r.status);
        EXPECT_EQ(r.value->count, c.count) << what;
      } else {
        EXPECT_EQ(r.status, asn1::Status::Invalid) << what;
        // A refused count is no value read, never an empty one; a list
        // whose fragments were read whole keeps the items read.
        if (kind == asn1::Kind::SequenceOf && c.count > 0) {
          ASSERT_NE(r.value, nullptr) << what;
          EXPECT_EQ(r.value->count, c.count) << what;
          EXPECT_TRUE(r.value->flags & asn1::kIncomplete) << what;
        } else {
          EXPECT_EQ(r.value, nullptr) << what;
        }
      }
    }
  }
}

// Ranged INTEGERs, ENUMERATED and CHOICE indices are read by a step worked
// out per type ahead of decoding (with a shorter path for ranges of a 32-bit
// size and lower bound): at the ends of each range, just past it and cut
// short, in both variants, they read what the test encoder writes and refuse
// what it cannot write.
TEST(Decode, RangesAndIndicesAtTheirEnds) {
  constexpr uint8_t kBounds = asn1::kHasLower | asn1::kHasUpper;
  constexpr int64_t k31 = int64_t(1) << 31;
  const asn1::TypeInfo types[] = {
      {-5, 9, 1, 0, 0, 0, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},                      // 0
      {k31, k31 + 2, 1, 0, 0, 1, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},               // 1
      {-k31, -k31 + 4, 1, 0, 0, 2, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},             // 2
      {0, 4294967294, 1, 0, 0, 3, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},              // 3
      {7, 7, 1, 0, 0, 4, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},                       // 4
      {-16, -1, 1, 0, 0, 5, 0, 0, asn1::Kind::Integer, kBounds | asn1::kUnsigned, 0, 0},  // 5
      {0, 0, 1, 0, 0, 6, 3, 3, asn1::Kind::Enumerated, 0, 0, 0},                          // 6
      {0, 0, 1, 0, 0, 7, 3, 3, asn1::Kind::Choice, 0, 0, 0},                              // 7
      {0, 255, 1, 0, 0, 8, 0, 0, asn1::Kind::Integer, kBounds, 0, 0},                     // 8
      {0, 0, 1, 0, 0, 9, 0, 0, asn1::Kind::Boolean, 0, 0, 0},                             // 9
  };
  static const asn1::MemberInfo members[] = {
      {3, 9, 0, 0, 0, 1}, {5, 9, 0, 0, 0, 1}, {7, 9, 0, 0, 0, 1}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0T\0a\0b\0c";
  static const char* const modules[] = {"M"};
  struct Case {
    uint32_t type;
    const char* text;   // a value, or nullptr for a code past the range
    uint64_t code = 0;  // that code, in width bits (unaligned)
    unsigned width = 0;
    int64_t want = 0;
  } cases[] = {
      {0, "-5", 0, 0, -5},
      {0, "9", 0, 0, 9},
      {0, nullptr, 15, 4},
      {1, "2147483648", 0, 0, k31},
      {1, "2147483650", 0, 0, k31 + 2},
      {1, nullptr, 3, 2},
      {2, "-2147483648", 0, 0, -k31},
      {2, "-2147483644", 0, 0, -k31 + 4},
      {2, nullptr, 7, 3},
      {3, "0", 0, 0, 0},
      {3, "4294967294", 0, 0, 4294967294},
      {3, nullptr, 4294967295, 32},
      {4, "7", 0, 0, 7},
      {5, "18446744073709551600", 0, 0, -16},
      {5, "18446744073709551615", 0, 0, -1},
      {6, "a", 0, 0, 0},
      {6, "c", 0, 0, 2},
      {6, nullptr, 3, 2},
      {7, "b : TRUE", 0, 0, 1},
      {7, nullptr, 3, 2},
      {8, "0", 0, 0, 0},
      {8, "255", 0, 0, 255},
  };
  for (bool aligned : {false, true}) {
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        aligned, "t"};
    asn1::Tree tree(s);
    for (const Case& c : cases) {
      const std::string what = std::string(aligned ? "aligned" : "unaligned") + " type " +
                               std::to_string(c.type) + " " + (c.text ? c.text : "past");
      if (!c.text) {
        if (aligned && c.type == 3) continue;  // coded in octets: no code past the range
        const std::vector<uint8_t> in = Bits().put(c.code, c.width).bytes();
        tree.reset();
        const auto r = tree.decode(c.type, in.data(), in.size());
        EXPECT_EQ(r.status, asn1::Status::Invalid) << what;
        // A code past the range reads as no value (nor a CHOICE as no
        // alternative), never as the range's first.
        EXPECT_EQ(r.value, nullptr) << what;
        continue;
      }
      const asn1::EncodeResult e = asn1::encodeValueText(s, c.type, c.text);
      ASSERT_TRUE(e.ok) << what << ": " << e.error;
      tree.reset();
      auto r = tree.decode(c.type, e.bytes.data(), e.bytes.size());
      ASSERT_TRUE(r) << what << ": " << asn1::statusText(r.status);
      EXPECT_EQ(r.bits, e.bits) << what;
      const asn1::Value* v = types[c.type].kind == asn1::Kind::Choice ? r.value->chosen : r.value;
      if (types[c.type].kind == asn1::Kind::Choice) {
        EXPECT_EQ(r.value->count, uint32_t(c.want)) << what;
        ASSERT_NE(v, nullptr) << what;
        EXPECT_EQ(v->i, 1) << what;
      } else {
        EXPECT_EQ(v->i, c.want) << what;
      }
      EXPECT_EQ(bool(v->flags & asn1::kUnsignedInt), c.type == 5) << what;
      // Cut to the octets before its last bit: no value.
      if (e.bits > 0) {
        tree.reset();
        r = tree.decode(c.type, e.bytes.data(), (e.bits - 1) / 8);
        EXPECT_EQ(r.status, asn1::Status::Truncated) << what;
        EXPECT_EQ(r.value, nullptr) << what;
      }
    }
  }
}

// A capability whose band combination list (SIZE (1..65536)) is coded empty,
// and a BIT STRING (SIZE (1..131072)) of aligned PER coded empty.
TEST(Decode, EmptyListsAndStringsOfLargeSizesAreRefused) {
  struct Case {
    const asn1::Schema& s;
    const char* type;
    const char* hex;
    bool ok;
  } cases[] = {
      {asn1::nr::schema(), "UE-NR-Capability", "c064717d005c010001000000000000", false},
      {asn1::s1ap::schema(), "ReceiveStatusOfULPDCPSDUsPDCP-SNlength18", "00", false},
      {asn1::s1ap::schema(), "ReceiveStatusOfULPDCPSDUsPDCP-SNlength18", "0180", true},
  };
  for (const Case& c : cases) {
    asn1::Tree tree(c.s);
    const std::vector<uint8_t> in = hex(c.hex);
    const auto r = tree.decode(c.type, in.data(), in.size());
    EXPECT_EQ(r.status, c.ok ? asn1::Status::Ok : asn1::Status::Invalid) << c.type << " " << c.hex;
  }
}

// The arena's bound holds inside a block as well as between blocks (it was
// passed by up to a block's size), and what it counts as used comes back to
// zero on reset.
TEST(Arena, BoundAndUseAcrossBlocks) {
  asn1::Arena a(100000);
  EXPECT_EQ(a.used(), 0u);
  size_t taken = 0;
  while (void* p = a.alloc(1000)) {
    std::memset(p, 0xAB, 1000);
    taken += 1000;
    ASSERT_EQ(a.used(), taken);
  }
  EXPECT_EQ(taken, 100000u - 100000u % 1000u);
  EXPECT_EQ(a.alloc(1), nullptr);
  a.reset();
  EXPECT_EQ(a.used(), 0u);
  EXPECT_NE(a.alloc(5), nullptr);
  EXPECT_EQ(a.used(), 8u);  // rounded to words
  EXPECT_EQ(a.alloc(200000), nullptr);
}

// A normally small number as PER codes it: six bits below 64, else a length
// octet (on an octet in the aligned variant) and the fewest octets.
Bits& normallySmall(Bits& b, uint64_t n, bool aligned) {
  if (n < 64) return b.put(0, 1).put(n, 6);
  unsigned octets = 1;
  while (octets < 8 && (n >> (8 * octets)) != 0) ++octets;
  b.put(1, 1);
  if (aligned) b.align();
  return b.put(octets, 8).put(n, 8 * octets);
}

// An ENUMERATED item or CHOICE alternative past the extension root keeps its
// own index, in the tree, both printers and JSON; an index that a 32-bit
// position cannot hold is refused, never wrapped round onto a root item nor
// cut to another number.
TEST(Decode, ExtensionIndicesPastTheRootAreKeptWholeOrRefused) {
  constexpr uint64_t kRefused = ~uint64_t(0);
  constexpr uint64_t k31 = uint64_t(1) << 31, k32 = uint64_t(1) << 32, k63 = uint64_t(1) << 63;
  constexpr uint64_t kMax = ~uint64_t(0);
  struct Subject {
    const asn1::Schema& s;
    asn1::TypeId type;
    uint64_t root;
    uint64_t known;  // the root and the extension alternatives of the schema
    bool choice;
  };
  // Unaligned: an ENUMERATED of 6 root items, a CHOICE of 2 root and 2 known
  // extension alternatives; aligned: an ENUMERATED of 6, a CHOICE of 5.
  const Subject kinds[] = {
      {asn1::lte::schema(), L::CA_BandwidthClass_r10::type, 6, 6, false},
      {asn1::lte::schema(), L::PagingUE_Identity::type, 2, 4, true},
      {asn1::s1ap::schema(), S::S1AP_IEs::CauseMisc::type, 6, 6, false},
      {asn1::s1ap::schema(), S::S1AP_IEs::Cause::type, 5, 5, true},
  };
  struct Case {
    uint64_t index;  // root + the coded number, or the coded number alone when wide
    bool wide;       // index is the coded number (the true index passes 64 bits)
    uint64_t want;   // the index kept, or kRefused
  } cases[] = {
      {0, false, 0},  // the first the schema lacks (filled in below)
      {0x10000000, false, 0x10000000},
      {k31 - 2, false, k31 - 2},
      {k31 - 1, false, kRefused},
      {k32, false, kRefused},
      {k32 + 2, false, kRefused},
      {k63, false, kRefused},
      {kMax, false, kRefused},
      {kMax, true, kRefused},
      {kMax - 3, true, kRefused},
  };
  for (const Subject& k : kinds) {
    asn1::Tree tree(k.s);
    for (const Case& c : cases) {
      const uint64_t index = c.index == 0 ? k.known : c.index;
      const uint64_t want = c.want == 0 ? k.known : c.want;
      const uint64_t coded = c.wide ? index : index - k.root;
      const std::string what = std::string(k.s.typeName(k.type.id)) + " index " +
                               std::to_string(index) + (c.wide ? " past the root" : "");
      Bits b;
      normallySmall(b.put(1, 1), coded, k.s.aligned);
      if (k.choice) {
        if (k.s.aligned) b.align();
        b.put(1, 8).put(0x12, 8);
      }
      const std::vector<uint8_t> in = b.bytes();
      tree.reset();
      const asn1::DecodeResult r = tree.decode(k.type, in.data(), in.size());
      if (want == kRefused) {
        EXPECT_EQ(r.status, asn1::Status::Invalid) << what;
        continue;
      }
      ASSERT_TRUE(r) << what << ": " << asn1::statusText(r.status);
      const asn1::Ref v(r.value);
      std::string json;
      asn1::appendJson(k.s, r.value, json);
      const std::string n = std::to_string(want);
      if (k.choice) {
        EXPECT_EQ(v.choice(), want + 1) << what;
        EXPECT_FALSE(v.chosen()) << what;
        EXPECT_NE(print(k.s, r.value).find("::= " + n + " : '12'H"), std::string::npos) << what;
        EXPECT_NE(printNamed(k.s, r.value, "x").find("extension" + n + " = '12'H"),
                  std::string::npos)
            << what;
        EXPECT_EQ(json, "{\"$unknown\":{\"index\":" + n + ",\"hex\":\"12\"}}") << what;
      } else {
        EXPECT_EQ(uint64_t(v.enumerated()), want) << what;
        EXPECT_NE(print(k.s, r.value).find("::= " + n + "\n"), std::string::npos) << what;
        EXPECT_EQ(json, "{\"name\":null,\"number\":" + n + "}") << what;
      }
    }
  }
}

// Sums and counts read past 64 bits: a semi-constrained INTEGER whose offset
// takes it past the type's range, and a count of extension additions of
// 2^64 (the coded count less one), which adding the one turned into none.
TEST(Decode, SumsPastSixtyFourBitsAreRefused) {
  constexpr int64_t kTop = INT64_MAX;
  const asn1::TypeInfo types[] = {
      {5, 0, 1, 0, 0, 0, 0, 0, asn1::Kind::Integer, asn1::kHasLower, 0, 0},     // 0
      {0, 0, 1, 0, 0, 1, 0, 0, asn1::Kind::Sequence, asn1::kExtensible, 0, 0},  // 1
  };
  static const asn1::MemberInfo members[] = {{3, 0, 0, 0, 0, 1}};
  static const asn1::DefaultInfo defaults[] = {{0, 0}};
  static const asn1::ObjectInfo objects[] = {{0, 0}};
  static const unsigned char bytes[] = {0};
  static const char names[] = "\0T\0a";
  static const char* const modules[] = {"M"};
  for (bool aligned : {false, true}) {
    const asn1::Schema s{types, std::size(types), members, defaults, objects, bytes,
                         names, sizeof names - 1, modules, 1,        aligned, "t"};
    asn1::Tree tree(s);
    const char* variant = aligned ? "aligned" : "unaligned";
    struct {
      uint64_t offset;
      asn1::Status status;
      int64_t want;
    } integers[] = {{uint64_t(kTop) - 5, asn1::Status::Ok, kTop},
                    {uint64_t(kTop) - 4, asn1::Status::Invalid, 0},
                    {~uint64_t(0) - 2, asn1::Status::Invalid, 0}};
    for (const auto& c : integers) {
      const std::vector<uint8_t> in = Bits().put(8, 8).put(c.offset, 64).bytes();
      tree.reset();
      const asn1::DecodeResult r = tree.decode(0, in.data(), in.size());
      EXPECT_EQ(r.status, c.status) << variant << " offset " << c.offset;
      if (c.status == asn1::Status::Ok) {
        EXPECT_EQ(asn1::Ref(r.value).integer(), c.want);
      }
    }
    // Extension bit, then the count less one: 2^64 - 1, then what would be
    // a few presence bits.
    Bits b;
    normallySmall(b.put(1, 1), ~uint64_t(0), aligned).put(0, 16);
    const std::vector<uint8_t> in = b.bytes();
    tree.reset();
    EXPECT_EQ(tree.decode(1, in.data(), in.size()).status, asn1::Status::Truncated) << variant;
  }
}

TEST(Decode, UnknownNamesAndTypes) {
  const asn1::Schema& s = asn1::umts::schema();
  asn1::Tree tree(s);
  uint8_t b = 0;
  EXPECT_EQ(tree.decode("NoSuchMessage", &b, 1).status, asn1::Status::BadType);
  EXPECT_EQ(tree.decode(uint32_t(s.typeCount), &b, 1).status, asn1::Status::BadType);
  EXPECT_FALSE(tree.decodeContained(nullptr));
}

}  // namespace
