// Report-configuration containers from hostile bytes: deenc with a
// destination of the size the header records, capped.
#include "cfgunpack/deenc.h"

#include <stdint.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::vector<uint8_t> src(data, data + size);
  uint32_t claimed = 0;
  if (size >= 40) memcpy(&claimed, data + 36, 4);
  // deenc writes at most what the header records; a destination of exactly
  // that size shows any write past it.
  const size_t room = claimed > (16u << 20) ? 0 : claimed;
  std::vector<uint8_t> dst(room ? room : 1);
  int32_t length = 0;
  if (room > 0 || claimed == 0)
    deenc(src.data(), static_cast<int32_t>(src.size()), dst.data(), &length);
  return 0;
}
