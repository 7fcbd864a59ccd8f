// The S1AP decoder library's text export over a corpus of S1AP PDUs, beside
// tshark decoding the same messages to text in one run.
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
#include "rrc_corpus.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 1024;

struct Message {
  std::string dissector;
  std::vector<uint8_t> bytes;
};

// S1AP PDUs that tshark's S1AP dissector reads without an S1AP error: a
// DownlinkNASTransport, an InitialContextSetupRequest with an E-RAB and its
// NAS PDU, a Paging with an s-TMSI and a TAI list.
std::vector<Message> loadCorpus() {
  const char* hexes[] = {
      "000B401B000003000000020001000800020002001A000807075D020002E0E0",
      "00090029000003000000020007000800020008001800160000340011450009040F80C0A8000101020304020741",
      "000A40270000040050400203C0002B40060120A1B2C3D4006D400100002E400B00002F40060021F3540001"};
  std::vector<Message> corpus;
  for (size_t i = 0; corpus.size() < kCorpus; ++i) {
    const std::string hex = hexes[i % 3];
    Message m{"s1ap", {}};
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
      m.bytes.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    corpus.push_back(std::move(m));
  }
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(const unsigned char*, int, int*, int, int);

// The library is loaded once; each call binds and frees its outside
// libraries as it would for the host.
void BM_S1apText(benchmark::State& state) {
  static const auto text = bench::LoadExport<TextFn>(S1AP_LIBRARY, "LTERRCSignaling");
  bench::MeasureTextExport(state, corpus(), 0, text != nullptr, [](const Message& m, int* length) {
    return text(m.bytes.data(), int(m.bytes.size()), length, 1, 0);
  });
}

void BM_TsharkS1ap(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_S1apText)->UseRealTime();
BENCHMARK(BM_TsharkS1ap)->Iterations(2)->UseRealTime();

const int kRatio =
    (bench::ReportRatio("BM_S1apText/real_time", "BM_TsharkS1ap/iterations:2/real_time", 0.1), 0);

}  // namespace
