// asn1dec: decodes hex-coded PER messages and prints them.
//   asn1dec [-n PrintName] [-o] <set> <Type> <hex>
//   asn1dec [-n PrintName] [-o] --batch [<set> <Type>]
// set: rrc (WCDMA), lte-rrc, nr-rrc or s1ap. With -n the value is printed in
// the "name = value" style under PrintName, else in X.680 value notation.
// With -o contained values and open types whose object set names their type
// are decoded and printed in place; one that does not decode is reported on
// standard error with its member path, and the exit status is 1.
// --batch reads one message a line from standard input ("<set> <Type> <hex>",
// or the hex alone when set and type follow --batch); blank lines and lines
// starting with '#' are skipped, and a '#' after the hex starts a comment. A
// message that fails, or a line that holds a NUL byte, gives an error line
// with its line number, and the exit status is 1. A line longer than
// cli::kMaxLine, a read error on standard input, or output that cannot be
// written end the run with status 1.
// A message that is refused prints what was decoded of it, followed by the
// line "-- refused: <why>", so that the output alone tells it from a good one.
// Exit status: 0 all decoded, 1 any refused or lost, 2 a usage error.
// --json writes one JSON object a message instead of text (asn1/json.h), and
// an error object with its number for a line or packet that gave no message;
// --pcap FILE reads the messages from a capture (asn1dec_capture.cpp), "-"
// from standard input. Hex that is not hex is a message refused (status 1),
// on the command line as on a line.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asn1/json.h"
#include "asn1/print.h"
#include "asn1dec_capture.h"
#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/output.h"
#include "cli/where.h"
#include "jsonl/writer.h"
#include "platform/startup_pool.h"
#include "platform/std_streams.h"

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
  // The block is not cleared: only what is written of it is read, and its
  // pages are touched only as far as the output reaches.
  OutBuffer() : buf_(NewBlock()), size_(kBlock) {
    lender_.owner = this;
    lender_.take = take;
    lend();
  }
  bool put(const char* s, size_t n) {
    if (n > size_ - used_ && !makeRoom(n)) return false;
    // Most pieces are a few characters: copied in place, not through a
    // library call.
    char* to = buf_.get() + used_;
    if (n <= 16) {
      for (size_t i = 0; i < n; ++i) to[i] = s[i];
    } else {
      std::memcpy(to, s, n);
    }
    used_ += n;
    lend();
    return true;
  }
  // Writes out all that is gathered.
  bool flush() { return writeOut(true); }
  // A write of a block failed: what follows is lost too.
  bool failed() const { return failed_; }
  void restart() {
    used_ = 0;
    failed_ = false;
    lend();
  }
  asn1::LentBuffer& lent() { return lender_; }

 private:
  // The value notation runs to kilobytes a message: with 64 KiB blocks the
  // write calls took a tenth of a batch's time. Every page of the block
  // costs a fault when first written, though, and a block the size of the
  // second-level cache pushed the schema tables out of it: half a MiB
  // weighs the two.
  static constexpr size_t kBlock = size_t{1} << 19;
  struct Lender : asn1::LentBuffer {
    OutBuffer* owner = nullptr;
  };
  // The printer wrote `used` bytes at the lent place and wants room for
  // `want` more.
  static bool take(asn1::LentBuffer* l, size_t used, size_t want) {
    OutBuffer& o = *static_cast<Lender*>(l)->owner;
    o.used_ += used;
    if (want > o.size_ - o.used_ && !o.makeRoom(want)) return false;
    o.lend();
    return true;
  }
  // Writes out what is gathered, all of it or whole pages only: a write
  // that ends inside a page of the file makes the next one write that page
  // again, so the rest waits for the next block. Standard output is
  // unbuffered (see main()): each block goes out in one write, and a failed
  // write's reason is taken at once, as nothing written later would tell it.
  bool writeOut(bool all) {
    constexpr size_t kPage = 4096;
    const size_t n = all ? used_ : used_ - used_ % kPage;
    if (n != 0 && std::fwrite(buf_.get(), 1, n, gIo.out) != n) {
      failed_ = true;
      cli::Lost(gIo.out);
    }
    used_ -= n;
    if (used_ != 0) std::memmove(buf_.get(), buf_.get() + n, used_);
    lend();
    return !failed_;
  }
  // Writes out what is gathered; a piece longer than the room left then
  // gets a block of its size beside what is kept.
  bool makeRoom(size_t n) {
    if (!writeOut(false)) return false;
    if (n > size_ - used_) {
      Block bigger(new char[used_ + n]);
      std::memcpy(bigger.get(), buf_.get(), used_);
      buf_ = std::move(bigger);
      size_ = used_ + n;
    }
    lend();
    return true;
  }
  void lend() {
    lender_.at = buf_.get() + used_;
    lender_.room = size_ - used_;
  }

  // The first block comes from the startup pool where there is one (its
  // pages then come in one fault) and stays there.
  using Block = std::unique_ptr<char[], platform::DeleteUnlessPooled>;
  static char* NewBlock() {
    if (void* pooled = platform::TakeFromStartupPool(kBlock)) return static_cast<char*>(pooled);
    return new char[kBlock];
  }

  Block buf_;
  size_t size_;
  size_t used_ = 0;
  bool failed_ = false;
  Lender lender_;
};

