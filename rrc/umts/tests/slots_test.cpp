// Decoder slots through SigvaneInit, SigvaneTermination and the key of the
// text export, each test on a freshly loaded library.

#include "umts_test.h"

namespace umtstest {
namespace {

using InitFn = int (*)();
using TermFn = int (*)(int);

TEST(UmtsSlots, LoadTakesSlotZeroForKeyZero) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto init = lib.fn<InitFn>("SigvaneInit");
  auto term = lib.fn<TermFn>("SigvaneTermination");
  EXPECT_EQ(init(), 1);
  EXPECT_EQ(init(), 2);
  EXPECT_EQ(term(2), 1);
  EXPECT_EQ(term(2), 0);
  EXPECT_EQ(term(12345), 0);
  // With slot 0 freed, the next init takes it and returns 0.
  EXPECT_EQ(term(0), 1);
  EXPECT_EQ(init(), 0);
}

TEST(UmtsSlots, KeyBindsOnceAndReleases) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto init = lib.fn<InitFn>("SigvaneInit");
  auto term = lib.fn<TermFn>("SigvaneTermination");
  const Bytes pcch = Hex("00");  // any text call binds the key
  lib.Text(6, pcch, 7);
  lib.Text(6, pcch, 7);
  // Key 7 holds slot 1; a new init takes slot 2.
  EXPECT_EQ(init(), 2);
  EXPECT_EQ(term(7), 1);
  EXPECT_EQ(term(7), 0);
  EXPECT_EQ(init(), 1);
}

TEST(UmtsSlots, AllSlotsInUseShareSlotZero) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto init = lib.fn<InitFn>("SigvaneInit");
  auto term = lib.fn<TermFn>("SigvaneTermination");
  for (int i = 1; i < 100; ++i) ASSERT_EQ(init(), i);
  EXPECT_EQ(init(), 0);
  // A new key is not recorded: releasing it finds nothing.
  lib.Text(6, Hex("00"), 5000);
  EXPECT_EQ(term(5000), 0);
  // The key -1 marks free entries: it shares slot 0 and is never bound.
  lib.Text(6, Hex("00"), -1);
  EXPECT_EQ(term(-1), 0);
  EXPECT_EQ(term(99), 1);
  EXPECT_EQ(init(), 99);
}

}  // namespace
}  // namespace umtstest
