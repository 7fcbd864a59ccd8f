// The read API's out-of-line parts.

#include "asn1/read.h"

namespace asn1 {

uint32_t Ref::bits32(uint32_t fallback) const {
  if (!v_ || v_->kind != Kind::BitString) return fallback;
  uint32_t v = 0;
  // The first bit ends up highest: bits 101 give 5. Beyond 32 bits, only the last 32 remain.
  for (uint32_t i = 0; i < v_->count; ++i)
    v = ((v & 0x7FFFFFFFu) << 1) | ((v_->bytes[i / 8] >> (7 - i % 8)) & 1);
  return v;
}

const uint8_t* Ref::octets() const {
  if (!v_) return nullptr;
  switch (v_->kind) {
    case Kind::OctetString:
    case Kind::String:
    case Kind::Open:
      return v_->bytes;
    default:
      return nullptr;
  }
}

size_t Ref::octetCount() const {
  // For other kinds count measures something else, such as bits, so 0 is given.
  return octets() ? v_->count : 0;
}

Ref Ref::contained(Tree& tree) const {
  if (!v_) return Ref();
  DecodeResult r = tree.contained(v_);
  return Ref(r ? r.value : nullptr);
}

Ref Ref::open(Tree& tree, Field f) const {
  // f.index has meaning only within f.type, so a value of another type gives an empty Ref.
  if (!v_ || v_->proto != f.type) return Ref();
  DecodeResult r = tree.open(v_, f.index);
  return Ref(r ? r.value : nullptr);
}

}  // namespace asn1
