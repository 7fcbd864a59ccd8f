// The set-up antenna and the two release exports over exact-size records
// filled with a sentinel: the bytes an element does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// The antenna record has the same layout as the last 28 bytes of the reconfiguration's security
// record, there from 22 on. The idle-mode record is used beside the redirection record, not in
// place of it.
constexpr size_t kAntennaSize = 28, kRedirectSize = 270, kIdleSize = 3487;
constexpr size_t kRedirect = 0, kIdle = 1;

using AntennaFn = decltype(&Sigvane_GetrrcConnectionSetupData);
using ReleaseFn = decltype(&Sigvane_GetrrcConnectionReleaseData);
using IdleFn = decltype(&Sigvane_GetrrcConnectionReleaseData_IdleMode);

// The release cause is always present, so an empty member list still gives a complete message and
// the comma is added only when something follows.
std::string Release(const std::string& members) {
  return "value DL-DCCH-Message ::= { message c1 : rrcConnectionRelease : { "
         "rrc-TransactionIdentifier 0, criticalExtensions c1 : rrcConnectionRelease-r8 : { "
         "releaseCause other" +
         (members.empty() ? "" : ", " + members) + " } } }";
}

// The cell list is a release-9 addition, so it has to be wrapped in two nested extensions before
// the decoder sees it.
std::string CellInfo(const std::string& list) {
  return "nonCriticalExtension { nonCriticalExtension { cellInfoList-r9 " + list + " } }";
}

// Used both as a redirection target and inside priority lists, which store the same element in
// different shapes. The band indicator is fixed to pcs1900, the second value, and reads back as 1.
std::string Geran(int start, const std::string& following) {
  return "{ startingARFCN " + std::to_string(start) + ", bandIndicator pcs1900, followingARFCNs " +
         following + " }";
}

// The release-8 alternative is named after the message, so one builder serves both set-up and
// re-establishment. Re-establishment also needs nextHopChainingCount, without which the value
// would be incomplete.
std::string DlCcch(const char* message, const std::string& physical) {
  const std::string r8 = std::string(message) + "-r8";
  return std::string("value DL-CCCH-Message ::= { message c1 : ") + message +
         " : { rrc-TransactionIdentifier 0, criticalExtensions c1 : " + r8 +
         " : { radioResourceConfigDedicated { physicalConfigDedicated { " + physical + " } }" +
         (r8 == "rrcConnectionReestablishment-r8" ? ", nextHopChainingCount 1" : "") + " } } }";
}

// The set-up export reads channel 2 and the two release exports channel 3, so one message on one
// channel gives different results from them.
class LteRelease : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  Sentinel Antenna(int channel, const Bytes& m) {
    return Sentinel({kAntennaSize}, [&](std::vector<void*> r) {
      return lib_.fn<AntennaFn>("Sigvane_GetrrcConnectionSetupData")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0]);
    });
  }
  Sentinel Plain(int channel, const Bytes& m) {
    return Sentinel({kRedirectSize}, [&](std::vector<void*> r) {
      return lib_.fn<ReleaseFn>("Sigvane_GetrrcConnectionReleaseData")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0]);
    });
  }
  Sentinel IdleMode(int channel, const Bytes& m) {
    return Sentinel({kRedirectSize, kIdleSize}, [&](std::vector<void*> r) {
      return lib_.fn<IdleFn>("Sigvane_GetrrcConnectionReleaseData_IdleMode")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0], r[1]);
    });
  }
  LteLib lib_;
};

