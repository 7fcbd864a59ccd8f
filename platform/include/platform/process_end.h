#pragma once

namespace platform {

// Ends the process at once with `status`: no static destructors, no exit
// handlers, no flush of the C streams (flush them first). For a short run
// whose output is all written, where giving back every block piece by piece
// costs more than the run's own work. A build instrumented for profile
// feedback still writes its counts first.
[[noreturn]] void EndProcessNow(int status) noexcept;

}  // namespace platform
