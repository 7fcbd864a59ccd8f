// The relay layers of short messages: the CP messages, the RP messages of
// both directions with their addresses and cause, and the printed nesting of
// the RP message inside CP-DATA. Every case is decoded through its own set.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"

namespace nas {
namespace {

using test::Hex;
using test::Path;

// One expected node of a decoded tree, found by a path such as "RP_Cause/Cause". The first two
// members are mandatory; the three with defaults are optional checks, skipped while they are
// negative. So {"RP_UserData", true, -1, 224} checks presence and size but neither value nor
// location.
struct Node {
  const char* path;
  // False demands that the path lead to no node, which is how the cases state that an optional
  // part was left out.
  bool present;
  int32_t value = -1;  // integer or enumerated node; -1: not checked
  int32_t bits = -1;   // bit string node: its bits; array node: its count
  // Held in 64 bits so that a full 32-bit location word fits and -1 still stays distinct from it.
  int64_t loc = -1;    // (position << 16 | length); -1: not checked
};

// One message and its expected outcome. A result of zero or more is the number of bits decoded, a
// negative one a failure code; with a negative result no tree may come back, so nodes stays empty.
struct Case {
  const char* what;
  std::string hex;
  DecodeResult result;
  // The exact text expected on stderr, compared on success too: an RP-ACK whose user data runs
  // past the end yields a tree and an error line together.
  const char* err;
  std::vector<Node> nodes;
};

// Packs a position and a length, both in bits. CPUserData behind three header octets with 40
// octets of content is Loc(24, 320), or 24 * 65536 + 320 = 1573184. The length must stay below
// 65536, or it would spill into the position.
constexpr int64_t Loc(int32_t pos, int32_t len) {
  return int64_t{pos} << 16 | len;
}

// Each octet text begins with a space, so the result can be appended straight to hex text:
// Octets(2, " 21") gives " 21 21". The count must match the length octet written before it, as 249
// does with F9.
std::string Octets(int n, const char* octet = " 00") {
  std::string s;
  for (int i = 0; i < n; ++i) s += octet;
  return s;
}

test::Decoded DecodeSet(MessageSetId set, const std::vector<uint8_t>& msg) {
  // The heap block is exactly as long as the message, so a sanitizer can catch a read of even one
  // octet past the end; a vector's spare capacity could hide it. An empty message still gets one
  // octet of storage but is decoded with a length of 0 bits.
  auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
  if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
  test::Decoded d;
  // Capturing starts just before the decoder and ends right after it, so err holds this call's
  // output alone. gtest allows one stderr capture at a time, so each start needs its matching end
  // before the next decode.
  testing::internal::CaptureStderr();
  d.tree.reset(
      DecodeMessageSetToValue(set, exact.get(), static_cast<int32_t>(msg.size() * 8), &d.result));
  d.err = testing::internal::GetCapturedStderr();
  return d;
}

// Decodes first and prints only if a tree came back; a failed decode gives an empty string, which
// the cut and mutated messages rely on.
std::string PrintSet(MessageSetId set, const std::vector<uint8_t>& msg) {
  test::Decoded d = DecodeSet(set, msg);
  if (!d.tree) return "";
  // The buffer starts filled with zeros and is returned as a C string, so the text ends at the
  // first zero octet.
  std::vector<char> text(16384, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(d.tree.get(), 0, out);
  return text.data();
}

// Runs each case through the set given and compares result, stderr text and then the listed nodes.
// Nodes that are not listed are not checked. A failed ASSERT leaves this function, so the cases
// after it do not run, while a failed EXPECT lets them go on.
void RunCases(MessageSetId set, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Decoded d = DecodeSet(set, Hex(c.hex));
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.err, c.err);
    // A failure must not hand out a partial tree, and there are no nodes to look up, so the case
    // ends here.
    if (c.result < 0) {
      EXPECT_EQ(d.tree, nullptr);
      continue;
    }
    ASSERT_NE(d.tree, nullptr);
    for (const Node& n : c.nodes) {
      SCOPED_TRACE(n.path);
      const NasValue* v = Path(d.tree.get(), n.path);
      EXPECT_EQ(v != nullptr, n.present);
      // Absence has already been judged against present; going on with a null node would crash the
      // checks below.
      if (v == nullptr) continue;
      // The same expected number serves integer and enumerated nodes, so both casts are tried and
      // either value is widened to 64 bits before comparing.
      if (n.value >= 0) {
        auto* i = dynamic_cast<const NasIntValue*>(v);
        auto* e = dynamic_cast<const NasEnumValue*>(v);
        ASSERT_TRUE(i != nullptr || e != nullptr);
        EXPECT_EQ(i != nullptr ? static_cast<int64_t>(i->value) : static_cast<int64_t>(e->value),
                  n.value);
      }
      if (n.bits >= 0) {
        // For an array the number is its element count, otherwise the bit length of a binary node.
        // The service centre address 72 83 01 00 10 F5 is an array of 12 semi-octets, filler
        // included, while RP_UserData of 28 octets has 224 bits.
        if (auto* a = dynamic_cast<const NasArrayValue*>(v)) {
          EXPECT_EQ(a->Count(), static_cast<uint32_t>(n.bits));
        } else {
          auto* b = dynamic_cast<const NasBinaryValue*>(v);
          ASSERT_NE(b, nullptr);
          EXPECT_EQ(b->bitLength, static_cast<uint32_t>(n.bits));
        }
      }
      if (n.loc >= 0) {
        EXPECT_EQ(v->location, static_cast<uint32_t>(n.loc));
      }
    }
  }
}

// An SMS-DELIVER from the network, as RP-DATA inside CP-DATA.
const char kRpDataDown[] =
    "01 05 07 91 72 83 01 00 10 F5 00 1C 04 0B C8 72 38 88 09 00 F1 00 00 99 30 92 51 61 95 "
    "80 0A E8 32 9B FD 46 97 D9 EC 37";
// 0x28 is 40, the octet count of the RP message that follows; a change to kRpDataDown must change
// this octet too, and with it the sizes expected in the cases.
const std::string kCpDataDown = std::string("09 01 28 ") + kRpDataDown;
// An SMS-SUBMIT from the mobile, its TPDU of 23 octets.
const std::string kRpDataUp =
    "00 05 00 07 91 72 83 01 00 10 F5 17 01 01 0B 91 72 83 88 09 00 F1 00 00 07" +
    Octets(10, " 41");
// 0x23 is 35: 12 octets up to and including the user data length, then the 23 octets of the TPDU.
// This string is built from kRpDataUp during static initialisation, so it must stay below it in
// the same file.
const std::string kCpDataUp = "19 01 23 " + kRpDataUp;

// Pins the size limit from both sides: 249 octets decode to 24 + 1992 = 2016 bits, 250 fail with
// -12. A length beyond the message gives -7, an unknown type -2 with no error text. Octets behind
// a complete CP-ACK or CP-ERROR are not counted in the result, and the upper half of the first
// octet may vary, as in 09, 19 and A9.
TEST(SmsRelay, CpMessages) {
  RunCases(kSetCM_CP,
           {
               {"CP-DATA from the network",
                kCpDataDown,
                344,
                "",
                {{"CPUserData", true, -1, 320, Loc(24, 320)}}},
               {"CP-DATA of 249 octets",
                "09 01 F9" + Octets(249),
                2016,
                "",
                {{"CPUserData", true, -1, 1992}}},
               {"CP-DATA of 250 octets",
                "09 01 FA" + Octets(250),
                -12,
                "<ERRID:2796> Size error decoding IE CPUserData\n",
                {}},
               {"CP-DATA longer than the message",
                "09 01 05 01 02",
                -7,
                "<ERRID:2798> Message too short decoding subfield CPUserData\n",
                {}},
               {"CP-DATA empty", "09 01 00", 24, "", {{"CPUserData", true, -1, 0}}},
               {"CP-ACK with octets behind it", "09 04 AA BB", 16, "", {}},
               {"CP-ERROR", "09 10 6F", 24, "", {{"CPCause", true, 111, -1, Loc(16, 8)}}},
               {"CP-ERROR with a transaction identifier",
                "A9 10 11 22",
                24,
                "",
                {{"CPCause", true, 0x11}}},
               {"CP-ERROR without its cause",
                "09 10",
                -7,
                "<ERRID:2801> Message too short decoding subfield CPCause\n",
                {}},
               {"unknown CP message type", "09 05 00", -2, "", {}},
           });
}

// Messages whose first octet has its lowest bit set. A bad length or a cut in the mandatory fields
// fails the whole message, whereas optional user data past the end of an RP-ACK only logs an error
// and still returns all 40 bits. In "03 05 04 01 FF 41 01 AA" the element 04 is skipped by its
// length 1, so the user data starts at octet 7, bit 56. The cause must have one or two octets.
TEST(SmsRelay, RpFromTheNetwork) {
  RunCases(
      kSetMSC2MS,
      {
          {"RP-DATA",
           kRpDataDown,
           320,
           "",
           {{"RP_MessageReference", true, 5, -1, Loc(8, 8)},
            {"RP_OriginatorAddress/Addr/TypeOfNumber", true, 1},
            {"RP_OriginatorAddress/Addr/NumPlanId", true, 1},
            {"RP_OriginatorAddress/Addr/Address", true, -1, 12},
            {"RP_DestinationAddress", true},
            {"RP_DestinationAddress/Addr", false},
            {"RP_UserData", true, -1, 224, Loc(96, 224)}}},
          {"originator of 11 octets",
           "01 05 0B 91" + Octets(10, " 21") + " 00 00",
           128,
           "",
           {{"RP_OriginatorAddress/Addr/Address", true, -1, 20}, {"RP_UserData", true, -1, 0}}},
          {"originator of 12 octets",
           "01 05 0C 91" + Octets(11, " 21") + " 00 00",
           -12,
           "<ERRID:3617> Size error decoding IE RP_OriginatorAddress\n",
           {}},
          {"a destination address",
           "01 05 00 01 91 00",
           -12,
           "<ERRID:3620> Size error decoding IE RP_DestinationAddress\n",
           {}},
          {"user data of 232 octets",
           "01 05 00 00 E8" + Octets(232),
           1896,
           "",
           {{"RP_UserData", true, -1, 1856}}},
          {"user data of 233 octets",
           "01 05 00 00 E9" + Octets(233),
           -12,
           "<ERRID:3623> Size error decoding IE RP_UserData\n",
           {}},
          {"cut inside the user data",
           "01 05 00 00 03 AA",
           -7,
           "<ERRID:3625> Message too short decoding subfield RP_UserData\n",
           {}},
          {"no message reference",
           "01",
           -7,
           "<ERRID:3616> Message too short decoding subfield RP_MessageReference\n",
           {}},
          {"nothing at all", "", -7, "", {}},
          {"RP-ACK, a listed IE stepped over",
           "03 05 04 01 FF 41 01 AA",
           64,
           "",
           {{"RP_MessageReference", true, 5}, {"RP_UserData", true, -1, 8, Loc(56, 8)}}},
          {"RP-ACK, an octet without a rule", "03 05 06 00", -3, "", {}},
          {"RP-ACK without user data", "03 05", 16, "", {{"RP_UserData", false}}},
          {"RP-ACK, user data past the end",
           "03 05 41 05 AA",
           40,
           "<ERRID:3633> Message too short decoding subfield RP_UserData\n",
           {{"RP_UserData", false}}},
          {"RP-ERROR with a diagnostic",
           "05 05 02 6F 01",
           40,
           "",
           {{"RP_Cause/Cause", true, 111, -1, Loc(24, 8)},
            {"RP_Cause/Diagnostic", true, 1, -1, Loc(32, 8)},
            {"RP_UserData", false}}},
          {"RP-ERROR without a diagnostic",
           "05 05 01 6F 41 01 AA",
           56,
           "",
           {{"RP_Cause/Diagnostic", false}, {"RP_UserData", true, -1, 8}}},
          {"RP-ERROR, cause length 0",
           "05 05 00",
           -12,
           "<ERRID:3639> Size error decoding IE RP_Cause\n",
           {}},
          {"RP-ERROR, cause length 3",
           "05 05 03 6F 01 02",
           -12,
           "<ERRID:3639> Size error decoding IE RP_Cause\n",
           {}},
          {"a spare bit set", "09 05", -2, "", {}},
          {"a mobile's message", "00 05 00 00 00", -2, "", {}},
      });
}

// The counterpart with the lowest bit of the first octet clear, where the address roles are
// reversed: here the originator must be empty and the destination may carry a number. The error
// numbers differ from the network direction even for the same element, 3652 here against 3617
// there, so the expected text also shows which message's check fired.
TEST(SmsRelay, RpFromTheMobile) {
  RunCases(kSetMS2MSC,
           {
               {"RP-DATA",
                kRpDataUp,
                280,
                "",
                {{"RP_MessageReference", true, 5},
                 {"RP_OriginatorAddress/Addr", false},
                 {"RP_DestinationAddress/Addr/TypeOfNumber", true, 1},
                 {"RP_DestinationAddress/Addr/Address", true, -1, 12},
                 {"RP_UserData", true, -1, 184, Loc(96, 184)}}},
               {"an originator address",
                "00 05 01 91 00 00",
                -12,
                "<ERRID:3652> Size error decoding IE RP_OriginatorAddress\n",
                {}},
               {"destination of 12 octets",
                "00 05 00 0C 91" + Octets(11, " 21") + " 00",
                -12,
                "<ERRID:3655> Size error decoding IE RP_DestinationAddress\n",
                {}},
               {"user data of 233 octets",
                "00 05 00 00 E9" + Octets(233),
                -12,
                "<ERRID:3658> Size error decoding IE RP_UserData\n",
                {}},
               {"cut inside the user data",
                "00 05 00 00 02 AA",
                -7,
                "<ERRID:3660> Message too short decoding subfield RP_UserData\n",
                {}},
               {"RP-SMMA", "06 05", 16, "", {{"RP_MessageReference", true, 5, -1, Loc(8, 8)}}},
               {"RP-SMMA without its reference",
                "06",
                -7,
                "<ERRID:3663> Message too short decoding subfield RP_MessageReference\n",
                {}},
               {"RP-ACK without its reference",
                "02",
                -7,
                "<ERRID:3667> Message too short decoding subfield RP_MessageReference\n",
                {}},
               {"RP-ACK", "02 05 41 01 AA", 40, "", {{"RP_UserData", true, -1, 8}}},
               {"RP-ACK, user data past the end",
                "02 05 41 02 AA",
                40,
                "<ERRID:3671> Message too short decoding subfield RP_UserData\n",
                {{"RP_UserData", false}}},
               {"RP-ERROR", "04 05 01 2A", 32, "", {{"RP_Cause/Cause", true, 42}}},
               {"RP-ERROR, cause length 0",
                "04 05 00",
                -12,
                "<ERRID:3677> Size error decoding IE RP_Cause\n",
                {}},
               {"a network's message", "01 05 00 00 00", -2, "", {}},
           });
}

// User data that overruns an RP-ACK or RP-ERROR is left out of the record
// altogether: nothing copied, no bit count, no presence.
TEST(SmsRelay, OverrunningUserDataLeavesNothing) {
  // The first message announces 5 octets of user data and the second 3, but both hold only 2. The
  // whole message still counts as decoded, giving 48 and 64 bits.
  for (const char* hex : {"03 05 41 05 AA BB", "05 05 01 6F 41 03 AA BB"}) {
    SCOPED_TRACE(hex);
    const std::vector<uint8_t> msg = Hex(hex);
    rec::Message_set_MSC2MS r;
    // Fills the record with a nonzero pattern first, so the zeros expected below can only come
    // from the decoder. A record that began as zeros would pass even if the decoder left these
    // fields untouched.
    memset(&r, 0xEE, sizeof r);
    testing::internal::CaptureStderr();
    const DecodeResult res =
        DecodeMessageSet_MSC2MS(msg.data(), &r, static_cast<int32_t>(msg.size() * 8));
    // Ends the capture and drops the text, since RunCases already compares the error line for this
    // kind of overrun.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(res, static_cast<DecodeResult>(msg.size() * 8));
    // Selects the union member to read: kind 2 is the RP-ACK, and the other message in the list is
    // an RP-ERROR. Reading the wrong member would look at unrelated octets.
    const bool ack = r.kind == 2;
    const uint8_t* bits =
        ack ? r.message.RP_RP_ACK_MSC2MS.RP_UserData : r.message.RP_RP_ERROR_MSC2MS.RP_UserData;
    EXPECT_EQ(ack ? r.message.RP_RP_ACK_MSC2MS.RP_UserData_present
                  : r.message.RP_RP_ERROR_MSC2MS.RP_UserData_present,
              0);
    EXPECT_EQ(ack ? r.message.RP_RP_ACK_MSC2MS.RP_UserData_bits
                  : r.message.RP_RP_ERROR_MSC2MS.RP_UserData_bits,
              0);
    EXPECT_EQ(bits[0], 0);
  }
}

// The layers open as the first RP octet says: its direction bit picks the RP
// set, and its kind with that direction the TPDU set; RP-SMMA carries none.
TEST(SmsRelay, LayerNesting) {
  const struct {
    const char* cpHex;  // the CP message
    MessageSetId rpSet;
    const char* rpMessage;
    bool tpdu;
    // Compared only when tpdu is true, so the value in the RP-SMMA row has no effect.
    MessageSetId tpduSet;
  } cases[] = {
      {kCpDataDown.c_str(), kSetMSC2MS, "RP_DATA_MSC2MS", true, kSetSC2MS},
      {kCpDataUp.c_str(), kSetMS2MSC, "RP_DATA_MS2MSC", true, kSetMS2SC},
      {"09 01 02 03 05", kSetMSC2MS, "RP_RP_ACK_MSC2MS", true, kSetSC2MS_ACK},
      {"09 01 05 02 05 41 01 AA", kSetMS2MSC, "RP_RP_ACK_MS2MSC", true, kSetMS2SC_ACK},
      {"09 01 04 05 05 01 6F", kSetMSC2MS, "RP_RP_ERROR_MSC2MS", true, kSetSC2MS_ERR},
      {"09 01 04 04 05 01 6F", kSetMS2MSC, "RP_RP_ERROR_MS2MSC", true, kSetMS2SC_ERR},
      {"09 01 02 06 05", kSetMS2MSC, "RP_RP_SMMA_MS2MSC", false, kSetMS2SC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpHex);
    const std::vector<uint8_t> cp = Hex(c.cpHex);
    rec::Message_set_CM_CP r{};
    ASSERT_GT(DecodeMessageSet_CM_CP(cp.data(), &r, static_cast<int32_t>(cp.size() * 8)), 0);
    // Kind 1 means CP_DATA is the member in use; the union may be read as such only after this
    // check.
    ASSERT_EQ(r.kind, 1);
    const rec::CP_DATA& data = r.message.CP_DATA;
    RpLayerState state;
    // Starts from a set that no row expects, so a call that returns true without storing its
    // choice is noticed.
    MessageSetId set = kSetL3Uplink;
    // This call must come first for each message: it reads the first RP octet and fills state,
    // which the RP_UserData call below depends on. The size is passed in octets, hence the
    // division of the bit count by 8.
    ASSERT_TRUE(SmsInnerLayer("CPUserData", data.CPUserData,
                              static_cast<uint32_t>(data.CPUserData_bits / 8), &state, &set));
    EXPECT_EQ(set, c.rpSet);
    test::Decoded d = DecodeSet(
        set, std::vector<uint8_t>(data.CPUserData, data.CPUserData + data.CPUserData_bits / 8));
    ASSERT_NE(d.tree, nullptr) << d.result;
    auto* chosen = dynamic_cast<const NasUnionValue*>(d.tree.get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->ChosenMember()->Name(), c.rpMessage);
    set = kSetL3Uplink;
    // No data is passed, so the TPDU set can come only from the state left by the CPUserData call.
    // For "09 01 04 05 05 01 6F" the RP octet 05 leads to kSetMSC2MS and then to kSetSC2MS_ERR.
    EXPECT_EQ(SmsInnerLayer("RP_UserData", nullptr, 0, &state, &set), c.tpdu);
    if (c.tpdu) {
      EXPECT_EQ(set, c.tpduSet);
    }
    // A member name that holds no inner layer is refused even when data is present.
    EXPECT_FALSE(SmsInnerLayer("SMSAddress", data.CPUserData, 1, &state, &set));
  }
  // An empty CP-DATA opens nothing and leaves the state as it was.
  RpLayerState state{1, 1};
  MessageSetId set = kSetL3Uplink;
  EXPECT_FALSE(SmsInnerLayer("CPUserData", nullptr, 0, &state, &set));
  EXPECT_EQ(state.kind, 1u);
  EXPECT_EQ(state.direction, 1u);
}

// The printer opens the RP message inside CP-DATA, in the set its first
// octet's direction bit chooses.
NasValue* DecodeNested(MessageSetId set, const uint8_t* data, int32_t bits) {
  DecodeResult result = 0;
  return DecodeMessageSetToValue(set, data, bits, &result);
}

TEST(SmsRelay, PrintedNesting) {
  // The hook is global state shared by the tests in this program. EXPECT is used throughout below,
  // so a failed check still reaches the line that clears it.
  SetNestedDecoder(DecodeNested);
  const std::string down = PrintSet(kSetCM_CP, Hex(kCpDataDown));
  EXPECT_NE(down.find("RP_DATA_MSC2MS"), std::string::npos) << down;
  // The digits come from the semi-octets, low half first: 72 83 01 00 10 F5 reads 2 7 3 8 1 0 0 0
  // 0 1 5, and the filler F is not printed.
  EXPECT_NE(down.find("Address: 27381000015"), std::string::npos) << down;
  const std::string up = PrintSet(kSetCM_CP, Hex(kCpDataUp));
  EXPECT_NE(up.find("RP_DATA_MS2MSC"), std::string::npos) << up;
  // an empty CP-DATA: the RP layer is not opened, the member stands alone
  EXPECT_EQ(PrintSet(kSetCM_CP, Hex("09 01 00")).find("RP_"), std::string::npos);
  SetNestedDecoder(nullptr);
}

// Every message above cut at every octet and mutated: a result or a failure,
// nothing read past the data (the sanitizers watch).
TEST(SmsRelay, CutAndMutated) {
  const std::vector<std::string> msgs = {kCpDataDown,
                                         kCpDataUp,
                                         kRpDataDown,
                                         kRpDataUp,
                                         "03 05 04 01 FF 41 01 AA",
                                         "05 05 02 6F 01 41 02 AA BB",
                                         "06 05"};
  // A fixed seed makes the sequence repeat from run to run, so the index printed with a failure
  // identifies the same message again. The upper 16 bits are used because the low bits of such a
  // generator repeat after short periods.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const std::string& hex : msgs) {
    const std::vector<uint8_t> msg = Hex(hex);
    // Each message goes through all three sets, including those meant for another layer or
    // direction, so wrong first octets are covered as well.
    for (MessageSetId set : {kSetCM_CP, kSetMSC2MS, kSetMS2MSC}) {
      // The range includes 0 and the full size, so the empty message and the uncut one are both
      // decoded. The text is discarded; only the reads matter.
      for (size_t n = 0; n <= msg.size(); ++n)
        PrintSet(set, std::vector<uint8_t>(msg.begin(), msg.begin() + static_cast<long>(n)));
    }
  }
  for (int i = 0; i < 10000; ++i) {
    std::vector<uint8_t> m = Hex(msgs[next() % msgs.size()]);
    const int changes = 1 + static_cast<int>(next() % 3);
    // Changes one to three octets, though the same place may be hit twice or receive its old
    // value. The modulo needs a nonempty message, which the list above guarantees.
    for (int k = 0; k < changes; ++k) m[next() % m.size()] = static_cast<uint8_t>(next());
    const MessageSetId set = (i % 3 == 0) ? kSetCM_CP : (i % 3 == 1) ? kSetMSC2MS : kSetMS2MSC;
    test::Decoded d = DecodeSet(set, m);
    if (d.result >= 0) {
      // A successful decode may not claim more bits than the message has. Printing then walks the
      // tree, which covers the conversion of odd but accepted values.
      EXPECT_LE(d.result, static_cast<DecodeResult>(m.size() * 8)) << i << " " << d.err;
      PrintSet(set, m);
    }
  }
}

}  // namespace
}  // namespace nas
