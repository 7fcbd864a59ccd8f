// The text exports: the channel table, the type argument, the UL- and
// DL-DCCH sections (NAS, CDMA2000, UE capability, UTRA handover) and the
// feature-group printers.

#include "lte_test.h"

namespace ltetest {
namespace {

// Each test gets its own fixture and so its own library handle. The dlerror text is evaluated only
// if the assertion fails.
class LteText : public ::testing::Test {
 protected:
  LteLib lib;
  void SetUp() override { ASSERT_TRUE(lib.ok()) << dlerror(); }
};

// The three octets 69 68 00 start with the bits 011, position 3 and so n50; then 0 for normal, 10
// for one, and 01011010 for the frame number. The constant stops there because it is compared as a
// prefix. The blanks before some line ends belong to the output and must stay.
const char kMib[] =
    "value BCCH-BCH-Message ::= {\n"
    "  message \n"
    "  {\n"
    "    dl-Bandwidth n50,\n"
    "    phich-Config \n"
    "    {\n"
    "      phich-Duration normal,\n"
    "      phich-Resource one\n"
    "    },\n"
    "    systemFrameNumber '01011010'B,\n";

// The type argument selects what the octets are decoded as: 4 reads them as a whole BCCH-BCH
// message, 10 as the bare MasterInformationBlock inside it.
TEST_F(LteText, ChannelTableAndTypeArgument) {
  const std::string mib = lib.Text(4, Hex("696800"));
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
  // text begins with the constant.
  EXPECT_EQ(mib.rfind(kMib, 0), 0u) << mib;
  // Bits 16 and up are ignored; bits 8-15 only choose the warning alphabet.
  EXPECT_EQ(lib.Text(0x10004, Hex("696800")), mib);
  // 0x0304 has 4 in its low byte and 3 in bits 8 to 15, so the same type is decoded.
  EXPECT_EQ(lib.Text(0x0304, Hex("696800")), mib);
  EXPECT_EQ(lib.Text(10, Hex("696800")).rfind("value MasterInformationBlock ::= {\n", 0), 0u);
  // This is a SIB1 on its own, without the BCCH-DL-SCH message around it. Codes 11 and 103 both
  // stand for it and have to give the same text.
  const Bytes alone =
      Encode("value SystemInformationBlockType1 ::= " +
             std::string("{ cellAccessRelatedInfo { plmn-IdentityList { { plmn-Identity { mcc { "
                         "4, 5, 0 }, mnc { 0, 5 } }, cellReservedForOperatorUse notReserved } }, "
                         "trackingAreaCode '0000000000000001'B, cellIdentity "
                         "'0001001000110100010101100111'B, cellBarred notBarred, "
                         "intraFreqReselection allowed, csg-Indication FALSE }, "
                         "cellSelectionInfo { q-RxLevMin -60 }, freqBandIndicator 3, "
                         "schedulingInfoList { { si-Periodicity rf8, sib-MappingInfo { } } }, "
                         "si-WindowLength ms10, systemInfoValueTag 0 }"));
  const std::string t11 = lib.Text(11, alone);
  EXPECT_EQ(t11.rfind("value SystemInformationBlockType1 ::= {\n", 0), 0u) << t11;
  EXPECT_EQ(lib.Text(103, alone), t11);
  // Codes outside the table, and octets that do not decode: NULL, and the
  // text of the call before is gone.
  int n = 0;
  // The pointer is kept as returned, not copied, so that the loop below can look at the same
  // storage after later calls. A caller who needs the text beyond the next call has to copy it.
  // The temporary octets live until this call returns, which is long enough.
  const char* kept = lib.fn<decltype(&Sigvane)>("Sigvane")(4, Hex("696800").data(), 3, &n, 0);
  ASSERT_NE(kept, nullptr);
  // 108: a UE radio access capability (what S1AP's UE radio capability holds).
  EXPECT_EQ(
      lib.Text(108, Hex("696800")).rfind("value UERadioAccessCapabilityInformation ::= {\n", 0),
      0u);
  for (int code : {8, 9, 22, 99, 109, 255}) {
    EXPECT_EQ(lib.Text(code, Hex("696800")), "<NULL>") << code;
    EXPECT_STREQ(kept, "") << code;
  }
  // An empty message is refused like an undecodable one, even for a valid code.
  EXPECT_EQ(lib.Text(4, Bytes{}), "<NULL>");
  // Sigvane_RRCMessage: the same text, no length.
  auto rrcMessage = lib.fn<decltype(&Sigvane_RRCMessage)>("Sigvane_RRCMessage");
  const Bytes b = Hex("696800");
  EXPECT_EQ(std::string(rrcMessage(4, b.data(), 3, 0)), mib);
}

using Six = const char* (*)(int, const unsigned char*, int, int*, int, int);

// Older callers pass a sixth argument the entry does not declare; the C
// calling convention makes that harmless, and clang's function type check is
// told so.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
const char*
CallWithSix(Six six, const Bytes& b, int* n, int extra) {
  // The length is fixed at 3, so b has to hold at least three octets.
  return six(4, b.data(), 3, n, 0, extra);
}

// The expected text comes from the declared five-argument call; the loop then varies nothing but
// the extra argument.
TEST_F(LteText, SixthArgumentChangesNothing) {
  auto six = lib.fn<Six>("Sigvane");
  const Bytes b = Hex("696800");
  int n = 0;
  const std::string expected = lib.Text(4, b);
  for (int extra : {0, 1, -1, 0x7FFFFFFF}) {
    const char* t = CallWithSix(six, b, &n, extra);
    ASSERT_NE(t, nullptr);
    // expected is a std::string, so this compares the characters, not the addresses.
    EXPECT_EQ(t, expected);
    // The length reported through n leaves out the terminating zero.
    EXPECT_EQ(size_t(n), expected.size());
  }
}

// The title is preceded by a line with a lone quote. sizeof counts the terminating zero too, hence
// the - 1 wherever the length is used below.
const char kCapabilityTitle[] = "\n'\n[UE CAPABILITY INFORMATION] : \n";

TEST_F(LteText, UeCapabilitySection) {
  // An empty container list leaves the title out altogether, so the title depends on there being a
  // container, not on the message type.
  const std::string empty = lib.Text(1, Encode(UeCapabilityInformation("")));
  ASSERT_NE(empty, "<NULL>");
  EXPECT_EQ(empty.find("[UE CAPABILITY INFORMATION]"), std::string::npos);

  const std::string geran = lib.Text(
      1,
      Encode(UeCapabilityInformation("{ rat-Type geran-cs, ueCapabilityRAT-Container '0102'H }")));
  // This keeps the subtraction below from wrapping round when the text is shorter than the title.
  ASSERT_GT(geran.size(), sizeof kCapabilityTitle);
  // The text ends with the title: a geran-cs container gets the heading, but nothing is printed
  // for its content.
  EXPECT_EQ(geran.substr(geran.size() - (sizeof kCapabilityTitle - 1)), kCapabilityTitle);

  const std::string corrupt = lib.Text(
      1, Encode(UeCapabilityInformation("{ rat-Type eutra, ueCapabilityRAT-Container '01'H }")));
  // A container that does not decode costs neither the outer message nor the title; just the part
  // after the title is missing.
  EXPECT_EQ(corrupt.rfind("value UL-DCCH-Message ::= {\n", 0), 0u);
  EXPECT_EQ(corrupt.substr(corrupt.size() - (sizeof kCapabilityTitle - 1)), kCapabilityTitle);

  // An E-UTRA container: its value, then both feature-group blocks; a UTRA
  // container through the WCDMA sibling; one title for all.
  const std::string cap = HexText(Fixture("ue_capability"));
  // The journal is opened before the call whose hand-offs it is to show.
  Journal journal;
  const std::string both = lib.Text(
      1, Encode(UeCapabilityInformation("{ rat-Type eutra, ueCapabilityRAT-Container '" + cap +
                                        "'H }, { rat-Type utra, ueCapabilityRAT-Container "
                                        "'0A0B0C'H }")));
  // Two containers share one title, and their texts follow it.
  EXPECT_EQ(Count(both, "[UE CAPABILITY INFORMATION]"), 1u);
  const size_t title = both.find(kCapabilityTitle);
  ASSERT_NE(title, std::string::npos);
  // The capability value begins directly behind the title, with no line between them.
  EXPECT_EQ(both.find("value UE-EUTRA-Capability ::= {\n"), title + sizeof kCapabilityTitle - 1);
  EXPECT_NE(both.find("  [Feature Group Indicators] : \n    pc_FeatrGrp_1 : support\n"),
            std::string::npos);
  EXPECT_NE(both.find("    pc_FeatrGrp_40 : support\n"), std::string::npos);
  // The UTRA container goes to SigvaneR8 with code 141. Its three octets show up twice, in the
  // text that comes back and in the journal.
  const std::string tail = "SigvaneR8 Sigvane 141 of 3 octets\n";
  EXPECT_EQ(both.substr(both.size() - tail.size()), tail);
  EXPECT_NE(journal.Read().find("SigvaneR8 Sigvane 141 3 0A0B0C\n"), std::string::npos);
}

// The block after a UE-EUTRA-Capability of channel 100: line counts, the
// support lines and the kept double spaces.
TEST_F(LteText, FeatureGroupBlocks) {
  const std::string t = lib.Text(100, Fixture("ue_capability"));
  // The closing bracket is part of the search text, so this cannot match the Rel9 Add title, which
  // goes on after "Indicators".
  const size_t a = t.find("  [Feature Group Indicators] : \n");
  const size_t b = t.find("  [Feature Group Indicators Rel9 Add] : \n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  const std::string first = t.substr(a, b - a);
  const std::string second = t.substr(b);
  // The 81 lines are the title, 30 group lines (1 supported and 29 not) and 50 lines of
  // description.
  EXPECT_EQ(Count(first, "\n"), 81u);
  EXPECT_EQ(Count(second, "\n"), 27u);
  EXPECT_EQ(Count(first, " : support\n"), 1u);
  EXPECT_EQ(Count(first, " : not support\n"), 29u);
  EXPECT_NE(
      first.find("    pc_FeatrGrp_1 : support\n"
                 "      - Intra-subframe frequency hopping for PUSCH scheduled by UL grant\n"),
      std::string::npos);
  // The first block ends with group 30; from 31 on the groups belong to the second.
  EXPECT_EQ(first.find("pc_FeatrGrp_31"), std::string::npos);
  // Group 20 has one description for each value of bit 7. Both are printed, whatever the
  // capability says, so the reader has to look up group 7.
  EXPECT_NE(first.find("    pc_FeatrGrp_20 : not support\n"
                       "      If bit number 7 is set to 0:\n"
                       "      - SRB1 and SRB2 for DCCH + 8x AM DRB\n"
                       "      If bit number 7 is set to 1:\n"
                       "      - SRB1 and SRB2 for DCCH + 8x AM DRB\n"
                       "      - SRB1 and SRB2 for DCCH + 5x AM DRB + 3x UM DRB\n"
                       "    pc_FeatrGrp_21"),
            std::string::npos);
  EXPECT_EQ(Count(second, " : support\n"), 1u);
  // The two blanks after "reporting" are part of the expected output. Tidying them here would
  // break the comparison.
  EXPECT_EQ(Count(second, "reporting  where triggerType"), 5u);
  const std::string last =
      "    pc_FeatrGrp_40 : support\n"
      "      - EUTRA RRC_CONNECTED to UTRA TDD  CELL_DCH  CS handover, if the UE supports both "
      "UTRAN FDD and UTRAN TDD\n";
  EXPECT_EQ(second.substr(second.size() - last.size()), last);
}

TEST_F(LteText, NasSections) {
  Journal journal;
  // The message carries two NAS PDUs, and each gets its own title and its own call. The last
  // argument picks the NAS library: 5 leads to Lumivor_TS_All_970, 0 to Lumivor_TS_All.
  const std::string t = lib.Text(3, Fixture("reconfiguration"), 5);
  EXPECT_EQ(Count(t, "[Nas Data] : \n"), 2u) << t;
  EXPECT_NE(t.find("}\n[Nas Data] : \nLumivor_TS_All_970 NAS 1 of 2 octets\n"
                   "[Nas Data] : \nLumivor_TS_All_970 NAS 1 of 2 octets\n"),
            std::string::npos)
      << t;
  // Uplink NAS in mode 0, through the library of version 0.
  const std::string up =
      lib.Text(1, Encode(UlInformationTransfer("dedicatedInfoNAS : '0741'H")), 0);
  // The number after NAS is the direction as handed on: 0 here for uplink, 1 above for downlink.
  EXPECT_NE(up.find("[Nas Data] : \nLumivor_TS_All NAS 0 of 2 octets\n"), std::string::npos) << up;
}

// The same command is run with the sibling answering, with the sibling returning NULL and with no
// sibling present. The message text has to survive in each case; only the part after it changes.
TEST_F(LteText, UtraHandoverCommand) {
  const Bytes command = Encode(MobilityCommand("r8", false,
                                               "handover : { targetRAT-Type utra, "
                                               "targetRAT-MessageContainer '0A0B0C'H }"));
  Journal journal;
  const std::string with = lib.Text(3, command);
  // The handover goes to SigvaneR9 with code 9, unlike the UTRA capability, which uses SigvaneR8
  // with code 141. A line with a lone comma separates the two texts.
  const std::string tail = "}\n,\nSigvaneR9 Sigvane 9 of 3 octets\n";
  EXPECT_EQ(with.substr(with.size() - tail.size()), tail) << with;
  EXPECT_NE(journal.Read().find("SigvaneR9 Sigvane 9 3 0A0B0C\n"), std::string::npos);
  // A NULL text adds nothing, not even the comma.
  {
    // The braces limit the NULL answer to this one call.
    StubMode null("SigvaneR9", "null");
    const std::string none = lib.Text(3, command);
    EXPECT_EQ(none.substr(none.size() - 2), "}\n");
  }
  // Without the sibling: the message text only.
  LteLib alone(LTE_ALONE_DIR);
  ASSERT_TRUE(alone.ok());
  const std::string only = alone.Text(3, command);
  EXPECT_EQ(only.substr(only.size() - 2), "}\n");
  // A GERAN target is not handed on.
  const std::string geran =
      lib.Text(3, Encode(MobilityCommand("r9", false,
                                         "handover : { targetRAT-Type geran, "
                                         "targetRAT-MessageContainer '0A0B0C'H }")));
  // The target type decides, not the container: the three octets are the same as in the UTRA
  // command above.
  EXPECT_EQ(geran.find("SigvaneR9"), std::string::npos);
}

TEST_F(LteText, CdmaSections) {
  const std::string csfb = "e-CSFB-r9 : { messageContCDMA2000-1XRTT-r9 '0240'H }";
  // Octet 02 is the message id. The acknowledged sequence is the upper six bits of the next octet:
  // 0x40 >> 2 = 16. The uplink message below has 0x80 there, which gives 32.
  const std::string on = lib.Text(3, Encode(MobilityCommand("r9", false, csfb)));
  EXPECT_NE(on.find("}\n               [MessageContCDMA2000-1XRTT-r9] : \n"
                    "                    MessageID : 0x02(GCSNAL2Ack)\n"
                    "                    AckSequence : 16\n"),
            std::string::npos)
      << on;
  // Only the second argument of MobilityCommand differs from the call above. With true the section
  // is left out, although the container is the same.
  const std::string off = lib.Text(3, Encode(MobilityCommand("r9", true, csfb)));
  EXPECT_EQ(off.find("MessageContCDMA2000"), std::string::npos);
  // The downlink information transfer, printed by the circuit-service
  // printer, its PDU handed to the log parser with log code 4104.
  Journal journal;
  // The two octets printed as L3PDU are the ones the parser receives, so its line reports 2 octets
  // and the journal shows them as ABCD.
  const std::string dl = lib.Text(3, Fixture("dl_gcsna"));
  const std::string expected =
      "}\n"
      "               [dedicatedInfoCDMA2000_1XRTT] : \n"
      "                    MessageID : 1(GCSNA1xCircuitService)\n"
      "                    GCSNAClass : 0\n"
      "                    GCSNAClassRevision : 0\n"
      "                    GCSNA Class 1x Service : Release 8 1xCSFB from E-UTRAN \n"
      "                    AlternativeGCSNAOption_INCL : 0\n"
      "                    IWSIDIncl : 0\n"
      "                    AckRequired : 0\n"
      "                    StopDupDetect : 0\n"
      "                    MessageSequence : 5\n"
      "                    NumTLACEncapsulated1xL3PDU : 0\n"
      "                        1xLogicalChannel : 1\n"
      "                        1xProtocolRevision : 6\n"
      "                        MsgType : 10\n"
      "                        NumTLACHeaderRecorders : 0\n"
      "                    1xL3PDULength : 2\n"
      "                    L3PDU : AB CD \n"
      "parsing GetParsedPayloadByLogCode 4104 of 2 octets\n";
  // Only the end of the text is compared, so the decoded message in front may change freely. The
  // size check keeps the subtraction from wrapping round.
  ASSERT_GT(dl.size(), expected.size());
  EXPECT_EQ(dl.substr(dl.size() - expected.size()), expected) << dl;
  EXPECT_NE(journal.Read().find("parsing GetParsedPayloadByLogCode 4104 2 ABCD\n"),
            std::string::npos);
  // Uplink: the CDMA2000 title of the information transfer.
  const std::string ul =
      lib.Text(1, Encode(UlInformationTransfer("dedicatedInfoCDMA2000-1XRTT : '0280'H")));
  EXPECT_NE(ul.find("}\n               [dedicatedInfoCDMA2000_1XRTT] : \n"
                    "                    MessageID : 0x02(GCSNAL2Ack)\n"
                    "                    AckSequence : 32\n"),
            std::string::npos)
      << ul;
}

// The name under which the WCDMA library binds an LTE decoder, beside the
// library in the build's own folder.
TEST(LteLink, Rb50NameServesTheCapability) {
  // RTLD_NOW resolves the symbols at load time, so an undefined function makes dlopen fail here
  // and not at the first call. RTLD_LOCAL keeps this library's names from serving others loaded
  // later.
  void* h = dlopen(LTE_OWN_DIR "/libSigvane36331_RB50.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto fn = reinterpret_cast<decltype(&Sigvane)>(dlsym(h, "Sigvane"));
  ASSERT_NE(fn, nullptr);
  const Bytes cap = Fixture("ue_capability");
  int n = 0;
  // The return type and arguments are those of the ordinary export; type 100 is the bare
  // UE-EUTRA-Capability.
  const char* t = fn(100, cap.data(), int(cap.size()), &n, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t).rfind("value UE-EUTRA-Capability ::= {\n", 0), 0u);
  EXPECT_NE(std::string(t).find("[Feature Group Indicators] : "), std::string::npos);
  // The library is closed last, because t points to text the library owns and is read up to the
  // line before.
  dlclose(h);
}

}  // namespace
}  // namespace ltetest
