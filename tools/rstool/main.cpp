// rstool: makes and reads record-set files by hand.
//
//   rstool create FILE [--files N] [--stats SLOTS] NAME:TYPE...
//   rstool append FILE [ROW...]        (rows as comma-separated values; none: stdin lines)
//   rstool dump FILE
//   rstool merge DEST COLUMN SOURCE...
//   rstool stat FILE
//
// TYPE is i8 i16 i32 i64 u8 u16 u32 u64 f32 f64, fixedN (text of up to N
// bytes) or var (side-file text). A cell without a value is written and shown
// as "-". Text cells are shown with commas, backslashes, control bytes and a
// lone "-" written as \xHH, and append reads \xHH back, so that what dump
// prints, append takes back to the same values.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lines.h"
#include "inplace.h"
#include "layout.h"
#include "platform/std_streams.h"
#include "rowset/rowset.h"

namespace {

const char* ErrorText(int32_t code) {
  switch (code) {
    case -1:
      return "cannot read or write the file (missing, truncated or damaged)";
    case -2:
      return "not found";
    case -3:
      return "out of memory";
    case -6:
      return "cannot be opened that way";
    case -7:
      return "refused or out of range";
    case -8:
      return "already open in this program, or under another name";
    case -9:
      return "not a record-set, side or bundle file";
    case -2049:
      return "not a record-set file";
    case -2050:
      return "a record set already exists there";
    case -2052:
      return "its side file cannot be opened";
    case -2053:
      return "in use by another program (waited a minute for it)";
    default:
      return "failed";
  }
}

int Fail(const std::string& what, int32_t code) {
  fprintf(stderr, "rstool: %s: %s (%d)\n", what.c_str(), ErrorText(code), code);
  return 1;
}

// A failed open: the system's reason when it refused (no permission, a
// folder where a file belongs), with the library's code beside it; else the
// library's words. Called at once after the open, which cleared errno.
int FailOpen(const std::string& what, int32_t code) {
  const int error = errno;
  if (error == 0 || (code != -1 && code != -2052)) return Fail(what, code);
  if (code == -1)
    fprintf(stderr, "rstool: %s: %s (%d)\n", what.c_str(), strerror(error), code);
  else
    fprintf(stderr, "rstool: %s: %s: %s (%d)\n", what.c_str(), ErrorText(code), strerror(error),
            code);
  return 1;
}

// Why a write to a record set failed: the system's reason (a full disk, say)
// when it gave one, else the library's.
std::string Cause(int32_t code, int error) {
  if (error != 0 && code == -1) return strerror(error);
  std::string text = ErrorText(code);
  if (error != 0) text += std::string(": ") + strerror(error);
  return text + " (" + std::to_string(code) + ")";
}

// Standard output that cannot take the text: closed when the program
// started, full, or a pipe nobody reads. Said once, on standard error.
int OutputFailed(int error) {
  fprintf(stderr, "rstool: cannot write the output: %s\n",
          error ? strerror(error) : "standard output is closed");
  return 1;
}

bool OutputClosed() {
  return (platform::ClosedStandardStreams() & 2) != 0;
}

// True while everything printed so far went out; `error` takes the reason.
bool OutputGoes(int* error) {
  if (!ferror(stdout)) return true;
  *error = errno ? errno : EIO;
  return false;
}

// Sends what is buffered; the errno of a failure, else 0.
int FinishOutput() {
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) return errno ? errno : EIO;
  return 0;
}

// Without a reason the usage was asked for: it goes to standard output, with
// the column types, as it does for a creation that was given none it knows.
int Usage(const char* why, bool types = false) {
  FILE* to = why != nullptr ? stderr : stdout;
  if (why != nullptr) fprintf(stderr, "rstool: %s\n", why);
  fprintf(to,
          "usage: rstool create FILE [--files N] [--stats SLOTS] NAME:TYPE...\n"
          "       rstool append FILE [ROW...]\n"
          "       rstool dump FILE\n"
          "       rstool merge DEST COLUMN SOURCE...\n"
          "       rstool stat FILE\n");
  if (why == nullptr || types)
    fprintf(to,
            "TYPE: i8 i16 i32 i64 u8 u16 u32 u64 f32 f64 (numbers), fixedN (text of up to N\n"
            "      bytes, N from 1 to 65534) or var (text of any length, in the side file)\n");
  if (why != nullptr) return 2;
  if (OutputClosed()) return OutputFailed(0);
  if (const int e = FinishOutput()) return OutputFailed(e);
  return 0;
}

