#pragma once
// Packed little-endian records that the extraction exports fill for their
// callers, written field by field at fixed byte offsets (never by casting a
// struct). Offsets are checked against the record's size at compile time;
// list slots are checked against the list's capacity at run time.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>
#include <vector>

namespace rrc::family {

// The writes of one fill into the caller's records, kept so that a fill that
// fails is taken back whole: the records are then as a message that did not
// decode leaves them. Journals nest (an extraction that runs another inside
// its fill, on the same thread); a kept inner journal hands its writes to
// the outer one. A journal that is not kept takes its writes back when it
// ends, last first.
// A fill writes through records only into its caller's memory: a scratch
// record on the stack of a call inside the fill is passed over, but one the
// sanitizers move off the stack would be written after its call returned.
class FillJournal {
 public:
  FillJournal();
  FillJournal(const FillJournal&) = delete;
  FillJournal& operator=(const FillJournal&) = delete;
  ~FillJournal();

  // A value was refused or a write could not be kept: the fill has failed,
  // and nothing more is written under it.
  bool failed() const { return failed_; }
  // The fill stands.
  void Keep() { kept_ = true; }

  // The journal of this thread's fill; nullptr outside one.
  static FillJournal* Current() { return current_; }
  // Marks the current fill failed (outside a fill: nothing).
  static void Refuse() {
    if (current_ != nullptr) current_->failed_ = true;
  }
  // Before n bytes at p are written: false when they must not be (the fill
  // has failed, or their old bytes could not be kept).
  bool Save(uint8_t* p, size_t n) noexcept;

 private:
  struct Saved {
    uint8_t* at;
    size_t n;
  };
  void Undo() noexcept;

  static inline thread_local FillJournal* current_ = nullptr;
  FillJournal* outer_;
  uintptr_t stack_;  // this thread's stack from here up: the frames outside the fill
  std::vector<Saved> saved_;
  std::vector<uint8_t> bytes_;  // the old bytes of saved_, in order
  bool failed_ = false;
  bool kept_ = false;
};

template <size_t Size>
class RecordWriter {
 public:
  static constexpr size_t kSize = Size;
  explicit RecordWriter(void* record) : p_(static_cast<uint8_t*>(record)) {}

  bool valid() const { return p_ != nullptr; }

  template <size_t Offset, class T>
  void Put(T value) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integers only");
    static_assert(Offset + sizeof(T) <= Size, "field past the end of the record");
    if (p_ == nullptr || !Journal(Offset, sizeof(T))) return;
    using U = std::make_unsigned_t<std::conditional_t<std::is_enum_v<T>, int, T>>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) p_[Offset + i] = uint8_t(u >> (8 * i));
  }

  // The value the caller's record holds; 0 for a null record.
  template <size_t Offset, class T>
  T Held() const {
    static_assert(std::is_integral_v<T>, "integers only");
    static_assert(Offset + sizeof(T) <= Size, "field past the end of the record");
    if (p_ == nullptr) return T(0);
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u = U(u | U(U(p_[Offset + i]) << (8 * i)));
    return static_cast<T>(u);
  }

  // Up to Width bytes of src; returns the bytes copied.
  template <size_t Offset, size_t Width>
  size_t Bytes(const void* src, size_t n) {
    static_assert(Offset + Width <= Size, "field past the end of the record");
    if (p_ == nullptr || src == nullptr) return 0;
    if (n > Width) n = Width;
    if (!Journal(Offset, n)) return 0;
    memcpy(p_ + Offset, src, n);
    return n;
  }

  // A NUL-terminated text in a Width-byte field, cut to fit.
  template <size_t Offset, size_t Width>
  void Text(const char* text) {
    static_assert(Width > 0 && Offset + Width <= Size, "field past the end of the record");
    if (p_ == nullptr) return;
    size_t n = text != nullptr ? strnlen(text, Width - 1) : 0;
    if (!Journal(Offset, n + 1)) return;
    if (n) memcpy(p_ + Offset, text, n);
    p_[Offset + n] = 0;
  }

  // Slot i of a list of Capacity elements of ElemSize bytes at Offset; an
  // invalid writer (that writes nothing) past the capacity.
  template <size_t Offset, size_t ElemSize, size_t Capacity>
  RecordWriter<ElemSize> Slot(size_t i) {
    static_assert(Offset + ElemSize * Capacity <= Size, "list past the end of the record");
    if (p_ == nullptr || i >= Capacity) return RecordWriter<ElemSize>(nullptr);
    return RecordWriter<ElemSize>(p_ + Offset + i * ElemSize);
  }

  uint8_t* data() { return p_; }

 private:
  // Keeps the bytes about to be written in the current fill's journal.
  bool Journal(size_t offset, size_t n) {
    FillJournal* j = FillJournal::Current();
    return j == nullptr || j->Save(p_ + offset, n);
  }

  uint8_t* p_;
};

// A bounded list of numbers with its count.
template <class T, size_t Capacity>
struct NumberList {
  T values[Capacity] = {};
  size_t count = 0;
  bool Add(T v) {
    if (count >= Capacity) return false;
    values[count++] = v;
    return true;
  }
  static constexpr size_t capacity() { return Capacity; }
};

// Numbers as text into a caller's buffer: "%d", then separator and "%d" for
// each further entry. An entry that does not fit whole is left out; the text
// stays NUL-terminated.
class NumberText {
 public:
  NumberText(char* out, size_t capacity, const char* separator)
      : out_(out), cap_(capacity), sep_(separator) {
    if (out_ != nullptr && cap_ > 0) out_[0] = 0;
  }
  bool Add(long long v) {
    if (out_ == nullptr || cap_ == 0) return false;
    char piece[32];
    int n = snprintf(piece, sizeof piece, "%s%lld", len_ ? sep_ : "", v);
    if (n < 0 || len_ + size_t(n) + 1 > cap_) return false;
    memcpy(out_ + len_, piece, size_t(n) + 1);
    len_ += size_t(n);
    ++count_;
    return true;
  }
  size_t length() const { return len_; }
  size_t count() const { return count_; }

 private:
  char* out_;
  size_t cap_;
  const char* sep_;
  size_t len_ = 0;
  size_t count_ = 0;
};

}  // namespace rrc::family
