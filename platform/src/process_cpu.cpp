#include "platform/process_cpu.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

std::optional<uint64_t> ProcessUserTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return {};
  // The command name in brackets may hold blanks and brackets itself: the
  // fields start after its last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // After the name: state (3), ..., utime is field 14.
  for (int i = 3; i <= 14; ++i) {
    if (!(fields >> field)) return {};
  }
  uint64_t ticks = 0;
  try {
    ticks = std::stoull(field);
  } catch (...) {
    return {};
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return {};
  return ticks * (10000000ULL / static_cast<uint64_t>(perSecond));
}

}  // namespace platform
