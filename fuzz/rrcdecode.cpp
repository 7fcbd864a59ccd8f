// rrcdecode's command line over hostile standard input: the first octet picks
// the subcommand and whether the lines carry their channel type or all take
// one given on the command line; the rest is standard input as it stands
// (NUL bytes, long lines and missing line ends included). The libraries of
// rrcdecode's folder are loaded once for the process, as fuzz_rrc does. Each
// line must give what it gives alone.
#include "rrcdecode.h"

#include <stdint.h>
#include <stdio.h>

#include <string_view>
#include <vector>

#include "common/lines_alone.h"
#include "common/preload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // rrcdecode binds a library per run and frees it again.
  static const bool preloaded = (fuzzkit::PreloadFolder(RRC_LIB_DIR), true);
  (void)preloaded;
  static const char* const kSubs[] = {"umts", "lte", "nr", "s1ap"};
  const char* sub = kSubs[data[0] % 4];
  const bool kind = data[0] & 4;
  std::vector<const char*> args = {"rrcdecode", sub};
  if (kind && data[0] % 4 != 3) args.push_back("kind");
  // The umts, lte and nr lines start with their channel type unless one is given.
  if ((data[0] & 8) && data[0] % 4 != 3) {
    args.push_back("--channel");
    args.push_back((data[0] & 16) ? "1" : "3");
  }
  args.push_back("-");
  auto run = [&](std::string_view input) {
    return fuzzkit::RunInMemory(input, [&](FILE* in, FILE* out, FILE* err) {
      return rrcdecode::Run(int(args.size()), args.data(), rrcdecode::Registered(), RRC_LIB_DIR, in,
                            out, err);
    });
  };
  fuzzkit::CheckLinesAlone(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                           "rrcdecode", run);
  return 0;
}
