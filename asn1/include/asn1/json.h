#pragma once
// JSON form of a decoded value, one value on one line, for programs that
// count and filter what the printers show to people. It follows the value
// notation field for field:
//   SEQUENCE      {"member": value, ...}   (absent members left out)
//   SEQUENCE OF   [value, ...]
//   CHOICE        {"alternative": value}; an extension alternative this
//                 schema lacks as {"$unknown": {"index": N, "hex": "..."}}
//   INTEGER       a number; BOOLEAN true/false; NULL null
//   ENUMERATED    {"name": "item", "number": N} (N the item's index; an
//                 extension item this schema lacks has no name)
//   BIT STRING    {"bits": N, "hex": "..."} (first bit = top bit of the first octet)
//   OCTET STRING, open type, OBJECT IDENTIFIER: "hex" in upper case
//   strings       a JSON string (bytes that are not UTF-8 as \u00XX)
// With in-place decoding, an open type whose object set names its type
// becomes {"$hex": "...", "$type": "Type", "$value": value}, a contained
// value {"$hex": "...", "$containing": "Type", "$value": value}; one that does
// not decode has "$error": "reason" and "$partial": value-or-null in place
// of "$value". Keys starting with '$' are never ASN.1 names.

#include <string>

#include "asn1/print.h"

namespace asn1 {

// Members whose octets hold a message of another decoder (a NAS PDU in an
// RRC message): write is asked for every OCTET STRING member of a SEQUENCE
// and returns true when it wrote the member's JSON itself.
struct JsonInner {
  bool (*write)(void* ctx, const Schema& s, const Value* parent, uint32_t index, const Value* m,
                std::string& out) = nullptr;
  void* ctx = nullptr;
};

// Appends the JSON form of v (null when v is null). inPlace as for
// printValueNotation: contained values and known open types are decoded in
// place and failures are told to inPlace->failed with their member path.
void appendJson(const Schema& s, const Value* v, std::string& out, const InPlace* inPlace = nullptr,
                const JsonInner* inner = nullptr);

}  // namespace asn1
