#pragma once
// Test-only: value notation, as printValueNotation writes it, encoded to PER
// (the schema's variant). Test messages are written as value text and
// encoded with this; it is not part of the decoder libraries.
//
// Accepted besides the printer's own forms: "CONTAINING value" for an OCTET
// or BIT STRING with a contents constraint, "Type : value" for an open type,
// 'hex'H for a BIT STRING, /* comments */ and -- comments.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asn1/tree.h"

namespace asn1 {

struct EncodeResult {
  bool ok = false;
  std::string error;           // what and where, when not ok
  std::vector<uint8_t> bytes;  // the complete encoding, padded to octets
  size_t bits = 0;             // bits before the padding
  uint32_t type = kNoType;     // the type encoded
};

// "value <Type> ::= <value>".
EncodeResult encodeValueText(const Schema& s, std::string_view text);
// A value of the given type, without the heading.
EncodeResult encodeValueText(const Schema& s, uint32_t type, std::string_view value);
// A decoded (or parsed) value tree. With widths, the width of every field
// written is recorded in order (0 for an alignment): the reads a decoder of
// the encoding makes, for benchmarks.
EncodeResult encodeValue(const Schema& s, const Value* v, std::vector<uint8_t>* widths = nullptr);

// Parses value text into a tree in the given Tree's arena (no encoding).
// Returns nullptr with *error set when it does not parse.
const Value* parseValueText(Tree& tree, uint32_t type, std::string_view value, std::string* error);

}  // namespace asn1
