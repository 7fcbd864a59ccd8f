// The transfer layer of short messages: the TPDUs through their six sets, the
// user-data header through the core's header decoder, and the three layers
// printed nested.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"

namespace nas {
namespace {

using test::Hex;
using test::Member;
using test::Path;

// Decodes from a heap block of exactly the message's size, so that an address sanitizer sees a
// read even one octet past the end, which spare capacity in the vector could hide. The length goes
// to the decoder in bits. The caller gets the tree, which it then owns, the result code and
// whatever was written to stderr meanwhile.
test::Decoded DecodeSet(MessageSetId set, const std::vector<uint8_t>& msg) {
  // An empty message still gets a block of one octet, so the decoder is handed a real pointer
  // together with a length of 0 bits.
  auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
  // data() of an empty vector may be null, and memcpy must not be given a null pointer even for 0
  // octets.
  if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
  test::Decoded d;
  testing::internal::CaptureStderr();
  d.tree.reset(
      DecodeMessageSetToValue(set, exact.get(), static_cast<int32_t>(msg.size() * 8), &d.result));
  d.err = testing::internal::GetCapturedStderr();
  return d;
}

// A choice node stands for its chosen value.
const NasValue* Through(const NasValue* v) {
  while (auto* u = dynamic_cast<const NasUnionValue*>(v)) v = u->chosen;
  // A null node comes back as null, since dynamic_cast of null yields null and the loop does not
  // run. The helpers below rely on this to take a missing node without a check of their own.
  return v;
}

// Reads integer and enumeration nodes, through any choices above them. A null node and every other
// kind of node, such as an array or a bit string, give -1, so -1 cannot tell a missing node from
// one of another kind.
int64_t ValueOf(const NasValue* v) {
  v = Through(v);
  if (auto* i = dynamic_cast<const NasIntValue*>(v)) return i->value;
  if (auto* e = dynamic_cast<const NasEnumValue*>(v)) return e->value;
  return -1;
}

// Looks at the node itself, not through nested choices. A null node, a node that is no choice and
// a choice with nothing chosen give an empty string, so a string comparison reports a plain
// mismatch instead of working on a null pointer.
const char* Chosen(const NasValue* v) {
  auto* u = dynamic_cast<const NasUnionValue*>(v);
  return u != nullptr && u->ChosenMember() != nullptr ? u->ChosenMember()->Name() : "";
}

// The values of an array node, -1 for a missing node.
std::vector<int64_t> Elements(const NasValue* v) {
  std::vector<int64_t> out;
  auto* a = dynamic_cast<const NasArrayValue*>(Through(v));
  // A missing array gives {-1} and an empty one gives {}, so a case that expects {} also demands
  // that the array node is there.
  if (a == nullptr) return {-1};
  for (uint32_t i = 0; i < a->Count(); ++i) out.push_back(ValueOf(a->At(i)));
  return out;
}

std::vector<int64_t> Codes(const char* text) {
  std::vector<int64_t> out;
  // The cast to uint8_t keeps characters above 127 positive where char is signed, in line with the
  // element values of the decoded arrays.
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  return out;
}

// The SMS-DELIVER of the CP-DATA below, and the same wrapping around another
// coding scheme and user data.
const char kDeliverHead[] = "04 0B C8 72 38 88 09 00 F1 00";
// Seven octets, with a blank at both ends so that it can be put between two pieces of hex as it
// is. The cases compare its octets undecoded: the year is 0x99 and the month 0x30.
const char kScts[] = " 99 30 92 51 61 95 80 ";
// Ten septets packed into nine octets, after the count octet 0A. The low seven bits of E8 are
// 0x68, 'h'; its top bit and the low six bits of 32 make 0x65, 'e'.
const char kHello[] = "0A E8 32 9B FD 46 97 D9 EC 37";

// n zero octets in hexadecimal.
std::string Zeros(int n) {
  std::string hex;
  // The blank comes before each octet, so the result can follow a piece of hex directly, as in
  // "A1" + Zeros(141).
  for (int i = 0; i < n; ++i) hex += " 00";
  return hex;
}

// Puts first, two hex digits, in place of the head's leading octet, then adds the coding scheme,
// the time stamp and ud, which begins with the TP-UDL octet. Everything before ud is 10 + 1 + 7 =
// 18 octets, or 144 bits. That is the result the cases expect when the user data is not whole, and
// 224 is these 18 octets plus the ten of kHello.
std::string Deliver(const char* first, const char* dcs, const char* ud) {
  std::string head = kDeliverHead;
  head.replace(0, 2, first);
  return head + " " + dcs + kScts + ud;
}

// One expectation about a node below the root. Values from 0 up are compared through ValueOf, so
// they suit integer and enumeration nodes; an array or a structure can only be asked for with -2.
struct Node {
  const char* path;
  int64_t value;  // -1: absent; -2: present, value not checked
};

// One message and what its tree must hold. A result of 0 or more is the number of bits used, and
// message is then the member chosen at the root. With a negative result no tree may come back, and
// the fields after result are not looked at. A null codesPath leaves out the comparison of an
// array.
struct TpduCase {
  const char* what;
  MessageSetId set;
  std::string hex;
  DecodeResult result;
  const char* message;
  std::vector<Node> nodes;
  const char* codesPath;
  std::vector<int64_t> codes;
};

// Runs each case through DecodeSet and compares result, stderr, root choice, listed nodes and one
// array, in that order. The traces name the case and the path in a failure message, as all cases
// share these lines.
void RunTpdus(const std::vector<TpduCase>& cases) {
  for (const TpduCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::Decoded d = DecodeSet(c.set, Hex(c.hex));
    EXPECT_EQ(d.result, c.result);
    // Holds for the rejected messages too: a TPDU that cannot be decoded gives a negative result
    // and prints nothing.
    EXPECT_EQ(d.err, "");
    if (c.result < 0) {
      EXPECT_EQ(d.tree, nullptr);
      continue;
    }
    // A failed ASSERT returns from this function, so the cases after it are not run, while a
    // failed EXPECT goes on to the next check.
    ASSERT_NE(d.tree, nullptr);
    EXPECT_STREQ(Chosen(d.tree.get()), c.message);
    for (const Node& n : c.nodes) {
      SCOPED_TRACE(n.path);
      const NasValue* v = Path(d.tree.get(), n.path);
      // Checks presence alone: the node must be missing exactly when -1 is listed. This is what
      // shows that an optional field or a "NotWhole" member was left out, not merely set to 0.
      EXPECT_EQ(v != nullptr, n.value != -1);
      if (v != nullptr && n.value >= 0) {
        EXPECT_EQ(ValueOf(v), n.value);
      }
    }
    if (c.codesPath != nullptr) {
      // If the path leads nowhere, Elements gives {-1}, which does not match an expected empty
      // list either.
      EXPECT_EQ(Elements(Path(d.tree.get(), c.codesPath)), c.codes);
    }
  }
}

// With a header in 7-bit text, the text starts at the next septet boundary. For "09 05 00 03 2A 02
// 01 D0 69" the header takes 6 octets, 48 bits, rounded up to 7 septets; 9 - 7 = 2 remain. The
// text begins at bit 49, so D0 shifted right by one gives 'h' and 69 gives 'i'. With the header
// length 06 it takes 56 bits, 8 septets, and only 'i' is left.
TEST(SmsTransfer, Deliver) {
  // The result may exceed the message's own bits. "04 0B C8 72 38" is 40 bits, yet gives 80: the
  // address uses none, so TP-PID is read at 0B and TP-DCS at C8, and the seven octets of the time
  // stamp are counted although the message ends inside them. That makes 1 + 1 + 1 + 7 = 10 octets.
  // "04 00" gives 96 in the same way, with two octets for the empty address.
  RunTpdus({
      {"the SMS-DELIVER",
       kSetSC2MS,
       Deliver("04", "00", kHello),
       224,
       "SMS_DELIVER",
       {{"TP_MMS", 1},
        {"TP_UDHI", 0},
        {"header/TP_MTI", 0},
        {"TP_OA/TypeOfNumber", 4},
        {"TP_OA/NumPlanId", 8},
        {"TP_PID/DefinesFormatting", 0},
        {"TP_DCS/Content", 0},
        {"TP_DCS/CharSet", 0},
        {"TP_SCTS/Year", 0x99},
        {"TP_SCTS/TimeZone", 0x80},
        {"TP_UD/CharSet", 0},
        {"TP_UD/UserDataNotWhole", -1},
        {"TP_OA/AddressNotWhole", -1}},
       "TP_UD/SMSUDMessage",
       Codes("hellohello")},
      {"its address",
       kSetSC2MS,
       Deliver("04", "00", kHello),
       224,
       "SMS_DELIVER",
       {},
       "TP_OA/SMSAddress",
       {2, 7, 8, 3, 8, 8, 9, 0, 0, 0, 1}},
      {"UCS2",
       kSetSC2MS,
       Deliver("04", "08", "04 00 48 00 69"),
       184,
       "SMS_DELIVER",
       {{"TP_DCS/CharSet", 2}, {"TP_UD/CharSet", 2}},
       "TP_UD/SMSUDMessage",
       {0x00, 0x48, 0x00, 0x69}},
      {"8-bit data",
       kSetSC2MS,
       Deliver("04", "04", "05 41 42 43 44 45"),
       192,
       "SMS_DELIVER",
       {{"TP_DCS/CharSet", 1}},
       "TP_UD/SMSUDMessage",
       Codes("ABCDE")},
      {"concatenated",
       kSetSC2MS,
       Deliver("44", "00", "09 05 00 03 2A 02 01 D0 69"),
       216,
       "SMS_DELIVER",
       {{"TP_UDHI", 1}},
       "TP_UD/SMSUDMessage",
       Codes("hi")},
      {"ports",
       kSetSC2MS,
       Deliver("44", "04", "0D 06 05 04 0B 84 23 F0 00 8C 82 98 31 32"),
       256,
       "SMS_DELIVER",
       {},
       "TP_UD/SMSUDMessage",
       {0x00, 0x8C, 0x82, 0x98, 0x31, 0x32}},
      // User data whose lengths say more than the message holds: the TPDU
      // still decodes, its result without the user data; the characters
      // that are there are kept, and the user data says it is not whole.
      // The header claims 6 octets but its one element ends after 5: the
      // text starts after the 6.
      {"a header short of its length",
       kSetSC2MS,
       Deliver("44", "04", "08 06 00 03 2A 02 01 AA 41"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 2}, {"TP_UD/Header", -2}},
       "TP_UD/SMSUDMessage",
       Codes("A")},
      {"a header length one octet too long, 7-bit",
       kSetSC2MS,
       Deliver("44", "00", "09 06 00 03 2A 02 01 D0 69"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 2}},
       "TP_UD/SMSUDMessage",
       Codes("i")},
      {"7-bit, TP-UDL one septet past the message",
       kSetSC2MS,
       Deliver("04", "00", "0B E8 32 9B FD 46 97 D9 EC 37"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 1}},
       "TP_UD/SMSUDMessage",
       Codes("hellohello")},
      {"8-bit, TP-UDL one octet past the message",
       kSetSC2MS,
       Deliver("04", "04", "06 41 42 43 44 45"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 1}, {"TP_UD/CharSet", 1}},
       "TP_UD/SMSUDMessage",
       Codes("ABCDE")},
      {"UCS2 with a trailing odd octet",
       kSetSC2MS,
       Deliver("04", "08", "06 00 48 00 69 00"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 1}, {"TP_UD/CharSet", 2}},
       "TP_UD/SMSUDMessage",
       {0x00, 0x48, 0x00, 0x69, 0x00}},
      {"a header length past the message",
       kSetSC2MS,
       Deliver("44", "04", "07 09 00 03 2A 02 01"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 3}},
       "TP_UD/SMSUDMessage",
       {}},
      {"TP-UDL shorter than its header",
       kSetSC2MS,
       Deliver("44", "04", "03 05 00 03 2A 02 01"),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 3}},
       "TP_UD/SMSUDMessage",
       {}},
      {"161 septets: the first 160 kept",
       kSetSC2MS,
       Deliver("04", "00", ("A1" + Zeros(141)).c_str()),
       144,
       "SMS_DELIVER",
       {{"TP_UD/UserDataNotWhole", 4}},
       "TP_UD/SMSUDMessage",
       std::vector<int64_t>(160, 0)},
      // An address whose length says more than the message holds, or more
      // than 20 half-octets: the half-octets there are kept (whole octets,
      // at most 20) and the address says why it is not whole. It uses no
      // bits, so the fields after it are read from its length octet on.
      {"TP-OA past the message",
       kSetSC2MS,
       "04 0B C8 72 38",
       80,
       "SMS_DELIVER",
       {{"TP_OA/AddressNotWhole", 1}, {"TP_OA/TypeOfNumber", 4}, {"TP_PID", -2}},
       "TP_OA/SMSAddress",
       {2, 7, 8, 3}},
      {"TP-OA of 21 half-octets: the first 20 kept",
       kSetSC2MS,
       "04 15 91 21 43 65 87 09 21 43 65 87 09 F1 00 00" + std::string(kScts) + "00",
       80,
       "SMS_DELIVER",
       {{"TP_OA/AddressNotWhole", 2}, {"TP_OA/TypeOfNumber", 1}},
       "TP_OA/SMSAddress",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      // An empty address still uses its two octets, missing or not.
      {"ending before the type of address",
       kSetSC2MS,
       "04 00",
       96,
       "SMS_DELIVER",
       {{"TP_OA/AddressNotWhole", 3}},
       "TP_OA/SMSAddress",
       {}},
      {"an empty TPDU", kSetSC2MS, "", -7, nullptr, {}, nullptr, {}},
      {"TP-MTI 3", kSetSC2MS, "07 00", -2, nullptr, {}, nullptr, {}},
      {"TP-MTI 1 is no delivery", kSetSC2MS, "01 00", -2, nullptr, {}, nullptr, {}},
  });
}

