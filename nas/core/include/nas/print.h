#pragma once

// The value printer: a decoded message's value tree as indented text, one
// field a line ("name: value"), appended to a caller's text buffer.

#include <stddef.h>
#include <stdint.h>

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
  void Append(const char* piece, size_t n);
  void AppendChar(char c);
  void AppendBlanks(int n);
  // indent blanks, the name and ": ": the start of a labelled line.
  void AppendLabel(int indent, const char* name);
  void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* Data() const { return text_; }
  size_t Size() const { return used_; }
  bool Truncated() const { return truncated_; }

  NasPrintMemory memory;

 private:
  char* text_;
  size_t capacity_;
  size_t used_ = 0;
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
