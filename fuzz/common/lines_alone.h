#pragma once

// For the targets of tools that read one message a line: a line's result
// must not depend on the lines around it. The tool runs over the whole input
// and over each line alone; the whole run's output must be the alone runs'
// outputs one after the other, its error lines (and the marks of refused
// messages in the output) theirs with "line 1: " numbered as the line stands
// in the whole input, and its status the worst of
// theirs. A difference is a wrong result that no sanitizer sees: it is
// printed and the target aborts, so the fuzzer keeps the input.

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace fuzzkit {

struct ToolRun {
  int status = 0;
  std::string out, err;
};

// Runs tool(in, out, err) over `input` as its standard input, its standard
// output and error gathered in memory.
template <class Tool>
ToolRun RunInMemory(std::string_view input, Tool&& tool) {
  // A memory stream of no bytes cannot be opened: one byte, read at once.
  static char none = '\n';
  FILE* in = input.empty() ? fmemopen(&none, 1, "rb")
                           : fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  FILE* out = open_memstream(&outText, &outSize);
  FILE* err = open_memstream(&errText, &errSize);
  if (in == nullptr || out == nullptr || err == nullptr) {
    fprintf(stderr, "fuzz: cannot open memory streams\n");
    abort();
  }
  if (input.empty()) fgetc(in);
  ToolRun r;
  r.status = tool(in, out, err);
  fclose(in);
  fclose(out);
  fclose(err);
  r.out.assign(outText, outSize);
  r.err.assign(errText, errSize);
  free(outText);
  free(errText);
  return r;
}

namespace detail {

// The lines of a line run alone that start with `head` and "line 1: ", as
// they read when it is line `number`: "<tool>: line 1: " on its error
// output, and "-- refused: line 1: " where asn1dec marks a refused message
// in its output.
inline std::string Renumber(const std::string& err, const std::string& head, long number) {
  const std::string alone = head + "line 1: ";
  const std::string there = head + "line " + std::to_string(number) + ": ";
  std::string out;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + at, end - at);
    if (line.substr(0, alone.size()) == alone) {
      out += there;
      out += line.substr(alone.size());
    } else {
      out += line;
    }
    at = end;
  }
  return out;
}

inline void Show(const char* what, const ToolRun& r) {
  const size_t kShown = 2000;
  fprintf(stderr, "--- %s: status %d\n--- output:\n%.*s\n--- errors:\n%.*s\n", what, r.status,
          int(std::min(r.out.size(), kShown)), r.out.data(), int(std::min(r.err.size(), kShown)),
          r.err.data());
}

}  // namespace detail

// run(input) gives the tool's ToolRun over that standard input. Only the
// first `maxLines` lines are run alone, which keeps a target fast on inputs
// of many short lines; the whole run is then checked as far as they reach.
// Status 2 is a command line refused before any line is read: no lines to
// compare.
template <class Run>
void CheckLinesAlone(std::string_view input, const char* tool, Run&& run, long maxLines = 32) {
  const ToolRun whole = run(input);
  if (whole.status == 2) return;
  ToolRun alone;
  bool everyLine = true;
  long number = 0;
  size_t at = 0;
  while (at < input.size()) {
    if (number == maxLines) {
      everyLine = false;
      break;
    }
    size_t end = input.find('\n', at);
    end = end == std::string_view::npos ? input.size() : end + 1;
    ++number;
    const ToolRun one = run(input.substr(at, end - at));
    alone.out += detail::Renumber(one.out, "-- refused: ", number);
    alone.err += detail::Renumber(one.err, std::string(tool) + ": ", number);
    alone.status = std::max(alone.status, one.status);
    at = end;
  }
  const bool same =
      everyLine ? whole.status == alone.status && whole.out == alone.out && whole.err == alone.err
                : whole.out.compare(0, alone.out.size(), alone.out) == 0 &&
                      whole.err.compare(0, alone.err.size(), alone.err) == 0;
  if (same) return;
  fprintf(stderr, "fuzz: %s gives its lines other results together than alone (%ld lines%s)\n",
          tool, number, everyLine ? "" : " checked");
  detail::Show("together", whole);
  detail::Show("each line alone", alone);
  abort();
}

}  // namespace fuzzkit
