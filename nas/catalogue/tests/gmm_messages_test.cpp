// The GPRS mobility-management message bodies end to end: octets through the
// layer-3 message sets, the value tree, its text, and the ERRID lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"

namespace nas {
namespace {

using test::Decoded;
using test::DecodeMode;
using test::Expect;
using test::Hex;
using test::Path;
using test::PrintMode;

// One row of the tables below. It names the message set to decode with, so a single table can mix
// both directions, and it is aggregate-initialised, so the order of the fields matters to every
// row.
struct Case {
  const char* what;
  // The octets are separated by spaces, so text appended to a base message has to begin with one:
  // " B1" after "56" stays a separate octet. A string rather than a pointer lets a row hold such a
  // concatenation.
  std::string hex;
  int32_t mode;  // 0 uplink, 1 downlink
  // Zero or more is the number of bits taken, which for the rows here is the whole message: 11
  // octets give 88. Negative is a failure: -12 goes with the size errors and -7 with the missing
  // mandatory fields.
  DecodeResult result;
  // Text does not imply failure. The row with the overlong codec list expects both 248 bits and an
  // ERRID line.
  const char* err;
  // Checks on single fields by their path in the decoded tree. kLoc takes a bit position and a
  // width, kBits a width alone. Failing rows leave the list out, which makes it empty.
  std::vector<Expect> expect;
};

void Check(const Case& c) {
  // The rows of a table share one test, so without the trace a failed expectation would not say
  // which row it belongs to.
  SCOPED_TRACE(c.what);
  test::CheckDecoded(DecodeMode(Hex(c.hex), c.mode), c.result, c.err, c.expect);
}

// The 28 octets (224 bits) end with the radio access capability, whose length octet is 07. Rows
// that append optional elements rely on that, as the appended octets start right after it.
constexpr const char* kAttachRequest =
    "08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00";
// The first octet is 18 where the other messages have 08: the upper half is the skip indicator,
// and the message must still be recognised. Octet 21 holds ForceToStandby 2 over AttachResult 1,
// and octet 12 holds the TOM8 priority 1 over the SMS priority 2.
constexpr const char* kAttachAccept = "18 02 21 49 12 62 F2 20 12 34 56";
constexpr const char* kRauAccept = "08 09 00 49 62 F2 20 12 34 56";

// Mobile to network (and the attach request and status of the downlink set).
TEST(GmmMessages, Uplink) {
  // Shared by the first two rows, so both sets must yield the same fields. Octet 5 is 71: its
  // upper half is the key sequence number 7 at bit 40, its lower half the attach type 1. The area
  // identity stores digits with the lower half first, so 62 F2 20 gives MCC 2, 6, 2, then MNC3 15,
  // MNC1 0 and MNC2 2.
  const std::vector<Expect> attach = {{"AttachType/TypeOfAttach", Expect::kValue, 1},
                                      {"GprsCiphKeySequenceNum", Expect::kValue, 7},
                                      {"GprsCiphKeySequenceNum", Expect::kLoc, 40, 4},
                                      {"OldRoutingAreaId/MCC1", Expect::kValue, 2},
                                      {"OldRoutingAreaId/MCC2", Expect::kValue, 6},
                                      {"OldRoutingAreaId/MCC3", Expect::kValue, 2},
                                      {"OldRoutingAreaId/MNC1", Expect::kValue, 0},
                                      {"OldRoutingAreaId/MNC2", Expect::kValue, 2},
                                      {"OldRoutingAreaId/MNC3", Expect::kValue, 15},
                                      {"MsNetwkCpblty/GEA_2", Expect::kValue, 1},
                                      {"MsRadioAccessCpblty", Expect::kPresent},
                                      {"OldPTmsiSign", Expect::kAbsent},
                                      {"spare_padding", Expect::kBits, 0}};
  // An element whose length is out of range ends the decode with -12, but content that cannot be
  // read does not: after five octets of FF the signature 19 AA BB CC is still found, with 24 bits.
  // In the update request D1 fills Deviceproperties, and the E1 after it is left as 8 bits of
  // padding. In the authentication response the tag 22 is octet 3, so its value starts at bit 32.
  const Case cases[] = {
      {"attach request", kAttachRequest, 0, 224, "", attach},
      {"attach request in the downlink set", kAttachRequest, 1, 224, "", attach},
      {"attach request: a radio access capability its program cannot read",
       "08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 05 FF FF FF FF FF 19 AA BB CC",
       0,
       30 * 8,
       "",
       {{"OldPTmsiSign", Expect::kBits, 24}, {"spare_padding", Expect::kBits, 0}}},
      {"attach request: a classmark 3 of no octets",
       "08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00 20 00",
       0,
       30 * 8,
       "",
       {{"MobileStationClassmark3", Expect::kPresent}}},
      {"attach request: a codec list announced longer than the data: the short text alone",
       std::string(kAttachRequest) + " 40 05 01",
       0,
       31 * 8,
       "<ERRID:685> Message too short decoding subfield SupportedCodecs\n",
       {{"SupportedCodecs", Expect::kAbsent}, {"spare_padding", Expect::kBits, 0}}},
      {"attach request: a radio access capability of four octets",
       "08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 04 15 93 03 2A", 0, -12,
       "<ERRID:658> Size error decoding IE MsRadioAccessCpblty\n"},
      {"routing area update request: 0xD1 then 0xE1",
       "08 08 71 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00 D1 E1",
       0,
       19 * 8,
       "",
       {{"UpdateType/UpdateTypeValue", Expect::kValue, 1},
        {"PTMSItype", Expect::kAbsent},
        {"Deviceproperties/Deviceproperties", Expect::kValue, 1},
        {"spare_padding", Expect::kBits, 8}}},
      {"authentication and ciphering response: a 32-bit parameter",
       "08 13 00 22 11 22 33 44",
       0,
       64,
       "",
       {{"AuthParamResp", Expect::kValue, 0x11223344},
        {"AuthParamResp", Expect::kLoc, 32, 32},
        {"Imeisv", Expect::kAbsent}}},
      {"authentication and ciphering failure: a parameter of 13 octets",
       "08 1C 15 30 0D 00 01 02 03 04 05 06 07 08 09 0A 0B 0C", 0, -12,
       "<ERRID:760> Size error decoding IE AuthFailureParam\n"},
      {"detach request: a signature of four octets", "08 05 01 19 04 11 22 33 44", 0, -12,
       "<ERRID:720> Size error decoding IE PTmsiSign\n"},
      {"identity response: two octets of identity", "08 16 02 F4 12", 0, -12,
       "<ERRID:767> Size error decoding IE MobileId\n"},
      {"service request: the length of the P-TMSI at the end", "08 0C 71", 0, -7,
       "<ERRID:900> Message too short decoding subfield PTmsi\n"},
      {"service request",
       "08 0C 71 05 F4 12 34 56 78 32 02 20 00",
       0,
       13 * 8,
       "",
       {{"CiphKeySequenceNumCiphKeySequenceNum", Expect::kValue, 1},
        {"ServType", Expect::kValue, 7},
        {"PdpContextStatus/NSAPI_05", Expect::kValue, 1}}},
      {"status",
       "08 20 07",
       0,
       24,
       "",
       {{"GMMCause/GMMCauseValue", Expect::kValue, 7}, {"spare_padding", Expect::kBits, 0}}},
      {"status without its cause", "08 20", 1, -7,
       "<ERRID:883> Message too short decoding subfield GMMCause\n"},
  };
  for (const Case& c : cases) Check(c);
}

// Network to mobile.
TEST(GmmMessages, Downlink) {
  // Strings, because two character pointers cannot be joined with +.
  const std::string accept = kAttachAccept;
  const std::string rau = kRauAccept;
  // Optional elements are matched in a fixed order. With 8C before 25 07 the cause comes too late
  // and becomes 16 bits of padding, yet the result still covers all 14 octets; the other way round
  // both are decoded. B1 carries tag and value in one octet, so it adds just 8 bits. An element of
  // length 0 is kept with 0 bits, unlike one that is not sent, which is absent. The PLMN list of
  // 18 octets is six entries of three, and it is consumed whole.
  const Case cases[] = {
      {"attach accept: the skip indicator takes no part in the key",
       kAttachAccept,
       1,
       88,
       "",
       {{"AttachResult/ResultOfAttach", Expect::kValue, 1},
        {"ForceToStandby", Expect::kValue, 2},
        {"ForceToStandby", Expect::kLoc, 16, 4},
        {"RadioPriorityForSMS/RadioPriority", Expect::kValue, 2},
        {"RadioPriorityForTOM8/RadioPriority", Expect::kValue, 1},
        {"RoutingAreaId/MCC2", Expect::kValue, 6},
        {"CellNotif", Expect::kAbsent}}},
      {"attach accept: an allocated P-TMSI of six octets", (accept + " 18 06 F4 12 34 56 78 90"), 1,
       -12, "<ERRID:1443> Size error decoding IE AllocatedPTmsi\n"},
      {"attach accept: cell notification, then the cause out of order",
       (accept + " 8C 25 07"),
       1,
       14 * 8,
       "",
       {{"CellNotif", Expect::kPresent},
        {"GMMCause", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 16}}},
      {"attach accept: the cause, then cell notification",
       (accept + " 25 07 8C"),
       1,
       14 * 8,
       "",
       {{"GMMCause/GMMCauseValue", Expect::kValue, 7},
        {"CellNotif", Expect::kPresent},
        {"spare_padding", Expect::kBits, 0}}},
      {"attach accept: network feature support in a half octet",
       (accept + " B1"),
       1,
       12 * 8,
       "",
       {{"NetworkFeatureSupport", Expect::kPresent}, {"spare_padding", Expect::kBits, 0}}},
      {"attach reject: a T3302 of two octets", "08 04 07 2A 02 01 02", 1, -12,
       "<ERRID:1490> Size error decoding IE T3302Value\n"},
      {"routing area update accept",
       kRauAccept,
       1,
       80,
       "",
       {{"RoutingAreaId/MCC1", Expect::kValue, 2}, {"RoutingAreaId/MNC3", Expect::kValue, 15}}},
      {"routing area update accept: six equivalent PLMNs keep the first five",
       (rau + " 4A 12 62 F2 20 62 F2 21 62 F2 22 62 F2 23 62 F2 24 62 F2 25"),
       1,
       30 * 8,
       "",
       {{"EquivPlmns", Expect::kPresent}, {"spare_padding", Expect::kBits, 0}}},
      {"routing area update accept: an MBMS context status of 17 octets",
       (rau + " 35 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 1, -12,
       "<ERRID:1649> Size error decoding IE MBMSContextStatus\n"},
      {"authentication and ciphering request: an AUTN of 15 octets",
       "08 12 00 00 28 0F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", 1, -12,
       "<ERRID:1560> Size error decoding IE AuthParamAutn\n"},
      {"authentication and ciphering reject: ten octets after the header",
       "08 14 00 01 02 03 04 05 06 07 08 09",
       1,
       96,
       "",
       {{"spare_padding", Expect::kBits, 80}}},
      {"GMM information of two octets",
       "08 21",
       1,
       16,
       "",
       {{"FullNameForNetwk", Expect::kAbsent},
        {"LsaId", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 0}}},
      {"GMM information: an LSA identity of no octets",
       "08 21 48 00",
       1,
       32,
       "",
       {{"LsaId", Expect::kBits, 0}}},
      {"GMM information: an LSA identity of four octets", "08 21 48 04 01 02 03 04", 1, -12,
       "<ERRID:1704> Size error decoding IE LsaId\n"},
      {"status", "08 20 07", 1, 24, "", {{"GMMCause/GMMCauseValue", Expect::kValue, 7}}},
  };
  // The rows here all use mode 1. The status message 08 20 07 is also in the uplink table with
  // mode 0, which covers its cause in both sets.
  for (const Case& c : cases) Check(c);
}

// The attach request decodes to the same text under either set's name.
TEST(GmmMessages, AttachRequestInBothSets) {
  const std::string up = PrintMode(Hex(kAttachRequest), 0);
  ASSERT_NE(up, "");
  EXPECT_EQ(up, PrintMode(Hex(kAttachRequest), 1));
}

// Every message cut at every octet and with every octet mutated decodes or
// fails cleanly (the sanitizers watch the reads and writes).
TEST(GmmMessages, CutAndMutated) {
  // The attach request is listed once per mode because the octet-by-octet pass below uses the
  // listed mode only. The longer messages carry many optional elements, so that changes also reach
  // tags and lengths far into the data. No entry may be empty, as the random pass takes a
  // remainder by the message size.
  const std::pair<const char*, int32_t> msgs[] = {
      {kAttachRequest, 0},
      {kAttachRequest, 1},
      {kAttachAccept, 1},
      {kRauAccept, 1},
      {"08 08 71 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00 19 01 02 03 17 21 27 00 01 91 18 05 F4 "
       "12 34 56 78 31 02 E5 E0 32 02 20 00 33 01 00 35 00 58 02 80 00 1A 05 F4 01 02 03 04 1B 06 "
       "62 F2 20 12 34 56 11 03 57 58 A6 20 00 40 03 04 02 60 E1 D1",
       0},
      {"08 09 00 49 62 F2 20 12 34 56 19 01 02 03 18 05 F4 01 02 03 04 23 05 F4 01 02 03 04 26 02 "
       "51 23 17 21 25 07 2A 01 21 8C 4A 03 62 F2 20 32 02 20 00 B1 34 03 02 01 91 35 00 A1 37 01 "
       "21 38 01 21",
       1},
      {"08 21 43 03 81 C9 30 45 03 81 C9 30 46 40 47 11 11 11 11 11 11 40 48 00 49 01 00", 1},
      {"08 13 00 22 11 22 33 44 23 09 33 35 54 76 98 10 32 54 F6 29 01 00", 0},
      {"08 0C 71 05 F4 12 34 56 78 32 02 20 00 35 00 36 02 20 00 D1", 0},
  };
  // 10,000 seeded mutations per set: one to three octets changed, sometimes
  // cut as well; a result within the data or a failure.
  uint32_t seed = 2626;
  // A linear congruential generator with a fixed start, so a failure can be repeated. Unsigned
  // arithmetic wraps modulo 2^32. The upper 16 bits are returned because the low bits of such a
  // generator repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // The seed carries on from one mode to the next, so the two sets see different mutations. The
  // listed direction is ignored here: uplink messages also go through the downlink set and the
  // reverse.
  for (int32_t mode : {0, 1}) {
    for (int i = 0; i < 10000; ++i) {
      std::vector<uint8_t> m = Hex(msgs[next() % std::size(msgs)].first);
      const int changes = 1 + static_cast<int>(next() % 3);
      // The right side of an assignment is evaluated first, so the value is drawn before the
      // position. Positions may repeat and can fall on the two header octets, which turns one
      // message into another.
      for (int k = 0; k < changes; ++k) m[next() % m.size()] = static_cast<uint8_t>(next());
      // One time in four on average. The new size runs from 0 to the full size, so the message can
      // become empty; cutting before the changes would risk a remainder by zero.
      if (next() % 4 == 0) m.resize(next() % (m.size() + 1));
      Decoded d = DecodeMode(m, mode);
      if (d.result >= 0) {
        // A failure is an accepted outcome, but a success may not claim more bits than the data
        // holds.
        EXPECT_LE(d.result, static_cast<DecodeResult>(m.size() * 8)) << i << " " << d.err;
        PrintMode(m, mode);
      }
    }
  }
  for (const auto& [hex, mode] : msgs) {
    const std::vector<uint8_t> msg = Hex(hex);
    // Both ends count: n = 0 tries an empty message and n = size the uncut one. Each cut is a
    // vector of its own, so a read past its end leaves the buffer instead of landing on the octets
    // cut off.
    for (size_t n = 0; n <= msg.size(); ++n) {
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      for (int32_t m : {0, 1}) PrintMode(cut, m);
    }
    // The first two octets stay as they are, so the same message is selected while its body
    // changes.
    for (size_t i = 2; i < msg.size(); ++i) {
      // Where the octet is a length, 0x00 announces nothing and 0xFF announces 255 octets, more
      // than any message here has.
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x08}) {
        std::vector<uint8_t> m = msg;
        m[i] = v;
        PrintMode(m, mode);
        // Starts from the original octet, not from v. Flipping four bits is sure to change it,
        // whereas v may equal what was there: 71 becomes 24.
        m[i] = static_cast<uint8_t>(msg[i] ^ 0x55);
        PrintMode(m, mode);
      }
    }
  }
}

}  // namespace
}  // namespace nas