struct TypeName {
  const char* name;
  int32_t type;
  int32_t size;
};
constexpr TypeName kTypes[] = {
    {"i8", 0x1003, 1},  {"i16", 0x1004, 2}, {"i32", 0x1005, 4}, {"i64", 0x1006, 8},
    {"u8", 0x1007, 1},  {"u16", 0x1008, 2}, {"u32", 0x1009, 4}, {"u64", 0x100A, 8},
    {"f32", 0x100B, 4}, {"f64", 0x100C, 8}, {"var", 0x0801, 8},
};

// Numbers are digits only: no blank before or after, as dump prints them.
bool ParseInt(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty() || isspace(static_cast<unsigned char>(s[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(s.c_str(), &end, 10);
  if (errno || end != s.c_str() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseColumn(const std::string& spec, std::string* name, int32_t* type, int32_t* size) {
  const size_t colon = spec.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *name = spec.substr(0, colon);
  const std::string t = spec.substr(colon + 1);
  for (const TypeName& k : kTypes) {
    if (t == k.name) {
      *type = k.type;
      *size = k.size;
      return true;
    }
  }
  long long n = 0;
  if (t.rfind("fixed", 0) == 0 && ParseInt(t.substr(5), 1, 0xFFFE, &n)) {
    *type = 2;
    *size = static_cast<int32_t>(n);
    return true;
  }
  return false;
}

bool Numeric(int32_t type) {
  return (type & 0xF000) != 0 && (type & 0xFF) >= 3 && (type & 0xFF) <= 12;
}

// Encodes a numeric cell's text as its little-endian payload.
bool EncodeNumber(int32_t type, int32_t size, const std::string& text, uint8_t out[8]) {
  const int kind = type & 0xFF;
  uint64_t bits = 0;
  if (kind == 11 || kind == 12) {
    char* end = nullptr;
    errno = 0;
    if (text.empty() || isspace(static_cast<unsigned char>(text[0]))) return false;
    const double d = strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno) return false;
    if (kind == 11) {
      const float f = static_cast<float>(d);
      // A finite number past the float's range would come back as inf.
      if (isinf(f) && !isinf(d)) return false;
      uint32_t b;
      memcpy(&b, &f, 4);
      bits = b;
    } else {
      memcpy(&bits, &d, 8);
    }
  } else if (kind <= 6) {
    const int width = 8 << (kind - 3);
    const long long lo = width == 64 ? INT64_MIN : -(1LL << (width - 1));
    const long long hi = width == 64 ? INT64_MAX : (1LL << (width - 1)) - 1;
    long long v = 0;
    if (!ParseInt(text, lo, hi, &v)) return false;
    bits = static_cast<uint64_t>(v);
  } else {
    const int width = 8 << (kind - 7);
    if (text.empty() || text[0] == '-' || isspace(static_cast<unsigned char>(text[0])))
      return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = strtoull(text.c_str(), &end, 10);
    if (errno || end != text.c_str() + text.size() || (width < 64 && v >> width)) return false;
    bits = v;
  }
  for (int i = 0; i < size && i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  return true;
}

std::string FormatNumber(int32_t type, const uint8_t* p) {
  const int kind = type & 0xFF;
  uint64_t v = 0;
  const int width = kind == 11   ? 4
                    : kind == 12 ? 8
                                 : (kind <= 6 ? 1 << (kind - 3) : 1 << (kind - 7));
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  char buf[64];
  if (kind == 11) {
    float f;
    const uint32_t b = static_cast<uint32_t>(v);
    memcpy(&f, &b, 4);
    snprintf(buf, sizeof buf, "%.9g", f);
  } else if (kind == 12) {
    double d;
    memcpy(&d, &v, 8);
    snprintf(buf, sizeof buf, "%.17g", d);
  } else if (kind <= 6) {
    const int bits = 8 * width;
    int64_t s = static_cast<int64_t>(v << (64 - bits)) >> (64 - bits);
    snprintf(buf, sizeof buf, "%" PRId64, s);
  } else {
    snprintf(buf, sizeof buf, "%" PRIu64, v);
  }
  return buf;
}

// Text with commas, tabs, backslashes and unprintable bytes escaped.
std::string Escape(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c < 0x20 || c == 0x7F || c == ',' || c == '\\' || (i == 0 && n == 1 && c == '-')) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text a cell's value stands for: \xHH is the byte HH, as dump writes
// it; false for a backslash that starts no such escape.
bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      *out += in[i];
      continue;
    }
    if (in.size() - i < 4 || in[i + 1] != 'x' || HexDigit(in[i + 2]) < 0 || HexDigit(in[i + 3]) < 0)
      return false;
    *out += static_cast<char>(HexDigit(in[i + 2]) * 16 + HexDigit(in[i + 3]));
    i += 3;
  }
  return true;
}

std::string Escape(const char* text) {
  return text ? Escape(reinterpret_cast<const uint8_t*>(text), strlen(text)) : std::string();
}

// Text given by the user, shown in a message with unprintable bytes escaped.
std::string Shown(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::vector<std::string> SplitRow(const std::string& row) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = row.find(',', start);
    out.push_back(
        row.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The header of a record-set file as stored; false for other files and for
// headers that cannot be read.
bool StoredHeader(const std::string& path, rowset::RsfHeader* h) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Headers are small; the bound keeps a damaged file from costing much.
  std::vector<uint8_t> head(size_t{1} << 20);
  const size_t got = fread(head.data(), 1, head.size(), f);
  fclose(f);
  return rowset::DecodeRsfHeader(head.data(), got, h, nullptr) == 0;
}

// Called before the library opens an existing file. The library removes an
// empty file it is asked to open and writes a fresh side file where a record
// set's own is missing or empty. A command given a file to read, or refusing
// one, must leave it as it was, so such files are refused here, untouched.
bool UsableFile(const std::string& path) {
  struct stat st {};
  const char* why = nullptr;
  if (stat(path.c_str(), &st) != 0)
    why = strerror(errno);
  else if (S_ISDIR(st.st_mode))
    why = "is a folder, not a file";
  else if (!S_ISREG(st.st_mode))
    why = "is not a regular file";
  else if (st.st_size == 0)
    why = "the file is empty";
  if (why) {
    fprintf(stderr, "rstool: %s: %s\n", path.c_str(), why);
    return false;
  }
  rowset::RsfHeader h;
  if (!StoredHeader(path, &h)) return true;  // the library says what is wrong
  bool variable = false;
  for (const rowset::Column& col : h.columns) variable = variable || col.type == 0x0801;
  if (!variable) return true;
  char* side = rsvbAllocDefaultFileName(path.c_str());
  if (!side) {
    Fail(path, -3);
    return false;
  }
  struct stat ss {};
  why = stat(side, &ss) != 0 ? "is missing" : ss.st_size == 0 ? "is empty" : nullptr;
  if (why) fprintf(stderr, "rstool: %s: its side file %s %s\n", path.c_str(), side, why);
  free(side);
  return why == nullptr;
}

// Says so when the file's header counts more rows than the file holds whole:
// the library opens a file cut short with the rows it holds whole.
bool ReportCut(const std::string& path, int32_t rows) {
  rowset::RsfHeader h;
  if (!StoredHeader(path, &h) || rows < 0 || h.rowCount <= static_cast<uint32_t>(rows))
    return false;
  fflush(stdout);
  fprintf(stderr, "rstool: %s: the file is truncated: %d of its %u rows read\n", path.c_str(), rows,
          h.rowCount);
  return true;
}

// Says so when the side file holds less than the rows refer to (the library
// refuses such a file for writing: a new value would land where a row's
// value is said to lie). Found by a reader, which changes nothing.
bool ShortSideFile(const std::string& path) {
  RsContext* c = nullptr;
  if (rsOpenReadOnly(&c, path.c_str(), nullptr) != 0) return false;
  int32_t bad = -1;
  for (int32_t r = 0; r < rsGetRowCount(c) && bad < 0; ++r)
    for (int32_t k = 0; k < rsGetColumnCount(c) && bad < 0; ++k)
      if (rsGetColumnType(c, k) == 0x0801 && rsGetVariableSize(c, r, k) == -1) bad = r;
  const char* side = rsvbGetFileName(rsGetVariableBinaryContext(c));
  if (bad >= 0)
    fprintf(stderr,
            "rstool: %s: its side file %s is damaged or cut short: it ends before the value "
            "of row %d; no rows added\n",
            path.c_str(), side ? side : "?", bad);
  rsClose(c);
  return bad >= 0;
}

class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { rsClose(ctx_); }
  // errno tells the system's reason of a failure, if it gave one.
  int32_t Open(const std::string& path, const RsOpenRequest* req = nullptr) {
    errno = 0;
    return rsOpen(&ctx_, path.c_str(), req, nullptr);
  }
  // Commands that only read open for reading: they change no file, and
  // work on files the user may read but not write.
  int32_t OpenToRead(const std::string& path) {
    errno = 0;
    return rsOpenReadOnly(&ctx_, path.c_str(), nullptr);
  }
  // Writes what is left to write; the library's answer.
  int32_t Close() {
    const int32_t r = rsClose(ctx_);
    ctx_ = nullptr;
    return r;
  }
  RsContext* get() const { return ctx_; }

 private:
  RsContext* ctx_ = nullptr;
};

// True (and said) when the side file a new record set would have is there
// already: a side file of another's is not taken over.
bool SideTaken(const rstool::Building& b) {
  struct stat st {};
  if (lstat(b.destSide.c_str(), &st) != 0) return false;
  fprintf(stderr, "rstool: %s: its side file %s exists already\n", b.dest.c_str(),
          b.destSide.c_str());
  return true;
}

// Puts a record set built whole in place; false (said, and nothing of the
// run left) when it cannot be.
bool Place(rstool::Building& b) {
  std::string taken;
  const int error = rstool::PutInPlace(b, &taken);
  if (error == 0) return true;
  rstool::Discard(b, false);
  struct stat st {};
  // The side file of a record set another run put there meanwhile.
  if (error == EEXIST && lstat(b.dest.c_str(), &st) == 0) taken = b.dest;
  if (error == EEXIST && taken == b.dest)
    fprintf(stderr, "rstool: %s: the file exists already\n", b.dest.c_str());
  else if (error == EEXIST)
    fprintf(stderr, "rstool: %s: its side file %s exists already\n", b.dest.c_str(), taken.c_str());
  else
    fprintf(stderr, "rstool: %s: %s\n", b.dest.c_str(), strerror(error));
  return false;
}

int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("create: no file given", true);
  if (args[0] == "--help" || args[0] == "-h") return Usage(nullptr);
  const std::string& path = args[0];
  long long files = 1, slots = -1;
  std::vector<std::string> specs;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--files" || args[i] == "--stats") {
      long long* v = args[i] == "--files" ? &files : &slots;
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], 1, 0xFFFF, v))
        return Usage(("create: bad value for " + args[i]).c_str());
      ++i;
    } else {
      specs.push_back(args[i]);
    }
  }
  if (specs.empty()) return Usage("create: no columns given", true);
  rstool::RemoveLeftovers(path);
  if (FILE* probe = fopen(path.c_str(), "rb")) {
    fclose(probe);
    fprintf(stderr, "rstool: %s: the file exists already\n", path.c_str());
    return 1;
  }
  const int32_t columns = static_cast<int32_t>(specs.size());
  int32_t slotCount = static_cast<int32_t>(slots), perFile = 0;
  const int32_t extra =
      slots > 0 ? crsGetExtraSize(static_cast<int32_t>(files), columns, &slotCount, &perFile) : 0;
  RsParamBlock* block = rsAllocParam(static_cast<int32_t>(files), columns, extra, 0x0001);
  if (!block) return Fail(path, -3);
  bool variable = false;
  for (int32_t i = 0; i < columns; ++i) {
    std::string name;
    int32_t type = 0, size = 0;
    if (!ParseColumn(specs[static_cast<size_t>(i)], &name, &type, &size)) {
      rsFreeParam(block);
      return Usage(("create: bad column " + specs[static_cast<size_t>(i)]).c_str(), true);
    }
    rsSetColumnParam(block, i, name.c_str(), nullptr, type, size);
    variable = variable || type == 0x0801;
  }
  // Built under this run's names, the record set appears whole or not at all.
  rstool::Building b = rstool::BuildingFor(path);
  if (variable && SideTaken(b)) {
    rsFreeParam(block);
    return 1;
  }
  RsOpenRequest req{block, nullptr, nullptr};
  Table t;
  errno = 0;
  const int32_t r = t.Open(b.temp, &req);
  const int openError = errno;
  rsFreeParam(block);
  if (r != 0) rstool::Discard(b, false);
  if (r == -2049) {
    fprintf(stderr, "rstool: %s: a row of these columns would be too long\n", path.c_str());
    return 1;
  }
  if ((r == -1 || r == -2052) && openError != 0) {
    fprintf(stderr, "rstool: %s: %s\n", path.c_str(), Cause(r, openError).c_str());
    return 1;
  }
  if (r != 0) return Fail(path, r);
  if (extra > 0) {
    iodesc* s = rsSeekExtra(t.get(), 0);
    if (!s) {
      t.Close();
      rstool::Discard(b, false);
      return Fail(path, -1);
    }
    const uint8_t area[20] = {};
    std::vector<uint8_t> bytes(static_cast<size_t>(columns), 0);
    crsWriteExtra(s, 0, area, 0, columns, slotCount, bytes.data());
  }
  if (const int32_t c = t.Close()) {
    const int error = errno;
    // A record set that did not reach the disk whole is no record set.
    rstool::Discard(b, false);
    fprintf(stderr, "rstool: %s: %s\n", path.c_str(), Cause(c, error).c_str());
    return 1;
  }
  return Place(b) ? 0 : 1;
}

