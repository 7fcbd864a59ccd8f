// asn1dec: decodes one hex-coded PER message and prints it.
//   asn1dec [-n PrintName] <set> <Type> <hex>
// set: rrc (WCDMA), lte-rrc, nr-rrc or s1ap. With -n the value is printed in
// the "name = value" style under PrintName, else in X.680 value notation.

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

}  // namespace

int main(int argc, char** argv) {
  const char* printName = nullptr;
  int a = 1;
  if (a + 1 < argc && std::strcmp(argv[a], "-n") == 0) {
    printName = argv[a + 1];
    a += 2;
  }
  if (argc - a != 3) {
    std::fprintf(stderr, "usage: asn1dec [-n PrintName] <rrc|lte-rrc|nr-rrc|s1ap> <Type> <hex>\n");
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
  if (!r) {
    std::fprintf(stderr, "asn1dec: decode failed: %s\n", asn1::statusText(r.status));
    return 1;
  }
  return 0;
}
