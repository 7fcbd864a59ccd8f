// The mobility-management messages end to end: octets through the layer-3
// message sets, the value tree, its text, and the ERRID lines.

#include <gtest/gtest.h>

#include <memory>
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

// Runs mobility-management messages from hex octets through the layer-3 message sets and checks
// what comes out. The table tests hand each row to Check, which decodes it with DecodeMode and
// lets CheckDecoded compare the result code, the captured stderr and chosen nodes of the value
// tree. The golden tests go one step further and compare the text PrintMode makes of that tree. A
// last pass cuts and alters the same goldens, with no expected output, to drive the decoders over
// damaged input.
struct Case {
  const char* what;
  const char* hex;
  int32_t mode;  // 0 uplink, 1 downlink
  // Bits covered when the message decodes, e.g. 13 octets give 104, or a negative code when it
  // fails. A positive result can still come with an error line, when an optional element had to be
  // dropped.
  DecodeResult result;
  // Compared with the whole captured stderr, so an empty string demands silence and several lines
  // must match in order.
  const char* err;
  // Visited only for results of zero or more: CheckDecoded returns early for a failed message,
  // once it has seen that there is no tree. For kLoc the two numbers are the bit position and the
  // bit length.
  std::vector<Expect> expect;
};

// The trace puts the row's description on each failure below it. A fatal assertion in CheckDecoded
// leaves only that function, so the remaining rows still run.
void Check(const Case& c) {
  SCOPED_TRACE(c.what);
  test::CheckDecoded(DecodeMode(Hex(c.hex), c.mode), c.result, c.err, c.expect);
}

// Mobile to network.
TEST(MmMessages, Uplink) {
  // Half octets are located high half first: 0x71 in octet 2 gives the key sequence 7 at bit 16
  // and the service type 1 at bit 20. Optional elements are taken in a fixed order: with D1 in
  // front, the six octets of the location area behind it become 48 bits of padding. An optional
  // element running past the end is dropped with a line (14 octets announced, 10 there), while one
  // of a wrong length fails the message with -12. Nine identity octets hold 1 + 8 * 2 half octets,
  // less the closing F: 16 digits.
  const Case cases[] = {
      {"service request: the two halves of the first body octet",
       "05 24 71 03 57 58 A6 05 F4 12 34 56 78",
       0,
       13 * 8,
       "",
       {{"CmServType", Expect::kValue, 1},
        {"CmServType", Expect::kLoc, 20, 4},
        {"CiphKeySequenceNum", Expect::kValue, 7},
        {"CiphKeySequenceNum", Expect::kLoc, 16, 4},
        {"MobileStationClassmark/RevisionLevel", Expect::kValue, 2},
        {"MobileId/IdentityType", Expect::kValue, 4},
        {"MobileId/IdentityDigit", Expect::kCount, 4},
        {"Priority", Expect::kAbsent}}},
      {"service request: a classmark 2 of two octets", "05 24 71 02 57 58 05 F4 12 34 56 78", 0,
       -12, "<ERRID:96> Size error decoding IE MobileStationClassmark\n"},
      {"identity response: nine octets of identity",
       "05 19 09 33 35 54 76 98 10 32 54 F6",
       0,
       12 * 8,
       "",
       {{"MobileId/IdentityType", Expect::kValue, 3},
        {"MobileId/IdentityDigit", Expect::kCount, 16}}},
      {"IMSI detach: the same identity is too long", "05 01 57 09 33 35 54 76 98 10 32 54 F6", 0,
       -12, "<ERRID:125> Size error decoding IE MobileId\n"},
      {"authentication response: extension of 13 octets",
       "05 14 11 22 33 44 21 0D 00 01 02 03 04 05 06 07 08 09 0A 0B 0C", 0, -12,
       "<ERRID:40> Size error decoding IE AuthRespParamExt\n"},
      {"authentication failure: parameter cut short",
       "05 1C 15 22 0E 00 01 02 03 04 05 06 07 08 09",
       0,
       15 * 8,
       "<ERRID:53> Message too short decoding subfield AuthFailureParam\n",
       {{"RejCause/RejectCauseValue", Expect::kValue, 0x15},
        {"AuthFailureParam", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 0}}},
      {"re-establishment: device properties in front of the location area",
       "05 28 71 03 57 58 A6 05 F4 12 34 56 78 D1 13 32 F4 51 12 34",
       0,
       20 * 8,
       "",
       {{"LocationAreaId", Expect::kAbsent},
        {"Deviceproperties/Deviceproperties", Expect::kValue, 1},
        {"spare_padding", Expect::kBits, 48}}},
      {"re-establishment: location area, then device properties",
       "05 28 71 03 57 58 A6 05 F4 12 34 56 78 13 32 F4 51 12 34 D1",
       0,
       20 * 8,
       "",
       {{"LocationAreaId/MCC1", Expect::kValue, 2},
        {"LocationAreaId/MNC3", Expect::kValue, 0xF},
        {"LocationAreaId/LAC", Expect::kBits, 16},
        {"Deviceproperties", Expect::kPresent},
        {"spare_padding", Expect::kBits, 0}}},
      {"service abort: header only", "05 23", 0, 16, "", {{"spare_padding", Expect::kBits, 0}}},
      {"MM null: header only", "05 30", 0, 16, "", {{"spare_padding", Expect::kBits, 0}}},
      {"TMSI reallocation complete: header only", "05 1B", 0, 16, ""},
      {"service abort: three octets more",
       "05 23 01 02 03",
       0,
       40,
       "",
       {{"spare_padding", Expect::kBits, 24}, {"spare_padding", Expect::kLoc, 16, 24}}},
      {"MM null: three octets more",
       "05 30 01 02 03",
       0,
       40,
       "",
       {{"spare_padding", Expect::kBits, 24}}},
      {"location updating request with every element",
       "05 08 72 32 F4 51 12 34 57 08 29 43 51 90 99 99 99 99 33 03 57 58 A6 C1 D1",
       0,
       25 * 8,
       "",
       {{"LocationUpdatingType/LUT", Expect::kValue, 2},
        {"CiphKeySequenceNum", Expect::kValue, 7},
        {"MobileStationClassmark/RfPowerCapability", Expect::kValue, 7},
        {"MobileId/IdentityType", Expect::kValue, 1},
        {"MobileId/IdentityDigit", Expect::kCount, 15},
        {"MobileStationClassmarkForUmts", Expect::kPresent},
        {"AdditionalUpdateParameters/CSMT", Expect::kValue, 1},
        {"Deviceproperties", Expect::kPresent}}},
      {"a temporary group identity of two octets fails its decoder", "05 19 02 35 00", 0, -7,
       "<ERRID:116> Error decoding subfield MobileId\n"},
  };
  for (const Case& c : cases) Check(c);
}

