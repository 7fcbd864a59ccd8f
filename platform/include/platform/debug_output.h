#pragma once

#include <string_view>

namespace platform {

// Stand-in for the debugger output channel: a line on standard error, written
// only while TOVAN_DEBUG_OUTPUT is set to a non-empty value other than "0".
void DebugOutput(std::string_view text);

bool DebugOutputEnabled();

}  // namespace platform
