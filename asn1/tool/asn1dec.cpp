// asn1dec: decodes one hex-coded PER message and prints it.
//   asn1dec [-n PrintName] [-o] <set> <Type> <hex>
// set: rrc (WCDMA), lte-rrc, nr-rrc or s1ap. With -n the value is printed in
// the "name = value" style under PrintName, else in X.680 value notation.
// With -o every open type whose object set names its type is decoded and
// printed after the message, nested ones included.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/print.h"

namespace {

bool toStdout(void*, const char* s, size_t n) {
  return std::fwrite(s, 1, n, stdout) == n;
}

bool parseHex(const char* s, std::vector<uint8_t>& out) {
  std::string digits;
  for (; *s; ++s) {
    if (*s == ' ' || *s == ':' || *s == '\n' || *s == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(*s))) return false;
    digits += *s;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return true;
}

void printOpenTypes(asn1::Tree& tree, const asn1::Value* v, int depth) {
  if (!v || depth > 32) return;
  const asn1::Schema& s = tree.schema();
  switch (v->kind) {
    case asn1::Kind::Sequence:
      for (uint32_t i = 0; i < v->count; ++i) {
        const asn1::Value* m = v->items[i];
        if (m && m->kind == asn1::Kind::Open) {
          asn1::DecodeResult r = tree.decodeOpen(v, i);
          if (r) {
            asn1::printValueNotation(s, r.value, toStdout, nullptr);
            printOpenTypes(tree, r.value, depth + 1);
          }
          continue;
        }
        printOpenTypes(tree, m, depth + 1);
      }
      break;
    case asn1::Kind::SequenceOf:
      for (uint32_t i = 0; i < v->count; ++i) printOpenTypes(tree, v->items[i], depth + 1);
      break;
    case asn1::Kind::Choice:
      printOpenTypes(tree, v->chosen, depth + 1);
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* printName = nullptr;
  bool open = false;
  int a = 1;
  for (;;) {
    if (a + 1 < argc && std::strcmp(argv[a], "-n") == 0) {
      printName = argv[a + 1];
      a += 2;
    } else if (a < argc && std::strcmp(argv[a], "-o") == 0) {
      open = true;
      ++a;
    } else {
      break;
    }
  }
  if (argc - a != 3) {
    std::fprintf(stderr,
                 "usage: asn1dec [-n PrintName] [-o] <rrc|lte-rrc|nr-rrc|s1ap> <Type> <hex>\n");
    return 2;
  }
  const asn1::Schema* s = asn1::schemaByName(argv[a]);
  if (!s) {
    std::fprintf(stderr, "asn1dec: unknown module set %s\n", argv[a]);
    return 2;
  }
  uint32_t type = s->findType(argv[a + 1]);
  if (type == asn1::kNoType) {
    std::fprintf(stderr, "asn1dec: no type %s in %s\n", argv[a + 1], argv[a]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!parseHex(argv[a + 2], bytes)) {
    std::fprintf(stderr, "asn1dec: bad hex\n");
    return 2;
  }
  asn1::Tree tree(*s);
  asn1::DecodeResult r = tree.decode(type, bytes.data(), bytes.size());
  if (printName)
    asn1::printNamed(*s, r.value, printName, toStdout, nullptr);
  else
    asn1::printValueNotation(*s, r.value, toStdout, nullptr);
  if (open) printOpenTypes(tree, r.value, 0);
  if (!r) {
    std::fprintf(stderr, "asn1dec: decode failed: %s\n", asn1::statusText(r.status));
    return 1;
  }
  return 0;
}
