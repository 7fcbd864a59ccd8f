// The radio-resource downlink messages of the dedicated channels, and the
// three messages both dedicated sets share, end to end: octets through the
// RR message sets, the value tree, its text and the ERRID lines.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/value_arena.h"
#include "rr_message_test_util.h"

namespace nas {
namespace {

using test::Decoded;
using test::DecodeRr;
using test::Hex;
using test::Path;
using test::PrintRr;

const test::RrGolden kGoldens[] = {
#include "rr_downlink_goldens.inc"
};

const std::string kUplinkAssignment = "52 89 9C 2C 03 2B";
const std::string kDownlinkAssignment = "7E 01 4F FF FC B5 46 0F 81 88 82 88 83 88 74 CE 24 4D 83";

TEST(RrDownlink, Goldens) {
  for (const test::RrGolden& g : kGoldens) EXPECT_EQ(PrintRr(Hex(g.hex), g.mode), g.text) << g.hex;
  // the four mandatory members of a handover command and nothing else
  const Decoded d = DecodeRr(Hex("06 2B 0F 7D 0A E0 7D 05 00"), 1);
  EXPECT_EQ(d.result, 72);
  EXPECT_EQ(d.err, "");
}

// The packet assignments of a PDCH assignment print as those of a DTM
// assignment with the same contents.
TEST(RrDownlink, PdchAssignmentPrintsLikeDtmAssignment) {
  const std::string pdch = PrintRr(
      Hex("06 23 0A E0 7D 22 06 " + kUplinkAssignment + " 23 13 " + kDownlinkAssignment), 1);
  const std::string dtm = PrintRr(Hex("06 4C 05 0A E0 7D 06 00 00 00 00 00 00 15 06 " +
                                      kUplinkAssignment + " 16 13 " + kDownlinkAssignment),
                                  1);
  auto from = [](const std::string& text, const std::string& member) {
    const size_t at = text.find(" " + member + ": \n");
    return at == std::string::npos ? std::string() : text.substr(at);
  };
  std::string p = from(pdch, "RrPacketUplinkAssignment");
  std::string q = from(dtm, "DescOfTheUplinkPktChAss");
  ASSERT_FALSE(p.empty());
  ASSERT_FALSE(q.empty());
  p.replace(p.find("RrPacketUplinkAssignment"), 24, "DescOfTheUplinkPktChAss");
  p.replace(p.find("RrPacketDownlinkAssignment"), 26, "DescOfTheDownlinkPktChAss");
  EXPECT_EQ(p, q);
}

// Every failure prints exactly its line and gives no tree.
TEST(RrDownlink, ErrorLines) {
  struct Case {
    std::string hex;
    DecodeResult result;
    const char* err;
  };
  const std::string handover = "06 2B 0F 7D 0A E0 7D 05 00 ";
  const std::string pdch = "06 23 0A E0 7D ";
  auto zeros = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "00 ";
    return s;
  };
  const Case cases[] = {
      {"06 2B 0F 7D 0A E0 7D", -7,
       "<ERRID:2230> Message too short decoding subfield HandoverRef\n"},
      {handover + "7B 02 00 00", -12, "<ERRID:2291> Size error decoding IE RealTimeDifference\n"},
      {handover + "01 02 00 00", -12,
       "<ERRID:2321> Size error decoding IE VgcsTargetModeIndication\n"},
      {handover + "05 82 " + zeros(130), -12,
       "<ERRID:2240> Size error decoding IE FrequencyListAfterTime\n"},
      {handover + "10 0B " + zeros(11), -12,
       "<ERRID:2247> Size error decoding IE DescriptionOfTheMultislotCfg\n"},
      {handover + "10 00", -12,
       "<ERRID:2247> Size error decoding IE DescriptionOfTheMultislotCfg\n"},
      {"06 14 0A E0 7D 09 " + zeros(11), -12,
       "<ERRID:2116> Size error decoding IE MobileAllocation\n"},
      {"06 4C 05 0A E0 7D 05 00 00 00 00 00", -12,
       "<ERRID:2038> Size error decoding IE GprsBroadcastInfo\n"},
      {"06 49", -7, "<ERRID:2103> Message too short decoding subfield DtmWaitIndication\n"},
      {"06 0D 00 73 00", -12, "<ERRID:1904> Size error decoding IE BaRange\n"},
      {"06 63 00", -12, "<ERRID:2343> Size error decoding IE HandoverToUtranCommand\n"},
      {"06 64 02 00 00", -12, "<ERRID:2350> Size error decoding IE HandoverToCdma2000Command\n"},
      {"06 08 0F 7D 00 19 05 " + zeros(5), -12,
       "<ERRID:2367> Size error decoding IE P3GTargetCell\n"},
      {"06 4B 05 00 00 00 00 00", -12, "<ERRID:2381> Size error decoding IE GprsBroadcastInfo\n"},
      {"06 4E 11 0A " + zeros(10), -12, "<ERRID:2419> Size error decoding IE MobileId\n"},
      {"06 2A 31 02 00 00", -12,
       "<ERRID:2442> Size error decoding IE TalkerPriorityAndEmergencyIndication\n"},
      {"06 4D 62 F2 20 12 34 56 02 00 00", -12,
       "<ERRID:2095> Size error decoding IE DtmInfoRestOctets\n"},
      {"06 38 01", -12, "<ERRID:2790> Size error decoding IE ApduData\n"},
      {pdch + "22 00", -12, "<ERRID:2179> Size error decoding IE RrPacketUplinkAssignment\n"},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRr(Hex(c.hex), 1);
    EXPECT_EQ(d.result, c.result) << c.hex;
    EXPECT_EQ(d.err, c.err) << c.hex;
    EXPECT_EQ(d.tree, nullptr) << c.hex;
  }
}

// What the bodies accept: bounds at their edges, optional IEs out of order,
// bodies with no mandatory member.
TEST(RrDownlink, BodyRules) {
  struct Case {
    const char* what;
    std::string hex;
    const char* present;  // a member that must be there, or nullptr
    const char* absent;   // a member that must not be there, or nullptr
    int32_t paddingBits;  // the spare padding's bit count
  };
  const std::string handover = "06 2B 0F 7D 0A E0 7D 05 00 ";
  std::string list130 = "05 82 8E";  // a variable bit map: format and origin, then flags
  for (int i = 0; i < 129; ++i) list130 += " 00";
  std::string list129 = "05 81 8E";
  for (int i = 0; i < 128; ++i) list129 += " 00";
  std::string dtmList130 = list130;
  dtmList130.replace(0, 2, "12");  // the DTM assignment's frequency list has IEI 0x12
  const Case cases[] = {
      {"a multislot configuration of 10 octets", handover + "10 0A 01 02 03 04 05 06 07 08 09 0A",
       "DescriptionOfTheMultislotCfg", nullptr, 0},

      {"an unknown IE after the mandatory part", handover + "EE 63 01", nullptr,
       "ModeOfTheFirstChannelChannelSet1", 24},
      {"channel set 2 before set 1", handover + "11 01 63 01", "ModeOfChannelSet2",
       "ModeOfTheFirstChannelChannelSet1", 16},
      {"a starting time before the frequency list", "06 2E 0A E0 7D 05 7C 12 34 05 02 8F FF",
       "StartingTime", "FrequencyListAfterTime", 32},
      {"an empty mobile allocation: the starting time follows its length",
       "06 14 0A E0 7D 00 12 34", "StartingTime", nullptr, 0},
      {"a mobile allocation of 8 octets", "06 14 0A E0 7D 08 FF FF FF FF FF FF FF FF 12 34",
       "MobileAllocation", nullptr, 0},
      {"a packet notification of the header alone", "06 4E", nullptr, "PktTmsi", 0},
      {"a mobile identity of 9 octets", "06 4E 11 09 29 43 51 90 99 99 99 99 99", "MobileId",
       "PktTmsi", 0},
      {"an empty uplink busy", "06 2A", nullptr, "Token", 0},
      {"the uplink access indication alone", "06 2A 83", "UplinkAccessIndication", "Token", 0},
      {"DTM information rest octets of 3 octets", "06 4D 62 F2 20 12 34 56 03 2B 12 34",
       "DtmInfoRestOctets", nullptr, 0},
      {"a cell change order without its target cell", "06 08 0F 7D 00 1A 01", "SpareHalfOctet",
       "P3GTargetCell", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> msg = Hex(c.hex);
    const Decoded d = DecodeRr(msg, 1);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(msg.size() * 8));
    EXPECT_EQ(d.err, "");
    ASSERT_NE(d.tree, nullptr);
    if (c.present != nullptr) {
      EXPECT_NE(Path(d.tree.get(), c.present), nullptr);
    }
    if (c.absent != nullptr) {
      EXPECT_EQ(Path(d.tree.get(), c.absent), nullptr);
    }
    auto* pad = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "spare_padding"));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->bitLength, static_cast<uint32_t>(c.paddingBits));
  }
  // The frequency list's length test: up to 129 octets in a handover, 130
  // in the DTM and PDCH assignments. (No list format fills that many
  // octets, so the list's own decoder then refuses it, without failing the
  // message.)
  for (const std::string& hex : {handover + list129, "06 23 0A E0 7D " + list130,
                                 "06 4C 05 0A E0 7D 06 00 00 00 00 00 00 " + dtmList130}) {
    const std::vector<uint8_t> msg = Hex(hex);
    const Decoded d = DecodeRr(msg, 1);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(msg.size() * 8)) << hex;
    EXPECT_EQ(d.err.find("Size error"), std::string::npos) << d.err;
    EXPECT_NE(d.err.find("> Error decoding subfield FrequencyList"), std::string::npos) << d.err;
  }
  // A DTM reject of one octet takes it as the wait indication.
  const Decoded d = DecodeRr(Hex("06 49 05"), 1);
  EXPECT_EQ(d.result, 24);
  // The spare half octet of a cell change order always shows 0.
  const Decoded order = DecodeRr(Hex("06 08 0F 7D F1"), 1);
  auto* spare = dynamic_cast<const NasIntValue*>(Path(order.tree.get(), "SpareHalfOctet"));
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->value, 0);
}

