// The message-kind export: kind codes and the slots of the caller's record,
// which is pre-filled with a sentinel that every slot not named keeps.

#include <algorithm>
#include <array>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using ChosenFn = int (*)(int, const unsigned char*, int, short*, void*);
using Record = std::array<int, 17>;
// None of the tests expects this number in a slot, so finding it means the slot was not written.
constexpr int kSentinel = 0x5A5A5A5A;

// What one call leaves behind. `slots` has the 17 ints the export may write, and their meaning
// depends on the channel and the message kind: slot 0 is a country code for a master information
// block but a protocol discriminator for a NAS message.
struct Result {
  int returned;
  short kind;
  Record slots;
};

// Slot 10 is input as well as output. On entry the value -2 turns off the NAS classification that
// would otherwise fill slots 10 to 16, so a test can preset it; the default leaves the
// classification on.
Result Chosen(UmtsLib& lib, int channel, const Bytes& b, int slot10 = kSentinel) {
  Result r{0, short(0x7777), {}};
  // The fill has to come before slot 10 is set, or it would overwrite the preset.
  r.slots.fill(kSentinel);
  r.slots[10] = slot10;
  r.returned = lib.fn<ChosenFn>("Sigvane_GetChosen")(channel, b.data(), int(b.size()), &r.kind,
                                                     r.slots.data());
  return r;
}

// The slots other than the named ones still hold the sentinel.
void OnlyNamed(const Record& slots, std::initializer_list<int> named) {
  // Naming a slot only excuses it from this check and does not test its value, which needs an
  // EXPECT of its own. Many tests name slot 10 without expecting anything of it. Failures are not
  // fatal, so one run lists every stray slot.
  for (int i = 0; i < 17; ++i) {
    bool listed = false;
    for (int n : named) listed = listed || n == i;
    if (!listed) {
      EXPECT_EQ(slots[size_t(i)], kSentinel) << "slot " << i;
    }
  }
}

std::string BitsOf(const Bytes& b, size_t count) {
  std::string out;
  // Writes the first `count` bits as an ASN.1 bit string, top bit first, with zeros once the
  // octets run out: the octet A0 gives '1010'B for a count of 4 and '1010000000'B for 10. The size
  // test stands before the index, so nothing past the end is read.
  for (size_t i = 0; i < count; ++i)
    out += i / 8 < b.size() && ((b[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return "'" + out + "'B";
}

Bytes Minimal(const char* type, const Paths& paths) {
  // The qualified call reaches the function of minimal_value.h, which yields value notation, while
  // this one goes on to encode it. The type need not be a whole message: the SIB tests encode a
  // block on its own and then embed its bits in a broadcast message.
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type +
                " ::= " + umtstest::Minimal(s, s.findType(type), paths));
}

std::string Bch(const std::string& payload) {
  // Returns text, not octets; callers pass it to Encode and read the result on channel 4.
  return "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload " + payload + " } }";
}

std::string DirectTransfer(const std::string& nasHex) {
  // Wraps a NAS message, given as hex digits, in a downlink direct transfer as text still to be
  // encoded. The fixed transaction 0 and packet domain are where the 0 in slot 8 and the 1 in slot
  // 4 come from in the bit rate test.
  return "value DL-DCCH-Message ::= { message downlinkDirectTransfer : r3 : { "
         "downlinkDirectTransfer-r3 { rrc-TransactionIdentifier 0, cn-DomainIdentity ps-domain, "
         "nas-Message '" +
         nasHex + "'H } } }";
}

TEST(UmtsKind, FailedDecodeAndUnknownChannelsWriteNothing) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Channel 3 is a known type that fails on the empty message; the others are unknown. Both cases
  // return 1 and leave the kind at its preset.
  for (int channel : {3, 7, 12, 140}) {
    Result r = Chosen(lib, channel, Bytes{});
    EXPECT_EQ(r.returned, 1) << channel;
    EXPECT_EQ(r.kind, 0x7777) << channel;
    OnlyNamed(r.slots, {10});
  }
}

TEST(UmtsKind, CompleteSibListOfMibAndSib3) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The digits become decimal numbers, 450 and 5; the leading zero of the network code is not
  // kept.
  const Bytes mib =
      Minimal("MasterInformationBlock",
              {{"plmn-Type.gsm-MAP.plmn-Identity", "{ mcc { 4, 5, 0 }, mnc { 0, 5 } }"}});
  // 28 bits whose low sixteen are 0001 0010 0011 0100, that is 0x1234.
  const Bytes sib3 = Minimal("SysInfoType3", {{"cellIdentity", "'0000000000000001001000110100'B"}});
  // Takes the block's bits in whole octets, including any padding its encoding ended with.
  auto entry = [](const char* type, const Bytes& b) {
    return std::string("{ sib-Type ") + type + ", sib-Data-variable " + BitsOf(b, b.size() * 8) +
           " }";
  };
  Result r = Chosen(lib, 4,
                    Encode(Bch("completeSIB-List : { " + entry("masterInformationBlock", mib) +
                               ", " + entry("systemInformationBlockType3", sib3) + " }")));
  EXPECT_EQ(r.returned, 1);
  // The identity export reports 8 for a message with such a list; this export uses 0x80.
  EXPECT_EQ(r.kind, 0x80);
  EXPECT_EQ(r.slots[0], 450);
  EXPECT_EQ(r.slots[1], 5);
  // The cell identity comes from SIB 3 and the network from the MIB: the blocks of one list fill a
  // single record together.
  EXPECT_EQ(r.slots[3], 0x1234);
  OnlyNamed(r.slots, {0, 1, 3, 10});
}

