#pragma once
// Reading decoded values through the generated member constants. A Ref is
// null-safe: a step through an absent member, an alternative not chosen or an
// item past the end gives a null Ref, and every read of a null Ref gives the
// fallback the caller names.
//
// Presence means "encoded": a member filled in from its DEFAULT is not
// present, but a value read of it gives the default.

#include <cstddef>
#include <cstdint>

#include "asn1/tree.h"

namespace asn1 {

class Ref {
 public:
  Ref() = default;
  explicit Ref(const Value* v) : v_(v) {}

  const Value* value() const { return v_; }
  // A value is there (encoded or filled from a DEFAULT).
  explicit operator bool() const { return v_ != nullptr; }
  // The value was encoded.
  bool present() const { return v_ && !(v_->flags & kDefaulted); }

  // SEQUENCE member or CHOICE alternative; null when absent, not chosen or
  // when the constant belongs to another type.
  Ref operator[](Field f) const { return Ref(v_ ? v_->get(f) : nullptr); }
  // SEQUENCE OF item.
  Ref operator[](size_t i) const { return Ref(v_ ? v_->at(i) : nullptr); }
  Ref item(size_t i) const { return (*this)[i]; }
  size_t size() const { return v_ ? v_->size() : 0; }
  bool isType(TypeId t) const { return v_ && v_->isType(t); }

  // INTEGER; the fallback also for a value of an unsigned 64-bit type past INT64_MAX.
  int64_t integer(int64_t fallback = 0) const {
    return v_ && v_->kind == Kind::Integer && !((v_->flags & kUnsignedInt) && v_->i < 0) ? v_->i
                                                                                         : fallback;
  }
  // INTEGER as unsigned: the whole range of an unsigned 64-bit type; the
  // fallback for a negative value.
  uint64_t unsignedInteger(uint64_t fallback = 0) const {
    return v_ && v_->kind == Kind::Integer && ((v_->flags & kUnsignedInt) || v_->i >= 0)
               ? uint64_t(v_->i)
               : fallback;
  }
  // ENUMERATED: the 0-based item index (an unknown extension item included;
  // the decoder refuses an index past 2^31 - 2, so that it fits 32 bits).
  int64_t enumerated(int64_t fallback = -1) const {
    return v_ && v_->kind == Kind::Enumerated ? v_->i : fallback;
  }
  bool boolean(bool fallback = false) const {
    return v_ && v_->kind == Kind::Boolean ? v_->i != 0 : fallback;
  }
  // CHOICE: the 1-based position of the chosen alternative (an unknown
  // extension alternative's too, at most 2^31 - 1); 0 when none.
  uint32_t choice() const { return v_ && v_->kind == Kind::Choice ? v_->count + 1 : 0; }
  // The chosen alternative's value, whichever it is.
  Ref chosen() const {
    return Ref(v_ && v_->kind == Kind::Choice && !(v_->flags & kUnknownAlt) ? v_->chosen : nullptr);
  }

  // BIT STRING: number of bits, the octets (first bit = MSB of octet 0).
  uint32_t bitCount() const { return v_ && v_->kind == Kind::BitString ? v_->count : 0; }
  const uint8_t* bitOctets() const {
    return v_ && v_->kind == Kind::BitString ? v_->bytes : nullptr;
  }
  // The first min(bits, 64) bits as a number, most significant first.
  uint64_t bits(uint64_t fallback = 0) const {
    return v_ && v_->kind == Kind::BitString ? v_->bitsValue() : fallback;
  }
  // The bits folded into 32: up to 32 bits their value, more their last 32.
  uint32_t bits32(uint32_t fallback = 0) const;
  bool bit(uint32_t n) const { return n < bitCount() && ((v_->bytes[n / 8] >> (7 - n % 8)) & 1); }

  // OCTET STRING, character strings and open types: the octets and their count.
  const uint8_t* octets() const;
  size_t octetCount() const;

  // The value of a CONTAINING constraint, decoded once per tree; null when
  // there is none or it does not decode.
  Ref contained(Tree& tree) const;
  // This SEQUENCE's open-type member decoded as its table constraint says.
  Ref open(Tree& tree, Field f) const;

 private:
  const Value* v_ = nullptr;
};

inline Ref read(const DecodeResult& r) {
  return Ref(r.value);
}

}  // namespace asn1
