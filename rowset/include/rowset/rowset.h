#pragma once

// The record-set file library.
//
// Failures are negative integers (see the library's error codes); 0 or a
// positive count is success.

#include <stdint.h>

#include "platform/export.h"

// 0 for a record-set file ("RSF"), 1 for a side file ("VBF"), 2 for a bundle
// ("RSB"); -9 for anything else or a file that cannot be read.
TOVAN_EXPORT int32_t rsConfirmSignature(const char* path);
