// The text path of one message (dispatch, decode, convert, print) against
// decoding alone, so that the value tree and the printer stay in proportion.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/lib/print_message.h"
#include "ratio.h"

namespace {

const uint8_t kReject[] = {0x05, 0x22, 0x11};

void BM_DecodeOnly(benchmark::State& state) {
  auto rec = std::make_unique<nas::rec::Message_set_L3Downlink>();
  for (auto _ : state) {
    *rec = {};
    benchmark::DoNotOptimize(nas::DecodeMessageSet_L3Downlink(kReject, rec.get(), 24));
  }
}
BENCHMARK(BM_DecodeOnly);

void BM_PrintMessage(benchmark::State& state) {
  std::vector<char> text(4096);
  for (auto _ : state) {
    text[0] = '\0';
    int32_t n = 0;
    nas::PrintNasMessageInto(kReject, 3, text.data(), text.size(), &n, 1);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PrintMessage);

const bool kRatio = (bench::ReportRatio("BM_PrintMessage", "BM_DecodeOnly", 5.0), true);

}  // namespace
