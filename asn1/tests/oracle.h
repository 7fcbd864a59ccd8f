#pragma once
// Comparison of decoded values with an independent decoder (tshark).

#include <string>
#include <vector>

#include "asn1/tree.h"

namespace asn1test {

struct Leaf {
  std::string name;     // ASN.1 member name
  std::string value;    // canonical: decimal, enumeration index, 0/1, lower-case hex
  std::string label;    // tshark only: the label of its display text
  std::string raw;      // tshark only: the field's octets in hex
  int depth = 0;        // tshark only: nesting of the field in the packet's tree
  bool number = false;  // ours only: INTEGER, ENUMERATED or BOOLEAN
  std::string via;      // ours only: the open types it lies in, "member:Type/" outermost first
};

// The simple values of a decoded tree in document order. Open types with a
// table constraint are decoded and their leaves stand in their place.
std::vector<Leaf> leaves(asn1::Tree& tree, const asn1::Value* v);

// tshark's fields for each packet: (field name without protocol, show).
using Fields = std::vector<Leaf>;
// Empty optional-like result when tshark cannot run: ok=false.
struct TsharkRun {
  bool ok = false;
  std::string error;
  std::vector<Fields> packets;
};
// One run for all messages; each is (tshark dissector name, octets).
TsharkRun runTshark(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& messages);

// Each of ours must be found, in order, among tshark's fields with the same
// name and the same value. Returns an empty string or a description.
std::string compare(const std::vector<Leaf>& ours, const Fields& theirs);

std::vector<uint8_t> fromHex(const std::string& hex);
bool haveTshark();

}  // namespace asn1test
