// The NAS exports and the RRC-container export of the NAS library.

#include "umts_test.h"

namespace umtstest {
namespace {

using NasMessageFn = const char* (*)(const unsigned char*, int, int*, int, int);
using StratalinkFn = int (*)(const unsigned char*, int, char*, int*, int);
using GetNasFn = const unsigned char* (*)(int, const unsigned char*, int, int*, int*);

TEST(UmtsNas, NasMessageTexts) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto nas = lib.fn<NasMessageFn>("SigvaneNasMessage");
  int n = -1;
  const unsigned char zero[] = {0x00, 0x05};
  EXPECT_STREQ(nas(zero, 2, &n, 0, 0), "");
  EXPECT_EQ(n, 0);
  const unsigned char eps[] = {0x07, 0x41};
  EXPECT_STREQ(nas(eps, 2, &n, 0, 0), "Lumivor_TS_All_B40 NAS 0 of 2 octets\n");
  const unsigned char cs[] = {0x05, 0x22};
  EXPECT_STREQ(nas(cs, 2, &n, 0, 0), "Lumivor_TS_Others_970 NAS 0 of 2 octets\n");
  setenv("TOVAN_OUTSIDE_MODE", "null", 1);
  const char* t = nas(cs, 2, &n, 0, 0);
  // Cleared before the checks so the setting does not reach later calls or tests in this process.
  unsetenv("TOVAN_OUTSIDE_MODE");
  EXPECT_STREQ(t, "   Decoding Format Error! So, this tool cannot decode this message.");
  EXPECT_EQ(n, 67);
}

TEST(UmtsNas, GetNasMessageOfEachBranch) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto get = lib.fn<GetNasFn>("GetNasMessage");
  Bytes r3 = Encode(
      "value DL-DCCH-Message ::= { message downlinkDirectTransfer : r3 : { "
      "downlinkDirectTransfer-r3 { rrc-TransactionIdentifier 0, cn-DomainIdentity ps-domain, "
      "nas-Message '052211'H } } }");
  int length = -1, choice = -1;
  const unsigned char* out = get(3, r3.data(), int(r3.size()), &length, &choice);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(choice, 6);
  // Fatal on purpose: the comparison below reads three octets from the returned pointer.
  ASSERT_EQ(length, 3);
  EXPECT_EQ(memcmp(out, "\x05\x22\x11", 3), 0);
  Bytes later = Encode(
      "value DL-DCCH-Message ::= { message downlinkDirectTransfer : later-than-r3 : { "
      "rrc-TransactionIdentifier 0, criticalExtensions { } } }");
  // 99 marks the length as unwritten. In this branch the pointer is non-null and the choice is
  // set, but the length stays 99, so a non-null result alone does not mean a NAS message was
  // found.
  length = 99;
  choice = -1;
  EXPECT_NE(get(3, later.data(), int(later.size()), &length, &choice), nullptr);
  EXPECT_EQ(choice, 6);
  EXPECT_EQ(length, 99);
  EXPECT_EQ(get(1, r3.data(), int(r3.size()), &length, &choice), nullptr);
  EXPECT_EQ(get(2, r3.data(), int(r3.size()), &length, &choice), nullptr);
}

TEST(UmtsNas, StratalinkKeepsTheTextOfTheOuterCall) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto stratalink = lib.fn<StratalinkFn>("SigvaneOnlyStratalink");
  int before = 0;
  // The temporary from Hex lives only until this statement ends, so the input must not be needed
  // afterwards; the returned text is read later.
  const char* t = lib.fn<SigvaneFn>("Sigvane")(6, Hex("00").data(), 1, &before, 0, 0);
  ASSERT_NE(t, nullptr);
  const std::string saved(t, size_t(before));
  std::vector<char> out(100000, 'x');
  int n = -1;
  const Bytes info = Hex("00");
  EXPECT_EQ(stratalink(info.data(), int(info.size()), out.data(), &n, 13), 1);
  const std::string text(out.data(), size_t(n));
  EXPECT_EQ(text.rfind("value InterRATHandoverInfo ::=", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "\n,\n,\n");
  // Compares one character beyond the text, so the terminator too must have survived the second
  // call.
  EXPECT_EQ(std::string(t, saved.size() + 1), saved + '\0');
  // Another kind prints nothing.
  EXPECT_EQ(stratalink(info.data(), int(info.size()), out.data(), &n, 7), 1);
  // The return value is 1 for either kind; only the length tells that nothing was printed.
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace umtstest
