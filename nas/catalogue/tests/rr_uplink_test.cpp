// The radio-resource messages of the dedicated channels end to end: octets
// through the RR message sets, the value tree, its text and the ERRID lines.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "rr_message_test_util.h"

namespace nas {
namespace {

using test::Decoded;
using test::Hex;
using test::Path;

using Golden = test::RrGolden;
using test::DecodeRr;
using test::PrintRr;

const Golden kGoldens[] = {
#include "rr_uplink_goldens.inc"
};

TEST(RrUplink, Goldens) {
  for (const Golden& g : kGoldens) EXPECT_EQ(PrintRr(Hex(g.hex), g.mode), g.text) << g.hex;
}

// Every failure prints exactly its line and gives no tree.
TEST(RrUplink, ErrorLines) {
  struct Case {
    const char* hex;
    int32_t mode;
    DecodeResult result;
    const char* err;
  };
  const std::string cm3 = "06 16 03 33 19 A2 20 ";
  const Case cases[] = {
      {"06 35", 1, -7, "<ERRID:1965> Message too short decoding subfield CiphModeSetting\n"},
      {"06 13 10 02 00 00", 1, -12, "<ERRID:1973> Size error decoding IE ClassmarkEnquiryMask\n"},
      {"06 29", 0, -7, "<ERRID:2469> Message too short decoding subfield RrCause\n"},
      {"06 2C 00 77 02 00 00", 0, -12,
       "<ERRID:2629> Size error decoding IE MobileObservedTimeDifference\n"},
      // a short report reads its missing bits as 0 and fails its length test
      {"06 15 24 24 00 9E 1C 2A 14 70", 0, -7,
       "<ERRID:2647> Message too short decoding subfield MeasurementResults\n"},
      {"06 36 80 00 00", 0, -7,
       "<ERRID:2779> Message too short decoding subfield ExtendedMeasurementResults\n"},
      // a channel request description whose value is not used up by it
      {"06 4A C0 00 12 34 04 12 34 56 00", 0, -7,
       "<ERRID:2603> Error decoding subfield ChReqDesc\n"},
      {"06 3C 27 03 33 19 A2 12 34 56 78 01 02 03 04 05 0A", 0, -7,
       "<ERRID:2703> Message too short decoding subfield GprsMeasurementResults\n"},
      {"06 27 07 03 33 19 A2 00", 0, -12, "<ERRID:2676> Size error decoding IE MobileId\n"},
      {"06 27 07 03 33 19 A2 09 F4 12 34 56 78 00 00 00 00", 0, -12,
       "<ERRID:2676> Size error decoding IE MobileId\n"},
      // a length octet past the end reads 0 and meets its size test first
      {"06 27 07", 0, -12, "<ERRID:2673> Size error decoding IE MobileStationClassmark\n"},
      {"06 62 00 00 00 00 03 00", 0, -7,
       "<ERRID:2542> Message too short decoding subfield OperatingModeInformation\n"},
      {"06 60 00", 0, -12, "<ERRID:2509> Size error decoding IE UTRANClassmark\n"},
      {"06 65 0D 00 00 00 00 00 00 00 00 00 00 00 00 00", 0, -12,
       "<ERRID:2571> Size error decoding IE GERANIuModeClassmark\n"},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRr(Hex(c.hex), c.mode);
    EXPECT_EQ(d.result, c.result) << c.hex;
    EXPECT_EQ(d.err, c.err) << c.hex;
    EXPECT_EQ(d.tree, nullptr) << c.hex;
  }
  // A classmark 3 of 0 or 33 octets is refused; 32 octets are a length the
  // message may carry.
  for (int n : {0, 33}) {
    std::vector<uint8_t> m = Hex(cm3);
    m.push_back(static_cast<uint8_t>(n));
    m.resize(m.size() + static_cast<size_t>(n), 0);
    const Decoded d = DecodeRr(m, 0);
    EXPECT_EQ(d.result, -12) << n;
    EXPECT_EQ(d.err, "<ERRID:2502> Size error decoding IE AdditionalMobileStationClassmarkInfo\n");
  }
  std::vector<uint8_t> m = Hex(cm3 + "20 60 14 04 EF 65 23");
  m.resize(m.size() + 26, 0);
  const Decoded d = DecodeRr(m, 0);
  EXPECT_EQ(d.result, static_cast<DecodeResult>(m.size() * 8));
  EXPECT_EQ(d.err, "");
  EXPECT_NE(Path(d.tree.get(), "AdditionalMobileStationClassmarkInfo"), nullptr);
}

// The body rules shown over these bodies: the spare padding's cap, optional
// elements out of place, an element running past the end, a half-octet pair.
TEST(RrUplink, BodyRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> msg;
    int32_t mode;
    const char* err;
    const char* present;  // a member that must be there, or nullptr
    const char* absent;   // a member that must not be there, or nullptr
    int32_t paddingBits;  // -1: no padding value looked at
    uint32_t paddingLoc;
  };
  auto padded = [](const char* hex, size_t extra) {
    std::vector<uint8_t> m = Hex(hex);
    m.resize(m.size() + extra, 0x2B);
    return m;
  };
  const Case cases[] = {
      {"4800 padding bits kept whole", padded("06 31", 600), 0, "", nullptr, nullptr, 4800,
       (16u << 16) | 4800u},
      {"4801 and more: the first 4800", padded("06 31", 601), 0, "", nullptr, nullptr, 4800,
       (16u << 16) | 4808u},
      {"an unknown IE in front hides the optional one", Hex("06 2C 00 55 77 03 01 02 03"), 0, "",
       nullptr, "MobileObservedTimeDifference", 48, (24u << 16) | 48u},
      {"an optional IE found where it stands", Hex("06 2C 00 77 03 01 02 03"), 0, "",
       "MobileObservedTimeDifference", nullptr, 0, (64u << 16) | 0u},
      {"a TLV running past the end", Hex("06 2C 00 77 03 01"), 0,
       "<ERRID:2631> Message too short decoding subfield MobileObservedTimeDifference\n", nullptr,
       "MobileObservedTimeDifference", 0, (48u << 16) | 0u},
      {"a half-octet IE whose value runs past nothing", Hex("06 28 00 91 FF"), 0, "", "PSCause",
       nullptr, 8, (32u << 16) | 8u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = DecodeRr(c.msg, c.mode);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(c.msg.size() * 8));
    EXPECT_EQ(d.err, c.err);
    ASSERT_NE(d.tree, nullptr);
    if (c.present != nullptr) {
      EXPECT_NE(Path(d.tree.get(), c.present), nullptr);
    }
    if (c.absent != nullptr) {
      EXPECT_EQ(Path(d.tree.get(), c.absent), nullptr);
    }
    auto* pad = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "spare_padding"));
    if (c.paddingBits > 0) {
      ASSERT_NE(pad, nullptr);
      EXPECT_EQ(pad->bitLength, static_cast<uint32_t>(c.paddingBits));
      EXPECT_EQ(pad->location, c.paddingLoc);
    }
  }
  // The half-octet pair 0xAB: the low half is the first member.
  const Decoded d = DecodeRr(Hex("06 35 AB"), 1);
  ASSERT_NE(d.tree, nullptr);
  auto* sc = dynamic_cast<const NasIntValue*>(Path(d.tree.get(), "CiphModeSetting/SC"));
  auto* alg = dynamic_cast<const NasIntValue*>(Path(d.tree.get(), "CiphModeSetting/AlgIdent"));
  auto* cr = dynamic_cast<const NasIntValue*>(Path(d.tree.get(), "CipherResp/CR"));
  ASSERT_TRUE(sc && alg && cr);
  EXPECT_EQ(sc->value, 1);   // 0xB = 1011: SC the last bit
  EXPECT_EQ(alg->value, 5);  // the three bits in front
  EXPECT_EQ(cr->value, 0);   // 0xA = 1010: CR the last bit
}

// Every golden cut at every octet and with every octet mutated decodes or
// fails cleanly.
TEST(RrUplink, CutAndMutatedGoldens) {
  test::CutAndMutate(kGoldens);
}

}  // namespace
}  // namespace nas
