// asn1enc: test fixtures written as value text, encoded to PER.
//   asn1enc <set> <out> <file>...
// Each file holds values as the printer writes them, each starting on a line
// of its own with "value <Type> ::= "; before the first value only blank
// lines and "--" comments. Writes one line per value to out,
// "<set> <Type> <hex>", the form asn1dec --batch reads. A file that cannot be
// read, holds no value or holds anything else, and any value that does not
// encode, fail the whole run, naming the file and line; out is then left as
// it was. out is written beside and renamed over, keeping the mode of the
// file it replaces.
// Exit status: 0 written, 1 a file refused or out not written, 2 a usage
// error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asn1/encode.h"
#include "cli/lines.h"
#include "cli/output.h"
#include "cli/replace_file.h"
#include "platform/std_streams.h"

namespace {

// The values of one file, each with the number of its first line. False,
// said on standard error, when the file cannot be read or holds no value or
// something that is none.
bool readValues(const char* path, std::vector<std::pair<long, std::string>>& values) {
  values.clear();
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "asn1enc: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  cli::LineReader lines(f);
  std::string_view line;
  bool ok = true;
  while (ok && lines.Next(line)) {
    const long number = lines.Number();
    if (lines.HeldNul()) {
      std::fprintf(stderr, "%s:%ld: NUL byte in the line\n", path, number);
      ok = false;
    } else if (line.substr(0, 6) == "value ") {
      values.push_back({number, std::string(line) + "\n"});
    } else if (!values.empty()) {
      values.back().second.append(line).push_back('\n');
    } else {
      const size_t b = line.find_first_not_of(" \t\r");
      if (b != std::string_view::npos && line.substr(b, 2) != "--") {
        std::fprintf(stderr, "%s:%ld: expected a value (\"value <Type> ::= ...\") or a comment\n",
                     path, number);
        ok = false;
      }
    }
  }
  if (ok && lines.Error() == EMSGSIZE) {
    std::fprintf(stderr, "%s:%ld: longer than %zu characters\n", path, lines.Number(),
                 lines.MaxLine());
    ok = false;
  } else if (ok && lines.Error() != 0) {
    std::fprintf(stderr, "asn1enc: cannot read %s: %s\n", path, std::strerror(lines.Error()));
    ok = false;
  }
  std::fclose(f);
  if (ok && values.empty()) {
    std::fprintf(stderr, "asn1enc: %s: no value in the file\n", path);
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  static const char kUsage[] = "usage: asn1enc <rrc|lte-rrc|nr-rrc|s1ap> <out> <file>...\n";
  if (help) return cli::PrintUsage(kUsage, "asn1enc");
  if (argc < 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const asn1::Schema* s = asn1::schemaByName(argv[1]);
  if (!s) {
    std::fprintf(stderr, "asn1enc: unknown module set %s\n", argv[1]);
    return 2;
  }
  std::string out;
  std::vector<std::pair<long, std::string>> values;  // first line, text
  for (int f = 3; f < argc; ++f) {
    if (!readValues(argv[f], values)) return 1;
    for (const auto& [first, text] : values) {
      asn1::EncodeResult e = asn1::encodeValueText(*s, text);
      if (!e.ok) {
        std::fprintf(stderr, "%s:%ld: %s\n", argv[f], first, e.error.c_str());
        return 1;
      }
      out.append(argv[1]).append(" ").append(s->typeName(e.type)).append(" ");
      static const char digits[] = "0123456789abcdef";
      for (uint8_t b : e.bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
      }
      out.push_back('\n');
    }
  }
  std::string why;
  if (!cli::ReplaceFile(argv[2], out.data(), out.size(), &why)) {
    std::fprintf(stderr, "asn1enc: cannot write %s: %s\n", argv[2], why.c_str());
    return 1;
  }
  return 0;
}
