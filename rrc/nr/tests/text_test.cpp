// The text export: channel table, bounds, the library's own sections and
// the NAS print bridge.

#include <string.h>

#include "fixtures.h"

namespace nrtest {
namespace {

// Checks the string the text export returns for a channel number and the octets of an NR message.
// Stored or freshly encoded messages go in, and the expectations look at the start, the end or the
// titles of the result: a fixed header, the printed message, then sections added after it. Some
// tests load a second library from a directory without its neighbours, and the last one steers a
// NAS stub through an environment variable.
const char kHeader[] = "[5G-NR RRC_f90 Signaling Data] : \n";

// GoogleTest builds a new fixture object for each test, so each has its own NrLib. The fatal
// assertion in SetUp keeps the test body from running when loading failed.
class NrText : public ::testing::Test {
 protected:
  NrLib lib;
  void SetUp() override { ASSERT_TRUE(lib.ok()) << dlerror(); }
};

TEST_F(NrText, ChannelTable) {
  const Bytes mib = Fixture("mib");
  const std::string text = lib.Text(0, mib);
  // With position 0, rfind can match only at the start, so a result of 0 means that the text
  // begins with this string.
  EXPECT_EQ(text.rfind(std::string(kHeader) + "BCCH_BCH_Message {\n   message {\n      mib {\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("         systemFrameNumber = '100000'B\n"), std::string::npos) << text;
  // Only the low byte selects.
  EXPECT_EQ(lib.Text(256, mib), text);
  const Bytes scg = Fixture("meas_result_scg_failure");
  EXPECT_EQ(lib.Text(111, scg).rfind(std::string(kHeader) + "MeasResultSCG_Failure {\n", 0), 0u);
  EXPECT_EQ(lib.Text(105, scg), lib.Text(111, scg));
  // The same octets print under channel 0, so the bare header is due to the channel number and not
  // to bad input.
  EXPECT_EQ(lib.Text(8, mib), kHeader);
  EXPECT_EQ(lib.Text(99, mib), kHeader);
  // A decode failure: the header alone, its length returned.
  int n = 0;
  EXPECT_EQ(lib.Text(4, Bytes{0x06}, 0, &n), kHeader);
  EXPECT_EQ(n, int(strlen(kHeader)));
  EXPECT_EQ(lib.Text(4, Bytes{}), kHeader);
}

TEST_F(NrText, PrintBoundStopsTheTextAndTheSections) {
  // The message carries a NAS PDU besides the large measurement configuration, so the missing NAS
  // title below comes from the print bound and not from a lack of data.
  const Bytes big =
      Encode(Reconfiguration("dedicatedNAS-MessageList { '7E01'H }", LargeMeasConfig()));
  int n = 0;
  const std::string text = lib.Text(4, big, 0, &n);
  EXPECT_LT(text.size(), 100000u);
  EXPECT_GT(text.size(), 99000u);
  EXPECT_EQ(text.find("[Nas Data]"), std::string::npos);
  // The next call starts at indentation 0 all the same.
  EXPECT_EQ(
      lib.Text(0, Fixture("mib")).find(std::string(kHeader) + "BCCH_BCH_Message {\n   message"),
      0u);
}

TEST_F(NrText, OctetLineThatDoesNotFitIsLeftOutAndPrintingGoesOn) {
  // Six lines of 16,000 digits fit below 100,000, the next three do not.
  std::string pdus;
  // Each PDU of 8000 octets takes 16,000 digits: six make 96,000, a seventh would make 112,000.
  // The tenth has two octets and still fits in what is left.
  for (int i = 0; i < 9; ++i) pdus += "'" + std::string(2 * 8000, 'A') + "'H, ";
  const std::string text = lib.Text(4, Encode(NasList(pdus + "'0A0B'H")));
  EXPECT_NE(text.find("dedicatedNAS_MessageList[5] = 0xAAAA"), std::string::npos);
  EXPECT_EQ(text.find("dedicatedNAS_MessageList[6] = "), std::string::npos);
  EXPECT_EQ(text.find("dedicatedNAS_MessageList[8] = "), std::string::npos);
  // Two hex digits per octet: 0x0A0B, not 0xAB.
  EXPECT_NE(text.find("dedicatedNAS_MessageList[9] = 0x0A0B\n"), std::string::npos) << text;
  // The print went on, so the NAS sections follow.
  EXPECT_EQ(Count(text, "[Nas Data] : \n"), 10u);
  // Ten titles for ten PDUs, and the full 8000 octets: the sections are made from the decoded
  // PDUs, including the three whose lines were left out.
  EXPECT_NE(text.find("Lumivor_TS_5G_F21 NAS 1 of 8000 octets\n"), std::string::npos);
}

TEST_F(NrText, CapabilityContainers) {
  const Bytes both = Encode(EutraThenNrCapability());
  const std::string on = lib.Text(6, both, 0x8000);
  EXPECT_EQ(Count(on, "\n'\n[UE CAPABILITY INFORMATION] : \n"), 1u) << on;
  EXPECT_EQ(Count(on, "UE_NR_Capability {\n"), 1u);
  EXPECT_LT(on.find("[UE CAPABILITY INFORMATION]"), on.find("UE_NR_Capability {"));
  EXPECT_NE(on.find("      bandNR = 78\n"), std::string::npos) << on;
  // 0x7FFF sets the fifteen lower bits and leaves bit 15 clear, so it is bit 15 that turns the
  // container text on.
  const std::string off = lib.Text(6, both, 0x7FFF);
  EXPECT_EQ(off.find("[UE CAPABILITY INFORMATION]"), std::string::npos);
  EXPECT_EQ(off.find("UE_NR_Capability {"), std::string::npos);
  const std::string hint =
      "\n'\nPlease run Decode Container in pop-up menu to decode this message  \n";
  EXPECT_EQ(off.substr(off.size() - hint.size()), hint);
}

TEST_F(NrText, CellGroupContainers) {
  // With the v1540 extension only the secondary cell group prints.
  const std::string scg = lib.Text(4, Fixture("master_and_nr_scg"));
  EXPECT_NE(scg.find("\n'\n[MRDC_SecondaryCellGroup] : \nRRCReconfiguration {\n"),
            std::string::npos)
      << scg;
  EXPECT_EQ(scg.find("[MasterCellGroup]"), std::string::npos);
  const std::string master = lib.Text(4, Fixture("master_only"));
  EXPECT_NE(master.find("\n'\n[MasterCellGroup] : \nCellGroupConfig {\n   cellGroupId = 0\n}\n"),
            std::string::npos)
      << master;
  const std::string setup = lib.Text(3, Fixture("rrc_setup"));
  // On channel 3 the title follows the closing brace directly, without the quote line that stands
  // before it in the channel 4 texts above.
  EXPECT_NE(setup.find("}\n[MasterCellGroup] : \nCellGroupConfig {\n   cellGroupId = 0\n}\n"),
            std::string::npos)
      << setup;
}

TEST_F(NrText, CapabilityRequestFilters) {
  const std::string text = lib.Text(4, Encode(CapabilityEnquiry()));
  // nr and eutra-nr as UE-CapabilityRequestFilterNR; the E-UTRA filter is
  // not a type of this module.
  EXPECT_EQ(Count(text, "\nUE_CapabilityRequestFilterNR {\n"), 2u) << text;
  EXPECT_NE(text.find("bandNR = 41"), std::string::npos);
  EXPECT_EQ(text.find("UECapabilityEnquiry {"), std::string::npos);
}

TEST_F(NrText, EutraTextsFromTheLteSibling) {
  Journal journal;
  const std::string scg = lib.Text(4, Fixture("eutra_scg"));
  EXPECT_NE(scg.find("\n[LTE RRC Data] : \nSigvane36331_RB50 Sigvane38331 103 of 3 octets\n"),
            std::string::npos)
      << scg;
  const std::string mobility = lib.Text(4, Fixture("mobility_to_eutra"));
  // The stub's line ends with the octet count. The journal lines below add the octets, 3 with
  // A1B2C3 and 4 with 0A0B0C0D, so both length and content are checked.
  const std::string tail = "}\nSigvane36331_RB50 Sigvane 3 of 4 octets\n";
  EXPECT_EQ(mobility.substr(mobility.size() - tail.size()), tail);
  const std::string calls = journal.Read();
  EXPECT_NE(calls.find("Sigvane36331_RB50 Sigvane38331 103 3 A1B2C3\n"), std::string::npos)
      << calls;
  EXPECT_NE(calls.find("Sigvane36331_RB50 Sigvane 3 4 0A0B0C0D\n"), std::string::npos) << calls;
  // Without the sibling the sections are left out.
  NrLib alone(NR_ALONE_DIR);
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(alone.Text(4, Fixture("eutra_scg")).find("[LTE RRC Data]"), std::string::npos);
}

TEST_F(NrText, NasPrintBridge) {
  // An empty PDU gets no title.
  EXPECT_EQ(lib.Text(4, Encode(DlInformationTransfer(""))).find("[Nas Data]"), std::string::npos);
  const std::string one = lib.Text(4, Encode(DlInformationTransfer("7E0041")));
  const std::string tail = "}\n[Nas Data] : \nLumivor_TS_5G_F21 NAS 1 of 3 octets\n";
  EXPECT_EQ(one.substr(one.size() - tail.size()), tail);
  // The library missing: the title alone.
  NrLib alone(NR_ALONE_DIR);
  const std::string bare = alone.Text(6, Encode(UlInformationTransfer("7E0041")));
  // The title with its line feed is 14 characters long, so nothing may follow it.
  EXPECT_EQ(bare.substr(bare.size() - 14), "[Nas Data] : \n");
}

TEST(NrNasFailures, SentencesAndBoundedCounts) {
  NrLib lib(NR_OWN_DIR);
  ASSERT_TRUE(lib.ok()) << dlerror();
  const Bytes pdu = Encode(DlInformationTransfer("7E0041"));
  // Each tail begins with the end of what stands before the sentence. The cipher and dot modes
  // expect the ciphered-hex sentence, the other two the general one.
  const struct {
    const char* mode;
    std::string tail;
  } cases[] = {
      {"cipher", "~ciphered\nThis analyzer cannot decode this L3 message due to ciphered hex."},
      {"dot", ".\nThis analyzer cannot decode this L3 message due to ciphered hex."},
      {"fail", "x\nThis analyzer cannot decode this message."},
      {"silent", "[Nas Data] : \nThis analyzer cannot decode this message."},
  };
  for (const auto& c : cases) {
    setenv("NR_STUB_NAS", c.mode, 1);
    const std::string text = lib.Text(4, pdu);
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << c.mode;
  }
  // A count past the NAS buffer copies the buffer only.
  setenv("NR_STUB_NAS", "huge", 1);
  const std::string text = lib.Text(4, pdu);
  const size_t title = text.find("[Nas Data] : \n");
  ASSERT_NE(title, std::string::npos);
  EXPECT_EQ(text.size() - title - 14, 100000u);
  // The environment outlives the test within the process, so the variable is cleared for tests
  // that run later.
  unsetenv("NR_STUB_NAS");
}

}  // namespace
}  // namespace nrtest
