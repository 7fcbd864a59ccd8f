// Random mutations of real messages through every export, a fixed number of
// inputs from a fixed seed. Each input sits in a heap block of exactly its
// size, and the text buffer is exactly the capacity the exports assume, so
// the sanitizers see any read or write past either.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/lib/exports.h"
#include "test_util.h"

namespace {

using nas::test::Hex;

struct Exports {
  void* handle = nullptr;
  decltype(&PrintNASMessage) print = nullptr;
  decltype(&PrintRawNASMessage) raw = nullptr;
  decltype(&GetNasDataChosen) chosen = nullptr;
  decltype(&GetNasNegotiatedQos) qos = nullptr;
  decltype(&GetNasAccessPointName) apn = nullptr;
  decltype(&GetNasMeasurementReportData) report = nullptr;
  decltype(&GetNasTargetInfoData) target = nullptr;
  decltype(&GetNasAMR_ConfigData) amr = nullptr;
  decltype(&GetNasSMSMessage) sms = nullptr;
  decltype(&GetNasCellChannelListData) cells = nullptr;
  decltype(&GetNasMinNumber) min = nullptr;
  decltype(&GetNasRoutingAreaID) rai = nullptr;
  decltype(&GetNasUL_TS_Count) ts = nullptr;
};

template <class F>
void Bind(void* h, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(h, name));
}

TEST(Mutation, ExportsStayInBounds) {
  Exports x;
  x.handle = dlopen(NASLIB_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(x.handle, nullptr) << dlerror();
  Bind(x.handle, "PrintNASMessage", &x.print);
  Bind(x.handle, "PrintRawNASMessage", &x.raw);
  Bind(x.handle, "GetNasDataChosen", &x.chosen);
  Bind(x.handle, "GetNasNegotiatedQos", &x.qos);
  Bind(x.handle, "GetNasAccessPointName", &x.apn);
  Bind(x.handle, "GetNasMeasurementReportData", &x.report);
  Bind(x.handle, "GetNasTargetInfoData", &x.target);
  Bind(x.handle, "GetNasAMR_ConfigData", &x.amr);
  Bind(x.handle, "GetNasSMSMessage", &x.sms);
  Bind(x.handle, "GetNasCellChannelListData", &x.cells);
  Bind(x.handle, "GetNasMinNumber", &x.min);
  Bind(x.handle, "GetNasRoutingAreaID", &x.rai);
  Bind(x.handle, "GetNasUL_TS_Count", &x.ts);
  ASSERT_TRUE(x.print && x.raw && x.chosen && x.qos && x.apn && x.report && x.target && x.amr &&
              x.sms && x.cells && x.min && x.rai && x.ts);

  const std::vector<std::vector<uint8_t>> seeds = {
      Hex("052211"),
      Hex("0521"),
      Hex("051801"),
      Hex("F55802ABCD"),
      Hex("49061B0102"),
      Hex("061B"),
      Hex("0800"),
      Hex("7A804201"),
      Hex("1901020304"),
      Hex("0365"),
      Hex("3C"),
      Hex("0801"),
      Hex("062B00112233"),
      Hex("05220B" + std::string(40, 'F')),
      // radio-resource messages of both dedicated sets
      Hex("063531"),
      Hex("06131001"),
      Hex("06152424009E1C2A147000000000000000000000"),
      Hex("062707033319A205F412345678"),
      Hex("0616033319A22006601404EF6523"),
      Hex("0628009106"),
      Hex("062C007703010203"),
      Hex("062B0F7D0AE07D0500"),
      Hex("060D0073060200407C803783C1"),
      Hex("062E0AE07D059303042A053E40"),
      Hex("06230AE07D220652899C2C032B"),
      Hex("064D62F220123456032B1234"),
      Hex("062A321234567885"),
      Hex("06380103010203"),
      Hex("0663021234"),
  };
  const int32_t modes[] = {0, 1, 2, 10, 11, 100, 101, 110, 111, 121, 9, -1, 1000};
  std::mt19937 rng(20261214);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto text = std::make_unique<char[]>(kNasTextCapacity);

  testing::internal::CaptureStderr();
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> m = seeds[pick(seeds.size())];
    for (int k = 0, n = 1 + static_cast<int>(pick(4)); k < n; ++k) {
      switch (pick(5)) {
        case 0:
          if (!m.empty()) m[pick(m.size())] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 1:
          if (!m.empty()) m[pick(m.size())] = static_cast<uint8_t>(rng());
          break;
        case 2:
          m.insert(m.begin() + static_cast<long>(pick(m.size() + 1)), static_cast<uint8_t>(rng()));
          break;
        case 3:
          if (!m.empty()) m.erase(m.begin() + static_cast<long>(pick(m.size())));
          break;
        default:
          m.resize(pick(12));
          for (auto& o : m) o = static_cast<uint8_t>(rng());
          break;
      }
    }
    const int32_t len = static_cast<int32_t>(m.size());
    auto in = std::make_unique<uint8_t[]>(m.empty() ? 1 : m.size());
    std::copy(m.begin(), m.end(), in.get());
    const uint8_t* data = m.empty() && pick(2) ? nullptr : in.get();

    text[0] = '\0';
    int32_t n = 0;
    x.print(data, len, text.get(), &n, modes[pick(std::size(modes))]);
    ASSERT_EQ(static_cast<size_t>(n), strlen(text.get()));
    x.raw(data, len, text.get(), &n, static_cast<int32_t>(pick(3)), static_cast<int32_t>(pick(16)));
    ASSERT_EQ(static_cast<size_t>(n), strlen(text.get()));

    int16_t code = 0;
    int32_t chosen[9] = {}, qos[23] = {}, arfcns[1024] = {}, count = 0, digits[64] = {};
    char ids[422] = {}, apn[101] = {}, smsText[161] = {};
    uint8_t report[25] = {}, target[4] = {}, amr[11] = {}, lac[2] = {}, mcc[3] = {}, mnc[3] = {},
            rac[1] = {}, tsCount = 0;
    EXPECT_EQ(x.chosen(data, len, modes[pick(std::size(modes))], &code, chosen, ids), 0);
    x.qos(data, len, 0, qos);
    x.apn(data, len, apn);
    x.report(data, len, report);
    x.target(data, len, target);
    x.amr(data, len, amr);
    EXPECT_EQ(x.sms(data, len, smsText), 1);
    x.cells(data, len, arfcns, &count);
    x.min(data, len, digits, &count);
    x.rai(data, len, lac, mcc, mnc, rac);
    x.ts(data, len, static_cast<int32_t>(pick(4)), &tsCount);
  }
  testing::internal::GetCapturedStderr();
  dlclose(x.handle);
}

}  // namespace
