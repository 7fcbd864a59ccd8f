#include "platform/startup_pool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Two huge pages: the arenas' first blocks and an output buffer fit with room
// to spare, and only the pages touched are ever backed.
constexpr std::size_t kPoolBytes = 2 * kHugePage;
constexpr std::size_t kAlign = 64;

std::atomic<bool> gEnabled{false};

class Pool {
 public:
  Pool() {
    // Mapped a huge page larger than needed, so that an aligned region fits;
    // the slack on either side is given back.
    void* raw = mmap(nullptr, kPoolBytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t tail = start + kPoolBytes + kHugePage - (aligned + kPoolBytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kPoolBytes), tail);
    base_ = reinterpret_cast<char*>(aligned);
    // Only a request: where huge pages are off the pool still works, page by
    // page.
    madvise(base_, kPoolBytes, MADV_HUGEPAGE);
#if defined(__SANITIZE_ADDRESS__)
    // Blocks here hold the only pointers to some heap objects (an arena's
    // descriptors own their member tables): the leak checker must look here.
    __lsan_register_root_region(base_, kPoolBytes);
#endif
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void* Take(std::size_t bytes) noexcept {
    if (base_ == nullptr || bytes == 0 || bytes > kPoolBytes) return nullptr;
    const std::size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (need > kPoolBytes - used) return nullptr;
    } while (!used_.compare_exchange_weak(used, used + need, std::memory_order_relaxed));
    return base_ + used;
  }

  bool Holds(const void* p) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto low = reinterpret_cast<std::uintptr_t>(base_);
    return base_ != nullptr && at >= low && at - low < kPoolBytes;
  }

 private:
  char* base_ = nullptr;
  std::atomic<std::size_t> used_{0};
};

// Mapped at the first take after the pool is turned on; never unmapped (the
// blocks in it live as long as the process).
std::atomic<Pool*> gPool{nullptr};

Pool* ThePool() {
  static Pool* const pool = [] {
    Pool* p = new (std::nothrow) Pool;
    gPool.store(p, std::memory_order_release);
    return p;
  }();
  return pool;
}

}  // namespace

void EnableStartupPool() noexcept {
  gEnabled.store(true, std::memory_order_release);
}

void* TakeFromStartupPool(std::size_t bytes) noexcept {
  if (!gEnabled.load(std::memory_order_acquire)) return nullptr;
  Pool* pool = ThePool();
  return pool != nullptr ? pool->Take(bytes) : nullptr;
}

bool InStartupPool(const void* p) noexcept {
  const Pool* pool = gPool.load(std::memory_order_acquire);
  return pool != nullptr && pool->Holds(p);
}

}  // namespace platform
