#pragma once
// rrcdecode: the shared command line of the four decoder libraries.
//   rrcdecode <library> [text|kind] [<channelType>] [<hex>|-]
// Without hex, or with "-", standard input holds one message a line (hex,
// optionally after the channel type). The library is loaded from the
// program's own folder. Each library adds its subcommand in a file of its own
// (sub_<library>.cpp) that registers a Subcommand at start-up.

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "platform/sibling_library.h"

namespace rrcdecode {

struct Subcommand {
  const char* name;     // "wcdma", "lte", "s1ap", "nr"
  const char* library;  // file name bound as lib<library>.so; nullptr: none (tests)
  bool channel;         // takes a channel type
  // The text of one message, or nullptr when it was not decoded; *length set.
  const char* (*text)(const platform::SiblingLibrary& lib, int channel, const uint8_t* data,
                      int length, int* outLength);
  // The message kind; false when it was not classified.
  bool (*kind)(const platform::SiblingLibrary& lib, int channel, const uint8_t* data, int length,
               unsigned* code);
};

// Adds a subcommand; returns true so that it can initialise a static.
bool Register(const Subcommand& sub);
const std::vector<Subcommand>& Registered();

// The command line over the given subcommands and library folder. Returns
// the exit status: 0 all decoded, 1 any failed, 2 a usage error.
int Run(int argc, const char* const* argv, const std::vector<Subcommand>& subs, const char* folder,
        FILE* in, FILE* out, FILE* err);

}  // namespace rrcdecode
