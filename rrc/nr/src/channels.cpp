// The channel-type codes of the NR library: logical channels first, single
// types from 100 on. Only the low byte of a caller's code selects.

#include "nr.h"

namespace rrc::nr {
namespace {

// Ties each channel code to an ASN.1 type and two names; FindChannel hands out pointers straight
// into these constant rows. The second name is null from code 106 on, so test it before use, and
// it can differ from the first, as code 103 shows. Two codes may share a type: 105 and 111 both
// stand for MeasResultSCG_Failure, but only 105 has a second name.
constexpr Channel kChannels[] = {
    {0, N::BCCH_BCH_Message::type, "BCCH_BCH_Message", "BCCH_BCH_Message"},
    {1, N::BCCH_DL_SCH_Message::type, "BCCH_DL_SCH_Message", "BCCH_DL_SCH_Message"},
    {2, N::PCCH_MessageType::type, "PCCH_MessageType", "PCCH_MessageType"},
    {3, N::DL_CCCH_Message::type, "DL_CCCH_Message", "DL_CCCH_Message"},
    {4, N::DL_DCCH_Message::type, "DL_DCCH_Message", "DL_DCCH_Message"},
    {5, N::UL_CCCH_Message::type, "UL_CCCH_Message", "UL_CCCH_Message"},
    {6, N::UL_DCCH_Message::type, "UL_DCCH_Message", "UL_DCCH_Message"},
    {7, N::UL_CCCH1_Message::type, "UL_CCCH1_Message", "UL_CCCH1_Message"},
    {100, N::UE_NR_Capability::type, "UE_NR_Capability", "UE_NR_Capability"},
    {101, N::UE_MRDC_Capability::type, "UE_MRDC_Capability", "UE_MRDC_Capability"},
    {102, N::RRCReconfigurationComplete::type, "RRCReconfigurationComplete",
     "RRCReconfigurationComplete"},
    {103, N::RadioBearerConfig::type, "RadioBearerConfig", "RadioBearerConfig_2"},
    {104, N::RRCReconfiguration::type, "RRCReconfiguration", "RRCReconfiguration"},
    {105, N::MeasResultSCG_Failure::type, "MeasResultSCG_Failure", "MeasResultSCG_Failure"},
    {106, N::MobilityFromNRCommand::type, "MobilityFromNRCommand", nullptr},
    {107, N::SIB1::type, "SIB1", nullptr},
    {108, N::SystemInformation::type, "SystemInformation", nullptr},
    {109, N::AMF_Identifier::type, "AMF_Identifier", nullptr},
    {110, N::CellGroupConfig::type, "CellGroupConfig", nullptr},
    {111, N::MeasResultSCG_Failure::type, "MeasResultSCG_Failure", nullptr},
    {112, N::MeasResultCellListSFTD_NR::type, "MeasResultCellListSFTD_NR", nullptr},
    {113, N::UE_CapabilityRequestFilterNR::type, "UE_CapabilityRequestFilterNR", nullptr},
    {114, N::MeasurementReport::type, "MeasurementReport", nullptr},
    {115, N::FreqBandList::type, "FreqBandList", nullptr},
    {116, N::MeasConfig::type, "MeasConfig", nullptr},
    {117, N::SIB2::type, "SIB2", nullptr},
    {118, N::SIB3::type, "SIB3", nullptr},
    {119, N::SIB4::type, "SIB4", nullptr},
    {120, N::SIB5::type, "SIB5", nullptr},
    {121, N::SIB6::type, "SIB6", nullptr},
    {122, N::SIB7::type, "SIB7", nullptr},
    {123, N::SIB8::type, "SIB8", nullptr},
    {124, N::SIB9::type, "SIB9", nullptr},
};
// Eight rows for codes 0 to 7 and 25 for codes 100 to 124 make 33. The check catches a row added
// or lost, but not a code used twice.
static_assert(sizeof kChannels / sizeof kChannels[0] == 33);

}  // namespace

const Channel* FindChannel(unsigned lowByte) {
  // The argument is compared as it stands, so the caller must already have cut its code to the low
  // byte: 360 finds nothing, while its low byte, 104, finds RRCReconfiguration.
  for (const Channel& c : kChannels)
    if (unsigned(c.code) == lowByte) return &c;
  // Codes 8 to 99 and those above 124 end here.
  return nullptr;
}

}  // namespace rrc::nr
