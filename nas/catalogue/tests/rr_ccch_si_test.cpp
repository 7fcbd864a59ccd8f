// The radio-resource messages with the L2 pseudo length (immediate
// assignments, paging, system information) end to end: octets through their
// message set from the pseudo-length octet on, the records, the value trees,
// their text and the ERRID lines.

#include <gtest/gtest.h>
#include <string.h>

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

constexpr int32_t kPlen = 2;  // the pseudo-length set of the RR test helpers

const test::RrGolden kGoldens[] = {
#include "rr_ccch_si_goldens.inc"
};

std::string Repeat(const std::string& octet, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += octet + " ";
  return s;
}

// The immediate assignment of the goldens, up to its timing advance.
const std::string kIaHead = "2D 06 3F 00 48 60 7D 23 0D 2E 01 ";
const std::string kIaxHead = "2D 06 39 00 48 60 7D 23 0D 2E 01 48 60 7D 24 0D 2E 02 ";
const std::string kSi3 = "49 06 1B 3D 3C 62 F2 20 00 19 49 03 C9 00 00 95 28 00 00 2B 2B 2B 2B";
const std::string kSi4Head = "31 06 1C 62 F2 20 00 19 00 00 95 28 00 ";

TEST(RrPseudoLength, Goldens) {
  for (const test::RrGolden& g : kGoldens) EXPECT_EQ(PrintRr(Hex(g.hex), g.mode), g.text) << g.hex;
}

// Each failure prints exactly its line, returns its code and gives no tree.
TEST(RrPseudoLength, ErrorLines) {
  struct Case {
    std::string hex;
    DecodeResult result;
    const char* err;
  };
  const Case cases[] = {
      {"2D 06 3F", -7, "<ERRID:2813> Message too short decoding subfield PageMode\n"},
      {kIaHead, -7, "<ERRID:2826> Message too short decoding subfield MobileAllocation\n"},
      {kIaHead + "09 " + Repeat("FF", 9), -12,
       "<ERRID:2824> Size error decoding IE MobileAllocation\n"},
      {"2D 06 3F 00 48 60", -8,
       "<ERRID:2817> Message too short decoding subfield ChannelDescription\n"},
      {kIaxHead + "05 " + Repeat("FF", 5), -12,
       "<ERRID:2862> Size error decoding IE MobileAllocation\n"},
      {"2D 06 39 00", -7, "<ERRID:2851> Message too short decoding subfield ChannelDescription1\n"},
      {"2D 06 3A", -7, "<ERRID:2885> Message too short decoding subfield PageMode\n"},
      {"25 06 21 00 00", -12, "<ERRID:2921> Size error decoding IE MobileId1\n"},
      {"25 06 21 00", -12, "<ERRID:2921> Size error decoding IE MobileId1\n"},
      {"25 06 21 00 05 F4 12 34 56 78 17 00", -12,
       "<ERRID:2925> Size error decoding IE MobileId2\n"},
      {"25 06 22 00 12 34 56", -7, "<ERRID:2944> Message too short decoding subfield MobileId1\n"},
      // a value the data ends inside is decoded with the bits past the end
      // read as 0; its too-short test reports the cut
      {"25 06 24 00 " + Repeat("11", 16) + "00", -7,
       "<ERRID:2976> Message too short decoding subfield P3RestOctets\n"},
      {"01 06 19 " + Repeat("00", 11), -7,
       "<ERRID:2984> Message too short decoding subfield CellChannelDescription\n"},
      {kSi3.substr(0, 19 * 3), -7,
       "<ERRID:3051> Message too short decoding subfield Si3RestOctets\n"},
      {kSi3.substr(0, 21 * 3), -7,
       "<ERRID:3051> Message too short decoding subfield Si3RestOctets\n"},
      {kSi3.substr(0, 15 * 3), -7,
       "<ERRID:3047> Message too short decoding subfield CellSelectionParameters\n"},
      {kSi4Head + "72 00", -12, "<ERRID:3071> Size error decoding IE CbchMobileAllocation\n"},
      {kSi4Head + "72 05 " + Repeat("FF", 5), -12,
       "<ERRID:3071> Size error decoding IE CbchMobileAllocation\n"},
      {"01 06 04 00 00 00 " + Repeat("2B", 7), -7,
       "<ERRID:3129> Message too short decoding subfield Si9RestOctets\n"},
      {"49 06 1E 3D 3C 62 F2 20 00 19 09", -7,
       "<ERRID:3108> Message too short decoding subfield NccPermitted\n"},
      {"49 06 1D " + Repeat("00", 15), -7,
       "<ERRID:3081> Message too short decoding subfield BcchFrequencyList\n"},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRr(Hex(c.hex), kPlen);
    EXPECT_EQ(d.result, c.result) << c.hex;
    EXPECT_EQ(d.err, c.err) << c.hex;
    EXPECT_EQ(d.tree, nullptr) << c.hex;
  }
}

