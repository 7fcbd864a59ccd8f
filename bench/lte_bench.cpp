// The LTE decoder library's text export over a corpus of LTE messages,
// beside tshark decoding the same messages to text in one run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ratio.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 1024;

struct Message {
  int channel;
  std::string dissector;
  std::vector<uint8_t> bytes;
};

// The toolkit's LTE fixtures (confirmed by tshark), by the channel type that
// names their type.
std::vector<Message> loadCorpus() {
  const struct {
    const char* type;
    int channel;
  } channels[] = {{"UL-CCCH-Message", 0}, {"UL-DCCH-Message", 1},      {"DL-CCCH-Message", 2},
                  {"DL-DCCH-Message", 3}, {"BCCH-BCH-Message", 4},     {"BCCH-DL-SCH-Message", 5},
                  {"PCCH-Message", 6},    {"UE-EUTRA-Capability", 100}};
  std::vector<Message> base;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string set, type, dissector, hex;
    if (!(ss >> set >> type >> dissector >> hex) || set != "lte-rrc") continue;
    for (const auto& c : channels) {
      if (type != c.type) continue;
      Message m{c.channel, dissector, {}};
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        m.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
      base.push_back(std::move(m));
    }
  }
  std::vector<Message> corpus;
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);

void BM_LteSigvane(benchmark::State& state) {
  const auto& c = corpus();
  void* lib = dlopen(LTE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto text = lib ? reinterpret_cast<TextFn>(dlsym(lib, "Sigvane")) : nullptr;
  if (c.size() < kCorpus || text == nullptr) {
    state.SkipWithError("library or fixtures missing");
    return;
  }
  size_t chars = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      int length = 0;
      const char* t = text(m.channel, m.bytes.data(), int(m.bytes.size()), &length, 0);
      benchmark::DoNotOptimize(t);
      chars += size_t(length);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(chars);
}

void BM_TsharkLte(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_LteSigvane)->UseRealTime();
BENCHMARK(BM_TsharkLte)->Iterations(2)->UseRealTime();

const int kRatio =
    (bench::ReportRatio("BM_LteSigvane/real_time", "BM_TsharkLte/iterations:2/real_time", 0.1), 0);

}  // namespace
