// The call-control messages that open a call, answer it and report its
// progress, end to end through the layer-3 sets: results, ERRID lines,
// presence and values read from the value tree, and the printed text.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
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

// The mobile's set-up: two mandatory elements behind optional ones.
TEST(CcSetup, MobileSetup) {
  // The length octet 0F is 15 and exactly 15 zero octets follow, so the message is complete and
  // the refusal can come only from the size of the element, not from missing data. The string is a
  // named local because the table takes its c_str(), which stays valid only while the string lives
  // unchanged.
  const std::string longBearer = "03 05 04 0F" + Zeros(15);
  // Each row gives a description, the octets, the direction (0 for the mobile's messages here),
  // the expected result, the expected error text and the members to look up, with -1 where no
  // value or length is stated. A positive result counts bits: 14 octets give 112. Loc takes a bit
  // offset and a bit length: in "03 05 04 01 A0 5E 02 81 21 7C 01 11" the octet 11 has index 11,
  // hence Loc(88, 8). A positive result does not mean silence: an optional stream identifier cut
  // short leaves an ERRID line and an absent member but still returns 88, while a wrong length
  // returns -12 even for an optional element.
  const Case cases[] = {
      {"repeat indicator, two bearers and the number",
       "03 05 D1 04 01 A0 04 01 A0 5E 03 81 21 43",
       0,
       14 * 8,
       "",
       {{"BcRepeatInd", true},
        {"BearerCpblty1", true},
        {"BearerCpblty2", true},
        {"CalledPartyBcdNum", true},
        {"FacilitySimpleRecallAlignment", false},
        {"CallingPartySubAddr", false},
        {"CalledPartySubAddr", false},
        {"LlcRepeatInd", false},
        {"LowLayerCpbilityI", false},
        {"HighLayerCpbilityI", false},
        {"UserUser", false},
        {"SsVer", false},
        {"ClirSuppression", false},
        {"StreamId", false},
        {"SupportedCodecs", false},
        {"Redial", false},
        {"spare_padding", true, -1, 0}}},
      {"a facility in front of the bearer is passed over and kept nowhere",
       "03 05 1C 00 04 01 A0 5E 02 81 21",
       0,
       11 * 8,
       "",
       {{"BcRepeatInd", false},
        {"FacilitySimpleRecallAlignment", false},
        {"BearerCpblty1", true},
        {"CalledPartyBcdNum", true},
        {"spare_padding", true, -1, 0}}},
      {"no bearer: the data ends", "03 05", 0, -4, ""},
      {"no bearer: an element that cannot be passed over", "03 05 06", 0, -3, ""},
      {"an unknown element in front of the number", "03 05 04 01 A0 06 5E 02 81 21", 0, -3, ""},
      {"a bearer of length 0", "03 05 04 00 5E 02 81 21", 0, -12,
       "<ERRID:496> Size error decoding IE BearerCpblty1\n"},
      {"a bearer of 15 octets", longBearer.c_str(), 0, -12,
       "<ERRID:496> Size error decoding IE BearerCpblty1\n"},
      {"three low layer compatibilities: the third lands in the padding",
       "03 05 04 01 A0 5E 02 81 21 7C 01 11 7C 01 22 7C 01 33",
       0,
       18 * 8,
       "",
       {{"LowLayerCpbilityI", true, -1, 8, Loc(88, 8)},
        {"LowLayerCpbilityIi", true, -1, 8, Loc(112, 8)},
        {"spare_padding", true, -1, 24}}},
      {"a low layer compatibility of length 0 is present with no bits",
       "03 05 04 01 A0 5E 02 81 21 7C 00",
       0,
       11 * 8,
       "",
       {{"LowLayerCpbilityI", true, -1, 0, Loc(88, 0)}}},
      {"CLIR suppression and the octet behind it searched on",
       "03 05 04 01 A0 5E 02 81 21 A1 A3",
       0,
       11 * 8,
       "",
       {{"ClirSuppression", true, 0, -1, 0},
        {"ClirInvocation", false},
        {"Redial", true, 0, -1, 0},
        {"spare_padding", true, -1, 0}}},
      {"a stream identifier",
       "03 05 04 01 A0 5E 02 81 21 2D 01 05",
       0,
       12 * 8,
       "",
       {{"StreamId", true, 5, -1, Loc(88, 8)}}},
      {"a stream identifier of length 2", "03 05 04 01 A0 5E 02 81 21 2D 02 00 00", 0, -12,
       "<ERRID:568> Size error decoding IE StreamId\n"},
      {"a stream identifier cut short",
       "03 05 04 01 A0 5E 02 81 21 2D 01",
       0,
       11 * 8,
       "<ERRID:570> Message too short decoding subfield StreamId\n",
       {{"StreamId", false}}},
      {"an SS version of length 0",
       "03 05 04 01 A0 5E 02 81 21 7F 00",
       0,
       11 * 8,
       "<ERRID:547> Error decoding subfield SsVer\n",
       {{"SsVer", false}}},
      {"a called number cut short", "03 05 04 01 A0 5E 03 81 21", 0, -7,
       "<ERRID:514> Message too short decoding subfield CalledPartyBcdNum\n"},
  };
  for (const Case& c : cases) Check(c);
}

