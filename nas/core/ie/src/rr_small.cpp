#include "nas/ie/rr_small.h"

#include "nas/enums/channel_request.h"

namespace nas {

int DecodeIE_TChType(BitSource data, int32_t pos, TChType* rec, int32_t len) {
  uint32_t v = ReadBits(data, pos, 5);
  if (v == 1) {
    rec->type = 1;
    rec->subchannel = 0;
  } else if (v & 8) {
    rec->type = 8;
    rec->subchannel = v & 7;
  } else if (v & 4) {
    rec->type = 4;
    rec->subchannel = v & 3;
  } else if (v & 2) {
    rec->type = 2;
    rec->subchannel = v & 1;
  }
  return 5;
}

int DecodeIE_RA(BitSource data, int32_t pos, RA* rec, int32_t len) {
  const uint32_t o = ReadBits(data, pos, 8);
  rec->octet = o;
  // One classification serves the decoder and the labels, so the pattern a
  // label shows is always the one the octet matched.
  const enums::ChannelRequestPattern& p = enums::MatchChannelRequest(static_cast<uint8_t>(o));
  rec->category = static_cast<uint32_t>(p.cause);
  if (p.mask != 0xFF) {
    // The random reference: the bits the pattern leaves free, in order.
    uint32_t ref = 0;
    for (int bit = 7; bit >= 0; --bit) {
      if ((p.mask >> bit & 1) == 0) ref = ref << 1 | (o >> bit & 1);
    }
    rec->randomReference = ref;
  }
  return 8;
}

}  // namespace nas
