#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace server {

using ByteView = std::span<const std::uint8_t>;

// Field descriptors of a byte layout (see packet_layouts.txt): the offset of
// the field inside its layout, and its width.
template <class T>
struct IntField {
  std::size_t offset;
  static constexpr std::size_t size = sizeof(T);
};
using I32Field = IntField<std::int32_t>;
using U16Field = IntField<std::uint16_t>;
using U8Field = IntField<std::uint8_t>;

struct TextField {
  std::size_t offset;
  std::size_t size;
};

// Reads of the layout fields through the one bounded reader: a byte beyond
// the end of the range reads as zero, so a short packet never leads to a read
// past its end.
class ByteReader : public platform::ByteReader {
 public:
  explicit ByteReader(ByteView data, std::size_t base = 0) : platform::ByteReader(data, base) {}

  template <class T>
  T Get(IntField<T> f) const {
    return At<T>(f.offset);
  }

  // The text of a zero-terminated field; a field without a terminator gives
  // all of its bytes.
  std::string Text(TextField f) const {
    std::string s;
    for (std::size_t i = 0; i < f.size; ++i) {
      const std::uint8_t b = Byte(f.offset + i);
      if (b == 0) break;
      s.push_back(static_cast<char>(b));
    }
    return s;
  }

  // Raw bytes of a field, zero beyond the end of the range.
  void Copy(TextField f, std::uint8_t* out) const {
    for (std::size_t i = 0; i < f.size; ++i) out[i] = Byte(f.offset + i);
  }
};

// Little-endian writes at explicit offsets into a byte range; a write that
// would not fit is dropped.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> data, std::size_t base = 0)
      : data_(data), base_(base) {}

  template <class T>
  void Put(IntField<T> f, T value) {
    using U = std::make_unsigned_t<T>;
    const U v = static_cast<U>(value);
    if (!Fits(f.offset, sizeof(T))) return;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      data_[base_ + f.offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  // Writes a text into a fixed field, cut so that the terminator fits; the
  // rest of the field becomes zero.
  void PutText(TextField f, std::string_view text) {
    if (!Fits(f.offset, f.size) || f.size == 0) return;
    std::uint8_t* p = data_.data() + base_ + f.offset;
    std::memset(p, 0, f.size);
    const std::size_t n = std::min(text.size(), f.size - 1);
    if (n > 0) std::memcpy(p, text.data(), n);
  }

  // Writes the bytes of a field as they are (no terminator added).
  void PutRaw(TextField f, const std::uint8_t* bytes) {
    if (!Fits(f.offset, f.size)) return;
    std::memcpy(data_.data() + base_ + f.offset, bytes, f.size);
  }

 private:
  bool Fits(std::size_t at, std::size_t size) const {
    return base_ + at <= data_.size() && size <= data_.size() - base_ - at;
  }
  std::span<std::uint8_t> data_;
  std::size_t base_;
};

}  // namespace server
