// PER decoding and printing of every type of each ASN.1 module set: the first
// octet picks the set, the next two the type; open types are decoded by their
// table constraints and contained encodings as their contained types, and
// everything decoded is printed in both notations.
#include <stdint.h>

#include <vector>

#include "asn1/print.h"
#include "asn1/schema.h"
#include "asn1/tree.h"

namespace {

bool Discard(void*, const char*, size_t) {
  return true;
}

void PrintAll(asn1::Tree& tree, const asn1::Value* v) {
  asn1::printValueNotation(tree.schema(), v, Discard, nullptr);
  asn1::printNamed(tree.schema(), v, "message", Discard, nullptr);
}

void Walk(asn1::Tree& tree, const asn1::Value* v, int depth) {
  if (!v || depth > 24) return;
  switch (v->kind) {
    case asn1::Kind::Sequence:
      for (uint32_t i = 0; i < v->count; ++i) {
        const asn1::Value* m = v->items[i];
        if (m && m->kind == asn1::Kind::Open) {
          const asn1::DecodeResult r = tree.decodeOpen(v, i);
          if (r.value) {
            PrintAll(tree, r.value);
            Walk(tree, r.value, depth + 1);
          }
          continue;
        }
        Walk(tree, m, depth + 1);
      }
      break;
    case asn1::Kind::SequenceOf:
      for (uint32_t i = 0; i < v->count; ++i) Walk(tree, v->items[i], depth + 1);
      break;
    case asn1::Kind::Choice:
      Walk(tree, v->chosen, depth + 1);
      break;
    case asn1::Kind::OctetString:
    case asn1::Kind::BitString: {
      const asn1::DecodeResult r = tree.decodeContained(v);
      if (r.value) {
        PrintAll(tree, r.value);
        Walk(tree, r.value, depth + 1);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 8192) return 0;
  static const asn1::Schema* sets[] = {&asn1::schema_umts(), &asn1::schema_lte(),
                                       &asn1::schema_nr(), &asn1::schema_s1ap()};
  const asn1::Schema& s = *sets[data[0] % 4];
  const uint32_t type = (uint32_t{data[1]} << 8 | data[2]) % static_cast<uint32_t>(s.typeCount);
  const std::vector<uint8_t> bytes(data + 3, data + size);
  asn1::Tree tree(s);
  const asn1::DecodeResult r = tree.decode(type, bytes.data(), bytes.size());
  if (r.value) {
    PrintAll(tree, r.value);
    Walk(tree, r.value, 0);
  }
  return 0;
}