TEST(UmtsKind, CompleteSib7GivesItsInterference) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes sib7 = Minimal("SysInfoType7", {{"modeSpecificInfo.fdd.ul-Interference", "-105"}});
  // sib-Data-fixed takes exactly 226 bits, so BitsOf pads the shorter block with zeros up to that
  // length.
  Result r = Chosen(lib, 4,
                    Encode(Bch("completeSIB : { sib-Type systemInformationBlockType7, "
                               "sib-Data-fixed " +
                               BitsOf(sib7, 226) + " }")));
  // For a single complete block the kind is the number of the SIB, unlike the 0x80 of the list
  // above.
  EXPECT_EQ(r.kind, 7);
  // The interference keeps its sign and is the value itself, not the offset from the lower bound
  // that the packed encoding carries.
  EXPECT_EQ(r.slots[2], -105);
  OnlyNamed(r.slots, {2, 10});
}

TEST(UmtsKind, ConnectionRequestWithPtmsiAndRai) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = Minimal(
      "UL-CCCH-Message",
      {{"message.rrcConnectionRequest.initialUE-Identity.p-TMSI-and-RAI",
        "{ p-TMSI '00010010001101000101011001111000'B, rai { lai { plmn-Identity { mcc { 4, 5, 0 "
        "}, mnc { 0, 5 } }, lac '0000000100000010'B }, rac '00000011'B } }"},
       {"message.rrcConnectionRequest.establishmentCause", "originatingBackgroundCall"}});
  Result r = Chosen(lib, 0, m);
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.slots[0], 3);
  // Slots 1 to 3 are the country code, network code and location area of the routing area; the
  // area bits 00000001 00000010 make 0x0102. Slot 4 is the P-TMSI with all of its 32 bits.
  EXPECT_EQ(r.slots[1], 450);
  EXPECT_EQ(r.slots[2], 5);
  EXPECT_EQ(r.slots[3], 0x0102);
  EXPECT_EQ(r.slots[4], 0x12345678);
  EXPECT_EQ(r.slots[8], 3);
  OnlyNamed(r.slots, {0, 1, 2, 3, 4, 8, 10});
}

TEST(UmtsKind, UplinkDisconnectGivesItsCause) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  Result r = Chosen(lib, 1,
                    Encode("value UL-DCCH-Message ::= { message uplinkDirectTransfer : { "
                           "cn-DomainIdentity cs-domain, nas-Message '032502E090'H } }"));
  EXPECT_EQ(r.kind, 28);
  EXPECT_EQ(r.slots[0], 3);
  // The message type octet 0x25 arrives split in two, 2 in slot 1 and 5 in slot 2.
  EXPECT_EQ(r.slots[1], 2);
  EXPECT_EQ(r.slots[2], 5);
  // The last octet, 0x90, has its top bit set as an extension flag; the remaining seven bits are
  // the cause, 16.
  EXPECT_EQ(r.slots[3], 16);
  // The circuit-switched domain is 0, the packet domain 1.
  EXPECT_EQ(r.slots[4], 0);
  EXPECT_EQ(r.slots[5], 1);
  OnlyNamed(r.slots, {0, 1, 2, 3, 4, 5, 10});
}

TEST(UmtsKind, DownlinkBitRates) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The rows sit at the edges of the coding ranges. 0x3F stands for itself, 63; 0x40 starts the
  // steps of 8 at 64, so 0x7F is 64 + 63 * 8 = 568; 0x80 starts the next range at 576. The two
  // special octets are 0x00, reported as -1, and 0xFF, reported as 0.
  struct Case {
    const char* octets;  // n[9], n[10]
    int up, down;
  } cases[] = {{"4080", 64, 576}, {"00FF", -1, 0}, {"3F7F", 63, 568}};
  for (const Case& c : cases) {
    // The prefix is nine octets long, which puts the appended pair at n[9] for the uplink and
    // n[10] for the downlink.
    Result r = Chosen(lib, 3, Encode(DirectTransfer(std::string("0A4205030000000000") + c.octets)));
    EXPECT_EQ(r.kind, 6);
    EXPECT_EQ(r.slots[0], 10);
    EXPECT_EQ(r.slots[1], 2);
    EXPECT_EQ(r.slots[4], 1);
    EXPECT_EQ(r.slots[5], c.up) << c.octets;
    EXPECT_EQ(r.slots[6], c.down) << c.octets;
    EXPECT_EQ(r.slots[8], 0);
    OnlyNamed(r.slots, {0, 1, 4, 5, 6, 8, 10});
  }
}

TEST(UmtsKind, LocationUpdatingAcceptClassifiesUnlessSlot10IsMinusTwo) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = Encode(DirectTransfer("050254f0500001"));
  // Set up ahead of the call whose trace it is read for below.
  Journal journal;
  Result r = Chosen(lib, 3, m);
  // The stand-in's classification: v[0] = the PDU's length, the rest 0.
  EXPECT_EQ(r.slots[10], 7);
  // Zeros instead of the fill show that all seven ints of the classification were taken over, not
  // just the first.
  for (int i = 11; i <= 16; ++i) EXPECT_EQ(r.slots[size_t(i)], 0) << i;
  EXPECT_EQ(journal.Read(), "Lumivor_TS_Others_970 GetNasDataChosen 1 7 050254F0500001\n");
  // With -2 in slot 10 the classification is skipped: slot 10 keeps the -2 and slots 11 to 16 the
  // fill, while the fields decoded from the message itself are still written.
  Result kept = Chosen(lib, 3, m, -2);
  EXPECT_EQ(kept.slots[10], -2);
  OnlyNamed(kept.slots, {0, 1, 2, 4, 8, 10});
}