// Network to mobile.
TEST(MmMessages, Downlink) {
  // The rows below keep c_str() pointers into this string and autnBad, so both must outlive the
  // table and stay unchanged once it is built. Three octets and the 16 appended here make the 19
  // of the valid request.
  std::string autn = "05 12 21";
  for (int i = 0; i < 16; ++i) autn += " AB";
  // Copied before anything is added, so autn stays valid. The copy gains an element 20 that
  // announces 15 octets and really holds 15: its length is wrong, but it is not cut short.
  std::string autnBad = autn + " 20 0F";
  for (int i = 0; i < 15; ++i) autnBad += " CD";
  // An element without contents of its own, such as A1, has location 0, 0, whereas an empty LSA
  // identity keeps its place, bit 32, with length 0. A PLMN list of 18 octets holds six entries of
  // three; the sixth is passed over, so the emergency numbers behind it are still found. Two
  // octets break the size limit and fail the message, but four are within it and only lose the
  // list, with one line from the sequence and one from the member. The time zone octet is the
  // seventh of the time at bit 40: 40 + 6 * 8 = 88.
  const Case cases[] = {
      {"location updating accept: follow-on proceed, then the equivalent PLMNs",
       "05 02 32 F4 51 12 34 A1 4A 03 32 F4 51",
       1,
       13 * 8,
       "",
       {{"MobileId", Expect::kAbsent},
        {"FollowOnProceed", Expect::kValue, 0},
        {"FollowOnProceed", Expect::kLoc, 0, 0},
        {"CtsPermission", Expect::kAbsent},
        {"EquivPlmns", Expect::kCount, 1},
        {"spare_padding", Expect::kBits, 0}}},
      {"location updating accept: follow-on proceed last lands in the padding",
       "05 02 32 F4 51 12 34 4A 03 32 F4 51 A1",
       1,
       13 * 8,
       "",
       {{"EquivPlmns", Expect::kPresent},
        {"FollowOnProceed", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 8}}},
      {"location updating accept: equivalent PLMNs of two octets",
       "05 02 32 F4 51 12 34 4A 02 32 F4", 1, -12,
       "<ERRID:994> Size error decoding IE EquivPlmns\n"},
      {"location updating accept: six equivalent PLMNs keep the first five",
       "05 02 32 F4 51 12 34 4A 12 11 11 11 22 22 22 33 33 33 44 44 44 55 55 55 66 66 66 "
       "34 04 03 01 11 F2",
       1,
       33 * 8,
       "",
       {{"EquivPlmns", Expect::kCount, 5},
        {"EmergencyNumberList", Expect::kCount, 1},
        {"spare_padding", Expect::kBits, 0}}},
      {"location updating accept: a PLMN list that is not whole entries",
       "05 02 32 F4 51 12 34 4A 04 32 F4 51 00",
       1,
       13 * 8,
       "<ERRID:5122> Error decoding sequence PlmnList\n"
       "<ERRID:995> Error decoding subfield EquivPlmns\n",
       {{"EquivPlmns", Expect::kAbsent}}},
      {"MM information: empty LSA identity",
       "05 32 48 00",
       1,
       32,
       "",
       {{"LsaId", Expect::kBits, 0}, {"LsaId", Expect::kLoc, 32, 0}}},
      {"MM information: LSA identity of four octets", "05 32 48 04 01 02 03 04", 1, -12,
       "<ERRID:1031> Size error decoding IE LsaId\n"},
      {"MM information: no element",
       "05 32",
       1,
       16,
       "",
       {{"FullNameForNetwk", Expect::kAbsent},
        {"ShortNameForNetwk", Expect::kAbsent},
        {"LocalTimeZone", Expect::kAbsent},
        {"UniversalTimeAndLocalTimeZone", Expect::kAbsent},
        {"LsaId", Expect::kAbsent},
        {"NetwkDaylightSavingTime", Expect::kAbsent},
        {"spare_padding", Expect::kBits, 0}}},
      {"MM information: zone and time",
       "05 32 46 40 47 42 10 31 21 43 05 40",
       1,
       12 * 8,
       "",
       {{"LocalTimeZone", Expect::kValue, 0x40},
        {"LocalTimeZone", Expect::kLoc, 24, 8},
        {"UniversalTimeAndLocalTimeZone/Year", Expect::kValue, 0x42},
        {"UniversalTimeAndLocalTimeZone/TimeZone", Expect::kLoc, 88, 8}}},
      {"MM information: time cut short",
       "05 32 47 42 10 31",
       1,
       6 * 8,
       "<ERRID:1029> Message too short decoding subfield UniversalTimeAndLocalTimeZone\n",
       {{"UniversalTimeAndLocalTimeZone", Expect::kAbsent}}},
      {"authentication request of 19 octets",
       autn.c_str(),
       1,
       19 * 8,
       "",
       {{"AuthParamAutn", Expect::kAbsent},
        {"AuthParamRandUmtsChallOrGsmChall", Expect::kLoc, 24, 128}}},
      {"authentication request with an AUTN of 15 octets", autnBad.c_str(), 1, -12,
       "<ERRID:941> Size error decoding IE AuthParamAutn\n"},
      {"identity request: header only", "05 18", 1, -7,
       "<ERRID:971> Message too short decoding subfield IdType\n"},
      {"CM service prompt",
       "05 25 13",
       1,
       24,
       "",
       {{"PdAndSapiOfCm/SAPI", Expect::kValue, 1}, {"PdAndSapiOfCm/PD", Expect::kValue, 3}}},
      {"TMSI reallocation command: identity cut short", "05 1A 32 F4 51 12 34 05 F4 12", 1, -7,
       "<ERRID:1047> Message too short decoding subfield MobileId\n"},
  };
  for (const Case& c : cases) Check(c);
}

