#pragma once
// What the subcommands of rrcdecode share: hexadecimal messages from the
// arguments or standard input, and the decoder libraries, loaded from the
// program's own folder.

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sibling_library.h"

namespace rrcdecode {

// Blanks and ':' between digits are allowed; false for anything else or an
// odd digit count.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out);

// The messages: the remaining arguments, else the lines of standard input.
std::vector<std::string> Messages(int argc, char** argv, int first);

// lib<name>.so beside this program.
platform::SiblingLibrary LoadLibrary(const char* name);

// A subcommand: its arguments after the subcommand's name; the exit status.
int NrMain(int argc, char** argv);

}  // namespace rrcdecode