TEST(UmtsKind, ThreeTmsiPagesFillSlots3To5) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto page = [](const char* tmsi) {
    return std::string(
               "cn-Identity : { pagingCause terminatingConversationalCall, "
               "cn-DomainIdentity cs-domain, cn-pagedUE-Identity tmsi-GSM-MAP : '") +
           tmsi + "'H }";
  };
  // Three different identities, so a swapped or repeated slot would show; the last is the largest
  // value an int can hold.
  Result r = Chosen(
      lib, 6,
      Encode("value PCCH-Message ::= { message pagingType1 : { pagingRecordList { " +
             page("00000001") + ", " + page("00000002") + ", " + page("7FFFFFFF") + " } } }"));
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.slots[0], 0);
  // The pages fill slots 3 to 5 in list order, and slots 1 and 2 stay untouched.
  EXPECT_EQ(r.slots[3], 1);
  EXPECT_EQ(r.slots[4], 2);
  EXPECT_EQ(r.slots[5], 0x7FFFFFFF);
  OnlyNamed(r.slots, {0, 3, 4, 5, 10});
}

TEST(UmtsKind, ConnectionSetupIdentitiesAndState) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Expected back as 262, 1, 9 and 7 in slots 1 to 4: country code, network code, location area,
  // TMSI.
  const std::string tmsi =
      "{ tmsi '00000000000000000000000000000111'B, lai { plmn-Identity { mcc { 2, 6, 2 }, "
      "mnc { 0, 1 } }, lac '0000000000001001'B } }";
  const std::string r3 = "message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.";
  Result r =
      Chosen(lib, 2,
             Minimal("DL-CCCH-Message", {{r3 + "initialUE-Identity.tmsi-and-LAI", tmsi},
                                         {r3 + "rrc-StateIndicator", "cell-FACH"},
                                         {r3 + "dl-InformationPerRL-List[0].modeSpecificInfo.fdd."
                                               "primaryCPICH-Info.primaryScramblingCode",
                                          "300"}}));
  EXPECT_EQ(r.kind, 4);
  // The state counts from 0 in the order of the enumeration, so cell-FACH is 1 and the cell-PCH of
  // the second message 2.
  EXPECT_EQ(r.slots[0], 1);
  EXPECT_EQ(r.slots[1], 262);
  EXPECT_EQ(r.slots[2], 1);
  EXPECT_EQ(r.slots[3], 9);
  EXPECT_EQ(r.slots[4], 7);
  // The scrambling code of the first link. The r4 message below names no such code, and there slot
  // 8 must stay untouched.
  EXPECT_EQ(r.slots[8], 300);
  OnlyNamed(r.slots, {0, 1, 2, 3, 4, 8, 10});
  const std::string later = "message.rrcConnectionSetup.later-than-r3.";
  // In the later form the identity stands beside the critical extensions and the state inside
  // them, so the reader has to take them from two levels.
  r = Chosen(lib, 2,
             Minimal("DL-CCCH-Message",
                     {{later + "initialUE-Identity.tmsi-and-LAI", tmsi},
                      {later + "criticalExtensions.r4.rrcConnectionSetup-r4.rrc-StateIndicator",
                       "cell-PCH"}}));
  EXPECT_EQ(r.slots[0], 2);
  EXPECT_EQ(r.slots[4], 7);
  OnlyNamed(r.slots, {0, 1, 2, 3, 4, 10});
}

TEST(UmtsKind, MeasurementReportEventsAndCells) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string m = "message.measurementReport.";
  Result r = Chosen(lib, 1,
                    Minimal("UL-DCCH-Message",
                            {{m + "measurementIdentity", "3"},
                             {m + "eventResults.intraFreqEventResults",
                              "{ eventID e1a, cellMeasurementEventResults fdd : { "
                              "{ primaryScramblingCode 17 }, { primaryScramblingCode 305 } } }"}}));
  EXPECT_EQ(r.kind, 9);
  // In an uplink report the measurement identity is in slot 6, since the slots from 1 on are taken
  // by the cells; slot 0 is the event, 0 for e1a.
  EXPECT_EQ(r.slots[6], 3);
  EXPECT_EQ(r.slots[0], 0);
  EXPECT_EQ(r.slots[1], 17);
  EXPECT_EQ(r.slots[2], 305);
  OnlyNamed(r.slots, {0, 1, 2, 6, 10});
  r = Chosen(lib, 1,
             Minimal("UL-DCCH-Message",
                     {{m + "eventResults.interRATEventResults",
                       "{ eventID e3b, cellToReportList { { bsicReported verifiedBSIC : 4 }, "
                       "{ bsicReported nonVerifiedBSIC : 12 }, "
                       "{ bsicReported verifiedBSIC : 6 } } }"}}));
  // Inter-RAT events are offset by 200 to keep them apart from the intra-frequency ones: e3b,
  // index 1, gives 201.
  EXPECT_EQ(r.slots[0], 201);
  // A cell's slot follows its place in the list. The second cell has no verified BSIC, so slot 2
  // stays untouched and the third cell still goes to slot 3 instead of moving up.
  EXPECT_EQ(r.slots[1], 4);
  EXPECT_EQ(r.slots[3], 6);
  OnlyNamed(r.slots, {0, 1, 3, 6, 10});
  r = Chosen(lib, 1,
             Minimal("UL-DCCH-Message", {{m + "eventResults.ue-InternalEventResults.event6f",
                                          "{ primaryScramblingCode 505 }"}}));
  // For this event the scrambling code is reported twice, in the event slot and in the first cell
  // slot.
  EXPECT_EQ(r.slots[0], 505);
  EXPECT_EQ(r.slots[1], 505);
}

