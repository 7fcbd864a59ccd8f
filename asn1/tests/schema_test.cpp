// The PDU types that the decoders name by channel code, and the S1AP
// message bodies and protocol IE types, all exist in the generated tables.

#include <gtest/gtest.h>

#include "asn1/lte.h"
#include "asn1/nr.h"
#include "asn1/s1ap.h"
#include "asn1/tree.h"
#include "asn1/umts.h"

namespace {

// Checks the schema tables of the four module sets by lookup and arithmetic alone, without
// decoding a message. The name arrays feed expectAll, which resolves each name in the one set it
// is given and turns the index back into a name. A second test walks each set's tables by type
// index, bounds the indexes stored there and recomputes the values that are derived from other
// entries. The last test ties text lookup to the generated C++ constants for one LTE message. The
// tests share only the constant tables, so they can run in any order.
const char* const kUmts[] = {
    "UL-CCCH-Message",
    "UL-DCCH-Message",
    "DL-CCCH-Message",
    "DL-DCCH-Message",
    "BCCH-BCH-Message",
    "BCCH-FACH-Message",
    "PCCH-Message",
    "DL-SHCCH-Message",
    "UL-SHCCH-Message",
    "HandoverToUTRANCommand",
    "MasterInformationBlock",
    "SysInfoType1",
    "SysInfoType2",
    "SysInfoType3",
    "SysInfoType4",
    "SysInfoType5",
    "SysInfoType5bis",
    "SysInfoType6",
    "SysInfoType7",
    "SysInfoType8",
    "SysInfoType9",
    "SysInfoType10",
    "SysInfoType11",
    "SysInfoType11bis",
    "SysInfoType12",
    "SysInfoType13",
    "SysInfoType13-1",
    "SysInfoType13-2",
    "SysInfoType13-3",
    "SysInfoType13-4",
    "SysInfoType14",
    "SysInfoType15",
    "SysInfoType15bis",
    "SysInfoType15-1",
    "SysInfoType15-1bis",
    "SysInfoType15-2",
    "SysInfoType15-2bis",
    "SysInfoType15-2ter",
    "SysInfoType15-3",
    "SysInfoType15-3bis",
    "SysInfoType15-4",
    "SysInfoType15-5",
    "SysInfoType15-6",
    "SysInfoType15-7",
    "SysInfoType15-8",
    "SysInfoType16",
    "SysInfoType17",
    "SysInfoType18",
    "SysInfoType19",
    "SysInfoType20",
    "SysInfoTypeSB1",
    "SysInfoTypeSB2",
    "MCCH-Message",
    "MSCH-Message",
    "System-Information-Container",
    "UE-RadioAccessCapabilityInfo",
    "InterRATHandoverInfo",
    "UE-CapabilityContainer-IEs",
    "RRCConnectionSetupComplete-r3-add-ext-IEs",
};
// Several names, such as DL-DCCH-Message and MasterInformationBlock, are also in the UMTS list.
// Each set has its own schema and its own type indexes, so a name found in one says nothing about
// the other and has to be listed for both.
const char* const kLte[] = {
    "UL-CCCH-Message",
    "UL-DCCH-Message",
    "DL-CCCH-Message",
    "DL-DCCH-Message",
    "BCCH-BCH-Message",
    "BCCH-DL-SCH-Message",
    "PCCH-Message",
    "MCCH-Message",
    "MasterInformationBlock",
    "SystemInformationBlockType1",
    "SystemInformationBlockType2",
    "SystemInformationBlockType3",
    "SystemInformationBlockType4",
    "SystemInformationBlockType5",
    "SystemInformationBlockType6",
    "SystemInformationBlockType7",
    "SystemInformationBlockType8",
    "SystemInformationBlockType9",
    "SystemInformationBlockType10",
    "SystemInformationBlockType11",
    "UE-EUTRA-Capability",
    "VarShortMAC-Input",
    "UE-EUTRA-Capability-v9a0-IEs",
    "SystemInformationBlockType1-v8h0-IEs",
    "SystemInformationBlockType2-v8h0-IEs",
    "SystemInformationBlockType5-v8h0-IEs",
    "SystemInformationBlockType6-v8h0-IEs",
};
// The paging entry is PCCH-MessageType here, where the other two RRC lists have PCCH-Message.
// Lookup goes by the exact ASN.1 name, so entries can't be carried over from one list to another
// unchecked.
const char* const kNr[] = {
    "BCCH-BCH-Message",
    "BCCH-DL-SCH-Message",
    "PCCH-MessageType",
    "DL-CCCH-Message",
    "DL-DCCH-Message",
    "UL-CCCH-Message",
    "UL-DCCH-Message",
    "UL-CCCH1-Message",
    "UE-NR-Capability",
    "UE-MRDC-Capability",
    "RRCReconfigurationComplete",
    "RadioBearerConfig",
    "RRCReconfiguration",
    "MeasResultSCG-Failure",
    "MobilityFromNRCommand",
    "SIB1",
    "SystemInformation",
    "AMF-Identifier",
    "CellGroupConfig",
    "MeasResultCellListSFTD-NR",
    "UE-CapabilityRequestFilterNR",
    "MeasurementReport",
    "FreqBandList",
    "MeasConfig",
    "SIB2",
    "SIB3",
    "SIB4",
    "SIB5",
    "SIB6",
    "SIB7",
    "SIB8",
    "SIB9",
    "UECapabilityEnquiry",
};
// The first entry is the outer PDU and the others are message bodies, which a decoder reaches
// through the open type inside that PDU. They are looked up in the same "s1ap" set as the list of
// IE types below.
const char* const kS1apBodies[] = {
    "S1AP-PDU",
    "CellTrafficTrace",
    "DeactivateTrace",
    "DownlinkNASTransport",
    "DownlinkS1cdma2000tunnelling",
    "E-RABModifyRequest",
    "E-RABModifyResponse",
    "E-RABReleaseCommand",
    "E-RABReleaseIndication",
    "E-RABReleaseResponse",
    "E-RABSetupRequest",
    "E-RABSetupResponse",
    "ENBConfigurationTransfer",
    "ENBConfigurationUpdate",
    "ENBConfigurationUpdateAcknowledge",
    "ENBConfigurationUpdateFailure",
    "ENBDirectInformationTransfer",
    "ENBStatusTransfer",
    "ErrorIndication",
    "HandoverCancel",
    "HandoverCancelAcknowledge",
    "HandoverCommand",
    "HandoverFailure",
    "HandoverNotify",
    "HandoverPreparationFailure",
    "HandoverRequest",
    "HandoverRequestAcknowledge",
    "HandoverRequired",
    "InitialContextSetupFailure",
    "InitialContextSetupRequest",
    "InitialContextSetupResponse",
    "InitialUEMessage",
    "LocationReport",
    "LocationReportingControl",
    "LocationReportingFailureIndication",
    "MMEConfigurationTransfer",
    "MMEConfigurationUpdate",
    "MMEConfigurationUpdateAcknowledge",
    "MMEConfigurationUpdateFailure",
    "MMEDirectInformationTransfer",
    "MMEStatusTransfer",
    "NASNonDeliveryIndication",
    "OverloadStart",
    "OverloadStop",
    "Paging",
    "PathSwitchRequest",
    "PathSwitchRequestAcknowledge",
    "PathSwitchRequestFailure",
    "PrivateMessage",
    "Reset",
    "ResetAcknowledge",
    "S1SetupFailure",
    "S1SetupRequest",
    "S1SetupResponse",
    "TraceFailureIndication",
    "TraceStart",
    "UECapabilityInfoIndication",
    "UEContextModificationFailure",
    "UEContextModificationRequest",
    "UEContextModificationResponse",
    "UEContextReleaseCommand",
    "UEContextReleaseComplete",
    "UEContextReleaseRequest",
    "UplinkNASTransport",
    "UplinkS1cdma2000tunnelling",
    "WriteReplaceWarningRequest",
    "WriteReplaceWarningResponse",
};
const char* const kS1apIes[] = {
    "Bearers-SubjectToStatusTransfer-Item",
    "BroadcastCompletedAreaList",
    "CNDomain",
    "CSFallbackIndicator",
    "CSG-Id",
    "CSG-IdList",
    "Cause",
    "Cdma2000HORequiredIndication",
    "Cdma2000HOStatus",
    "Cdma2000OneXRAND",
    "Cdma2000OneXSRVCCInfo",
    "Cdma2000PDU",
    "Cdma2000RATType",
    "Cdma2000SectorID",
    "CriticalityDiagnostics",
    "DataCodingScheme",
    "Direct-Forwarding-Path-Availability",
    "E-RABAdmittedItem",
    "E-RABAdmittedList",
    "E-RABDataForwardingItem",
    "E-RABFailedToSetupItemHOReqAck",
    "E-RABFailedtoSetupListHOReqAck",
    "E-RABInformationListItem",
    "E-RABItem",
    "E-RABList",
    "E-RABModifyItemBearerModRes",
    "E-RABModifyListBearerModRes",
    "E-RABReleaseItemBearerRelComp",
    "E-RABReleaseListBearerRelComp",
    "E-RABSetupItemBearerSURes",
    "E-RABSetupItemCtxtSURes",
    "E-RABSetupListBearerSURes",
    "E-RABSetupListCtxtSURes",
    "E-RABSubjecttoDataForwardingList",
    "E-RABToBeModifiedItemBearerModReq",
    "E-RABToBeModifiedListBearerModReq",
    "E-RABToBeSetupItemBearerSUReq",
    "E-RABToBeSetupItemCtxtSUReq",
    "E-RABToBeSetupItemHOReq",
    "E-RABToBeSetupListBearerSUReq",
    "E-RABToBeSetupListCtxtSUReq",
    "E-RABToBeSetupListHOReq",
    "E-RABToBeSwitchedDLItem",
    "E-RABToBeSwitchedDLList",
    "E-RABToBeSwitchedULItem",
    "E-RABToBeSwitchedULList",
    "E-UTRAN-Trace-ID",
    "ENB-StatusTransfer-TransparentContainer",
    "ENB-UE-S1AP-ID",
    "ENBname",
    "EUTRAN-CGI",
    "Global-ENB-ID",
    "HandoverRestrictionList",
    "HandoverType",
    "Inter-SystemInformationTransferType",
    "MME-UE-S1AP-ID",
    "MMEname",
    "MSClassmark2",
    "MSClassmark3",
    "MessageIdentifier",
    "NAS-PDU",
    "NASSecurityParametersfromE-UTRAN",
    "NASSecurityParameterstoE-UTRAN",
    "NumberofBroadcastRequest",
    "OverloadResponse",
    "PagingDRX",
    "RRC-Establishment-Cause",
    "RelativeMMECapacity",
    "RepetitionPeriod",
    "RequestType",
    "ResetType",
    "S-TMSI",
    "SONConfigurationTransfer",
    "SRVCCHOIndication",
    "SRVCCOperationPossible",
    "SecurityContext",
    "SecurityKey",
    "SerialNumber",
    "ServedGUMMEIs",
    "Source-ToTarget-TransparentContainer",
    "SubscriberProfileIDforRFP",
    "SupportedTAs",
    "TAI",
    "TAIItem",
    "TAIList",
    "Target-ToSource-TransparentContainer",
    "TargetID",
    "TimeToWait",
    "TraceActivation",
    "TransportLayerAddress",
    "UE-S1AP-IDs",
    "UE-associatedLogicalS1-ConnectionItem",
    "UE-associatedLogicalS1-ConnectionListResAck",
    "UEAggregateMaximumBitrate",
    "UEIdentityIndexValue",
    "UEPagingID",
    "UERadioCapability",
    "UESecurityCapabilities",
    "WarningAreaList",
    "WarningMessageContents",
    "WarningSecurityInfo",
    "WarningType",
};

// Resolves n names in one module set and reports each one that is missing, so a single run shows
// the whole gap. It returns void because the ASSERT macros leave the function with a plain return.
// That return ends only this call: a set that isn't found fails the test, yet the caller goes on
// to the next list.
void expectAll(const char* set, const char* const* names, size_t n) {
  const asn1::Schema* s = asn1::schemaByName(set);
  ASSERT_NE(s, nullptr);
  for (size_t i = 0; i < n; ++i) {
    uint32_t t = s->findType(names[i]);
    EXPECT_NE(t, asn1::kNoType) << set << ": " << names[i];
    // kNoType marks a failed lookup and is no index into the type table, so the way back to a name
    // is tried only for a type that was found.
    if (t != asn1::kNoType) {
      // Compares the characters, not the pointers. This also catches a lookup that returns a valid
      // index belonging to another type.
      EXPECT_STREQ(s->typeName(t), names[i]);
    }
  }
}

// std::size takes the length from the array itself, so a name added to a list is checked with no
// count to update. It accepts only real arrays, which is why the length is passed along once
// expectAll sees a mere pointer.
TEST(Schema, EveryChannelTypeAndIeTypeExists) {
  expectAll("rrc", kUmts, std::size(kUmts));
  expectAll("lte-rrc", kLte, std::size(kLte));
  expectAll("nr-rrc", kNr, std::size(kNr));
  expectAll("s1ap", kS1apBodies, std::size(kS1apBodies));
  expectAll("s1ap", kS1apIes, std::size(kS1apIes));
}

TEST(Schema, TablesAreConsistent) {
  for (const char* set : {"rrc", "lte-rrc", "nr-rrc", "s1ap"}) {
    const asn1::Schema& s = *asn1::schemaByName(set);
    // Without a lower bound on the count, an empty or badly truncated table would pass, as the
    // loop below would have little or nothing to check.
    EXPECT_GT(s.typeCount, 1000u) << set;
    // The checks in this loop are ASSERTs, so the first bad entry ends the test before a later
    // line can use a broken index from it.
    for (uint32_t t = 0; t < s.typeCount; ++t) {
      const asn1::TypeInfo& ti = s.types[t];
      ASSERT_LT(ti.proto, s.typeCount);
      ASSERT_LT(ti.name, s.namesSize);
      // For sequences, choices and enumerations, entries from root up to count are the extensions.
      // The check runs for every kind, including those where count means something else, such as
      // the alphabet length of a string type.
      ASSERT_LE(ti.root, ti.count);
      if (ti.kind == asn1::Kind::Sequence || ti.kind == asn1::Kind::Choice) {
        for (uint32_t i = 0; i < ti.count; ++i) {
          ASSERT_LT(s.member(t, i).type, s.typeCount);
        }
      }
      if (ti.kind == asn1::Kind::Sequence) {
        // The decoder takes the root's presence-bit count and whether any
        // DEFAULT needs filling in from the type, not from its members.
        uint32_t presence = 0;
        bool defaults = false;
        for (uint32_t i = 0; i < ti.count; ++i) {
          const uint8_t f = s.member(t, i).flags;
          // Only root members count, and one with either flag counts once. With root 3, members
          // that are mandatory, OPTIONAL and DEFAULT, and a fourth OPTIONAL one added as an
          // extension, presence ends at 2.
          if (i < ti.root && (f & (asn1::kOptional | asn1::kHasDefault))) ++presence;
          // Unlike the presence count, this covers extension additions too: a DEFAULT on a member
          // past the root sets it while presence stays the same.
          defaults = defaults || (f & asn1::kHasDefault);
        }
        // For a sequence, sub holds the number of presence bits, not a type index. A count off by
        // one would make the decoder start the first member at the wrong bit and misread what
        // follows.
        ASSERT_EQ(ti.sub, presence) << set << " " << s.typeName(t);
        // kHasDefaults is the flag on the type and kHasDefault the one on a member. The cast
        // reduces the masked bit to true or false, so it compares equal to defaults whichever bit
        // the flag occupies.
        ASSERT_EQ(bool(ti.flags & asn1::kHasDefaults), defaults) << set << " " << s.typeName(t);
      }
      if (ti.kind == asn1::Kind::SequenceOf) {
        // Here sub is the index of the element type, so unlike the sequence's count it must lie
        // within the type table.
        ASSERT_LT(ti.sub, s.typeCount);
      }
      // The generator's decoding steps are the decoder's own, or a value
      // would be read by the rules of another type.
      ASSERT_NE(s.steps, nullptr) << set;
      // Works the step out afresh from the type's entry and the set's alignment, while got refers
      // to the stored one at the same index.
      const asn1::DecodeStep want = asn1::decodeStepOf(t, ti, s.aligned), &got = s.steps[t];
      // The fields are compared one by one, so a field added to DecodeStep has to be added here as
      // well or a difference in it goes unnoticed. The test of got.type against t makes sure that
      // the step sits at its own type's index.
      ASSERT_TRUE(got.type == t && got.type == want.type && got.op == want.op &&
                  got.width == want.width && got.valueFlags == want.valueFlags &&
                  got.kind == want.kind && got.proto == want.proto && got.limit == want.limit &&
                  got.lb == want.lb && got.shift == want.shift && got.slots == want.slots)
          << set << " type " << t << " " << s.typeName(t);
    }
  }
  // S1AP uses the aligned variant of PER and NR RRC the unaligned one. With the wrong flag the
  // decoder would skip padding bits that aren't there, or read padding as data.
  EXPECT_TRUE(asn1::schemaByName("s1ap")->aligned);
  EXPECT_FALSE(asn1::schemaByName("nr-rrc")->aligned);
  EXPECT_EQ(asn1::schemaByName("gsm"), nullptr);
}

// Covers lookup with and without the module name, failed lookups, and the generated constants. A
// type constant's id is compared with the entry's proto, not with the index a. An enumeration
// constant holds the item's position: n100 is 5, not the 100 in its name.
TEST(Schema, NamesResolveByModuleAndMember) {
  const asn1::Schema& s = asn1::lte::schema();
  uint32_t a = s.findType("DL-DCCH-Message");
  EXPECT_EQ(a, s.findType("EUTRA-RRC-Definitions.DL-DCCH-Message"));
  EXPECT_EQ(s.findType("NoSuchType"), asn1::kNoType);
  // findMember returns a signed position, so 0 is a hit on the first member and only a negative
  // result means that there is none. Callers must not test it as a boolean.
  EXPECT_EQ(s.findMember(a, "message"), 0);
  EXPECT_EQ(s.findMember(a, "massage"), -1);
  // Generated constants carry the same identities.
  EXPECT_EQ(asn1::lte::EUTRA_RRC_Definitions::DL_DCCH_Message::type.id, s.types[a].proto);
  EXPECT_EQ(asn1::lte::EUTRA_RRC_Definitions::DL_DCCH_Message::message.index, 0u);
  // Enumerations carry their item indexes; names that are C++ keywords get a '_'.
  EXPECT_EQ(unsigned(asn1::lte::EUTRA_RRC_Definitions::MasterInformationBlock::dl_Bandwidth_::n100),
            5u);
}

}  // namespace