// MM_STATUS serves both directions with one decoder and one text.
TEST(MmMessages, StatusInBothSets) {
  const std::string up = PrintMode(Hex("05 31 62"), 0);
  // Guards the comparison below: PrintMode gives an empty string on failure, so two failed decodes
  // would otherwise compare equal.
  EXPECT_NE(up, "");
  EXPECT_EQ(up, PrintMode(Hex("05 31 62"), 1));
}

struct Golden {
  const char* hex;
  int32_t mode;
  const char* text;
};

// Every MM message printed end to end.
TEST(MmMessages, Goldens) {
  const Golden goldens[] = {
#include "mm_goldens.inc"
  };
  // A golden that does not decode shows up as an empty text against the expected one. PrintMode
  // discards the captured error line, so DecodeMode is the way to see why.
  for (const Golden& g : goldens) EXPECT_EQ(PrintMode(Hex(g.hex), g.mode), g.text) << g.hex;
}

// Every golden cut at every octet and with every octet mutated decodes or
// fails cleanly (the sanitizers watch the reads and writes).
TEST(MmMessages, CutAndMutatedGoldens) {
  const Golden goldens[] = {
#include "mm_goldens.inc"
  };
  for (const Golden& g : goldens) {
    const std::vector<uint8_t> msg = Hex(g.hex);
    // Runs from the empty message up to and including the whole one. DecodeMode copies each cut to
    // a buffer of its own size, so a read past the cut leaves the allocation instead of landing in
    // the octets removed.
    for (size_t n = 0; n <= msg.size(); ++n) {
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      // Both sets are tried whatever the golden's direction, so each set also meets message types
      // meant for the other.
      for (int32_t mode : {0, 1}) PrintMode(cut, mode);
    }
    // The first two octets stay as they are, since they select the message; altering them would
    // mostly test the lookup and not the bodies. Messages of two octets have nothing to alter.
    for (size_t i = 2; i < msg.size(); ++i) {
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
        // A fresh copy per value keeps the damage to one octet at a time.
        std::vector<uint8_t> m = msg;
        m[i] = v;
        PrintMode(m, g.mode);
        // Flips every second bit of the original octet, e.g. 0x12 becomes 0x47, which gives a
        // value that depends on the message, unlike the fixed ones.
        m[i] = static_cast<uint8_t>(msg[i] ^ 0x55);
        PrintMode(m, g.mode);
      }
    }
  }
}

}  // namespace
}  // namespace nas