// The emergency set-up: every member optional.
TEST(CcSetup, EmergencySetup) {
  // With no mandatory member the bare header decodes to 16 bits, where the mobile's ordinary
  // set-up returns -4 for want of a bearer. Being optional does not excuse a bad length: the
  // bearer of 8 octets carries all 8, A0 and seven zeros, and is still refused with -12.
  const Case cases[] = {
      {"bearer, stream and category",
       "03 0E 04 01 A0 2D 01 07 2E 01 01",
       0,
       11 * 8,
       "",
       {{"BearerCpblty", true}, {"StreamId", true, 7}, {"EmergencyCategory", true}}},
      {"a bearer of 8 octets", "03 0E 04 08 A0 00 00 00 00 00 00 00", 0, -12,
       "<ERRID:288> Size error decoding IE BearerCpblty\n"},
      {"nothing", "03 0E", 0, 16, "", {{"BearerCpblty", false}}},
  };
  for (const Case& c : cases) Check(c);
}

// Every optional element of the network's set-up, in order.
const char kSetupDnAll[] =
    "03 05 D1 04 01 A0 04 01 A0 1C 00 1E 02 80 82 34 01 5C 02 81 21 5D 01 80 5E 02 81 21 "
    "6D 01 80 74 02 81 21 75 01 80 D1 7C 01 11 7C 01 22 D1 7D 02 91 81 7D 02 91 81 "
    "7E 02 00 41 81 19 01 00 2F 01 01 3A 01 02 41 01 A0";
// The names stand in the order of the elements in kSetupDnAll, one name for each element, so both
// lists have to change together. Position matters for the repeat indicators: the same octet D1
// occurs three times and yields BcRepeatInd, LlcRepeatInd and HlcRepeatInd in turn. The lone 81
// behind the user-user element is Priority, a single octet with no length.
const char* const kSetupDnMembers[] = {"BcRepeatInd",
                                       "BearerCpblty1",
                                       "BearerCpblty2",
                                       "Facility",
                                       "ProgrInd",
                                       "Signal",
                                       "CallingPartyBcdNum",
                                       "CallingPartySubAddr",
                                       "CalledPartyBcdNum",
                                       "CalledPartySubAddr",
                                       "RedirPartyBcdNum",
                                       "RedirPartySubAddr",
                                       "LlcRepeatInd",
                                       "LowLayerCpbilityI",
                                       "LowLayerCpbilityIi",
                                       "HlcRepeatInd",
                                       "HighLayerCpbilityI",
                                       "HighLayerCpbilityIi",
                                       "UserUser",
                                       "Priority",
                                       "Alert",
                                       "NetwkCallControlCapabil",
                                       "CauseOfNoCli",
                                       "BackupBearerCapability"};

