/*
 * Writes debug text to stderr while TOVAN_DEBUG_OUTPUT is set and neither empty nor "0"; the
 * variable is looked up again on each call.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

bool DebugOutputEnabled() {
  const char* v = std::getenv("TOVAN_DEBUG_OUTPUT");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

void DebugOutput(std::string_view text) {
  if (!DebugOutputEnabled()) return;
  static std::mutex mu;
  // Keeps lines from different threads from mixing.
  std::lock_guard<std::mutex> lock(mu);
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
