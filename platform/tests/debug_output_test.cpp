/*
 * Checks that debug text reaches stderr, with a newline added, only when the environment enables
 * it, and that a module's folder is found from an address.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/module_path.h"

namespace {

// Serves only as an address inside this program.
void Marker() {}

TEST(DebugOutput, WritesOnlyWhenEnabled) {
  unsetenv("TOVAN_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  platform::DebugOutput("hidden");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("TOVAN_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  platform::DebugOutput("shown");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");

  // Being set is not enough: "0" counts as off.
  setenv("TOVAN_DEBUG_OUTPUT", "0", 1);
  EXPECT_FALSE(platform::DebugOutputEnabled());
  unsetenv("TOVAN_DEBUG_OUTPUT");
}

TEST(ModulePath, FindsTheTestProgramFolder) {
  const std::string folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&Marker));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
}

}  // namespace
