#include "platform/process_end.h"

#include <unistd.h>

// Defined only in a build instrumented for profile feedback, whose counts are
// otherwise written by an exit handler that never runs here.
extern "C" void __gcov_dump(void) __attribute__((weak));

namespace platform {

void EndProcessNow(int status) noexcept {
  if (__gcov_dump != nullptr) __gcov_dump();
  _exit(status);
}

}  // namespace platform