TEST(UmtsKind, EveryExportOnCutAndFlippedFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Besides encoded messages, one fixture is a raw broadcast block, so the readers also meet
  // octets that did not come from Encode.
  const std::vector<std::pair<int, Bytes>> fixtures = {
      {3, Encode(DirectTransfer("0A42050300000000004080"))},
      {3, Encode(DirectTransfer("032502E090"))},
      {1, Minimal("UL-DCCH-Message", {{"message.initialDirectTransfer.nas-Message", "'05080F'H"}})},
      {4, Hex("a908d817fc9f77e3424b55fd31dd6707ed5c16ac48b915b42567")},
  };
  for (const auto& [channel, bytes] : fixtures) {
    // Nothing is asserted on the cut messages in this loop; a crash or a sanitizer report is what
    // would fail the test.
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
      Chosen(lib, channel, Bytes(bytes.begin(), bytes.begin() + long(cut)));
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      Bytes m = bytes;
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      // Each flipped message is also decoded as other channel types, which confronts those
      // decoders with octets laid out for a different message.
      for (int ch : {channel, 0, 2, 6, 10, 11}) EXPECT_EQ(Chosen(lib, ch, m).returned, 1);
    }
    CheckFixture(lib, channel, bytes);
  }
}

// ---- setup links, ANSI-41 identities, handover to UTRAN, capabilities

TEST(UmtsKind, ConnectionSetupLinksAndScramblingCodes) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string r3 = "message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.";
  const std::string codes = r3 + "dl-InformationPerRL-List[0].dl-DPCH-InfoPerRL.fdd.";
  // Two codes with the factor set on the second one only, so taking the first would give a
  // different slot 7. The code number 3 is not reported.
  Result r = Chosen(
      lib, 2,
      Minimal(
          "DL-CCCH-Message",
          {{r3 + "ul-ChannelRequirement.ul-DPCH-Info.modeSpecificInfo.fdd.scramblingCode", "4000"},
           {codes + "dl-ChannelisationCodeList#", "2"},
           {codes + "dl-ChannelisationCodeList[1].sf-AndCodeNumber", "sf64 : 3"}}));
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.slots[6], 4000);
  // The last code's sf64 is alternative 5.
  EXPECT_EQ(r.slots[7], 5);
  OnlyNamed(r.slots, {0, 6, 7, 8, 9, 10});
  // r6: the last cell identity, the codes of the dedicated channel, the
  // scrambling code of the fdd link.
  const std::string list =
      "message.rrcConnectionSetup.later-than-r3.criticalExtensions.criticalExtensions."
      "criticalExtensions.r6.rrcConnectionSetup-r6.dl-InformationPerRL-List";
  // The identities are 1000 and 2000 and the scrambling code is on the second link, so the
  // expected 2000 and 17 both come from the last link. Slot 10 carries a decoded value here and
  // has nothing to do with the NAS classification.
  r = Chosen(
      lib, 2,
      Minimal("DL-CCCH-Message",
              {{list + "#", "2"},
               {list + "[0].cell-id", "'0000000000000000001111101000'B"},
               {list + "[1].cell-id", "'0000000000000000011111010000'B"},
               {list + "[1].modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode", "17"},
               {list + "[1].dl-dpchInfo.dl-DPCH-InfoPerRL.fdd.dl-ChannelisationCodeList#", "1"}}));
  EXPECT_EQ(r.slots[10], 2000);
  EXPECT_EQ(r.slots[8], 17);
  EXPECT_EQ(r.slots[7], 1);
  OnlyNamed(r.slots, {0, 7, 8, 10});
}

TEST(UmtsKind, AnsiIdentitiesAreFolded) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // One digit per octet from its top bit: 1, 0, 1, 0, 1.
  Result r = Chosen(
      lib, 0,
      Minimal("UL-CCCH-Message",
              {{"message.rrcConnectionRequest.initialUE-Identity.imsi-DS-41", "'FF00FF00FF'H"}}));
  // The five digits are put together as a decimal number, ten thousand one hundred and one, not as
  // the binary 10101.
  EXPECT_EQ(r.slots[7], 10101);
  OnlyNamed(r.slots, {0, 7});
  // Two octets: the two leading bits.
  r = Chosen(lib, 0,
             Minimal("UL-CCCH-Message",
                     {{"message.rrcConnectionRequest.initialUE-Identity.tmsi-DS-41", "'C000'H"}}));
  EXPECT_EQ(r.slots[6], 3);
  OnlyNamed(r.slots, {0, 6});
  // 0x80 has nothing but the top bit set and still counts as digit 1, which FF alone would not
  // show. The octets 80 80 80 00 00 therefore give 11100. In a setup the number goes to slot 9,
  // not to slot 7 as in a request.
  r = Chosen(lib, 2,
             Minimal("DL-CCCH-Message",
                     {{"message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.initialUE-Identity."
                       "imsi-and-ESN-DS-41.imsi-DS-41",
                       "'8080800000'H"}}));
  EXPECT_EQ(r.slots[9], 11100);
  OnlyNamed(r.slots, {0, 9, 10});
}

