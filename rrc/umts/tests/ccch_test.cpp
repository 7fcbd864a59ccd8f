// The CCCH and capability exports: E-UTRA redirection, capability update
// requests, multi-mode support and capability octets.

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

constexpr int kSentinel = -7;

Bytes Value(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type + " ::= " + Minimal(s, s.findType(type), paths));
}

const std::string kRequestV860 =
    "message.rrcConnectionRequest.v3d0NonCriticalExtensions.v4b0NonCriticalExtensions."
    "v590NonCriticalExtensions.v690NonCriticalExtensions.v6b0NonCriticalExtensions."
    "v6e0NonCriticalExtensions.v770NonCriticalExtensions.v7b0NonCriticalExtensions."
    "v860NonCriticalExtensions.rrcConnectionRequest-v860ext";

const std::string kRejectV860 =
    "message.rrcConnectionReject.r3.laterNonCriticalExtensions.v690NonCriticalExtensions."
    "v6f0NonCriticalExtensions.v860NonCriticalExtensions.rrcConnectionReject-v860ext";

const std::string kContainerV860 =
    "message.rrcConnectionSetupComplete.v370NonCriticalExtensions.v380NonCriticalExtensions."
    "v3a0NonCriticalExtensions.laterNonCriticalExtensions.v3g0NonCriticalExtensions."
    "v4b0NonCriticalExtensions.v590NonCriticalExtensions.v5c0NonCriticalExtensions."
    "v690NonCriticalExtensions.rrcConnectionSetupComplete-v690ext.ueCapabilityContainer."
    "v6b0NonCriticalExtensions.v6e0NonCriticalExtensions.v770NonCriticalExtensions."
    "v790NonCriticalExtensions.v860NonCriticalExtensions";

TEST(UmtsCcch, PreRedirection) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using Fn = int (*)(const unsigned char*, int, int*, int*);
  auto fn = lib.fn<Fn>("Sigvane_Get_UL_CCCH_RedirectionInfo");
  const Bytes m = Value("UL-CCCH-Message", {{kRequestV860 + ".pre-redirectionInfo",
                                             "{ supportEUTRA-FDD TRUE, supportEUTRA-TDD FALSE }"}});
  int fdd = kSentinel, tdd = kSentinel;
  EXPECT_EQ(fn(m.data(), int(m.size()), &fdd, &tdd), 1);
  EXPECT_EQ(fdd, 1);
  EXPECT_EQ(tdd, 0);
  // Without the extension nothing is written.
  const Bytes plain = Value("UL-CCCH-Message",
                            {{"message.rrcConnectionRequest.establishmentCause", "registration"}});
  fdd = tdd = kSentinel;
  EXPECT_EQ(fn(plain.data(), int(plain.size()), &fdd, &tdd), 1);
  EXPECT_EQ(fdd, kSentinel);
  EXPECT_EQ(tdd, kSentinel);
}

TEST(UmtsCcch, RedirectionCarriersAccumulate) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using Fn = int (*)(int, const unsigned char*, int, int*, int*);
  auto fn = lib.fn<Fn>("Sigvane_Get_DL_CCCH_TargetFreqInfo");
  const Bytes reject =
      Value("DL-CCCH-Message",
            {{kRejectV860 + ".redirectionInfo.interRATInfo.eutra.eutra-TargetFreqInfoList",
              "{ { dlEUTRACarrierFreq 1300 }, { dlEUTRACarrierFreq 3100 } }"}});
  std::vector<int> earfcns(32, kSentinel);
  int count = 0;
  EXPECT_EQ(fn(2, reject.data(), int(reject.size()), &count, earfcns.data()), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fn(2, reject.data(), int(reject.size()), &count, earfcns.data()), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::vector<int>(earfcns.begin(), earfcns.begin() + 5),
            (std::vector<int>{1300, 3100, 1300, 3100, kSentinel}));
  // The documented 32 entries are never passed.
  count = 31;
  EXPECT_EQ(fn(2, reject.data(), int(reject.size()), &count, earfcns.data()), 1);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(earfcns[31], 1300);
  // A UTRA redirection, another channel type: nothing.
  const Bytes utra =
      Value("DL-CCCH-Message", {{kRejectV860 + ".redirectionInfo.frequencyInfo", "NULL"}});
  count = 0;
  EXPECT_EQ(fn(2, utra.data(), int(utra.size()), &count, earfcns.data()), 1);
  EXPECT_EQ(fn(5, reject.data(), int(reject.size()), &count, earfcns.data()), 1);
  EXPECT_EQ(count, 0);
}

TEST(UmtsCcch, CapabilityUpdateRequestsFromEutraOn) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using Fn = int (*)(const unsigned char*, int, int*, int*, int*);
  auto fn = lib.fn<Fn>("Sigvane_Get_DL_CCCH_UpdateReqInfo");
  const std::string r8 =
      "message.rrcConnectionSetup.later-than-r3.criticalExtensions.criticalExtensions."
      "criticalExtensions.criticalExtensions.criticalExtensions.r8.rrcConnectionSetup-r8."
      "capabilityUpdateRequirement.systemSpecificCapUpdateReqList";
  struct Case {
    const char* list;
    std::vector<int> appended;
  } cases[] = {{"{ gsm, eutra }", {2}}, {"{ eutra, gsm }", {2, 0}}, {"{ gsm, geranIu }", {}}};
  for (const Case& c : cases) {
    const Bytes m = Value("DL-CCCH-Message", {{r8, c.list}});
    std::vector<int> values(16, kSentinel);
    int count = 0, code = kSentinel;
    EXPECT_EQ(fn(m.data(), int(m.size()), &count, values.data(), &code), 1);
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + count), c.appended) << c.list;
    EXPECT_EQ(code, kSentinel);
  }
}

