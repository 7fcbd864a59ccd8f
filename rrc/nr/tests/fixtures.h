/*
 * Composes ASN.1 value text for NR messages by joining fixed wrappers with the caller's fragments;
 * the tests then pass the text to Encode to get octets. Nothing is checked while joining, so a
 * malformed fragment shows up only when the text is encoded. Some helpers build on others: the NAS
 * list goes through Reconfiguration, and the capability enquiry embeds filters that Filter has
 * already encoded. Fragments differ in what they must bring along, such as braces, quotes or bare
 * hex digits.
 */
#pragma once
// NR test messages built from value text while the tests run; the fixed
// ones are in values/*.val, encoded at build time (Fixture).

#include <string>

#include "nr_test.h"

namespace nrtest {

// ueCapabilityInformation with the given containers ("{ rat-Type x, ... }, ...").
inline std::string CapabilityInformation(const std::string& containers) {
  // The braces of the list are added here, so the caller passes the entries alone, separated by
  // commas.
  return "value UL-DCCH-Message ::= { message c1 : ueCapabilityInformation : { "
         "rrc-TransactionIdentifier 1, criticalExtensions ueCapabilityInformation : { "
         "ue-CapabilityRAT-ContainerList { " +
         containers + " } } } }";
}

inline std::string EutraThenNrCapability() {
  return CapabilityInformation(
      "{ rat-Type eutra, ue-CapabilityRAT-Container '0102'H }, { rat-Type nr, "
      "ue-CapabilityRAT-Container '" +
      HexText(Fixture("ue_nr_capability")) + "'H }");
}

// rrcReconfiguration carrying the v1530 extension's members (value text
// without braces) and, optionally, measConfig.
inline std::string Reconfiguration(const std::string& v1530, const std::string& measConfig = "",
                                   int transaction = 1) {
  // The members are collected first so that either may be left out; with both empty the
  // reconfiguration has an empty member list, which is still valid value text. The measConfig text
  // must bring its own braces, while v1530 gets them here.
  std::string ies;
  if (!measConfig.empty()) ies += "measConfig " + measConfig;
  if (!v1530.empty()) {
    // The comma goes in only when measConfig came first, since a leading comma would not parse.
    if (!ies.empty()) ies += ", ";
    ies += "nonCriticalExtension { " + v1530 + " }";
  }
  return "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { "
         "rrc-TransactionIdentifier " +
         std::to_string(transaction) + ", criticalExtensions rrcReconfiguration : { " + ies +
         " } } }";
}

// Each PDU must be a complete literal such as '0941'H, unlike the transfer helpers below, which
// take bare hex digits and add the quotes themselves.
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
  // The same 32 cells are repeated in objects 1 to 16, which makes 32 x 16 = 512 cell entries.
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

// An empty nasHex gives ''H, a NAS message of zero octets.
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

// The result is an octet string literal, quotes included, holding the encoded filter. It can
// therefore stand directly after capabilityRequestFilter.
inline std::string Filter(int band) {
  return "'" +
         HexText(Encode("value UE-CapabilityRequestFilterNR ::= { frequencyBandListFilter { "
                        "bandInformationNR : { bandNR " +
                        std::to_string(band) + " } } }")) +
         "'H";
}

// Bands 78 and 41 make the nr and eutra-nr filters differ, while the eutra entry carries a single
// zero octet instead of an encoded NR filter.
inline std::string CapabilityEnquiry() {
  return "value DL-DCCH-Message ::= { message c1 : ueCapabilityEnquiry : { "
         "rrc-TransactionIdentifier 0, criticalExtensions ueCapabilityEnquiry : { "
         "ue-CapabilityRAT-RequestList { { rat-Type nr, capabilityRequestFilter " +
         Filter(78) + " }, { rat-Type eutra-nr, capabilityRequestFilter " + Filter(41) +
         " }, { rat-Type eutra, capabilityRequestFilter '00'H } } } } }";
}

}  // namespace nrtest