// Checks a cell's text against its column and, for a row of 0 or more,
// writes it there.
int32_t WriteCell(RsContext* c, int32_t row, int32_t col, const std::string& text) {
  const bool write = row >= 0;
  const int32_t type = rsGetColumnType(c, col);
  const int32_t size = rsGetColumnSize(c, col);
  if (text == "-") {
    if (Numeric(type)) return write ? rsWriteValue(c, row, col, nullptr) : 0;
    return 0;  // a fresh row holds no value already
  }
  if (Numeric(type)) {
    uint8_t payload[8] = {};
    if (size > 8 || !EncodeNumber(type, size, text, payload)) return -7;
    return write ? rsWriteValue(c, row, col, payload) : 0;
  }
  std::string value;
  if ((type == 2 || type == 0x0801) && !Unescape(text, &value)) return -7;
  if (type == 2) {
    if (size < 0 || value.size() > static_cast<size_t>(size)) return -7;
    return write ? rsWriteFixed(c, row, col, value.data(), static_cast<int32_t>(value.size())) : 0;
  }
  if (type == 0x0801) {
    if (value.size() > static_cast<size_t>(INT32_MAX)) return -7;
    return write ? rsWriteVariable(c, row, col, value.data(), static_cast<int32_t>(value.size()))
                 : 0;
  }
  return -7;
}

