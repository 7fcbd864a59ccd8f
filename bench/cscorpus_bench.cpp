// The circuit-switched corpus (every message of the uplink and downlink
// layer-3 sets) repeated to 20,480 messages, decoded to text three ways, one
// run each: the library's decode-and-print loop in process, nasdecode as a
// process over the corpus files (one run per direction), and tshark -V over
// a capture of the same messages written once. Both of ours are
// reported as ratios to tshark, in wall-clock time and in processor time.
// The GPRS messages (session management and GPRS mobility) cycled to 100,000
// go through the library's loop and tshark the same way.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cctype>
#include <fstream>
#include <string>
#include <utility>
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

constexpr size_t kGprsCorpus = 100000;

// PDP context activation up and down (the accept with and without protocol
// configuration options), a deactivation request through both sets, an
// MBMS context accept, the attach request through both sets and a routing
// area update accept.
const std::vector<Message>& gprsCorpus() {
  static std::vector<Message> c = [] {
    const std::pair<const char*, int> base[] = {
        {"0A 41 05 03 03 23 91 1F 02 01 21 28 09 08 69 6E 74 65 72 6E 65 74", 0},
        {"8A 42 03 0B 23 91 1F 72 99 40 FF 74 4B 40 40 01", 1},
        {"8A 42 03 0B 23 91 1F 72 99 40 FF 74 4B 40 40 01 27 09 80 80 21 02 01 02 00 0D 00", 1},
        {"8A 46 24", 0},
        {"8A 46 24", 1},
        {"8A 57 06 12 34 56 21 F3 54 03", 1},
        {"08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00", 0},
        {"08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00", 1},
        {"08 09 00 49 62 F2 20 12 34 56", 1},
    };
    std::vector<Message> out;
    while (out.size() < kGprsCorpus) {
      for (const auto& [hex, mode] : base) {
        if (out.size() == kGprsCorpus) break;
        Message m{hex, mode, {}};
        for (const char* h = hex; h[0] != '\0' && h[1] != '\0';) {
          if (*h == ' ') {
            ++h;
            continue;
          }
          m.bytes.push_back(uint8_t(std::stoi(std::string(h, 2), nullptr, 16)));
          h += 2;
        }
        out.push_back(std::move(m));
      }
    }
    return out;
  }();
  return c;
}

void countMessages(benchmark::State& state, const std::vector<Message>& msgs = corpus()) {
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * msgs.size()), benchmark::Counter::kIsRate);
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
void libraryCorpus(benchmark::State& state, Clock clock,
                   const std::vector<Message>& msgs = corpus()) {
  if (msgs.empty() || (&msgs == &corpus() && msgs.size() < kCorpus)) {
    state.SkipWithError("the corpus files are missing");
    return;
  }
  std::vector<char> text(1 << 16);
  size_t printed = 0;
  for (auto _ : state) {
    const double before = processCpuSeconds();
    for (const Message& m : msgs) {
      text[0] = '\0';
      int32_t n = 0;
      nas::PrintNasMessageInto(m.bytes.data(), int32_t(m.bytes.size()), text.data(), text.size(),
                               &n, m.mode);
      printed += n > 0 ? 1 : 0;
    }
    if (clock == Clock::kCpu) state.SetIterationTime(processCpuSeconds() - before);
  }
  if (printed != state.iterations() * msgs.size())
    state.SkipWithError("a corpus message gave no text");
  countMessages(state, msgs);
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

void tsharkCorpus(benchmark::State& state, Clock clock,
                  const std::vector<Message>& msgs = corpus()) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : msgs) pdus.push_back({"gsm_a_dtap", &m.bytes});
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

void BM_LibraryGprs(benchmark::State& state) {
  libraryCorpus(state, Clock::kWall, gprsCorpus());
}
void BM_TsharkGprs(benchmark::State& state) {
  tsharkCorpus(state, Clock::kWall, gprsCorpus());
}
void BM_LibraryGprsCpu(benchmark::State& state) {
  libraryCorpus(state, Clock::kCpu, gprsCorpus());
}
void BM_TsharkGprsCpu(benchmark::State& state) {
  tsharkCorpus(state, Clock::kCpu, gprsCorpus());
}

BENCHMARK(BM_LibraryCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_NasdecodeCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkCorpus)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LibraryCorpusCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NasdecodeCorpusCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_TsharkCorpusCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LibraryGprs)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkGprs)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LibraryGprsCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_TsharkGprsCpu)->Iterations(1)->UseManualTime();

const int kRatio = (bench::ReportRatio("BM_LibraryCorpus/iterations:1/real_time",
                                       "BM_TsharkCorpus/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_NasdecodeCorpus/iterations:1/real_time",
                                       "BM_TsharkCorpus/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_LibraryCorpusCpu/iterations:1/manual_time",
                                       "BM_TsharkCorpusCpu/iterations:1/manual_time", 0.1),
                    bench::ReportRatio("BM_NasdecodeCorpusCpu/iterations:1/manual_time",
                                       "BM_TsharkCorpusCpu/iterations:1/manual_time", 0.1),
                    bench::ReportRatio("BM_LibraryGprs/iterations:1/real_time",
                                       "BM_TsharkGprs/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_LibraryGprsCpu/iterations:1/manual_time",
                                       "BM_TsharkGprsCpu/iterations:1/manual_time", 0.1),
                    0);

}  // namespace
