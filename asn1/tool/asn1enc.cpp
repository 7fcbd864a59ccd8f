// asn1enc: test fixtures written as value text, encoded to PER.
//   asn1enc <set> <out> <file>...
// Each file holds values as the printer writes them, each starting on a line
// of its own with "value <Type> ::= ". Writes one line per value to out,
// "<set> <Type> <hex>", the form asn1dec --batch reads. Any value that does
// not encode fails the whole run, naming its file and line.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"

int main(int argc, char** argv) {
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help || argc < 4) {
    std::fprintf(help ? stdout : stderr,
                 "usage: asn1enc <rrc|lte-rrc|nr-rrc|s1ap> <out> <file>...\n");
    return help ? 0 : 2;
  }
  const asn1::Schema* s = asn1::schemaByName(argv[1]);
  if (!s) {
    std::fprintf(stderr, "asn1enc: unknown module set %s\n", argv[1]);
    return 2;
  }
  std::ostringstream out;
  for (int f = 3; f < argc; ++f) {
    std::ifstream in(argv[f]);
    if (!in) {
      std::fprintf(stderr, "asn1enc: cannot read %s\n", argv[f]);
      return 1;
    }
    std::vector<std::pair<int, std::string>> values;  // first line, text
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.rfind("value ", 0) == 0) values.push_back({number, ""});
      if (!values.empty()) values.back().second += line + "\n";
    }
    for (const auto& [first, text] : values) {
      asn1::EncodeResult e = asn1::encodeValueText(*s, text);
      if (!e.ok) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[f], first, e.error.c_str());
        return 1;
      }
      out << argv[1] << ' ' << s->typeName(e.type) << ' ';
      static const char digits[] = "0123456789abcdef";
      for (uint8_t b : e.bytes) out << digits[b >> 4] << digits[b & 15];
      out << '\n';
    }
  }
  std::ofstream o(argv[2]);
  o << out.str();
  return o ? 0 : 1;
}
