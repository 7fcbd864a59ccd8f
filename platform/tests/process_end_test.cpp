#include "platform/process_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The run ends with the status given, and what an exit handler would have
// done (here: say so on standard error) never happens.
TEST(ProcessEnd, EndsWithTheStatusWithoutExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("an exit handler ran\n", stderr); });
        platform::EndProcessNow(3);
      },
      testing::ExitedWithCode(3), "^$");
}

}  // namespace
