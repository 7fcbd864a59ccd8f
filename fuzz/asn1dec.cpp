// asn1dec --batch over hostile standard input: the first octet picks the
// options (-o, a set and type for every line, or each line naming its own);
// the rest is standard input as it stands (NUL bytes, long lines and missing
// line ends included). The tool's own code is compiled in and run as its
// main() runs it, its standard streams in memory; each line must give what
// it gives alone.
#include <stdint.h>
#include <stdio.h>

#include <string_view>
#include <vector>

#include "common/lines_alone.h"

int asn1decRun(int argc, char** argv, FILE* in, FILE* out, FILE* err);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const char* const kSets[][2] = {{"rrc", "DL-DCCH-Message"},
                                         {"lte-rrc", "UL-DCCH-Message"},
                                         {"nr-rrc", "DL-DCCH-Message"},
                                         {"s1ap", "S1AP-PDU"}};
  std::vector<const char*> args = {"asn1dec"};
  if (data[0] & 4) args.push_back("-o");
  args.push_back("--batch");
  if (data[0] & 8) {
    args.push_back(kSets[data[0] % 4][0]);
    args.push_back(kSets[data[0] % 4][1]);
  }
  args.push_back(nullptr);
  auto run = [&](std::string_view input) {
    return fuzzkit::RunInMemory(input, [&](FILE* in, FILE* out, FILE* err) {
      return asn1decRun(int(args.size()) - 1, const_cast<char**>(args.data()), in, out, err);
    });
  };
  fuzzkit::CheckLinesAlone(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                           "asn1dec", run);
  return 0;
}
