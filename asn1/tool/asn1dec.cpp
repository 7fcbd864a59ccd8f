// asn1dec: decodes hex-coded PER messages and prints them.
//   asn1dec [-n PrintName] [-o] <set> <Type> <hex>
//   asn1dec [-n PrintName] [-o] --batch [<set> <Type>]
// set: rrc (WCDMA), lte-rrc, nr-rrc or s1ap. With -n the value is printed in
// the "name = value" style under PrintName, else in X.680 value notation.
// With -o contained values and open types whose object set names their type
// are decoded and printed in place; one that does not decode is reported on
// standard error with its member path, and the exit status is 1.
// --batch reads one message a line from standard input ("<set> <Type> <hex>",
// or the hex alone when set and type follow --batch); a message that fails,
// or a line that holds a NUL byte, gives an error line with its line number,
// and the exit status is 1. So does a read error on standard input, after
// the lines read before it.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asn1/print.h"
#include "cli/lines.h"

namespace {

// The standard streams, or those the fuzz target hands over.
struct Streams {
  FILE* in;
  FILE* out;
  FILE* err;
};
Streams gIo{stdin, stdout, stderr};

// The printers hand over many short pieces; a stdio call for each cost more
// than the printing. They are gathered here and written in large blocks. The
// value-notation printer borrows the free part of the block and writes
// straight into it.
class OutBuffer {
 public:
  OutBuffer() : buf_(kBlock) {
    lender_.owner = this;
    lender_.take = take;
    lend();
  }
  bool put(const char* s, size_t n) {
    if (n > buf_.size() - used_ && !makeRoom(n)) return false;
    // Most pieces are a few characters: copied in place, not through a
    // library call.
    char* to = buf_.data() + used_;
    if (n <= 16) {
      for (size_t i = 0; i < n; ++i) to[i] = s[i];
    } else {
      std::memcpy(to, s, n);
    }
    used_ += n;
    lend();
    return true;
  }
  bool flush() {
    const size_t n = used_;
    used_ = 0;
    lend();
    return n == 0 || std::fwrite(buf_.data(), 1, n, gIo.out) == n;
  }
  asn1::LentBuffer& lent() { return lender_; }

 private:
  // The value notation runs to kilobytes a message: with 64 KiB blocks the
  // write calls took a tenth of a batch's time.
  static constexpr size_t kBlock = size_t{1} << 20;
  struct Lender : asn1::LentBuffer {
    OutBuffer* owner = nullptr;
  };
  // The printer wrote `used` bytes at the lent place and wants room for
  // `want` more.
  static bool take(asn1::LentBuffer* l, size_t used, size_t want) {
    OutBuffer& o = *static_cast<Lender*>(l)->owner;
    o.used_ += used;
    if (want > o.buf_.size() - o.used_ && !o.makeRoom(want)) return false;
    o.lend();
    return true;
  }
  // Writes out what is gathered; a piece longer than the block gets a
  // block of its size.
  bool makeRoom(size_t n) {
    if (!flush()) return false;
    if (n > buf_.size()) buf_.resize(n);
    lend();
    return true;
  }
  void lend() {
    lender_.at = buf_.data() + used_;
    lender_.room = buf_.size() - used_;
  }

  std::vector<char> buf_;
  size_t used_ = 0;
  Lender lender_;
};

OutBuffer gOut;

bool toStdout(void*, const char* s, size_t n) {
  return gOut.put(s, n);
}

// Per character: its digit value, kSkip for a separator, kBad otherwise.
constexpr uint8_t kSkip = 16, kBad = 17;
struct HexTable {
  uint8_t v[256];
  constexpr HexTable() : v() {
    for (int c = 0; c < 256; ++c) v[c] = kBad;
    for (int c = '0'; c <= '9'; ++c) v[c] = uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) v[c] = uint8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) v[c] = uint8_t(c - 'A' + 10);
    for (char c : {' ', ':', '\n', '\t', '\r'}) v[uint8_t(c)] = kSkip;
  }
};
constexpr HexTable kHex;

