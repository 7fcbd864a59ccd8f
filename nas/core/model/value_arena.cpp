#include "nas/value_arena.h"

#include <memory>
#include <vector>

#include "platform/startup_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#define NAS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#else
#define NAS_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace nas {

namespace arena_detail {
thread_local constinit Cursor t_cursor = {nullptr, nullptr, 0, 0, 0, 0, 0};
}  // namespace arena_detail

namespace {

using arena_detail::kAlign;
using arena_detail::t_cursor;

constexpr size_t kFirstBlock = 64 * 1024;

// Blocks grow by doubling and are all kept; emptying only rewinds them. Freed
// pieces stay poisoned under AddressSanitizer until handed out again, so a
// use after free inside a scope is still reported.
class Blocks {
 public:
  // Moves the cursor to a block with room for need bytes.
  void Advance(size_t need) {
    while (current_ + 1 < blocks_.size()) {
      Block& b = blocks_[++current_];
      if (b.size >= need) {
        Point(b);
        return;
      }
    }
    size_t size = blocks_.empty() ? kFirstBlock : blocks_.back().size * 2;
    while (size < need) size *= 2;
    // The first block from the startup pool where the program has one (its
    // pages then come in one fault); operator new[] of std::byte otherwise.
    // Both give memory aligned for any object.
    void* pooled = blocks_.empty() ? platform::TakeFromStartupPool(size) : nullptr;
    blocks_.push_back(
        Block{BlockBytes(pooled != nullptr ? static_cast<std::byte*>(pooled) : new std::byte[size]),
              size});
    Block& b = blocks_.back();
    NAS_POISON(b.data.get(), size);
    const auto start = reinterpret_cast<uintptr_t>(b.data.get());
    if (blocks_.size() == 1) {
      t_cursor.firstLow = start;
      t_cursor.firstHigh = start + size;
    }
    if (t_cursor.low == 0 || start < t_cursor.low) t_cursor.low = start;
    if (start + size > t_cursor.high) t_cursor.high = start + size;
    current_ = blocks_.size() - 1;
    Point(b);
  }

  bool Owns(const void* p) const {
    const auto a = reinterpret_cast<uintptr_t>(p);
    for (const Block& b : blocks_) {
      const auto start = reinterpret_cast<uintptr_t>(b.data.get());
      if (a >= start && a < start + b.size) return true;
    }
    return false;
  }

  void Rewind() {
    for (Block& b : blocks_) NAS_POISON(b.data.get(), b.size);
    current_ = 0;
    if (blocks_.empty()) {
      t_cursor.next = t_cursor.end = nullptr;
    } else {
      Point(blocks_[0]);
    }
  }

 private:
  // A block from the startup pool stays there.
  using BlockBytes = std::unique_ptr<std::byte[], platform::DeleteUnlessPooled>;
  struct Block {
    BlockBytes data;
    size_t size;
  };
  static void Point(Block& b) {
    t_cursor.next = b.data.get();
    t_cursor.end = b.data.get() + b.size;
  }
  std::vector<Block> blocks_;
  size_t current_ = 0;
};

thread_local Blocks t_blocks;

}  // namespace

ValueArenaScope::ValueArenaScope() {
  ++t_cursor.depth;
}

ValueArenaScope::~ValueArenaScope() {
  if (--t_cursor.depth == 0) t_blocks.Rewind();
}

bool InValueArena(const void* p) noexcept {
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (a >= t_cursor.firstLow && a < t_cursor.firstHigh) return true;
  return a >= t_cursor.low && a < t_cursor.high && t_blocks.Owns(p);
}

namespace arena_detail {

void* AllocateSlow(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (t_cursor.depth <= 0) return ::operator new(bytes);
  const size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
  t_blocks.Advance(need);
  return ArenaAllocate(bytes);
}

// Asked of the blocks themselves, not of the scope, so that memory is never
// handed to the heap that the heap did not give.
void FreeSlow(void* p, size_t bytes) noexcept {
  if (t_blocks.Owns(p)) {
    NAS_POISON(p, bytes == 0 ? 1 : bytes);
    return;
  }
  ::operator delete(p);
}

}  // namespace arena_detail

}  // namespace nas