struct Row {
  const char* from;  // "row" (an argument) or "line" (of standard input)
  size_t number;
  std::string text;
};

// The rows given on standard input, one a line; empty lines are skipped.
// Lines may end in CR LF and the text may open with a UTF-8 byte-order mark:
// neither is part of a value. The errno of a read error, else 0.
int ReadRows(std::vector<Row>* rows) {
  cli::LineReader lines(stdin);
  std::string_view line;
  while (lines.Next(line)) {
    if (lines.Number() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty())
      rows->push_back({"line", static_cast<size_t>(lines.Number()), std::string(line)});
  }
  return lines.Error();
}

int Append(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("append: no file given");
  const std::string& path = args[0];
  std::vector<Row> rows;
  for (size_t i = 1; i < args.size(); ++i) rows.push_back({"row", i, args[i]});
  if (args.size() == 1) {
    if (const int error = ReadRows(&rows)) {
      fprintf(stderr, "rstool: standard input: cannot read: %s; no rows added\n", strerror(error));
      return 1;
    }
  }
  if (!UsableFile(path)) return 1;
  Table t;
  if (const int32_t r = t.Open(path)) {
    if (r == -2049 && ShortSideFile(path)) return 1;
    return FailOpen(path, r);
  }
  RsContext* c = t.get();
  // Rows added after a cut would hide it: the header would count them whole.
  {
    rowset::RsfHeader h;
    const int32_t held = rsGetRowCount(c);
    if (StoredHeader(path, &h) && held >= 0 && h.rowCount > static_cast<uint32_t>(held)) {
      fprintf(stderr,
              "rstool: %s: the file is truncated: %d of its %u rows are whole; no rows added\n",
              path.c_str(), held, h.rowCount);
      return 1;
    }
  }
  const int32_t columns = rsGetColumnCount(c);
  // Every value of every row is checked before the first row is added: a
  // refused call leaves the file as it was.
  std::vector<std::vector<std::string>> cells;
  for (const Row& row : rows) {
    cells.push_back(SplitRow(row.text));
    const auto& values = cells.back();
    if (values.size() != static_cast<size_t>(columns)) {
      fprintf(stderr, "rstool: %s: %s %zu: a row needs %d values: %s; no rows added\n",
              path.c_str(), row.from, row.number, columns, Shown(row.text).c_str());
      return 1;
    }
    for (int32_t k = 0; k < columns; ++k) {
      const std::string& value = values[static_cast<size_t>(k)];
      if (WriteCell(c, -1, k, value) != 0) {
        // A backslash starts an escape: one meant as itself needs its own.
        const int32_t type = rsGetColumnType(c, k);
        std::string unused;
        const bool backslash = (type == 2 || type == 0x0801) && !Unescape(value, &unused);
        fprintf(stderr, "rstool: %s: %s %zu: bad value for column %s: %s%s; no rows added\n",
                path.c_str(), row.from, row.number, Escape(rsGetColumnName(c, k)).c_str(),
                Shown(value).c_str(),
                backslash ? " (a backslash starts \\xHH; write a backslash as \\x5c)" : "");
        return 1;
      }
    }
  }
  // What fails from here on is the file's doing. A close that cannot keep
  // the rows puts the file back as it was: then no row of the call is kept,
  // else the rows before the failure are, and the message says which.
  auto closeKept = [&](int* error) {
    errno = 0;
    const int32_t r = t.Close();
    *error = errno;
    return r;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (const int32_t r = rsAppendRow(c)) {
      int error = 0;
      if (const int32_t lost = closeKept(&error)) {
        fprintf(stderr, "rstool: %s: %s %zu: %s; no rows added\n", path.c_str(), rows[i].from,
                rows[i].number, Cause(lost, error).c_str());
      } else {
        fprintf(stderr, "rstool: %s: %s %zu: %s (%d); %zu of the %zu rows added\n", path.c_str(),
                rows[i].from, rows[i].number, ErrorText(r), r, i, rows.size());
      }
      return 1;
    }
    const int32_t at = rsGetRowCount(c) - 1;
    for (int32_t k = 0; k < columns; ++k) {
      if (const int32_t r = WriteCell(c, at, k, cells[i][static_cast<size_t>(k)])) {
        const std::string column = Escape(rsGetColumnName(c, k));
        int error = 0;
        if (const int32_t lost = closeKept(&error)) {
          fprintf(stderr, "rstool: %s: %s %zu: column %s: %s; no rows added\n", path.c_str(),
                  rows[i].from, rows[i].number, column.c_str(), Cause(lost, error).c_str());
        } else {
          fprintf(stderr,
                  "rstool: %s: %s %zu: column %s: %s (%d); %zu of the %zu rows added, the last "
                  "in part\n",
                  path.c_str(), rows[i].from, rows[i].number, column.c_str(), ErrorText(r), r,
                  i + 1, rows.size());
        }
        return 1;
      }
    }
  }
  int error = 0;
  if (const int32_t r = closeKept(&error)) {
    fprintf(stderr, "rstool: %s: %s; no rows added\n", path.c_str(), Cause(r, error).c_str());
    return 1;
  }
  return 0;
}

