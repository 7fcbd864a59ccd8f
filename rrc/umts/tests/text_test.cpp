// The text exports: channel types, the value print and the sections that
// follow it.

#include "platform/sibling_exports.h"
#include "umts_test.h"

namespace umtstest {
namespace {

// Entries is the inside of the list, one or more elements from Payload joined by commas.
std::string Cdma2000Command(const std::string& entries) {
  return "value DL-DCCH-Message ::= { message handoverFromUTRANCommand-CDMA2000 : r3 : { "
         "handoverFromUTRANCommand-CDMA2000-r3 { rrc-TransactionIdentifier 0, "
         "cdma2000-MessageList { " +
         entries + " } } } }";
}

// Octet i holds i + 1, so Payload(11) carries 01 to 0B and a lost or moved octet is visible in the
// print. The extra bits are ones added at the end to make a length that is no whole number of
// octets: Payload(0, 7) is '1111111'B.
std::string Payload(int octets, int extraBits = 0) {
  std::string bits;
  for (int i = 0; i < octets; ++i)
    for (int b = 7; b >= 0; --b) bits += char('0' + (((i + 1) >> b) & 1));
  bits += std::string(size_t(extraBits), '1');
  return "{ msg-Type '00000001'B, payload '" + bits + "'B }";
}

TEST(UmtsText, ChannelTypesOutsideTheTableGiveNull) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  for (int channel : {15, 52, 56, 59, 61, 120, 139, 143, -1})
    EXPECT_EQ(lib.Text(channel, Hex("00")), "<NULL>") << channel;
  // A message that does not decode gives NULL too.
  EXPECT_EQ(lib.Text(3, Bytes{}), "<NULL>");
}

TEST(UmtsText, DownlinkDirectTransferPrintsItsNasThroughTheNasLibrary) {
  UmtsLib lib(UMTS_OWN_DIR);
  ASSERT_TRUE(lib.ok());
  // The NAS octets sit one bit to the left in this message: its last three octets, 0A 44 22, are
  // 05 22 11 shifted by one. That is the PDU printed directly below.
  std::string t = lib.Text(3, Hex("1400040a4422"));
  EXPECT_EQ(t.rfind("value DL-DCCH-Message ::=", 0), 0u) << t;
  EXPECT_NE(t.find("downlinkDirectTransfer"), std::string::npos) << t;
  // The value is followed by exactly what the NAS library prints in mode 1.
  void* nas = dlopen(UMTS_OWN_DIR "/libLumivor_TS_Others_970.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nas, nullptr);
  auto print =
      reinterpret_cast<sibling_exports::nas::PrintNASMessage*>(dlsym(nas, "PrintNASMessage"));
  ASSERT_NE(print, nullptr);
  std::vector<char> buffer(100000, 0);
  int n = 0;
  const unsigned char pdu[] = {0x05, 0x22, 0x11};
  print(pdu, 3, buffer.data(), &n, 1);
  // Copied by the reported length, before the library is closed.
  const std::string expected(buffer.data(), size_t(n));
  dlclose(nas);
  EXPECT_NE(expected.find("CM_SERVICE_REJECT"), std::string::npos) << expected;
  EXPECT_NE(expected.find("17 (Network failure)"), std::string::npos) << expected;
  // Keeps the unsigned subtraction below from wrapping when the text is too short.
  ASSERT_GT(t.size(), expected.size());
  EXPECT_EQ(t.substr(t.size() - expected.size()), expected);
  // The value's closing brace and newline come directly before the NAS print, so nothing stands
  // between the two.
  EXPECT_EQ(t.substr(t.size() - expected.size() - 2, 2), "}\n");
}

TEST(UmtsText, NasPduGoesToTheLibraryOfItsDiscriminator) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Stops inside the hex string: each case appends its octets and closes the quote and the braces.
  const std::string head =
      "value DL-DCCH-Message ::= { message downlinkDirectTransfer : r3 : { "
      "downlinkDirectTransfer-r3 { rrc-TransactionIdentifier 0, cn-DomainIdentity ps-domain, "
      "nas-Message '";
  Journal journal;
  // The first octet picks the library, whose name appears in the text: 07 leads to one, 05 to the
  // other. The second octet plays no part in the expected text.
  std::string eps = lib.Text(3, Encode(head + "0741'H } } }"));
  EXPECT_NE(eps.find("Lumivor_TS_All_B40 NAS 1 of 2 octets"), std::string::npos) << eps;
  std::string ours = lib.Text(3, Encode(head + "0522'H } } }"));
  EXPECT_NE(ours.find("Lumivor_TS_Others_970 NAS 1 of 2 octets"), std::string::npos) << ours;
  // A first octet 0 in mode 1 is left out altogether.
  std::string none = lib.Text(3, Encode(head + "0022'H } } }"));
  EXPECT_EQ(none.find("NAS"), std::string::npos) << none;
}

TEST(UmtsText, DownlinkCdma2000List) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // A 7-bit payload is not listed; the 11-octet one is entry 0.
  std::string t = lib.Text(3, Encode(Cdma2000Command(Payload(0, 7) + ", " + Payload(11))));
  // Ten octets go on a line, so the eleventh, 0B, starts a new one with a single space before it.
  const std::string expected =
      "\n                  CDMA2000 MessageList[0]\n"
      "                   payload :\n"
      "                       01 02 03 04 05 06 07 08 09 0A\n"
      " 0B\n";
  EXPECT_NE(t.find(expected), std::string::npos) << t;
  // The skipped 7-bit payload uses up no number: two entries were sent, and the only one listed is
  // 0.
  EXPECT_EQ(t.find("MessageList[1]"), std::string::npos) << t;
}

}  // namespace
}  // namespace umtstest
