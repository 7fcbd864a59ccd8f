// The channel-type codes of the WCDMA text exports, from
// channels/text.channels.

#include "rrc/channels/text.h"
#include "umts.h"

namespace rrc::umts {

uint32_t ChannelPdu(int channelType) {
  for (const ChannelRow& c : kTextChannels)
    if (c.code == channelType) return c.pdu;
  return asn1::kNoType;
}

}  // namespace rrc::umts