// The text of one cell; false when it cannot be read.
bool CellText(RsContext* c, int32_t row, int32_t col, std::string* out) {
  const int32_t type = rsGetColumnType(c, col);
  const int32_t size = rsGetColumnSize(c, col);
  if (Numeric(type) && size >= 0 && size <= 8) {
    uint8_t v[8] = {};
    const int32_t r = rsReadValue(c, row, col, v);
    if (r == -7) {
      *out = "-";
      return true;
    }
    if (r != 0) return false;
    *out = FormatNumber(type, v);
    return true;
  }
  if (type == 2 && size >= 0) {
    const int32_t n = rsGetFixedSize(c, row, col);
    if (n == -7) {
      *out = "-";
      return true;
    }
    if (n < 0 || n > size) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (n > 0 && rsReadFixed(c, buf.data(), n) != 0) return false;
    *out = Escape(buf.data(), buf.size());
    return true;
  }
  if (type == 0x0801) {
    const int32_t n = rsGetVariableSize(c, row, col);
    if (n == -7) {
      *out = "-";
      return true;
    }
    if (n < 0) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (n > 0 && rsReadVariable(c, buf.data(), n) != 0) return false;
    *out = Escape(buf.data(), buf.size());
    return true;
  }
  *out = "?";
  return true;
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("dump: one file");
  const std::string& path = args[0];
  if (OutputClosed()) return OutputFailed(0);
  if (!UsableFile(path)) return 1;
  Table t;
  if (const int32_t r = t.OpenToRead(path)) return FailOpen(path, r);
  RsContext* c = t.get();
  const int32_t columns = rsGetColumnCount(c), rows = rsGetRowCount(c);
  std::string line;
  for (int32_t k = 0; k < columns; ++k) line += (k ? "," : "") + Escape(rsGetColumnName(c, k));
  printf("%s\n", line.c_str());
  int error = 0;
  for (int32_t r = 0; r < rows; ++r) {
    if (!OutputGoes(&error)) return OutputFailed(error);
    line.clear();
    for (int32_t k = 0; k < columns; ++k) {
      std::string cell;
      if (!CellText(c, r, k, &cell)) {
        fflush(stdout);
        fprintf(stderr, "rstool: %s: row %d cannot be read (damaged or truncated)\n", path.c_str(),
                r);
        return 1;
      }
      line += (k ? "," : "") + cell;
    }
    printf("%s\n", line.c_str());
  }
  if (!OutputGoes(&error) || (error = FinishOutput()) != 0) return OutputFailed(error);
  return ReportCut(path, rows) ? 1 : 0;
}

