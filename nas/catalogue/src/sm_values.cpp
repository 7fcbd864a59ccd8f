/*
 * Reads values that come in a short and a full form, choosing by the length given. The full form
 * goes to the fixed-layout decoder; the short one has its leading field read alone.
 */
#include "nas/sm_values.h"

#include "nas/ie/common.h"

namespace nas {

int DecodeIE_TmgiValue(BitSource data, int32_t pos, TmgiValue* rec, int32_t len) {
  const BitSource value = Window(data, pos, len);
  if (len >= TempMobileGroupId::kBits) {
    rec->numbersPresent = 1;
    return DecodeIE_TempMobileGroupId(value, pos, &rec->tmgi, len);
  }
  // numbersPresent keeps the caller's value on this path.
  rec->tmgi.mbmsServiceId =
      ReadField(value, pos, 0, 24, &rec->tmgi.loc[TempMobileGroupId::kMbmsServiceId]);
  return 24;
}

int DecodeIE_MBMSBearerCapabilities(BitSource data, int32_t pos, TwoOctetFields* rec, int32_t len) {
  const BitSource value = Window(data, pos, len);
  if (len >= TwoOctetFields::kBits) return DecodeTwoOctetFields(value, pos, rec, len);
  rec->first = ReadField(value, pos, 0, 8, &rec->loc[TwoOctetFields::kFirst]);
  return 8;
}

}  // namespace nas
