// The test-only encoder: every fixture through decode, print, encode and
// decode again; contained blocks written as values and printed in place;
// DEFAULT members read through the read API.

#include "asn1/encode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/lte.h"
#include "asn1/print.h"
#include "asn1/read.h"
#include "asn1/umts.h"

namespace {

// One line of the fixture file: the schema name, the ASN.1 type to decode as, and the encoded
// octets in hex. The file's dissector column is read but not kept.
struct Fixture {
  std::string set, type, hex;
};

// Reads the file named by the ASN1_FIXTURES macro, skipping empty lines and lines starting with
// '#'. A file that cannot be opened gives an empty vector, which the count check in
// EveryFixtureRoundTrips turns into a failure.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    Fixture f;
    std::string dissector;
    // Columns are split on whitespace, so the dissector has to be read to reach the hex behind it.
    ls >> f.set >> f.type >> dissector >> f.hex;
    out.push_back(f);
  }
  return out;
}

// Turns pairs of hex digits into octets: "c105" gives 0xc1, 0x05. Writing the bound as i + 1 <
// size avoids an unsigned underflow on an empty string and drops an odd last digit.
std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Prints v as value notation into a 1 MiB buffer and returns the part the sink counted in len.
// With ip given, contained blocks and open types are decoded through ip->tree and printed in
// place; a null ip selects the plain overload.
std::string Print(const asn1::Schema& s, const asn1::Value* v, const asn1::InPlace* ip = nullptr) {
  std::vector<char> buf(1 << 20);
  asn1::StringSink sink{buf.data(), buf.size()};
  if (ip)
    asn1::printValueNotation(s, v, asn1::StringSink::write, &sink, *ip);
  else
    asn1::printValueNotation(s, v, asn1::StringSink::write, &sink);
  return std::string(buf.data(), sink.len);
}

// The printed text of the first decode is the reference. It is encoded, decoded into a second tree
// and printed again, and both prints must agree. A failing ASSERT ends the whole test, so later
// fixtures are then not tried, while a failing EXPECT lets the loop go on.
TEST(Encode, EveryFixtureRoundTrips) {
  auto fixtures = Fixtures();
  ASSERT_GT(fixtures.size(), 20u);
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.set + " " + f.type + " " + f.hex);
    const asn1::Schema* s = asn1::schemaByName(f.set);
    ASSERT_NE(s, nullptr);
    asn1::Tree first(*s);
    auto bytes = Hex(f.hex);
    asn1::DecodeResult r = first.decode(f.type, bytes.data(), bytes.size());
    ASSERT_TRUE(r);
    std::string text = Print(*s, r.value);
    asn1::EncodeResult e = asn1::encodeValueText(*s, text);
    ASSERT_TRUE(e.ok) << e.error;
    // The value tree, not the octets: unknown extensions are dropped and
    // DEFAULT values left out.
    asn1::EncodeResult direct = asn1::encodeValue(*s, r.value);
    ASSERT_TRUE(direct.ok) << direct.error;
    // Encoding from the text and encoding from the tree must agree octet for octet, which shows
    // that the print loses nothing the encoder needs.
    EXPECT_EQ(direct.bytes, e.bytes);
    asn1::Tree second(*s);
    asn1::DecodeResult r2 = second.decode(f.type, e.bytes.data(), e.bytes.size());
    ASSERT_TRUE(r2) << asn1::statusText(r2.status);
    EXPECT_EQ(Print(*s, r2.value), text);
  }
}

// Each text fails for a different reason: an unknown type, an unknown member inside a nested
// value, a missing mandatory member, and a one-bit systemFrameNumber where the type's size is
// fixed at 8 bits.
TEST(Encode, Errors) {
  const asn1::Schema& s = asn1::lte::schema();
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"value NoSuchType ::= 1", "no type NoSuchType"},
      {"value BCCH-BCH-Message ::= { message { nope 1 } }", "no member nope"},
      {"value BCCH-BCH-Message ::= { }", "mandatory member missing: message"},
      {"value BCCH-BCH-Message ::= { message { dl-Bandwidth n6, phich-Config { phich-Duration "
       "normal, phich-Resource half }, systemFrameNumber '1'B, spare '0000000000'B } }",
       "outside a constraint"},
  };
  for (const Case& c : cases) {
    asn1::EncodeResult e = asn1::encodeValueText(s, c.text);
    EXPECT_FALSE(e.ok) << c.text;
    // Only a fragment is looked for, so the message may carry more detail around it.
    EXPECT_NE(e.error.find(c.error), std::string::npos) << e.error;
  }
}