int Stat(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("stat: one file");
  const std::string& path = args[0];
  if (OutputClosed()) return OutputFailed(0);
  if (!UsableFile(path)) return 1;
  const int32_t kind = rsConfirmSignature(path.c_str());
  if (kind == 1) {
    printf("kind: side file (VBF)\n");
    if (const int e = FinishOutput()) return OutputFailed(e);
    return 0;
  }
  Table t;
  if (const int32_t r = t.OpenToRead(path)) return FailOpen(path, r);
  RsContext* c = t.get();
  int32_t memberRows = 1, memberColumns = 1;
  const bool bundle = rsGetBindState(c, &memberRows, &memberColumns) == 1;
  printf("kind: %s\n", bundle ? "bundle (RSB)" : "record set (RSF)");
  if (bundle) printf("members: %d x %d\n", memberRows, memberColumns);
  printf("rows: %d\ncolumns: %d\n", rsGetRowCount(c), rsGetColumnCount(c));
  for (int32_t k = 0; k < rsGetColumnCount(c); ++k) {
    printf("  %d %s type 0x%04x size %d\n", k, Escape(rsGetColumnName(c, k)).c_str(),
           rsGetColumnType(c, k), rsGetColumnSize(c, k));
  }
  const int32_t files = rsGetFileCount(c);
  printf("files: %d\n", files);
  for (int32_t f = 0; f < files; ++f) printf("  %d rows %d\n", f, rsGetFileRowCount(c, f));
  const int32_t extra = rsGetExtraSize(c);
  printf("extra: %d\n", extra);
  if (!bundle && extra >= 31) {
    iodesc* s = rsSeekExtra(c, 0);
    uint32_t value = 0;
    uint8_t area[20], byte = 0;
    int32_t marker = 0, perFile = 0, header = 31;
    uint8_t* bytes =
        s ? crsReadExtra(c, s, &value, area, &byte, &marker, &perFile, &header) : nullptr;
    if (bytes && marker == 0x1000)
      printf("statistics: value %u, %d slots per column per file\n", value, perFile);
    else
      printf("statistics: none\n");
    free(bytes);
  }
  if (const int e = FinishOutput()) return OutputFailed(e);
  return ReportCut(path, rsGetRowCount(c)) ? 1 : 0;
}

