// The NR library beside our own LTE library as its stand-in for the outside
// LTE decoder: the E-UTRA secondary cell group and the E-UTRA container of a
// mobilityFromNRCommand come back as that decoder's text, and the container's
// mobility control information fills the mobility record's slots 1 to 3.

#include "asn1/lte.h"
#include "nr_test.h"

namespace nrtest {
namespace {

// A handover RRCConnectionReconfiguration as a DL-DCCH-Message, with
// mobilityControlInfo: targetPhysCellId 301, t304 ms100, dl-CarrierFreq 1300.
Bytes EutraHandover() {
  // The container is an E-UTRA message, so it is encoded with the LTE schema passed in; the NR
  // messages in this test go through Encode, which is given none. The neighbour cells 101 and 503
  // and the uplink carrier 19300 differ from the target cell 301 and the downlink carrier 1300, so
  // a slot filled from one of those members would fail the checks on the record.
  return rrc::testing::EncodeIn(
      asn1::lte::schema(),
      "value DL-DCCH-Message ::= { message c1 : rrcConnectionReconfiguration : { "
      "rrc-TransactionIdentifier 1, criticalExtensions c1 : rrcConnectionReconfiguration-r8 : "
      "{ measConfig { measObjectToRemoveList { 3 }, measObjectToAddModList { { measObjectId 2, "
      "measObject measObjectUTRA : { carrierFreq 10700 } }, { measObjectId 4, measObject "
      "measObjectEUTRA : { carrierFreq 1300, allowedMeasBandwidth mbw50, presenceAntennaPort1 "
      "FALSE, neighCellConfig '01'B, offsetFreq dB3, cellsToAddModList { { cellIndex 1, "
      "physCellId 101, cellIndividualOffset dB-2 }, { cellIndex 2, physCellId 503, "
      "cellIndividualOffset dB0 } } } } }, reportConfigToRemoveList { 1 }, "
      "reportConfigToAddModList { { reportConfigId 1, reportConfig reportConfigEUTRA : { "
      "triggerType event : { eventId eventA5 : { a5-Threshold1 threshold-RSRP : 40, "
      "a5-Threshold2 threshold-RSRQ : 12 }, hysteresis 3, timeToTrigger ms160 }, "
      "triggerQuantity rsrp, reportQuantity both, maxReportCells 4, reportInterval ms480, "
      "reportAmount r8 } }, { reportConfigId 2, reportConfig reportConfigInterRAT : { "
      "triggerType event : { eventId eventB2 : { b2-Threshold1 threshold-RSRP : 30, "
      "b2-Threshold2 b2-Threshold2UTRA : utra-RSCP : 60 }, hysteresis 2, timeToTrigger ms40 }, "
      "maxReportCells 2, reportInterval ms240, reportAmount r4 } } }, measIdToRemoveList { 9 "
      "}, measIdToAddModList { { measId 2, measObjectId 4, reportConfigId 1 } }, "
      "quantityConfig { quantityConfigEUTRA { filterCoefficientRSRP fc8 } }, measGapConfig "
      "setup : { gapOffset gp0 : 20 }, s-Measure 40 }, mobilityControlInfo { targetPhysCellId "
      "301, carrierFreq { dl-CarrierFreq 1300, ul-CarrierFreq 19300 }, carrierBandwidth { "
      "dl-Bandwidth n50, ul-Bandwidth n25 }, t304 ms100, newUE-Identity '0001001000110100'B, "
      "radioResourceConfigCommon { prach-Config { rootSequenceIndex 300 }, pusch-ConfigCommon "
      "{ pusch-ConfigBasic { n-SB 1, hoppingMode interSubFrame, pusch-HoppingOffset 0, "
      "enable64QAM FALSE }, ul-ReferenceSignalsPUSCH { groupHoppingEnabled FALSE, "
      "groupAssignmentPUSCH 0, sequenceHoppingEnabled FALSE, cyclicShift 0 } }, "
      "antennaInfoCommon { antennaPortsCount an2 }, ul-CyclicPrefixLength len1 } }, "
      "radioResourceConfigDedicated { physicalConfigDedicated { antennaInfo explicitValue : { "
      "transmissionMode tm4, codebookSubsetRestriction n4TxAntenna-tm4 : '8000000000000001'H, "
      "ue-TransmitAntennaSelection setup : openLoop } } }, securityConfigHO { handoverType "
      "intraLTE : { securityAlgorithmConfig { cipheringAlgorithm eea2, integrityProtAlgorithm "
      "eia1 }, keyChangeIndicator TRUE, nextHopChainingCount 5 } } } } }");
}

// Two routes are checked with the same mobility message: Text, which must show the decoded
// container, and the mobility export, which fills a record that the caller provides. The secondary
// cell group goes through Text alone.
TEST(NrEutraStandIn, TextsAndMobilityRecordThroughOurLteDecoder) {
  NrLib lib(NR_OWN_DIR);
  // This stops the test at once, because the calls below go through the loaded library. The
  // dlerror text is fetched only when the check fails.
  ASSERT_TRUE(lib.ok()) << dlerror();
  // A bare RRCConnectionReconfiguration, not wrapped in a DL-DCCH-Message, is what eutra-SCG
  // holds. Its transaction identifier is 2 while the NR message around it uses 1, which lets the
  // text check tell inner from outer.
  const Bytes reconfiguration = rrc::testing::EncodeIn(
      asn1::lte::schema(),
      "value RRCConnectionReconfiguration ::= { rrc-TransactionIdentifier 2, criticalExtensions "
      "c1 : rrcConnectionReconfiguration-r8 : { dedicatedInfoNASList { '0A'H } } }");
  // The LTE octets go in as hex digits inside an octet string literal, so the NR encoder treats
  // them as opaque content and only the library's own decoding can bring their members out.
  const std::string scg = lib.Text(
      4, Encode("value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { "
                "rrc-TransactionIdentifier 1, criticalExtensions rrcReconfiguration : { "
                "nonCriticalExtension { nonCriticalExtension { nonCriticalExtension { "
                "mrdc-SecondaryCellGroupConfig setup : { mrdc-SecondaryCellGroup eutra-SCG : '" +
                HexText(reconfiguration) + "'H } } } } } } }"));
  // The pattern includes the line breaks and the label before the value, so it pins the layout of
  // the inserted text as well as its presence. The whole text is printed on failure.
  EXPECT_NE(scg.find("\n[LTE RRC Data] : \nvalue RRCConnectionReconfiguration ::="),
            std::string::npos)
      << scg;
  // The outer message has identifier 1, so a 2 here comes from the decoded container.
  EXPECT_NE(scg.find("rrc-TransactionIdentifier 2"), std::string::npos) << scg;

  const Bytes handover = EutraHandover();
  const Bytes mobility = Encode(
      "value DL-DCCH-Message ::= { message c1 : mobilityFromNRCommand : { "
      "rrc-TransactionIdentifier 0, criticalExtensions mobilityFromNRCommand : { "
      "targetRAT-Type eutra, targetRAT-MessageContainer '" +
      HexText(handover) + "'H } } }");
  const std::string text = lib.Text(4, mobility);
  EXPECT_NE(text.find("value DL-DCCH-Message ::="), std::string::npos) << text;
  // The NR message holds its container as an octet string, so this member can be named only if the
  // container itself was decoded.
  EXPECT_NE(text.find("targetPhysCellId 301"), std::string::npos) << text;

  using Fn = int (*)(int, const unsigned char*, int, int, void*, unsigned char*, unsigned*);
  auto fn = lib.fn<Fn>("Sigvane_5GNR_mobilityFromNRCommand_Data_V2");
  ASSERT_NE(fn, nullptr);
  // The record starts as zeros, and has the full size the header gives for it.
  uint8_t record[SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE] = {};
  unsigned size = 0;
  ASSERT_EQ(fn(4, mobility.data(), int(mobility.size()), 0, record, nullptr, &size), 1);
  int32_t cell = 0, carrier = 0;
  // The two integers start at offsets 1 and 6, which are not aligned for int32_t, so they are
  // copied out with memcpy instead of being read through a cast pointer. The slots are a byte at
  // 0, four bytes at 1 to 4, a byte at 5 and four bytes at 6 to 9.
  memcpy(&cell, record + 1, sizeof cell);
  memcpy(&carrier, record + 6, sizeof carrier);
  // This byte is also 1 for the container without mobility control information below, so it does
  // not depend on that information.
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(cell, 301);
  EXPECT_EQ(record[5], 1);  // t304 ms100
  EXPECT_EQ(carrier, 1300);

  // A container without mobility control information leaves the slots.
  const Bytes plain = Encode(
      "value DL-DCCH-Message ::= { message c1 : mobilityFromNRCommand : { "
      "rrc-TransactionIdentifier 0, criticalExtensions mobilityFromNRCommand : { "
      "targetRAT-Type eutra, targetRAT-MessageContainer '" +
      HexText(rrc::testing::EncodeIn(
          asn1::lte::schema(),
          "value DL-DCCH-Message ::= { message c1 : rrcConnectionReconfiguration : { "
          "rrc-TransactionIdentifier 1, criticalExtensions c1 : "
          "rrcConnectionReconfiguration-r8 : { } } }")) +
      "'H } } }");
  // A new zeroed record is needed, because the first one already holds the values of the handover.
  uint8_t untouched[SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE] = {};
  ASSERT_EQ(fn(4, plain.data(), int(plain.size()), 0, untouched, nullptr, &size), 1);
  EXPECT_EQ(untouched[0], 1);
  // Looking at the first byte of each slot is enough for these values: on a little-endian machine
  // cell 301 would leave 0x2D at offset 1 and carrier 1300 would leave 0x14 at offset 6.
  EXPECT_EQ(untouched[1] | untouched[5] | untouched[6], 0);
}

}  // namespace
}  // namespace nrtest