TEST(UmtsKind, HandoverToUtranScramblingCode) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string complete =
      "r3.handoverToUTRANCommand-r3.specificationMode.complete."
      "dl-InformationPerRL-List";
  Result r = Chosen(
      lib, 9,
      Minimal("HandoverToUTRANCommand",
              {{complete + "#", "2"},
               {complete + "[1].modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode",
                "222"}}));
  // The kind stays at its preset although the message decodes, so on this channel it cannot serve
  // as a sign of success.
  EXPECT_EQ(r.kind, 0x7777);
  // The code is set on the second of two links, the last one.
  EXPECT_EQ(r.slots[0], 222);
  OnlyNamed(r.slots, {0, 10});
  // In a preconfiguration the choice of fdd lies above the link list, so the code sits directly in
  // the link; in the complete form above, each link makes that choice for itself.
  const std::string pre =
      "criticalExtensions.criticalExtensions.criticalExtensions.criticalExtensions.r7."
      "handoverToUTRANCommand-r7.specificationMode.preconfiguration.modeSpecificInfo.fdd."
      "dl-InformationPerRL-List";
  r = Chosen(
      lib, 9,
      Minimal("HandoverToUTRANCommand",
              {{pre + "#", "2"}, {pre + "[1].primaryCPICH-Info.primaryScramblingCode", "333"}}));
  EXPECT_EQ(r.slots[0], 333);
  OnlyNamed(r.slots, {0, 10});
  // r4 writes nothing.
  r = Chosen(
      lib, 9,
      Minimal("HandoverToUTRANCommand",
              {{"criticalExtensions.r4.handoverToUTRANCommand-r4.maxAllowedUL-TX-Power", "5"}}));
  // The message decodes, yet no slot may change; for a caller this looks the same as a failed
  // decode.
  OnlyNamed(r.slots, {10});
}

TEST(UmtsKind, SetupCompleteCategories) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Each extension is nested in the one before it, so a reader reaches a late category only by
  // walking the whole chain. A level that is absent ends the walk and everything behind it.
  const std::string chain =
      "message.rrcConnectionSetupComplete.v370NonCriticalExtensions.v380NonCriticalExtensions."
      "v3a0NonCriticalExtensions.laterNonCriticalExtensions.v3g0NonCriticalExtensions."
      "v4b0NonCriticalExtensions.v590NonCriticalExtensions.";
  // The later capabilities continue inside the capability container of the v690 extension and not
  // along the outer chain.
  const std::string container = chain +
                                "v5c0NonCriticalExtensions.v690NonCriticalExtensions."
                                "rrcConnectionSetupComplete-v690ext.ueCapabilityContainer.";
  const std::string v770 = container +
                           "v6b0NonCriticalExtensions.v6e0NonCriticalExtensions."
                           "v770NonCriticalExtensions.";
  Result r = Chosen(
      lib, 1,
      Minimal("UL-DCCH-Message",
              {{chain + "rrcConnectionSetupComplete-v590ext.ue-RadioAccessCapability-v590ext."
                        "physicalChannelCapability.fdd-hspdsch.supported."
                        "hsdsch-physical-layer-category",
                "8"},
               {container + "ue-RadioAccessCapability-v690ext.physicalchannelcapability-edch."
                            "fdd-edch.supported.edch-PhysicalLayerCategory",
                "6"},
               {v770 + "ue-RadioAccessCapability-v770ext.physicalChannelCapability."
                       "fddPhysChCapability.downlinkPhysChCapability."
                       "hsdsch-physical-layer-category-ext",
                "14"},
               {v770 + "ue-RadioAccessCapability-v770ext.physicalChannelCapability."
                       "fddPhysChCapability.uplinkPhysChCapability."
                       "edch-PhysicalLayerCategory-extension",
                "7"},
               {v770 + "v790NonCriticalExtensions.v860NonCriticalExtensions."
                       "ue-RadioAccessCapability-v860ext.physicalChannelCapability."
                       "fddPhysChCapability.downlinkPhysChCapability."
                       "hsdsch-physical-layer-category-ext2",
                "24"}}));
  EXPECT_EQ(r.kind, 19);
  // Slots 0 and 1 are the base downlink and uplink categories, 8 and 6; slot 2 is the uplink
  // extension, 7.
  EXPECT_EQ(r.slots[0], 8);
  EXPECT_EQ(r.slots[1], 6);
  EXPECT_EQ(r.slots[2], 7);
  // The message carries two downlink extensions, 14 from v770 and 24 from v860. The later one is
  // reported, and 14 appears in no slot.
  EXPECT_EQ(r.slots[3], 24);
  OnlyNamed(r.slots, {0, 1, 2, 3, 8, 10});
}

// ---- DL-DCCH variants

std::string Dl(const std::string& path, const Paths& paths) {
  Paths full;
  // Puts the message's name in front of each key: "rrc-TransactionIdentifier" with the path
  // "pagingType2" becomes "message.pagingType2.rrc-TransactionIdentifier". The path takes effect
  // through the keys alone, so at least one entry is needed to select the message, even if it only
  // sets a field to 0.
  for (const auto& [k, v] : paths) full["message." + path + "." + k] = v;
  const asn1::Schema& s = asn1::umts::schema();
  return "value DL-DCCH-Message ::= " + umtstest::Minimal(s, s.findType("DL-DCCH-Message"), full);
}