// A WCDMA System-Information-Container written as values: its blocks are
// encoded in place and printed in place.
const char kMib[] = "c10566b002de3b345cb92eeb7d40c21296549842be3449d009cb226f";
const char kSib1[] = "4dca182530bb1d6d132cded6237b2ed91e3f721fcb197117";
const char kSib3[] =
    "4494d6493c9d5c3460be31201e69fedaa0eee8b9997f5c7c2999fdafe593253cd654af4dfad714";
// Unlike the other blocks this is value notation, not hex, so ContainerText inserts it directly
// without going through BlockText.
const char kSib7[] =
    "{ modeSpecificInfo tdd : NULL, prach-Information-SIB5-List { 1, 8 }, expirationTimeFactor 4 "
    "}";

// Decodes a block and returns its printed value without the "value Type ::= " head, ready to stand
// after CONTAINING. EXPECT is used because the ASSERT macros return without a value and do not
// compile in a function that returns a string.
std::string BlockText(const char* type, const char* hex) {
  const asn1::Schema& s = asn1::umts::schema();
  asn1::Tree t(s);
  auto b = Hex(hex);
  asn1::DecodeResult r = t.decode(type, b.data(), b.size());
  EXPECT_TRUE(r) << type;
  std::string text = Print(s, r.value);
  return text.substr(text.find("::= ") + 4);
}

// The sib5 text goes in as given, with no CONTAINING before it, so the caller can pass an octet
// literal that is never checked as a block.
std::string ContainerText(const std::string& sib5) {
  return "value System-Information-Container ::= {\n  mib CONTAINING " +
         BlockText("MasterInformationBlock", kMib) + ",\n  sysInfoType1 CONTAINING " +
         BlockText("SysInfoType1", kSib1) + ",\n  sysInfoType3 CONTAINING " +
         BlockText("SysInfoType3", kSib3) + ",\n  sysInfoType5 " + sib5 +
         ",\n  sysInfoType7 CONTAINING " + std::string(kSib7) + "\n}\n";
}

TEST(Encode, ContainerBlocksInPlace) {
  const asn1::Schema& s = asn1::umts::schema();
  // SIB5 stays as octets here: one that does not decode.
  asn1::EncodeResult e = asn1::encodeValueText(s, ContainerText("'00'H"));
  ASSERT_TRUE(e.ok) << e.error;
  asn1::Tree tree(s);
  asn1::DecodeResult r =
      tree.decode("System-Information-Container", e.bytes.data(), e.bytes.size());
  ASSERT_TRUE(r);
  std::vector<std::string> failed;
  asn1::InPlace ip;
  ip.tree = &tree;
  // The callback captures nothing; it reaches the list of failures through failedCtx. Each entry
  // reads "path type status".
  ip.failed = [](void* ctx, const char* path, const char* type, asn1::Status st) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(path) + " " + type + " " +
                                                           asn1::statusText(st));
  };
  ip.failedCtx = &failed;
  std::string text = Print(s, r.value, &ip);
  EXPECT_NE(text.find("mib CONTAINING \n  {"), std::string::npos) << text;
  EXPECT_NE(text.find("sysInfoType1 CONTAINING"), std::string::npos);
  EXPECT_NE(text.find("sysInfoType3 CONTAINING"), std::string::npos);
  EXPECT_NE(text.find("prach-Information-SIB5-List"), std::string::npos);
  // A block that fails to decode is printed as its octets, with the type and the status in a
  // comment behind them.
  EXPECT_NE(text.find("sysInfoType5 '00'H /* SysInfoType5: "), std::string::npos);
  ASSERT_EQ(failed.size(), 1u);
  // rfind with position 0 matches only at the start of the string, so this is a prefix test that
  // leaves the status text open.
  EXPECT_EQ(failed[0].rfind("sysInfoType5 SysInfoType5 ", 0), 0u) << failed[0];
  // The in-place print is value text again: it encodes to the same octets.
  asn1::EncodeResult again = asn1::encodeValueText(s, text);
  // The text still holds the comment printed after sysInfoType5, so the value parser has to skip
  // comments for this to pass.
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.bytes, e.bytes);
  // The read API reaches a block's members through the same decode.
  namespace U = asn1::umts::PDU_definitions;
  asn1::Ref sic = asn1::read(r);
  asn1::Ref sib7 = sic[U::System_Information_Container::sysInfoType7].contained(tree);
  ASSERT_TRUE(sib7);
  // The two sides are compared as pointers: asking the tree again for the same block must give the
  // same node, not a second copy.
  EXPECT_EQ(
      sib7.value(),
      tree.contained(r.value->items[U::System_Information_Container::sysInfoType7.index]).value);
  // A block that does not decode yields an empty Ref.
  EXPECT_FALSE(sic[U::System_Information_Container::sysInfoType5].contained(tree));
}

