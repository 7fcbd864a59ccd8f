#pragma once

#include <stdint.h>

#include "platform/export.h"

// Unpacks a report-configuration container.
//
// `dst` must have room for the unpacked size recorded at offset 36 of the
// container header; deenc never writes more than that many bytes. `*dstLen` is
// set to 0 first and receives the result's length on success. Returns 1 on
// success, 0 on any failure, in which case `dst` is left as it was.
TOVAN_EXPORT unsigned char deenc(const unsigned char* src, int32_t srcLen, unsigned char* dst,
                                 int32_t* dstLen);
