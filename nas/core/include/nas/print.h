#pragma once

// The value printer: a decoded message's value tree as indented text, one
// field a line ("name: value"), appended to a caller's text buffer.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "nas/copy_short.h"
#include "nas/message_set.h"
#include "nas/sms_layers.h"
#include "nas/types.h"
#include "nas/values.h"

namespace nas {

// Values that the printer remembers from one member for a later one: the
// type of number for an SMS address, the character set and the user-data
// header element for an SMS text, the NRI of the last identity's digits for
// its identity type, and the kind and direction of the RP message inside
// CP-DATA for the TPDU inside it. They start fresh with every output (one per
// export call), so that nothing of an earlier message colours a later one.
struct NasPrintMemory {
  int32_t typeOfNumber = -1;
  int32_t charSet = -1;
  int32_t elementId = -1;
  uint32_t nri = 0xFFFF;
  RpLayerState rp;
};

// A caller's NUL-terminated text buffer of `capacity` bytes and its running
// length. Text lands after the first NUL; the buffer always stays
// NUL-terminated and nothing is ever written past `capacity` - a piece that
// does not fit is cut and Truncated() turns true. The running length grows by
// the characters actually appended.
class NasText {
 public:
  NasText(char* text, size_t capacity, int32_t* textLength);

  void Append(const char* piece);
  // Short pieces, as nearly all are, go in place without a library call.
  void Append(const char* piece, size_t n) {
    if (n - 1 < kShortPiece && n < Room()) {
      CopyShort(text_ + used_, piece, n);
      Took(n);
    } else {
      AppendLong(piece, n);
    }
  }
  void AppendChar(char c) {
    if (Room() > 1) {
      text_[used_] = c;
      Took(1);
    } else {
      AppendLong(&c, 1);
    }
  }
  // The decimal digits of magnitude, at least minDigits of them (leading
  // zeros), a '-' in front when negative, and tail behind (up to two
  // characters, "" for none): written in place, not assembled elsewhere and
  // copied, since numbers end most lines of the text.
  void AppendNumber(uint32_t magnitude, bool negative, const char* tail, size_t minDigits = 1) {
    size_t digits = DigitCount(magnitude);
    if (digits < minDigits) digits = minDigits < 16 ? minDigits : 16;
    const size_t tailSize = tail[0] == '\0' ? 0 : tail[1] == '\0' ? 1 : 2;
    const size_t n = (negative ? 1 : 0) + digits + tailSize;
    char spare[32];
    char* p = n < Room() ? text_ + used_ : spare;
    char* const start = p;
    if (negative) *p++ = '-';
    for (size_t i = tailSize; i-- > 0;) p[digits + i] = tail[i];
    PutDigits(p, magnitude, digits);
    if (start == spare)
      AppendLong(spare, n);
    else
      Took(n);
  }
  void AppendSigned(int32_t v, const char* tail) {
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    AppendNumber(magnitude, v < 0, tail);
  }
  // Room for n octets at the end of the text, to be written in place and
  // counted with Commit(n); nullptr when they do not all fit.
  char* Reserve(size_t n) { return n < Room() ? text_ + used_ : nullptr; }
  void Commit(size_t n) { Took(n); }
  void AppendBlanks(int n) {
    if (n <= 0) return;
    if (static_cast<size_t>(n) < Room()) {
      FillBlanks(text_ + used_, static_cast<size_t>(n));
      Took(static_cast<size_t>(n));
    } else {
      AppendBlanksLong(static_cast<size_t>(n));
    }
  }
  // indent blanks, the name and ": ": the start of a labelled line.
  void AppendLabel(int indent, const char* name);
  void AppendLabel(int indent, const char* name, size_t n) {
    const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
    const size_t total = blanks + n + 2;
    // The members read once: the characters written below may alias them.
    const size_t used = used_;
    if (total >= capacity_ - used) {
      AppendLabelLong(indent, name, n);
      return;
    }
    // One write for the whole label: labels start most lines of the text.
    char* p = PutText(PutBlanks(text_ + used, blanks), name, n);
    p[0] = ':';
    p[1] = ' ';
    p[2] = '\0';
    used_ = used + total;
    *textLength_ += static_cast<int32_t>(total);
  }
  // A line end when newlineFirst is set, indent blanks and an element's
  // number with at least two digits and ": " ("%02u: "), then, when plain is set, the decimal value
  // and the line end: an array's line in one write.
  void AppendItemLine(bool newlineFirst, int indent, uint32_t number, const uint32_t* plain) {
    const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
    const size_t numberDigits = number < 100 ? 2 : DigitCount(number);
    const size_t valueDigits = plain != nullptr ? DigitCount(*plain) : 0;
    const size_t total = (newlineFirst ? 1 : 0) + blanks + numberDigits + 2 +
                         (plain != nullptr ? valueDigits + 1 : 0);
    if (total >= Room()) {
      if (newlineFirst) AppendChar('\n');
      AppendBlanks(indent);
      AppendNumber(number, false, ": ", 2);
      if (plain != nullptr) AppendNumber(*plain, false, "\n");
      return;
    }
    char* p = text_ + used_;
    if (newlineFirst) *p++ = '\n';
    p = PutNumber(PutBlanks(p, blanks), number, numberDigits);
    p[0] = ':';
    p[1] = ' ';
    if (plain != nullptr) {
      PutDigits(p + 2, *plain, valueDigits);
      p[2 + valueDigits] = '\n';
    }
    Took(total);
  }
  void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writers for a line assembled in place after Reserve: each puts its
  // piece at p and returns the end of it.
  static char* PutBlanks(char* p, size_t n) {
    FillBlanks(p, n);
    return p + n;
  }
  static char* PutText(char* p, const char* piece, size_t n) {
    if (n - 1 < kShortPiece)
      CopyShort(p, piece, n);
    else if (n != 0)
      memcpy(p, piece, n);
    return p + n;
  }
  // The decimal digits of magnitude, DigitCount(magnitude) of them.
  static char* PutNumber(char* p, uint32_t magnitude, size_t digits) {
    PutDigits(p, magnitude, digits);
    return p + digits;
  }
  static size_t DigitCount(uint32_t v) {
    size_t digits = 1;
    for (; v >= 100; v /= 100) digits += 2;
    return v >= 10 ? digits + 1 : digits;
  }

