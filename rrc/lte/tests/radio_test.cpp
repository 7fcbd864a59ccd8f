// The radio configuration exports over exact-size records filled with a
// sentinel: the bytes an element does not name keep it.

#include "lte_test.h"

namespace ltetest {
namespace {

// Puts one large radio configuration into set-up, re-establishment and reconfiguration messages
// and checks where the exports place its values in the caller's records. Constant texts and small
// builders are joined by Dedicated, which the message builders wrap, so different exports can be
// compared on the same content. The fixture wraps the calls and returns a Sentinel that holds all
// records of a call. Tests then read single fields with At and written ranges with Runs, as
// offset+length. The set-up exports take channel 2 and the reconfiguration exports channel 3.
constexpr size_t kPhysSize = 304, kMacSize = 104, kSpsSize = 100, kBearerSize = 6084;
constexpr size_t kTpcSize = 96, kCommonSize = 60;
// Positions in the size list that Radio passes, which is also the order of the export's four
// record arguments.
constexpr size_t kPhys = 0, kMac = 1, kSps = 2, kBearers = 3;
// The same for Tpc, which has two records; SetupTpc has only the first.
constexpr size_t kTpc = 0, kCommon = 1;

using RadioFn = decltype(&Sigvane_GetRRC_RadioPHYConfig_Data);
using SetupTpcFn = decltype(&Sigvane_GetrrcConnectionSetupTPCSoundRS);
using TpcFn = decltype(&Sigvane_GetTPCSoundingRSData);

// Mixes set-up and release on purpose: the PUCCH TPC is set up and the PUSCH TPC released, so one
// message shows both forms. Many values differ from each other so that a swapped field is noticed.
const char* const kPhysical =
    "physicalConfigDedicated { pdsch-ConfigDedicated { p-a dB-3 }, pucch-ConfigDedicated { "
    "ackNackRepetition setup : { repetitionFactor n4, n1PUCCH-AN-Rep 100 } }, "
    "pusch-ConfigDedicated { betaOffset-ACK-Index 9, betaOffset-RI-Index 6, betaOffset-CQI-Index "
    "8 }, uplinkPowerControlDedicated { p0-UE-PUSCH 2, deltaMCS-Enabled en0, accumulationEnabled "
    "TRUE, p0-UE-PUCCH -1, pSRS-Offset 7 }, tpc-PDCCH-ConfigPUCCH setup : { tpc-RNTI "
    "'0001001000110100'B, tpc-Index indexOfFormat3 : 5 }, tpc-PDCCH-ConfigPUSCH release : NULL, "
    "cqi-ReportConfig { cqi-ReportModeAperiodic rm30, nomPDSCH-RS-EPRE-Offset 1, "
    "cqi-ReportPeriodic setup : { cqi-PUCCH-ResourceIndex 5, cqi-pmi-ConfigIndex 40, "
    "cqi-FormatIndicatorPeriodic subbandCQI : { k 2 }, ri-ConfigIndex 161, "
    "simultaneousAckNackAndCQI TRUE } }, soundingRS-UL-ConfigDedicated setup : { srs-Bandwidth "
    "bw1, srs-HoppingBandwidth hbw0, freqDomainPosition 3, duration TRUE, srs-ConfigIndex 20, "
    "transmissionComb 1, cyclicShift cs3 }, schedulingRequestConfig setup : { "
    "sr-PUCCH-ResourceIndex 10, sr-ConfigIndex 30, dsr-TransMax n16 } }";

// Used for the SRB and for the first DRB, so where their entries differ in the downlink settings
// the cause is the export, not the input.
const char* const kAmRlc =
    "am : { ul-AM-RLC { t-PollRetransmit ms45, pollPDU p4, pollByte kB25, maxRetxThreshold t4 }, "
    "dl-AM-RLC { t-Reordering ms35, t-StatusProhibit ms0 } }";

// The caller gives the uplink parameters, which lets the SRB go without the optional
// logicalChannelGroup.
std::string Srb(int id, const std::string& rlc, const std::string& ulParameters) {
  return "{ srb-Identity " + std::to_string(id) + ", rlc-Config explicitValue : " + rlc +
         ", logicalChannelConfig explicitValue : { ul-SpecificParameters { " + ulParameters +
         " } } }";
}

// Only the first and the last of the nine header compression profiles are TRUE, which fixes both
// ends of that row of fields. The optional maxCID is left out.
std::string Drb(int id, const std::string& rlc) {
  return "{ eps-BearerIdentity 5, drb-Identity " + std::to_string(id) +
         ", pdcp-Config { discardTimer infinity, rlc-AM { statusReportRequired TRUE }, "
         "headerCompression rohc : { profiles { profile0x0001 TRUE, profile0x0002 FALSE, "
         "profile0x0003 FALSE, profile0x0004 FALSE, profile0x0006 FALSE, profile0x0101 FALSE, "
         "profile0x0102 FALSE, profile0x0103 FALSE, profile0x0104 TRUE } } }, rlc-Config " +
         rlc +
         ", logicalChannelIdentity 3, logicalChannelConfig { ul-SpecificParameters { priority 2, "
         "prioritisedBitRate kBps8, bucketSizeDuration ms100, logicalChannelGroup 1 } } }";
}

// DRX, PHR and the SPS downlink are set up and the SPS uplink is released. The persistent list has
// three of its four possible values, so one slot must stay untouched.
const char* const kMacSps =
    "mac-MainConfig explicitValue : { ul-SCH-Config { maxHARQ-Tx n5, periodicBSR-Timer sf10, "
    "retxBSR-Timer sf320, ttiBundling FALSE }, drx-Config setup : { onDurationTimer psf10, "
    "drx-InactivityTimer psf100, drx-RetransmissionTimer psf8, longDRX-CycleStartOffset sf40 : "
    "12, shortDRX { shortDRX-Cycle sf20, drxShortCycleTimer 4 } }, timeAlignmentTimerDedicated "
    "infinity, phr-Config setup : { periodicPHR-Timer sf20, prohibitPHR-Timer sf0, "
    "dl-PathlossChange dB1 } }, sps-Config { semiPersistSchedC-RNTI '0000000011111111'B, "
    "sps-ConfigDL setup : { semiPersistSchedIntervalDL sf20, numberOfConfSPS-Processes 2, "
    "n1PUCCH-AN-PersistentList { 1, 2, 3 } }, sps-ConfigUL release : NULL }";

// One SRB, an AM and a UM data bearer and two bearers to release; the expected counts in the tests
// follow from this.
std::string Dedicated() {
  return "radioResourceConfigDedicated { srb-ToAddModList { " +
         Srb(1, kAmRlc, "priority 1, prioritisedBitRate infinity, bucketSizeDuration ms50") +
         " }, drb-ToAddModList { " + Drb(1, kAmRlc) + ", " +
         Drb(2,
             "um-Bi-Directional : { ul-UM-RLC { sn-FieldLength size5 }, dl-UM-RLC { "
             "sn-FieldLength size10, t-Reordering ms50 } }") +
         " }, drb-ToReleaseList { 2, 4 }, " + kMacSps + ", " + kPhysical + " }";
}

std::string SetupMessage(const std::string& dedicated) {
  return "value DL-CCCH-Message ::= { message c1 : rrcConnectionSetup : { "
         "rrc-TransactionIdentifier 0, criticalExtensions c1 : rrcConnectionSetup-r8 : { " +
         dedicated + " } } }";
}

std::string Reestablishment(const std::string& dedicated) {
  return "value DL-CCCH-Message ::= { message c1 : rrcConnectionReestablishment : { "
         "rrc-TransactionIdentifier 0, criticalExtensions c1 : rrcConnectionReestablishment-r8 "
         ": { " +
         dedicated + ", nextHopChainingCount 3 } } }";
}

// SetUp stops a test before it calls into a library that did not load.
class LteRadio : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  // All four records belong to one call, so a test can also see that a setting did not spill into
  // another record.
  Sentinel Radio(const char* name, int channel, const Bytes& m) {
    return Sentinel({kPhysSize, kMacSize, kSpsSize, kBearerSize}, [&](std::vector<void*> r) {
      return lib_.fn<RadioFn>(name)(channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0],
                                    r[1], r[2], r[3]);
    });
  }
  Sentinel SetupRadio(int channel, const Bytes& m) {
    return Radio("Sigvane_GetrrcConnectionSetupRadioPHYConfigData", channel, m);
  }
  Sentinel ReconfigurationRadio(int channel, const Bytes& m) {
    return Radio("Sigvane_GetRRC_RadioPHYConfig_Data", channel, m);
  }
  Sentinel SetupTpc(int channel, const Bytes& m) {
    return Sentinel({kTpcSize}, [&](std::vector<void*> r) {
      return lib_.fn<SetupTpcFn>("Sigvane_GetrrcConnectionSetupTPCSoundRS")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r[0]);
    });
  }
  // Fills the common record as well, since a reconfiguration can carry common settings in its
  // mobility control.
  Sentinel Tpc(int channel, const Bytes& m) {
    return Sentinel({kTpcSize, kCommonSize}, [&](std::vector<void*> r) {
      return lib_.fn<TpcFn>("Sigvane_GetTPCSoundingRSData")(channel, m.empty() ? nullptr : m.data(),
                                                            int(m.size()), r[0], r[1]);
    });
  }
  LteLib lib_;
};