TEST(Encode, DefaultsReadAsFilledButNotPresent) {
  const asn1::Schema& s = asn1::lte::schema();
  namespace L = asn1::lte::EUTRA_RRC_Definitions;
  // offsetFreq DEFAULT dB0 left out, then written.
  const char* base =
      "{ carrierFreq 100, allowedMeasBandwidth mbw6, presenceAntennaPort1 FALSE, "
      "neighCellConfig '01'B%s }";
  // base is a printf format whose %s takes either nothing or the extra member, so the two texts
  // differ in offsetFreq alone.
  char without[512], with[512];
  std::snprintf(without, sizeof without, base, "");
  std::snprintf(with, sizeof with, base, ", offsetFreq dB3");
  for (const char* text : {without, with}) {
    // Given a type id, the encoder takes the bare value, without a "value Type ::=" head.
    asn1::EncodeResult e = asn1::encodeValueText(s, L::MeasObjectEUTRA::type.id, text);
    ASSERT_TRUE(e.ok) << e.error;
    asn1::Tree t(s);
    asn1::DecodeResult r = t.decode(L::MeasObjectEUTRA::type, e.bytes.data(), e.bytes.size());
    ASSERT_TRUE(r);
    asn1::Ref q = asn1::read(r)[L::MeasObjectEUTRA::offsetFreq];
    // This goes through q.value() in both passes, so a member that was left out must still have a
    // node holding its default.
    int dB0 = s.findMember(s.types[q.value()->type].proto, "dB0");
    // This compares addresses, not characters: text holds the address of one of the two arrays.
    if (text == without) {
      EXPECT_FALSE(q.present());
      EXPECT_EQ(q.enumerated(), dB0);
    } else {
      EXPECT_TRUE(q.present());
      EXPECT_EQ(q.enumerated(), s.findMember(q.value()->type, "dB3"));
    }
  }
}