  const char* Data() const { return text_; }
  size_t Size() const { return used_; }
  bool Truncated() const { return truncated_; }

  NasPrintMemory memory;

 private:
  static constexpr size_t kShortPiece = kCopyShortMax;
  // The octets that still fit, the terminator's included (0 when none: a
  // text without capacity has used nothing).
  size_t Room() const { return capacity_ - used_; }
  // Counts n octets just written in place and terminates the text.
  void Took(size_t n) {
    used_ += n;
    text_[used_] = '\0';
    *textLength_ += static_cast<int32_t>(n);
  }
  void AppendLong(const char* piece, size_t n);
  void AppendBlanksLong(size_t n);
  void AppendLabelLong(int indent, const char* name, size_t n);
  // n blanks at `at`, in word-wide moves: indents start every line.
  static void FillBlanks(char* at, size_t n) {
    constexpr uint64_t kBlanks8 = 0x2020202020202020ull;
    if (n >= 16) {
      // Nested members sit deep: sixteen at a move, the last one overlapping.
      static constexpr char kBlanks16[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      char* const end = at + n;
      for (; end - at > 16; at += 16) memcpy(at, kBlanks16, 16);
      memcpy(end - 16, kBlanks16, 16);
    } else if (n >= 8) {
      memcpy(at, &kBlanks8, 8);
      memcpy(at + n - 8, &kBlanks8, 8);
    } else if (n >= 4) {
      constexpr uint32_t kBlanks4 = 0x20202020u;
      memcpy(at, &kBlanks4, 4);
      memcpy(at + n - 4, &kBlanks4, 4);
    } else if (n != 0) {
      at[0] = ' ';
      at[n / 2] = ' ';
      at[n - 1] = ' ';
    }
  }
  // The decimal digits of v, which has at most `digits` of them, at p
  // (leading zeros fill the rest), two at a time.
  static void PutDigits(char* p, uint32_t v, size_t digits) {
    struct Pairs {
      char c[200];
      constexpr Pairs() : c() {
        for (int i = 0; i < 100; ++i) {
          c[2 * i] = static_cast<char>('0' + i / 10);
          c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
      }
    };
    static constexpr Pairs kPairs;
    size_t i = digits;
    for (; i >= 2; i -= 2, v /= 100) memcpy(p + i - 2, kPairs.c + 2 * (v % 100), 2);
    if (i != 0) p[0] = static_cast<char>('0' + v);
  }

  char* text_;
  size_t capacity_;
  size_t used_ = 0;
  // The caller's running length; never nullptr (a caller without one gets
  // a counter of this thread's that nobody reads), so that the appends,
  // which make most of the printing, need not ask.
  int32_t* textLength_;
  bool truncated_ = false;
};

// Appends the NUL-terminated piece.
void AppendText(NasText& out, const char* piece);

// The sibling decoder libraries that some members' octets are handed to. The
// shared library installs its loaders; without them (or when a call reports
// false) those members print as the general rule leaves them.
struct NasSiblingCalls {
  // SS facility octets: appends the sibling's text to out.
  bool (*facility)(const uint8_t* octets, int32_t count, NasText& out);
  // An RRC container (kind 12 or 13): the text into out (capacity bytes) and
  // its length into *outLength.
  bool (*rrcContainer)(const uint8_t* octets, int32_t count, int32_t kind, char* out,
                       size_t capacity, int32_t* outLength);
};
// Installs calls (nullptr: none). The printer keeps the pointer.
void SetSiblingCalls(const NasSiblingCalls* calls);

// Decodes a message carried inside a member (the RP message of CP-DATA, the
// TPDU of an RP message) with the decoder of `set` and converts it: a value
// tree the caller owns, or nullptr when it does not decode. The shared
// library installs the catalogue's; without one those members print only
// their own line.
using NasNestedDecoder = NasValue* (*)(MessageSetId set, const uint8_t* data, int32_t bitLength);
void SetNestedDecoder(NasNestedDecoder decoder);

// Prints one value node of any kind at `indent` blanks; the entry point for a
// whole message (indent 0) and for every container's children.
void PrintValue(const NasValue* value, int indent, NasText& out);
void PrintStructValue(const NasValue* value, int indent, NasText& out);
void PrintUnionValue(const NasValue* value, int indent, NasText& out);
void PrintIntValue(const NasValue* value, int indent, NasText& out);
void PrintBinaryValue(const NasValue* value, int indent, NasText& out);
void PrintArrayValue(const NasValue* value, int indent, NasText& out);
void PrintEnumValue(const NasValue* value, int indent, NasText& out);
void PrintAsciiValue(const NasValue* value, int indent, NasText& out);

// Whether the printer writes the values of the enumerated type in a form of
// its own (the item text alone, an amount with its unit) rather than as
// "N (item)": told by the type, so that every value of it, those printed as
// "N (item)" too, can be given the same form beside its number.
bool HasOwnEnumForm(const NasEnumDesc* type);

// Index of the first member named exactly `name`, or the member count.
uint32_t FindMemberIndex(const NasCompositeDesc* type, const char* name);

// Copies *length characters of source into destination (capacity bytes,
// always NUL-terminated), writing indent blanks in front of the first
// character of every line. *length returns the characters written; a block
// that does not fit is cut.
void AppendIndentedBlock(const char* source, char* destination, size_t capacity, int indent,
                         int32_t* length);

// Big-endian 16-bit characters (at most 511, up to the first 0 character; an
// odd last octet is a character with a zero low octet) as UTF-8 into out (capacity bytes, at most
// 1024 used), NUL-terminated; characters that do not fit whole are left
// out. Returns the bytes written, the NUL included (0 when capacity is 0).
int Ucs2BeToAnsi(const uint8_t* octets, int count, char* out, size_t capacity);

// 8-bit text made printable into out (capacity bytes), NUL-terminated: 0x00
// and blanks as blanks, a newline followed by 33 blanks, printable ASCII as
// itself, a double-byte pair of the Korean code page (0xA180..0xC8FF) kept,
// anything else as ".". Stops when out is full; returns the characters
// written, the NUL not counted.
int CopyPrintableText(const uint8_t* octets, int count, char* out, size_t capacity);

}  // namespace nas
