#pragma once

// Room for the blocks a short-lived program fills as it starts: the first
// blocks of its arenas and its output buffer. Each fresh 4 KiB page costs a
// fault at its first touch, and on a virtual machine whose page tables are
// shadowed a fault costs about as much as decoding a dozen messages; a few
// hundred of them are most of a short run. The pool is one region the kernel
// may back with 2 MiB pages (transparent huge pages where it offers them on
// request), so the whole start pays for one fault; where it does not, the
// pages are touched one by one as before.
//
// Off until the program turns it on: the pool is never given back, so a host
// that loads and unloads libraries must not have them draw from it.

#include <cstddef>

namespace platform {

// Turns the pool on for this process (from main, before the first block is
// taken).
void EnableStartupPool() noexcept;

// Zeroed room for `bytes`, aligned to 64 bytes, that lasts as long as the
// process; nullptr when the pool is off, cannot be mapped, or has no room
// left, and the caller then allocates as usual. Thread-safe.
void* TakeFromStartupPool(std::size_t bytes) noexcept;

// Whether p points into the pool: a block taken from it is never freed.
bool InStartupPool(const void* p) noexcept;

// The deleter of a block taken from the pool or, when the pool had none,
// from new[]: the pool's blocks stay where they are.
struct DeleteUnlessPooled {
  template <class T>
  void operator()(T* p) const noexcept {
    if (!InStartupPool(p)) delete[] p;
  }
};

}  // namespace platform
