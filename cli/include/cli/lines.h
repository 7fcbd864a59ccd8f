#pragma once

// Lines of a stream, for the tools that read one message a line.
//
// A line ends at its newline, whatever it holds: a NUL byte inside it is part
// of the line, so the caller sees it and refuses the line, and the next line
// is never joined on. A line longer than kMaxLine characters ends the lines:
// input without newlines (/dev/zero) is neither kept nor read to its end, as
// it holds no message a line. A read error is
// not the end of the input: it ends the lines and stays for the caller to
// report. Reading goes through the stream's own buffer, so a line typed at a
// terminal is handed over as it ends.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// The longest line a tool reads, without its newline: 1 MiB, room for a
// message of 512 KiB in hex.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// Makes standard input read 64 KiB at a time instead of in the stream's own
// 4 KiB: each read is a system call, and for a batch tool they cost more than
// the hex they bring. The buffer comes from the program's startup pool where
// it has one. Call before anything reads standard input.
void ReadStandardInputInLargeBlocks();

class LineReader {
 public:
  explicit LineReader(std::FILE* in, std::size_t maxLine = kMaxLine) : in_(in), max_(maxLine) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its newline; a NUL follows it in memory, so it
  // reads as a C string up to its first NUL. It stays valid until the next
  // call. False at the end of the input and on a read error (Error()). A
  // last line without a newline counts; one cut short by a read error does
  // not. A line longer than the limit ends the lines with Error() ==
  // EMSGSIZE and Number() its number.
  bool Next(std::string_view& line);

  // The number of the line Next() gave last (or refused as too long), from 1.
  long Number() const { return number_; }
  // The errno of what ended the lines; 0 when the input ended.
  int Error() const { return error_; }
  std::size_t MaxLine() const { return max_; }

  // Whether the line Next() gave last holds a NUL byte (found while its end
  // was searched for).
  bool HeldNul() const { return heldNul_; }

 private:
  std::FILE* in_;
  std::size_t max_;
  std::string buf_;
  long number_ = 0;
  int error_ = 0;
  bool heldNul_ = false;
};

// What a batch tool does with each line it reads.
enum class Step {
  kDone,    // the line was handled
  kFailed,  // the line was refused or did not decode; the run fails, reading goes on
  kStop,    // stop reading (the output is lost); the run fails
};

// The batch loop every line tool shares. Lines that are blank, or whose first
// character after blanks is '#', are skipped; a line that holds a NUL byte or
// is too long is refused on `err` as "<tool>: line N: ..."; the others go to
// `each` with their number, without the leading blanks. A line too long ends
// the batch ("<tool>: line N: longer than ... characters"), and so does a
// read error ("<tool>: cannot read standard input: ..."). True when every
// line was done and the input read to its end.
template <class Each>
bool EachLine(std::FILE* in, std::FILE* err, const char* tool, Each&& each);
// The same, handing each line refused here to `refused(number, why)` after it
// is said on `err` ("NUL byte in the line", "longer than N characters"): a
// tool that writes an object for every line writes one for it too.
template <class Each, class Refused>
bool EachLine(std::FILE* in, std::FILE* err, const char* tool, Each&& each, Refused&& refused);

// The refusals of EachLine, for a loop of its own.
void SayTooLong(std::FILE* err, const char* tool, const LineReader& lines);
void SayHoldsNul(std::FILE* err, const char* tool, long number);
void SayReadError(std::FILE* err, const char* tool, int error);
// What SayHoldsNul and SayTooLong say after the line's number.
inline constexpr const char* kHoldsNul = "NUL byte in the line";
std::string TooLongText(const LineReader& lines);

template <class Each>
bool EachLine(std::FILE* in, std::FILE* err, const char* tool, Each&& each) {
  return EachLine(in, err, tool, each, [](long, std::string_view) {});
}

template <class Each, class Refused>
bool EachLine(std::FILE* in, std::FILE* err, const char* tool, Each&& each, Refused&& refused) {
  LineReader lines(in);
  std::string_view line;
  bool good = true;
  for (;;) {
    if (!lines.Next(line)) break;
    const long number = lines.Number();
    if (lines.HeldNul()) {
      SayHoldsNul(err, tool, number);
      refused(number, std::string_view(kHoldsNul));
      good = false;
      continue;
    }
    // The leading blanks by hand: a search for any of them starts a search
    // of the set at every character.
    std::size_t b = 0;
    while (b != line.size() && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r' ||
                                line[b] == '\v' || line[b] == '\f'))
      ++b;
    if (b == line.size() || line[b] == '#') continue;
    const Step step = each(line.substr(b), number);
    if (step == Step::kStop) return false;
    if (step == Step::kFailed) good = false;
  }
  if (lines.Error() == EMSGSIZE) {
    SayTooLong(err, tool, lines);
    refused(lines.Number(), std::string_view(TooLongText(lines)));
    return false;
  }
  if (lines.Error() != 0) {
    SayReadError(err, tool, lines.Error());
    return false;
  }
  return good;
}

}  // namespace cli
