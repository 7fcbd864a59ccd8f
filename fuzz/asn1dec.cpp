// asn1dec --batch over hostile standard input: the first octet picks the
// options (-o, a set and type for every line, or each line naming its own);
// the rest is standard input as it stands. The tool's own main() is compiled
// in under another name and called as a user would.
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

int asn1dec_main(int argc, char** argv);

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
  // Standard input becomes the rest of the input; standard output is
  // discarded. Standard error stays: the fuzzer and the sanitizers report
  // there (scripts/fuzz sends it to the target's log).
  static const int saved = dup(0);
  const int fd = memfd_create("asn1dec-input", 0);
  if (fd < 0) return 0;
  if (size > 1 && write(fd, data + 1, size - 1) != ssize_t(size - 1)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  dup2(fd, 0);
  close(fd);
  clearerr(stdin);
  fseek(stdin, 0, SEEK_SET);
  static FILE* sink = freopen("/dev/null", "w", stdout);
  (void)sink;
  asn1dec_main(int(args.size()) - 1, const_cast<char**>(args.data()));
  fflush(stdout);
  dup2(saved, 0);
  clearerr(stdin);
  return 0;
}