bool parseHex(const char* s, size_t n, std::vector<uint8_t>& out) {
  // Every octet takes two digits: n / 2 is room enough.
  out.resize(n / 2);
  uint8_t* o = out.data();
  size_t k = 0;
  int hi = -1;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t d = kHex.v[uint8_t(s[i])];
    if (d == kSkip) continue;
    if (d == kBad) {
      out.clear();
      return false;
    }
    if (hi < 0) {
      hi = d;
    } else {
      o[k++] = uint8_t(hi << 4 | d);
      hi = -1;
    }
  }
  out.resize(k);
  return hi < 0;
}

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Up to cap-1 characters of a word after any white space; false when none.
bool word(const char*& p, char* out, size_t cap) {
  while (space(*p)) ++p;
  size_t n = 0;
  while (*p && !space(*p) && n + 1 < cap) out[n++] = *p++;
  out[n] = 0;
  return n > 0;
}

// What sscanf(s, "%31s %255s %n", a, b, used) gives, without the cost of a
// format read per line: the number of words read, *used past the white
// space after the second.
template <size_t A, size_t B>
int twoWords(const char* s, char (&a)[A], char (&b)[B], int* used) {
  const char* p = s;
  if (!word(p, a, A)) return 0;
  if (!word(p, b, B)) return 1;
  while (space(*p)) ++p;
  *used = int(p - s);
  return 2;
}

struct Options {
  const char* printName = nullptr;
  bool open = false;
};

struct FailureReport {
  long line = 0;  // 0: a single message
  int count = 0;
};

void reportFailed(void* ctx, const char* path, const char* type, asn1::Status st) {
  auto* r = static_cast<FailureReport*>(ctx);
  ++r->count;
  if (r->line)
    std::fprintf(gIo.err, "asn1dec: line %ld: %s (%s): %s\n", r->line, path, type,
                 asn1::statusText(st));
  else
    std::fprintf(gIo.err, "asn1dec: %s (%s): %s\n", path, type, asn1::statusText(st));
}

// Decodes and prints one message; false when it or an inner value failed.
bool decodeOne(asn1::Tree& tree, uint32_t type, const std::vector<uint8_t>& bytes,
               const Options& opt, long line) {
  const asn1::Schema& s = tree.schema();
  tree.reset();
  asn1::DecodeResult r = tree.decode(type, bytes.data(), bytes.size());
  FailureReport report{line, 0};
  if (opt.printName) {
    asn1::printNamed(s, r.value, opt.printName, toStdout, nullptr);
  } else if (opt.open) {
    asn1::InPlace ip;
    ip.tree = &tree;
    ip.failed = reportFailed;
    ip.failedCtx = &report;
    asn1::printValueNotation(s, r.value, gOut.lent(), &ip);
  } else {
    asn1::printValueNotation(s, r.value, gOut.lent());
  }
  if (!r) {
    if (line)
      std::fprintf(gIo.err, "asn1dec: line %ld: decode failed: %s\n", line,
                   asn1::statusText(r.status));
    else
      std::fprintf(gIo.err, "asn1dec: decode failed: %s\n", asn1::statusText(r.status));
    return false;
  }
  return report.count == 0;
}

bool lookUp(const char* set, const char* typeName, const asn1::Schema*& s, uint32_t& type,
            long line) {
  s = asn1::schemaByName(set);
  type = s ? s->findType(typeName) : asn1::kNoType;
  if (type != asn1::kNoType) return true;
  char where[32] = "";
  if (line) std::snprintf(where, sizeof where, "line %ld: ", line);
  if (!s)
    std::fprintf(gIo.err, "asn1dec: %sunknown module set %s\n", where, set);
  else
    std::fprintf(gIo.err, "asn1dec: %sno type %s in %s\n", where, typeName, set);
  return false;
}