// An empty message fails only where the export handles the channel: on 3 the release exports give
// 0 and the antenna export 1, and on 2 it is the other way round.
TEST_F(LteRelease, ResultsByChannelAndDecode) {
  const Bytes release = Encode(Release("redirectedCarrierInfo eutra : 1300"));
  const Bytes setup = Encode(DlCcch("rrcConnectionSetup",
                                    "antennaInfo explicitValue : { transmissionMode tm2, "
                                    "ue-TransmitAntennaSelection release : NULL }"));
  struct Case {
    int channel;
    Bytes message;
    int release, antenna;
  } const cases[] = {
      {3, {}, 0, 1},
      {2, {}, 1, 0},
      {3, Bytes(release.begin(), release.begin() + 2), 0, 1},
      {3, Fixture("dl_gcsna"), 1, 1},
  };
  for (const Case& c : cases) {
    Sentinel plain = Plain(c.channel, c.message), idle = IdleMode(c.channel, c.message);
    Sentinel antenna = Antenna(c.channel, c.message);
    EXPECT_EQ(plain.result, c.release) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(idle.result, c.release) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(antenna.result, c.antenna) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(plain.Runs() + idle.Runs(0) + idle.Runs(1) + antenna.Runs(), "") << c.channel;
  }
  // Another channel type: nothing decoded.
  Sentinel plain = Plain(2, release), idle = IdleMode(2, release), antenna = Antenna(3, setup);
  // With results of 0 or 1, a sum of 3 means that each call gave 1. The messages are valid here,
  // so the untouched records come from the channel alone.
  EXPECT_EQ(plain.result + idle.result + antenna.result, 3);
  EXPECT_EQ(plain.Runs() + idle.Runs(0) + idle.Runs(1) + antenna.Runs(), "");
}

// Each target has its own area in the record, so the area that was written tells which kind was
// sent. The runs also show that no other target is cleared.
TEST_F(LteRelease, RedirectionTargets) {
  struct Case {
    std::string info;
    std::string runs;
    size_t at, width;
    int64_t value;
  } const cases[] = {
      {"eutra : 1300", "0+6", 4, 2, 1300},
      {"geran : " + Geran(10, "explicitListOfARFCNs : { 11, 12, 13 }"), "6+19", 23, 2, 13},
      {"geran : " + Geran(10,
                          "equallySpacedARFCNs : { arfcn-Spacing 2, numberOfFollowingARFCNs "
                          "5 }"),
       "6+12 147+12", 157, 2, 5},
      // Two octets fold two bits.
      {"geran : " + Geran(10, "variableBitMapOfARFCNs : 'C000'H"), "6+12 159+6", 163, 2, 3},
      {"utra-FDD : 10700", "165+6", 169, 2, 10700},
      {"utra-TDD : 9500", "171+6", 175, 2, 9500},
      {"cdma2000-HRPD : { bandClass bc3, arfcn 75 }", "177+11", 181, 1, 3},
      {"cdma2000-1xRTT : { bandClass bc0, arfcn 283 }", "188+11", 197, 2, 283},
  };
  for (const Case& c : cases) {
    Sentinel f = Plain(3, Encode(Release("redirectedCarrierInfo " + c.info)));
    EXPECT_EQ(f.result, 1) << c.info;
    EXPECT_EQ(f.Runs(), c.runs) << c.info;
    EXPECT_EQ(f.At(0, c.at, c.width), c.value) << c.info;
  }
  Sentinel geran = Plain(3, Encode(Release("redirectedCarrierInfo geran : " +
                                           Geran(10, "explicitListOfARFCNs : { 11, 12, 13 }"))));
  EXPECT_EQ(geran.At(0, 10, 2), 10);
  EXPECT_EQ(geran.At(0, 16, 2), 1);
  EXPECT_EQ(geran.At(0, 18, 1), 3);
  EXPECT_EQ(geran.At(0, 19, 2), 11);
}