// The validity period's alternatives by TP-VPF, and the enhanced format's own.
TEST(SmsTransfer, ValidityPeriodChoices) {
  // Bits 4 and 3 of the first octet choose the alternative: 0x11 holds 2, relative; 0x19 holds 3,
  // absolute; 0x09 holds 1, enhanced. In the enhanced format the low three bits of its first octet
  // choose again: 40 holds 0, 01 holds 1, 02 holds 2 and 43 holds 3, while 87 holds 7 and has the
  // top bit set, which ends as the unknown extension.
  const struct {
    const char* hex;
    const char* chosen;
    const char* extension;
  } cases[] = {
      {"11 00 00 80 00 04 A7 00", "SMSRelative", nullptr},
      {"19 00 00 80 00 04 21 43 65 87 09 21 4A 00", "Absolute", nullptr},
      {"09 00 00 80 00 04 40 00 00 00 00 00 00 00", "Enhanced", "NoValidityPeriod"},
      {"09 00 00 80 00 04 01 05 00 00 00 00 00 00", "Enhanced", "SMSRelative"},
      {"09 00 00 80 00 04 02 3C 00 00 00 00 00 00", "Enhanced", "SMSRelativeInteger"},
      {"09 00 00 80 00 04 43 21 43 65 00 00 00 00", "Enhanced", "SMSRelativeSemiOctet"},
      {"09 00 00 80 00 04 87 01 02 03 04 05 06 00", "Enhanced", "UnknownExtension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    test::Decoded d = DecodeSet(kSetMS2SC, Hex(c.hex));
    ASSERT_NE(d.tree, nullptr);
    const NasValue* vp = Path(d.tree.get(), "TP_VP");
    EXPECT_STREQ(Chosen(vp), c.chosen);
    // Relative and absolute periods have no second choice below them, so their rows leave
    // extension null.
    if (c.extension != nullptr) {
      EXPECT_STREQ(Chosen(Path(d.tree.get(), "TP_VP/Extension")), c.extension);
    }
  }
  // The index names the row with 87, the last one. A row added before it shifts the index, and the
  // checks below would then look at another message.
  test::Decoded d = DecodeSet(kSetMS2SC, Hex(cases[6].hex));
  ASSERT_NE(d.tree, nullptr);
  // Through steps from the choice node to the chosen extension, whose members are looked up next.
  const NasValue* unknown = Through(Path(d.tree.get(), "TP_VP/Extension"));
  EXPECT_EQ(ValueOf(Member(unknown, "ExtensionBit")), 1);
  // All six octets after the 87 are kept, so nothing of a format the decoder does not know is
  // lost.
  EXPECT_EQ(Elements(Member(unknown, "UnknownOctets")), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
}

// The header elements of the concatenated and the ported messages.
TEST(SmsTransfer, DeliverHeaders) {
  // The concatenation element is 00 03 2A 02 01: after its identifier and length come the
  // reference 0x2A = 42, two messages in all, and this one the first.
  test::Decoded d = DecodeSet(kSetSC2MS, Hex(Deliver("44", "00", "09 05 00 03 2A 02 01 D0 69")));
  ASSERT_NE(d.tree, nullptr);
  const NasValue* header = Path(d.tree.get(), "TP_UD/Header");
  auto* a = dynamic_cast<const NasArrayValue*>(header);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 1u);
  EXPECT_STREQ(Chosen(a->At(0)), "ConcShortMsgs8BitRefNum");
  // The element is a choice node; its members hang below the chosen value, so that is what Member
  // is given.
  const NasValue* concat = dynamic_cast<const NasUnionValue*>(a->At(0))->chosen;
  EXPECT_EQ(ValueOf(Member(concat, "RefNumber")), 42);
  EXPECT_EQ(ValueOf(Member(concat, "MaxMesgs")), 2);
  EXPECT_EQ(ValueOf(Member(concat, "SeqNumber")), 1);
  // The choice node itself carries no location. Locations sit on the value nodes below it, as the
  // header tests further down check.
  EXPECT_EQ(a->At(0)->location, 0u);

  // Assigning to d destroys the first tree, so header, a and concat point to nodes that are gone.
  // a is set anew before its next use.
  d = DecodeSet(kSetSC2MS, Hex(Deliver("44", "04", "0D 06 05 04 0B 84 23 F0 00 8C 82 98 31 32")));
  ASSERT_NE(d.tree, nullptr);
  a = dynamic_cast<const NasArrayValue*>(Path(d.tree.get(), "TP_UD/Header"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 1u);
  EXPECT_STREQ(Chosen(a->At(0)), "ApplPortAddrScheme16BitAddr");
  const NasValue* ports = dynamic_cast<const NasUnionValue*>(a->At(0))->chosen;
  // Ports are two octets each, high octet first: 0B 84 is 11 * 256 + 132 = 2948, and 23 F0 is 35 *
  // 256 + 240 = 9200.
  EXPECT_EQ(ValueOf(Member(ports, "DestPort")), 2948);
  EXPECT_EQ(ValueOf(Member(ports, "OrigPort")), 9200);
}

// The limits are checked in order: first whether the message holds the octets counted, then the
// maximum. TP-CDL 158 with 158 octets gives reason 2, the limit of 157. TP-CDL 255 with the same
// 158 octets gives reason 1, the message's end, though it is above the limit as well. Both keep
// 157 octets.
TEST(SmsTransfer, OtherTpdus) {
  // The report with a TP-RA of 22 half-octets gives 152 because the address uses no bits. The two
  // time stamps are read from its length octet 16 on, TP-ST falls on 30 and TP-PI on 92, whose bit
  // 1 announces a TP-DCS: 2 + 14 + 1 + 1 + 1 = 19 octets. The report ending after TP-ST has 152
  // bits but gives 160, as the absent TP-PI is read as zero and counted.
  RunTpdus({
      {"SMS-SUBMIT, relative validity",
       kSetMS2SC,
       "11 00 0B 91 72 38 88 09 00 F1 00 00 A7 0A E8 32 9B FD 46 97 D9 EC 37",
       184,
       "SMS_SUBMIT",
       {{"TP_VPF", 2}, {"TP_VP", 167}, {"TP_DA/TypeOfNumber", 1}, {"TP_MR", 0}},
       "TP_UD/SMSUDMessage",
       Codes("hellohello")},
      {"SMS-SUBMIT without validity",
       kSetMS2SC,
       "01 05 00 80 00 00 02 41 42",
       72,
       "SMS_SUBMIT",
       {{"TP_VPF", 0}, {"TP_VP", -1}, {"TP_MR", 5}},
       "TP_UD/SMSUDMessage",
       {0x41, 0x04}},
      {"SMS-SUBMIT whose user data runs short",
       kSetMS2SC,
       "01 05 00 80 00 04 03 41 42",
       48,
       "SMS_SUBMIT",
       {{"TP_UD/UserDataNotWhole", 1}},
       "TP_UD/SMSUDMessage",
       Codes("AB")},
      // No user data to use bits for: the TPDU's bits end with the message.
      {"SMS-SUBMIT ending before TP-UDL",
       kSetMS2SC,
       "01 05 00 80 00 04",
       48,
       "SMS_SUBMIT",
       {{"TP_UD/UserDataNotWhole", 5}},
       "TP_UD/SMSUDMessage",
       {}},
      {"SMS-SUBMIT whose TP-DA runs short",
       kSetMS2SC,
       "01 05 0B 91 72 38",
       32,
       "SMS_SUBMIT",
       {{"TP_DA/AddressNotWhole", 1}},
       "TP_DA/SMSAddress",
       {2, 7, 8, 3}},
      {"SMS-SUBMIT, absolute validity",
       kSetMS2SC,
       "19 00 00 80 00 04 21 43 65 87 09 21 4A 01 41",
       120,
       "SMS_SUBMIT",
       {{"TP_VPF", 3}},
       "TP_VP",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 10, 4}},
      {"SMS-SUBMIT, enhanced validity",
       kSetMS2SC,
       "09 00 00 80 00 04 43 21 43 65 00 00 00 01 41",
       120,
       "SMS_SUBMIT",
       {{"TP_VPF", 1}, {"TP_VP/SingleShotSM", 1}, {"TP_VP/ValidityPeriodFormat", 3}},
       "TP_VP/Extension",
       {1, 2, 3, 4, 5, 6}},
      {"SMS-STATUS-REPORT ending after TP-ST",
       kSetSC2MS,
       "06 07 00 80" + std::string(kScts) + kScts + "00",
       160,
       "SMS_STATUS_REPORT",
       {{"TP_MR", 7},
        {"TP_ST", 0},
        {"TP_PI/TP_PID", 0},
        {"TP_PI/TP_UDL", 0},
        {"TP_PID", -1},
        {"TP_DCS", -1},
        {"TP_UD", -1}},
       nullptr,
       {}},
      {"SMS-STATUS-REPORT with its user data",
       kSetSC2MS,
       "06 07 00 80" + std::string(kScts) + kScts + "00 06 04 02 41 42",
       192,
       "SMS_STATUS_REPORT",
       {{"TP_PID", -1}, {"TP_DCS/CharSet", 1}},
       "TP_UD/SMSUDMessage",
       Codes("AB")},
      {"SMS-STATUS-REPORT whose user data runs short",
       kSetSC2MS,
       "06 07 00 80" + std::string(kScts) + kScts + "00 06 04 03 41 42",
       168,
       "SMS_STATUS_REPORT",
       {{"TP_UD/UserDataNotWhole", 1}},
       "TP_UD/SMSUDMessage",
       Codes("AB")},
      {"SMS-STATUS-REPORT, TP-RA of 22 half-octets",
       kSetSC2MS,
       "06 07 16 91 21 43 65 87 09 21 43 65 87 09 21" + std::string(kScts) + kScts + "00",
       152,
       "SMS_STATUS_REPORT",
       {{"TP_RA/AddressNotWhole", 2}},
       "TP_RA/SMSAddress",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      {"SMS-DELIVER-REPORT for RP-ACK of two octets",
       kSetMS2SC_ACK,
       "00 00",
       16,
       "SMS_DELIVERY_REPORT_RP_ACK",
       {{"TP_PI", -2}, {"TP_PID", -1}, {"TP_DCS", -1}, {"TP_UD", -1}},
       nullptr,
       {}},
      {"SMS-DELIVER-REPORT for RP-ERROR",
       kSetMS2SC_ERR,
       "00 D0 01 7F",
       32,
       "SMS_DELIVERY_REPORT_RP_ERROR",
       {{"TP_FCS", 0xD0}, {"TP_PID/DefinesFormatting", 1}},
       nullptr,
       {}},
      {"SMS-SUBMIT-REPORT for RP-ACK",
       kSetSC2MS_ACK,
       "01 00" + std::string(kScts),
       72,
       "SMS_SUBMIT_REPORT_RP_ACK",
       {{"TP_SCTS/Month", 0x30}},
       nullptr,
       {}},
      {"SMS-SUBMIT-REPORT for RP-ERROR",
       kSetSC2MS_ERR,
       "01 C0 00" + std::string(kScts),
       80,
       "SMS_SUBMIT_REPORT_RP_ERROR",
       {{"TP_FCS", 0xC0}},
       nullptr,
       {}},
      {"SMS-COMMAND without data",
       kSetMS2SC,
       "02 01 00 01 07 00 80 00",
       64,
       "SMS_COMMAND",
       {{"TP_CT", 1}, {"TP_MN", 7}, {"CommandDataNotWhole", -1}},
       "TP_CD",
       {}},
      {"SMS-COMMAND with data",
       kSetMS2SC,
       "22 01 00 01 07 00 80 02 AA BB",
       80,
       "SMS_COMMAND",
       {{"TP_SRR", 1}, {"CommandDataNotWhole", -1}},
       "TP_CD",
       {0xAA, 0xBB}},
      // Command data whose TP-CDL says more than the message holds, or more
      // than 157 octets: the octets there are kept (at most 157), the
      // command says why they are not whole, and the TPDU's bits stay
      // those before its command data.
      {"SMS-COMMAND whose data runs short",
       kSetMS2SC,
       "22 01 00 01 07 00 80 04 AA BB",
       56,
       "SMS_COMMAND",
       {{"CommandDataNotWhole", 1}},
       "TP_CD",
       {0xAA, 0xBB}},
      {"SMS-COMMAND, TP-CDL 158 with 158 octets: the first 157 kept",
       kSetMS2SC,
       "02 01 00 01 07 00 80 9E" + Zeros(158),
       56,
       "SMS_COMMAND",
       {{"CommandDataNotWhole", 2}},
       "TP_CD",
       std::vector<int64_t>(157, 0)},
      {"SMS-COMMAND, TP-CDL 255 with 158 octets",
       kSetMS2SC,
       "02 01 00 01 07 00 80 FF" + Zeros(158),
       56,
       "SMS_COMMAND",
       {{"CommandDataNotWhole", 1}},
       "TP_CD",
       std::vector<int64_t>(157, 0)},
      // TP-CDL is then read from the address's length octet, as before.
      {"SMS-COMMAND whose TP-DA runs short",
       kSetMS2SC,
       "02 01 00 01 07 0B 91 72",
       40,
       "SMS_COMMAND",
       {{"TP_DA/AddressNotWhole", 1}, {"CommandDataNotWhole", 1}},
       "TP_DA/SMSAddress",
       {2, 7}},
      {"SMS-COMMAND ending before TP-CDL",
       kSetMS2SC,
       "02 01 00 01 07 00 80",
       56,
       "SMS_COMMAND",
       {{"CommandDataNotWhole", 3}},
       "TP_CD",
       {}},
  });
}

// Header elements through the core's header decoder and the header's
// converter: tags by IEI, sizes, raw and octet elements with their data's
// location, element nodes without any.
TEST(SmsTransfer, UserDataHeader) {
  // A location packs the first bit, counted from the first element's identifier, into the upper 16
  // bits and the number of bits into the lower 16: 16 << 16 | 8 is the one data octet after
  // identifier and length. An empty control message has 16 << 16, a place with no bits. The result
  // is the bits used; a lone octet is too short for an element and gives 0.
  const struct {
    const char* what;
    std::string hex;  // the header's elements, after the length octet
    int result;
    const char* err;
    std::vector<const char*> chosen;
    uint32_t firstLoc;  // location of the first element's value node
  } cases[] = {
      {"no element", "", 0, "", {}, 0},
      {"one octet", "00", 0, "", {}, 0},
      {"concatenation", "00 03 2A 02 01", 40, "", {"ConcShortMsgs8BitRefNum"}, 0},
      {"8-bit ports", "04 02 10 20", 32, "", {"ApplPortAddrScheme8BitAddr"}, 0},
      {"data request", "1A 00", 16, "", {"ExtObjDataReqCmd"}, 0},
      {"data request too long",
       "1A 01 00",
       -12,
       "<ERRID:4925> Size error decoding IE\n",
       {"ExtObjDataReqCmd"},
       0},
      {"LMS data size", "42 01 07", 24, "", {"LMSDataSize"}, 16 << 16 | 8},
      {"LMS data size too long",
       "42 02 07 08",
       -12,
       "<ERRID:4925> Size error decoding IE\n",
       {"LMSDataSize"},
       16 << 16 | 8},
      {"empty control message", "09 00", 16, "", {"WirelessCtrlMsgProto"}, 16 << 16},
      {"empty sound",
       "0C 00",
       -12,
       "<ERRID:4840> Error decoding subfield Sound\n<ERRID:4925> Size error decoding IE\n",
       {"UserDefSound"},
       0},
      {"unknown elements",
       "02 01 AA 1B 00 23 00 45 00 70 01 BB",
       96,
       "",
       {"UnknownIE", "UnknownIE", "UnknownIE", "UnknownIE", "UnknownIE"},
       0},
      {"two elements in order",
       "05 04 0B 84 23 F0 00 03 07 02 01",
       88,
       "",
       {"ApplPortAddrScheme16BitAddr", "ConcShortMsgs8BitRefNum"},
       0},
      {"the same element twice", "07 01 01 07 01 00", 48, "", {"UdhSrcInd", "UdhSrcInd"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> in = Hex(c.hex);
    auto exact = std::make_unique<uint8_t[]>(in.size() + 1);
    if (!in.empty()) memcpy(exact.get(), in.data(), in.size());
    auto r = std::make_unique<rec::TUserDataIE>();
    // The record starts all zero, and the converter below reads it even after a failed decode. The
    // element that failed is expected in it, chosen by its identifier.
    memset(r.get(), 0, sizeof *r);
    testing::internal::CaptureStderr();
    // The header goes in without its own length octet and from bit 0, so the expected locations
    // count from the first identifier.
    const int got = DecodeUserDataHeader(BitSource(exact.get(), in.size()), 0, r.get(),
                                         static_cast<int32_t>(in.size() * 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(got, c.result);
    std::unique_ptr<NasArrayValue> v(ToValue_TUserDataIE(r.get()));
    ASSERT_NE(v, nullptr);
    // Stops the test on a wrong count, because the loop below indexes the expected names by the
    // decoded count.
    ASSERT_EQ(v->Count(), c.chosen.size());
    for (uint32_t i = 0; i < v->Count(); ++i) {
      EXPECT_STREQ(Chosen(v->At(i)), c.chosen[i]);
      EXPECT_EQ(v->At(i)->location, 0u);
    }
    if (!c.chosen.empty()) {
      const NasValue* first = dynamic_cast<const NasUnionValue*>(v->At(0))->chosen;
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->location, c.firstLoc);
    }
  }
}

// The members of the control and enhanced-messaging elements as converted:
// values, the data bits they came from, optional and spare members, data
// tails at their limits, and the sizes each element accepts.
TEST(SmsTransfer, HeaderElementMembers) {
  // Covers two kinds of node: for a bit string value is the number of bits kept, so 0 means
  // present but empty, and for a number it is the number itself. loc is packed as in the test
  // above, and 0 there is a real expectation: the node carries no location.
  struct Field {
    const char* name;
    int64_t value;  // a bit string's length; -1: no node
    int64_t loc;    // -1: not checked
  };
  // Appends n data octets to head, which already holds the identifier and the length octet. That
  // length must agree with n and with any data in head: 81 goes with 129 octets, 82 with 130.
  const auto Octets = [](const char* head, int n) {
    std::string hex = head;
    for (int i = 0; i < n; ++i) hex += " 5A";
    return hex;
  };
  // Some elements report the subfield that failed first and the size error after it, so their rows
  // put the subfield's line in front of this one.
  const char* const kSize = "<ERRID:4925> Size error decoding IE\n";
  // The picture rows show the two lengths apart. Of 130 octets one is the position, so 129 octets
  // or 1032 bits are data: the location says 1032 from bit 24, while only 1024 are kept. Spare
  // bits are not kept: with all bits set, as in 06 01 FF, the member reserved is still 0. In the
  // text format, F5 starts at bit 32, so its low two bits, the alignment 1, are at bit 38.
  const struct {
    const char* what;
    std::string hex;  // one element from its IEI, the header's only one
    int result;
    std::string err;
    const char* chosen;
    std::vector<Field> fields;
  } cases[] = {
      {"8-bit ports",
       "04 02 E2 00",
       32,
       "",
       "ApplPortAddrScheme8BitAddr",
       {{"DestPort", 226, 16 << 16 | 8}, {"OrigPort", 0, 24 << 16 | 8}}},
      {"16-bit ports",
       "05 04 0B 84 23 F0",
       48,
       "",
       "ApplPortAddrScheme16BitAddr",
       {{"DestPort", 2948, 16 << 16 | 16}, {"OrigPort", 9200, 32 << 16 | 16}}},
      {"concatenation of four octets",
       "00 04 01 02 03 04",
       -12,
       kSize,
       "ConcShortMsgs8BitRefNum",
       {}},
      {"SMSC control parameters",
       "06 01 FF",
       24,
       "",
       "SmscCtrlParams",
       {{"StatusRepCompleted", 1, -1},
        {"StatusRepPermError", 1, -1},
        {"StatusRepTempError", 1, -1},
        {"StatusRepTempErrorSMStillTrying", 1, -1},
        {"reserved", 0, 0},
        {"CancelConcat", 1, -1},
        {"IncludeOrigUDHInStatusRep", 1, -1}}},
      {"special message indication",
       "01 02 81 05",
       32,
       "",
       "SpecialSmsMsgInd",
       {{"StoreMessage", 1, 16 << 16 | 1},
        {"ProfileID", 0, -1},
        {"ExtendedIndication", 0, -1},
        {"Indication", 1, 22 << 16 | 2},
        {"MsgCount", 5, 24 << 16 | 8}}},
      {"16-bit concatenation",
       "08 04 12 34 03 01",
       48,
       "",
       "ConcShortMsg16BitRefNum",
       {{"RefNumber", 4660, -1}, {"MaxMesgs", 3, -1}, {"SeqNumber", 1, -1}}},
      {"hyperlink of the same layout",
       "21 04 12 34 03 01",
       48,
       "",
       "HyperlinkFmtElem",
       {{"AbsElemPosition", 4660, 16 << 16 | 16},
        {"HyperLinkTitleLen", 3, -1},
        {"URLLen", 1, 40 << 16 | 8}}},
      {"e-mail header of two octets", "20 02 05 06", -12, kSize, "Rfc822EMailHdr", {}},
      {"text format of three octets",
       "0A 03 00 05 F5",
       40,
       "",
       "TextFmt",
       {{"Length", 5, -1},
        {"Alignment", 1, 38 << 16 | 2},
        {"FontSize", 1, 36 << 16 | 2},
        {"Bold", 1, -1},
        {"Italic", 1, -1},
        {"Underlined", 1, -1},
        {"Striketrhrough", 1, 32 << 16 | 1},
        {"TextColor", -1, -1}}},
      {"text format with a colour",
       "0A 04 00 05 F5 0A",
       48,
       "",
       "TextFmt",
       {{"TextColor", 10, 40 << 16 | 8}}},
      {"text format of five octets", "0A 05 00 05 F5 0A 00", -12, kSize, "TextFmt", {}},
      {"sound of its position only",
       "0C 01 07",
       24,
       "",
       "UserDefSound",
       {{"StartPosition", 7, 16 << 16 | 8}, {"Sound", 0, 24 << 16}}},
      {"empty sound",
       "0C 00",
       -12,
       std::string("<ERRID:4840> Error decoding subfield Sound\n") + kSize,
       "UserDefSound",
       {{"Sound", 0, -1}}},
      {"picture at its limit",
       Octets("10 81", 129),
       16 + 129 * 8,
       "",
       "LargePict",
       {{"Picture", 1024, 24 << 16 | 1024}}},
      {"picture past its limit",
       Octets("10 82", 130),
       16 + 130 * 8,
       "",
       "LargePict",
       {{"Picture", 1024, 24 << 16 | 1032}}},
      {"variable picture of two octets",
       "12 02 01 02",
       -12,
       std::string("<ERRID:4868> Error decoding subfield Animation\n") + kSize,
       "VarPict",
       {}},
      {"variable picture without data",
       "12 03 01 02 03",
       40,
       "",
       "VarPict",
       {{"VSize", 3, -1}, {"Animation", 0, 40 << 16}}},
      {"extended object without data",
       "14 07 01 00 10 03 02 00 05",
       72,
       "",
       "ExtObj",
       {{"Length", 16, -1},
        {"DoNotForward", 1, 47 << 16 | 1},
        {"UserPrompt", 1, 46 << 16 | 1},
        {"Reserved", 0, 0},
        {"ExObjType", 2, -1},
        {"ExObjPosition", 5, -1},
        {"ExObjData", 0, 72 << 16}}},
      {"extended object of six octets",
       "14 06 01 00 10 03 02 00",
       -12,
       std::string("<ERRID:4886> Error decoding subfield ExObjData\n") + kSize,
       "ExtObj",
       {}},
      {"compression control",
       "16 03 F1 00 00",
       40,
       "",
       "ComprCtrl",
       {{"ComprAlgo", 1, 20 << 16 | 4}, {"reserved", 0, 0}, {"CompressedData", 0, -1}}},
      {"compression control of two octets",
       "16 02 01 00",
       -12,
       std::string("<ERRID:4898> Error decoding subfield CompressedData\n") + kSize,
       "ComprCtrl",
       {}},
      {"object distribution",
       "17 02 02 FF",
       32,
       "",
       "ObjDistrInd",
       {{"NumOfIEs", 2, -1}, {"DontForward", 1, 31 << 16 | 1}, {"reserved", 0, 0}}},
      {"predefined sound of three octets", "0B 03 01 02 03", -12, kSize, "PredefSound", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> in = Hex(c.hex);
    auto exact = std::make_unique<uint8_t[]>(in.size());
    memcpy(exact.get(), in.data(), in.size());
    auto r = std::make_unique<rec::TUserDataIE>();
    memset(r.get(), 0, sizeof *r);
    testing::internal::CaptureStderr();
    // The converter runs on failed elements as well, so a row with -12 still checks the chosen
    // member and, for the empty sound, a bit string of no bits.
    const int got = DecodeUserDataHeader(BitSource(exact.get(), in.size()), 0, r.get(),
                                         static_cast<int32_t>(in.size() * 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(got, c.result);
    std::unique_ptr<NasArrayValue> v(ToValue_TUserDataIE(r.get()));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Count(), 1u);
    EXPECT_STREQ(Chosen(v->At(0)), c.chosen);
    const NasValue* element = dynamic_cast<const NasUnionValue*>(v->At(0))->chosen;
    ASSERT_NE(element, nullptr);
    for (const Field& f : c.fields) {
      SCOPED_TRACE(f.name);
      const NasValue* m = Member(element, f.name);
      // A member expected with -1 must have no node at all, like the colour of a text format of
      // three octets; with four octets the same member is there.
      ASSERT_EQ(m != nullptr, f.value != -1);
      if (m == nullptr) continue;
      // Bit strings have to be told apart first, since ValueOf gives -1 for them.
      if (auto* b = dynamic_cast<const NasBinaryValue*>(m)) {
        EXPECT_EQ(b->bitLength, static_cast<uint32_t>(f.value));
      } else {
        EXPECT_EQ(ValueOf(m), f.value);
      }
      if (f.loc >= 0) {
        EXPECT_EQ(m->location, static_cast<uint32_t>(f.loc));
      }
    }
  }
}

// A raw element longer than its storage keeps 1024 bits, its location the
// whole data; the next element is found after all of it.
TEST(SmsTransfer, LongRawElementAndTooManyElements) {
  // An unknown identifier 0x50 with 130 data octets, followed by a complete element of three
  // octets. 130 octets are 1040 bits, 16 more than the storage keeps.
  std::vector<uint8_t> in = {0x50, 130};
  in.resize(2 + 130, 0x5A);
  in.insert(in.end(), {0x42, 0x01, 0x09});
  auto r = std::make_unique<rec::TUserDataIE>();
  memset(r.get(), 0, sizeof *r);
  EXPECT_EQ(DecodeUserDataHeader(BitSource(in.data(), in.size()), 0, r.get(),
                                 static_cast<int32_t>(in.size() * 8)),
            static_cast<int>(in.size() * 8));
  std::unique_ptr<NasArrayValue> v(ToValue_TUserDataIE(r.get()));
  ASSERT_EQ(v->Count(), 2u);
  auto* raw =
      dynamic_cast<const NasBinaryValue*>(dynamic_cast<const NasUnionValue*>(v->At(0))->chosen);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->bitLength, 1024u);
  // The shift binds tighter than the or: bit 16, then 1040 bits. The location covers the data in
  // the message, not just the part kept.
  EXPECT_EQ(raw->location, 16u << 16 | 1040);
  // Finding 9 here shows that the decoder moved on by the length octet and not by the 1024 bits it
  // stored.
  EXPECT_EQ(ValueOf(dynamic_cast<const NasUnionValue*>(v->At(1))->chosen), 9);

  std::vector<uint8_t> many;
  // 21 valid elements, one more than the record holds. Each is complete in itself, so the count
  // alone is what makes decoding fail.
  for (int i = 0; i < 21; ++i) many.insert(many.end(), {0x07, 0x01, 0x01});
  // The record still holds the two elements of the first header, so it is cleared before it is
  // used again.
  memset(r.get(), 0, sizeof *r);
  EXPECT_EQ(DecodeUserDataHeader(BitSource(many.data(), many.size()), 0, r.get(),
                                 static_cast<int32_t>(many.size() * 8)),
            -13);
  // reset destroys the first tree, so raw must not be used from here on. The 20 elements decoded
  // before the failure stay in the record and are converted.
  v.reset(ToValue_TUserDataIE(r.get()));
  EXPECT_EQ(v->Count(), 20u);
}

// Every TPDU above cut at every octet and mutated, through its set: a result
// of 0 or more, -2, or -7 for nothing at all; the sanitizers watch the reads.
TEST(SmsTransfer, CutAndMutated) {
  // One message for each path worth cutting: 7-bit, 8-bit and two-octet text, headers, validity
  // periods, a command and the reports. None may be empty, since the mutation below takes a
  // remainder by the message's length.
  const struct {
    MessageSetId set;
    std::string hex;
  } msgs[] = {
      {kSetSC2MS, Deliver("04", "00", kHello)},
      {kSetSC2MS, Deliver("44", "04", "0D 06 05 04 0B 84 23 F0 00 8C 82 98 31 32")},
      {kSetSC2MS, Deliver("44", "00", "09 05 00 03 2A 02 01 D0 69")},
      {kSetSC2MS, Deliver("04", "08", "04 00 48 00 69")},
      {kSetMS2SC, "11 00 0B 91 72 38 88 09 00 F1 00 00 A7 0A E8 32 9B FD 46 97 D9 EC 37"},
      {kSetMS2SC, "09 00 00 80 00 04 43 21 43 65 00 00 00 01 41"},
      {kSetMS2SC, "22 01 00 01 07 00 80 02 AA BB"},
      {kSetSC2MS, "06 07 00 80" + std::string(kScts) + kScts + "00 06 04 02 41 42"},
      {kSetMS2SC_ERR, "00 D0 07 7F 04 02 41 42"},
      {kSetSC2MS_ACK, "41 07" + std::string(kScts) + "7F 04 08 05 00 03 2A 02 01 41 42"},
  };
  // Decodes one message and, if a tree came back, prints it, so that the printer too meets trees
  // of damaged messages. The printed text is not compared; the checks are on the result and on
  // running through.
  auto check = [](MessageSetId set, const std::vector<uint8_t>& m, const char* what) {
    test::Decoded d = DecodeSet(set, m);
    if (m.empty()) {
      EXPECT_EQ(d.result, -7) << what;
    } else {
      EXPECT_TRUE(d.result >= 0 || d.result == -2) << what << " " << d.result;
    }
    if (d.tree) {
      std::vector<char> text(1 << 16, '\0');
      int32_t n = 0;
      NasText out(text.data(), text.size(), &n);
      PrintValue(d.tree.get(), 0, out);
    }
  };
  for (const auto& c : msgs) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    // n runs from 0 to the full length, both included, so the empty message and the whole one are
    // tried too. Each cut gets its own exact block in DecodeSet, which puts the first octet cut
    // off outside the allocation.
    for (size_t n = 0; n <= msg.size(); ++n)
      check(c.set, std::vector<uint8_t>(msg.begin(), msg.begin() + static_cast<long>(n)), "cut");
  }
  // A fixed seed gives the same 10000 messages on each run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps by definition.
  uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Only the upper 16 bits are handed out, because the low bits of such a generator repeat after
    // short periods. The values run from 0 to 65535.
    return seed >> 16;
  };
  for (int i = 0; i < 10000; ++i) {
    const auto& c = msgs[next() % std::size(msgs)];
    std::vector<uint8_t> m = Hex(c.hex);
    const int changes = 1 + static_cast<int>(next() % 3);
    // Since C++17 the right side of an assignment is evaluated first, so the new octet is drawn
    // before its position. Two changes may hit the same octet, and a new value may equal the old,
    // so a message can stay as it was.
    for (int k = 0; k < changes; ++k) m[next() % m.size()] = static_cast<uint8_t>(next());
    check(c.set, m, "mutated");
  }
}

// CP-DATA, its RP-DATA and the TPDU printed nested, down to the text.
NasValue* DecodeNested(MessageSetId set, const uint8_t* data, int32_t bits) {
  // The hook takes a function of three parameters and has no place for a result code, so the code
  // is dropped and a failed decode shows only in the value returned.
  return DecodeMessageSetToValue(set, data, bits);
}

TEST(SmsTransfer, ThreeLayersPrinted) {
  // With the hook set, the layers inside CP-DATA can be decoded by their own message sets, which
  // the expected TPDU text in the output depends on.
  SetNestedDecoder(DecodeNested);
  const struct {
    const char* what;
    std::string tpdu;
    // The strings are searched for in the printed text. A line break at the end pins where a value
    // stops: "SMSAddress: 2783\n" does not match a longer number. The break and blanks in front of
    // UserDataNotWhole pin its depth in the tree.
    std::vector<const char*> present, absent;
  } cases[] = {
      {"whole",
       Deliver("04", "00", kHello),
       {"SMS_DELIVER", "SMSUDMessage: hellohello\n", "SMSAddress: 27838890001"},
       {"UserDataNotWhole"}},
      // The characters there, and below the user data why it is not whole.
      {"TP-UDL one octet past the message",
       Deliver("04", "04", "06 41 42 43 44 45"),
       {"SMSUDMessage: ABCDE\n", "User Data: 41 42 43 44 45",
        "\n            UserDataNotWhole: 1 (the message ends before the characters TP-UDL "
        "counts)\n"},
       {}},
      // The digits there, and below the address why it is not whole.
      {"TP-OA past the message",
       "04 0B C8 72 38",
       {"SMSAddress: 2783\n",
        "AddressNotWhole: 1 (the message ends before the half-octets "
        "the address length counts)\n"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> tpdu = Hex(c.tpdu);
    // The 15 octets around the TPDU. Two of them are lengths that depend on it and are written as
    // 00 here: the octet at index 2 and the last one.
    std::vector<uint8_t> cp = Hex("09 01 00 01 05 07 91 72 83 01 00 10 F5 00 00");
    cp[14] = static_cast<uint8_t>(tpdu.size());
    // Counts what follows this octet: the 12 octets left of the wrapping and the TPDU. It has to
    // be worked out before the insert below, or the TPDU would count twice. For the whole
    // SMS-DELIVER of 28 octets, cp[14] is 28 and cp[2] is 15 - 3 + 28 = 40.
    cp[2] = static_cast<uint8_t>(cp.size() - 3 + tpdu.size());
    cp.insert(cp.end(), tpdu.begin(), tpdu.end());
    test::Decoded d = DecodeSet(kSetCM_CP, cp);
    ASSERT_NE(d.tree, nullptr);
    std::vector<char> text(1 << 16, '\0');
    int32_t n = 0;
    NasText out(text.data(), text.size(), &n);
    PrintValue(d.tree.get(), 0, out);
    // The copy ends at the first zero octet; the buffer was filled with zeros, so the text is
    // terminated as long as it is shorter than the buffer.
    const std::string s = text.data();
    for (const char* p : c.present) EXPECT_NE(s.find(p), std::string::npos) << p << "\n" << s;
    for (const char* a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << a << "\n" << s;
  }
  // The hook outlives this test's own objects, so it is taken out again; otherwise tests run later
  // in the same process would still have DecodeNested in place.
  SetNestedDecoder(nullptr);
}

}  // namespace
}  // namespace nas
