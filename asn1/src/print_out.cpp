/*
 * Appends printed text to a fixed buffer, whole pieces only.
 */
#include <cstring>

#include "asn1/print.h"

namespace asn1 {

bool StringSink::write(void* self, const char* text, size_t n) {
  auto* s = static_cast<StringSink*>(self);
  // The extra 1 keeps room for the terminating zero.
  if (s->len + n + 1 > s->cap) return false;
  std::memcpy(s->buf + s->len, text, n);
  s->len += n;
  s->buf[s->len] = 0;
  return true;
}

}  // namespace asn1
