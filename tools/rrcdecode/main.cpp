// rrcdecode: the command line of the RRC decoder libraries.
//
//   rrcdecode nr --channel N [--flags F] [--kind] [HEX ...]
//
// Each subcommand loads its library from this program's folder and decodes
// the messages given as arguments or, without any, one per line of standard
// input.

#include <stdio.h>
#include <string.h>

#include "common.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Subcommand kSubcommands[] = {
    {"nr", rrcdecode::NrMain},
};

int Usage() {
  fprintf(stderr, "usage: rrcdecode <library> [options] [HEX ...]\n");
  fprintf(stderr, "       rrcdecode nr --channel N [--flags F] [--kind] [HEX ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Subcommand& s : kSubcommands)
    if (strcmp(argv[1], s.name) == 0) return s.run(argc - 1, argv + 1);
  return Usage();
}
