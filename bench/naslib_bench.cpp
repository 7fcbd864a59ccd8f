// The text path of one message (dispatch, decode, convert, print) against
// decoding alone, so that the value tree and the printer stay in proportion;
// and a value export against the text of the same message, well below which
// it should stay (its record lies in a set of some hundreds of KB).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/lib/extract.h"
#include "nas/lib/print_message.h"
#include "nas/print.h"
#include "nas/value_arena.h"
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

// A system information type 5 from its pseudo-length octet: two neighbours.
const uint8_t kSi5[] = {0x49, 0x06, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x02, 0x00};

void BM_CellChannelListExport(benchmark::State& state) {
  int32_t arfcns[nas::kCellChannelEntries];
  for (auto _ : state) {
    int32_t count = 0;
    nas::ReadCellChannelList(kSi5, sizeof kSi5, arfcns, nas::kCellChannelEntries, &count);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_CellChannelListExport);

void BM_CellChannelListText(benchmark::State& state) {
  std::vector<char> text(1 << 14);
  for (auto _ : state) {
    nas::ValueArenaScope arena;
    std::unique_ptr<nas::NasValue> v(
        nas::DecodeMessageSetToValue(nas::kSetRRPLENDownlink, kSi5, sizeof kSi5 * 8));
    int32_t n = 0;
    nas::NasText out(text.data(), text.size(), &n);
    nas::PrintValue(v.get(), 0, out);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CellChannelListText);

const bool kExportRatio =
    (bench::ReportRatio("BM_CellChannelListExport", "BM_CellChannelListText", 0.5), true);

}  // namespace