struct MergeState {
  int32_t column;
  bool ok = true;
};

// Copies one cell as it is stored: a number's bytes, a text's bytes, or the
// absence of a value (a fresh row holds none already).
bool CopyCell(RsContext* dst, RsContext* src, int32_t srcRow, int32_t dstRow, int32_t k) {
  const int32_t type = rsGetColumnType(src, k);
  const int32_t size = rsGetColumnSize(src, k);
  if (Numeric(type)) {
    if (size < 0 || size > 8) return false;
    uint8_t v[8] = {};
    const int32_t r = rsReadValue(src, srcRow, k, v);
    if (r == -7) return true;
    return r == 0 && rsWriteValue(dst, dstRow, k, v) == 0;
  }
  if (type == 2) {
    const int32_t n = rsGetFixedSize(src, srcRow, k);
    if (n == -7) return true;
    if (n < 0 || n > size) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (n > 0 && rsReadFixed(src, buf.data(), n) != 0) return false;
    return rsWriteFixed(dst, dstRow, k, buf.data(), n) == 0;
  }
  if (type == 0x0801) {
    const int32_t n = rsGetVariableSize(src, srcRow, k);
    if (n == -7) return true;
    if (n < 0) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (n > 0 && rsReadVariable(src, buf.data(), n) != 0) return false;
    return rsWriteVariable(dst, dstRow, k, buf.data(), n) == 0;
  }
  return false;
}

// Copies the other cells of the consumed source row into the new row.
int32_t CopyRow(RsContext* dst, RsContext* src, int32_t, int32_t srcRow, int32_t dstRow,
                int32_t tie, void* user) {
  auto* st = static_cast<MergeState*>(user);
  if (tie > 0) {
    // Each source row of a tie gets a row of its own: none is dropped.
    if (rsAppendRow(dst) != 0) {
      st->ok = false;
      return 1;
    }
    dstRow = rsGetRowCount(dst) - 1;
    uint8_t key[8] = {};
    const int32_t r = rsReadValue(src, srcRow, st->column, key);
    if ((r != 0 && r != -7) || rsWriteValue(dst, dstRow, st->column, r == 0 ? key : nullptr)) {
      st->ok = false;
      return 1;
    }
  }
  const int32_t columns = rsGetColumnCount(dst);
  for (int32_t k = 0; k < columns; ++k) {
    if (k == st->column) continue;
    if (!CopyCell(dst, src, srcRow, dstRow, k)) {
      st->ok = false;
      return 1;
    }
  }
  return 0;
}

