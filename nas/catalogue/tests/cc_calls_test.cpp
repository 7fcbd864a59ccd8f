// The call-control messages that clear a call, hold, retrieve and modify
// it, carry user information, and the miscellaneous ones (congestion,
// facility, notify, DTMF, status), end to end through the layer-3 sets; and
// the whole circuit-switched corpus, every message of both sets.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cc_test_util.h"
#include "nas/catalogue/catalogue.h"

namespace nas {
namespace {

using test::Case;
using test::Check;
using test::Decoded;
using test::DecodeMode;
using test::Hex;
using test::Loc;
using test::Path;
using test::PrintMode;
using test::Zeros;

const std::string kCause = " 02 E0 90";  // GSM coding, user, normal call clearing

// The cause is mandatory and follows the header without an identifier; the elements behind it are
// optional and found by identifier. Each direction has its own ERRID numbers. A wrong size gives
// -12 and a missing mandatory cause -7, both refusing the message, while an optional element that
// is cut short or refused by its decoder is reported and left absent, and the message still
// decodes.
TEST(CcClearing, Disconnect) {
  const std::string cause31 = "03 25 1F" + Zeros(31);
  // 0xC8 is 200. Of the 1600 bits only 1040, or 130 octets, are kept, but the decoder steps over
  // all 200 octets; otherwise the user-user element behind them, 7E, would not be found. The
  // message has 7 + 200 + 4 = 211 octets.
  const std::string facility200 = "03 25 02 E0 90 1C C8" + Zeros(200) + " 7E 02 00 41";
  // 0x82 is 130, a size refused in a disconnect although user information below takes it: the
  // limit belongs to the message, not to the element.
  const std::string userUser130 = "03 25 02 E0 90 7E 82" + Zeros(130);
  // In E0 90 the first octet gives coding standard 3 and location 0, the second, without its top
  // bit, the value 0x10 = 16. Elements are sought in one order: after an SS version the user-user
  // element is too late, and its 4 octets stay in the padding as 32 bits from bit 64. An SS
  // version of length 0 is stepped over, and the facility behind it, whose turn has passed, is
  // padding from bit 56.
  const Case cases[] = {
      {"the cause alone, down",
       "03 25 02 E0 90",
       1,
       40,
       "",
       {{"TI_Value", true, 0},
        {"TI_Flag", true, 0},
        {"Cause", true},
        {"Cause/Location", true, 0},
        {"Cause/CauseValue", true, 16},
        {"Facility", false},
        {"ProgrInd", false},
        {"UserUser", false},
        {"AllowedActionsCcbs", false},
        {"spare_padding", true, -1, 0, Loc(40, 0)}},
       " Cause: \n"
       "    CodingStandard: 3 (Standard defined for the GSM PLMNs as described below and in "
       "table 10.5.123/3GPP TS 24.008)\n"
       "    Location: 0 (user)\n"
       "    CauseValue: 16 (16. Normal call clearing)\n"},
      {"the cause alone, up",
       "83 25 02 E0 90",
       0,
       40,
       "",
       {{"TI_Flag", true, 1}, {"Cause", true}, {"Facility", false}, {"SsVer", false}}},
      {"a cause of length 1, down", "03 25 01 E0", 1, -12,
       "<ERRID:1152> Size error decoding IE Cause\n"},
      {"a cause of length 1, up", "03 25 01 E0", 0, -12,
       "<ERRID:265> Size error decoding IE Cause\n"},
      {"a cause of length 31", cause31.c_str(), 0, -12,
       "<ERRID:265> Size error decoding IE Cause\n"},
      {"the header alone, down", "03 25", 1, -7,
       "<ERRID:1154> Message too short decoding subfield Cause\n"},
      {"the header alone, up", "03 25", 0, -7,
       "<ERRID:267> Message too short decoding subfield Cause\n"},
      {"the SS version in front of the user-user: the user-user lands in the padding",
       "03 25 02 E0 90 7F 01 00 7E 02 00 41",
       0,
       12 * 8,
       "",
       {{"SsVer", true}, {"UserUser", false}, {"spare_padding", true, -1, 32, Loc(64, 32)}}},
      {"an unknown element behind the cause: the rest in the padding",
       "03 25 02 E0 90 06 01 00 1C 00",
       1,
       10 * 8,
       "",
       {{"Facility", false},
        {"ProgrInd", false},
        {"UserUser", false},
        {"AllowedActionsCcbs", false},
        {"spare_padding", true, -1, 40, Loc(40, 40)}}},
      {"every optional element down",
       "03 25 02 E0 90 1C 00 1E 02 80 82 7E 02 00 41 7B 01 01",
       1,
       18 * 8,
       "",
       {{"Facility", true},
        {"ProgrInd", true},
        {"UserUser", true},
        {"AllowedActionsCcbs", true},
        {"spare_padding", true, -1, 0}}},
      {"a facility of 200 octets: 1040 bits kept, the element behind it found",
       facility200.c_str(),
       0,
       (7 + 200 + 4) * 8,
       "",
       {{"Facility/FacilityBody", true, -1, 1040}, {"UserUser", true}}},
      {"a user-user of 130 octets", userUser130.c_str(), 0, -12,
       "<ERRID:273> Size error decoding IE UserUser\n"},
      {"a user-user of length 0", "03 25 02 E0 90 7E 00", 1, -12,
       "<ERRID:1164> Size error decoding IE UserUser\n"},
      {"an SS version of length 0",
       "03 25 02 E0 90 7F 00 1C 00",
       0,
       9 * 8,
       "<ERRID:278> Error decoding subfield SsVer\n",
       {{"SsVer", false}, {"Facility", false}, {"spare_padding", true, -1, 16, Loc(56, 16)}}},
      {"an SS version of length 2", "03 25 02 E0 90 7F 02 00 00", 0, -12,
       "<ERRID:277> Size error decoding IE SsVer\n"},
      {"allowed actions of length 2", "03 25 02 E0 90 7B 02 00 00", 1, -12,
       "<ERRID:1168> Size error decoding IE AllowedActionsCcbs\n"},
      {"a progress indicator cut short: all behind it absent",
       "03 25 02 E0 90 1E 02 80",
       1,
       8 * 8,
       "<ERRID:1162> Message too short decoding subfield ProgrInd\n",
       {{"ProgrInd", false}, {"spare_padding", true, -1, 0}}},
  };
  for (const Case& c : cases) Check(c);
}

// Neither message has a mandatory element: the header alone decodes to 16 bits, and the cause
// carries the identifier 08. In release the first 08 fills Cause and the next SecondCause. A third
// matches nothing that is still sought: the first 10 octets end at bit 80, and the remaining 6,
// the facility among them, are 48 bits of padding.
TEST(CcClearing, ReleaseAndReleaseComplete) {
  const std::string secondCause31 = "03 2D 08 02 E0 90 08 1F" + Zeros(31);
  // Neither octet of 60 00 has its top bit set, where E0 90 has it in both, and the cause decoder
  // reports a missing group. The optional cause is then absent and the facility behind it is still
  // read; the same octets as the mandatory cause of a retrieve reject give -7.
  const Case cases[] = {
      {"release of the header alone, up",
       "03 2D",
       0,
       16,
       "",
       {{"Cause", false},
        {"SecondCause", false},
        {"Facility", false},
        {"UserUser", false},
        {"SsVer", false},
        {"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"release of the header alone, down",
       "03 2D",
       1,
       16,
       "",
       {{"Cause", false}, {"SecondCause", false}, {"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"release complete of the header alone, up",
       "03 2A",
       0,
       16,
       "",
       {{"Cause", false}, {"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"release complete of the header alone, down",
       "03 2A",
       1,
       16,
       "",
       {{"Cause", false}, {"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"two causes, down",
       "03 2D 08 02 E0 90 08 02 E0 91",
       1,
       80,
       "",
       {{"Cause/CauseValue", true, 16},
        {"SecondCause/CauseValue", true, 17},
        {"Facility", false},
        {"spare_padding", true, -1, 0}}},
      {"one cause fills the first",
       "03 2D 08 02 E0 91",
       0,
       48,
       "",
       {{"Cause/CauseValue", true, 17}, {"SecondCause", false}}},
      {"a third cause lands in the padding with all behind it",
       "03 2D 08 02 E0 90 08 02 E0 91 08 02 E0 92 1C 00",
       1,
       16 * 8,
       "",
       {{"Cause", true},
        {"SecondCause", true},
        {"Facility", false},
        {"UserUser", false},
        {"spare_padding", true, -1, 48, Loc(80, 48)}}},
      {"a facility first, up",
       "03 2D 1C 00",
       0,
       32,
       "",
       {{"Cause", false},
        {"SecondCause", false},
        {"Facility", true},
        {"UserUser", false},
        {"SsVer", false}}},
      {"a user-user of length 0 behind the facility", "03 2D 1C 00 7E 00", 0, -12,
       "<ERRID:436> Size error decoding IE UserUser\n"},
      {"a second cause of length 31", secondCause31.c_str(), 1, -12,
       "<ERRID:1219> Size error decoding IE SecondCause\n"},
      {"a cause its decoder refuses: absent, the message decodes",
       "03 2D 08 02 60 00 1C 00",
       0,
       8 * 8,
       "<ERRID:5089> Error decoding 0/1ext IE: missing mandatory group 4\n"
       "<ERRID:425> Error decoding subfield Cause\n",
       {{"Cause", false}, {"Facility", true}}},
      {"release complete: an SS version of length 0",
       "03 2A 7F 00",
       0,
       32,
       "<ERRID:464> Error decoding subfield SsVer\n",
       {{"SsVer", false}, {"spare_padding", true, -1, 0}}},
      {"release complete down: the SS version is not known there",
       "03 2A 08 02 E0 90 7F 01 00",
       1,
       9 * 8,
       "",
       {{"Cause", true}, {"spare_padding", true, -1, 24}}},
      {"release complete cut inside the cause",
       "03 2A 08 03 E0 90",
       1,
       48,
       "<ERRID:1249> Message too short decoding subfield Cause\n",
       {{"Cause", false}}},
  };
  for (const Case& c : cases) Check(c);
}

// Hold, retrieve and their acknowledgements have no elements, so all octets behind the header are
// padding from bit 16. User information must have its user-user element, so a value cut short
// gives -7 there instead of an absent member.
TEST(CcCallInformation, HoldRetrieveAndUserInformation) {
  const std::string userUser131 = "03 10 83" + Zeros(131);
  // 0x82 is 130: the 00 added here and the 129 octets of the loop. That first octet is the
  // protocol discriminator, so the information has 129 octets, 1032 bits, of which the record
  // keeps 1024.
  std::string userUser130 = "03 10 82 00";
  for (int i = 0; i < 129; ++i) userUser130 += " 5A";
  // A0 is the whole more-data element: it has no length and no value, so its presence is all it
  // tells.
  const std::string userUserMore = userUser130 + " A0";
  const Case cases[] = {
      {"hold of the header alone",
       "03 18",
       0,
       16,
       "",
       {{"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"hold with three more octets",
       "03 18 01 02 03",
       0,
       40,
       "",
       {{"spare_padding", true, -1, 24, Loc(16, 24)}}},
      {"hold acknowledge",
       "83 19 FF",
       1,
       24,
       "",
       {{"TI_Flag", true, 1}, {"spare_padding", true, -1, 8, Loc(16, 8)}}},
      {"retrieve", "03 1C", 0, 16, "", {{"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"retrieve acknowledge",
       "03 1D 01 02 03",
       1,
       40,
       "",
       {{"spare_padding", true, -1, 24, Loc(16, 24)}}},
      {"hold reject", "03 1A 02 E0 90", 1, 40, "", {{"Cause/CauseValue", true, 16}}},
      {"hold reject without its cause", "03 1A", 1, -7,
       "<ERRID:1187> Message too short decoding subfield Cause\n"},
      {"retrieve reject: a cause of length 1", "03 1E 01 E0", 1, -12,
       "<ERRID:1265> Size error decoding IE Cause\n"},
      {"retrieve reject: a cause its decoder refuses", "03 1E 02 60 00", 1, -7,
       "<ERRID:5089> Error decoding 0/1ext IE: missing mandatory group 4\n"
       "<ERRID:1266> Error decoding subfield Cause\n"},
      {"user information of length 1", "03 10 01 00", 0, -12,
       "<ERRID:618> Size error decoding IE UserUser\n"},
      {"user information of length 131", userUser131.c_str(), 1, -12,
       "<ERRID:618> Size error decoding IE UserUser\n"},
      {"user information of 130 octets and more data",
       userUserMore.c_str(),
       1,
       (3 + 130 + 1) * 8,
       "",
       {{"UserUser/UserUserInformation", true, -1, 1024}, {"MoreData", true, 0, -1, 0}}},
      {"user information of 130 octets, no more data",
       userUser130.c_str(),
       0,
       (3 + 130) * 8,
       "",
       {{"UserUser", true}, {"MoreData", false}}},
      {"user information cut short", "03 10 03 00 41", 0, -7,
       "<ERRID:620> Message too short decoding subfield UserUser\n"},
  };
  for (const Case& c : cases) Check(c);
}

// Behind the mandatory bearer come, in this order, the low and high layer compatibility, the
// direction A3 and the indicator A4. With A4 in front, the direction is taken as absent, A4 is
// read at bit 32, and the A3 left at bit 40 becomes 8 bits of padding. Modify complete does not
// know A4.
TEST(CcCallInformation, Modify) {
  const std::string bearer15 = "03 17 0F" + Zeros(15);
  const std::string llc17 = "03 17 01 A0 7C 11" + Zeros(17);
  // 0x10 is 16, the largest size taken; 17 is refused. The value starts behind 6 octets, at bit
  // 48, and has 128 bits.
  const std::string llc16 = "03 17 01 A0 7C 10" + Zeros(16);
  // A length of 0 is accepted for both compatibilities, and the element is present. One that runs
  // past the message is absent and uses up the rest, leaving no padding. The high layer
  // compatibility 91 81 00 is refused by its decoder, yet its 5 octets, bits 32 to 71, are stepped
  // over, so A3 is still found at bit 72.
  const Case cases[] = {
      {"a bearer of length 0", "03 17 00", 0, -12,
       "<ERRID:324> Size error decoding IE BearerCpblty\n"},
      {"a bearer of length 15", bearer15.c_str(), 1, -12,
       "<ERRID:324> Size error decoding IE BearerCpblty\n"},
      {"the bearer alone",
       "03 17 01 A0",
       0,
       32,
       "",
       {{"BearerCpblty", true},
        {"LowLayerComp", false},
        {"HighLayerComp", false},
        {"ReverseCallSetupDir", false},
        {"ImmediateModifInd", false},
        {"spare_padding", true, -1, 0}}},
      {"the reverse call set-up direction",
       "03 17 01 A0 A3",
       0,
       40,
       "",
       {{"ReverseCallSetupDir", true, 0, -1, 0}, {"ImmediateModifInd", false}}},
      {"the immediate modification indicator in front of the direction",
       "03 17 01 A0 A4 A3",
       0,
       48,
       "",
       {{"ReverseCallSetupDir", false},
        {"ImmediateModifInd", true, 0, -1, 0},
        {"spare_padding", true, -1, 8, Loc(40, 8)}}},
      {"a low layer compatibility of 17 octets", llc17.c_str(), 0, -12,
       "<ERRID:328> Size error decoding IE LowLayerComp\n"},
      {"a low layer compatibility of 16 octets",
       llc16.c_str(),
       1,
       (6 + 16) * 8,
       "",
       {{"LowLayerComp", true, -1, 128, Loc(48, 128)}}},
      {"a low layer compatibility of length 0",
       "03 17 01 A0 7C 00",
       0,
       48,
       "",
       {{"LowLayerComp", true, -1, 0, Loc(48, 0)}}},
      {"a low layer compatibility cut short",
       "03 17 01 A0 7C 02 11",
       0,
       56,
       "<ERRID:330> Message too short decoding subfield LowLayerComp\n",
       {{"LowLayerComp", false}, {"spare_padding", true, -1, 0}}},
      {"a high layer compatibility of length 4", "03 17 01 A0 7D 04 91 81 00 00", 0, -12,
       "<ERRID:332> Size error decoding IE HighLayerComp\n"},
      {"a high layer compatibility of length 0",
       "03 17 01 A0 7D 00",
       0,
       48,
       "",
       {{"HighLayerComp", true}}},
      {"a high layer compatibility that ends early: absent, the search goes on",
       "03 17 01 A0 7D 03 91 81 00 A3",
       0,
       80,
       "<ERRID:333> Error decoding subfield HighLayerComp\n",
       {{"HighLayerComp", false}, {"ReverseCallSetupDir", true}}},
      {"modify complete: no immediate modification indicator",
       "03 1F 01 A0 A3 A4",
       1,
       48,
       "",
       {{"ReverseCallSetupDir", true}, {"spare_padding", true, -1, 8, Loc(40, 8)}}},
      {"modify complete: a bearer of length 0", "03 1F 00", 0, -12,
       "<ERRID:347> Size error decoding IE BearerCpblty\n"},
      {"modify reject: a cause of length 1", "03 13 01 A0 01 E0", 0, -12,
       "<ERRID:371> Size error decoding IE Cause\n"},
      {"modify reject: bearer, cause and both compatibilities",
       "03 13 01 A0 02 E0 90 7C 01 11 7D 02 91 81",
       1,
       14 * 8,
       "",
       {{"BearerCpblty", true},
        {"Cause", true},
        {"LowLayerComp", true, -1, 8, Loc(72, 8)},
        {"HighLayerComp", true}}},
      {"modify reject without its cause", "03 13 01 A0", 1, -7,
       "<ERRID:373> Message too short decoding subfield Cause\n"},
  };
  for (const Case& c : cases) Check(c);
}

// One message for both directions: the same text from either set.
TEST(CcCallInformation, BothDirectionsPrintAlike) {
  for (const char* hex :
       {"83 17 01 A0 7C 01 11 7D 02 91 81 A3 A4", "03 1F 01 A0 A3", "03 13 01 A0 02 E0 90",
        "03 10 02 00 41 A0", "03 3E 81", "03 3D 02 E0 90 01 24 01 05", "03 34 01 02"}) {
    SCOPED_TRACE(hex);
    const std::string up = PrintMode(Hex(hex), 0);
    // Two empty texts would also be equal, so a message that prints nothing must fail here.
    EXPECT_NE(up, "");
    EXPECT_EQ(up, PrintMode(Hex(hex), 1));
  }
  for (int32_t mode : {0, 1}) {
    Check({"status enquiry with two more octets",
           "03 34 01 02",
           mode,
           32,
           "",
           {{"spare_padding", true, -1, 16, Loc(16, 16)}}});
  }
}

// Each message has a mandatory first element without identifier, so a facility longer than the
// message gives -7 here, where a cut optional element would only be absent. The SS version behind
// a facility is read up; down, the same 7F 01 00 is 24 bits of padding from bit 24.
TEST(CcMiscellaneous, CongestionFacilityNotify) {
  const std::string cause31 = "03 39 01 08 1F" + Zeros(31);
  // 255 is the most one length octet can tell; the record keeps 1040 bits, and the whole value is
  // stepped over, so no padding is left.
  const std::string facility255 = "03 3A FF" + Zeros(255);
  // F1 holds the congestion level in its low half, 1 at bit 20, and the spare half octet in its
  // high half, 15 at bit 16. In notify the top bit is left out: 0x81 & 0x7F = 1.
  const Case cases[] = {
      {"the half-octet pair",
       "03 39 F1",
       1,
       24,
       "",
       {{"CongestionLevel", true, 1, -1, Loc(20, 4)},
        {"SpareHalfOctet", true, 15, -1, Loc(16, 4)},
        {"Cause", false}},
       " CongestionLevel: 1\n SpareHalfOctet: 15\n"},
      {"congestion of the header alone", "03 39", 1, -7,
       "<ERRID:1109> Message too short decoding subfield CongestionLevel\n"},
      {"congestion with a cause",
       "03 39 01 08 02 E0 90",
       1,
       56,
       "",
       {{"CongestionLevel", true, 1}, {"Cause/CauseValue", true, 16}}},
      {"congestion with a cause of length 31", cause31.c_str(), 1, -12,
       "<ERRID:1113> Size error decoding IE Cause\n"},
      {"an empty facility, down",
       "03 3A 00",
       1,
       24,
       "",
       {{"Facility/FacilityBody", true, -1, 0}, {"spare_padding", true, -1, 0}}},
      {"a facility of 255 octets",
       facility255.c_str(),
       1,
       (3 + 255) * 8,
       "",
       {{"Facility/FacilityBody", true, -1, 1040}, {"spare_padding", true, -1, 0}}},
      {"a facility longer than the message, up", "03 3A 05 01 02", 0, -7,
       "<ERRID:310> Message too short decoding subfield Facility\n"},
      {"a facility and an SS version, up",
       "03 3A 00 7F 01 00",
       0,
       48,
       "",
       {{"Facility", true}, {"SsVer", true}}},
      {"an SS version of length 2, up", "03 3A 00 7F 02 00 00", 0, -12,
       "<ERRID:312> Size error decoding IE SsVer\n"},
      {"the SS version is not known down",
       "03 3A 00 7F 01 00",
       1,
       48,
       "",
       {{"spare_padding", true, -1, 24, Loc(24, 24)}}},
      {"notify of the header alone", "03 3E", 0, -7,
       "<ERRID:387> Message too short decoding subfield NotifInd\n"},
      {"notify: bits 7-1 of its octet",
       "03 3E 81",
       1,
       24,
       "",
       {{"NotifInd/NotificationDescription", true, 1}}},
  };
  for (const Case& c : cases) Check(c);
}

// The keypad facility is mandatory but carries the identifier 2C, so it is searched for, and a
// known element such as 1C 01 00 in front of it is passed over. Three failures differ: -4 when the
// message ends without it, -3 at an octet that cannot be passed over, both silent, and -7 when 2C
// stands there with no value.
TEST(CcMiscellaneous, DtmfAndStatus) {
  // The keypad value is the low 7 bits: 0xB1 & 0x7F = 0x31. In C1 the call state is the low 6
  // bits, 1. The auxiliary states 06 are 0000 0110: bits 4 and 3 give hold 1, bits 2 and 1 give
  // multiparty 2.
  const Case cases[] = {
      {"the keypad facility",
       "03 35 2C 31",
       0,
       32,
       "",
       {{"KeypadFacility/KeypadInfo", true, 0x31}, {"spare_padding", true, -1, 0}}},
      {"bit 8 of the keypad octet is not kept",
       "03 36 2C B1",
       1,
       32,
       "",
       {{"KeypadFacility/KeypadInfo", true, 0x31}}},
      {"a known element in front of the keypad facility is passed over",
       "03 35 1C 01 00 2C 31",
       0,
       7 * 8,
       "",
       {{"KeypadFacility/KeypadInfo", true, 0x31}}},
      {"the keypad facility without its value", "03 35 2C", 0, -7,
       "<ERRID:592> Message too short decoding subfield KeypadFacility\n"},
      {"acknowledge: the keypad facility without its value", "03 36 2C", 1, -7,
       "<ERRID:1392> Message too short decoding subfield KeypadFacility\n"},
      {"start DTMF of the header alone", "03 35", 0, -4, ""},
      {"start DTMF with an octet that cannot be passed over", "03 35 06", 0, -3, ""},
      {"start DTMF reject", "03 37 02 E0 90", 1, 40, "", {{"Cause", true}}},
      {"start DTMF reject without its cause", "03 37", 1, -7,
       "<ERRID:1399> Message too short decoding subfield Cause\n"},
      {"stop DTMF", "03 31 00", 0, 24, "", {{"spare_padding", true, -1, 8, Loc(16, 8)}}},
      {"stop DTMF acknowledge", "03 32", 1, 16, "", {{"spare_padding", true, -1, 0, Loc(16, 0)}}},
      {"status ending behind the cause", "03 3D 02 E0 90", 0, -7,
       "<ERRID:603> Message too short decoding subfield CallState\n"},
      {"status with auxiliary states of length 2", "03 3D 02 E0 90 01 24 02 00 00", 1, -12,
       "<ERRID:605> Size error decoding IE AuxiliaryStates\n"},
      {"status with auxiliary states",
       "03 3D 02 E0 90 C1 24 01 06",
       1,
       9 * 8,
       "",
       {{"Cause", true},
        {"CallState/CallStateValue", true, 1},
        {"AuxiliaryStates/HoldAuxState", true, 1},
        {"AuxiliaryStates/MPTYAuxState", true, 2}}},
      {"status: auxiliary states cut short",
       "03 3D 02 E0 90 01 24 01",
       0,
       64,
       "<ERRID:607> Message too short decoding subfield AuxiliaryStates\n",
       {{"AuxiliaryStates", false}}},
  };
  for (const Case& c : cases) Check(c);
}

// One message, the set it goes through (mode 0 up, 1 down) and the full text it must print.
struct Golden {
  const char* hex;
  int32_t mode;
  const char* text;
};

const Golden kGoldens[] = {
#include "cc_calls_goldens.inc"
};

TEST(CcCallsGoldens, Printed) {
  for (const Golden& g : kGoldens) EXPECT_EQ(PrintMode(Hex(g.hex), g.mode), g.text) << g.hex;
}

// The circuit-switched corpus: one file per direction, one message a line.
std::vector<std::string> CorpusLines(const char* file) {
  std::ifstream in(std::string(NAS_CATALOGUE_DATA) + "/../tests/data/" + file);
  // A fatal assertion needs a void function, so a missing file is noted here and returns no lines;
  // the count of names then fails as well.
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::string> out;
  // A line of only blanks, tabs or a carriage return is skipped; otherwise it would be decoded as
  // an empty message.
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) out.push_back(line);
  return out;
}

// The message names of the circuit-switched catalogue.
std::set<std::string> CatalogueNames() {
  std::ifstream in(std::string(NAS_CATALOGUE_DATA) + "/cs_messages.cat");
  std::set<std::string> names;
  // Reads word by word, not by line: the name is the word after each csmessage, and a keyword at
  // the end of the file adds nothing.
  for (std::string word; in >> word;) {
    if (word == "csmessage" && in >> word) names.insert(word);
  }
  return names;
}

// Every corpus line decodes whole and silently; together they name every
// message of the catalogue.
TEST(CsCorpus, EveryMessageOfBothSets) {
  std::set<std::string> seen;
  std::set<std::string> flags;  // message name and TI flag
  for (int32_t mode : {0, 1}) {
    for (const std::string& hex : CorpusLines(mode == 0 ? "cs_uplink.hex" : "cs_downlink.hex")) {
      SCOPED_TRACE(hex);
      const std::vector<uint8_t> msg = Hex(hex);
      Decoded d = DecodeMode(msg, mode);
      ASSERT_EQ(d.result, static_cast<DecodeResult>(msg.size() * 8)) << d.err;
      EXPECT_EQ(d.err, "");
      // A set is a union, and its choice may be a union again: the loop goes down to the message
      // itself, whose type name is the catalogue's name.
      const NasValue* v = d.tree.get();
      while (auto* u = dynamic_cast<const NasUnionValue*>(v)) v = u->chosen;
      ASSERT_NE(v, nullptr);
      const std::string name = v->Type()->Name();
      seen.insert(name);
      // Protocol discriminators 3 and 11 are call control and supplementary services. The top bit
      // of the first octet is the TI flag, so 83 gives name/1 and 03 gives name/0.
      if ((msg[0] & 0x0F) == 3 || (msg[0] & 0x0F) == 11)
        flags.insert(name + (msg[0] & 0x80 ? "/1" : "/0"));
    }
  }
  // A message found in both files counts once. The number is fixed here as well, so that a message
  // dropped from the catalogue and the corpus together is noticed.
  EXPECT_EQ(seen.size(), 68u);
  EXPECT_EQ(seen, CatalogueNames());
  // Every call-control and supplementary-service message with either TI flag.
  for (const std::string& name : seen) {
    // Messages of other protocols have no entry in flags and are left out; one seen with a single
    // flag goes on and fails below.
    if (!flags.count(name + "/0") && !flags.count(name + "/1")) continue;
    EXPECT_TRUE(flags.count(name + "/0")) << name;
    EXPECT_TRUE(flags.count(name + "/1")) << name;
  }
}

}  // namespace
}  // namespace nas
