// Public-warning texts after a BCCH-DL-SCH SystemInformation: the time
// stamp, the page loop and the alphabet of the data coding scheme.

#include "lte_test.h"

namespace ltetest {
namespace {

class LteWarning : public ::testing::Test {
 protected:
  LteLib lib;
  void SetUp() override { ASSERT_TRUE(lib.ok()) << dlerror(); }

  // The text after the printed value.
  std::string Sections(int type, const std::string& entries) {
    const std::string t = lib.Text(type, Encode(SystemInformation(entries)));
    const size_t end = t.find("\n}\n");
    EXPECT_NE(end, std::string::npos) << t;
    return end == std::string::npos ? t : t.substr(end + 3);
  }
};

// Septets packed seven to the octet group, as the air carries them.
std::string Pack7(const std::vector<uint8_t>& septets) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t s : septets) {
    acc |= uint32_t(s & 0x7F) << bits;
    bits += 7;
    while (bits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(uint8_t(acc));
  return HexText(out);
}

TEST_F(LteWarning, TimeStampAndSignature) {
  const std::string t = lib.Text(5, Fixture("warning_sib10"));
  const std::string expected =
      "}\n"
      "                     Year : 14\n"
      "                     Month : 12\n"
      "                     Day : 13\n"
      "                     Hour : 12\n"
      "                     Minute : 10\n"
      "                     Second : 0\n"
      "                     TimeZone : 0x36(GMT + 9 hours 0 minutes)\n"
      "                     Digital Signature : "
      "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF00112233445566778899AA";
  ASSERT_GT(t.size(), expected.size());
  EXPECT_EQ(t.substr(t.size() - expected.size()), expected) << t;
  // A zone west of Greenwich.
  const std::string west =
      Sections(5,
               "sib10 : { messageIdentifier '0001000100000000'B, serialNumber '0000000000000000'B, "
               "warningType '0580'H, dummy '41213121010000" +
                   std::string(86, '0') + "'H }");
  EXPECT_NE(west.find("                     Second : 0\n"
                      "                     TimeZone : 0x00(GMT + 0 hours 0 minutes)\n"),
            std::string::npos);
  const std::string minus =
      Sections(5,
               "sib10 : { messageIdentifier '0001000100000000'B, serialNumber '0000000000000000'B, "
               "warningType '0580'H, dummy '4121312101000A" +
                   std::string(86, '0') + "'H }");
  EXPECT_NE(minus.find("TimeZone : 0xA0(GMT - 5 hours 0 minutes)\n"), std::string::npos) << minus;
  // Without the security information: nothing.
  const std::string none = Sections(5,
                                    "sib10 : { messageIdentifier '0001000100000000'B, serialNumber "
                                    "'0000000000000000'B, warningType '0580'H }");
  EXPECT_EQ(none, "");
}

TEST_F(LteWarning, PagesCountOnlyOnAFirstSegmentThatIsNotTheLast) {
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "014869", "44")),
            "[Warning Message]\nHi\n\n");
  EXPECT_EQ(Sections(5, WarningSegment(false, false, 0, "014869", "44")),
            "                     Number of Pages : 1\n[Warning Message]\nHi\n\n");
  EXPECT_EQ(Sections(5, WarningSegment(false, false, 1, "014869", "44")),
            "[Warning Message]\nHi\n\n");
  // An empty segment: the title only.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "", "44")), "[Warning Message]\n");
}

TEST_F(LteWarning, AlphabetOfTheDataCodingScheme) {
  const std::string ucs2 = "0100480069";
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, ucs2, "48")), "[Warning Message]\nHi\n\n");
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "01" + Pack7({'H', 'i'}), "01")),
            "[Warning Message]\nHi\n\n");
  // The 8-bit filter: 0x00 as a blank.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, ucs2, "44")), "[Warning Message]\n H i\n\n");
  // A later SIB12 of the same message keeps the scheme of the SIB11 before.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, ucs2, "48") + ", " +
                            WarningSegment(true, true, 0, ucs2)),
            "[Warning Message]\nHi\n\n[Warning Message]\nHi\n\n");
  // Without a scheme in the message, bits 8-15 of the type give it.
  const std::string bare = WarningSegment(false, true, 0, ucs2);
  EXPECT_EQ(Sections(0x4805, bare), "[Warning Message]\nHi\n\n");
  EXPECT_EQ(Sections(0x4405, bare), "[Warning Message]\n H i\n\n");
  for (int type : {0x0405, 0x0105, 0x05})
    EXPECT_EQ(Sections(type, WarningSegment(false, true, 0, "01" + Pack7({'H', 'i'}))),
              "[Warning Message]\nHi\n\n")
        << type;
  // Coding group 1001: each page opens with a user-data header, skipped.
  // A header that no octet follows ends the loop.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "01020A0B4869", "94")),
            "[Warning Message]\nHi\n");
}

TEST_F(LteWarning, PageLoop) {
  // Pages octet, one 82-octet page, its length octet: the page, one empty
  // line.
  std::string page;
  for (int i = 0; i < 82; ++i) page += "41";
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "01" + page + "52", "44")),
            "[Warning Message]\n" + std::string(82, 'A') + "\n\n");
  // Two pages of the CBS layout.
  std::string second;
  for (int i = 0; i < 82; ++i) second += "42";
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0, "02" + page + "52" + second + "52", "44")),
            "[Warning Message]\n" + std::string(82, 'A') + "\n" + std::string(82, 'B') + "\n\n");
}

TEST_F(LteWarning, Gsm7Bit) {
  // Eight septets in seven octets, the last 0: seven characters.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0,
                                       "01" + Pack7({'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}), "01")),
            "[Warning Message]\nABCDEFG\n\n");
  // '@' (septet 0) inside a page no longer ends it; the escape table and
  // the alphabet map to UTF-8.
  EXPECT_EQ(Sections(5, WarningSegment(false, true, 0,
                                       "01" + Pack7({'a', 0, 'b', 0x1B, 0x65, 0x01, 0x11}), "01")),
            "[Warning Message]\na@b\xE2\x82\xAC\xC2\xA3_\n\n");
}

}  // namespace
}  // namespace ltetest