TEST(UmtsKindDlDcch, ServingCellIdentityOfRadioBearerSetupR5) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string list =
      "later-than-r3.criticalExtensions.criticalExtensions.r5.radioBearerSetup-r5."
      "dl-InformationPerRL-List";
  // 28-bit cell identities with the values 1000 and 2000.
  const std::string c1000 = "'0000000000000000001111101000'B";
  const std::string c2000 = "'0000000000000000011111010000'B";
  // The rows cover the order of choice: a link marked as serving HS-DSCH wins (2000), without a
  // mark the first link's identity is taken (1000), and without any identity the result is -1
  // instead of an untouched slot.
  struct Case {
    Paths paths;
    int serving, firstIndicator;
  } cases[] = {
      {{{list + "#", "2"},
        {list + "[0].cell-id", c1000},
        {list + "[1].cell-id", c2000},
        {list + "[1].modeSpecificInfo.fdd.servingHSDSCH-RL-indicator", "TRUE"}},
       2000,
       0},
      {{{list + "#", "2"}, {list + "[0].cell-id", c1000}, {list + "[1].cell-id", c2000}}, 1000, 0},
      {{{list + "#", "2"}}, -1, 0},
  };
  for (const Case& c : cases) {
    const Bytes m = Encode(Dl("radioBearerSetup", c.paths));
    Result r = Chosen(lib, 3, m);
    EXPECT_EQ(r.kind, 15);
    EXPECT_EQ(r.slots[3], 5);
    EXPECT_EQ(r.slots[5], c.serving);
    // Stays 0 in the first row too, where the second link is the marked one, so a mark further
    // down the list does not reach slot 2.
    EXPECT_EQ(r.slots[2], c.firstIndicator);
    EXPECT_EQ(r.slots[8], 0);
    OnlyNamed(r.slots, {2, 3, 5, 8, 10});
    CheckFixture(lib, 3, m);
  }
}

TEST(UmtsKindDlDcch, ReconfigurationR7ScramblingCodeReplacesTheTransaction) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string ies =
      "later-than-r3.criticalExtensions.criticalExtensions.criticalExtensions.criticalExtensions."
      "r7.radioBearerReconfiguration-r7";
  // The transaction is 2 and the scrambling code 123, so slot 8 shows which of the two was kept.
  const Bytes m =
      Encode(Dl("radioBearerReconfiguration",
                {{"later-than-r3.rrc-TransactionIdentifier", "2"},
                 {ies + ".dl-InformationPerRL-List#", "2"},
                 {ies + ".dl-InformationPerRL-List[1].modeSpecificInfo.fdd.primaryCPICH-Info",
                  "{ primaryScramblingCode 123 }"}}));
  Result r = Chosen(lib, 3, m);
  EXPECT_EQ(r.kind, 13);
  // The release of the variant; the r6 and r8 reconfigurations in VariantRows give 6 and 8 here.
  EXPECT_EQ(r.slots[4], 7);
  // Neither link has a cell identity.
  EXPECT_EQ(r.slots[5], -1);
  // The scrambling code of the last link is written over the transaction, so for this variant a
  // caller cannot read slot 8 as a transaction identifier.
  EXPECT_EQ(r.slots[8], 123);
  OnlyNamed(r.slots, {4, 5, 8, 10});
  CheckFixture(lib, 3, m);
}

TEST(UmtsKindDlDcch, ActiveSetUpdateAndMeasurementControl) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string asu = "r3.activeSetUpdate-r3";
  const Bytes update = Encode(Dl("activeSetUpdate", {{asu + ".rrc-TransactionIdentifier", "1"},
                                                     {asu + ".rl-AdditionInformationList#", "2"},
                                                     {asu + ".rl-RemovalInformationList#", "1"}}));
  Result r = Chosen(lib, 3, update);
  EXPECT_EQ(r.kind, 1);
  // The lengths of the addition and removal lists go to slots 0 and 1, the transaction to slot 8.
  EXPECT_EQ(r.slots[0], 2);
  EXPECT_EQ(r.slots[1], 1);
  EXPECT_EQ(r.slots[8], 1);
  OnlyNamed(r.slots, {0, 1, 8, 10});
  const std::string mc = "r3.measurementControl-r3";
  const Bytes control =
      Encode(Dl("measurementControl",
                {{mc + ".measurementIdentity", "4"}, {mc + ".measurementCommand.modify", "{ }"}}));
  r = Chosen(lib, 3, control);
  // A measurement report on the uplink is kind 9 as well, with other slot meanings, so the kind
  // can only be read together with the channel.
  EXPECT_EQ(r.kind, 9);
  // The command is a choice and counts from 1, so modify, the second alternative, is 2. The
  // measurement identity is in slot 2 here, not in slot 6 as in the report.
  EXPECT_EQ(r.slots[0], 2);
  EXPECT_EQ(r.slots[2], 4);
  OnlyNamed(r.slots, {0, 2, 8, 10});
  for (const Bytes* m : {&update, &control}) CheckFixture(lib, 3, *m);
}

TEST(UmtsKindDlDcch, ReleaseCauseAndLaterActiveSetUpdates) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes release = Encode(
      Dl("rrcConnectionRelease", {{"r3.rrcConnectionRelease-r3.releaseCause", "userInactivity"}}));
  Result r = Chosen(lib, 3, release);
  EXPECT_EQ(r.kind, 16);
  // The cause is an enumeration and counts from 0: userInactivity, the seventh value, is 6.
  EXPECT_EQ(r.slots[0], 6);
  OnlyNamed(r.slots, {0, 8, 10});
  // An r6 update that only removes.
  const Bytes removal =
      Encode(Dl("activeSetUpdate", {{"later-than-r3.criticalExtensions.r6.activeSetUpdate-r6."
                                     "rl-RemovalInformationList#",
                                     "2"}}));
  r = Chosen(lib, 3, removal);
  EXPECT_EQ(r.kind, 1);
  // Without an addition list slot 0 is left untouched instead of being set to 0, so a caller has
  // to preset it to tell the two apart.
  EXPECT_EQ(r.slots[1], 2);
  OnlyNamed(r.slots, {1, 8, 10});
  for (const Bytes* m : {&release, &removal}) CheckFixture(lib, 3, *m);
}