// A run of asn1dec is one batch, then the process ends: its output block may
// come from the startup pool, turned on here before the block is made.
const bool gStartupPoolOn = (platform::EnableStartupPool(), true);
OutBuffer gOut;
std::string gJson;  // one JSON line, its memory kept from line to line

bool toStdout(void*, const char* s, size_t n) {
  return gOut.put(s, n);
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The next word of `rest` after any white space; empty when none is left.
std::string_view word(std::string_view& rest) {
  size_t b = 0;
  while (b < rest.size() && blank(rest[b])) ++b;
  size_t e = b;
  while (e < rest.size() && !blank(rest[e])) ++e;
  const std::string_view w = rest.substr(b, e - b);
  rest.remove_prefix(e);
  return w;
}

struct Options {
  const char* printName = nullptr;
  bool open = false;
  bool json = false;
  const char* pcap = nullptr;
};

// What the failure lines name: "line N", or "packet N" of a capture.
const char* gUnit = "line";
// The capture packet's time stamp for the JSON line; null for a line of text.
const char* gTime = nullptr;

// The JSON line of an input line or packet that gave no message: an error
// object with its number, so that every one is paired with a line of output.
void jsonError(long number, const char* time, std::string_view why) {
  std::string& j = gJson;
  j.clear();
  jsonl::AppendErrorLine(j, gUnit, number, time, why);
  gOut.put(j.data(), j.size());
}

struct FailureReport {
  long line = 0;  // 0: a single message
  int count = 0;
};

void reportFailed(void* ctx, const char* path, const char* type, asn1::Status st) {
  auto* r = static_cast<FailureReport*>(ctx);
  ++r->count;
  std::fprintf(gIo.err, "asn1dec: %s%s (%s): %s\n", cli::Where(gUnit, r->line).c_str(), path, type,
               asn1::statusText(st));
}

// Decodes and prints one message; false when it or an inner value failed.
bool decodeOne(asn1::Tree& tree, uint32_t type, const std::vector<uint8_t>& bytes,
               const Options& opt, long line) {
  const asn1::Schema& s = tree.schema();
  tree.reset();
  asn1::DecodeResult r = tree.decode(type, bytes.data(), bytes.size());
  FailureReport report{line, 0};
  if (gTime != nullptr && !opt.json) {
    // A capture's message: a comment line with its packet and time first.
    const std::string head =
        "-- packet " + std::to_string(line) + ", time " + std::string(gTime) + "\n";
    gOut.put(head.data(), head.size());
  }
  if (opt.json) {
    asn1::InPlace ip;
    ip.tree = &tree;
    ip.failed = reportFailed;
    ip.failedCtx = &report;
    std::string& j = gJson;
    j.clear();
    const size_t members = jsonl::BeginLine(j, gUnit, line, gTime);
    asn1dec::jsonMessage(j, s.id, s.typeName(type));
    if (r) {
      j += ",\"value\":";
      asn1::appendJson(s, r.value, j, opt.open ? &ip : nullptr);
    } else {
      asn1dec::jsonError(j, asn1::statusText(r.status));
      j += ",\"partial\":";
      asn1::appendJson(s, r.value, j);
    }
    jsonl::EndLine(j, members);
    gOut.put(j.data(), j.size());
  } else if (opt.printName) {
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
    const cli::Where where(gUnit, line);
    // What was decoded of it is printed as for a good message: the line after
    // it tells the reader of the output alone that it was refused.
    // A JSON object says it in its "error" member instead.
    if (!opt.json) {
      char mark[160];
      const int n = std::snprintf(mark, sizeof mark, "-- refused: %s%s\n", where.c_str(),
                                  asn1::statusText(r.status));
      gOut.put(mark, size_t(n) < sizeof mark ? size_t(n) : sizeof mark - 1);
    }
    std::fprintf(gIo.err, "asn1dec: %sdecode failed: %s\n", where.c_str(),
                 asn1::statusText(r.status));
    return false;
  }
  return report.count == 0;
}

// A type by name, as Schema::findType finds it. A name without a module
// (most look-ups) is the first type assigned that name: a walk through the
// types finds it for less than the index of every name findType builds on
// its first call (and frees at exit), as a run looks up a few names only.
uint32_t typeByName(const asn1::Schema& s, std::string_view name) {
  if (name.find('.') != std::string_view::npos) return s.findType(name);
  const char first = name.empty() ? '\0' : name[0];
  for (uint32_t t = 0; t < s.typeCount; ++t) {
    const asn1::TypeInfo& ti = s.types[t];
    const char* n = s.names + ti.name;
    if ((ti.flags & asn1::kAssigned) && n[0] == first && name == n) return t;
  }
  return asn1::kNoType;
}

// Finds set and type; false when there is no such one, said on standard
// error and, given `why`, there.
bool lookUp(const std::string& set, const std::string& typeName, const asn1::Schema*& s,
            uint32_t& type, long line, std::string* why = nullptr) {
  s = asn1::schemaByName(set.c_str());
  type = s ? typeByName(*s, typeName.c_str()) : asn1::kNoType;
  if (type != asn1::kNoType) return true;
  const cli::Where where("line", line);
  const std::string said = !s ? "unknown module set " + cli::Quote(set)
                              : "no type " + cli::Quote(typeName) + " in " + set;
  std::fprintf(gIo.err, "asn1dec: %s%s\n", where.c_str(), said.c_str());
  if (why != nullptr) *why = said;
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
  std::string setName, tName;
  struct Found {
    const asn1::Schema* schema;
    uint32_t type;
  };
  // The types found, by "<set> <Type>"; cleared when it holds many, so that
  // a stream of ever new spellings keeps memory flat.
  constexpr size_t kKnownMost = 256;
  std::unordered_map<std::string, Found> known;
  std::string key, why;
  // A line refused before its message: its error object, in JSON.
  auto refused = [&](long number, std::string_view reason) {
    if (!opt.json) return cli::Step::kFailed;
    jsonError(number, nullptr, reason);
    return gOut.failed() ? cli::Step::kStop : cli::Step::kFailed;
  };
  const bool good = cli::EachLine(
      gIo.in, gIo.err, "asn1dec",
      [&](std::string_view line, long number) {
        const asn1::Schema* s = fixedSchema;
        uint32_t type = fixedType;
        std::string_view hex = line;
        if (!fixedSchema) {
          const std::string_view a = word(hex), b = word(hex);
          if (b.empty()) {
            std::fprintf(gIo.err, "asn1dec: %sexpected <set> <Type> <hex>\n",
                         cli::Where("line", number).c_str());
            return refused(number, "expected <set> <Type> <hex>");
          }
          key.assign(a);
          key += ' ';
          key.append(b);
          auto found = known.find(key);
          if (found != known.end()) {
            s = found->second.schema;
            type = found->second.type;
          } else {
            setName.assign(a);
            tName.assign(b);
            if (!lookUp(setName, tName, s, type, number, &why)) return refused(number, why);
            if (known.size() == kKnownMost) known.clear();
            known.emplace(key, Found{s, type});
          }
        }
        const size_t hash = hex.find('#');  // a trailing comment
        if (hash != std::string_view::npos) hex = hex.substr(0, hash);
        if (!cli::ParseHexInto(hex, bytes)) {
          const size_t b = hex.find_first_not_of(" \t\v\f\r");
          std::fprintf(
              gIo.err, "asn1dec: %sbad hex: %s\n", cli::Where("line", number).c_str(),
              cli::Quote(hex.substr(b == std::string_view::npos ? hex.size() : b)).c_str());
          return refused(number, jsonl::kNotHex);
        }
        const bool ok = decodeOne(treeFor(s), type, bytes, opt, number);
        // Nobody gets what is printed from here on.
        if (gOut.failed() || cli::Lost(gIo.out)) return cli::Step::kStop;
        return ok ? cli::Step::kDone : cli::Step::kFailed;
      },
      [&](long number, std::string_view reason) { refused(number, reason); });
  gOut.flush();
  const bool written = cli::Flushed(gIo.out, "asn1dec", gIo.err);
  return good && written ? 0 : 1;
}

// The messages of a capture: those whose dissector names a PDU type we know,
// and on a user link type, set and type as given.
int capture(const Options& opt, const char* set, const char* typeName) {
  const asn1::Schema* userSchema = nullptr;
  uint32_t userType = asn1::kNoType;
  if (set && !lookUp(set, typeName, userSchema, userType, 0)) return 2;
  std::map<const asn1::Schema*, std::unique_ptr<asn1::Tree>> trees;
  std::vector<uint8_t> bytes;
  gUnit = "packet";
  // The capture's loop says what was lost, before its totals.
  return asn1dec::eachMessage(
      opt.pcap, gIo.out, gIo.err, userSchema, userType,
      [&](const asn1::Schema& s, uint32_t type, const uint8_t* d, size_t n, long packet,
          const char* time) {
        auto& t = trees[&s];
        if (!t) t = std::make_unique<asn1::Tree>(s);
        bytes.assign(d, d + n);
        gTime = time;
        const bool ok = decodeOne(*t, type, bytes, opt, packet);
        gTime = nullptr;
        return ok;
      },
      [&](long packet, const char* time, std::string_view why) {
        if (opt.json) jsonError(packet, time, why);
      },
      [] { gOut.flush(); });
}

void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: asn1dec [-n PrintName] [-o] [--json] <rrc|lte-rrc|nr-rrc|s1ap> <Type> <hex>\n"
      "       asn1dec [-n PrintName] [-o] [--json] --batch [<set> <Type>] < lines\n"
      "       asn1dec [-n PrintName] [-o] [--json] --pcap FILE [<set> <Type>]\n"
      "  --batch lines: \"<set> <Type> <hex>\", or <hex> alone when <set> <Type> are "
      "given\n"
      "  --json: one JSON object a line; --pcap: the messages of a capture (set and type "
      "for a user link type)\n");
}

}  // namespace

