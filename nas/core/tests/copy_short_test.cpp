#include "nas/copy_short.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Every length up to the bound, from a source that ends where its page
// does, with an unreadable page behind it: a move that reads past the end
// faults. The octets around the destination stay as they were.
TEST(CopyShort, CopiesEveryLengthExactlyWithoutReadingPastTheSource) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* base = static_cast<char*>(map);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  for (size_t i = 0; i < page; ++i) base[i] = static_cast<char>(i * 7 + 1);
  for (size_t n = 0; n <= nas::kCopyShortMax; ++n) {
    const char* src = base + page - n;
    std::vector<char> dst(nas::kCopyShortMax + 32, '#');
    nas::CopyShort(dst.data() + 16, src, n);
    EXPECT_EQ(memcmp(dst.data() + 16, src, n), 0) << n;
    for (size_t k = 0; k < dst.size(); ++k) {
      if (k < 16 || k >= 16 + n) {
        EXPECT_EQ(dst[k], '#') << n << " at " << k;
      }
    }
  }
  munmap(map, 2 * page);
}

}  // namespace
