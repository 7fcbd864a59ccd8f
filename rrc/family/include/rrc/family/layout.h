#pragma once
// Field constants of the generated record layouts (rrc/family/gen) and a
// writer that takes them: the offsets and widths come from the layout
// tables, so code names a field and never an offset.

#include <stddef.h>
#include <stdint.h>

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

// A caller's record of the given layout; a null record writes nothing.
template <class Layout>
class Record {
 public:
  explicit Record(void* record) : w_(record) {}
  bool valid() const { return w_.valid(); }
  uint8_t* data() { return w_.data(); }

  template <size_t O, class T, class V>
  void Set(FieldAt<O, T>, V value) {
    static_assert(O + sizeof(T) <= Layout::kSize, "field past the end of the record");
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