TEST_F(LteRadio, ResultsByChannelAndDecode) {
  const Bytes setup = Encode(SetupMessage(Dedicated()));
  const Bytes reconfiguration = Encode(Reconfiguration(Dedicated()));
  // setupExports picks the pair of exports. A foreign channel or another message of the right
  // channel gives 1, an empty or cut message 0; no case may write anything.
  struct Case {
    bool setupExports;
    int channel;
    Bytes message;
    int result;
  } const cases[] = {
      {true, 3, setup, 1},
      {true, 2, {}, 0},
      {true, 2, Bytes(setup.begin(), setup.begin() + 4), 0},
      {false, 2, reconfiguration, 1},
      {false, 3, Bytes(reconfiguration.begin(), reconfiguration.begin() + 4), 0},
      {false, 3, Fixture("dl_gcsna"), 1},
      {true, 2,
       Encode("value DL-CCCH-Message ::= { message c1 : rrcConnectionReject : { "
              "criticalExtensions c1 : rrcConnectionReject-r8 : { waitTime 3 } } }"),
       1},
  };
  for (const Case& c : cases) {
    Sentinel radio = c.setupExports ? SetupRadio(c.channel, c.message)
                                    : ReconfigurationRadio(c.channel, c.message);
    Sentinel tpc = c.setupExports ? SetupTpc(c.channel, c.message) : Tpc(c.channel, c.message);
    EXPECT_EQ(radio.result, c.result) << c.channel << " " << HexText(c.message);
    EXPECT_EQ(tpc.result, c.result) << c.channel << " " << HexText(c.message);
    // The Sentinel of either radio export has four records; the TPC exports share only record 0,
    // which is checked below.
    for (size_t r = 0; r < 4; ++r) EXPECT_EQ(radio.Runs(r), "") << c.channel << " " << r;
    EXPECT_EQ(tpc.Runs(0), "") << c.channel;
  }
}

