#pragma once

// Short copies without a library call: nearly every name, text and octet run
// the decoders copy is a few to a few dozen octets, where the call costs more
// than the move.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace nas {

inline constexpr size_t kCopyShortMax = 64;

// n octets, sizeof(Word) <= n <= 2 * sizeof(Word), in two overlapping moves.
template <class Word>
inline void CopyOverlapping(char* d, const char* s, size_t n) {
  Word a, b;
  memcpy(&a, s, sizeof a);
  memcpy(&b, s + n - sizeof b, sizeof b);
  memcpy(d, &a, sizeof a);
  memcpy(d + n - sizeof b, &b, sizeof b);
}

struct Octets16 {
  char c[16];
};
struct Octets32 {
  char c[32];
};

// Copies n octets, n <= kCopyShortMax, in at most two overlapping moves of
// one fixed width, never reading past the end of src.
inline void CopyShort(void* dst, const void* src, size_t n) {
  auto* d = static_cast<char*>(dst);
  const auto* s = static_cast<const char*>(src);
  if (n >= 32)
    CopyOverlapping<Octets32>(d, s, n);
  else if (n >= 16)
    CopyOverlapping<Octets16>(d, s, n);
  else if (n >= 8)
    CopyOverlapping<uint64_t>(d, s, n);
  else if (n >= 4)
    CopyOverlapping<uint32_t>(d, s, n);
  else if (n >= 2)
    CopyOverlapping<uint16_t>(d, s, n);
  else if (n != 0)
    *d = *s;
}

}  // namespace nas
