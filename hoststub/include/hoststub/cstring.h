/*
 * Wraps one std::string, s_, in an int-based text interface. Null text pointers are read as empty
 * text. Positions pass through InRange or Start, or are clamped on the spot, before they become a
 * size_t, and Pos turns the standard library's npos back into -1. Mid does the cutting for Left
 * and Right, Lower serves both MakeLower and the caseless comparison, and both formatting methods
 * build their text in VFormat before touching s_.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// The host's 8-bit string class. Text is UTF-8 here (the Windows build held
// ANSI code-page text). Positions and lengths are in bytes and, as in the
// host's class, out-of-range positions are clamped rather than raised.
class CString {
 public:
  CString() = default;
  CString(const char* text) : s_(text ? text : "") {}  // NOLINT: implicit as in the host
  // Copies exactly `length` bytes, zero bytes included, so `text` must have that many readable; a
  // negative length counts as 0.
  CString(const char* text, int length)
      : s_(text ? std::string(text, static_cast<size_t>(std::max(length, 0))) : std::string()) {}
  CString(const std::string& text) : s_(text) {}  // NOLINT
  CString(std::string_view text) : s_(text) {}    // NOLINT
  CString(char c, int repeat = 1) : s_(static_cast<size_t>(std::max(repeat, 0)), c) {}

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const char* GetString() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }  // NOLINT: the host's implicit form
  const std::string& str() const { return s_; }

  char GetAt(int i) const { return InRange(i) ? s_[static_cast<size_t>(i)] : '\0'; }
  char operator[](int i) const { return GetAt(i); }
  void SetAt(int i, char c) {
    if (InRange(i)) s_[static_cast<size_t>(i)] = c;
  }

  CString& operator=(const char* text) {
    s_ = text ? text : "";
    return *this;
  }
  CString& operator=(const std::string& text) {
    s_ = text;
    return *this;
  }
  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(const char* text) {
    if (text) s_ += text;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char c) { return CString(a.s_ + c); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  // Needed beside the CString form: with implicit conversions in both directions, comparing with a
  // literal would otherwise be ambiguous.
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  int Compare(const char* text) const { return Sign(s_.compare(text ? text : "")); }
  int CompareNoCase(const char* text) const {
    std::string other = text ? text : "";
    return Sign(Lower(s_).compare(Lower(other)));
  }

  // -1 when absent.
  int Find(char c, int start = 0) const { return Pos(s_.find(c, Start(start))); }
  // Empty text matches where the search starts: in "abc", Find("", 9) starts at the clamped 3 and
  // returns 3.
  int Find(const char* text, int start = 0) const {
    return Pos(s_.find(text ? text : "", Start(start)));
  }
  int ReverseFind(char c) const { return Pos(s_.rfind(c)); }

  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int count) const {
    // The order matters: with `first` already within the text, the upper bound for `count` cannot
    // be negative. From "hello", Mid(3, 10) clamps the count to 2 and gives "lo"; Mid(-2, 3)
    // starts at 0 and still takes 3 bytes, "hel".
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }
  CString Left(int count) const { return Mid(0, count); }
  CString Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
  }

  // Number of replacements.
  int Replace(const char* from, const char* to) {
    // Copies, so the arguments may point into this string's own text while it is being rewritten.
    std::string f = from ? from : "";
    std::string t = to ? to : "";
    if (f.empty()) return 0;
    int n = 0;
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again: "aa" with "a" to "ab" becomes "abab" and returns 2.
    for (size_t p = s_.find(f); p != std::string::npos; p = s_.find(f, p + t.size())) {
      s_.replace(p, f.size(), t);
      ++n;
    }
    return n;
  }
  int Replace(char from, char to) {
    int n = 0;
    for (char& c : s_)
      if (c == from) c = to, ++n;
    return n;
  }
  int Remove(char c) {
    auto n = std::erase(s_, c);
    return static_cast<int>(n);
  }
  // New length.
  int Delete(int index, int count = 1) {
    if (InRange(index) && count > 0)
      s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
  }
  int Insert(int index, const char* text) {
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), text ? text : "");
    return GetLength();
  }
  int Insert(int index, char c) {
    // A zero character makes this an empty text, so nothing is inserted.
    const char text[2] = {c, '\0'};
    return Insert(index, text);
  }

  CString& MakeUpper() {
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept.
    for (char& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
  }
  CString& MakeLower() {
    s_ = Lower(s_);
    return *this;
  }
  CString& TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i]))) ++i;
    s_.erase(0, i);
    return *this;
  }
  CString& TrimRight() {
    while (!s_.empty() && std::isspace(static_cast<unsigned char>(s_.back()))) s_.pop_back();
    return *this;
  }
  CString& Trim() { return TrimRight().TrimLeft(); }

  // The attribute counts the implicit `this` as argument 1, hence 2 and 3.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    s_ = VFormat(format, args);
    va_end(args);
  }
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    s_ += VFormat(format, args);
    va_end(args);
  }

 private:
  static std::string VFormat(const char* format, va_list args) {
    if (format == nullptr) return {};
    // Measuring the length uses up an argument list, so the first pass works on a copy and `args`
    // is left for the second.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative result is a formatting error; like a zero length, it yields empty text.
    if (n <= 0) return {};
    // vsnprintf writes a closing zero that n does not count: for "42", n is 2, the buffer is 3
    // bytes, and the resize drops the zero.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
  bool InRange(int i) const { return i >= 0 && i < GetLength(); }
  size_t Start(int start) const { return static_cast<size_t>(std::clamp(start, 0, GetLength())); }
  static int Pos(size_t p) { return p == std::string::npos ? -1 : static_cast<int>(p); }

  std::string s_;
};