TEST_F(LteRadio, SetupFillsTheFourRecords) {
  Sentinel f = SetupRadio(2, Encode(SetupMessage(Dedicated())));
  EXPECT_EQ(f.result, 1);
  // No ackNackRepetition release, filterCoefficient, periodic CQI release,
  // widebandCQI, sounding or scheduling-request release or
  // cqi-ReportConfig-v920; the PUSCH TPC is released.
  EXPECT_EQ(f.Runs(kPhys), "0+12 20+52 88+24 120+8 160+16 184+12 204+20 232+32 272+16");
  EXPECT_EQ(f.At(kPhys, 8, 4), 2);   // dB-3
  EXPECT_EQ(f.At(kPhys, 24, 4), 1);  // n4
  EXPECT_EQ(f.At(kPhys, 28, 4), 100);
  // Read as signed, because p0-UE-PUCCH was sent as -1.
  EXPECT_EQ(f.At(kPhys, 64, 4, true), -1);
  // The RNTI is a bit string: its length of 16 bits, then the value in 8 bytes.
  EXPECT_EQ(f.At(kPhys, 92, 4), 16);
  EXPECT_EQ(f.At(kPhys, 96, 8), 0x1234);
  EXPECT_EQ(f.At(kPhys, 108, 4), 5);
  EXPECT_EQ(f.At(kPhys, 124, 4), 1);
  EXPECT_EQ(f.At(kPhys, 172, 4), 1);
  EXPECT_EQ(f.At(kPhys, 208, 4), 2);
  // The values from the CQI report: k is 2 at 208, the RI index 161 at 216, and the flag for
  // simultaneous ACK and CQI is 1 at 220.
  EXPECT_EQ(f.At(kPhys, 216, 4), 161);
  EXPECT_EQ(f.At(kPhys, 220, 4), 1);
  EXPECT_EQ(f.At(kPhys, 260, 4), 3);  // cs3
  EXPECT_EQ(f.At(kPhys, 280, 4), 30);
  // Neither DRX nor PHR is released.
  EXPECT_EQ(f.Runs(kMac), "0+32 40+40 88+16");
  // The 12 is the offset sent with the sf40 long cycle, and the 4 below is the short cycle timer.
  EXPECT_EQ(f.At(kMac, 60, 4), 12);
  EXPECT_EQ(f.At(kMac, 72, 4), 4);
  // Three of four persistent values; the SPS uplink is released.
  EXPECT_EQ(f.Runs(kSps), "0+20 28+28 60+8");
  EXPECT_EQ(f.At(kSps, 8, 4), 16);
  EXPECT_EQ(f.At(kSps, 12, 8), 0xFF);
  EXPECT_EQ(f.At(kSps, 36, 4), 2);
  EXPECT_EQ(f.At(kSps, 40, 4), 3);
  EXPECT_EQ(f.At(kSps, 52, 4), 3);
  EXPECT_FALSE(f.Written(kSps, 56));
  // The released uplink is marked here, and nothing of its settings follows from 68 on.
  EXPECT_EQ(f.At(kSps, 64, 4), 1);
  EXPECT_FALSE(f.Written(kSps, 68));
}