// Rest octets that refuse the bits they are given, or do not use them all,
// fail with the member's error line; an immediate assignment's rest octets
// refuse an empty remainder.
TEST(RrPseudoLength, RestOctetsNotConsumed) {
  struct Case {
    std::string hex;
    const char* err;
  };
  const Case cases[] = {
      {"01 06 20 FF FF FF FF FF FF", "<ERRID:2909> Error decoding subfield NtNRestOctets\n"},
      {"01 06 00 FF FF FF FF FF FF", "<ERRID:3133> Error decoding subfield Si13RestOctets\n"},
      {kIaHead + "00", "<ERRID:2832> Error decoding subfield IaRestOctets\n"},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRr(Hex(c.hex), kPlen);
    EXPECT_EQ(d.result, -7) << c.hex;
    EXPECT_EQ(d.err, c.err) << c.hex;
  }
}

// What the bodies accept: bounds at their edges, optional members present,
// absent, failing and cut off, and how much each result covers.
TEST(RrPseudoLength, BodyRules) {
  struct Case {
    const char* what;
    std::string hex;
    DecodeResult result;
    const char* err;
    const char* present;  // a member that must be there, or nullptr
    const char* absent;   // a member that must not be there, or nullptr
  };
  const Case cases[] = {
      {"an assignment of a packet channel", "2D 06 3F 10 48 60 7D 23 0D 2E 01 00 2B", 104, "",
       "PacketChannelDescription", "ChannelDescription"},
      {"an assignment of a dedicated channel", kIaHead + "00 2B", 104, "", "ChannelDescription",
       "PacketChannelDescription"},
      {"a mobile allocation of 8 octets", kIaHead + "08 " + Repeat("FF", 8) + "2B", 168, "",
       "MobileAllocation", "StartingTime"},
      {"a starting time before the rest octets", kIaHead + "00 7C 12 34 2B", 128, "",
       "StartingTime", nullptr},
      {"a starting time cut off", kIaxHead + "00 7C 12", 168,
       "<ERRID:2867> Message too short decoding subfield StartingTime\n", nullptr, "StartingTime"},
      {"an extended assignment's allocation of 4 octets", kIaxHead + "04 " + Repeat("FF", 4), 184,
       "", "MobileAllocation", nullptr},
      {"a paging request's second identity", "25 06 21 00 05 F4 12 34 56 78 17 05 F4 11 22 33 44",
       136, "", "MobileId2", nullptr},
      {"a third identity past the end", "25 06 22 00 11 22 33 44 55 66 77 88 17 05 F4", 120,
       "<ERRID:2950> Message too short decoding subfield MobileId3\n", nullptr, "MobileId3"},
      {"a reject of 160 body bits", "2D 06 3A " + Repeat("00", 17) + "2B 2B 2B", 184, "",
       "spare_padding", nullptr},
      {"neither CBCH element", kSi4Head + "2B 2B", 120, "", nullptr, "CbchChannelDescription"},
      {"a CBCH description", kSi4Head + "64 20 E0 7D", 136, "", "CbchChannelDescription",
       "CbchMobileAllocation"},
      {"a CBCH description past the end", kSi4Head + "64 20", 120,
       "<ERRID:3069> Message too short decoding subfield CbchChannelDescription\n", nullptr,
       "CbchChannelDescription"},
      {"a CBCH mobile allocation of 4 octets", kSi4Head + "72 04 00 00 00 01", 152, "",
       "CbchMobileAllocation", "CbchChannelDescription"},
      {"a type 6 of 9 body octets", "49 06 1E 3D 3C 62 F2 20 00 19 09 FF", 96, "", "Si6RestOctets",
       nullptr},
      {"a type 19 without a body", "05 06 41", 24, "", "Si19RestOctets", nullptr},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRr(Hex(c.hex), kPlen);
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(d.err, c.err) << c.what;
    ASSERT_NE(d.tree, nullptr) << c.what;
    if (c.present != nullptr) {
      EXPECT_NE(Path(d.tree.get(), c.present), nullptr) << c.what;
    }
    if (c.absent != nullptr) {
      EXPECT_EQ(Path(d.tree.get(), c.absent), nullptr) << c.what;
    }
    // the placeholders are always there, with the value 0
    for (const char* zero : {"EndOfL2Length", "SpareHalfOctet"}) {
      if (const auto* v = dynamic_cast<const NasIntValue*>(Path(d.tree.get(), zero))) {
        EXPECT_EQ(v->value, 0) << c.what;
      }
    }
  }
}

