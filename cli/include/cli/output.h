#pragma once

// Output that cannot be written is an error: a tool whose standard output is
// full, closed or a pipe nobody reads says so and fails, instead of reporting
// success over what was lost.
#include <cstdio>

namespace cli {

// True once a write to `out` failed (the stream's error flag): a batch tool
// stops reading then, as nobody gets what it would print. Called right after
// the write, it keeps the reason for Flushed() to tell.
bool Lost(std::FILE* out);

// Flushes `out` and, when anything written to it was lost, says on `err`
// "<tool>: cannot write <name>: <why>". False then.
bool Flushed(std::FILE* out, const char* tool, std::FILE* err = stderr,
             const char* name = "standard output");

// Writes a usage text that was asked for (--help) to standard output; the
// exit status for it: 0, or 1 when it could not be written.
int PrintUsage(const char* text, const char* tool);

}  // namespace cli