// The fields the value exports read from the records: the multirate
// configuration of the assignment, mode modify and handover commands, and
// the handover command's target cell.
TEST(RrDownlink, RecordFieldsTheExportsRead) {
  const std::string amr = "03 04 2A 05 3E 40";
  struct Case {
    std::string hex;
    int32_t kind;
    const rec::MultirateSpeechCfgIE& (*cfg)(const rec::Message_set_RRDownlink&);
    const uint8_t& (*present)(const rec::Message_set_RRDownlink&);
  };
  const Case cases[] = {
      {"06 2E 0A E0 7D 05 " + amr, 2,
       [](const rec::Message_set_RRDownlink& r) -> const rec::MultirateSpeechCfgIE& {
         return r.message.ASSIGNMENT_COMMAND_DN.MultiRateCfg;
       },
       [](const rec::Message_set_RRDownlink& r) -> const uint8_t& {
         return r.message.ASSIGNMENT_COMMAND_DN.MultiRateCfg_present;
       }},
      {"06 10 0A E0 7D 01 " + amr, 3,
       [](const rec::Message_set_RRDownlink& r) -> const rec::MultirateSpeechCfgIE& {
         return r.message.CHANNEL_MODE_MODIFY_DN.MultiRateCfg;
       },
       [](const rec::Message_set_RRDownlink& r) -> const uint8_t& {
         return r.message.CHANNEL_MODE_MODIFY_DN.MultiRateCfg_present;
       }},
      {"06 2B 0F 7D 0A E0 7D 05 00 " + amr, 13,
       [](const rec::Message_set_RRDownlink& r) -> const rec::MultirateSpeechCfgIE& {
         return r.message.HANDOVER_COMMAND_DN.MultiRateCfg;
       },
       [](const rec::Message_set_RRDownlink& r) -> const uint8_t& {
         return r.message.HANDOVER_COMMAND_DN.MultiRateCfg_present;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> msg = Hex(c.hex);
    ValueArenaScope arena;
    ScratchRecord<rec::Message_set_RRDownlink> r;
    testing::internal::CaptureStderr();
    const DecodeResult res =
        DecodeMessageSet_RRDownlink(msg.data(), r.get(), static_cast<int32_t>(msg.size() * 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(res, static_cast<DecodeResult>(msg.size() * 8));
    ASSERT_EQ(r.get()->kind, c.kind);
    ASSERT_EQ(c.present(*r.get()), 1);
    const rec::MultirateSpeechCfgIE& m = c.cfg(*r.get());
    EXPECT_EQ(m.MR_version, 1);
    EXPECT_EQ(m.NSCB, 0);
    EXPECT_EQ(m.ICMI, 1);
    EXPECT_EQ(m.Start_mode, 2);
    EXPECT_EQ(m.Set_of_AMR_codec_modes1, 0);
    ASSERT_EQ(m.codec.list.count, 1);
    EXPECT_EQ(m.codec.list.item[0].Threshold, 62);
    EXPECT_EQ(m.codec.list.item[0].Hysteresis, 4);
  }
  // The target cell of a handover: ARFCN 0 * 256 + 125, NCC 1, BCC 7.
  const std::vector<uint8_t> msg = Hex("06 2B 0F 7D 0A E0 7D 05 00");
  ValueArenaScope arena;
  ScratchRecord<rec::Message_set_RRDownlink> r;
  ASSERT_EQ(DecodeMessageSet_RRDownlink(msg.data(), r.get(), static_cast<int32_t>(msg.size() * 8)),
            72);
  ASSERT_EQ(r.get()->kind, 13);
  const auto& cell = r.get()->message.HANDOVER_COMMAND_DN.CellDescription;
  EXPECT_EQ(cell.bcchArfcnHigh, 0u);
  EXPECT_EQ(cell.bcchArfcnLow, 125u);
  EXPECT_EQ(cell.ncc, 1u);
  EXPECT_EQ(cell.bcc, 7u);
}

// Every golden cut at every octet and with every octet mutated decodes or
// fails cleanly.
TEST(RrDownlink, CutAndMutatedGoldens) {
  test::CutAndMutate(kGoldens);
}

}  // namespace
}  // namespace nas