// The spare padding behind rest octets of a fixed width: its location word
// covers all of it, at most 4800 bits are kept.
TEST(RrPseudoLength, SparePadding) {
  const std::string bodies[] = {
      "55 06 19 " + Repeat("00", 15) + "07 E5 04 00 2B",
      "59 06 1A " + Repeat("00", 13) + "08 02 00 FF E5 04 00",
      "49 06 02 " + Repeat("00", 16) + "E5 04 00 2B",
      "49 06 03 8F 00 20 80 " + Repeat("00", 12) + Repeat("2B", 4),
      "05 06 07 00 00 00 " + Repeat("2B", 17),
      kSi3,
  };
  for (const std::string& body : bodies) {
    for (int extra : {0, 625}) {
      const Decoded d = DecodeRr(Hex(body + " " + Repeat("2B", extra)), kPlen);
      EXPECT_EQ(d.result, 184 + 8 * extra) << body;
      const auto* pad = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "spare_padding"));
      ASSERT_NE(pad, nullptr) << body;
      EXPECT_EQ(pad->bitLength, extra == 0 ? 0u : 4800u) << body;
      EXPECT_EQ(LocationPos(pad->location), 184u) << body;
      EXPECT_EQ(LocationLen(pad->location), 8u * extra) << body;
    }
  }
}

// Type 19 keeps its body raw: nothing is decoded, at most 4800 bits kept.
TEST(RrPseudoLength, RawTypeNineteen) {
  const Decoded d = DecodeRr(Hex("05 06 41 " + Repeat("A5", 700)), kPlen);
  EXPECT_EQ(d.result, 24 + 5600);
  const auto* raw = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "Si19RestOctets"));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->bitLength, 4800u);
  EXPECT_EQ(LocationPos(raw->location), 24u);
  EXPECT_EQ(LocationLen(raw->location), 5600u);
  const Decoded empty = DecodeRr(Hex("05 06 41"), kPlen);
  raw = dynamic_cast<const NasBinaryValue*>(Path(empty.tree.get(), "Si19RestOctets"));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->bitLength, 0u);
}

// Types 17 and 20 print as 16 and 18 but for their names.
TEST(RrPseudoLength, SharedRestOctetTypes) {
  const std::pair<const char*, const char*> pairs[] = {{"3D", "3E"}, {"40", "42"}};
  for (const auto& [first, second] : pairs) {
    const std::string body = " 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B";
    std::string a = PrintRr(Hex(std::string("01 06 ") + first + body), kPlen);
    const std::string b = PrintRr(Hex(std::string("01 06 ") + second + body), kPlen);
    ASSERT_FALSE(a.empty()) << first;
    auto swap = [&a](const std::string& from, const std::string& to) {
      const size_t at = a.find(from);
      if (at != std::string::npos) a.replace(at, from.size(), to);
    };
    if (std::string(first) == "3D") {
      swap("SYSTEM_INFORMATION_TYPE_16_DN", "SYSTEM_INFORMATION_TYPE_17_DN");
      swap("Si16RestOctets", "Si17RestOctets");
    } else {
      swap("SYSTEM_INFORMATION_TYPE_18_DN", "SYSTEM_INFORMATION_TYPE_20_DN");
      swap("Si18RestOctets", "Si20RestOctets");
    }
    EXPECT_EQ(a, b) << first;
  }
}

// A type 9 too short for its rest octets still copies what there is.
// The request reference of an immediate assignment prints the pattern the
// random-access octet matched with the cause the standard gives it: every
// answer to paging from 0x10 to 0x3F.
TEST(RrPseudoLength, ChannelRequestAnswersToPaging) {
  const char* const kWant[3] = {"0001xxxx(Answer to paging - SDCCH)",
                                "0010xxxx(Answer to paging - TCH/F)",
                                "0011xxxx(Answer to paging - TCH/H or TCH/F)"};
  for (int ra = 0x10; ra <= 0x3F; ++ra) {
    std::vector<uint8_t> msg = Hex(kIaHead + "00 " + Repeat("2B", 11));
    msg[7] = static_cast<uint8_t>(ra);
    const std::string text = PrintRr(msg, kPlen);
    const std::string line =
        "       EstablishmentCause: " + std::string(kWant[(ra >> 4) - 1]) + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << std::hex << ra << "\n" << text;
    EXPECT_NE(text.find("RandomReference: " + std::to_string(ra & 15) + "\n"), std::string::npos)
        << std::hex << ra;
  }
}