TEST_F(LteRadio, BearerEntries) {
  Sentinel f = SetupRadio(2, Encode(SetupMessage(Dedicated())));
  // The count of bearers to release comes first, with their identities from offset 4, so the
  // second one, 4, is at 8.
  EXPECT_EQ(f.At(kBearers, 0, 4), 2);
  EXPECT_EQ(f.At(kBearers, 8, 4), 4);
  // This count and the SRB count at 6080 lie behind their lists, not in front: 132 + 32 * 180 =
  // 5892 and 5896 + 2 * 92 = 6080.
  EXPECT_EQ(f.At(kBearers, 5892, 4), 2);
  EXPECT_EQ(f.At(kBearers, 6080, 4), 1);
  // Start of the first and second data bearer, 180 bytes apart, and of the first SRB.
  const size_t d0 = 132, d1 = 132 + 180, e0 = 5896;
  // An AM bearer: the downlink AM settings at D+104 and D+108 are not
  // copied; no UM settings; no maxCID sent.
  for (size_t at : {d0 + 28, d0 + 40, d0 + 104, d0 + 108, d0 + 112, d0 + 128, d0 + 136})
    EXPECT_FALSE(f.Written(kBearers, at)) << at - d0;
  EXPECT_TRUE(f.Written(kBearers, d0 + 100));
  EXPECT_TRUE(f.Written(kBearers, d0 + 36));
  EXPECT_EQ(f.At(kBearers, d0 + 8, 4), 5);
  EXPECT_EQ(f.At(kBearers, d0 + 24, 4), 1);
  // Nine profile flags of 4 bytes: profile0x0001 at +48, profile0x0002 at +52 and the last,
  // profile0x0104, at 48 + 8 * 4 = +80.
  EXPECT_EQ(f.At(kBearers, d0 + 48, 4), 1);
  EXPECT_EQ(f.At(kBearers, d0 + 52, 4), 0);
  EXPECT_EQ(f.At(kBearers, d0 + 80, 4), 1);
  EXPECT_EQ(f.At(kBearers, d0 + 152, 4), 3);
  EXPECT_EQ(f.At(kBearers, d0 + 176, 4), 1);
  // A UM bearer.
  EXPECT_EQ(f.At(kBearers, d1 + 0, 4), 2);
  // The AM part begins here and stays untouched for a UM bearer, as the UM part from +112 did for
  // the AM bearer.
  EXPECT_FALSE(f.Written(kBearers, d1 + 84));
  EXPECT_EQ(f.At(kBearers, d1 + 112, 4), 1);
  EXPECT_EQ(f.At(kBearers, d1 + 120, 4), 1);  // size10
  // The SRB: its downlink t-Reordering but not t-StatusProhibit; no
  // logicalChannelGroup.
  EXPECT_EQ(f.At(kBearers, e0, 4), 1);
  EXPECT_EQ(f.At(kBearers, e0 + 4, 4), 1);
  // The values go up in steps of 5 ms from ms0 as 0, so ms35 is 7. The DRB with the same RLC text
  // does not get this field.
  EXPECT_EQ(f.At(kBearers, e0 + 24, 4), 7);  // ms35
  EXPECT_FALSE(f.Written(kBearers, e0 + 28));
  EXPECT_FALSE(f.Written(kBearers, e0 + 32));
  EXPECT_EQ(f.At(kBearers, e0 + 72, 4), 1);
  EXPECT_FALSE(f.Written(kBearers, e0 + 84));
  EXPECT_FALSE(f.Written(kBearers, e0 + 88));
  // The first byte of the second SRB slot, which no bearer uses.
  EXPECT_FALSE(f.Written(kBearers, e0 + 92));
}

