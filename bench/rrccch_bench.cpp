// The radio-resource goldens (the messages with the L2 pseudo length and
// those of the dedicated channels) cycled to 10,000 messages, decoded to text
// by the library's loop and by tshark -V over a capture of the same
// messages, in wall-clock and in processor time. And the cost of the set
// decoder of the pseudo-length messages over its body decoder, for a system
// information type 3: the set's union is as large as its largest record (the
// type 2quater rest octets), and only the record of the message found may be
// prepared.
#include <benchmark/benchmark.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/lib/print_message.h"
#include "ratio.h"
#include "tshark.h"

namespace {

struct RrGolden {
  const char* hex;
  int32_t mode;  // 0 uplink, 1 downlink, 2 with the pseudo length
  const char* text;
};

const RrGolden kGoldens[] = {
#include "rr_ccch_si_goldens.inc"
#include "rr_downlink_goldens.inc"
#include "rr_uplink_goldens.inc"
};

constexpr size_t kCorpus = 10000;

struct Message {
  int32_t mode;  // the library's mode word
  std::vector<uint8_t> bytes;
  const char* dissector;
};

std::vector<uint8_t> Octets(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* h = hex; h[0] != '\0' && h[1] != '\0';) {
    if (*h == ' ') {
      ++h;
      continue;
    }
    out.push_back(uint8_t(std::stoi(std::string(h, 2), nullptr, 16)));
    h += 2;
  }
  return out;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = [] {
    std::vector<Message> out;
    while (out.size() < kCorpus) {
      for (const RrGolden& g : kGoldens) {
        if (out.size() == kCorpus) break;
        // The pseudo-length messages go in with their pseudo-length octet.
        if (g.mode == 2)
          out.push_back({111, Octets(g.hex), "gsm_a_ccch"});
        else
          out.push_back({g.mode, Octets(g.hex), "gsm_a_dtap"});
      }
    }
    return out;
  }();
  return c;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

enum class Clock { kWall, kCpu };

void libraryCorpus(benchmark::State& state, Clock clock) {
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
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

void tsharkCorpus(benchmark::State& state, Clock clock) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus, clock == Clock::kCpu);
}

void BM_LibraryRr(benchmark::State& state) {
  libraryCorpus(state, Clock::kWall);
}
void BM_TsharkRr(benchmark::State& state) {
  tsharkCorpus(state, Clock::kWall);
}
void BM_LibraryRrCpu(benchmark::State& state) {
  libraryCorpus(state, Clock::kCpu);
}
void BM_TsharkRrCpu(benchmark::State& state) {
  tsharkCorpus(state, Clock::kCpu);
}

const std::vector<uint8_t>& si3() {
  static const std::vector<uint8_t> m =
      Octets("49 06 1B 3D 3C 62 F2 20 00 19 49 03 C9 00 00 95 28 00 00 2B 2B 2B 2B");
  return m;
}

// The set decoder on one record for the whole run, as a caller keeps it.
void BM_Si3SetDecoder(benchmark::State& state) {
  auto record = std::make_unique<nas::rec::Message_set_RRPLENDownlink>();
  const int32_t bits = int32_t(si3().size() * 8);
  for (auto _ : state) {
    const nas::DecodeResult r =
        nas::DecodeMessageSet_RRPLENDownlink(si3().data(), record.get(), bits);
    if (r != bits) state.SkipWithError("the type 3 did not decode");
    benchmark::DoNotOptimize(record.get());
  }
}

// The header wrapper and body alone, on a zeroed record of the message.
void BM_Si3BodyDecoder(benchmark::State& state) {
  nas::rec::SYSTEM_INFORMATION_TYPE_3_DN record;
  const int32_t bits = int32_t(si3().size() * 8);
  const nas::BitSource in = nas::BitSource::FromBits(si3().data(), bits);
  for (auto _ : state) {
    memset(&record, 0, sizeof record);
    const nas::DecodeResult r = nas::DecodeL3_SYSTEM_INFORMATION_TYPE_3_DN(in, 0, &record, bits);
    if (r != bits) state.SkipWithError("the type 3 did not decode");
    benchmark::DoNotOptimize(&record);
  }
}

BENCHMARK(BM_LibraryRr)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkRr)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LibraryRrCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_TsharkRrCpu)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Si3SetDecoder);
BENCHMARK(BM_Si3BodyDecoder);

const int kRatio = (bench::ReportRatio("BM_LibraryRr/iterations:1/real_time",
                                       "BM_TsharkRr/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_LibraryRrCpu/iterations:1/manual_time",
                                       "BM_TsharkRrCpu/iterations:1/manual_time", 0.1),
                    bench::ReportRatio("BM_Si3SetDecoder", "BM_Si3BodyDecoder", 2.0), 0);

}  // namespace
