#pragma once
// NR test messages as value text.

#include <string>

#include "nr_test.h"

namespace nrtest {

inline const char* kMib =
    "value BCCH-BCH-Message ::= { message mib : { systemFrameNumber '100000'B, "
    "subCarrierSpacingCommon scs30or120, ssb-SubcarrierOffset 11, dmrs-TypeA-Position pos3, "
    "pdcch-ConfigSIB1 { controlResourceSetZero 12, searchSpaceZero 7 }, cellBarred notBarred, "
    "intraFreqReselection notAllowed, spare '0'B } }";

inline const char* kUeNrCapability =
    "value UE-NR-Capability ::= { accessStratumRelease rel15, pdcp-Parameters { "
    "supportedROHC-Profiles { profile0x0000 FALSE, profile0x0001 FALSE, profile0x0002 FALSE, "
    "profile0x0003 FALSE, profile0x0004 FALSE, profile0x0006 FALSE, profile0x0101 FALSE, "
    "profile0x0102 FALSE, profile0x0103 FALSE, profile0x0104 FALSE }, "
    "maxNumberROHC-ContextSessions cs2 }, phy-Parameters { }, "
    "rf-Parameters { supportedBandListNR { { bandNR 78 } } } }";

inline const char* kSib2Sib3 =
    "value BCCH-DL-SCH-Message ::= { message c1 : systemInformation : { criticalExtensions "
    "systemInformation : { sib-TypeAndInfo { sib2 : { cellReselectionInfoCommon { q-Hyst dB0 }, "
    "cellReselectionServingFreqInfo { threshServingLowP 0, cellReselectionPriority 0 }, "
    "intraFreqCellReselectionInfo { q-RxLevMin -50, s-IntraSearchP 0, t-ReselectionNR 0, "
    "deriveSSB-IndexFromCell TRUE } }, sib3 : { } } } } }";

// ueCapabilityInformation with the given containers ("{ rat-Type x, ... }, ...").
inline std::string CapabilityInformation(const std::string& containers) {
  return "value UL-DCCH-Message ::= { message c1 : ueCapabilityInformation : { "
         "rrc-TransactionIdentifier 1, criticalExtensions ueCapabilityInformation : { "
         "ue-CapabilityRAT-ContainerList { " +
         containers + " } } } }";
}

inline std::string EutraThenNrCapability() {
  return CapabilityInformation(
      "{ rat-Type eutra, ue-CapabilityRAT-Container '0102'H }, { rat-Type nr, "
      "ue-CapabilityRAT-Container '" +
      HexText(Encode(kUeNrCapability)) + "'H }");
}

inline std::string NrAndEnDcCapability() {
  return CapabilityInformation(
      "{ rat-Type nr, ue-CapabilityRAT-Container '0102'H }, { rat-Type eutra-nr, "
      "ue-CapabilityRAT-Container '0304'H }");
}

// rrcReconfiguration carrying the v1530 extension's members (value text
// without braces) and, optionally, measConfig.
inline std::string Reconfiguration(const std::string& v1530, const std::string& measConfig = "",
                                   int transaction = 1) {
  std::string ies;
  if (!measConfig.empty()) ies += "measConfig " + measConfig;
  if (!v1530.empty()) {
    if (!ies.empty()) ies += ", ";
    ies += "nonCriticalExtension { " + v1530 + " }";
  }
  return "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { "
         "rrc-TransactionIdentifier " +
         std::to_string(transaction) + ", criticalExtensions rrcReconfiguration : { " + ies +
         " } } }";
}

inline std::string NasList(const std::string& pdus) {
  return Reconfiguration("dedicatedNAS-MessageList { " + pdus + " }");
}

// A measConfig whose text passes 100,000 characters.
inline std::string LargeMeasConfig() {
  std::string cells;
  for (int c = 0; c < 32; ++c) {
    if (c) cells += ", ";
    cells += "{ physCellId " + std::to_string(c) + ", cellIndividualOffset { } }";
  }
  std::string objects;
  for (int o = 1; o <= 16; ++o) {
    if (o > 1) objects += ", ";
    objects += "{ measObjectId " + std::to_string(o) +
               ", measObject measObjectNR : { referenceSignalConfig { }, quantityConfigIndex 1, "
               "offsetMO { }, cellsToAddModList { " +
               cells + " } } }";
  }
  return "{ measObjectToAddModList { " + objects + " } }";
}

inline const char* kCellGroup = "{ cellGroupId 0 }";

inline std::string MasterAndNrScg() {
  return Reconfiguration(
      std::string("masterCellGroup CONTAINING ") + kCellGroup +
      ", nonCriticalExtension { nonCriticalExtension { mrdc-SecondaryCellGroupConfig setup : { "
      "mrdc-SecondaryCellGroup nr-SCG : CONTAINING { rrc-TransactionIdentifier 2, "
      "criticalExtensions rrcReconfiguration : { } } } } }");
}

inline std::string EutraScg() {
  return Reconfiguration(
      "nonCriticalExtension { nonCriticalExtension { mrdc-SecondaryCellGroupConfig setup : { "
      "mrdc-SecondaryCellGroup eutra-SCG : 'A1B2C3'H } } }");
}

inline std::string MasterOnly() {
  return Reconfiguration(std::string("masterCellGroup CONTAINING ") + kCellGroup);
}

inline const char* kMobilityToEutra =
    "value DL-DCCH-Message ::= { message c1 : mobilityFromNRCommand : { "
    "rrc-TransactionIdentifier 0, criticalExtensions mobilityFromNRCommand : { "
    "targetRAT-Type eutra, targetRAT-MessageContainer '0A0B0C0D'H } } }";

inline std::string DlInformationTransfer(const std::string& nasHex) {
  return "value DL-DCCH-Message ::= { message c1 : dlInformationTransfer : { "
         "rrc-TransactionIdentifier 0, criticalExtensions dlInformationTransfer : { "
         "dedicatedNAS-Message '" +
         nasHex + "'H } } }";
}

inline std::string UlInformationTransfer(const std::string& nasHex) {
  return "value UL-DCCH-Message ::= { message c1 : ulInformationTransfer : { "
         "criticalExtensions ulInformationTransfer : { dedicatedNAS-Message '" +
         nasHex + "'H } } }";
}

inline std::string Filter(int band) {
  return "'" +
         HexText(Encode("value UE-CapabilityRequestFilterNR ::= { frequencyBandListFilter { "
                        "bandInformationNR : { bandNR " +
                        std::to_string(band) + " } } }")) +
         "'H";
}

inline std::string CapabilityEnquiry() {
  return "value DL-DCCH-Message ::= { message c1 : ueCapabilityEnquiry : { "
         "rrc-TransactionIdentifier 0, criticalExtensions ueCapabilityEnquiry : { "
         "ue-CapabilityRAT-RequestList { { rat-Type nr, capabilityRequestFilter " +
         Filter(78) + " }, { rat-Type eutra-nr, capabilityRequestFilter " + Filter(41) +
         " }, { rat-Type eutra, capabilityRequestFilter '00'H } } } } }";
}

inline const char* kRrcSetup =
    "value DL-CCCH-Message ::= { message c1 : rrcSetup : { rrc-TransactionIdentifier 0, "
    "criticalExtensions rrcSetup : { radioBearerConfig { }, masterCellGroup CONTAINING { "
    "cellGroupId 0 } } } }";

inline const char* kMeasResultScgFailure =
    "value MeasResultSCG-Failure ::= { measResultPerMOList { { } } }";

inline const char* kRadioBearerConfig = "value RadioBearerConfig ::= { srb3-ToRelease true }";

}  // namespace nrtest