TEST_F(LteRadio, ReestablishmentAndReconfigurationFillLikeASetup) {
  Sentinel setup = SetupRadio(2, Encode(SetupMessage(Dedicated())));
  Sentinel reestablishment = SetupRadio(2, Encode(Reestablishment(Dedicated())));
  Sentinel reconfiguration = ReconfigurationRadio(3, Encode(Reconfiguration(Dedicated())));
  // First compares whole record contents: every value and every byte left alone has to agree,
  // although the three messages carry the configuration at different places.
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(reestablishment.First(r), setup.First(r)) << r;
    EXPECT_EQ(reconfiguration.First(r), setup.First(r)) << r;
    EXPECT_EQ(reconfiguration.Runs(r), setup.Runs(r)) << r;
  }
}

TEST_F(LteRadio, TpcAndSounding) {
  Sentinel setup = SetupTpc(2, Encode(SetupMessage(Dedicated())));
  EXPECT_EQ(setup.result, 1);
  // The PUSCH TPC is released: nothing for it.
  EXPECT_EQ(setup.Runs(), "0+24 76+20");
  // Here the RNTI value comes before its bit length, the reverse of the order in the physical
  // record.
  EXPECT_EQ(setup.At(0, 4, 8), 0x1234);
  EXPECT_EQ(setup.At(0, 12, 4), 16);
  EXPECT_EQ(setup.At(0, 20, 4), 5);
  EXPECT_EQ(setup.At(0, 80, 4), 3);
  EXPECT_EQ(setup.At(0, 84, 4), 20);
  EXPECT_EQ(setup.At(0, 88, 4), 1);
  EXPECT_EQ(setup.At(0, 92, 4), 3);
  // A re-establishment is no set-up here.
  EXPECT_EQ(SetupTpc(2, Encode(Reestablishment(Dedicated()))).Runs(), "");
  // The reverse of the usual text: PUCCH released, PUSCH set up, and format 3A in place of format
  // 3.
  const std::string puschOnly =
      "radioResourceConfigDedicated { physicalConfigDedicated { tpc-PDCCH-ConfigPUCCH release : "
      "NULL, tpc-PDCCH-ConfigPUSCH setup : { tpc-RNTI '1000000000000001'B, tpc-Index "
      "indexOfFormat3A : 17 } } }";
  Sentinel pusch = SetupTpc(2, Encode(SetupMessage(puschOnly)));
  // The released PUCCH leaves no mark. The two index formats have separate places, format 3 at +16
  // to +23 of a block and format 3A from +24, so the PUSCH block has a hole at 48 to 55 and its
  // index 17 at 32 + 24 = 56.
  EXPECT_EQ(pusch.Runs(), "32+16 56+8");
  EXPECT_EQ(pusch.At(0, 36, 8), 0x8001);
  EXPECT_EQ(pusch.At(0, 56, 4), 17);
  EXPECT_EQ(pusch.At(0, 60, 4), 1);
  // A reconfiguration with mobility control: the common record and the
  // common sounding fields.
  const std::string mobility =
      "mobilityControlInfo { targetPhysCellId 301, t304 ms100, newUE-Identity "
      "'0001001000110100'B, radioResourceConfigCommon { prach-Config { rootSequenceIndex 300, "
      "prach-ConfigInfo { prach-ConfigIndex 3, highSpeedFlag TRUE, zeroCorrelationZoneConfig 5, "
      "prach-FreqOffset 6 } }, pusch-ConfigCommon { pusch-ConfigBasic { n-SB 1, hoppingMode "
      "interSubFrame, pusch-HoppingOffset 0, enable64QAM FALSE }, ul-ReferenceSignalsPUSCH { "
      "groupHoppingEnabled FALSE, groupAssignmentPUSCH 0, sequenceHoppingEnabled FALSE, "
      "cyclicShift 0 } }, soundingRS-UL-ConfigCommon setup : { srs-BandwidthConfig bw3, "
      "srs-SubframeConfig sc4, ackNackSRS-SimultaneousTransmission FALSE }, p-Max -5, tdd-Config { "
      "subframeAssignment sa1, "
      "specialSubframePatterns ssp5 }, ul-CyclicPrefixLength len1 } }";
  Sentinel reconfiguration = Tpc(3, Encode(Reconfiguration(mobility + ", " + Dedicated())));
  // Common and dedicated sounding now lie side by side and merge into one run, 12 + 20 = 32 bytes
  // from 64.
  EXPECT_EQ(reconfiguration.Runs(kTpc), "0+24 64+32");
  EXPECT_EQ(reconfiguration.At(kTpc, 68, 4), 3);
  EXPECT_EQ(reconfiguration.At(kTpc, 72, 4), 4);
  // No phich-Config.
  EXPECT_EQ(reconfiguration.Runs(kCommon), "0+28 40+20");
  EXPECT_EQ(reconfiguration.At(kCommon, 4, 4), 300);
  EXPECT_EQ(reconfiguration.At(kCommon, 16, 4), 1);
  EXPECT_EQ(reconfiguration.At(kCommon, 24, 4), 6);
  // p-Max is negative, so this field too is read as signed.
  EXPECT_EQ(reconfiguration.At(kCommon, 44, 4, true), -5);
  EXPECT_EQ(reconfiguration.At(kCommon, 56, 4), 5);
  // Without radioResourceConfigDedicated only the common settings.
  Sentinel common = Tpc(3, Encode(Reconfiguration(mobility)));
  // Just the common sounding part, 64 to 75; the TPC blocks and the dedicated part need the
  // missing element.
  EXPECT_EQ(common.Runs(kTpc), "64+12");
}

