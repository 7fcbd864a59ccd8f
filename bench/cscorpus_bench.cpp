// The circuit-switched corpus (every message of the uplink and downlink
// layer-3 sets) repeated to 20,480 messages, decoded to text three ways, one
// run each: the library's decode-and-print loop in process, nasdecode as a
// process over the corpus files (one run per direction), and tshark -V over
// a capture of the same messages made once by text2pcap. Both of ours are
// reported as ratios to tshark, in wall-clock time and in processor time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "nas/lib/print_message.h"
#include "ratio.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 20480;

struct Message {
  std::string hex;  // as the corpus line has it
  int mode;         // 0 uplink, 1 downlink
  std::vector<uint8_t> bytes;
};

std::vector<Message> loadCorpus() {
  std::vector<Message> base;
  const char* const files[2] = {"cs_uplink.hex", "cs_downlink.hex"};
  for (int mode = 0; mode < 2; ++mode) {
    std::ifstream in(std::string(NAS_CS_CORPUS_DIR) + "/" + files[mode]);
    for (std::string line; std::getline(in, line);) {
      std::string digits;
      for (char c : line)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
      if (digits.empty()) continue;
      Message m{line, mode, {}};
      for (size_t i = 0; i + 1 < digits.size(); i += 2)
        m.bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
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

void countMessages(benchmark::State& state) {
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Each measurement is taken twice: in wall-clock time, and in the processor
// seconds the decoding used (its own process's, or the child's), which a
// machine busy with other work does not inflate.
enum class Clock { kWall, kCpu };

// Dispatch, decode, convert and print, as the text export does.
void libraryCorpus(benchmark::State& state, Clock clock) {
  if (corpus().size() < kCorpus) {
    state.SkipWithError("the corpus files are missing");
    return;
  }
  std::vector<char> text(1 << 16);
  size_t printed = 0;
  for (auto _ : state) {
    const double before = processCpuSeconds();
    for (const Message& m : corpus()) {
      text[0] = '\0';
      int32_t n = 0;
      nas::PrintNasMessageInto(m.bytes.data(), int32_t(m.bytes.size()), text.data(), text.size(),
                               &n, m.mode);
      printed += n > 0 ? 1 : 0;
    }
    if (clock == Clock::kCpu) state.SetIterationTime(processCpuSeconds() - before);
  }
  if (printed != state.iterations() * corpus().size())
    state.SkipWithError("a corpus message gave no text");
  countMessages(state);
}

// The mode is one per run of nasdecode: the uplink and the downlink messages
// go in two files, and one iteration runs both.
void nasdecodeCorpus(benchmark::State& state, Clock clock) {
  bench::TempDir dir;
  {
    std::ofstream up(dir.path + "/up.txt"), down(dir.path + "/down.txt");
    for (const Message& m : corpus()) (m.mode == 0 ? up : down) << m.hex << '\n';
  }
  for (auto _ : state) {
    double upCpu = 0, downCpu = 0;
    if (bench::Spawn({NASDECODE, "--mode", "0"}, dir.path + "/up.txt", dir.path + "/up.out",
                     &upCpu) != 0 ||
        bench::Spawn({NASDECODE, "--mode", "1"}, dir.path + "/down.txt", dir.path + "/down.out",
                     &downCpu) != 0)
      state.SkipWithError("nasdecode failed on the corpus");
    if (clock == Clock::kCpu) state.SetIterationTime(upCpu + downCpu);
  }
  countMessages(state);
}

void tsharkCorpus(benchmark::State& state, Clock clock) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({"gsm_a_dtap", &m.bytes});
  bench::MeasureTshark(state, pdus, clock == Clock::kCpu);
}

void BM_LibraryCorpus(benchmark::State& state) {
  libraryCorpus(state, Clock::kWall);
}
void BM_NasdecodeCorpus(benchmark::State& state) {
  nasdecodeCorpus(state, Clock::kWall);
}
void BM_TsharkCorpus(benchmark::State& state) {
  tsharkCorpus(state, Clock::kWall);
}
void BM_LibraryCorpusCpu(benchmark::State& state) {
  libraryCorpus(state, Clock::kCpu);
}
void BM_NasdecodeCorpusCpu(benchmark::State& state) {
  nasdecodeCorpus(state, Clock::kCpu);
}
void BM_TsharkCorpusCpu(benchmark::State& state) {
  tsharkCorpus(state, Clock::kCpu);
}

BENCHMARK(BM_LibraryCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_NasdecodeCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LibraryCorpusCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NasdecodeCorpusCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_TsharkCorpusCpu)->Iterations(1)->UseManualTime();

const int kRatio = (bench::ReportRatio("BM_LibraryCorpus/iterations:1/real_time",
                                       "BM_TsharkCorpus/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_NasdecodeCorpus/iterations:1/real_time",
                                       "BM_TsharkCorpus/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_LibraryCorpusCpu/iterations:1/manual_time",
                                       "BM_TsharkCorpusCpu/iterations:1/manual_time", 0.1),
                    bench::ReportRatio("BM_NasdecodeCorpusCpu/iterations:1/manual_time",
                                       "BM_TsharkCorpusCpu/iterations:1/manual_time", 0.1),
                    0);

}  // namespace
