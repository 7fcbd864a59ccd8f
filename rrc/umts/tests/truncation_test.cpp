// Every WCDMA fixture cut at every octet and with each bit flipped, through
// every export: the sanitizers watch for reads and writes out of bounds.

#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

struct Case {
  int channel;
  Bytes bytes;
};

// A setup complete with every section: the r3 extension, an E-UTRA
// capability and a CDMA2000 list.
Bytes SetupComplete() {
  const std::string c = "message.rrcConnectionSetupComplete";
  const std::string later = c +
                            ".v370NonCriticalExtensions.v380NonCriticalExtensions."
                            "v3a0NonCriticalExtensions.laterNonCriticalExtensions";
  const Paths paths = {
      {later + ".rrcConnectionSetupComplete-r3-add-ext", "CONTAINING { }"},
      {later + ".v3g0NonCriticalExtensions.v4b0NonCriticalExtensions.v590NonCriticalExtensions."
               "v5c0NonCriticalExtensions.v690NonCriticalExtensions."
               "rrcConnectionSetupComplete-v690ext.ueCapabilityContainer."
               "v6b0NonCriticalExtensions.v6e0NonCriticalExtensions.v770NonCriticalExtensions."
               "v790NonCriticalExtensions.v860NonCriticalExtensions."
               "ue-RATSpecificCapability-v860ext.eutra-RadioAccessCapability."
               "ue-EUTRA-Capability",
       "'0102'H"},
      {c + ".ue-RATSpecificCapability#", "1"},
      {c + ".ue-RATSpecificCapability[0].cdma2000.cdma2000-MessageList",
       "{ { msg-Type '00000001'B, payload '0102030405060708090A0B0C0D0E0F'H } }"}};
  const asn1::Schema& s = asn1::umts::schema();
  return Encode("value UL-DCCH-Message ::= " + Minimal(s, s.findType("UL-DCCH-Message"), paths));
}

std::vector<Case> Cases() {
  return {
      {1, SetupComplete()},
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
  using QosFn = int (*)(const unsigned char*, int, int, void*);
  using ApnFn = int (*)(const unsigned char*, int, int, char*);
  using MinFn = int (*)(int, const unsigned char*, int, int*, int*, int);
  using RaiFn = int (*)(int, const unsigned char*, int, char*, char*, char*, char*);
  std::vector<int> record(23);
  std::vector<char> apn(101), lac(2), mcc(3), mnc(3), rac(1);
  int values[16] = {}, count = 0;
  EXPECT_EQ(lib.fn<QosFn>("GetNasNegotiatedQos")(d, len, 0, record.data()), 1);
  EXPECT_EQ(lib.fn<ApnFn>("GetNasAccessPointName")(d, len, 0, apn.data()), 1);
  EXPECT_EQ(lib.fn<MinFn>("Sigvane_WCDMA_Get_MinNumber")(channel, d, len, values, &count, 0), 1);
  lib.fn<RaiFn>("W_WCDMA_Get_RoutingAreaID")(channel, d, len, lac.data(), mcc.data(), mnc.data(),
                                             rac.data());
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
