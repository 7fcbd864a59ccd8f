// The channel-type codes of the LTE exports: logical channels, then single
// types from 100 on. Codes 8, 9 and 22 to 99 decode nothing.

#include "lte.h"

namespace rrc::lte {
namespace {

struct Channel {
  int code;
  asn1::TypeId type;
};

// Lookup scans from the top, so the order is free and gaps are harmless, but a code has to be
// unique and fit in 0 to 255 to be reachable. SystemInformationBlockType1 is listed twice, under
// 11 and 103.
constexpr Channel kChannels[] = {
    {0, R::UL_CCCH_Message::type},
    {1, R::UL_DCCH_Message::type},
    {2, R::DL_CCCH_Message::type},
    {3, R::DL_DCCH_Message::type},
    {4, R::BCCH_BCH_Message::type},
    {5, R::BCCH_DL_SCH_Message::type},
    {6, R::PCCH_Message::type},
    {7, R::MCCH_Message::type},
    {10, R::MasterInformationBlock::type},
    {11, R::SystemInformationBlockType1::type},
    {12, R::SystemInformationBlockType2::type},
    {13, R::SystemInformationBlockType3::type},
    {14, R::SystemInformationBlockType4::type},
    {15, R::SystemInformationBlockType5::type},
    {16, R::SystemInformationBlockType6::type},
    {17, R::SystemInformationBlockType7::type},
    {18, R::SystemInformationBlockType8::type},
    {19, R::SystemInformationBlockType9::type},
    {20, R::SystemInformationBlockType10::type},
    {21, R::SystemInformationBlockType11::type},
    {100, R::UE_EUTRA_Capability::type},
    {101, V::VarShortMAC_Input::type},
    {102, R::UE_EUTRA_Capability_v9a0_IEs::type},
    {103, R::SystemInformationBlockType1::type},
    {104, R::SystemInformationBlockType1_v8h0_IEs::type},
    {105, R::SystemInformationBlockType2_v8h0_IEs::type},
    {106, R::SystemInformationBlockType5_v8h0_IEs::type},
    {107, R::SystemInformationBlockType6_v8h0_IEs::type},
    {kChannelRadioAccessCapability, IN::UERadioAccessCapabilityInformation::type},
};
// Catches an entry lost or added by accident; the number has to be raised together with the table.
static_assert(sizeof kChannels / sizeof kChannels[0] == 29);

}  // namespace

uint32_t ChannelPdu(int channelType) {
  // Only the low eight bits count, so 260 (0x104) finds the entry for 4. Exports that compare the
  // full channel type first turn such a value away before it gets here.
  const int code = channelType & 0xFF;
  for (const Channel& c : kChannels)
    if (c.code == code) return c.type.id;
  // Callers receive kNoType for an unlisted code.
  return asn1::kNoType;
}

}  // namespace rrc::lte
