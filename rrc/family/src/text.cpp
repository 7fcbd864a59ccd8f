#include "rrc/family/text.h"

#include <stdio.h>
#include <string.h>

namespace rrc::family {

SignalingText::SignalingText(char* buffer, size_t capacity, bool zeroed)
    : buffer_(buffer), capacity_(capacity), used_(zeroed ? 1 : capacity) {
  // Zeroing a whole static buffer that is still all zeros would fault in
  // every one of its pages, in every process that loads the library.
}

void SignalingText::Clear() {
  memset(buffer_, 0, used_);
  length_ = 0;
  used_ = 1;
}

size_t SignalingText::Append(const char* text, size_t n) {
  if (text == nullptr) return 0;
  if (n > Room()) n = Room();
  memcpy(buffer_ + length_, text, n);
  length_ += n;
  buffer_[length_] = '\0';
  if (length_ + 1 > used_) used_ = length_ + 1;
  return n;
}

size_t SignalingText::Append(const char* text) {
  return text == nullptr ? 0 : Append(text, strlen(text));
}

int SignalingText::AppendFormattedV(const char* format, va_list args) {
  char piece[kPieceLimit + 1] = {};
  int n = vsnprintf(piece, sizeof piece, format, args);
  if (n < 0) return 0;
  if (size_t(n) > kPieceLimit) n = int(kPieceLimit);
  return int(Append(piece, size_t(n)));
}

int SignalingText::AppendFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = AppendFormattedV(format, args);
  va_end(args);
  return n;
}

}  // namespace rrc::family
