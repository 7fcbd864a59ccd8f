#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform {

// User-mode CPU time that a process has used, in 100-nanosecond units, from
// /proc/<pid>/stat; empty when the process is gone or cannot be read.
std::optional<uint64_t> ProcessUserTime(pid_t pid);

}  // namespace platform
