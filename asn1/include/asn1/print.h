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