TEST(RrPseudoLength, TypeNineCopiesBeforeItsEndCheck) {
  ScratchRecord<rec::Message_set_RRPLENDownlink> r;
  const std::vector<uint8_t> msg = Hex("01 06 04 00 00 00 A1 B2 C3 D4 E5 F6 07");
  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeMessageSet_RRPLENDownlink(msg.data(), r.get(), 8 * 13), -7);
  testing::internal::GetCapturedStderr();
  const auto& si9 = r.get()->message.SYSTEM_INFORMATION_TYPE_9_DN;
  EXPECT_EQ(si9.Si9RestOctets[0], 0xA1);
  EXPECT_EQ(si9.Si9RestOctets[6], 0x07);
  EXPECT_EQ(si9.Si9RestOctets[7], 0x00);
  EXPECT_EQ(LocationLen(si9.loc[0]), 136u);
}

// What the library's readers take from the records: the uplink slots of an
// EGPRS assignment in the IA rest octets, and the neighbour list of type 5.
TEST(RrPseudoLength, RecordsTheReadersUse) {
  ScratchRecord<rec::Message_set_RRPLENDownlink> r;
  const std::vector<uint8_t> ia = Hex(kIaHead + "00 48 A9 AC 65 43 99 4E 6B 2B 2B 2B");
  ASSERT_EQ(
      DecodeMessageSet_RRPLENDownlink(ia.data(), r.get(), 8 * static_cast<int32_t>(ia.size())),
      8 * static_cast<int32_t>(ia.size()));
  EXPECT_EQ(r.get()->kind, 1);
  const auto& up = r.get()->message.IMMEDIATE_ASSIGNMENT_DN.IaRestOctets;
  EXPECT_EQ(up.EGPRS_Packet_Uplink_Assignment_present, 1);
  EXPECT_EQ(up.EGPRS_Packet_Uplink_Assignment.USF_present, 1);
  EXPECT_EQ(up.EGPRS_Packet_Uplink_Assignment.Additional_USF.list.count, 1);
  EXPECT_EQ(up.EGPRS_Packet_Uplink_Assignment.Additional_USF2.list.count, 1);

  const std::vector<uint8_t> si5 = Hex("49 06 1D " + Repeat("00", 13) + "08 02 00");
  ASSERT_EQ(DecodeMessageSet_RRPLENDownlink(si5.data(), r.get(), 8 * 19), 8 * 19);
  EXPECT_EQ(r.get()->kind, 15);
  const FrequencyList& list = r.get()->message.SYSTEM_INFORMATION_TYPE_5_DN.BcchFrequencyList.list;
  EXPECT_EQ(list.format, FrequencyList::kBitMap0);
  ASSERT_EQ(list.flagCount, 124);
  for (int i = 0; i < 124; ++i) EXPECT_EQ(list.flag[i], (124 - i == 20 || 124 - i == 10) ? 1 : 0);
}

// The set decoder prepares only the record of the message it finds: the
// union, as large as the type 2quater record, is not cleared for a type 3.
TEST(RrPseudoLength, SetDecoderZeroesOnlyTheRecordFound) {
  auto r = std::make_unique<rec::Message_set_RRPLENDownlink>();
  memset(r.get(), 0xEE, sizeof *r);
  const std::vector<uint8_t> si3 = Hex(kSi3);
  ASSERT_EQ(DecodeMessageSet_RRPLENDownlink(si3.data(), r.get(), 8 * 23), 184);
  EXPECT_EQ(r->kind, 13);
  EXPECT_EQ(r->message.SYSTEM_INFORMATION_TYPE_3_DN.spare_padding_bits, 0);
  const auto* body = reinterpret_cast<const uint8_t*>(&r->message);
  const size_t size = sizeof(rec::SYSTEM_INFORMATION_TYPE_3_DN);
  ASSERT_LT(size, sizeof r->message);
  EXPECT_EQ(body[size], 0xEE);
  EXPECT_EQ(body[sizeof r->message - 1], 0xEE);
  std::unique_ptr<NasValue> v(ToValue_Message_set_RRPLENDownlink(r.get()));
  EXPECT_NE(Path(v.get(), "CellId"), nullptr);
}

TEST(RrPseudoLength, CutAndMutatedGoldens) {
  test::CutAndMutate(kGoldens);
}

}  // namespace
}  // namespace nas
