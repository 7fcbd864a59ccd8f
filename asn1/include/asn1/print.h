#pragma once
// Printers of decoded values. Both write through a callback; when the
// callback returns false, printing stops and the printer returns false.

#include <cstddef>
#include <cstdint>

#include "asn1/tree.h"

namespace asn1 {

using Sink = bool (*)(void* ctx, const char* text, size_t len);

// X.680 value notation: "value <Type> ::= " followed by the value, members
// "name value" one per line in braces, CHOICE as "alternative : value",
// BIT STRING 'bits'B, OCTET STRING and open types 'hex'H.
bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx);
// The same without the heading (the value alone, at the given indentation).
bool printValueNotationBody(const Schema& s, const Value* v, int indent, Sink sink, void* ctx);

// Printing contained values in place: an OCTET or BIT STRING with a
// CONTAINING constraint as "CONTAINING value", an open type whose object set
// names its type as "Type : value". Both are decoded once per tree. A value
// that does not decode keeps its hex, followed by a comment with the status
// and the partial value, and is reported.
struct InPlace {
  Tree* tree = nullptr;
  // Members the caller prints itself (left as hex): return true for those.
  // parent is the SEQUENCE, CHOICE or SEQUENCE OF; index the member's.
  bool (*printsItself)(void* ctx, const Schema& s, const Value* parent, uint32_t index) = nullptr;
  void* printsItselfCtx = nullptr;
  // Told of every inner value that does not decode: its member path from the
  // printed value ("a.b[2].c"), the type it was decoded as and the status.
  void (*failed)(void* ctx, const char* path, const char* type, Status status) = nullptr;
  void* failedCtx = nullptr;
};
bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx,
                        const InPlace& inPlace);

// For a caller that gathers the text in a buffer of its own: the printer
// writes straight into it instead of into a block of its own handed over
// piece by piece, which saves copying every character once more.
struct LentBuffer {
  char* at = nullptr;  // where the next text goes
  size_t room = 0;     // bytes free from at
  // Takes the `used` bytes written at `at`, then sets at and room anew, with
  // room for at least `want` bytes (want is 0 at the end of a value). False
  // stops printing, as do less room than asked for and no take at all.
  bool (*take)(LentBuffer* self, size_t used, size_t want) = nullptr;
};
// Value notation as above into a lent buffer; inPlace may be null.
bool printValueNotation(const Schema& s, const Value* v, LentBuffer& lent,
                        const InPlace* inPlace = nullptr);

// "name = value" style: constructed values as "name {", members three spaces
// deeper, "}"; the top value under printName; list items as "name[i]".
struct NamedStyle {
  // Called for every OCTET STRING (after the indentation is written); when
  // null, "name = 0x" and the octets in upper-case hex are written.
  // Returns false to stop printing.
  bool (*octets)(void* hookCtx, const char* name, const uint8_t* data, size_t len, Sink sink,
                 void* sinkCtx) = nullptr;
  void* hookCtx = nullptr;
  int indentStep = 3;
  // Write member names with '_' in place of '-' (as C identifiers).
  bool underscoreNames = false;
};
bool printNamed(const Schema& s, const Value* v, const char* printName, Sink sink, void* ctx,
                const NamedStyle& style = NamedStyle());

// Convenience: print into a std::string-like buffer.
struct StringSink {
  char* buf;
  size_t cap;
  size_t len = 0;
  static bool write(void* self, const char* text, size_t n);
};

}  // namespace asn1