// Spreading factors, frequency, 64QAM, secondary cell and radio-link flags of
// the reconfiguration, setup and release variants: one row per message
// variant, with the slots it writes (slot 8 is the transaction, 0 here).
TEST(UmtsKindDlDcch, VariantRows) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string later = "later-than-r3.criticalExtensions";
  // `n` is the total number of criticalExtensions levels. `later` already contains one, so the
  // loop adds n - 1: ext(3, "r6...") gives later-than-r3 followed by three levels and then r6. The
  // r5 variants take 2 levels and the r8 ones 5.
  auto ext = [&](int n, const std::string& rest) {
    std::string p = later;
    for (int i = 1; i < n; ++i) p += ".criticalExtensions";
    return p + "." + rest;
  };
  const std::string c1000 = "'0000000000000000001111101000'B";
  const std::string pcr3 = "r3.physicalChannelReconfiguration-r3";
  const std::string pcr8 = ext(5, "r8.physicalChannelReconfiguration-r8");
  const std::string rbr3 = "r3.radioBearerReconfiguration-r3";
  const std::string rbr6 = ext(3, "r6.radioBearerReconfiguration-r6");
  const std::string rbs6 = ext(3, "r6.radioBearerSetup-r6");
  const std::string rbs8 = ext(5, "r8.radioBearerSetup-r8");
  const std::string tcr5 = ext(2, "r5.transportChannelReconfiguration-r5");
  // Fragments appended to the r3 prefixes. In the r8 message the downlink part lies one level
  // deeper, under dl-dpchInfo, so that row spells its path out.
  const std::string ul3 = ".ul-ChannelRequirement.ul-DPCH-Info.modeSpecificInfo.fdd";
  const std::string dl3 = ".dl-InformationPerRL-List[0].dl-DPCH-InfoPerRL.fdd";
  // `slots` maps a slot to its value, and a slot absent from the map must keep the fill, slot 10
  // excepted. Spreading factors count from 0 in these messages (sf64 is 4, sf128 5, sf256 6),
  // whereas the connection setup counts them from 1. The same item also moves between variants:
  // the downlink frequency is in slot 2 for the r3 bearer reconfiguration and in slot 6 for the r8
  // channel reconfiguration.
  struct Case {
    const char* message;
    int kind;
    Paths paths;
    std::map<int, int> slots;
  } cases[] = {
      // r3: the first link's first code (sf128 = 5), the uplink sf64 (4).
      {"physicalChannelReconfiguration",
       11,
       {{pcr3 + ".dl-InformationPerRL-List#", "1"},
        {pcr3 + dl3 + ".dl-ChannelisationCodeList#", "2"},
        {pcr3 + dl3 + ".dl-ChannelisationCodeList[0].sf-AndCodeNumber", "sf128 : 3"},
        {pcr3 + ul3 + ".spreadingFactor", "sf64"}},
       {{0, 5}, {1, 4}, {8, 0}}},
      // r8: secondary cell, 64QAM, an sf256 first code, the frequency.
      {"physicalChannelReconfiguration",
       11,
       {{pcr8 + ".dl-SecondaryCellInfoFDD", "continue : NULL"},
        {pcr8 + ".dl-HSPDSCH-Information.modeSpecificInfo.fdd.dl-64QAM-Configured", "true"},
        {pcr8 + ".frequencyInfo.modeSpecificInfo.fdd.uarfcn-DL", "10700"},
        {pcr8 + ".dl-InformationPerRL-List#", "1"},
        {pcr8 + ".dl-InformationPerRL-List[0].dl-dpchInfo.dl-DPCH-InfoPerRL.fdd."
                "dl-ChannelisationCodeList#",
         "1"},
        {pcr8 + ".dl-InformationPerRL-List[0].dl-dpchInfo.dl-DPCH-InfoPerRL.fdd."
                "dl-ChannelisationCodeList[0].sf-AndCodeNumber",
         "sf256 : 7"}},
       {{4, 8}, {5, -1}, {6, 10700}, {7, 6}, {8, 0}, {9, 0}, {11, 1}}},
      // r3: the last fdd link's scrambling code and the frequency.
      {"radioBearerReconfiguration",
       13,
       {{rbr3 + ".dl-InformationPerRL-List#", "2"},
        {rbr3 + ".dl-InformationPerRL-List[1].modeSpecificInfo.fdd.primaryCPICH-Info",
         "{ primaryScramblingCode 77 }"},
        {rbr3 + ".frequencyInfo.modeSpecificInfo.fdd.uarfcn-DL", "10725"}},
       {{2, 10725}, {3, 77}, {8, 0}}},
      // r6: a link serving HS-DSCH and E-DCH with cell identity 1000.
      {"radioBearerReconfiguration",
       13,
       {{rbr6 + ".dl-InformationPerRL-List#", "1"},
        {rbr6 + ".dl-InformationPerRL-List[0].cell-id", c1000},
        {rbr6 + ".dl-InformationPerRL-List[0].modeSpecificInfo.fdd.servingHSDSCH-RL-indicator",
         "TRUE"},
        {rbr6 + ".dl-InformationPerRL-List[0].modeSpecificInfo.fdd.servingEDCH-RL-indicator",
         "TRUE"},
        {rbr6 + ".dl-InformationPerRL-List[0].modeSpecificInfo.fdd.primaryCPICH-Info",
         "{ primaryScramblingCode 9 }"}},
       {{4, 6}, {5, 1000}, {6, 1}, {7, 1}, {8, 9}}},
      // r6 setup: slot 4 = 7, slot 3 from the serving link, the last RAB's
      // domain.
      {"radioBearerSetup",
       15,
       {{rbs6 + ".dl-InformationPerRL-List#", "1"},
        {rbs6 + ".dl-InformationPerRL-List[0].modeSpecificInfo.fdd.servingHSDSCH-RL-indicator",
         "TRUE"},
        {rbs6 + ".specificationMode.complete.rab-InformationSetupList#", "2"},
        {rbs6 + ".specificationMode.complete.rab-InformationSetupList[1].rab-Info."
                "cn-DomainIdentity",
         "ps-domain"}},
       {{3, 5}, {4, 7}, {5, -1}, {6, 1}, {8, 0}}},
      {"radioBearerSetup",
       15,
       {{rbs8 + ".dl-SecondaryCellInfoFDD", "continue : NULL"}},
       {{3, 8}, {4, 7}, {8, 0}, {11, 1}}},
      // r5: slot 2 = 5, the common downlink spreading factor, the serving cell.
      {"transportChannelReconfiguration",
       19,
       {{tcr5 + ".dl-CommonInformation.dl-DPCH-InfoCommon.modeSpecificInfo.fdd."
                "spreadingFactorAndPilot",
         "sfd32 : NULL"},
        {tcr5 + ".dl-InformationPerRL-List#", "1"},
        {tcr5 + ".dl-InformationPerRL-List[0].cell-id", c1000}},
       {{2, 5}, {0, 3}, {5, 1000}, {8, 0}}},
      // r3 release without a radio-link list: no spreading factors.
      {"radioBearerRelease",
       14,
       {{"r3.radioBearerRelease-r3.rrc-TransactionIdentifier", "0"}},
       {{8, 0}}},
  };
  for (const Case& c : cases) {
    // Several rows share a kind, so a failure is reported with the message's name.
    SCOPED_TRACE(c.message);
    const Bytes m = Encode(Dl(c.message, c.paths));
    Result r = Chosen(lib, 3, m);
    EXPECT_EQ(r.kind, c.kind);
    // Slot 10 is excused from the start, as in the calls of OnlyNamed.
    std::vector<int> named{10};
    for (const auto& [slot, value] : c.slots) {
      EXPECT_EQ(r.slots[size_t(slot)], value) << "slot " << slot;
      named.push_back(slot);
    }
    // The check of OnlyNamed written out, because the named slots come from a map at run time and
    // an initializer_list cannot be built from that.
    for (int i = 0; i < 17; ++i)
      if (std::find(named.begin(), named.end(), i) == named.end()) {
        EXPECT_EQ(r.slots[size_t(i)], kSentinel) << "slot " << i;
      }
    CheckFixture(lib, 3, m);
  }
}

