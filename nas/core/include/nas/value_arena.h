#pragma once

// Memory for one decode-and-print call. Printing a message builds a value
// tree of many small nodes and destroys it a moment later; with a scope open,
// nodes, their member slots and bit buffers come from blocks this thread
// keeps between calls, so a warm call makes no heap allocation for them.
// Without a scope everything goes to the heap as before. Nothing allocated in
// a scope may outlive it.

#include <stddef.h>
#include <stdint.h>

#include <cstddef>
#include <new>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace nas {

// Opens the thread's arena for the life of the object; the arena is emptied
// when the outermost scope closes. Nested scopes share the outer one.
class ValueArenaScope {
 public:
  ValueArenaScope();
  ~ValueArenaScope();
  ValueArenaScope(const ValueArenaScope&) = delete;
  ValueArenaScope& operator=(const ValueArenaScope&) = delete;
};

namespace arena_detail {

inline constexpr size_t kAlign = alignof(max_align_t);

// The hot part of the thread's arena, plain data so that reaching it costs no
// initialisation check: the free room of the current block, the first block
// (which serves nearly every call), the address range all blocks span, and how
// many scopes are open.
struct Cursor {
  std::byte* next;
  std::byte* end;
  uintptr_t firstLow;
  uintptr_t firstHigh;
  uintptr_t low;
  uintptr_t high;
  int depth;
};
extern thread_local constinit Cursor t_cursor;

void* AllocateSlow(size_t bytes);
void FreeSlow(void* p, size_t bytes) noexcept;

}  // namespace arena_detail

// Aligned to max_align_t; from the arena inside a scope, else the heap. Kept
// inline in every converter: a tree of many small nodes calls it per node.
// The arena's room for bytes when a scope is open and the current block
// still has it; nullptr otherwise (nothing taken). For callers whose common
// case should make no call at all.
[[gnu::always_inline]] inline void* ArenaTryAllocate(size_t bytes) {
  arena_detail::Cursor& c = arena_detail::t_cursor;
  const size_t need = (bytes + arena_detail::kAlign - 1) & ~(arena_detail::kAlign - 1);
  if (c.depth > 0 && need != 0 && static_cast<size_t>(c.end - c.next) >= need) {
    void* p = c.next;
    c.next += need;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
    return p;
  }
  return nullptr;
}

[[gnu::always_inline]] inline void* ArenaAllocate(size_t bytes) {
  if (void* p = ArenaTryAllocate(bytes)) return p;
  return arena_detail::AllocateSlow(bytes);
}

// Gives back what ArenaAllocate gave: arena memory is reclaimed when the
// scope closes, heap memory now. bytes must be what was asked for.
inline void ArenaFree(void* p, size_t bytes) noexcept {
  const arena_detail::Cursor& c = arena_detail::t_cursor;
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (a >= c.firstLow && a < c.firstHigh) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(p, bytes == 0 ? 1 : bytes);
#endif
    return;
  }
  if (a >= c.low && a < c.high) return arena_detail::FreeSlow(p, bytes);
  ::operator delete(p);
}

// Whether p lies in one of this thread's arena blocks.
bool InValueArena(const void* p) noexcept;

// A value-initialised (or, asked, unzeroed) record for one decode, from the
// arena when a scope is open. Records are plain data, so nothing needs destroying but the memory.
template <class T>
class ScratchRecord {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  ScratchRecord() : p_(new (ArenaAllocate(sizeof(T))) T()) {}
  // Not zeroed: for a record whose decoder writes every part it reads back.
  struct Unzeroed {};
  explicit ScratchRecord(Unzeroed) : p_(new (ArenaAllocate(sizeof(T))) T) {}
  ~ScratchRecord() { ArenaFree(p_, sizeof(T)); }
  ScratchRecord(const ScratchRecord&) = delete;
  ScratchRecord& operator=(const ScratchRecord&) = delete;
  T* get() const { return p_; }

 private:
  T* p_;
};

}  // namespace nas
