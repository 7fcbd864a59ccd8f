// rrcdecode umts over a segmented SIB: one caller key through standard input.

#include <stdio.h>

#include "sib_fixture.h"

namespace umtstest {
namespace {

std::string HexOf(const Bytes& b) {
  std::string out;
  char two[3];
  for (uint8_t v : b) {
    snprintf(two, sizeof two, "%02x", v);
    out += two;
  }
  return out;
}

// The tool's standard output and exit status for the given input lines.
std::pair<std::string, int> Tool(const std::string& args, const std::string& input) {
  char name[] = "/tmp/umtsrrcdecodeXXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
  close(fd);
  const std::string command = std::string(RRCDECODE) + " umts " + args + " < " + name;
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = p != nullptr ? pclose(p) : -1;
  unlink(name);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(UmtsRrcdecode, SibSubCompletesTheSegmentedSib) {
  std::string input;
  for (const Bytes& m : Segmented(Hex(kSib5), "systemInformationBlockType5"))
    input += "4 " + HexOf(m) + "\n";
  auto [out, status] = Tool("--key 7 --sib-sub", input);
  EXPECT_EQ(status, 0);
  UmtsLib lib(UMTS_OWN_DIR);
  int n = 0;
  const Bytes sib5 = Hex(kSib5);
  const std::string whole =
      lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(sib5.data(), int(sib5.size()), 5, &n);
  EXPECT_EQ(out,
            "SigvaneSIBSub status 2\nSigvaneSIB status 1\n"
            "SigvaneSIBSub status 2\nSigvaneSIB status 0\n"
            "SigvaneSIBSub status 2\nSigvaneSIB status 0\n"
            "SigvaneSIBSub status 3\n" +
                whole + (whole.back() == '\n' ? "" : "\n") + "SigvaneSIB status 0\n");
  // Without --sib-sub the first segment's text tells the stored segment.
  auto [text, textStatus] =
      Tool("--channel 4 --key 7",
           HexOf(Encode(Bch("firstSegment : { sib-Type systemInformationBlockType5, seg-Count 2, "
                            "sib-Data-fixed " +
                            Bits(sib5, 0, 222) + " }"))) +
               "\n");
  EXPECT_EQ(textStatus, 0);
  EXPECT_EQ(text.rfind("value BCCH-BCH-Message ::=", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 21), "\nSigvaneSIB status 1\n");
  // A message that does not decode: an error line and status 1.
  auto [none, noneStatus] = Tool("--channel 15", "00\n");
  EXPECT_EQ(none, "");
  EXPECT_EQ(noneStatus, 1);
}

}  // namespace
}  // namespace umtstest
