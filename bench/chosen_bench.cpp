// The chosen-data export against the text export over the same messages, in
// one run: decoding, the slot table and the walk should cost no more than
// decoding, converting and printing.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "nas/lib/chosen.h"
#include "nas/lib/print_message.h"
#include "ratio.h"

namespace {

// Runs two exports over one list of 100,000 messages: one fills a code, a slot array and an
// identities buffer, the other prints text. Both benchmarks take the list from messages(), which
// builds it once, so they see the same octets, modes and order. Each reuses its output buffers
// from message to message, which keeps allocation of those buffers out of the loops.
constexpr size_t kMessages = 100000;

struct Message {
  std::vector<uint8_t> bytes;
  int32_t mode;
};

// Takes two digits at a time, so "052211" gives 05 22 11. An odd last digit is dropped, an empty
// string gives no octets, and std::stoi throws on a pair that does not start with a number.
std::vector<uint8_t> Octets(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The vectors the export is specified over: MM, CC, GMM, SM, SMS and RR,
// the RR messages of the common channels with their pseudo length.
const std::vector<Message>& messages() {
  static const std::vector<Message> all = [] {
    const std::pair<const char*, int32_t> base[] = {
        {"052211", 1},
        {"036502E090", 1},
        {"080102E5E0710A0005F41234567862F220123456071593032A806200", 0},
        {"0809004962F220123456", 1},
        {"8A4624", 0},
        {"090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
         1},
        {"062BABA709A0642F00030428810E40", 1},
        {"03055C069121436587F9", 1},
        {"49061B002A62F220123448020A05854AB900002B2B2B2B", 111},
        {"2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B", 111},
        {"2D063F0248716A230D2E01002B2B2B2B2B2B2B2B2B2B2B", 111},
        {"2506210105F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B", 111},
        {"0106009015985A6FC9E08410AB2B2B2B2B2B2B2B2B2B2B", 111},
    };
    std::vector<Message> out;
    // The 13 vectors are repeated in order. 7692 full rounds give 99,996 messages, and the inner
    // check stops the last round after four more.
    while (out.size() < kMessages)
      for (const auto& [hex, mode] : base)
        if (out.size() < kMessages) out.push_back({Octets(hex), mode});
    return out;
  }();
  return all;
}

void BM_ChosenData(benchmark::State& state) {
  int16_t code = 0;
  int32_t slots[nas::kChosenSlots] = {};
  uint8_t identities[nas::kIdentitiesOctets] = {};
  // The output only points at the locals above, so they must outlive the loop, and each size given
  // here must match its array.
  nas::ChosenOutput out;
  out.messageCode = &code;
  out.chosen = slots;
  out.slotCount = nas::kChosenSlots;
  out.identities = identities;
  out.identitiesSize = sizeof identities;
  for (auto _ : state)
    for (const Message& m : messages())
      benchmark::DoNotOptimize(nas::CollectNasDataChosen(
          m.bytes.data(), static_cast<int32_t>(m.bytes.size()), m.mode, out));
  state.SetItemsProcessed(int64_t(state.iterations() * messages().size()));
}
BENCHMARK(BM_ChosenData)->Unit(benchmark::kMillisecond);

void BM_PrintMessages(benchmark::State& state) {
  std::vector<char> text(1 << 16);
  for (auto _ : state)
    for (const Message& m : messages()) {
      // The buffer and the count are reset so that nothing from the message before can pass for
      // this one's result.
      text[0] = '\0';
      int32_t n = 0;
      nas::PrintNasMessageInto(m.bytes.data(), static_cast<int32_t>(m.bytes.size()), text.data(),
                               text.size(), &n, m.mode);
      benchmark::DoNotOptimize(n);
    }
  state.SetItemsProcessed(int64_t(state.iterations() * messages().size()));
}
BENCHMARK(BM_PrintMessages)->Unit(benchmark::kMillisecond);

// The comma expression makes the call during static initialisation and yields true for the
// constant. A limit of 1.0 gives the chosen-data export no allowance over printing.
const bool kRatio = (bench::ReportRatio("BM_ChosenData", "BM_PrintMessages", 1.0), true);

}  // namespace