// The same octets 03 05 open the mobile's set-up, and only the direction 1 selects this layout. No
// bearer is needed here: "03 05 34 01" decodes on its own. The table covers single elements and
// failures, and the code after it one message with every optional element.
TEST(CcSetup, NetworkSetup) {
  // Rows with a seventh field also state printed text. In the out-of-order row the signal (34)
  // comes after the calling number (5C), when its place in the sequence has already gone by.
  // Decoding of members stops there without an error, and the 6 octets from 34 on become 48 bits
  // of padding, although 5E would have been a known element. In the subaddress row the inner
  // failure is reported before the member that contains it.
  const Case cases[] = {
      {"a signal",
       "03 05 34 01",
       1,
       32,
       "",
       {{"Signal", true, 1, -1, Loc(24, 8)}},
       "Signal: 1 (ring back tone on)"},
      {"a signal without its value",
       "03 05 34",
       1,
       24,
       "<ERRID:1316> Message too short decoding subfield Signal\n",
       {{"Signal", false}}},
      {"the cause of no CLI",
       "03 05 3A 01 02",
       1,
       40,
       "",
       {{"CauseOfNoCli", true, 2}},
       "CauseOfNoCli: 2 (Interaction with other service)"},
      {"a cause of no CLI of length 0", "03 05 3A 00", 1, -12,
       "<ERRID:1379> Size error decoding IE CauseOfNoCli\n"},
      {"a calling subaddress of length 0",
       "03 05 5D 00",
       1,
       32,
       "<ERRID:3932> Error decoding subfield SubaddressInformation\n"
       "<ERRID:1323> Error decoding subfield CallingPartySubAddr\n",
       {{"CallingPartySubAddr", false}}},
      {"out of order: present up to the misplaced element",
       "03 05 D1 04 01 A0 5C 02 81 21 34 01 5E 02 81 21",
       1,
       16 * 8,
       "",
       {{"BcRepeatInd", true},
        {"BearerCpblty1", true},
        {"BearerCpblty2", false},
        {"CallingPartyBcdNum", true},
        {"Signal", false},
        {"CalledPartyBcdNum", false},
        {"spare_padding", true, -1, 48}}},
  };
  for (const Case& c : cases) Check(c);

  Decoded d = DecodeMode(Hex(kSetupDnAll), 1);
  // The message has 71 octets, so 568 bits are expected. The check is fatal because the lookups
  // below need a decoded tree.
  ASSERT_EQ(d.result, static_cast<DecodeResult>(Hex(kSetupDnAll).size() * 8)) << d.err;
  EXPECT_EQ(d.err, "");
  // The full length alone proves little, since misplaced elements also count towards it as
  // padding. Finding each name and then an empty padding shows that every element reached its own
  // member.
  for (const char* m : kSetupDnMembers) EXPECT_NE(Path(d.tree.get(), m), nullptr) << m;
  // The cast gives null both when the node is missing and when it is of another type, so the
  // assertion after it covers the two cases before the pointer is used.
  auto* pad = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "spare_padding"));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->bitLength, 0u);
}

