#pragma once

// The bounded byte reader of the record-set files and the server's packets:
// little-endian reads at explicit offsets (from a base) and reads that move a
// cursor. One rule for a read past the end: the bytes that are not there read
// as zero (a string or byte block past the end reads as empty), and the
// reader remembers it (ok() turns false). Nothing is ever read past the range.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::size_t base = 0)
      : data_(data), size_(size), base_(base), pos_(base) {}
  explicit ByteReader(std::span<const std::uint8_t> data, std::size_t base = 0)
      : ByteReader(data.data(), data.size(), base) {}

  // False once any read has gone past the end.
  bool ok() const { return ok_; }

  // ---- At explicit offsets from the base ----------------------------------

  // True when the whole of [at, at + n) lies inside the range.
  bool Has(std::size_t at, std::size_t n) const {
    return base_ <= size_ && at <= size_ - base_ && n <= size_ - base_ - at;
  }
  std::uint8_t Byte(std::size_t at) const {
    if (!Has(at, 1)) {
      ok_ = false;
      return 0;
    }
    return data_[base_ + at];
  }
  template <class T>
  T At(std::size_t at) const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(Byte(at + i)) << (8 * i);
    return static_cast<T>(v);
  }

  // ---- At the cursor --------------------------------------------------------

  // The cursor's offset in the range, and the bytes after it.
  std::size_t offset() const { return pos_; }
  std::size_t remaining() const { return ok_ && pos_ <= size_ ? size_ - pos_ : 0; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Next(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Next(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Next(4)); }
  std::uint64_t U64() { return Next(8); }
  // A u16 length followed by that many bytes.
  std::string Str16() {
    const std::uint16_t n = U16();
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    if (!Need(n)) return {};
    std::vector<std::uint8_t> v(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return v;
  }
  void Skip(std::size_t n) {
    if (Need(n)) pos_ += n;
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || pos_ > size_ || n > size_ - pos_) ok_ = false;
    return ok_;
  }
  std::uint64_t Next(std::size_t n) {
    if (!Need(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t base_;
  std::size_t pos_;
  mutable bool ok_ = true;
};

}  // namespace platform
