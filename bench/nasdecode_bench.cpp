// nasdecode against tshark -V over the same mixed file of the catalogue's
// messages (the mobility-management and supplementary-service goldens,
// repeated to 1,024), one run each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ratio.h"
#include "tshark.h"

namespace {

struct Golden {
  const char* hex;
  int mode;
  const char* text;
};

const Golden kMm[] = {
#include "mm_goldens.inc"
};
const Golden kSs[] = {
#include "ss_goldens.inc"
};

constexpr size_t kCorpus = 1024;

struct Message {
  std::string hex;  // "05 22 11"
  int mode;
  std::vector<uint8_t> bytes;
};

std::vector<Message> loadCorpus() {
  std::vector<Message> base;
  auto add = [&base](const Golden& g) {
    Message m{g.hex, g.mode, {}};
    std::string digits;
    for (const char* c = g.hex; *c != '\0'; ++c)
      if (*c != ' ') digits += *c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      m.bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    base.push_back(std::move(m));
  };
  for (const Golden& g : kMm) add(g);
  for (const Golden& g : kSs) add(g);
  std::vector<Message> corpus;
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

// The mode is one per run of nasdecode: the uplink and the downlink
// messages go in two files, and one iteration runs both.
void BM_Nasdecode(benchmark::State& state) {
  bench::TempDir dir;
  {
    std::ofstream up(dir.path + "/up.txt"), down(dir.path + "/down.txt");
    for (const Message& m : corpus()) (m.mode == 0 ? up : down) << m.hex << '\n';
  }
  for (auto _ : state) {
    // A message the catalogue does not yet know makes the exit code non-zero;
    // the run is measured all the same.
    bench::Spawn({NASDECODE, "--mode", "0"}, dir.path + "/up.txt", dir.path + "/up.out");
    bench::Spawn({NASDECODE, "--mode", "1"}, dir.path + "/down.txt", dir.path + "/down.out");
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

void BM_TsharkNas(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({"gsm_a_dtap", &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_Nasdecode)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkNas)->Iterations(1)->UseRealTime();

const int kRatio = (bench::ReportRatio("BM_Nasdecode/iterations:1/real_time",
                                       "BM_TsharkNas/iterations:1/real_time", 0.1),
                    0);

}  // namespace