TEST(UmtsCcch, MultiModeSupportAndCapabilityOctets) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using ModeFn = int (*)(const unsigned char*, int, int*, int*, int*, int*, int*);
  using DataFn = int (*)(int, const unsigned char*, int, unsigned char*, unsigned*);
  const std::string mm =
      kContainerV860 + ".ue-RadioAccessCapability-v860ext.multiModeRAT-Capability";
  const Bytes m =
      Value("UL-DCCH-Message", {{mm + ".supportOfEUTRAFDD", "doesSupportEUTRAFDD"},
                                {mm + ".eutraFeatureGroupIndicators", "'1011'B"},
                                {kContainerV860 + ".ue-RATSpecificCapability-v860ext."
                                                  "eutra-RadioAccessCapability.ue-EUTRA-Capability",
                                 "'0102'H"}});
  int v[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(lib.fn<ModeFn>("Sigvane_Get_UL_DCCH_MultiModeRAT")(m.data(), int(m.size()), &v[0],
                                                               &v[1], &v[2], &v[3], &v[4]),
            1);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], kSentinel);
  EXPECT_EQ(v[2], kSentinel);
  EXPECT_EQ(v[3], kSentinel);
  EXPECT_EQ(v[4], 11);
  auto data = lib.fn<DataFn>("Sigvane_WCDMA_Get_UE_CapabilityData");
  std::vector<unsigned char> octets(4096, 0xEE);
  unsigned count = 99;
  EXPECT_EQ(data(1, m.data(), int(m.size()), octets.data(), &count), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(octets[0], 0x01);
  EXPECT_EQ(octets[1], 0x02);
  EXPECT_EQ(octets[2], 0xEE);
  count = 99;
  EXPECT_EQ(data(3, m.data(), int(m.size()), octets.data(), &count), 0);
  EXPECT_EQ(count, 99u);
}

TEST(UmtsCcch, CutAndFlippedMessages) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes fixtures[] = {
      Value("UL-CCCH-Message", {{kRequestV860 + ".pre-redirectionInfo",
                                 "{ supportEUTRA-FDD TRUE, supportEUTRA-TDD TRUE }"}}),
      Value("DL-CCCH-Message",
            {{kRejectV860 + ".redirectionInfo.interRATInfo.eutra.eutra-TargetFreqInfoList",
              "{ { dlEUTRACarrierFreq 1300 } }"}}),
      Value("UL-DCCH-Message",
            {{kContainerV860 + ".ue-RATSpecificCapability-v860ext.eutra-RadioAccessCapability."
                               "ue-EUTRA-Capability",
              "'0102'H"}}),
  };
  using RFn = int (*)(const unsigned char*, int, int*, int*);
  using TFn = int (*)(int, const unsigned char*, int, int*, int*);
  using UFn = int (*)(const unsigned char*, int, int*, int*, int*);
  using MFn = int (*)(const unsigned char*, int, int*, int*, int*, int*, int*);
  using DFn = int (*)(int, const unsigned char*, int, unsigned char*, unsigned*);
  auto run = [&](const Bytes& b) {
    const unsigned char* d = b.empty() ? nullptr : b.data();
    const int n = int(b.size());
    int a = 0, c = 0, count = 0, v[16], e[32], x[5];
    std::vector<unsigned char> octets(4096);
    unsigned oc = 0;
    EXPECT_EQ(lib.fn<RFn>("Sigvane_Get_UL_CCCH_RedirectionInfo")(d, n, &a, &c), 1);
    for (int ch : {2, 3}) {
      count = 0;
      EXPECT_EQ(lib.fn<TFn>("Sigvane_Get_DL_CCCH_TargetFreqInfo")(ch, d, n, &count, e), 1);
    }
    count = 0;
    EXPECT_EQ(lib.fn<UFn>("Sigvane_Get_DL_CCCH_UpdateReqInfo")(d, n, &count, v, &a), 1);
    EXPECT_EQ(lib.fn<MFn>("Sigvane_Get_UL_DCCH_MultiModeRAT")(d, n, x, x + 1, x + 2, x + 3, x + 4),
              1);
    EXPECT_EQ(lib.fn<DFn>("Sigvane_WCDMA_Get_UE_CapabilityData")(1, d, n, octets.data(), &oc), 1);
  };
  const int channels[] = {0, 2, 1};
  for (size_t i = 0; i < std::size(fixtures); ++i) {
    const Bytes& f = fixtures[i];
    for (size_t cut = 0; cut <= f.size(); ++cut) run(Bytes(f.begin(), f.begin() + long(cut)));
    for (size_t bit = 0; bit < f.size() * 8; ++bit) {
      Bytes m = f;
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      run(m);
    }
    CheckFixture(lib, channels[i], f);
  }
}

}  // namespace
}  // namespace umtstest
