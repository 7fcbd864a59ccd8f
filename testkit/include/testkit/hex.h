#pragma once

// Hex fixtures in tests read as the tools read hex: one parser, shipped with
// the tools.
#include "cli/hex.h"

namespace testkit {

using cli::FormatHex;
using cli::ParseHex;

}  // namespace testkit
