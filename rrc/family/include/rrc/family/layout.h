#pragma once
// Field constants of the generated record layouts (rrc/family/gen) and a
// writer that takes them: the offsets and widths come from the layout
// tables, so code names a field and never an offset.

#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <type_traits>

#include "rrc/family/record.h"

namespace rrc::family {

template <size_t Offset, class T>
struct FieldAt {
  static constexpr size_t kOffset = Offset;
  static constexpr size_t kEnd = Offset + sizeof(T);
  using Type = T;
};
template <size_t Offset, size_t Width>
struct TextAt {
  static constexpr size_t kOffset = Offset;
  static constexpr size_t kWidth = Width;
  static constexpr size_t kEnd = Offset + Width;
};
template <size_t Offset, size_t Width>
struct BytesAt {
  static constexpr size_t kOffset = Offset;
  static constexpr size_t kWidth = Width;
  static constexpr size_t kEnd = Offset + Width;
};
template <size_t Offset, class Entry, size_t Count>
struct ListAt {
  static constexpr size_t kOffset = Offset;
  static constexpr size_t kCount = Count;
  static constexpr size_t kEnd = Offset + Entry::kSize * Count;
  using EntryLayout = Entry;
};

// Whether a number field of type T keeps v without losing a bit: from the
// least value of T's width taken as signed to the most taken as unsigned, so
// a negative INTEGER keeps its two's complement and an unsigned fold its
// bits, as the caller reads them. A value past that would wrap, and the
// wrapped number may name another item (an ENUMERATED index or CHOICE
// position past the root read as a root item). Always true, at compile time,
// for a type no wider than the field.
template <class T, class V>
constexpr bool FieldKeeps(V v) {
  static_assert(std::is_integral_v<T>, "number fields only");
  if constexpr (std::is_enum_v<V>) {
    return FieldKeeps<T>(static_cast<std::underlying_type_t<V>>(v));
  } else {
    static_assert(std::is_integral_v<V>, "integers only");
    if constexpr (sizeof(V) <= sizeof(T)) {
      return true;
    } else if constexpr (std::is_signed_v<V>) {
      const int64_t x = int64_t(v);
      return x < 0 ? x >= int64_t(std::numeric_limits<std::make_signed_t<T>>::min())
                   : uint64_t(x) <= uint64_t(std::numeric_limits<std::make_unsigned_t<T>>::max());
    } else {
      return uint64_t(v) <= uint64_t(std::numeric_limits<std::make_unsigned_t<T>>::max());
    }
  }
}

// A caller's record of the given layout; a null record writes nothing.
template <class Layout>
class Record {
 public:
  explicit Record(void* record) : w_(record) {}
  bool valid() const { return w_.valid(); }
  uint8_t* data() { return w_.data(); }

  // A value the field cannot keep is not written, and fails the fill (the
  // extraction then returns as for a message that does not decode).
  template <size_t O, class T, class V>
  void Set(FieldAt<O, T>, V value) {
    static_assert(O + sizeof(T) <= Layout::kSize, "field past the end of the record");
    if (!FieldKeeps<T>(value)) {
      FillJournal::Refuse();
      return;
    }
    w_.template Put<O, T>(static_cast<T>(value));
  }
  // What the caller's record holds in the field (counts kept over calls).
  template <size_t O, class T>
  T Held(FieldAt<O, T>) const {
    return w_.template Held<O, T>();
  }
  // A NUL-terminated text cut to its field.
  template <size_t O, size_t W>
  void Set(TextAt<O, W>, const char* text) {
    w_.template Text<O, W>(text);
  }
  // Up to the field's width; returns the bytes copied.
  template <size_t O, size_t W>
  size_t Set(BytesAt<O, W>, const void* src, size_t n) {
    return w_.template Bytes<O, W>(src, n);
  }
  // Entry i of a list; a record that writes nothing past the list's count.
  template <size_t O, class E, size_t C>
  Record<E> Entry(ListAt<O, E, C>, size_t i) {
    return Record<E>(w_.template Slot<O, E::kSize, C>(i).data());
  }

 private:
  RecordWriter<Layout::kSize> w_;
};

}  // namespace rrc::family