TEST_F(LteRadio, PilotPnCountsTheStatesSlots) {
  auto pilot = lib_.fn<decltype(&Sigvane_GetPilotPN)>("Sigvane_GetPilotPN");
  const Bytes ecsfb = Encode(MobilityCommand(
      "r9", false, "e-CSFB-r9 : { messageContCDMA2000-1XRTT-r9 '0500010C00020104'H }"));
  // Three of the twelve slots are not 0, at indexes 0, 2 and 11, and the expected count is 3. The
  // value 0xFFFF counts like the others, and so does the last slot.
  uint16_t state[12] = {0xFFFF, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  int count = -1;
  EXPECT_EQ(pilot(3, ecsfb.data(), int(ecsfb.size()), &count, state), 1);
  EXPECT_EQ(count, 3);
  // The call counts the caller's array and leaves this slot as it was.
  EXPECT_EQ(state[0], 0xFFFF);
  // Messages that decode but give no count: one with the builder's flag set to true, one with an
  // empty 1XRTT container, and a handover to UTRA. The result is 1 for all three, so only the
  // untouched count tells them from a counted one.
  const Bytes noCount[] = {
      Encode(MobilityCommand("r9", true,
                             "e-CSFB-r9 : { messageContCDMA2000-1XRTT-r9 '0500010C00020104'H }")),
      Encode(MobilityCommand("r9", false, "e-CSFB-r9 : { messageContCDMA2000-1XRTT-r9 ''H }")),
      Encode(MobilityCommand("r8", false,
                             "handover : { targetRAT-Type utra, targetRAT-MessageContainer "
                             "'0A0B'H }")),
  };
  for (const Bytes& m : noCount) {
    count = -1;
    EXPECT_EQ(pilot(3, m.data(), int(m.size()), &count, state), 1) << HexText(m);
    EXPECT_EQ(count, -1) << HexText(m);
  }
  count = -1;
  EXPECT_EQ(pilot(2, ecsfb.data(), int(ecsfb.size()), &count, state), 1);
  EXPECT_EQ(pilot(3, ecsfb.data(), 3, &count, state), 0);
  // Covers both calls above: neither the foreign channel, which gives 1, nor the cut message,
  // which gives 0, may write the count.
  EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace ltetest
