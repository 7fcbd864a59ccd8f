// asn1enc: test fixtures written as value text, encoded to PER.
//   asn1enc <set> <out> <file>...
// Each file holds values as the printer writes them, each starting on a line
// of its own with "value <Type> ::= "; before the first value only blank
// lines and "--" comments. Writes one line per value to out,
// "<set> <Type> <hex>", the form asn1dec --batch reads. A file that cannot be
// read, holds no value or holds anything else, and any value that does not
// encode, fail the whole run, naming the file and line; out is then left as
// it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asn1/encode.h"
#include "cli/lines.h"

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
    if (cli::LineReader::HoldsNul(line)) {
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
  if (ok && lines.Error() != 0) {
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

bool cannotWrite(const char* path, int error) {
  std::fprintf(stderr, "asn1enc: cannot write %s: %s\n", path, std::strerror(error));
  return false;
}

// Writes all of text to f and closes it; the errno of a failure, else 0.
int writeAll(std::FILE* f, const std::string& text) {
  errno = 0;
  const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int error = wrote ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// Writes text to path whole or not at all. A file is written beside it and
// renamed over it, so that a failed run leaves no partial output and an
// earlier output stays; what is no file (a device, a pipe) is written in
// place. False, said on standard error, when it could not be written.
bool writeOut(const char* path, const std::string& text) {
  struct stat st;
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return cannotWrite(path, errno);
    const int error = writeAll(f, text);
    return error == 0 || cannotWrite(path, error);
  }
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return cannotWrite(path, errno);
  // mkstemp makes the file private; the output gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  std::FILE* f = error == 0 ? fdopen(fd, "wb") : nullptr;
  if (error == 0 && !f) error = errno;
  if (!f) {
    close(fd);
  } else {
    error = writeAll(f, text);
  }
  if (error == 0 && std::rename(temp.c_str(), path) != 0) error = errno;
  if (error == 0) return true;
  std::remove(temp.c_str());
  return cannotWrite(path, error);
}

}  // namespace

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
  return writeOut(argv[2], out) ? 0 : 1;
}
