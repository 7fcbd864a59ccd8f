// The channel-type codes of the WCDMA text exports: logical channels first,
// system information blocks, then single types from 140 on. Every code not
// listed, SysInfoType5 among them, decodes nothing.

#include "umts.h"

namespace rrc::umts {
namespace {

struct Channel {
  int code;
  asn1::TypeId type;
};

constexpr Channel kChannels[] = {
    {0, C::UL_CCCH_Message::type},
    {1, C::UL_DCCH_Message::type},
    {2, C::DL_CCCH_Message::type},
    {3, C::DL_DCCH_Message::type},
    {4, C::BCCH_BCH_Message::type},
    {5, C::BCCH_FACH_Message::type},
    {6, C::PCCH_Message::type},
    {7, C::DL_SHCCH_Message::type},
    {8, C::UL_SHCCH_Message::type},
    {9, P::HandoverToUTRANCommand::type},
    {10, I::MasterInformationBlock::type},
    {11, I::SysInfoType1::type},
    {12, I::SysInfoType2::type},
    {13, I::SysInfoType3::type},
    {14, I::SysInfoType4::type},
    {16, I::SysInfoType5bis::type},
    {17, I::SysInfoType6::type},
    {18, I::SysInfoType7::type},
    {19, I::SysInfoType8::type},
    {20, I::SysInfoType9::type},
    {21, I::SysInfoType10::type},
    {22, I::SysInfoType11::type},
    {23, I::SysInfoType11bis::type},
    {24, I::SysInfoType12::type},
    {25, I::SysInfoType13::type},
    {26, I::SysInfoType13_1::type},
    {27, I::SysInfoType13_2::type},
    {28, I::SysInfoType13_3::type},
    {29, I::SysInfoType13_4::type},
    {30, I::SysInfoType14::type},
    {31, I::SysInfoType15::type},
    {32, I::SysInfoType15bis::type},
    {33, I::SysInfoType15_1::type},
    {34, I::SysInfoType15_1bis::type},
    {35, I::SysInfoType15_2::type},
    {36, I::SysInfoType15_2bis::type},
    {37, I::SysInfoType15_2ter::type},
    {38, I::SysInfoType15_3::type},
    {39, I::SysInfoType15_3bis::type},
    {40, I::SysInfoType15_4::type},
    {41, I::SysInfoType15_5::type},
    {42, I::SysInfoType15_6::type},
    {43, I::SysInfoType15_7::type},
    {44, I::SysInfoType15_8::type},
    {45, I::SysInfoType16::type},
    {46, I::SysInfoType17::type},
    {47, I::SysInfoType18::type},
    {48, I::SysInfoType19::type},
    {49, I::SysInfoType20::type},
    {50, I::SysInfoTypeSB1::type},
    {51, I::SysInfoTypeSB2::type},
    {57, C::MCCH_Message::type},
    {58, C::MSCH_Message::type},
    {60, P::System_Information_Container::type},
    {140, I::UE_RadioAccessCapabilityInfo::type},
    {141, P::InterRATHandoverInfo::type},
    {142, I::UE_CapabilityContainer_IEs::type},
};
static_assert(sizeof kChannels / sizeof kChannels[0] == 57);

}  // namespace

uint32_t ChannelPdu(int channelType) {
  for (const Channel& c : kChannels)
    if (c.code == channelType) return c.type.id;
  return asn1::kNoType;
}

}  // namespace rrc::umts