// The command line over the given streams; main() hands over the standard
// ones, the fuzz target streams in memory.
int asn1decRun(int argc, char** argv, FILE* in, FILE* out, FILE* err) {
  gIo = {in, out, err};
  gOut.restart();
  Options opt;
  bool isBatch = false;
  int a = 1;
  for (;;) {
    if (a < argc && (std::strcmp(argv[a], "--help") == 0 || std::strcmp(argv[a], "-h") == 0)) {
      usage(gIo.out);
      cli::Lost(gIo.out);  // unbuffered: a failed write's reason is only known now
      return cli::Flushed(gIo.out, "asn1dec", gIo.err) ? 0 : 1;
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
    } else if (a < argc && std::strcmp(argv[a], "--json") == 0) {
      opt.json = true;
      ++a;
    } else if (a + 1 < argc && std::strcmp(argv[a], "--pcap") == 0) {
      opt.pcap = argv[a + 1];
      a += 2;
    } else if (a + 1 == argc &&
               (std::strcmp(argv[a], "--pcap") == 0 || std::strcmp(argv[a], "-n") == 0)) {
      std::fprintf(gIo.err, "asn1dec: %s needs %s\n", argv[a],
                   argv[a][1] == 'n' ? "a name" : "a file");
      return 2;
    } else if (a < argc && argv[a][0] == '-' && argv[a][1] != '\0') {
      // Where an option stands no set name begins with '-': a mistyped
      // option is named, not taken for the set.
      std::fprintf(gIo.err, "asn1dec: unknown option %s\n", cli::Quote(argv[a]).c_str());
      usage(gIo.err);
      return 2;
    } else {
      break;
    }
  }
  if (opt.pcap && isBatch) {
    std::fprintf(gIo.err, "asn1dec: --batch and --pcap cannot go together\n");
    return 2;
  }
  if (opt.pcap && (argc - a == 0 || argc - a == 2))
    return capture(opt, argc - a == 2 ? argv[a] : nullptr, argc - a == 2 ? argv[a + 1] : nullptr);
  if (opt.pcap) {
    usage(gIo.err);
    return 2;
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
  if (!cli::ParseHexInto(argv[a + 2], bytes)) {
    // A message refused, as on a line: not an argument of the wrong kind.
    std::fprintf(gIo.err, "asn1dec: bad hex: %s\n", cli::Quote(argv[a + 2]).c_str());
    if (opt.json) jsonError(0, nullptr, jsonl::kNotHex);
    gOut.flush();
    cli::Flushed(gIo.out, "asn1dec", gIo.err);
    return 1;
  }
  asn1::Tree tree(*s);
  const bool ok = decodeOne(tree, type, bytes, opt, 0);
  gOut.flush();
  const bool written = cli::Flushed(gIo.out, "asn1dec", gIo.err);
  return ok && written ? 0 : 1;
}

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  // The texts go out in OutBuffer's blocks, each in one write: a buffer of
  // the C library's would take a copy of them first and split each block in
  // two writes. Before anything touches standard output.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  cli::ReadStandardInputInLargeBlocks();
  return asn1decRun(argc, argv, stdin, stdout, stderr);
}
