// The value arena: nodes made in a scope come from the thread's blocks and
// die with them (AddressSanitizer reports a node used after its scope); nodes
// made outside go to the heap whenever they are freed.
#include "nas/value_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "nas/values.h"

namespace nas {
namespace {

TEST(ValueArena, ScopeBlocksAreReusedAndHeapValuesStayHeap) {
  NasBinaryDesc wide("Wide", 8 * 100000, true);  // beyond the first block
  NasIntDesc small("Small", 8);
  // Made before any scope: a heap node freed inside one goes back to the heap
  // (LeakSanitizer would report it otherwise).
  auto* outside = new NasIntValue(&small, 1);
  const void* first = nullptr;
  for (int round = 0; round < 3; ++round) {
    ValueArenaScope scope;
    auto* a = new NasIntValue(&small, 2);
    if (round == 0) first = a;
    // Every round starts from the same rewound block.
    EXPECT_EQ(static_cast<const void*>(a), first);
    {
      ValueArenaScope inner;  // shares the outer scope: nothing is rewound here
      auto* big = new NasBinaryValue(&wide);
      EXPECT_EQ(big->byteCapacity, 100000u);
      big->bytes[99999] = 0xFF;
      delete big;
    }
    auto* b = new NasIntValue(&small, 3);
    EXPECT_NE(static_cast<const void*>(b), first);
    delete a;
    delete b;
    if (round == 1) delete outside;
  }
}

TEST(ValueArena, ThreadsKeepArenasOfTheirOwn) {
  NasIntDesc small("Small", 8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&small] {
      for (int i = 0; i < 1000; ++i) {
        ValueArenaScope scope;
        std::unique_ptr<NasValue> v(new NasIntValue(&small, i));
        ASSERT_EQ(static_cast<NasIntValue*>(v.get())->value, i);
      }
    });
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace nas