int Merge(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage("merge: DEST COLUMN SOURCE...");
  const std::string& dest = args[0];
  long long column = 0;
  if (!ParseInt(args[1], 0, 0xFFFF, &column)) return Usage("merge: bad column");
  if (OutputClosed()) return OutputFailed(0);
  std::vector<Table> sources(args.size() - 2);
  std::vector<RsContext*> ctxs;
  int64_t rowsIn = 0;
  int32_t files = 1;
  for (size_t i = 2; i < args.size(); ++i) {
    if (!UsableFile(args[i])) return 1;
    if (const int32_t r = sources[i - 2].OpenToRead(args[i])) return FailOpen(args[i], r);
    RsContext* c = sources[i - 2].get();
    // A merge of what a cut file still holds would pass for a merge of all of it.
    if (ReportCut(args[i], rsGetRowCount(c))) return 1;
    ctxs.push_back(c);
    rowsIn += rsGetRowCount(c);
    // The destination has room for the files of every source.
    files = std::max(files, rsGetFileCount(c));
  }
  // The sources share one layout; the destination takes it.
  const int32_t columns = rsGetColumnCount(ctxs[0]);
  for (size_t i = 1; i < ctxs.size(); ++i) {
    bool same = rsGetColumnCount(ctxs[i]) == columns;
    for (int32_t k = 0; same && k < columns; ++k)
      same = rsGetColumnType(ctxs[i], k) == rsGetColumnType(ctxs[0], k) &&
             rsGetColumnSize(ctxs[i], k) == rsGetColumnSize(ctxs[0], k);
    if (!same) {
      fprintf(stderr, "rstool: %s: its columns differ from those of %s\n", args[i + 2].c_str(),
              args[2].c_str());
      return 1;
    }
  }
  if (column >= columns || !Numeric(rsGetColumnType(ctxs[0], static_cast<int32_t>(column))) ||
      rsGetColumnSize(ctxs[0], static_cast<int32_t>(column)) > 8) {
    fprintf(stderr, "rstool: %s: column %lld is not a number column to merge by\n", args[2].c_str(),
            column);
    return 1;
  }
  rstool::RemoveLeftovers(dest);
  if (FILE* probe = fopen(dest.c_str(), "rb")) {
    fclose(probe);
    fprintf(stderr, "rstool: %s: the file exists already\n", dest.c_str());
    return 1;
  }
  // The destination is built under this run's names and put in place whole:
  // a merge stopped part way leaves no record set that passes for one.
  rstool::Building b = rstool::BuildingFor(dest);
  bool variable = false;
  for (int32_t k = 0; k < columns; ++k)
    variable = variable || rsGetColumnType(ctxs[0], k) == 0x0801;
  if (variable && SideTaken(b)) return 1;
  Table d;
  bool placed = false;
  // A merge that fails leaves nothing behind.
  auto undo = [&](int status) {
    d.Close();
    rstool::Discard(b, placed);
    return status;
  };
  // A destination that could not keep its rows (a full disk, say) is the
  // cause of a failed merge, whatever step noticed it first.
  auto lost = [&](int32_t code, int error) {
    fprintf(stderr, "rstool: %s: %s; nothing merged\n", dest.c_str(), Cause(code, error).c_str());
    return undo(1);
  };
  auto closeLost = [&](int* error) {
    errno = 0;
    const int32_t r = d.Close();
    *error = errno;
    return r;
  };
  int error = 0;
  errno = 0;
  if (const int32_t r = rsCopyHeader(ctxs[0], files, 0, b.temp.c_str())) {
    if (r == -1 || r == -2052) return lost(r, errno);
    return undo(Fail(dest, r));
  }
  if (const int32_t r = d.Open(b.temp)) return undo(FailOpen(dest, r));
  MergeState st{static_cast<int32_t>(column)};
  if (const int32_t r = rsMerge(d.get(), ctxs.data(), static_cast<int32_t>(ctxs.size()),
                                static_cast<int32_t>(column), CopyRow, &st)) {
    if (const int32_t c = closeLost(&error)) return lost(c, error);
    return undo(Fail(dest, r));
  }
  const int32_t rowsOut = rsGetRowCount(d.get());
  if (!st.ok || rowsOut != rowsIn) {
    if (const int32_t c = closeLost(&error)) return lost(c, error);
    fprintf(stderr, "rstool: %s: a source row could not be copied; nothing merged\n", dest.c_str());
    return undo(1);
  }
  if (const int32_t r = closeLost(&error)) return lost(r, error);
  if (!Place(b)) return 1;
  placed = true;
  printf("%d rows\n", rowsOut);
  if (const int e = FinishOutput()) return undo(OutputFailed(e));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  if (argc < 2) return Usage("no command");
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") return Usage(nullptr);
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "create") return Create(args);
  if (cmd == "append") return Append(args);
  if (cmd == "dump") return Dump(args);
  if (cmd == "merge") return Merge(args);
  if (cmd == "stat") return Stat(args);
  return Usage(("unknown command " + cmd).c_str());
}
