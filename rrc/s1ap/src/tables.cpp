// The procedure table, the protocol IE table and the identifier names. Every
// type named here is a constant of the compiled module: a type missing from
// it stops the build.

#include "s1ap.h"

namespace rrc::s1ap {
namespace {

// Holds the fixed tables that turn numbers into decoder types and names, and the two lookups over
// them. FindProcedure matches a message kind together with a procedure code and yields the type of
// the message body; FindIe matches an IE id and yields its type and its class. The tables are
// constant, so the lookups share no changing state, need no set-up call and can run in any order.
// ProtocolIeIdNames stands apart: it is indexed directly by IE id, and callers must check the
// range themselves. An id can have a name there and still have no row in the IE table.
constexpr Procedure kProcedures[] = {
    {1, 0, "id-HandoverPreparation", C::HandoverRequired::type},
    {2, 0, "id-HandoverPreparation", C::HandoverCommand::type},
    {3, 0, "id-HandoverPreparation", C::HandoverPreparationFailure::type},
    {1, 1, "id-HandoverResourceAllocation", C::HandoverRequest::type},
    {2, 1, "id-HandoverResourceAllocation", C::HandoverRequestAcknowledge::type},
    {3, 1, "id-HandoverResourceAllocation", C::HandoverFailure::type},
    {1, 2, "id-HandoverNotification", C::HandoverNotify::type},
    {1, 3, "id-PathSwitchRequest", C::PathSwitchRequest::type},
    {2, 3, "id-PathSwitchRequest", C::PathSwitchRequestAcknowledge::type},
    {3, 3, "id-PathSwitchRequest", C::PathSwitchRequestFailure::type},
    {1, 4, "id-HandoverCancel", C::HandoverCancel::type},
    {2, 4, "id-HandoverCancel", C::HandoverCancelAcknowledge::type},
    {1, 5, "id-E-RABSetup", C::E_RABSetupRequest::type},
    {2, 5, "id-E-RABSetup", C::E_RABSetupResponse::type},
    {1, 6, "id-E-RABModify", C::E_RABModifyRequest::type},
    {2, 6, "id-E-RABModify", C::E_RABModifyResponse::type},
    {1, 7, "id-E-RABRelease", C::E_RABReleaseCommand::type},
    {2, 7, "id-E-RABRelease", C::E_RABReleaseResponse::type},
    {1, 8, "id-E-RABReleaseIndication", C::E_RABReleaseIndication::type},
    {1, 9, "id-InitialContextSetup", C::InitialContextSetupRequest::type},
    {2, 9, "id-InitialContextSetup", C::InitialContextSetupResponse::type},
    {3, 9, "id-InitialContextSetup", C::InitialContextSetupFailure::type},
    {1, 10, "id-Paging", C::Paging::type},
    {1, 11, "id-downlinkNASTransport", C::DownlinkNASTransport::type},
    {1, 12, "id-initialUEMessage", C::InitialUEMessage::type},
    {1, 13, "id-uplinkNASTransport", C::UplinkNASTransport::type},
    {1, 14, "id-Reset", C::Reset::type},
    {2, 14, "id-Reset", C::ResetAcknowledge::type},
    {1, 15, "id-ErrorIndication", C::ErrorIndication::type},
    {1, 16, "id-NASNonDeliveryIndication", C::NASNonDeliveryIndication::type},
    {1, 17, "id-S1Setup", C::S1SetupRequest::type},
    {2, 17, "id-S1Setup", C::S1SetupResponse::type},
    {3, 17, "id-S1Setup", C::S1SetupFailure::type},
    {1, 18, "id-UEContextReleaseRequest", C::UEContextReleaseRequest::type},
    {1, 19, "id-DownlinkS1cdma2000tunneling", C::DownlinkS1cdma2000tunnelling::type},
    {1, 20, "id-UplinkS1cdma2000tunneling", C::UplinkS1cdma2000tunnelling::type},
    {1, 21, "id-UEContextModification", C::UEContextModificationRequest::type},
    {2, 21, "id-UEContextModification", C::UEContextModificationResponse::type},
    {3, 21, "id-UEContextModification", C::UEContextModificationFailure::type},
    {1, 22, "id-UECapabilityInfoIndication", C::UECapabilityInfoIndication::type},
    {1, 23, "id-UEContextRelease", C::UEContextReleaseCommand::type},
    {2, 23, "id-UEContextRelease", C::UEContextReleaseComplete::type},
    {1, 24, "id-eNBStatusTransfer", C::ENBStatusTransfer::type},
    {1, 25, "id-MMEStatusTransfer", C::MMEStatusTransfer::type},
    {1, 26, "id-DeactivateTrace", C::DeactivateTrace::type},
    {1, 27, "id-TraceStart", C::TraceStart::type},
    {1, 28, "id-TraceFailureIndication", C::TraceFailureIndication::type},
    {1, 29, "id-ENBConfigurationUpdate", C::ENBConfigurationUpdate::type},
    {2, 29, "id-ENBConfigurationUpdate", C::ENBConfigurationUpdateAcknowledge::type},
    {3, 29, "id-ENBConfigurationUpdate", C::ENBConfigurationUpdateFailure::type},
    {1, 30, "id-MMEConfigurationUpdate", C::MMEConfigurationUpdate::type},
    {2, 30, "id-MMEConfigurationUpdate", C::MMEConfigurationUpdateAcknowledge::type},
    {3, 30, "id-MMEConfigurationUpdate", C::MMEConfigurationUpdateFailure::type},
    {1, 31, "id-LocationReportingControl", C::LocationReportingControl::type},
    {1, 32, "id-LocationReportingFailureIndication", C::LocationReportingFailureIndication::type},
    {1, 33, "id-LocationReport", C::LocationReport::type},
    {1, 34, "id-OverloadStart", C::OverloadStart::type},
    {1, 35, "id-OverloadStop", C::OverloadStop::type},
    {1, 36, "id-WriteReplaceWarning", C::WriteReplaceWarningRequest::type},
    {2, 36, "id-WriteReplaceWarning", C::WriteReplaceWarningResponse::type},
    {1, 37, "id-eNBDirectInformationTransfer", C::ENBDirectInformationTransfer::type},
    {1, 38, "id-MMEDirectInformationTransfer", C::MMEDirectInformationTransfer::type},
    {1, 39, "id-PrivateMessage", C::PrivateMessage::type},
    {1, 40, "id-eNBConfigurationTransfer", C::ENBConfigurationTransfer::type},
    {1, 41, "id-MMEConfigurationTransfer", C::MMEConfigurationTransfer::type},
    {1, 42, "id-CellTrafficTrace", C::CellTrafficTrace::type},
};

// One row per IE id, in ascending order and without duplicates; some ids are skipped, so a row's
// position is not its id. The type alone does not identify an IE: E_RABList serves ids 13, 29, 32,
// 33, 34, 48 and 110, and PagingDRX serves both 44 and 137. The class is chosen per id and does
// not follow from the type's name either: id 13 has a list type but is kPlain, and id 131 has an
// address type but is kPlainL3. A new row therefore needs its class set deliberately.
constexpr IeEntry kIes[] = {
    {0, IeClass::kPlain, I::MME_UE_S1AP_ID::type},
    {1, IeClass::kPlain, I::HandoverType::type},
    {2, IeClass::kPlain, I::Cause::type},
    {4, IeClass::kPlain, I::TargetID::type},
    {8, IeClass::kPlain, I::ENB_UE_S1AP_ID::type},
    {12, IeClass::kList, C::E_RABSubjecttoDataForwardingList::type},
    {13, IeClass::kPlain, I::E_RABList::type},
    {14, IeClass::kSpecial, C::E_RABDataForwardingItem::type},
    {15, IeClass::kPlain, C::E_RABReleaseItemBearerRelComp::type},
    {16, IeClass::kList, C::E_RABToBeSetupListBearerSUReq::type},
    {17, IeClass::kSpecial, C::E_RABToBeSetupItemBearerSUReq::type},
    {18, IeClass::kList, C::E_RABAdmittedList::type},
    {19, IeClass::kList, C::E_RABFailedtoSetupListHOReqAck::type},
    {20, IeClass::kSpecial, C::E_RABAdmittedItem::type},
    {21, IeClass::kPlain, C::E_RABFailedToSetupItemHOReqAck::type},
    {22, IeClass::kList, C::E_RABToBeSwitchedDLList::type},
    {23, IeClass::kAddress, C::E_RABToBeSwitchedDLItem::type},
    {24, IeClass::kList, C::E_RABToBeSetupListCtxtSUReq::type},
    {25, IeClass::kPlain, I::TraceActivation::type},
    {26, IeClass::kSpecial, I::NAS_PDU::type},
    {27, IeClass::kAddress, C::E_RABToBeSetupItemHOReq::type},
    {28, IeClass::kList, C::E_RABSetupListBearerSURes::type},
    {29, IeClass::kPlain, I::E_RABList::type},
    {30, IeClass::kList, C::E_RABToBeModifiedListBearerModReq::type},
    {31, IeClass::kList, C::E_RABModifyListBearerModRes::type},
    {32, IeClass::kPlain, I::E_RABList::type},
    {33, IeClass::kPlain, I::E_RABList::type},
    {34, IeClass::kPlain, I::E_RABList::type},
    {35, IeClass::kPlain, I::E_RABItem::type},
    {36, IeClass::kSpecial, C::E_RABToBeModifiedItemBearerModReq::type},
    {37, IeClass::kPlain, C::E_RABModifyItemBearerModRes::type},
    {39, IeClass::kAddress, C::E_RABSetupItemBearerSURes::type},
    {40, IeClass::kPlain, I::SecurityContext::type},
    {41, IeClass::kPlain, I::HandoverRestrictionList::type},
    {43, IeClass::kPlain, I::UEPagingID::type},
    {44, IeClass::kPlain, I::PagingDRX::type},
    {46, IeClass::kList, C::TAIList::type},
    {47, IeClass::kPlain, C::TAIItem::type},
    {48, IeClass::kPlain, I::E_RABList::type},
    {50, IeClass::kAddress, C::E_RABSetupItemCtxtSURes::type},
    {51, IeClass::kList, C::E_RABSetupListCtxtSURes::type},
    {52, IeClass::kSpecial, C::E_RABToBeSetupItemCtxtSUReq::type},
    {53, IeClass::kList, C::E_RABToBeSetupListHOReq::type},
    {58, IeClass::kPlain, I::CriticalityDiagnostics::type},
    {59, IeClass::kPlain, I::Global_ENB_ID::type},
    {60, IeClass::kPlain, I::ENBname::type},
    {61, IeClass::kPlain, I::MMEname::type},
    {64, IeClass::kPlain, I::SupportedTAs::type},
    {65, IeClass::kPlain, I::TimeToWait::type},
    {66, IeClass::kPlain, I::UEAggregateMaximumBitrate::type},
    {67, IeClass::kPlain, I::TAI::type},
    {69, IeClass::kList, C::E_RABReleaseListBearerRelComp::type},
    {70, IeClass::kPlain, I::Cdma2000PDU::type},
    {71, IeClass::kPlain, I::Cdma2000RATType::type},
    {72, IeClass::kPlain, I::Cdma2000SectorID::type},
    {73, IeClass::kPlain, I::SecurityKey::type},
    {74, IeClass::kSpecial, I::UERadioCapability::type},
    {78, IeClass::kPlain, I::E_RABInformationListItem::type},
    {79, IeClass::kPlain, I::Direct_Forwarding_Path_Availability::type},
    {80, IeClass::kPlain, I::UEIdentityIndexValue::type},
    {83, IeClass::kPlain, I::Cdma2000HOStatus::type},
    {84, IeClass::kPlain, I::Cdma2000HORequiredIndication::type},
    {86, IeClass::kPlainL3, I::E_UTRAN_Trace_ID::type},
    {87, IeClass::kPlain, I::RelativeMMECapacity::type},
    {88, IeClass::kPlain, I::MME_UE_S1AP_ID::type},
    {89, IeClass::kPlain, I::Bearers_SubjectToStatusTransfer_Item::type},
    {90, IeClass::kPlain, I::ENB_StatusTransfer_TransparentContainer::type},
    {91, IeClass::kPlain, I::UE_associatedLogicalS1_ConnectionItem::type},
    {92, IeClass::kPlain, C::ResetType::type},
    {93, IeClass::kList, C::UE_associatedLogicalS1_ConnectionListResAck::type},
    {94, IeClass::kAddress, C::E_RABToBeSwitchedULItem::type},
    {95, IeClass::kList, C::E_RABToBeSwitchedULList::type},
    {96, IeClass::kPlain, I::S_TMSI::type},
    {97, IeClass::kPlain, I::Cdma2000OneXRAND::type},
    {98, IeClass::kPlain, I::RequestType::type},
    {99, IeClass::kPlain, I::UE_S1AP_IDs::type},
    {100, IeClass::kPlain, I::EUTRAN_CGI::type},
    {101, IeClass::kPlain, I::OverloadResponse::type},
    {102, IeClass::kPlain, I::Cdma2000OneXSRVCCInfo::type},
    {104, IeClass::kPlain, I::Source_ToTarget_TransparentContainer::type},
    {105, IeClass::kPlain, I::ServedGUMMEIs::type},
    {106, IeClass::kPlain, I::SubscriberProfileIDforRFP::type},
    {107, IeClass::kPlain, I::UESecurityCapabilities::type},
    {108, IeClass::kPlain, I::CSFallbackIndicator::type},
    {109, IeClass::kPlain, I::CNDomain::type},
    {110, IeClass::kPlain, I::E_RABList::type},
    {111, IeClass::kPlain, I::MessageIdentifier::type},
    {112, IeClass::kPlain, I::SerialNumber::type},
    {113, IeClass::kPlain, I::WarningAreaList::type},
    {114, IeClass::kPlain, I::RepetitionPeriod::type},
    {115, IeClass::kPlain, I::NumberofBroadcastRequest::type},
    {116, IeClass::kPlain, I::WarningType::type},
    {117, IeClass::kPlain, I::WarningSecurityInfo::type},
    {118, IeClass::kPlain, I::DataCodingScheme::type},
    {119, IeClass::kPlain, I::WarningMessageContents::type},
    {120, IeClass::kPlain, I::BroadcastCompletedAreaList::type},
    {121, IeClass::kPlain, C::Inter_SystemInformationTransferType::type},
    {122, IeClass::kPlain, C::Inter_SystemInformationTransferType::type},
    {123, IeClass::kPlain, I::Target_ToSource_TransparentContainer::type},
    {124, IeClass::kPlain, I::SRVCCOperationPossible::type},
    {125, IeClass::kPlain, I::SRVCCHOIndication::type},
    {127, IeClass::kPlain, I::CSG_Id::type},
    {128, IeClass::kPlain, I::CSG_IdList::type},
    {129, IeClass::kPlainL3, I::SONConfigurationTransfer::type},
    {130, IeClass::kPlainL3, I::SONConfigurationTransfer::type},
    {131, IeClass::kPlainL3, I::TransportLayerAddress::type},
    {132, IeClass::kPlainL3, I::MSClassmark2::type},
    {133, IeClass::kPlainL3, I::MSClassmark3::type},
    {134, IeClass::kPlainL3, I::RRC_Establishment_Cause::type},
    {135, IeClass::kPlainL3, I::NASSecurityParametersfromE_UTRAN::type},
    {136, IeClass::kPlainL3, I::NASSecurityParameterstoE_UTRAN::type},
    {137, IeClass::kPlainL3, I::PagingDRX::type},
    {138, IeClass::kPlainL3, I::Source_ToTarget_TransparentContainer::type},
    {139, IeClass::kPlainL3, I::Target_ToSource_TransparentContainer::type},
};

}  // namespace

// Scans the table from the start and returns the first row where both values match. The code alone
// is not enough, because one procedure has up to three rows: code 0 is HandoverRequired for choice
// 1, HandoverCommand for choice 2 and HandoverPreparationFailure for choice 3. Each pair occurs
// once, so the order of rows does not affect the result. The pointer refers to a row of the
// constant table, so it stays valid for the whole run and must not be freed.
const Procedure* FindProcedure(uint32_t choice, int64_t code) {
  for (const Procedure& p : kProcedures)
    if (p.choice == choice && p.code == code) return &p;
  // Null covers an unknown code as well as a known code with no row for that outcome. Choice 3
  // with code 5 ends here, since E-RABSetup has rows only for choices 1 and 2, and so does code
  // 43, as the last row is 42. A caller must test the result before reading the name or the body
  // type.
  return nullptr;
}

// Compares the id with each row, because gaps in the table rule out using the id as an index: id 4
// sits in the fourth row and id 8 in the fifth. The comparison is made in 64 bits, so a large id
// is not narrowed into a match with a small one. As with the procedures, the result points into
// constant storage that the caller does not own.
const IeEntry* FindIe(int64_t id) {
  for (const IeEntry& e : kIes)
    if (e.id == id) return &e;
  // A null result does not mean that the id has no name. Ids 3, 38, 49, 55, 57, 63, 75, 103 and
  // 126 are named in ProtocolIeIdNames but have no row here, so a caller can still print a name
  // for an IE whose type it cannot look up.
  return nullptr;
}

// The position in the array is the id, so a line added or removed in the middle would shift the
// name of each later id; the trailing numbers help to check this. Too many entries for
// kIeNameCount stop the build, but too few would leave null pointers at the end, which the string
// code using these names cannot take. Adding id 140 means raising the count in the header as well.
// The spelling is printed as it stands and can differ from the type's name, as in id 19, so one
// cannot be derived from the other.
const char* const ProtocolIeIdNames[kIeNameCount] = {
    "id-MME-UE-S1AP-ID",                                  // 0
    "id-HandoverType",                                    // 1
    "id-Cause",                                           // 2
    "id-SourceID",                                        // 3
    "id-TargetID",                                        // 4
    "",                                                   // 5
    "",                                                   // 6
    "",                                                   // 7
    "id-eNB-UE-S1AP-ID",                                  // 8
    "",                                                   // 9
    "",                                                   // 10
    "",                                                   // 11
    "id-E-RABSubjecttoDataForwardingList",                // 12
    "id-E-RABtoReleaseListHOCmd",                         // 13
    "id-E-RABDataForwardingItem",                         // 14
    "id-E-RABReleaseItemBearerRelComp",                   // 15
    "id-E-RABToBeSetupListBearerSUReq",                   // 16
    "id-E-RABToBeSetupItemBearerSUReq",                   // 17
    "id-E-RABAdmittedList",                               // 18
    "id-E-RABFailedToSetupListHOReqAck",                  // 19
    "id-E-RABAdmittedItem",                               // 20
    "id-E-RABFailedtoSetupItemHOReqAck",                  // 21
    "id-E-RABToBeSwitchedDLList",                         // 22
    "id-E-RABToBeSwitchedDLItem",                         // 23
    "id-E-RABToBeSetupListCtxtSUReq",                     // 24
    "id-TraceActivation",                                 // 25
    "id-NAS-PDU",                                         // 26
    "id-E-RABToBeSetupItemHOReq",                         // 27
    "id-E-RABSetupListBearerSURes",                       // 28
    "id-E-RABFailedToSetupListBearerSURes",               // 29
    "id-E-RABToBeModifiedListBearerModReq",               // 30
    "id-E-RABModifyListBearerModRes",                     // 31
    "id-E-RABFailedToModifyList",                         // 32
    "id-E-RABToBeReleasedList",                           // 33
    "id-E-RABFailedToReleaseList",                        // 34
    "id-E-RABItem",                                       // 35
    "id-E-RABToBeModifiedItemBearerModReq",               // 36
    "id-E-RABModifyItemBearerModRes",                     // 37
    "id-E-RABReleaseItem",                                // 38
    "id-E-RABSetupItemBearerSURes",                       // 39
    "id-SecurityContext",                                 // 40
    "id-HandoverRestrictionList",                         // 41
    "",                                                   // 42
    "id-UEPagingID",                                      // 43
    "id-pagingDRX",                                       // 44
    "",                                                   // 45
    "id-TAIList",                                         // 46
    "id-TAIItem",                                         // 47
    "id-E-RABFailedToSetupListCtxtSURes",                 // 48
    "id-E-RABReleaseItemHOCmd",                           // 49
    "id-E-RABSetupItemCtxtSURes",                         // 50
    "id-E-RABSetupListCtxtSURes",                         // 51
    "id-E-RABToBeSetupItemCtxtSUReq",                     // 52
    "id-E-RABToBeSetupListHOReq",                         // 53
    "",                                                   // 54
    "id-GERANtoLTEHOInformationRes",                      // 55
    "",                                                   // 56
    "id-UTRANtoLTEHOInformationRes",                      // 57
    "id-CriticalityDiagnostics",                          // 58
    "id-Global-ENB-ID",                                   // 59
    "id-eNBname",                                         // 60
    "id-MMEname",                                         // 61
    "",                                                   // 62
    "id-ServedPLMNs",                                     // 63
    "id-SupportedTAs",                                    // 64
    "id-TimeToWait ",                                     // 65
    "id-uEaggregateMaximumBitrate",                       // 66
    "id-TAI",                                             // 67
    "",                                                   // 68
    "id-E-RABReleaseListBearerRelComp",                   // 69
    "id-cdma2000PDU",                                     // 70
    "id-cdma2000RATType",                                 // 71
    "id-cdma2000SectorID",                                // 72
    "id-SecurityKey",                                     // 73
    "id-UERadioCapability",                               // 74
    "id-GUMMEI-ID",                                       // 75
    "",                                                   // 76
    "",                                                   // 77
    "id-E-RABInformationListItem",                        // 78
    "id-Direct-Forwarding-Path-Availability",             // 79
    "id-UEIdentityIndexValue",                            // 80
    "",                                                   // 81
    "",                                                   // 82
    "id-cdma2000HOStatus",                                // 83
    "id-cdma2000HORequiredIndication",                    // 84
    "",                                                   // 85
    "id-E-UTRAN-Trace-ID",                                // 86
    "id-RelativeMMECapacity",                             // 87
    "id-SourceMME-UE-S1AP-ID",                            // 88
    "id-Bearers-SubjectToStatusTransfer-Item",            // 89
    "id-eNB-StatusTransfer-TransparentContainer",         // 90
    "id-UE-associatedLogicalS1-ConnectionItem",           // 91
    "id-ResetType",                                       // 92
    "id-UE-associatedLogicalS1-ConnectionListResAck",     // 93
    "id-E-RABToBeSwitchedULItem",                         // 94
    "id-E-RABToBeSwitchedULList",                         // 95
    "id-S-TMSI",                                          // 96
    "id-cdma2000OneXRAND",                                // 97
    "id-RequestType",                                     // 98
    "id-UE-S1AP-IDs",                                     // 99
    "id-EUTRAN-CGI",                                      // 100
    "id-OverloadResponse",                                // 101
    "id-cdma2000OneXSRVCCInfo",                           // 102
    "id-E-RABFailedToBeReleasedList",                     // 103
    "id-Source-ToTarget-TransparentContainer",            // 104
    "id-ServedGUMMEIs",                                   // 105
    "id-SubscriberProfileIDforRFP",                       // 106
    "id-UESecurityCapabilities",                          // 107
    "id-CSFallbackIndicator",                             // 108
    "id-CNDomain",                                        // 109
    "id-E-RABReleasedList",                               // 110
    "id-MessageIdentifier",                               // 111
    "id-SerialNumber",                                    // 112
    "id-WarningAreaList",                                 // 113
    "id-RepetitionPeriod",                                // 114
    "id-NumberofBroadcastRequest",                        // 115
    "id-WarningType",                                     // 116
    "id-WarningSecurityInfo",                             // 117
    "id-DataCodingScheme",                                // 118
    "id-WarningMessageContents",                          // 119
    "id-BroadcastCompletedAreaList",                      // 120
    "id-Inter-SystemInformationTransferTypeEDT",          // 121
    "id-Inter-SystemInformationTransferTypeMDT",          // 122
    "id-Target-ToSource-TransparentContainer",            // 123
    "id-SRVCCOperationPossible",                          // 124
    "id-SRVCCHOIndication",                               // 125
    "id-NAS-DownlinkCount",                               // 126
    "id-CSG-Id",                                          // 127
    "id-CSG-IdList",                                      // 128
    "id-SONConfigurationTransferECT",                     // 129
    "id-SONConfigurationTransferMCT",                     // 130
    "id-TraceCollectionEntityIPAddress",                  // 131
    "id-MSClassmark2",                                    // 132
    "id-MSClassmark3",                                    // 133
    "id-RRC-Establishment-Cause",                         // 134
    "id-NASSecurityParametersfromE-UTRAN",                // 135
    "id-NASSecurityParameterstoE-UTRAN",                  // 136
    "id-DefaultPagingDRX",                                // 137
    "id-Source-ToTarget-TransparentContainer-Secondary",  // 138
    "id-Target-ToSource-TransparentContainer-Secondary",  // 139
};

}  // namespace rrc::s1ap