TEST(Encode, UnsignedIntegersUpTo2To64) {
  const asn1::Schema& s = *asn1::schemaByName("s1ap");
  // A secondary RAT data usage report with usageCountUL = 2^63: the whole
  // PDU, its open types printed in place.
  auto msg =
      Hex("003E40260000010108401F000109401A0200010B4014000000000100000002E080000000000000000005");
  asn1::Tree tree(s);
  auto r = tree.decode("S1AP-PDU", msg.data(), msg.size());
  ASSERT_TRUE(r) << asn1::statusText(r.status);
  asn1::InPlace ip;
  ip.tree = &tree;
  const std::string text = Print(s, r.value, &ip);
  // The comma, and the newline in the next check, pin the end of the number, so a longer one would
  // not match.
  EXPECT_NE(text.find("usageCountUL 9223372036854775808,"), std::string::npos) << text;
  EXPECT_NE(text.find("usageCountDL 5\n"), std::string::npos) << text;
  // Values of open types are printed in place without the CONTAINING keyword that contained blocks
  // get.
  EXPECT_EQ(text.find("CONTAINING"), std::string::npos);

  // The ends of the range through value text, the decoder, the read API
  // and back.
  struct Case {
    // The cases are both ends of the unsigned 64-bit range and the two values either side of the
    // signed limit, 2^63 - 1 and 2^63.
    const char* value;
    uint64_t expected;
  } cases[] = {{"0", 0},
               {"9223372036854775807", 9223372036854775807ULL},
               {"9223372036854775808", 9223372036854775808ULL},
               {"18446744073709551615", 18446744073709551615ULL}};
  for (const Case& c : cases) {
    const std::string value =
        std::string("{ startTimestamp '00000001'H, endTimestamp '00000002'H, ") + "usageCountUL " +
        c.value + ", usageCountDL 7 }";
    auto e = asn1::encodeValueText(s, s.findType("E-RABUsageReportItem"), value);
    ASSERT_TRUE(e.ok) << c.value << ": " << e.error;
    asn1::Tree t2(s);
    auto d = t2.decode("E-RABUsageReportItem", e.bytes.data(), e.bytes.size());
    ASSERT_TRUE(d) << c.value;
    asn1::Ref ul(asn1::member(s, d.value, "usageCountUL"));
    EXPECT_EQ(ul.unsignedInteger(), c.expected) << c.value;
    // The argument of integer() is the fallback for a value that int64_t cannot hold:
    // 9223372036854775807 comes back as itself, 9223372036854775808 as -1.
    EXPECT_EQ(ul.integer(-1), c.expected > 9223372036854775807ULL ? -1 : int64_t(c.expected));
    EXPECT_NE(Print(s, d.value).find(std::string("usageCountUL ") + c.value + ","),
              std::string::npos)
        << c.value;
    auto again = asn1::encodeValue(s, d.value);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.bytes, e.bytes) << c.value;
  }
  // Past 64 bits is refused, not wrapped.
  EXPECT_FALSE(asn1::encodeValueText(s, s.findType("E-RABUsageReportItem"),
                                     "{ startTimestamp '00000001'H, endTimestamp '00000002'H, "
                                     "usageCountUL 18446744073709551616, usageCountDL 7 }")
                   .ok);
}

TEST(Encode, EveryParameterizedListHasItsOwnObjectSet) {
  const asn1::Schema& s = *asn1::schemaByName("s1ap");
  // PathSwitchRequestAcknowledge with an E-RABToBeUpdatedList holding one
  // E-RABToBeUpdatedItem {e-RAB-ID 0}: the list's items are decoded by the
  // list's own object set, not by that of another E-RAB list.
  auto msg = Hex("2003000D00000101554006000156400100");
  asn1::Tree tree(s);
  auto r = tree.decode("S1AP-PDU", msg.data(), msg.size());
  ASSERT_TRUE(r) << asn1::statusText(r.status);
  asn1::InPlace ip;
  ip.tree = &tree;
  int failures = 0;
  ip.failedCtx = &failures;
  ip.failed = [](void* ctx, const char*, const char*, asn1::Status) { ++*static_cast<int*>(ctx); };
  const std::string text = Print(s, r.value, &ip);
  // The count shows that each in-place decode succeeded; the check on the type name below shows
  // that the item was matched to the expected type.
  EXPECT_EQ(failures, 0) << text;
  EXPECT_NE(text.find("value E-RABToBeUpdatedItem :"), std::string::npos) << text;
  EXPECT_NE(text.find("e-RAB-ID 0"), std::string::npos) << text;
}

}  // namespace