// The transaction identifier: at the top of a paging type 2, at the top of
// later-than-r3.
TEST(UmtsKindDlDcch, TransactionIdentifiers) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The identifier lies directly in this message, with no r3 or later-than-r3 level between, so
  // the path is just the message name.
  const Bytes paging = Encode(Dl("pagingType2", {{"rrc-TransactionIdentifier", "3"}}));
  Result r = Chosen(lib, 3, paging);
  EXPECT_EQ(r.kind, 10);
  EXPECT_EQ(r.slots[8], 3);
  const Bytes security =
      Encode(Dl("securityModeCommand", {{"later-than-r3.rrc-TransactionIdentifier", "2"}}));
  r = Chosen(lib, 3, security);
  EXPECT_EQ(r.kind, 17);
  EXPECT_EQ(r.slots[8], 2);
  OnlyNamed(r.slots, {8, 10});
  // Alternatives past 26 write no transaction, though this one has one.
  const Bytes request = Encode(Dl("ueInformationRequest", {{"rrc-TransactionIdentifier", "3"}}));
  r = Chosen(lib, 3, request);
  // The kind is still written for such a message; only slot 8 is withheld.
  EXPECT_EQ(r.kind, 30);
  OnlyNamed(r.slots, {10});
  for (const Bytes* m : {&paging, &security, &request}) CheckFixture(lib, 3, *m);
}

// The variant readers on cut and flipped messages: 1, and no read past the
// message (ASan); the other exports over the same messages.
TEST(UmtsKindDlDcch, VariantFixturesCutAndFlipped) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string rbr6 =
      "later-than-r3.criticalExtensions.criticalExtensions."
      "criticalExtensions.r6.radioBearerReconfiguration-r6";
  // The first fixture has a second link with a cell identity and a frequency under several
  // extension levels, so cuts and flips hit list lengths, presence bits and nested choices. The
  // second takes the separate reader of channel 9.
  const std::vector<std::pair<int, Bytes>> fixtures = {
      {3, Encode(Dl(
              "radioBearerReconfiguration",
              {{rbr6 + ".dl-InformationPerRL-List#", "2"},
               {rbr6 + ".dl-InformationPerRL-List[1].cell-id", "'0000000000000000001111101000'B"},
               {rbr6 + ".frequencyInfo.modeSpecificInfo.fdd.uarfcn-DL", "10700"}}))},
      {9, Minimal("HandoverToUTRANCommand",
                  {{"r3.handoverToUTRANCommand-r3.specificationMode.complete."
                    "dl-InformationPerRL-List#",
                    "2"}})},
  };
  for (const auto& [channel, bytes] : fixtures) {
    // Unlike the earlier loop over cut fixtures, this one also requires the return value 1 for
    // each prefix, the empty one included.
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
      EXPECT_EQ(Chosen(lib, channel, Bytes(bytes.begin(), bytes.begin() + long(cut))).returned, 1);
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      Bytes m = bytes;
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      EXPECT_EQ(Chosen(lib, channel, m).returned, 1);
    }
    CheckFixture(lib, channel, bytes);
  }
}

}  // namespace
}  // namespace umtstest
