// Every WCDMA fixture cut at every octet and with each bit flipped, through
// every export: the sanitizers watch for reads and writes out of bounds.

#include "umts_test.h"

namespace umtstest {
namespace {

struct Case {
  int channel;
  Bytes bytes;
};

std::vector<Case> Cases() {
  return {
      {3, Hex("1400040a4422")},
      {3, Encode("value DL-DCCH-Message ::= { message handoverFromUTRANCommand-CDMA2000 : r3 : { "
                 "handoverFromUTRANCommand-CDMA2000-r3 { rrc-TransactionIdentifier 0, "
                 "cdma2000-MessageList { { msg-Type '00000001'B, payload "
                 "'0102030405060708090A0B'H } } } } }")},
      {1, Encode("value UL-DCCH-Message ::= { message uplinkDirectTransfer : { "
                 "cn-DomainIdentity ps-domain, nas-Message '0841'H, laterNonCriticalExtensions "
                 "{ } } }")},
      {4, Hex("a908d817fc9f77e3424b55fd31dd6707ed5c16ac48b915b42567")},
      {16, Hex("5b080af5786d590e4791575037c138bff845b95014e156a8236ba00bdecd5b16eb80e6996558a9f8"
               "5ed841c3e4a976fb599023992b23e679423ec9dbfcf777346c06fb1c9ef8c8942e78c67f8afdbd"
               "75cb0b40")},
      {141, Hex("00")},
  };
}

using NasMessageFn = const char* (*)(const unsigned char*, int, int*, int, int);
using StratalinkFn = int (*)(const unsigned char*, int, char*, int*, int);
using GetNasFn = const unsigned char* (*)(int, const unsigned char*, int, int*, int*);
using GetNasExFn = int (*)(int, const unsigned char*, unsigned char*, int, int*, int*);
using SibTypeFn = const char* (*)(const unsigned char*, int, int, int*);
using SibSubFn = const char* (*)(int, const unsigned char*, int, int*, int*, int);

// The text is read after the call has written its length.
#define CHECK_TEXT(call)  \
  do {                    \
    const char* t = call; \
    CheckText(t, n);      \
  } while (0)

void CheckText(const char* t, int n) {
  if (t == nullptr) return;
  ASSERT_EQ(size_t(n), strlen(t));
  ASSERT_LT(n, 6000000);
}

void RunAll(UmtsLib& lib, int channel, const Bytes& b) {
  const unsigned char* d = b.empty() ? nullptr : b.data();
  const int len = int(b.size());
  int n = 0, status = 0, choice = 0, nasLength = 0;
  CHECK_TEXT(lib.fn<SigvaneFn>("Sigvane")(channel, d, len, &n, 0, 3));
  CHECK_TEXT(lib.fn<SigvaneSibFn>("SigvaneSIB")(channel, d, len, &n, 1, &status, 3));
  CHECK_TEXT(lib.fn<SibSubFn>("SigvaneSIBSub")(channel, d, len, &n, &status, 3));
  CHECK_TEXT(lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(d, len, 5, &n));
  CHECK_TEXT(lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(d, len, 31, &n));
  CHECK_TEXT(lib.fn<NasMessageFn>("SigvaneNasMessage")(d, len, &n, 1, 0));
  lib.fn<GetNasFn>("GetNasMessage")(channel, d, len, &nasLength, &choice);
  std::vector<unsigned char> out(4096);
  lib.fn<GetNasExFn>("GetNasMessageEx")(channel, d, out.data(), len, &nasLength, &choice);
  std::vector<char> text(100000);
  for (int kind : {12, 13}) {
    n = -1;
    EXPECT_EQ(lib.fn<StratalinkFn>("SigvaneOnlyStratalink")(d, len, text.data(), &n, kind), 1);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 100000);
  }
}

TEST(UmtsTruncation, EveryExportOnCutAndFlippedFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  for (const Case& c : Cases()) {
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
      RunAll(lib, c.channel, Bytes(c.bytes.begin(), c.bytes.begin() + long(cut)));
    for (size_t bit = 0; bit < c.bytes.size() * 8; ++bit) {
      Bytes m = c.bytes;
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      RunAll(lib, c.channel, m);
    }
  }
}

}  // namespace
}  // namespace umtstest
