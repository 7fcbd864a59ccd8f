#pragma once
// rrcdecode: the shared command line of the four decoder libraries.
//   rrcdecode <library> [--channel N] [--kind] [--<option> V]... [<hex>|-]
//   rrcdecode <library> [text|kind] [<channelType>] [<hex>|-]
// Options and positional words may be mixed. Without hex, or with "-",
// standard input holds one message a line (hex, optionally after the channel
// type when none was given); a line that holds a NUL byte is refused by its
// number, and a read error on standard input fails the run after the lines
// read before it. The library is loaded from the
// program's own folder. Each library adds its subcommand in a file of its own
// (sub_<library>.cpp) that registers a Subcommand at start-up.

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "platform/sibling_library.h"

namespace rrcdecode {

// An integer option of one subcommand, given as "--<name> V"; a switch is
// given as "--<name>" alone and sets 1.
struct Option {
  const char* name;  // without the dashes, e.g. "flags"
  const char* sets;  // what it sets, for the usage text
  int value;         // when not given
  bool isSwitch = false;
};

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
  // The subcommand's own options and the calls that receive their values, in
  // the order declared. When set, these calls take the place of text and kind.
  std::vector<Option> options = {};
  const char* (*textWith)(const platform::SiblingLibrary& lib, int channel, const int* values,
                          const uint8_t* data, int length, int* outLength) = nullptr;
  bool (*kindWith)(const platform::SiblingLibrary& lib, int channel, const int* values,
                   const uint8_t* data, int length, unsigned* code) = nullptr;
  // Lines printed after the kind line (flags, record fields), when the
  // library's kind call fills more than the code.
  void (*kindDetail)(const platform::SiblingLibrary& lib, int channel, const uint8_t* data,
                     int length, FILE* out) = nullptr;
};

// Adds a subcommand; returns true so that it can initialise a static.
bool Register(const Subcommand& sub);
const std::vector<Subcommand>& Registered();

// The command line over the given subcommands and library folder. Returns
// the exit status: 0 all decoded, 1 any failed, 2 a usage error.
int Run(int argc, const char* const* argv, const std::vector<Subcommand>& subs, const char* folder,
        FILE* in, FILE* out, FILE* err);

}  // namespace rrcdecode