// The calling number stays in the decoded record for the number export.
TEST(CcSetup, CallingNumberInTheRecord) {
  // Eight octets, which is where both 64s in the decode call come from; they have to follow any
  // change to this message.
  const std::vector<uint8_t> msg = Hex("03 05 5C 04 81 21 43 F5");
  auto r = std::make_unique<rec::SETUP_DN>();
  // Clearing the record first means that a presence flag or digit seen below was written by the
  // decoder.
  memset(r.get(), 0, sizeof *r);
  // The capture is ended by GetCapturedStderr before any fatal assertion can leave the test, so it
  // cannot stay open and disturb a later capture.
  testing::internal::CaptureStderr();
  const DecodeResult res = DecodeL3_SETUP_DN(BitSource::FromBits(msg.data(), 64), 0, r.get(), 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(res, 64);
  EXPECT_EQ(r->CallingPartyBcdNum_present, 1);
  // The first octet, 81, holds no digits. The others carry two each, low half first: 21 43 F5
  // reads 1, 2, 3, 4, 5, and the F is filler and not counted. The count is asserted fatally
  // because the loop below indexes by it.
  ASSERT_EQ(r->CallingPartyBcdNum.digits.count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->CallingPartyBcdNum.digits.item[i], uint32_t(i + 1));
}

TEST(CcSetup, EstablishmentContainer) {
  // The container holds a set-up without its two header octets, read in the mobile's layout
  // although the message itself goes in direction 1; TI_Value and TI_Flag are therefore present as
  // 0. A failure inside turns into -7 outside, even where the bearer's own size error would give
  // -12 in a plain set-up. Padding is kept apart: with length 0A the contents end at octet 12, so
  // 06 at bit 96 belongs to the container and 77 at bit 104 to the message.
  const Case cases[] = {
      {"a container length of 1", "03 04 01 00", 1, -12,
       "<ERRID:1204> Size error decoding IE SetupContainer\n"},
      {"a container without a bearer", "03 04 02 7F 00", 1, -7,
       "<ERRID:1205> Error decoding subfield SetupContainer\n"},
      {"a container whose bearer is refused", "03 04 04 04 00 5E 00", 1, -7,
       "<ERRID:496> Size error decoding IE BearerCpblty1\n"
       "<ERRID:1205> Error decoding subfield SetupContainer\n"},
      {"a whole set-up in the container",
       "03 04 09 04 01 A0 5E 04 81 21 43 F5",
       1,
       12 * 8,
       "",
       {{"SetupContainer/TI_Value", true, 0},
        {"SetupContainer/TI_Flag", true, 0},
        {"SetupContainer/BearerCpblty1", true},
        {"SetupContainer/CalledPartyBcdNum", true},
        {"SetupContainer/BcRepeatInd", false},
        {"SetupContainer/spare_padding", true, -1, 0},
        {"spare_padding", true, -1, 0}},
       "SetupContainer: \n"},
      {"what follows the last element in the container is its padding",
       "03 04 0A 04 01 A0 5E 04 81 21 43 F5 06 77",
       1,
       14 * 8,
       "",
       {{"SetupContainer/spare_padding", true, -1, 8, Loc(96, 8)},
        {"spare_padding", true, -1, 8, Loc(104, 8)}}},
      {"a container longer than the message", "03 04 0A 04 01 A0 5E 04 81 21 43 F5", 1, -7,
       "<ERRID:1206> Message too short decoding subfield SetupContainer\n"},
      {"a container longer than the message, its number past the data", "03 04 0A 04 01 A0 5E 04",
       1, -7, "<ERRID:1206> Message too short decoding subfield SetupContainer\n"},
      {"a container longer than the message, no number in what is there", "03 04 0A 04 01 A0", 1,
       -7, "<ERRID:1205> Error decoding subfield SetupContainer\n"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CcAnswer, Cases) {
  // 1E is 30, made up of 80 90 and 28 zeros; with the four octets in front the message has 34
  // octets, the 34 * 8 expected below.
  const std::string cause30 = "03 08 08 1E 80 90" + Zeros(28);
  // The lambda is called on the spot and supplies the 13 octets that the length 0D announces, each
  // with a leading blank to keep the hex octets apart. As nothing is missing, the refusal is due
  // to the length alone.
  const std::string connNum13 = "03 07 4C 0D" + [] {
    std::string s;
    for (int i = 0; i < 13; ++i) s += " 81";
    return s;
  }();
  // The direction is part of each case: 03 01 is read with facility, progress and user-user when
  // it is 1, and with an SS version when it is 0. Mandatory elements such as the progress
  // indicator in 03 03 have no tag, so their length follows the header directly; a missing body
  // gives -7 and a bad length -12. Elements skipped in front of a mandatory bearer do not count as
  // padding, whereas those behind the last decoded member do.
  const Case cases[] = {
      {"connect acknowledge up",
       "03 0F 55",
       0,
       24,
       "",
       {{"spare_padding", true, -1, 8, Loc(16, 8)}, {"TI_Value", true, -1, -1, 0}}},
      {"connect acknowledge down",
       "03 0F 55",
       1,
       24,
       "",
       {{"spare_padding", true, -1, 8, Loc(16, 8)}}},
      {"priority granted", "03 02 81", 1, 24, "", {{"PriorityGranted", true}}},
      {"alerting down: facility, progress and user-user in order",
       "03 01 1C 00 1E 02 80 82 7E 02 00 41",
       1,
       12 * 8,
       "",
       {{"Facility", true},
        {"ProgrInd", true},
        {"UserUser", true},
        {"spare_padding", true, -1, 0}}},
      {"alerting down: user-user before facility",
       "03 01 7E 02 00 41 1C 00",
       1,
       8 * 8,
       "",
       {{"Facility", false},
        {"ProgrInd", false},
        {"UserUser", true},
        {"spare_padding", true, -1, 16}}},
      {"alerting up: an SS version of length 0",
       "03 01 7F 00",
       0,
       32,
       "<ERRID:188> Error decoding subfield SsVer\n",
       {{"SsVer", false}}},
      {"call confirmed: a stream identifier of length 2", "03 08 2D 02 00 00", 0, -12,
       "<ERRID:220> Size error decoding IE StreamId\n"},
      {"call confirmed: a cause of length 1", "03 08 08 01 80", 0, -12,
       "<ERRID:212> Size error decoding IE Cause\n"},
      {"call confirmed: a cause of 30 octets", cause30.c_str(), 0, 34 * 8, "", {{"Cause", true}}},
      {"connect down: a connected number of 13 octets", connNum13.c_str(), 1, -12,
       "<ERRID:1133> Size error decoding IE ConnNum\n"},
      {"progress: no body", "03 03", 1, -7,
       "<ERRID:1195> Message too short decoding subfield ProgrInd\n"},
      {"progress: an indicator of 3 octets", "03 03 03 80 82 00", 1, -12,
       "<ERRID:1193> Size error decoding IE ProgrInd\n"},
      {"progress with user-user",
       "03 03 02 80 82 7E 02 00 41",
       1,
       9 * 8,
       "",
       {{"ProgrInd", true}, {"UserUser", true}}},
      {"recall: a facility of length 0", "03 0B 01 00", 1, -12,
       "<ERRID:1237> Size error decoding IE Facility\n"},
      {"recall: cut before the facility", "03 0B 01", 1, -7,
       "<ERRID:1239> Message too short decoding subfield Facility\n"},
      {"start CC: capabilities of 3 octets", "03 09 15 03 00 00 00", 0, -12,
       "<ERRID:583> Size error decoding IE CcCapabil\n"},
      {"establishment confirmed: a bearer of 9 octets", "03 06 04 09 A0 00 00 00 00 00 00 00 00", 0,
       -12, "<ERRID:400> Size error decoding IE BearerCpblty1\n"},
      {"establishment confirmed: no bearer, data ended", "03 06", 0, -4, ""},
      {"establishment confirmed: no bearer, an element that cannot be passed over", "03 06 06", 0,
       -3, ""},
      {"establishment confirmed: a known element in front of the bearer is passed over",
       "03 06 1C 00 04 01 A0",
       0,
       7 * 8,
       "",
       {{"RepeatInd", false}, {"BearerCpblty1", true}, {"spare_padding", true, -1, 0}}},
  };
  for (const Case& c : cases) Check(c);
}

// One message as hex, the direction to read it in, and the complete text its printing must give.
struct Golden {
  const char* hex;
  int32_t mode;
  const char* text;
};

// The included file supplies the initialisers inside these braces, in the field order of Golden.
// Both tests below walk this table, so a new entry is also cut and mutated.
const Golden kGoldens[] = {
#include "cc_goldens.inc"
};

TEST(CcGoldens, Printed) {
  for (const Golden& g : kGoldens) {
    // A mismatch does not end the loop, and the hex in the message tells which entry differed.
    EXPECT_EQ(PrintMode(Hex(g.hex), g.mode), g.text) << g.hex;
  }
}

// Every golden cut at every octet and with every body octet mutated decodes
// or fails cleanly, in both directions (the sanitizers watch the reads and
// writes).
TEST(CcGoldens, CutAndMutated) {
  for (const Golden& g : kGoldens) {
    const std::vector<uint8_t> msg = Hex(g.hex);
    // Both ends are included, so the empty message and the whole one are tried too: a message of 3
    // octets gives 4 lengths, each read in both directions.
    for (size_t n = 0; n <= msg.size(); ++n) {
      // The cut gets a vector of its own instead of a shorter length over msg, so a read past the
      // end leaves the buffer rather than finding the real octets. The text returned is not
      // compared, as only the run itself matters.
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      for (int32_t mode : {0, 1}) PrintMode(cut, mode);
    }
    // The first two octets stay as they are, because they select the message; changing them would
    // test a different decoder. Mutations are read in the entry's own direction.
    for (size_t i = 2; i < msg.size(); ++i) {
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
        // A fresh copy for each value keeps the change to a single octet at a time.
        std::vector<uint8_t> m = msg;
        m[i] = v;
        PrintMode(m, g.mode);
        // Taken from the original octet, not from the value just stored, so the result always
        // differs from the original: 04 becomes 51.
        m[i] = static_cast<uint8_t>(msg[i] ^ 0x55);
        PrintMode(m, g.mode);
      }
    }
    // a long tail behind the last element
    std::vector<uint8_t> longer = msg;
    // The entry's octets stay in front and 81 fills the rest up to 700. This holds only while
    // entries are shorter than that, since resize would cut a longer one.
    longer.resize(700, 0x81);
    PrintMode(longer, g.mode);
  }
}

}  // namespace
}  // namespace nas