// Both exports must store the UTRA cells alike in the redirection record. The GERAN list separates
// them, since only the idle-mode export counts it.
TEST_F(LteRelease, CellInfoAndT320) {
  const Bytes m = Encode(
      Release("idleModeMobilityControlInfo { t320 min30 }, " +
              CellInfo("utra-FDD-r9 : { { physCellId-r9 5, utra-BCCH-Container-r9 '00'H }, { "
                       "physCellId-r9 511, utra-BCCH-Container-r9 '00'H } }")));
  Sentinel plain = Plain(3, m);
  // Ten bytes: a four-byte flag, the byte at 203, the cell count at 204 and two bytes for each of
  // the two cells, the second at 207.
  EXPECT_EQ(plain.Runs(), "199+10");
  EXPECT_EQ(plain.At(0, 203, 1), 3);
  EXPECT_EQ(plain.At(0, 204, 1), 2);
  EXPECT_EQ(plain.At(0, 207, 2), 511);
  Sentinel idle = IdleMode(3, m);
  EXPECT_EQ(idle.First(kRedirect), plain.First(kRedirect));
  // The first four bytes are written although no priority list is present. t320 fills the record's
  // last five bytes, and min30 is stored as its position, 3, after min5, min10 and min20.
  EXPECT_EQ(idle.Runs(kIdle), "0+4 3482+5");
  EXPECT_EQ(idle.At(kIdle, 3486, 1), 3);
  // A GERAN cell list is counted by the idle-mode export only.
  const Bytes geran = Encode(Release(CellInfo(
      "geran-r9 : { { physCellId-r9 { networkColourCode '001'B, baseStationColourCode '010'B }, "
      "carrierFreq-r9 { arfcn 10, bandIndicator dcs1800 }, systemInformation-r9 { '00'H "
      "} } }")));
  EXPECT_EQ(Plain(3, geran).Runs(), "");
  Sentinel counted = IdleMode(3, geran);
  EXPECT_EQ(counted.Runs(kRedirect), "269+1");
  EXPECT_EQ(counted.At(kRedirect, 269, 1), 1);
}

// Every list has a fixed number of entries followed by its count byte, and the next table starts
// right after it. All values within an entry are four bytes wide, unlike the two-byte ones of the
// redirection record.
TEST_F(LteRelease, IdleModePriorities) {
  const Bytes m = Encode(
      Release("idleModeMobilityControlInfo { freqPriorityListEUTRA { { carrierFreq 1300, "
              "cellReselectionPriority 5 } }, freqPriorityListGERAN { { carrierFreqs " +
              Geran(20, "explicitListOfARFCNs : { 21, 22 }") +
              ", cellReselectionPriority 2 }, { carrierFreqs " +
              Geran(40, "explicitListOfARFCNs : { 41 }") +
              ", cellReselectionPriority 1 }, { carrierFreqs " +
              Geran(60, "equallySpacedARFCNs : { arfcn-Spacing 3, numberOfFollowingARFCNs 4 }") +
              ", cellReselectionPriority 0 } }, freqPriorityListUTRA-FDD { { carrierFreq 10700, "
              "cellReselectionPriority 4 }, { carrierFreq 10725, cellReselectionPriority 3 }, { "
              "carrierFreq 10750, cellReselectionPriority 2 } }, freqPriorityListUTRA-TDD { { "
              "carrierFreq 9500, cellReselectionPriority 1 }, { carrierFreq 9550, "
              "cellReselectionPriority 6 } }, bandClassPriorityList1XRTT { { bandClass bc1, "
              "cellReselectionPriority 7 } } }"));
  Sentinel f = IdleMode(3, m);
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.Runs(kRedirect), "");
  EXPECT_EQ(f.At(kIdle, 0, 4), 1);
  EXPECT_EQ(f.At(kIdle, 4, 4), 1300);
  EXPECT_EQ(f.At(kIdle, 8, 4), 5);
  // Eight entries of 8 bytes, frequency and priority, start at 4, so their count is at 4 + 64 =
  // 68. The second entry, at 12, stays untouched.
  EXPECT_EQ(f.At(kIdle, 68, 1), 1);
  EXPECT_FALSE(f.Written(kIdle, 12));
  EXPECT_EQ(f.At(kIdle, 2709, 1), 3);
  // GERAN entries are 165 bytes apart, the first at 69. Sixteen of them end at 2709, where their
  // count is.
  const size_t g0 = 69, g1 = 69 + 165, g2 = 69 + 330;
  EXPECT_EQ(f.At(kIdle, g0, 4), 20);
  EXPECT_EQ(f.At(kIdle, g0 + 8, 4), 1);
  EXPECT_EQ(f.At(kIdle, g0 + 12, 4), 21);
  EXPECT_EQ(f.At(kIdle, g0 + 16, 4), 22);
  EXPECT_EQ(f.At(kIdle, g0 + 140, 1), 2);
  EXPECT_EQ(f.At(kIdle, g0 + 161, 4), 2);
  EXPECT_EQ(f.At(kIdle, g1 + 12, 4), 41);
  // The second group has one following channel and the first had two. The untouched bytes here
  // show that nothing carries over from one entry to the next.
  EXPECT_FALSE(f.Written(kIdle, g1 + 16));
  EXPECT_EQ(f.At(kIdle, g1 + 140, 1), 1);
  // This group uses equal spacing, so the explicit list's flag at 8 is left alone and the spacing
  // flag at 141 is set. The number of following channels is at 149.
  EXPECT_FALSE(f.Written(kIdle, g2 + 8));
  EXPECT_EQ(f.At(kIdle, g2 + 141, 4), 1);
  EXPECT_EQ(f.At(kIdle, g2 + 149, 4), 4);
  EXPECT_EQ(f.At(kIdle, 2838, 1), 3);
  // UTRA-FDD entries are 8 bytes each from 2710, so the third frequency is 16 bytes on. Their
  // sixteen entries end at the count, 2838.
  EXPECT_EQ(f.At(kIdle, 2710 + 16, 4), 10750);
  EXPECT_EQ(f.At(kIdle, 2967, 1), 2);
  // The second TDD entry starts 8 bytes after 2839 and its priority 4 bytes further on.
  EXPECT_EQ(f.At(kIdle, 2839 + 12, 4), 6);
  EXPECT_FALSE(f.Written(kIdle, 3224));
  // The 1XRTT table runs from 3225 to its count at 3481, room for 32 entries of 8 bytes. The t320
  // flag right behind it stays unwritten, as this message has no timer.
  EXPECT_EQ(f.At(kIdle, 3481, 1), 1);
  EXPECT_EQ(f.At(kIdle, 3225, 4), 1);
  EXPECT_FALSE(f.Written(kIdle, 3482));
}