namespace {

// Every read of the API on every value, children and contained values too.
void ReadAll(asn1::Tree& tree, asn1::Ref v, int depth) {
  // Many calls below pass a Ref that may be empty, and this is where they end. The depth limit
  // bounds the recursion on nested input.
  if (!v || depth > 64) return;
  const asn1::Value* x = v.value();
  (void)v.present();
  (void)v.integer();
  (void)v.enumerated();
  (void)v.boolean();
  (void)v.bits();
  (void)v.bits32();
  // The cap of 80 bounds the work on long bit strings.
  for (uint32_t b = 0; b < v.bitCount() && b < 80; ++b) (void)v.bit(b);
  const uint8_t* o = v.octets();
  size_t sum = 0;
  // Touching each octet lets a sanitizer see a wrong pointer or count; the sum itself is not used.
  for (size_t i = 0; o && i < v.octetCount(); ++i) sum += o[i];
  (void)sum;
  ReadAll(tree, v.contained(tree), depth + 1);
  switch (x->kind) {
    case asn1::Kind::Sequence:
      for (uint32_t i = 0; i < x->count; ++i) {
        // The Field is built from the value's own proto and index, so any type can be walked
        // without its generated member constants.
        asn1::Field f{x->proto, i};
        ReadAll(tree, v[f], depth + 1);
        // Absent members are null in items, hence the test before kind is read.
        if (x->items[i] && x->items[i]->kind == asn1::Kind::Open)
          ReadAll(tree, v.open(tree, f), depth + 1);
      }
      break;
    case asn1::Kind::SequenceOf:
      // The loop deliberately asks for one item past the end, which must give an empty Ref.
      for (size_t i = 0; i <= v.size(); ++i) ReadAll(tree, v[i], depth + 1);
      break;
    case asn1::Kind::Choice:
      (void)v.choice();
      ReadAll(tree, v.chosen(), depth + 1);
      break;
    default:
      break;
  }
}

// Decodes, prints and reads every truncation of msg and many one-bit changes of it. Nothing is
// asserted about the results: the test is that no run crashes or trips a sanitizer.
void Hammer(const asn1::Schema& s, uint32_t type, const std::vector<uint8_t>& msg) {
  asn1::Tree tree(s);
  auto once = [&](const uint8_t* d, size_t n) {
    // One tree serves all runs, so the values of the previous message are dropped before the next
    // decode.
    tree.reset();
    asn1::DecodeResult r = tree.decode(type, d, n);
    // The value is tested, not the status, so whatever tree a failed decode leaves behind is
    // printed and read too.
    if (!r.value) return;
    asn1::InPlace ip;
    ip.tree = &tree;
    size_t printed = 0;
    asn1::printValueNotation(
        s, r.value,
        [](void* c, const char*, size_t k) {
          *static_cast<size_t*>(c) += k;
          return true;
        },
        &printed, ip);
    ReadAll(tree, asn1::Ref(r.value), 0);
  };
  for (size_t n = 0; n <= msg.size(); ++n) {
    // A copy of exactly n octets, so that a read past it is a sanitizer report.
    std::vector<uint8_t> cut(msg.begin(), msg.begin() + long(n));
    // The lengths run from 0 to the whole message; the empty one is passed as a null pointer.
    once(cut.empty() ? nullptr : cut.data(), n);
  }
  std::vector<uint8_t> m = msg;
  for (size_t bit = 0; bit < m.size() * 8; ++bit) {
    // Every bit of the first 32 octets, every fifth further on.
    if (bit >= 256 && bit % 5) continue;
    // Bits count from the most significant: bit 10 is mask 0x20 of octet 1. The same XOR after the
    // run restores the octet, so each run differs from msg in a single bit.
    m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    once(m.data(), m.size());
    m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
  }
}

TEST(Mutation, CutAndFlippedFixturesThroughDecodePrintAndReads) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.set + " " + f.type);
    const asn1::Schema* s = asn1::schemaByName(f.set);
    Hammer(*s, s->findType(f.type), Hex(f.hex));
  }
  const asn1::Schema& u = asn1::umts::schema();
  // The container adds blocks nested in a message, among them a sysInfoType5 that fails to decode
  // even before any change is made.
  asn1::EncodeResult e = asn1::encodeValueText(u, ContainerText("'00'H"));
  ASSERT_TRUE(e.ok);
  Hammer(u, u.findType("System-Information-Container"), e.bytes);
}

}  // namespace
