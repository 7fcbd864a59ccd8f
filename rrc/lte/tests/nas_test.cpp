// The NAS bridges, called directly: the version table, the protocol
// discriminator's octet, the failure texts and the GUTI forward. This
// program runs from the folder of the outside stand-ins.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lte.h"
#include "rrc/family/test_support.h"
#include "rrc/lte/sigvane36331.h"

namespace {

using rrc::lte::Lib;
using rrc::testing::Journal;

std::string Printed(std::initializer_list<uint8_t> nas, int mode, int version) {
  const std::vector<uint8_t> b(nas);
  Lib().text().Clear();
  rrc::lte::PrintNasPdu(b.data(), int(b.size()), mode, version);
  return Lib().text().Text();
}

TEST(LteNas, VersionTable) {
  const struct {
    int version;
    const char* library;
  } cases[] = {{0, "Lumivor_TS_All"},     {1, "Lumivor_TS_All_810"}, {2, "Lumivor_TS_All_820"},
               {3, "Lumivor_TS_All_830"}, {4, "Lumivor_TS_All_840"}, {5, "Lumivor_TS_All_970"},
               {6, "Lumivor_TS_All_A50"}, {7, "Lumivor_TS_All_A50"}, {-1, "Lumivor_TS_All_A50"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(rrc::lte::NasLibraryForVersion(c.version), c.library);
    EXPECT_EQ(Printed({0x07, 0x41}, 1, c.version), std::string(c.library) + " NAS 1 of 2 octets\n");
  }
}

TEST(LteNas, PrintBridge) {
  Journal journal;
  // Mode below 100 and a first octet 0: nothing.
  EXPECT_EQ(Printed({0x00, 0x41}, 0, 0), "");
  EXPECT_EQ(journal.Read(), "");
  // Protocol discriminator 9 goes to Stratalink's PrintNASMessage.
  EXPECT_EQ(Printed({0x09, 0x41}, 0, 0), "Stratalink NAS 0 of 2 octets\n");
  EXPECT_NE(journal.Read().find("Stratalink PrintNASMessage 0 2 0941\n"), std::string::npos);
  // Mode 110: the discriminator in octet 1, and no empty-message test.
  EXPECT_EQ(Printed({0x00, 0x09}, 110, 0), "Stratalink NAS 110 of 2 octets\n");
  EXPECT_EQ(Printed({0x09, 0x07}, 110, 0), "Lumivor_TS_All NAS 110 of 2 octets\n");
  // A discriminator octet past the PDU: nothing.
  EXPECT_EQ(Printed({0x07}, 110, 0), "");
}

TEST(LteNas, FailureTexts) {
  setenv("TOVAN_OUTSIDE_MODE", "fail", 1);
  const std::string ciphered = Printed({0x27, 0x41}, 0, 5);
  const std::string plain = Printed({0x07, 0x41}, 0, 5);
  unsetenv("TOVAN_OUTSIDE_MODE");
  EXPECT_EQ(ciphered,
            "Decoding Format Error! So, this tool cannot decode this message due to ciphered hex.");
  EXPECT_EQ(ciphered.size(), 84u);
  EXPECT_EQ(plain, "Decoding Format Error! So, this tool cannot decode this message.");
  EXPECT_EQ(plain.size(), 64u);
}

TEST(LteNas, KindBridge) {
  Journal journal;
  int record[16];
  for (int& r : record) r = -7;
  const uint8_t nas[] = {0x07, 0x42};
  rrc::lte::ChooseNasKind(nas, 2, 1, 3, record, 0);
  EXPECT_EQ(record[9], 0x0742);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[10], -7);
  EXPECT_NE(journal.Read().find("Lumivor_TS_All_830 GetNasDataChosen 1 2 0742\n"),
            std::string::npos);
  // The stand-in leaves a failed PDU's code as preset: 0xFFFE, or 0xFFFD
  // for the flag 1.
  setenv("TOVAN_OUTSIDE_MODE", "fail", 1);
  rrc::lte::ChooseNasKind(nas, 2, 1, 3, record, 0);
  EXPECT_EQ(record[9], 0xFFFE);
  rrc::lte::ChooseNasKind(nas, 2, 1, 3, record, 1);
  EXPECT_EQ(record[9], 0xFFFD);
  unsetenv("TOVAN_OUTSIDE_MODE");
  const uint8_t empty[] = {0x00, 0x42};
  record[9] = -7;
  rrc::lte::ChooseNasKind(empty, 2, 0, 3, record, 0);
  EXPECT_EQ(record[9], -7);
}

TEST(LteNas, GutiForward) {
  Journal journal;
  int v[8] = {};
  // Channel 2: 1, no call.
  const uint8_t ccch[] = {0x60, 0x12, 0x98};
  EXPECT_EQ(Sigvane_LTE_GetNas_GUTI_Info(2, ccch, 3, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                         &v[6], &v[7], 0),
            1);
  EXPECT_EQ(journal.Read(), "");
  // An uplink information transfer with NAS 07 41: handed on in mode 0.
  const uint8_t ul[] = {0x48, 0x00, 0x40, 0xE8, 0x20};
  EXPECT_EQ(Sigvane_LTE_GetNas_GUTI_Info(1, ul, 5, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                         &v[7], 5),
            1);
  EXPECT_EQ(journal.Read(), "Lumivor_TS_All_970 GetNas_GUTI_Info 0 2 0741\n");
  EXPECT_EQ(v[0], 2);
  // Octets that do not decode: 1, no call.
  const uint8_t bad[] = {0x48};
  EXPECT_EQ(Sigvane_LTE_GetNas_GUTI_Info(1, bad, 1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                         &v[7], 5),
            1);
  EXPECT_EQ(journal.Read(), "Lumivor_TS_All_970 GetNas_GUTI_Info 0 2 0741\n");
}

}  // namespace
