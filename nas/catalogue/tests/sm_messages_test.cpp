// The session-management messages end to end: octets through the XTID
// message sets, the value tree, its text, and the ERRID lines.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"

namespace nas {
namespace {

using test::Decoded;
using test::Expect;
using test::Hex;
using test::Path;

// Decodes hex messages through the uplink or downlink XTID set and compares the result, the stderr
// text and chosen members of the value tree. Most checks are rows of a Case table: Check turns the
// hex into octets, DecodeSm decodes them from an exact-size buffer, and test::CheckDecoded
// compares the outcome with the row. PrintSm and KindOf decode afresh for the text and the set's
// tag. The last test feeds cut and randomly changed messages to both sets. These two direction
// values serve as the dir argument throughout.
constexpr int32_t kUp = 0;
constexpr int32_t kDown = 1;

// Any value other than kUp selects the downlink set.
MessageSetId SetOf(int32_t dir) {
  return dir == kUp ? kSetXTIDUplink : kSetXTIDDownlink;
}

// The octets lie in a buffer of exactly their size.
Decoded DecodeSm(const std::vector<uint8_t>& msg, int32_t dir) {
  // An empty message still gets one allocated octet, so the pointer is valid while the length
  // passed is 0 bits. For other sizes a sanitizer can catch a read of even one octet past the end.
  auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
  if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
  Decoded d;
  testing::internal::CaptureStderr();
  // Decoded takes ownership of the returned tree. The call sits between the two capture calls
  // because the error lines are written to stderr, and the capture has to be closed before the
  // next one opens.
  d.tree.reset(DecodeMessageSetToValue(SetOf(dir), exact.get(),
                                       static_cast<int32_t>(msg.size() * 8), &d.result));
  d.err = testing::internal::GetCapturedStderr();
  return d;
}

std::string PrintSm(const std::vector<uint8_t>& msg, int32_t dir) {
  Decoded d = DecodeSm(msg, dir);
  // A failed decode gives an empty string, so callers comparing two texts must first rule out that
  // both are empty.
  if (!d.tree) return "";
  // The zero fill keeps the text terminated for the conversion to std::string below, as long as
  // the printed text is shorter than the buffer.
  std::vector<char> text(16384, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(d.tree.get(), 0, out);
  return text.data();
}

// One table row. A message that decodes gives its whole length in bits, as 24 for three octets; a
// refused one gives -7 or -12. The error text is compared in full, so an empty string demands
// silence.
struct Case {
  const char* what;
  std::string hex;
  int32_t dir;
  DecodeResult result;
  const char* err;
  // Rows for refused messages leave this out, which makes it an empty list.
  std::vector<Expect> expect;
};

void Check(const Case& c) {
  // Names the row in every failure message, since all rows of a table are checked from the same
  // line.
  SCOPED_TRACE(c.what);
  test::CheckDecoded(DecodeSm(Hex(c.hex), c.dir), c.result, c.err, c.expect);
}

// Every octet gets a space in front, so the result can be appended straight to a hex string:
// Repeat("00", 2) is " 00 00". A count of 0 gives an empty string.
std::string Repeat(const char* octet, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(" ") + octet;
  return s;
}

// The set's kind of the last decoded message (its tag).
int32_t KindOf(const std::vector<uint8_t>& msg, int32_t dir) {
  Decoded d = DecodeSm(msg, dir);
  auto* u = dynamic_cast<const NasUnionValue*>(d.tree.get());
  // Tags start at 1 while chosenIndex starts at 0. A failed decode leaves a null tree, the cast
  // yields null, and the answer is 0, which no chosen member can have.
  return u == nullptr ? 0 : static_cast<int32_t>(u->chosenIndex) + 1;
}

// Header, NSAPI 5 and SAPI 3, then the QoS 23 91 1F behind its length 3. 0x23 is 00 100 011, delay
// class 4 and reliability 3; 0x91 is 1001 0 001, peak throughput 9 and precedence 1; 0x1F is mean
// throughput 31. The address and the access point name follow, 22 octets or 176 bits in all.
constexpr const char* kRequest =
    "0A 41 05 03 03 23 91 1F 02 01 21 28 09 08 69 6E 74 65 72 6E 65 74";
// The QoS has 11 octets here, which reach as far as the transfer delay: 0x4B is 010010 11, and the
// upper six bits are 18. The last octet is the radio priority, so the message is 16 octets long.
constexpr const char* kAccept = "8A 42 03 0B 23 91 1F 72 99 40 FF 74 4B 40 40 01";
// An element of 11 octets: tag, length 9 and nine value octets. The leading space lets it be
// appended to a message.
constexpr const char* kPco = " 27 09 80 80 21 02 01 02 00 0D 00";
// Secondary activation request up to the linked TI (NSAPI 5, SAPI 3, QoS).
constexpr const char* kSecondaryHead = "0A 4D 05 03 03 23 91 1F";
// The tests put the bearer capability, with its length octet, between this head and the tail,
// because its size is what they vary.
constexpr const char* kMbmsRequestHead = "0A 56 05 03";
// The multicast address of two octets and an access point name of one octet, each behind its
// length.
constexpr const char* kMbmsRequestTail = " 02 01 21 01 41";

// The transaction identifier, the messages both sets hold, and a header cut
// short.
TEST(SmMessages, Header) {
  // In 7A the three bits after the flag are 7, which announces extension octets. 85 has its top
  // bit set, so it is the last one, and its low seven bits give 5. In 7A 05 81 the clear top bit
  // of 05 lets another octet follow, yet the value stays 5 from the first. Each extension octet
  // moves the body by 8 bits, from 16 to 24 and then 32. A header that never reaches a type octet
  // gives -7 without an error line, while a body that fails prints one.
  const Case cases[] = {
      {"flag 1, value 0: the body from bit 16",
       "8A 55 24",
       kDown,
       24,
       "",
       {{"TI_Flag", Expect::kValue, 1},
        {"TI_Value", Expect::kValue, 0},
        {"TI_Value", Expect::kLoc, 0, 0},
        {"SmCause/SMCauseValue", Expect::kValue, 0x24}}},
      {"one extension octet: the extended value, the body from bit 24",
       "7A 85 55 24",
       kUp,
       32,
       "",
       {{"TI_Flag", Expect::kValue, 0},
        {"TI_Value", Expect::kValue, 5},
        {"SmCause/SMCauseValue", Expect::kValue, 0x24},
        {"SmCause/SMCauseValue", Expect::kLoc, 24, 8}}},
      {"two extension octets: the value of the first, the body from bit 32",
       "7A 05 81 55 24",
       kUp,
       40,
       "",
       {{"TI_Value", Expect::kValue, 5}, {"SmCause/SMCauseValue", Expect::kValue, 0x24}}},
      {"a body that fails leaves the header unread", "DA 55", kUp, -7,
       "<ERRID:3328> Message too short decoding subfield SmCause\n"},
      {"extension octets to the end of the data", "7A 05 01", kDown, -7, ""},
      {"an extension octet and no type", "7A 85", kUp, -7, ""},
      {"an empty modification request after an extension octet",
       "7A 85 4A",
       kUp,
       24,
       "",
       {{"ReqLlcSapi", Expect::kAbsent}, {"spare_padding", Expect::kLoc, 24, 0}}},
  };
  for (const Case& c : cases) Check(c);

  // The wrapper tests the header on its own, whoever calls it.
  for (const char* hex : {"0A", "7A 85", "7A 05 05 05", ""}) {
    // In turn: no type octet, no type after a finished extension, an extension that never ends,
    // and no data at all.
    SCOPED_TRACE(hex);
    const std::vector<uint8_t> m = Hex(hex);
    // The record is not looked at afterwards; only the return code matters.
    rec::MODIFY_PDP_CONTEXT_ACCEPT_UP r{};
    EXPECT_EQ(DecodeL3_MODIFY_PDP_CONTEXT_ACCEPT_UP(
                  BitSource::FromBits(m.data(), static_cast<int32_t>(m.size() * 8)), 0, &r,
                  static_cast<int32_t>(m.size() * 8)),
              kDecodeTooShort);
  }

  // The three messages of both sets: one tree, under tags 6, 7, 9 up and 9,
  // 10, 12 down.
  const std::pair<const char*, std::pair<int32_t, int32_t>> shared[] = {
      {"8A 46 24", {6, 9}}, {"8A 47", {7, 10}}, {"8A 55 24", {9, 12}}};
  // The sets number their members separately, so the tag differs by direction: type 46 is 6 up and
  // 9 down. The printed text must still be the same.
  for (const auto& [hex, tags] : shared) {
    SCOPED_TRACE(hex);
    EXPECT_EQ(KindOf(Hex(hex), kUp), tags.first);
    EXPECT_EQ(KindOf(Hex(hex), kDown), tags.second);
    const std::string up = PrintSm(Hex(hex), kUp);
    // Without this check two failed decodes would compare as equal empty strings.
    ASSERT_NE(up, "");
    EXPECT_EQ(up, PrintSm(Hex(hex), kDown));
  }
}

TEST(SmMessages, Activation) {
  const std::string request = kRequest;
  const std::string accept = kAccept;
  // A size outside an element's limits refuses the whole message with -12, even for an optional
  // element such as an empty access point name. An optional element that runs past the end only
  // costs itself: a line is printed, the member is absent and the result still covers all octets.
  // Optional elements are looked for in one fixed order, so with the PCO first, 28 01 41 ends up
  // as 24 bits of spare padding. Padding keeps at most 4800 bits, but its location gives the true
  // 5000, from (1 + 624) * 8. In 0x52 the low half is the priority 2 and the high half the spare
  // 5.
  const Case cases[] = {
      {"request",
       kRequest,
       kUp,
       176,
       "",
       {{"ReqNsapi/NSAPIValue", Expect::kValue, 5},
        {"ReqLlcSapi/LLCSAPIValue", Expect::kValue, 3},
        {"ReqQos/DelayClass", Expect::kValue, 4},
        {"ReqQos/ReliabilityClass", Expect::kValue, 3},
        {"ReqQos/PeakThroughput", Expect::kValue, 9},
        {"ReqQos/PrecedenceClass", Expect::kValue, 1},
        {"ReqQos/MeanThroughput", Expect::kValue, 31},
        {"ReqPdpAddr/PDPTypeNumber", Expect::kValue, 0x21},
        {"ReqPdpAddr/AddressInformation", Expect::kBits, 0},
        {"AccessPointName/text", Expect::kBits, 72},
        {"ProtocolCfgOpt", Expect::kAbsent},
        {"RequestType", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 0}}},
      {"request: a QoS of two octets", "0A 41 05 03 02 23 91", kUp, -12,
       "<ERRID:3186> Size error decoding IE ReqQos\n"},
      {"request: a QoS of 17 octets keeps the first 16",
       "0A 41 05 03 11 23 91 1F 72 99 40 FF 74 4B 40 40 01 02 03 04 05 06 02 01 21",
       kUp,
       25 * 8,
       "",
       {{"ReqQos/MaximumSDUSize", Expect::kValue, 0x99},
        {"ReqPdpAddr/PDPTypeNumber", Expect::kValue, 0x21}}},
      {"request: a PDP address of one octet", "0A 41 05 03 03 23 91 1F 01 01", kUp, -12,
       "<ERRID:3189> Size error decoding IE ReqPdpAddr\n"},
      {"request: an access point name of no octets", "0A 41 05 03 03 23 91 1F 02 01 21 28 00", kUp,
       -12, "<ERRID:3193> Size error decoding IE AccessPointName\n"},
      {"request: the request type in the last octet",
       request + " A1",
       kUp,
       184,
       "",
       {{"RequestType", Expect::kValue, 1}, {"RequestType", Expect::kLoc, 180, 4}}},
      {"request: an access point name cut off",
       "0A 41 05 03 03 23 91 1F 02 01 21 28 09 08 69 6E",
       kUp,
       16 * 8,
       "<ERRID:3195> Message too short decoding subfield AccessPointName\n",
       {{"AccessPointName", Expect::kAbsent}, {"spare_padding", Expect::kLoc, 128, 0}}},
      {"request: the PCO before the access point name",
       "0A 41 05 03 03 23 91 1F 02 01 21 27 01 80 28 01 41",
       kUp,
       17 * 8,
       "",
       {{"AccessPointName", Expect::kAbsent},
        {"ProtocolCfgOpt/ConfigurationProtocol", Expect::kValue, 0},
        {"spare_padding", Expect::kBits, 24}}},
      {"request: an unknown element after the mandatory fields",
       "0A 41 05 03 03 23 91 1F 02 01 21 55 02 01 02 28 01 41",
       kUp,
       18 * 8,
       "",
       {{"AccessPointName", Expect::kAbsent}, {"spare_padding", Expect::kBits, 56}}},
      {"request: 5000 bits after the mandatory fields keep 4800",
       "0A 41 05 03 03 23 91 1F 02 01 21 55" + Repeat("00", 624),
       kUp,
       (11 + 625) * 8,
       "",
       {{"spare_padding", Expect::kBits, 4800}, {"spare_padding", Expect::kLoc, 88, 5000}}},
      {"accept",
       kAccept,
       kDown,
       128,
       "",
       {{"TI_Flag", Expect::kValue, 1},
        {"NegotiatedQos/MaximumSDUSize", Expect::kValue, 153},
        {"NegotiatedQos/MaximumBitRateForUplink", Expect::kValue, 64},
        {"NegotiatedQos/MaximumBitRateForDownlink", Expect::kValue, 255},
        {"NegotiatedQos/TransferDelay", Expect::kValue, 18},
        {"RadioPriority/RadioPriority", Expect::kValue, 1},
        {"ProtocolCfgOpt", Expect::kAbsent}}},
      {"accept with protocol configuration options",
       accept + kPco,
       kDown,
       216,
       "",
       {{"ProtocolCfgOpt/ConfigurationProtocol", Expect::kValue, 0},
        {"spare_padding", Expect::kBits, 0}}},
      {"accept: a packet flow identifier of two octets", accept + " 34 02 01 02", kDown, -12,
       "<ERRID:3399> Size error decoding IE PacketFlowId\n"},
      {"accept: the radio priority octet 0x52",
       "8A 42 03 03 23 91 1F 52",
       kDown,
       64,
       "",
       {{"RadioPriority/RadioPriority", Expect::kValue, 2},
        {"SpareHalfOctet", Expect::kValue, 5},
        {"SpareHalfOctet", Expect::kLoc, 56, 4}}},
      {"accept: a connectivity type",
       accept + " B2",
       kDown,
       136,
       "",
       {{"Connectivitytype/ConnectivityType", Expect::kValue, 2}}},
      {"reject ending after the cause",
       "8A 43 1A",
       kDown,
       24,
       "",
       {{"SmCause/SMCauseValue", Expect::kValue, 0x1A}, {"ProtocolCfgOpt", Expect::kAbsent}}},
      {"reject: options announced longer than the data: the short text alone",
       "8A 43 1A 27 05 80",
       kDown,
       48,
       "<ERRID:3415> Message too short decoding subfield ProtocolCfgOpt\n",
       {{"ProtocolCfgOpt", Expect::kAbsent}, {"spare_padding", Expect::kLoc, 48, 0}}},
      {"the mobile's reject of a network request",
       "0A 45 1A",
       kUp,
       24,
       "",
       {{"ProtocolConfigOpt", Expect::kAbsent}}},
      {"network request: an access point name",
       "8A 44 02 01 21 28 01 41",
       kDown,
       64,
       "",
       {{"OfferedPdpAddr/PDPTypeNumber", Expect::kValue, 0x21},
        {"AccessPointName/text", Expect::kBits, 8}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(SmMessages, SecondaryActivation) {
  const std::string head = kSecondaryHead;
  // The linked TI uses the same extension rule as the header: 70 alone promises an octet that its
  // length 1 does not hold, so this mandatory element fails the message with -7. With 70 85 the
  // value is 5. In the TFT, A2 is 101 0 0010, operation 5 with two filters, and 01 02 fills it
  // exactly. A1 announces one filter and leaves 02 over, so the TFT is dropped with a line; its
  // octets still count as used and do not turn into padding.
  const Case cases[] = {
      {"a linked TI of one octet announcing an extension", head + " 01 70", kUp, -7,
       "<ERRID:3221> Error decoding subfield LinkedTi\n"},
      {"an extended linked TI",
       head + " 02 70 85",
       kUp,
       88,
       "",
       {{"LinkedTi/TIValue", Expect::kValue, 5}, {"LinkedTi/TIFlag", Expect::kValue, 0}}},
      {"a linked TI of three octets", head + " 03 70 85 00", kUp, -12,
       "<ERRID:3220> Size error decoding IE LinkedTi\n"},
      {"device properties in the last octet",
       head + " 01 20 C1",
       kUp,
       88,
       "",
       {{"Deviceproperties/Deviceproperties", Expect::kValue, 1}, {"Tft", Expect::kAbsent}}},
      {"a TFT deleting two packet filters",
       head + " 01 20 36 03 A2 01 02",
       kUp,
       15 * 8,
       "",
       {{"Tft/TFTOperationCode", Expect::kValue, 5}, {"Tft/PacketFilters", Expect::kCount, 2}}},
      {"a TFT its decoder does not use whole",
       head + " 01 20 36 03 A1 01 02",
       kUp,
       15 * 8,
       "<ERRID:3225> Error decoding subfield Tft\n",
       {{"Tft", Expect::kAbsent}, {"spare_padding", Expect::kBits, 0}}},
      {"a TFT of no octets", head + " 01 20 36 00", kUp, -12,
       "<ERRID:3224> Size error decoding IE Tft\n"},
      {"network's request: a linked TI of one octet announcing an extension",
       "8A 5B 03 23 91 1F 01 F0", kDown, -7, "<ERRID:3554> Error decoding subfield LinkedTi\n"},
      {"accept: the PCO, then the packet flow identifier out of order",
       "8A 4E 03 03 23 91 1F 01 27 01 80 34 01 05",
       kDown,
       14 * 8,
       "",
       {{"PacketFlowId", Expect::kAbsent},
        {"ProtocolConfigOpt", Expect::kPresent},
        {"spare_padding", Expect::kBits, 24}}},
      {"reject", "8A 4F 1A", kDown, 24, "", {{"SmCause/SMCauseValue", Expect::kValue, 0x1A}}},
      {"the mobile's reject of a network request",
       "0A 5C 1A 27 01 80",
       kUp,
       48,
       "",
       {{"ProtocolCfgOpt", Expect::kPresent}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(SmMessages, Modification) {
  // Every element of the mobile's request is optional, so the two header octets alone are a full
  // message of 16 bits. The 255-octet QoS is 11 octets plus 244 zeros; values after the first 16
  // are not kept, but all 255 are stepped over, which gives (5 + 255) * 8. 0x81 is a half-octet
  // element, tag 8 and value 1. With the SAPI ahead of the QoS, the five QoS octets are left as 40
  // bits of padding.
  const Case cases[] = {
      {"an empty request",
       "0A 4A",
       kUp,
       16,
       "",
       {{"ReqLlcSapi", Expect::kAbsent},
        {"ReqNewQos", Expect::kAbsent},
        {"NewTft", Expect::kAbsent},
        {"ProtocolConfigOpt", Expect::kAbsent},
        {"Deviceproperties", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 0}}},
      {"request: a new QoS of two octets", "0A 4A 30 02 23 91", kUp, -12,
       "<ERRID:3257> Size error decoding IE ReqNewQos\n"},
      {"network's request: a QoS of 255 octets keeps the first 16",
       "8A 48 01 03 FF 23 91 1F 72 99 40 FF 74 4B 40 40" + Repeat("00", 244),
       kDown,
       (5 + 255) * 8,
       "",
       {{"NewQos/TransferDelay", Expect::kValue, 18}, {"spare_padding", Expect::kBits, 0}}},
      {"network's accept with only 0x81",
       "8A 4B 81",
       kDown,
       24,
       "",
       {{"NewRadioPriority/RadioPriority", Expect::kValue, 1},
        {"NegotiatedQos", Expect::kAbsent},
        {"NegotiatedLlcSapi", Expect::kAbsent}}},
      {"network's accept: the SAPI, then the QoS out of order",
       "8A 4B 32 03 30 03 23 91 1F",
       kDown,
       9 * 8,
       "",
       {{"NegotiatedQos", Expect::kAbsent},
        {"NegotiatedLlcSapi/LLCSAPIValue", Expect::kValue, 3},
        {"spare_padding", Expect::kBits, 40}}},
      {"network's reject", "8A 4C 1A", kDown, 24, "", {{"ProtocolConfigOpt", Expect::kAbsent}}},
      {"the mobile's accept",
       "0A 49 27 01 80",
       kUp,
       40,
       "",
       {{"ProtocolConfigOpt", Expect::kPresent}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(SmMessages, Deactivation) {
  // The context status may be empty: it is then present with 0 bits, located at bit 40 just behind
  // its length. 17 octets are refused with -12, and a length of 4 with only two octets left drops
  // the element but not the message. In 0A 46 24 91 35 01 A0 the tear-down flag is the low half of
  // 91, and the status value starts after six octets, at bit 48.
  const Case cases[] = {
      {"status with its cause alone",
       "8A 55 24",
       kUp,
       24,
       "",
       {{"SmCause/SMCauseValue", Expect::kValue, 0x24}, {"spare_padding", Expect::kBits, 0}}},
      {"status without its cause", "8A 55", kUp, -7,
       "<ERRID:3328> Message too short decoding subfield SmCause\n"},
      {"request: an MBMS context status of no octets",
       "8A 46 24 35 00",
       kDown,
       40,
       "",
       {{"MBMSContextStatus", Expect::kBits, 0}, {"MBMSContextStatus", Expect::kLoc, 40, 0}}},
      {"request: an MBMS context status of 17 octets", "8A 46 24 35 11" + Repeat("00", 17), kDown,
       -12, "<ERRID:3296> Size error decoding IE MBMSContextStatus\n"},
      {"request: an MBMS context status cut off",
       "8A 46 24 35 04 01 02",
       kDown,
       56,
       "<ERRID:3298> Message too short decoding subfield MBMSContextStatus\n",
       {{"MBMSContextStatus", Expect::kAbsent}, {"spare_padding", Expect::kBits, 0}}},
      {"request: tear down, then the status",
       "0A 46 24 91 35 01 A0",
       kUp,
       56,
       "",
       {{"TearDownInd/TDIFlag", Expect::kValue, 1},
        {"MBMSContextStatus", Expect::kBits, 8},
        {"MBMSContextStatus", Expect::kLoc, 48, 8}}},
      {"accept", "0A 47 35 01 A0", kUp, 40, "", {{"MBMSContextStatus", Expect::kBits, 8}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(SmMessages, Mbms) {
  const std::string head = kMbmsRequestHead;
  const std::string tail = kMbmsRequestTail;
  // The full request has 4 + 3 + 5 = 12 octets; rows with options append them to it.
  const std::string request = head + " 02 40 80" + tail;
  // A one-octet bearer capability still has its second member in the tree, with value 0 and
  // location 0. Options behind tag 35 may not be empty here, unlike the context status with the
  // same tag; 251 octets give 2008 bits from octet 14. In the group identity, 12 34 56 is the
  // service and 21 F3 54 holds digits, low half first: MCC 1 2 3, then F as the third MNC digit,
  // and 4 5 as the first two. Three octets leave the digits out, four fail with -7 and seven with
  // -12.
  const Case cases[] = {
      {"request",
       request,
       kUp,
       12 * 8,
       "",
       {{"ReqMbmsNsapi", Expect::kValue, 5},
        {"ReqMbmsNsapi", Expect::kLoc, 16, 8},
        {"SupportedMBMSBearerCapabilities/MaximumBitRateDownlink", Expect::kValue, 0x40},
        {"SupportedMBMSBearerCapabilities/MaximumBitRateDownlinkExt", Expect::kValue, 0x80},
        {"AccessPointName/text", Expect::kBits, 8}}},
      {"request: a bearer capability of one octet",
       head + " 01 40" + tail,
       kUp,
       11 * 8,
       "",
       {{"SupportedMBMSBearerCapabilities/MaximumBitRateDownlink", Expect::kValue, 0x40},
        {"SupportedMBMSBearerCapabilities/MaximumBitRateDownlinkExt", Expect::kValue, 0},
        {"SupportedMBMSBearerCapabilities/MaximumBitRateDownlinkExt", Expect::kLoc, 0, 0},
        {"RequestedMulticastAddress/PDPTypeNumber", Expect::kValue, 0x21}}},
      {"request: a bearer capability of three octets", head + " 03 40 80 00" + tail, kUp, -12,
       "<ERRID:3343> Size error decoding IE SupportedMBMSBearerCapabilities\n"},
      {"request: configuration options of no octets", request + " 35 00", kUp, -12,
       "<ERRID:3353> Size error decoding IE MBMSProtocolConfigOpts\n"},
      {"request: device properties alone",
       request + " C1",
       kUp,
       13 * 8,
       "",
       {{"MBMSProtocolConfigOpts", Expect::kAbsent},
        {"Deviceproperties/Deviceproperties", Expect::kValue, 1},
        {"spare_padding", Expect::kBits, 0}}},
      {"request: configuration options of 251 octets",
       request + " 35 FB" + Repeat("5A", 251),
       kUp,
       (14 + 251) * 8,
       "",
       {{"MBMSProtocolConfigOpts", Expect::kBits, 2008},
        {"MBMSProtocolConfigOpts", Expect::kLoc, 14 * 8, 2008}}},
      {"accept: a group identity of six octets",
       "8A 57 06 12 34 56 21 F3 54 03",
       kDown,
       80,
       "",
       {{"TempMobileGroupId/MBMSServiceId", Expect::kValue, 0x123456},
        {"TempMobileGroupId/Numbers/MCC1", Expect::kValue, 1},
        {"TempMobileGroupId/Numbers/MCC2", Expect::kValue, 2},
        {"TempMobileGroupId/Numbers/MCC3", Expect::kValue, 3},
        {"TempMobileGroupId/Numbers/MNC1", Expect::kValue, 4},
        {"TempMobileGroupId/Numbers/MNC2", Expect::kValue, 5},
        {"TempMobileGroupId/Numbers/MNC3", Expect::kValue, 15},
        {"NegotiatedLlcSapi/LLCSAPIValue", Expect::kValue, 3}}},
      {"accept: the service identity alone",
       "8A 57 03 12 34 56 03",
       kDown,
       56,
       "",
       {{"TempMobileGroupId/MBMSServiceId", Expect::kValue, 0x123456},
        {"TempMobileGroupId/MBMSServiceId", Expect::kLoc, 24, 24},
        {"TempMobileGroupId/Numbers", Expect::kAbsent},
        {"NegotiatedLlcSapi/LLCSAPIValue", Expect::kValue, 3}}},
      {"accept: a group identity of four octets", "8A 57 04 12 34 56 21 03", kDown, -7,
       "<ERRID:3571> Error decoding subfield TempMobileGroupId\n"},
      {"accept: a group identity of seven octets", "8A 57 07 12 34 56 21 F3 54 00 03", kDown, -12,
       "<ERRID:3570> Size error decoding IE TempMobileGroupId\n"},
      {"the mobile's reject ending after its header", "0A 5A", kUp, -7,
       "<ERRID:3365> Message too short decoding subfield SmCause\n"},
      {"the network's reject ending after its header", "8A 58", kDown, -7,
       "<ERRID:3585> Message too short decoding subfield SmCause\n"},
      {"the network's request",
       "8A 59 05 02 01 21 01 41 35 01 80",
       kDown,
       88,
       "",
       {{"LinkedNSAPI/NSAPIValue", Expect::kValue, 5},
        {"MBMSProtocolConfigOpts", Expect::kBits, 8}}},
  };
  for (const Case& c : cases) Check(c);

  // The same octets after the header through both rejects: one tree each.
  const std::string up = PrintSm(Hex("0A 5A 1A 35 01 80"), kUp);
  // The options are looked for in the text rather than in the tree, so this also covers printing
  // of the element.
  const std::string down = PrintSm(Hex("8A 58 1A 35 01 80"), kDown);
  EXPECT_NE(up.find("MBMSProtocolConfigOpts"), std::string::npos) << up;
  EXPECT_NE(down.find("MBMSProtocolConfigOpts"), std::string::npos) << down;
}

// Every message above cut at every octet through both sets, and 10,000
// seeded mutations per set: a result within the data or a failure, nothing
// read or written out of place (the sanitizers watch).
TEST(SmMessages, CutAndMutated) {
  const std::string request = kRequest;
  const std::string accept = kAccept;
  // Mostly the longer forms, with several optional elements in the order their decoders look for
  // them, so that cuts and changes reach as many of them as possible. No entry may be empty, since
  // the mutation loop divides by the message size.
  const std::vector<std::pair<std::string, int32_t>> msgs = {
      {request + " A1", kUp},
      {request + kPco + " A1", kUp},
      {accept + " 2B 02 01 21" + kPco + " 34 01 05 B1", kDown},
      {std::string(kSecondaryHead) + " 02 70 85 36 03 A2 01 02 27 01 80 C1", kUp},
      {"8A 4E 03 03 23 91 1F 01 34 01 05 27 01 80", kDown},
      {"7A 05 81 4A 32 03 30 03 23 91 1F 31 03 A2 01 02 27 01 80 C1", kUp},
      {"8A 48 01 03 03 23 91 1F 2B 02 01 21 34 01 05 27 01 80 36 01 20", kDown},
      {"8A 4B 30 03 23 91 1F 32 03 81 34 01 05 27 01 80", kDown},
      {"8A 46 24 91 27 01 80 35 01 A0", kDown},
      {"0A 46 24 91 27 01 80 35 01 A0", kUp},
      {"8A 47 27 01 80 35 01 A0", kDown},
      {std::string(kMbmsRequestHead) + " 02 40 80" + kMbmsRequestTail + " 35 01 80 C1", kUp},
      {"8A 57 06 12 34 56 21 F3 54 03 35 01 80", kDown},
      {"8A 59 05 02 01 21 01 41 35 01 80", kDown},
      {"0A 5A 1A 35 01 80", kUp},
      {"8A 58 1A 35 01 80", kDown},
      {"8A 55 24", kUp},
  };
  for (const auto& [hex, dir] : msgs) {
    const std::vector<uint8_t> msg = Hex(hex);
    // Starts at 0 and includes the full size, so both the empty and the uncut message are tried.
    for (size_t n = 0; n <= msg.size(); ++n) {
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      // The other direction is tried too: there the same type octet may name another message or
      // none.
      for (int32_t d : {kUp, kDown}) PrintSm(cut, d);
    }
  }
  // A fixed start value makes every run produce the same inputs. It is not reset between the
  // directions, so the second set gets different mutations.
  uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, and the users below take small
    // remainders, so only the upper 16 bits are handed out.
    return seed >> 16;
  };
  for (int32_t dir : {kUp, kDown}) {
    for (int i = 0; i < 10000; ++i) {
      std::vector<uint8_t> m = Hex(msgs[next() % msgs.size()].first);
      // One to three octets are overwritten; a position may be hit twice, and the new value may
      // equal the old one.
      const int changes = 1 + static_cast<int>(next() % 3);
      for (int k = 0; k < changes; ++k) m[next() % m.size()] = static_cast<uint8_t>(next());
      // About one message in four is also shortened, to any length from 0 to its full size. It
      // never grows.
      if (next() % 4 == 0) m.resize(next() % (m.size() + 1));
      Decoded d = DecodeSm(m, dir);
      // A failure of any code is accepted; a success must not claim more bits than the message
      // has.
      if (d.result >= 0) {
        EXPECT_LE(d.result, static_cast<DecodeResult>(m.size() * 8)) << i << " " << d.err;
        // Decodes the message again and prints it, so the printer also meets trees with odd
        // values.
        PrintSm(m, dir);
      }
    }
  }
}

}  // namespace
}  // namespace nas
