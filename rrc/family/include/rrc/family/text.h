#pragma once
// SignalingText: the text buffer that a library's text exports fill and
// return. Appends are bounded: the text always stays NUL-terminated and its
// length is the number of bytes it holds.

#include <stdarg.h>
#include <stddef.h>

namespace rrc::family {

class SignalingText {
 public:
  // A formatted piece longer than this is cut.
  static constexpr size_t kPieceLimit = 1023;

  // zeroed: the buffer holds only zeros already; otherwise the first clear
  // zeroes all of it.
  SignalingText(char* buffer, size_t capacity, bool zeroed = false);
  SignalingText(const SignalingText&) = delete;
  SignalingText& operator=(const SignalingText&) = delete;

  // Empties the text. Only what texts since the last clear used is zeroed:
  // the buffer reads as all zeros afterwards all the same.
  void Clear();
  // Appends n bytes (cut at the capacity); returns the bytes appended.
  size_t Append(const char* text, size_t n);
  size_t Append(const char* text);
  // printf-style piece, cut at kPieceLimit characters and at the capacity;
  // returns the characters appended.
  int AppendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int AppendFormattedV(const char* format, va_list args);

  const char* Text() const { return buffer_; }
  int Length() const { return int(length_); }
  size_t Capacity() const { return capacity_; }
  size_t Room() const { return capacity_ - 1 - length_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  size_t used_;  // bytes that may be non-zero since the last clear
};

}  // namespace rrc::family