int batch(const Options& opt, const char* set, const char* typeName) {
  const asn1::Schema* fixedSchema = nullptr;
  uint32_t fixedType = asn1::kNoType;
  if (set && !lookUp(set, typeName, fixedSchema, fixedType, 0)) return 2;
  std::map<const asn1::Schema*, std::unique_ptr<asn1::Tree>> trees;
  auto treeFor = [&](const asn1::Schema* s) -> asn1::Tree& {
    auto& t = trees[s];
    if (!t) t = std::make_unique<asn1::Tree>(*s);
    return *t;
  };
  std::vector<uint8_t> bytes;
  bool anyFailed = false;
  cli::LineReader lines(gIo.in);
  std::string_view line;
  while (lines.Next(line)) {
    const long number = lines.Number();
    if (cli::LineReader::HoldsNul(line)) {
      std::fprintf(gIo.err, "asn1dec: line %ld: NUL byte in the line\n", number);
      anyFailed = true;
      continue;
    }
    size_t b = line.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos || line[b] == '#') continue;
    const asn1::Schema* s = fixedSchema;
    uint32_t type = fixedType;
    // The line is followed by a NUL: a C string from here.
    const char* hex = line.data() + b;
    if (!fixedSchema) {
      char setName[32], tName[256];
      int used = 0;
      if (twoWords(hex, setName, tName, &used) < 2) {
        std::fprintf(gIo.err, "asn1dec: line %ld: expected <set> <Type> <hex>\n", number);
        anyFailed = true;
        continue;
      }
      if (!lookUp(setName, tName, s, type, number)) {
        anyFailed = true;
        continue;
      }
      hex += used;
    }
    size_t n = std::strlen(hex);
    const char* hash = std::strchr(hex, '#');  // a trailing comment
    if (hash) n = size_t(hash - hex);
    if (!parseHex(hex, n, bytes)) {
      std::fprintf(gIo.err, "asn1dec: line %ld: bad hex\n", number);
      anyFailed = true;
      continue;
    }
    if (!decodeOne(treeFor(s), type, bytes, opt, number)) anyFailed = true;
  }
  gOut.flush();
  std::fflush(gIo.out);
  if (lines.Error() != 0) {
    std::fprintf(gIo.err, "asn1dec: cannot read standard input: %s\n",
                 std::strerror(lines.Error()));
    return 1;
  }
  return anyFailed ? 1 : 0;
}

void usage(FILE* to) {
  std::fprintf(to,
               "usage: asn1dec [-n PrintName] [-o] <rrc|lte-rrc|nr-rrc|s1ap> <Type> <hex>\n"
               "       asn1dec [-n PrintName] [-o] --batch [<set> <Type>] < lines\n"
               "  --batch lines: \"<set> <Type> <hex>\", or <hex> alone when <set> <Type> are "
               "given\n");
}

}  // namespace

// The command line over the given streams; main() hands over the standard
// ones, the fuzz target streams in memory.
int asn1decRun(int argc, char** argv, FILE* in, FILE* out, FILE* err) {
  gIo = {in, out, err};
  Options opt;
  bool isBatch = false;
  int a = 1;
  for (;;) {
    if (a < argc && (std::strcmp(argv[a], "--help") == 0 || std::strcmp(argv[a], "-h") == 0)) {
      usage(gIo.out);
      return 0;
    }
    if (a + 1 < argc && std::strcmp(argv[a], "-n") == 0) {
      opt.printName = argv[a + 1];
      a += 2;
    } else if (a < argc && std::strcmp(argv[a], "-o") == 0) {
      opt.open = true;
      ++a;
    } else if (a < argc && std::strcmp(argv[a], "--batch") == 0) {
      isBatch = true;
      ++a;
    } else {
      break;
    }
  }
  if (isBatch && (argc - a == 0 || argc - a == 2))
    return batch(opt, argc - a == 2 ? argv[a] : nullptr, argc - a == 2 ? argv[a + 1] : nullptr);
  if (isBatch || argc - a != 3) {
    usage(gIo.err);
    return 2;
  }
  const asn1::Schema* s = nullptr;
  uint32_t type = asn1::kNoType;
  if (!lookUp(argv[a], argv[a + 1], s, type, 0)) return 2;
  std::vector<uint8_t> bytes;
  if (!parseHex(argv[a + 2], std::strlen(argv[a + 2]), bytes)) {
    std::fprintf(gIo.err, "asn1dec: bad hex\n");
    return 2;
  }
  asn1::Tree tree(*s);
  const bool ok = decodeOne(tree, type, bytes, opt, 0);
  gOut.flush();
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  return asn1decRun(argc, argv, stdin, stdout, stderr);
}
