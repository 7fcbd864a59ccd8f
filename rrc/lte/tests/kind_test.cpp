// The message-kind export: kind codes by channel and the record slots.

#include <algorithm>

#include "lte_test.h"

namespace ltetest {
namespace {

class LteKind : public ::testing::Test {
 protected:
  LteLib lib;
  int record[16];
  short kind = 0x5A5A;
  void SetUp() override {
    ASSERT_TRUE(lib.ok()) << dlerror();
    for (int& r : record) r = -7;
  }
  int Chosen(int type, const Bytes& b, int nasVersion = 0) {
    return lib.Chosen(type, b, &kind, record, nasVersion);
  }
  // Slots other than the listed ones still hold the preset.
  void OnlyWritten(std::initializer_list<int> slots) {
    for (int i = 0; i < 16; ++i) {
      if (std::find(slots.begin(), slots.end(), i) == slots.end()) {
        EXPECT_EQ(record[i], -7) << "slot " << i;
      }
    }
  }
};

TEST_F(LteKind, KindCodes) {
  const struct {
    int channel;
    std::string value;
    int code;
  } cases[] = {
      {3, "value DL-DCCH-Message ::= { message messageClassExtension : { } }", 0xFFFF},
      {1,
       "value UL-DCCH-Message ::= { message messageClassExtension : "
       "messageClassExtensionFuture-r11 : { } }",
       0x600},
      {3, "value DL-DCCH-Message ::= { message c1 : spare2 : NULL }", 0x40F},
      {3,
       "value DL-DCCH-Message ::= { message c1 : ueCapabilityEnquiry : { "
       "rrc-TransactionIdentifier 0, criticalExtensions c1 : ueCapabilityEnquiry-r8 : { "
       "ue-CapabilityRequest { eutra } } } }",
       0x407},
      {1, UeCapabilityInformation(""), 0x607},
  };
  for (const auto& c : cases) {
    kind = 0x5A5A;
    EXPECT_EQ(Chosen(c.channel, Encode(c.value)), 1) << c.value;
    EXPECT_EQ(uint16_t(kind), c.code) << c.value;
  }
  kind = 0x5A5A;
  EXPECT_EQ(Chosen(4, Hex("696800")), 1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(Chosen(5, Fixture("warning_sib10")), 1);
  EXPECT_EQ(kind, 0x100);
  EXPECT_EQ(Chosen(5, Fixture("sib1")), 1);
  EXPECT_EQ(kind, 0x101);
  SetUp();
  // The single types: a fixed code, 0, the octets unread.
  const struct {
    int channel;
    int code;
  } fixed[] = {{100, 0x800},  {101, 0x900},  {102, 0x1000}, {103, 0x1100},
               {104, 0x1200}, {105, 0x1300}, {106, 0x1300}, {107, 0x1300}};
  for (const auto& f : fixed) {
    kind = 0x5A5A;
    EXPECT_EQ(Chosen(f.channel, Bytes{}), 0);
    EXPECT_EQ(uint16_t(kind), f.code) << f.channel;
  }
  // Not classified: nothing written.
  for (int channel : {8, 99, 108, -1}) {
    kind = 0x5A5A;
    EXPECT_EQ(Chosen(channel, Hex("696800")), 0);
    EXPECT_EQ(kind, 0x5A5A);
  }
  EXPECT_EQ(Chosen(3, Bytes{}), 0);
  EXPECT_EQ(kind, 0x5A5A);
  OnlyWritten({});
}

TEST_F(LteKind, Identities) {
  EXPECT_EQ(Chosen(0, Fixture("connection_request")), 1);
  EXPECT_EQ(kind, 0x501);
  EXPECT_EQ(record[10], 4);  // mo-Data
  EXPECT_EQ(uint32_t(record[13]), 0x01020304u);
  EXPECT_EQ(record[14], 5);
  OnlyWritten({10, 13, 14});

  EXPECT_EQ(Chosen(6, Fixture("paging")), 1);
  EXPECT_EQ(kind, 0x200);
  EXPECT_EQ(record[0], 9);
  OnlyWritten({0, 13, 14, 10});

  SetUp();
  EXPECT_EQ(Chosen(5, Fixture("sib1")), 1);
  EXPECT_EQ(record[0], 450);
  EXPECT_EQ(record[1], 5);
  EXPECT_EQ(record[2], 0x1234567);
  OnlyWritten({0, 1, 2});
}

TEST_F(LteKind, LastDataCodingScheme) {
  // Before any warning segment carried a scheme, the library's 0xFF.
  const Bytes bare = Encode(SystemInformation(WarningSegment(false, true, 0, "014869")));
  EXPECT_EQ(Chosen(5, bare), 1);
  EXPECT_EQ(record[0], 255);
  EXPECT_EQ(record[1], -7);
  EXPECT_EQ(Chosen(5, Encode(SystemInformation(WarningSegment(false, true, 0, "014869", "48")))),
            1);
  EXPECT_EQ(record[0], 72);
  EXPECT_EQ(record[1], 72);
  SetUp();
  EXPECT_EQ(Chosen(5, bare), 1);
  EXPECT_EQ(record[0], 72);
  EXPECT_EQ(record[1], -7);
}

TEST_F(LteKind, NasEntries) {
  Journal journal;
  EXPECT_EQ(Chosen(3, Fixture("reconfiguration"), 7), 1);
  EXPECT_EQ(kind, 0x404);
  EXPECT_EQ(record[11], 2);
  // Entries 0 and 2 (the empty one is skipped but counted): the stand-in's
  // code is the first two octets; the last entry's stays.
  EXPECT_EQ(record[9], 0x0742);
  EXPECT_EQ(record[0], 2);
  const std::string calls = journal.Read();
  EXPECT_EQ(Count(calls, "Lumivor_TS_All_A50 GetNasDataChosen 1 2 07"), 2u) << calls;
  OnlyWritten({0, 9, 11});
  // Three entries: indices 0, 1 and 2; the third entry's code stays.
  SetUp();
  EXPECT_EQ(
      Chosen(3, Encode(Reconfiguration("dedicatedInfoNASList { '0741'H, '0743'H, '0745'H }")), 7),
      1);
  EXPECT_EQ(record[9], 0x0745);
  EXPECT_EQ(Count(journal.Read(), "Lumivor_TS_All_A50 GetNasDataChosen 1 2 07"), 5u);
  // The entry index reaches the bridge: entry 1 presets the code 0xFFFD,
  // which a PDU the NAS library does not decode keeps.
  {
    StubMode fail("Lumivor_TS_All_A50", "fail");
    EXPECT_EQ(Chosen(3, Encode(Reconfiguration("dedicatedInfoNASList { '0741'H, '0743'H }")), 7),
              1);
    EXPECT_EQ(record[9], 0xFFFD);
  }
  // A NAS PDU that opens with 0 is not classified.
  SetUp();
  EXPECT_EQ(Chosen(1, Encode(UlInformationTransfer("dedicatedInfoNAS : '0041'H"))), 1);
  OnlyWritten({});
  // Protocol discriminator 9: Stratalink.
  EXPECT_EQ(Chosen(1, Encode(UlInformationTransfer("dedicatedInfoNAS : '0941'H"))), 1);
  EXPECT_NE(journal.Read().find("Stratalink GetNasDataChosen 0 2 0941"), std::string::npos);
  EXPECT_EQ(record[9], 0x0941);
}

TEST_F(LteKind, Cdma2000Containers) {
  EXPECT_EQ(Chosen(3, Fixture("dl_gcsna")), 1);
  EXPECT_EQ(kind, 0x401);
  EXPECT_EQ(record[14], 1);
  EXPECT_EQ(record[12], 0x80A);
  EXPECT_EQ(record[11], 2);
  OnlyWritten({11, 12, 14});
  // Not a circuit-service message: the first octet only.
  SetUp();
  EXPECT_EQ(Chosen(1, Encode(UlInformationTransfer("dedicatedInfoCDMA2000-1XRTT : '0280'H"))), 1);
  EXPECT_EQ(record[14], 2);
  OnlyWritten({14});
}

TEST_F(LteKind, MobilityToUtra) {
  const Bytes command = Encode(MobilityCommand("r8", true,
                                               "handover : { targetRAT-Type utra, "
                                               "targetRAT-MessageContainer '0A0B0C'H }"));
  Journal journal;
  EXPECT_EQ(Chosen(3, command), 1);
  EXPECT_EQ(kind, 0x403);
  EXPECT_EQ(record[11], 0);
  EXPECT_EQ(record[14], 1);
  EXPECT_EQ(record[13], 3);  // the stand-in's first slot: the octet count
  EXPECT_EQ(record[12], 1);
  EXPECT_NE(journal.Read().find("SigvaneR9 Sigvane_GetChosen 9 3 0A0B0C"), std::string::npos);
  LteLib alone(LTE_ALONE_DIR);
  ASSERT_TRUE(alone.ok());
  SetUp();
  EXPECT_EQ(alone.Chosen(3, command, &kind, record), 1);
  EXPECT_EQ(record[13], 0);
  EXPECT_EQ(record[14], 1);
}

// A target past the extension root keeps its own number; one that no
// 32-bit slot holds fails the message, where cut to 32 bits it read as
// utra and was classified as a handover to it.
TEST_F(LteKind, MobilityToATargetPastTheRoot) {
  const auto command = [](const char* rat) {
    return Encode(MobilityCommand("r8", true,
                                  std::string("handover : { targetRAT-Type ") + rat +
                                      ", targetRAT-MessageContainer '0A0B0C'H }"));
  };
  EXPECT_EQ(Chosen(3, command("8")), 1);
  EXPECT_EQ(kind, 0x403);
  EXPECT_EQ(record[11], 8);
  EXPECT_EQ(record[12], 1);
  OnlyWritten({11, 12});  // no classification of a container
  EXPECT_EQ(Chosen(3, command("2147483646")), 1);
  EXPECT_EQ(record[11], 2147483646);
  OnlyWritten({11, 12});
  for (const char* rat : {"2147483647", "4294967296", "9223372036854775807"}) {
    SetUp();
    EXPECT_EQ(Chosen(3, command(rat)), 0) << rat;
    OnlyWritten({});
  }
}

}  // namespace
}  // namespace ltetest