// Covers the restriction from release 8, the one from release 9 on its own, and both together.
TEST_F(LteRelease, SetupAntenna) {
  Sentinel tm4 = Antenna(2, Encode(DlCcch("rrcConnectionSetup",
                                          "antennaInfo explicitValue : { transmissionMode tm4, "
                                          "codebookSubsetRestriction n2TxAntenna-tm4 : '101001'B, "
                                          "ue-TransmitAntennaSelection setup : closedLoop }")));
  // The hole from 18 to 22 is the release field. closedLoop is the first value, so byte 27 is a
  // written 0, which only the run list can tell from an untouched byte.
  EXPECT_EQ(tm4.Runs(), "0+18 23+5");
  EXPECT_EQ(tm4.At(0, 4, 1), 3);
  EXPECT_EQ(tm4.At(0, 9, 1), 6);
  EXPECT_EQ(tm4.At(0, 10, 8), 0x29);
  EXPECT_EQ(tm4.At(0, 27, 1), 0);
  // The release-9 restriction without antennaInfo: a re-establishment
  // writes it, a set-up does not.
  const std::string v920 =
      "antennaInfo-v920 { codebookSubsetRestriction-v920 n4TxAntenna-tm8-r9 : "
      "'00000000000000000000000000000011'B }";
  Sentinel again = Antenna(2, Encode(DlCcch("rrcConnectionReestablishment", v920)));
  // Flag, length and bits of the restriction take 4 + 1 + 8 = 13 bytes from 5. The mode before
  // them is not written, since the message names none.
  EXPECT_EQ(again.Runs(), "5+13");
  EXPECT_EQ(again.At(0, 9, 1), 32);
  EXPECT_EQ(again.At(0, 10, 8), 3);
  EXPECT_EQ(Antenna(2, Encode(DlCcch("rrcConnectionSetup", v920))).Runs(), "");
  // Beside antennaInfo it replaces the restriction.
  Sentinel both =
      Antenna(2, Encode(DlCcch("rrcConnectionSetup",
                               "antennaInfo explicitValue : { transmissionMode tm8-v920, "
                               "codebookSubsetRestriction n2TxAntenna-tm4 : '101001'B, "
                               "ue-TransmitAntennaSelection release : NULL }, " +
                                   v920)));
  // One run of 23 bytes from the mode through to the release field. The length of 32 shows that
  // the release-9 bits took the place of the 6-bit restriction, which had been given in the same
  // message.
  EXPECT_EQ(both.Runs(), "0+23");
  EXPECT_EQ(both.At(0, 9, 1), 32);
  EXPECT_EQ(both.At(0, 22, 1), 1);
}

}  // namespace
}  // namespace ltetest
